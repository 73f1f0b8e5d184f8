#!/usr/bin/env bash
# qitong-wol scan of a /20 with few live hosts, as an unprivileged user
# (the kernel resolves: each silent address's datagram waits seconds in
# its queue, charged to the socket): every live host found, nothing judged
# without being asked, in bounded time; and a scan interrupted (SIGINT,
# SIGTERM) reports what it heard, says it was cut, exits 1, and leaves no
# progress line behind; and a hostile host flooding forged ARP replies
# (a new MAC each time, for every address) leaves the root scan's output,
# messages and memory bounded, the real hosts all there; and link
# trouble (no carrier before, the link lost during the scan) said, exit 1;
# and the unprivileged scan's --rate holds for the ARP requests on the
# wire (the kernel sends mcast_solicit of them for each address asked).
#
#   tests/netns/run-in-netns-pair tests/e2e/scan_wide_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/lib/common.sh"

# The messages compared are the English ones.
export LC_ALL=C LANGUAGE=
require_private_network pair
require_command setpriv

# The peer answers ARP for all of its addresses: 51 live hosts spread over
# 10.20.0.0/20, the rest silent.
ip addr add 10.20.0.1/20 dev qw0
peer ip addr add 10.20.0.2/20 dev qw1
live=(10.20.0.2)
for ((i = 0; i < 50; ++i)); do
  address="10.20.$((i * 16 / 50)).$((i * 5 % 250 + 3))"
  peer ip addr add "${address}/32" dev qw1
  live+=("${address}")
done
want="$(printf '%s\n' "${live[@]}" | sort -u -t . -k 3,3n -k 4,4n)"

start="$(date +%s)"
status=0
timeout 120 setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "${wol}" scan 10.20.0.0/20 >"${work}/out" 2>"${work}/err" || status=$?
elapsed=$(($(date +%s) - start))
got="$(awk '!/^#/ && NF {print $2}' "${work}/out" | sort -t . -k 3,3n -k 4,4n)"
if [[ ${status} -eq 0 && "${got}" == "${want}" ]]; then
  ok "unprivileged /20: all ${#live[@]} live hosts in ${elapsed} s"
else
  fail "unprivileged /20: status ${status} after ${elapsed} s, found $(wc -w <<<"${got}") of ${#live[@]}: $(cat "${work}/err")"
fi

# --- interrupted: at 50 addresses a second the /20 would take minutes;
# the first of its live hosts answer within the first second. Standard
# error on a terminal (script's, its typescript in ${work}/tty), so that
# the progress line is drawn.
# The qitong-wol under process PID (script, then its shell): by parent,
# never by name across the machine.
child_named() { # PID NAME
  local pid
  for pid in $(pgrep -P "$1"); do
    if [[ "$(cat "/proc/${pid}/comm" 2>/dev/null)" == "$2" ]]; then
      echo "${pid}"
      return 0
    fi
    child_named "${pid}" "$2" && return 0
  done
  return 1
}
for signal in INT TERM; do
  script -qefc "${wol} scan --rate 50 10.20.0.0/20 >${work}/out" \
    "${work}/tty" </dev/null >/dev/null &
  runner=$!
  pids+=("${runner}")
  sleep 2.5
  scanner="$(child_named "${runner}" qitong-wol || true)"
  [[ -n "${scanner}" ]] && kill -"${signal}" "${scanner}"
  status=0
  timeout 10 tail --pid="${runner}" -f /dev/null || status=124
  wait "${runner}" || status=$?
  heard="$(awk '!/^#/ && NF {print $2}' "${work}/out")"
  stray="$(comm -23 <(sort <<<"${heard}") <(sort <<<"${want}"))"
  # What the terminal showed last, once each line's redraws are done.
  shown="$(sed -n '2,$p' "${work}/tty" | sed '$d' | tr -d '\r' |
    sed 's/.*\x1b\[K//' | sed '/^$/d')"
  note="qitong-wol: the scan was interrupted: $(wc -l <<<"${heard}") host"
  if [[ ${status} -eq 1 && -n "${heard}" && -z "${stray}" &&
        "$(head -1 "${work}/out")" == "# qitong-wol scan, "* &&
        "${shown}" == "${note}"*" heard before it stopped, the rest of the range was not asked" ]] &&
     grep -q "scanning 10.20.0.0/20: " "${work}/tty"; then
    ok "SIG${signal}: $(wc -l <<<"${heard}") hosts heard, reported, said, exit 1, no progress left"
  else
    fail "SIG${signal}: status ${status}, heard '${heard}', stray '${stray}', terminal '$(cat -v "${work}/tty")'"
  fi
done

# --- --rate on the wire: 62 silent addresses at 30 a second, counted
# from the peer's side.
nsenter --net="${QITONG_PEER_NETNS}" timeout 60 python3 "${here}/arp_count.py" \
  qw1 10.20.14.128 26 50 >"${work}/counted" &
