#!/usr/bin/env bash
# qitong-wol listen across two namespaces joined by veth pairs: send in
# this one, listen --once --json in the peer, over UDP, raw frames, both
# at once (send --also-raw) and IPv6; then ports it cannot bind, --mac,
# --timeout, and a bounded flood.
#
#   tests/netns/run-in-netns-pair tests/e2e/listen_e2e.sh QITONG_WOL UDP_FLOOD
set -euo pipefail

wol="$1"
flood="$2"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

require_private_network pair


# Starts `listen ARGS` in the peer (its pid in ${listener}) and waits until
# its sockets are open: the UDP ones, then (unless --no-raw) the one for
# frames, which it opens last.
start_listen() {
  nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen "$@" \
    >"${work}/out" 2>"${work}/err" &
  listener=$!
  pids+=("${listener}")
  wait_for_socket 5 "${listener}" udp "${QITONG_PEER_NETNS}" ||
    fail "listen $*: no UDP socket after 5 s"
  if [[ " $* " != *" --no-raw "* ]]; then
    wait_for_socket 5 "${listener}" packet "${QITONG_PEER_NETNS}" ||
      fail "listen $*: no packet socket after 5 s"
  fi
}
# Waits for the listener to end; its status in ${status}.
finish_listen() {
  status=0
  wait "${listener}" || status=$?
  # Time and source port vary: mask them.
  sed -E 's/"time":"[^"]*"/"time":*/; s/"from_port":[0-9]+/"from_port":*/' \
    "${work}/out" >"${work}/got"
}
expect_json() { # NAME JSON
  if [[ ${status} -ne 0 ]]; then
    fail "$1: listen exited ${status}: $(cat "${work}/err")"
  elif [[ "$(cat "${work}/got")" != "$2" ]]; then
    fail "$1: got '$(cat "${work}/got")', want '$2'"
  else
    ok "$1"
  fi
}

mac=00:11:22:33:44:55
start_listen --once --json
"${wol}" send --password 192.0.2.7 "${mac}"
finish_listen
expect_json "UDP to port 9, with a password" \
  '{"from":"192.0.2.1","from_port":*,"interface":"qw1","kind":"well-formed","length":106,"mac":"00:11:22:33:44:55","password":"192.0.2.7","port":9,"time":*,"transport":"udp"}'

start_listen --once --json --no-raw
"${wol}" send --port 1 --to 198.51.100.255 "${mac}"
finish_listen
expect_json "UDP to the directed broadcast, port 1" \
  '{"from":"198.51.100.1","from_port":*,"interface":"qw3","kind":"well-formed","length":102,"mac":"00:11:22:33:44:55","port":1,"time":*,"transport":"udp"}'

# --interface: the datagram that came by qw1 is not shown, the one by qw3 is.
start_listen --once --json --no-raw --interface qw3
"${wol}" send 00:11:22:33:44:66
"${wol}" send --to 198.51.100.255 "${mac}"
finish_listen
expect_json "UDP on one interface only" \
  '{"from":"198.51.100.1","from_port":*,"interface":"qw3","kind":"well-formed","length":102,"mac":"00:11:22:33:44:55","port":9,"time":*,"transport":"udp"}'

qw0_mac="$(cat /sys/class/net/qw0/address 2>/dev/null ||
  ip -o link show qw0 | sed -n 's/.*link\/ether \([^ ]*\).*/\1/p')"
start_listen --once --json --raw --interface qw1
"${wol}" send --raw --interface qw0 "${mac}"
finish_listen
expect_json "a raw frame of EtherType 0x0842" \
  "{\"ethertype\":\"0x0842\",\"from\":\"${qw0_mac}\",\"interface\":\"qw1\",\"kind\":\"well-formed\",\"length\":102,\"mac\":\"00:11:22:33:44:55\",\"time\":*,\"transport\":\"raw\"}"

