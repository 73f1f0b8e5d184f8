#!/usr/bin/env bash
# The simulated segment (segment.sh) is what the benchmarks and tests
# built on it take it for: from the wire, each host answers ARP for its own
# address only, with its own MAC, and its echo replies come from that MAC;
# down hosts answer nothing, a sleeper only ARP; a conflict is two MACs
# answering for one address; the fleet answers echo but for its last /24.
#
#   tests/netns/run-in-netns-pair tests/e2e/segment_e2e.sh
set -euo pipefail

here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/lib/common.sh"
# shellcheck source=tests/e2e/segment.sh
source "${here}/segment.sh"
require_private_network pair
python="$(python3 -c 'import sys; print(sys.executable)')"

segment_create
segment_add_sleeper
# Every address of the segment's range and a few nobody holds.
probed=(192.0.2.2)
for ((i = 101; i <= 120; ++i)); do probed+=("192.0.2.${i}"); done

# want_lines KIND "ADDRESS MAC" lines...: the probe's lines of one kind.
want_lines() {
  local kind="$1"
  shift
  printf '%s\n' "$@" | awk -v k="${kind}" 'NF {print k, $1, $2}'
}
probe_and_compare() { # NAME ARP_LINES ECHO_LINES
  "${python}" "${here}/segment_probe.py" qw0 "${probed[@]}" >"${work}/got"
  { want_lines arp "$2"; want_lines echo "$3"; } | sort >"${work}/want"
  if diff -u "${work}/want" "${work}/got" >"${work}/diff"; then
    ok "$1"
  else
    fail "$1"
    cat "${work}/diff" >&2
  fi
}

[[ $(wc -l <<<"${SEGMENT_LIVE}") -ge 12 && $(wc -l <<<"${SEGMENT_DOWN}") -ge 3 ]] &&
  ok "a dozen live hosts and some down" ||
  fail "too few hosts: ${SEGMENT_LIVE} / ${SEGMENT_DOWN}"
probe_and_compare "each live host answers ARP and echo from its own MAC, the sleeper ARP only, down ones nothing" \
  "${SEGMENT_LIVE}"$'\n'"${SEGMENT_ARP_ONLY}" "${SEGMENT_LIVE}"

# The sender's own kernel agrees: its neighbour table holds each MAC.
ip neigh show dev qw0 | awk '$2 == "lladdr" {print $1, $3}' | sort >"${work}/neigh"
printf '%s\n%s\n' "${SEGMENT_LIVE}" "${SEGMENT_ARP_ONLY}" | sort >"${work}/want"
diff -u "${work}/want" "${work}/neigh" >&2 && ok "ip neigh: each host's MAC" ||
  fail "ip neigh differs"

segment_add_conflict 192.0.2.102
read -r address first second <<<"${SEGMENT_CONFLICT}"
[[ "${address}" == 192.0.2.102 && "${first}" != "${second}" &&
   $(grep -c "^192\.0\.2\.102 " <<<"${SEGMENT_LIVE}") -eq 2 ]] &&
  ok "a conflict: SEGMENT_LIVE lists both MACs" || fail "conflict: ${SEGMENT_CONFLICT}"
# Echo replies to the conflicted address come from whichever MAC the
# kernel resolved: compare the ARP lines whole, echo without that address.
"${python}" "${here}/segment_probe.py" qw0 "${probed[@]}" >"${work}/got"
want_lines arp "${SEGMENT_LIVE}"$'\n'"${SEGMENT_ARP_ONLY}" | sort >"${work}/want"
diff -u "${work}/want" <(grep '^arp ' "${work}/got") >&2 &&
  ok "a conflict: both MACs answer ARP for the address" || fail "conflict ARP"
grep -Eq "^echo 192\.0\.2\.102 (${first}|${second})$" "${work}/got" &&
  ok "a conflict: its echo reply from one of the two" || fail "conflict echo"

segment_add_fleet 198.18.0.0/16
[[ "${SEGMENT_FLEET_DOWN}" == 198.18.255.0/24 ]] && ok "fleet: its last /24 is down" ||
  fail "fleet down block ${SEGMENT_FLEET_DOWN}"
probed=(198.18.0.0 198.18.0.1 198.18.128.77 198.18.254.255 198.18.255.1 198.18.255.255)
"${python}" "${here}/segment_probe.py" qw0 "${probed[@]}" | grep '^echo ' |
  awk '{print $2}' | tr '\n' ' ' >"${work}/got"
[[ "$(cat "${work}/got")" == "198.18.0.0 198.18.0.1 198.18.128.77 198.18.254.255 " ]] &&
  ok "fleet: every address answers echo but the last /24's" ||
  fail "fleet echo: $(cat "${work}/got")"

segment_destroy
"${python}" "${here}/segment_probe.py" qw0 192.0.2.101 192.0.2.103 >"${work}/got"
[[ ! -s "${work}/got" && -z "${SEGMENT_LIVE}" ]] && ok "segment_destroy: the hosts are gone" ||
  fail "after segment_destroy: $(cat "${work}/got")"

summary segment_e2e