counter=$!
pids+=("${counter}")
ip neigh flush dev qw0  # nothing the kernel knows already
sleep 0.5
status=0
as_nobody "${wol}" scan --rate 30 10.20.14.128/26 >"${work}/out" 2>"${work}/err" ||
  status=$?
kill "${counter}"
wait "${counter}" || true
read -r requests most <"${work}/counted"
solicit="$(cat /proc/sys/net/ipv4/neigh/qw0/mcast_solicit)"
if [[ ${status} -eq 1 ]] && ((requests >= 62 && most <= 30 * 5 / 4)); then
  ok "--rate 30 unprivileged: ${requests} ARP requests (mcast_solicit ${solicit}), at most ${most} in a second"
else
  fail "--rate 30 unprivileged: status ${status}, ${requests} ARP requests, ${most} in one second (mcast_solicit ${solicit}): $(cat "${work}/err")"
fi

# --- a flood of forged ARP replies during a root scan (our own ARP).
mac_of() { "$@" | awk '$1 == "link/ether" {print $2}'; }
qw1_mac="$(mac_of peer ip link show qw1)"
qw0_mac="$(mac_of ip link show qw0)"
nsenter --net="${QITONG_PEER_NETNS}" timeout 60 python3 "${here}/arp_flood.py" qw1 10.20.0.1 "${qw0_mac}" \
  10.20.0.0 20 30 3000000 >"${work}/flooded" &
flooder=$!
pids+=("${flooder}")
sleep 1
status=0
start="$(date +%s)"
timeout 60 /usr/bin/time -f '%M %U %S' -o "${work}/time" \
  "${wol}" scan --rate 1000 10.20.0.0/20 >"${work}/out" 2>"${work}/err" ||
  status=$?
elapsed=$(($(date +%s) - start))
kill "${flooder}" 2>/dev/null || true
wait "${flooder}" 2>/dev/null || true
read -r rss_kb user_s system_s <"${work}/time"
# A sanitizer build's shadow memory dwarfs what is measured here.
rss_limit_kb=32768
[[ -n "${QITONG_SANITIZED:-}" ]] && rss_limit_kb=$((1024 * 1024))
lines="$(grep -vc '^#' "${work}/out" || true)"
real="$(awk -v mac="${qw1_mac}" '$1 == mac {print $2}' "${work}/out" |
  sort -u -t . -k 3,3n -k 4,4n)"
messages="$(wc -l <"${work}/err")"
if [[ ${status} -eq 0 && "${real}" == "${want}" ]] &&
   ((lines <= 4094 + 1024 && messages <= 17 && rss_kb < rss_limit_kb)); then
  ok "forged ARP flood: the ${#live[@]} real hosts, ${lines} lines, ${messages} messages, ${rss_kb} KB, ${user_s}+${system_s} s CPU in ${elapsed} s"
else
  fail "forged ARP flood: status ${status}, $(wc -w <<<"${real}") real of ${#live[@]}, ${lines} lines, ${messages} messages, ${rss_kb} KB, ${user_s}+${system_s} s CPU in ${elapsed} s: $(head -c 300 "${work}/err")"
fi
echo "(the flood: $(cat "${work}/flooded" 2>/dev/null || echo '?') forged replies)"

# --- link trouble: the peer's end taken down, qw0 loses its carrier.
peer ip link set qw1 down
status=0
"${wol}" scan 10.20.0.0/28 >"${work}/out" 2>"${work}/err" || status=$?
[[ ${status} -eq 1 && "$(cat "${work}/err")" == "qitong-wol: qw0 has no carrier (a cable out, or the port at the other end down): nothing on it can answer" ]] &&
  ok "no carrier: said before asking, exit 1" ||
  fail "no carrier: status ${status}: $(cat "${work}/err")"
peer ip link set qw1 up
for who in root nobody; do
  sleep 1  # the carrier back
  runner=(); [[ ${who} == nobody ]] && runner=(as_nobody)
  "${runner[@]}" "${wol}" scan --rate 100 10.20.0.0/20 >"${work}/out" 2>"${work}/err" &
  scanner=$!
  pids+=("${scanner}")
  sleep 2
  peer ip link set qw1 down
  status=0
  timeout 10 tail --pid="${scanner}" -f /dev/null || status=124
  wait "${scanner}" || status=$?
  peer ip link set qw1 up
  heard="$(awk '!/^#/ && NF {print $2}' "${work}/out" | wc -l)"
  [[ ${status} -eq 1 && ${heard} -ge 1 &&
     "$(cat "${work}/err")" == "qitong-wol: qw0 went down during the scan: ${heard} host"*" heard before, the rest of its range was not asked" ]] &&
    ok "${who}: the link lost mid-scan: ${heard} hosts reported, said, exit 1" ||
    fail "${who}: link lost mid-scan: status ${status}, ${heard} heard: $(cat "${work}/err")"
done

summary scan_wide_e2e