# --also-raw: the datagram and the frame, each heard by its own socket (in
# either order); a dry run lists both, each with its transport.
dry="$("${wol}" send --also-raw --interface qw0 --dry-run --json "${mac}" |
  sed -nE 's/.*"transport":"([a-z0-9]+)".*/\1/p' | tr '\n' ' ')"
[[ "${dry}" == "udp raw " ]] && ok "--also-raw --dry-run lists the datagram then the frame" ||
  fail "--also-raw --dry-run: transports '${dry}'"
start_listen --json --raw --interface qw1
"${wol}" send --also-raw --interface qw0 "${mac}" ||
  fail "send --also-raw exited $?"
wait_for 5 sh -c '[ "$(grep -c . "$1")" -ge 2 ]' _ "${work}/out" || true
kill -INT "${listener}"
finish_listen
sort -o "${work}/got" "${work}/got"
expect_json "--also-raw: both the UDP datagram and the frame are heard" \
  "{\"ethertype\":\"0x0842\",\"from\":\"${qw0_mac}\",\"interface\":\"qw1\",\"kind\":\"well-formed\",\"length\":102,\"mac\":\"00:11:22:33:44:55\",\"time\":*,\"transport\":\"raw\"}
{\"from\":\"192.0.2.1\",\"from_port\":*,\"interface\":\"qw1\",\"kind\":\"well-formed\",\"length\":102,\"mac\":\"00:11:22:33:44:55\",\"port\":9,\"time\":*,\"transport\":\"udp\"}"

if [[ -e /proc/sys/net/ipv6 ]]; then
  start_listen --once --json --no-raw --port 7
  "${wol}" send --ipv6 --interface qw2 --port 7 "${mac}"
  finish_listen
  from6="$(sed -nE 's/.*"from":"([^"]*)".*/\1/p' "${work}/got")"
  # Link-local: with the interface it is reached by.
  [[ "${from6}" == fe80:*%qw3 ]] || fail "IPv6 source '${from6}'"
  expect_json "IPv6 to ff02::1" \
    "{\"from\":\"${from6}\",\"from_port\":*,\"interface\":\"qw3\",\"kind\":\"well-formed\",\"length\":102,\"mac\":\"00:11:22:33:44:55\",\"port\":7,\"time\":*,\"transport\":\"udp\"}"
else
  echo "skip: IPv6 (no IPv6 in this kernel)"
fi

# --mac passes over other machines' packets; the text form names the fault.
start_listen --once --mac 00-11-22-33-44-66 --no-raw
"${wol}" send "${mac}"
"${wol}" send --password 1.2.3 00:11:22:33:44:66 2>/dev/null || true
"${wol}" send --count 1 00:11:22:33:44:66
finish_listen
line="$(cat "${work}/out")"
[[ ${status} -eq 0 && "${line}" =~ ^[0-9T:.-]+Z\ 192\.0\.2\.1:[0-9]+\ udp/9\ on\ qw1\ 102\ bytes\ for\ 00:11:22:33:44:66:\ well\ formed$ ]] &&
  ok "--mac shows only its machine, as text" || fail "--mac: ${status} '${line}'"

# --timeout with nothing matching: status 1 and why.
start_listen --timeout 1 --mac 00:11:22:33:44:77 --no-raw
"${wol}" send "${mac}"
finish_listen
[[ ${status} -eq 1 && "$(tail -1 "${work}/err")" == "qitong-wol: nothing matching arrived within 1 s" ]] &&
  ok "--timeout: status 1" || fail "--timeout: ${status} $(cat "${work}/err")"

# --once waits for a packet that would wake: a malformed one is shown but
# does not end it; one with stray bytes after the pattern wakes and does.
start_listen --once --json --no-raw
sync='\xff\xff\xff\xff\xff\xff'
copy='\x00\x11\x22\x33\x44\x55'
printf '%b' "${sync}abc" >/dev/udp/192.0.2.2/9
wait_for_line 5 "${work}/out" '"kind":"malformed"' ||
  fail "--once: the malformed packet was not shown"
printf '%b' "${sync}$(for _ in $(seq 16); do printf '%s' "${copy}"; done)abc" \
  >/dev/udp/192.0.2.2/9
finish_listen
kinds="$(sed -nE 's/.*"kind":"([^"]*)".*/\1/p' "${work}/got" | tr '\n' ' ')"
[[ ${status} -eq 0 && "${kinds}" == "malformed extra-bytes " ]] &&
  ok "--once: a malformed packet does not end it, one that wakes does" ||
  fail "--once and malformed: ${status} '${kinds}' $(cat "${work}/err")"

# The listened-on interface goes down: quiet (no CPU spent), heard again
# once it is back; removed, listen ends with status 1 and names it.
start_listen --json --verbose --interface qw1
cpu() { awk '{print $14 + $15}' "/proc/${listener}/stat"; }
peer_ip() { nsenter --net="${QITONG_PEER_NETNS}" ip "$@"; }
peer_ip link set qw1 down
wait_for_line 5 "${work}/err" "qw1 is down; waiting" ||
  fail "a downed interface: listen did not say so within 5 s"
cpu_before="$(cpu)"
sleep 2
cpu_down=$(($(cpu) - cpu_before))
peer_ip link set qw1 up
wait_for_line 5 "${work}/err" "qw1 is up again" || true
"${wol}" send --interface qw0 "${mac}"
wait_for_line 5 "${work}/out" '"kind":"well-formed"' || true
kill -INT "${listener}"
finish_listen
ticks="$(getconf CLK_TCK)"
if [[ ${status} -ne 0 ]]; then
  fail "a downed interface: status ${status} $(cat "${work}/err")"
elif ((cpu_down * 10 > ticks)); then
  fail "a downed interface: ${cpu_down} of ${ticks} ticks a second used over 2 s"
elif ! grep -qxF "qitong-wol: qw1 is down; waiting for it to come back" "${work}/err" ||
     ! grep -qxF "qitong-wol: qw1 is up again" "${work}/err"; then
  fail "a downed interface: not said: $(cat "${work}/err")"
elif ! grep -q '"kind":"well-formed"' "${work}/got"; then
  fail "a downed interface: nothing heard after it came back"
else
  ok "a downed interface: ${cpu_down} ticks in 2 s while down, heard again once up"
fi
peer_ip link add qwgone type veth peer name qwgone1
peer_ip link set qwgone up
peer_ip link set qwgone1 up
start_listen --no-raw --interface qwgone
peer_ip link del qwgone
start_ns=$(date +%s%N)
finish_listen
gone_ms=$((($(date +%s%N) - start_ns) / 1000000))
[[ ${status} -eq 1 && "$(tail -1 "${work}/err")" == "qitong-wol: qwgone was removed: there is nothing left to listen on" ]] &&
  ok "a removed interface ends listen in ${gone_ms} ms, status 1" ||
  fail "a removed interface: ${status} $(cat "${work}/err")"

# Ctrl+C while a flood keeps the sockets ready: listen still stops.
start_listen --port 4001 --no-raw
timeout 30 "${flood}" 192.0.2.2 4001 100000 >/dev/null &
flooder=$!
# Once the flood has reached it.
wait_for 5 test -s "${work}/out" || true
kill -INT "${listener}"
stopped=no
for _ in $(seq 30); do
  kill -0 "${listener}" 2>/dev/null || { stopped=yes; break; }
  sleep 0.1
done
wait "${flooder}" || true
finish_listen
[[ ${stopped} == yes && ${status} -eq 0 ]] &&
  ok "Ctrl+C during a flood ends listen" ||
  fail "Ctrl+C during a flood: stopped=${stopped} status ${status}"

# A port taken: one line naming its holder, the others serve. Every port
# taken: status 1.
nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --port 5000 --no-raw \
  >/dev/null 2>&1 &
holder=$!
pids+=("${holder}")
wait_for_socket 5 "${holder}" udp "${QITONG_PEER_NETNS}" ||
  fail "the holder of port 5000 did not bind it"
start_listen --once --json --port 5000 --port 5001 --no-raw
"${wol}" send --port 5001 "${mac}"
finish_listen
taken="cannot listen on UDP port 5000: Address already in use; qitong-wol (process ${holder}) holds it: stop it, or listen on another port with --port 7 --port 9 --port 1 and send to that port"
[[ ${status} -eq 0 && "$(cat "${work}/err")" == "qitong-wol: ${taken}" &&
   "$(grep -c '"port":5001' "${work}/got")" == 1 ]] &&
  ok "a taken port is named, the others serve" ||
  fail "taken port: ${status} $(cat "${work}/err")"
status=0
nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --port 5000 --no-raw \
  2>"${work}/err" || status=$?
[[ ${status} -eq 1 && "$(tail -1 "${work}/err")" == "qitong-wol: nothing to listen on: ${taken}" ]] &&
  ok "no port bound: status 1 with the reason" ||
  fail "none bound: ${status} $(cat "${work}/err")"
kill "${holder}"
# Held by another program: that program is named.
nsenter --net="${QITONG_PEER_NETNS}" python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 5002))
time.sleep(30)' &
holder=$!
pids+=("${holder}")
wait_for_socket 5 "${holder}" udp "${QITONG_PEER_NETNS}" ||
  fail "python3 did not bind port 5002"
status=0
nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --port 5002 --port 7 \
  --no-raw --once --timeout 1 >/dev/null 2>"${work}/err" || status=$?
[[ "$(head -1 "${work}/err")" == "qitong-wol: cannot listen on UDP port 5002: Address already in use; python3 (process ${holder}) holds it: stop it, or listen on another port with --port 9 --port 1 and send to that port" ]] &&
  ok "a port another program holds names that program" ||
  fail "held by python3: ${status} $(cat "${work}/err")"
kill "${holder}"

# A flood of wake packets, empty, garbage and oversized datagrams, bounded
# in count and time: every datagram is counted or reported dropped by the
# kernel, the memory stays flat, and the listener answers afterwards.
# Under AddressSanitizer freed memory waits in a quarantine (up to 256 MB)
# before reuse, which would read as growth: turn it off for this listener.
ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
  start_listen --port 4000 --no-raw --json --mac 00:11:22:33:44:55
rss() { awk '/^VmRSS/{print $2}' "/proc/${listener}/status"; }
before="$(rss)"
start_ns=$(date +%s%N)
timeout 30 "${flood}" 192.0.2.2 4000 100000 >/dev/null
flood_ms=$((($(date +%s%N) - start_ns) / 1000000))
# Its memory is read once it has read every datagram the kernel kept.
wait_for 10 sh -c '! nsenter --net="$1" ss -uanp |
  grep "pid=$2," | grep -qvE "^UNCONN +0 "' _ "${QITONG_PEER_NETNS}" "${listener}" ||
  fail "flood: datagrams still queued after 10 s"
after="$(rss)"
kill -INT "${listener}"
finish_listen
summary="$(tail -1 "${work}/err")"
read -r shown other dropped < <(sed -nE \
  's/^qitong-wol: ([0-9]+) wake packets?, ([0-9]+) other datagrams?, 0 for other MACs, ([0-9]+) dropped by the kernel$/\1 \2 \3/p' <<<"${summary}")
lines="$(grep -c . "${work}/out" || true)"
if [[ ${status} -ne 0 || -z "${shown:-}" ]]; then
  fail "flood: status ${status}, '${summary}'"
elif ((shown != lines || shown + other + dropped > 100000 ||
        shown + other + dropped < 99000 || shown == 0)); then
  fail "flood: ${shown} shown (${lines} lines), ${other} other, ${dropped} dropped of 100000"
elif ((after - before > 1024)); then
  fail "flood: memory grew from ${before} kB to ${after} kB"
else
  ok "flood of 100000 in ${flood_ms} ms: ${shown} wake packets, ${other} other, ${dropped} dropped by the kernel; ${before} -> ${after} kB"
fi

summary listen_e2e
