#!/usr/bin/env bash
# `qitong-wol scan` of 192.0.2.0/24 on the simulated segment
# (tests/e2e/segment.sh: live hosts, down ones, one asleep whose card
# answers ARP, and one address claimed by two MACs), as root (its own ARP
# requests) and as user nobody (the kernel's resolution), against Debian's
# arp-scan --localnet (root) and nmap -sn, each at its defaults: ROUNDS
# alternating rounds, the neighbour table flushed before each; medians and
# whether each found the hosts that answer ARP, address and MAC, the
# conflict's two MACs included.
#
#   tests/netns/run-in-netns-pair bench/scan/scan.sh QITONG_WOL [ROUNDS]
# A qitong-wol without a scan command leaves its rows out, saying so; arp-scan
# and nmap are left out when not installed (scripts/deps bench).
set -euo pipefail
cd "$(dirname "$0")/../.."

wol="${1:?usage: bench/scan/scan.sh QITONG_WOL [ROUNDS]}"
rounds="${2:-5}"
[[ -x "${wol}" ]] || { echo "scan: ${wol} is not a program" >&2; exit 2; }
[[ "${rounds}" =~ ^[1-9][0-9]?$ ]] || { echo "scan: ROUNDS 1 to 99" >&2; exit 2; }
command -v /usr/bin/time >/dev/null ||
  { echo "SKIPPED: /usr/bin/time not installed (scripts/deps bench)"; exit 77; }

# shellcheck source=tests/e2e/segment.sh
source tests/e2e/segment.sh
# shellcheck source=bench/lib.sh
source bench/lib.sh
segment_require_pair
# Name lookups (nmap's and scan's reverse lookups) must not wait on a name
# server this private network cannot reach: a mount namespace of our own
# whose resolv.conf names the peer, where a name server answers NXDOMAIN
# at once, as a LAN's does for addresses it has no name for.
if [[ -z "${QITONG_SCAN_BENCH_MOUNTS:-}" ]]; then
  QITONG_SCAN_BENCH_MOUNTS=1 exec unshare --mount -- "${BASH}" bench/scan/scan.sh "$@"
fi
work="$(mktemp -d)"
trap 'segment_destroy; rm -rf "${work}"' EXIT
chmod 755 "${work}"
echo "nameserver 192.0.2.2" >"${work}/resolv.conf"
mount --make-rprivate / && mount --bind "${work}/resolv.conf" /etc/resolv.conf ||
  { echo "SKIPPED: cannot give the benchmark a resolv.conf of its own"; exit 77; }
python="$(python3 -c 'import sys; print(sys.executable)')"
segment_peer "${python}" bench/scan/nxdomain_dns.py 192.0.2.2 </dev/null >/dev/null 2>&1 &
dns=$!
trap 'kill "${dns}" 2>/dev/null; segment_destroy; rm -rf "${work}"' EXIT
for _ in $(seq 100); do
  segment_peer ss -lun | grep -q '192\.0\.2\.2:53 ' && break
  sleep 0.05
done

segment_create 16
segment_add_sleeper
segment_add_conflict 192.0.2.101
# What a scan should find: every host that answers ARP, by address and MAC.
printf '%s\n%s\n' "${SEGMENT_LIVE}" "${SEGMENT_ARP_ONLY}" | awk 'NF' >"${work}/want"

# Each tool's output as "ADDRESS MAC" lines, MACs in lower case; the
# scanning machine itself (192.0.2.1, no MAC) is not a find.
lower() { tr 'A-F' 'a-f'; }
mac_re='([0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}'
found_by_wol() { # MAC HOST BROADCAST lines; HOST a name or the address
  local mac host _ address
  { grep -v '^#' "$1" || true; } | while read -r mac host _; do
    [[ "${mac}" =~ ^${mac_re}$ ]] || continue
    if [[ "${host}" =~ ^[0-9.]+$ ]]; then address="${host}"; else
      address="$(getent ahostsv4 "${host}" | awk '{print $1; exit}')"
    fi
    echo "${address} ${mac}"
  done | lower
}
found_by_arp_scan() { # ADDRESS MAC VENDOR lines between a header and a footer
  local hex='[0-9a-fA-F][0-9a-fA-F]'
  awk -v re="^${hex}(:${hex})+\$" '$2 ~ re {print $1, $2}' "$1" | lower
}
found_by_nmap() {
  awk '/^Nmap scan report for/ {a = $NF; gsub(/[()]/, "", a)}
       /^MAC Address:/ {print a, $3}' "$1" | lower
}

BENCH_BEFORE="ip neigh flush dev qw0"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
has_scan=false
if "${wol}" scan --help >/dev/null 2>&1; then
  has_scan=true
else
  echo "note: ${wol} has no scan command: its rows are left out"
fi
if ${has_scan} && ! "${as_nobody[@]}" test -x "${wol}"; then
  echo "note: user nobody cannot run ${wol}: the unprivileged row is left out"
  nobody_too=false
else
  nobody_too=true
fi
peers=()
command -v arp-scan >/dev/null && peers+=(arp-scan) ||
  echo "note: arp-scan not installed: left out"
command -v nmap >/dev/null && peers+=(nmap) || echo "note: nmap not installed: left out"

echo "== scan of 192.0.2.0/24: $(wc -l <"${work}/want") hosts answer ARP ($(wc -l <<<"${SEGMENT_DOWN}") down, 192.0.2.101 twice), ${rounds} rounds, $(nproc) CPUs, $(uname -r)"
for peer in "${peers[@]}"; do echo "   ${peer} $(dpkg-query -W -f='${Version}' "${peer}" 2>/dev/null)"; done
for ((r = 0; r < rounds; ++r)); do
  if ${has_scan}; then
    # Its status 1 says no host answered: the table shows that too.
    BENCH_MAX_STATUS=1 bench_run scan "qitong-wol scan (root)" found_by_wol \
      "${wol}" scan 192.0.2.0/24
    if ${nobody_too}; then
      BENCH_MAX_STATUS=1 bench_run scan "qitong-wol scan (nobody)" found_by_wol \
        "${as_nobody[@]}" "${wol}" scan 192.0.2.0/24
    fi
  fi
  for peer in "${peers[@]}"; do
    case "${peer}" in
      arp-scan) BENCH_MAX_STATUS=0 bench_run scan "arp-scan --localnet (root)" \
        found_by_arp_scan arp-scan --localnet -I qw0 ;;
      nmap) BENCH_MAX_STATUS=0 bench_run scan "nmap -sn (root)" found_by_nmap \
        nmap -sn 192.0.2.0/24 ;;
    esac
  done
done
bench_table scan "${work}/want"
${has_scan} || echo "(qitong-wol scan: not in ${wol}; rows left out)"
