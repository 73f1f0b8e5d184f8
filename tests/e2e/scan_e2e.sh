#!/usr/bin/env bash
# qitong-wol scan on a simulated segment of hosts with MACs of their own
# (tests/e2e/segment.sh), some asleep: exactly the live ones found with
# their MACs, by ARP of our own (root) and by the kernel's neighbour table
# (an unprivileged user); a name from /etc/hosts in the host column; the
# output read back by send -f, one packet a host to the segment's
# broadcast, heard there; a conflict reported; ranges too wide, routed or
# not a host's refused; the exit statuses; then status of the same file:
# up and down told apart, by ICMP and by --port.
#
#   tests/netns/run-in-netns-pair tests/e2e/scan_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/lib/common.sh"
# shellcheck source=tests/e2e/segment.sh
source "${here}/segment.sh"

require_private_network pair
require_command setpriv
segment_create 16
segment_add_sleeper

# Runs qitong-wol ARGS...: ${status}, ${out}, ${err}, ${elapsed_ms}.
run() {
  local start
  start="$(date +%s%N)"
  status=0
  "$@" >"${work}/out" 2>"${work}/err" || status=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  out="$(cat "${work}/out")"
  err="$(cat "${work}/err")"
}
# The hosts a scan printed, as "ADDRESS MAC" lines sorted like the
# segment's lists: the host column is the address unless named.
found() {
  awk '!/^#/ && NF { host = ($2 == "pc101.lab") ? "192.0.2.101" : $2;
                     print host, $1 }' <<<"${out}" | sort -t . -k 4,4n -k 4
}
# Every host that answers ARP: the live ones and the sleeper, whose card
# answers for it.
arp_answers="$(printf '%s\n%s\n' "${SEGMENT_LIVE}" "${SEGMENT_ARP_ONLY}" |
  sort -t . -k 4,4n -k 4)"
expect_found() { # NAME WANT
  if [[ ${status} -ne 0 ]]; then
    fail "$1: exit status ${status} (${err})"
  elif [[ "$(found)" != "$2" ]]; then
    fail "$1: found"$'\n'"$(found)"$'\n'"want"$'\n'"$2"
  else
    ok "$1"
  fi
}

# --- root: ARP requests of our own on a packet socket.
run "${here}/with-hosts" "192.0.2.101 pc101.lab" "${wol}" scan -v -i qw0
expect_found "root: every host that answers ARP, with its MAC" "${arp_answers}"
[[ "${err}" == *"by ARP requests on a packet socket"* ]] &&
  ok "root: --verbose says the packet socket" || fail "root: way: ${err}"
[[ "${out}" == "# qitong-wol scan, 20"*", qw0: 192.0.2.0/24"* ]] &&
  ok "a header comment: the date, the interface and the range" ||
  fail "header: ${out%%$'\n'*}"
grep -qx "$(segment_mac_of 192.0.2.101) pc101.lab  *192.0.2.255" <<<"${out}" &&
  ok "a name from /etc/hosts in the host column" ||
  fail "name: $(grep 192.0.2.101 <<<"${out}" || grep pc101 <<<"${out}")"
grep -q "^$(segment_mac_of 192.0.2.102) 192\.0\.2\.102 *192\.0\.2\.255$" \
  <<<"${out}" && ok "no name: the address, then the broadcast" ||
  fail "nameless line: ${out}"
# 252 addresses, two tries for the silent ones: well under arp-scan's 2 s.
((elapsed_ms < 4000)) && ok "root: the /24 in ${elapsed_ms} ms" ||
  fail "root: the /24 took ${elapsed_ms} ms"
cp "${work}/out" "${work}/lab.txt"

# --- unprivileged: the kernel's neighbour table.
run as_nobody "${wol}" scan -v 192.0.2.0/24
expect_found "unprivileged: the same hosts and MACs" "${arp_answers}"
[[ "${err}" == *"neighbour table"* ]] &&
  ok "unprivileged: --verbose says the neighbour table" ||
  fail "unprivileged: way: ${err}"
# A second run finds the kernel's entries confirmed: no waiting on them.
run as_nobody "${wol}" scan 192.0.2.101 192.0.2.102
expect_found "unprivileged, again: what the table knows" \
  "$(head -n 3 <<<"${arp_answers}" | tail -n 2)"

# --- what scan wrote, send -f reads: one packet a host, to the broadcast.
run "${wol}" send -n -f "${work}/lab.txt"
want="$(awk '!/^#/ && NF { print "would send 102 bytes to 192.0.2.255:9 for " $1 }' \
  "${work}/lab.txt")"
[[ ${status} -eq 0 && "$(grep '^would' <<<"${out}")" == "${want}" ]] &&
  ok "send -f reads scan's lines: each MAC to 192.0.2.255" ||
  fail "send -n -f: ${status} ${err}"$'\n'"${out}"
segment_host 192.0.2.103 "${wol}" listen --json --no-raw -p 9 --timeout 5 \
  >"${work}/heard" 2>/dev/null &
listener=$!
pids+=("${listener}")
sleep 0.5
run "${wol}" send -f "${work}/lab.txt"
wait "${listener}" || true
heard="$(grep -o '"mac":"[^"]*"' "${work}/heard" | cut -d'"' -f4 | sort)"
sent="$(awk '!/^#/ && NF { print $1 }' "${work}/lab.txt" | sort)"
[[ ${status} -eq 0 && "${heard}" == "${sent}" ]] &&
  ok "send -f: one packet a host, heard on the segment" ||
  fail "send -f: status ${status}; heard"$'\n'"${heard}"$'\n'"sent"$'\n'"${sent}"

# --- status of the same file: the sleeper answers ARP but not echo.
run "${here}/with-hosts" "192.0.2.101 pc101.lab" "${wol}" status -f "${work}/lab.txt"
sleeper="$(awk '{print $1}' <<<"${SEGMENT_ARP_ONLY}")"
up="$(awk '$NF != "down" && / up / {print $2}' <<<"${out}" | sort -t . -k 4,4n)"
want_up="$(tr ' ' '\n' <<<"${SEGMENT_LIVE_ADDRESSES}")"
[[ ${status} -eq 1 && "${up}" == "${want_up}" ]] &&
  grep -q "^192.0.2.* ${sleeper} down$" <<<"${out}" &&
  ok "status -f: the live hosts up, the sleeper down (ARP is no proof)" ||
  fail "status -f: ${status}"$'\n'"${out}"$'\n'"want up"$'\n'"${want_up}"
# TCP: nothing listens on the hosts, so each refuses: up; a host whose
# link is down says nothing.
down_one="$(awk 'NR == 1 {print $1}' <<<"${SEGMENT_DOWN}")"
run "${wol}" status --port 22 192.0.2.101 192.0.2.102 "${down_one}"
[[ ${status} -eq 1 ]] && grep -q "^192.0.2.101 192.0.2.101 up" <<<"${out}" &&
  grep -q "^${down_one} ${down_one} down$" <<<"${out}" &&
  ok "status --port: refused is up, silence is down" ||
  fail "status --port: ${status}"$'\n'"${out}"

# --- JSON, and the exit statuses of nobody answering.
run "${wol}" scan --json 192.0.2.102
[[ ${status} -eq 0 && "${out}" == "{\"address\":\"192.0.2.102\",\"broadcast\":\"192.0.2.255\",\"conflict\":false,\"interface\":\"qw0\",\"mac\":\"$(segment_mac_of 192.0.2.102)\",\"name\":null,\"raw_name\":null}" ]] &&
  ok "--json: one object a host" || fail "--json: ${status} ${out} ${err}"
# A name that is no plain host name: only as raw_name, as a JSON string.
run "${here}/with-hosts" '192.0.2.102 {{7*191}}{{lookup("pipe","id")}}' \
  "${wol}" scan --json 192.0.2.102
[[ ${status} -eq 0 && "${out}" == *'"name":null,"raw_name":"{{7*191}}{{lookup(\"pipe\",\"id\")}}"}' ]] &&
  ok "--json: a hostile name only as raw_name" ||
  fail "--json, hostile name: ${status} ${out} ${err}"
run "${here}/with-hosts" "192.0.2.102 pc102.lab" "${wol}" scan --json 192.0.2.102
[[ ${status} -eq 0 && "${out}" == *'"name":"pc102.lab","raw_name":"pc102.lab"}' ]] &&
  ok "--json: a plain name as name and raw_name" ||
  fail "--json, plain name: ${status} ${out} ${err}"
run "${wol}" scan "${down_one}" 192.0.2.200
[[ ${status} -eq 1 && "${err}" == "qitong-wol: no host answered" ]] &&
  ok "nobody answers: status 1, one line" || fail "nobody: ${status} ${err}"

# --- a conflict: two MACs for one address.
segment_add_conflict 192.0.2.101
read -r address first second <<<"${SEGMENT_CONFLICT}"
run "${wol}" scan "${address}"
[[ ${status} -eq 0 &&
   "${err}" == "qitong-wol: address conflict: ${address} is answered for by ${first}, ${second}" ]] &&
  grep -qx "# address conflict: more than one MAC address answers for ${address}" <<<"${out}" &&
  [[ "$(grep -c "^0.* ${address} " <<<"${out}")" == 2 ]] &&
  ok "a conflict: said, commented, both MACs listed" ||
  fail "conflict: ${status} ${err}"$'\n'"${out}"

# --- refusals: nothing is sent.
refused() { # NAME WANT_STDERR ARGS...
  local name="$1" want="$2"
  shift 2
  run "${wol}" scan "$@"
  [[ ${status} -eq 2 && "${err}" == "${want}" ]] && ok "${name}" ||
    fail "${name}: ${status} '${err}'"
}
refused "a range wider than a /16 without --large" \
  "qitong-wol: '198.18.0.0/15' is wider than a /16 (131,072 addresses): name a narrower range, or give --large to scan it all" \
  198.18.0.0/15
refused "a routed range: the interface it would leave by" \
  "qitong-wol: '203.0.113.0/24' is not on a directly connected subnet: a routed host's MAC address cannot be learned from here (it would leave by qw0, for a router to pass on)" \
  203.0.113.0/24
refused "this machine's own address" \
  "qitong-wol: '192.0.2.1' is this machine's own address on qw0" 192.0.2.1
refused "an interface with no subnet there" \
  "qitong-wol: no network interface is called 'qw9'" -i qw9

summary scan_e2e
