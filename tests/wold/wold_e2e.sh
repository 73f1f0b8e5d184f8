#!/usr/bin/env bash
# qitong-wold as installed, in private namespaces: the service on a
# simulated segment (tests/e2e/segment.sh) with sleepers listening
# (qitong-wol listen --once --json --mac ...), and clients on another
# segment behind a router, as a phone on a VPN would be.
#
#   here (the service's machine)  qw0 192.0.2.1 (the segment), qw2 198.51.100.1
#   the peer (a router)           qw1 192.0.2.2, qw3 198.51.100.2, cl0 203.0.113.1
#   the client's namespace        cl1 203.0.113.2, its default route the peer
#
#   tests/netns/run-in-netns-pair tests/wold/wold_e2e.sh build/ci/wold/qitong-wold build/ci/cli/qitong-wol
set -euo pipefail
wold="$1"
wol="$2"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/../e2e/lib/common.sh"
# shellcheck source=tests/e2e/segment.sh
source "${here}/../e2e/segment.sh"
require_private_network pair
command -v curl >/dev/null || skip "curl not found"
command -v openssl >/dev/null || skip "openssl not found"
client_py=(python3 "${here}/http_client.py")

# Until a qitong-wol listen has its socket in a segment host's namespace.
wait_for_listener() { # ADDRESS
  wait_for 10 sh -c "nsenter --net=/proc/${SEGMENT_HOLDER[$1]}/ns/net ss -uanp | grep -q qitong-wol"
}

check() { # NAME WANT GOT
  if [[ "$2" == "$3" ]]; then ok "$1"; else fail "$1: got '$3', want '$2'"; fi
}

# --- refused at start: one line, the exit status, nothing listening
refusal() { # NAME STATUS REGEX ARGS...
  local name="$1" want="$2" regex="$3" status=0
  shift 3
  "${wold}" "$@" >"${work}/out" 2>"${work}/err" </dev/null || status=$?
  if [[ ${status} -ne ${want} ]]; then
    fail "${name}: exit status ${status}, want ${want} ($(cat "${work}/err"))"
  elif ! grep -qE -- "${regex}" "${work}/err"; then
    fail "${name}: standard error '$(cat "${work}/err")'"
  elif [[ -s "${work}/out" ]]; then
    fail "${name}: wrote to standard output"
  else
    ok "${name}"
  fi
}

hosts="${work}/lab.txt"
other="${work}/office.txt"
tokens="${work}/tokens"
cat >"${hosts}" <<'EOF'
# the lab, on the segment
02:00:c0:00:02:65 pc1 192.0.2.101
02:00:c0:00:02:71 sleeper 192.0.2.113
EOF
cat >"${other}" <<'EOF'
02:00:c0:00:02:66 desk 192.0.2.102
02:00:c0:00:02:69 relayed 192.0.2.105
EOF

refusal "a network address without TLS: refused" 2 \
  '^qitong-wold: 192\.0\.2\.1 is not a loopback address: .*--insecure-http$' \
  --listen 192.0.2.1:0 --hosts "${hosts}" --tokens "${tokens}"
[[ $(wc -l <"${work}/err") -eq 1 ]] && ok "... in one line" || fail "refusal lines: $(cat "${work}/err")"
refusal "a probe interval under 5 s: refused" 2 'at least 5' \
  --probe-interval 4 --hosts "${hosts}" --tokens "${tokens}"
refusal "--tls-cert without --tls-key: refused" 2 'go together' \
  --tls-cert "${work}/none" --hosts "${hosts}" --tokens "${tokens}"
refusal "--relay-udp without --relay-from: refused" 2 'needs --relay-from' \
  --relay-udp 4000 --hosts "${hosts}" --tokens "${tokens}"
printf '02:00:c0:00:02:65 pc1\nnot-a-mac pc9\n' >"${work}/broken.txt"
refusal "a host file with an error: refused with its line" 1 'broken\.txt:2' \
  --hosts "${work}/broken.txt" --tokens "${tokens}"

# --- tokens: printed once, alone; only hashes kept; the file's mode
"${wold}" token add phone --tokens "${tokens}" >"${work}/token.out" 2>"${work}/token.err"
token="$(cat "${work}/token.out")"
[[ "${token}" =~ ^[0-9a-f]{64}$ && ! -s "${work}/token.err" ]] &&
  ok "token add: 256 bits in hex, alone on standard output" ||
  fail "token add: '${token}' / $(cat "${work}/token.err")"
"${wold}" token add lab-only --group lab --tokens "${tokens}" >"${work}/lab.token"
lab_token="$(cat "${work}/lab.token")"
"${wold}" token add watcher --read-only --tokens "${tokens}" >"${work}/ro.token"
ro_token="$(cat "${work}/ro.token")"
check "the token file: mode 0600" 600 "$(stat -c %a "${tokens}")"
grep -qF -e "${token}" -e "${lab_token}" "${tokens}" &&
  fail "a token is in the token file" || ok "the token file holds no token"
"${wold}" token list --tokens "${tokens}" >"${work}/list"
grep -q phone "${work}/list" && grep -q lab-only "${work}/list" &&
  ! grep -qF "${token}" "${work}/list" && ok "token list: names, no token" ||
  fail "token list: $(cat "${work}/list")"
chmod 0644 "${tokens}"
refusal "a token file others may read: refused" 1 'tokens' \
  --hosts "${hosts}" --hosts "${other}" --tokens "${tokens}"
chmod 0600 "${tokens}"

# --- the segment and the router
segment_create 13  # 192.0.2.101 to .113; .104, .108 and .112 down
# .113 becomes the sleeper: no echo until its listen hears its packet.
segment_host 192.0.2.113 sysctl -qw net.ipv4.icmp_echo_ignore_all=1
setpriv --pdeathsig KILL -- unshare --net -- sleep 3600 &
client_holder=$!
pids+=("${client_holder}")
client_ns="/proc/${client_holder}/ns/net"
wait_for 5 sh -c "[ \"\$(readlink '${client_ns}')\" != \"\$(readlink /proc/self/ns/net)\" ]" ||
  skip "the client's namespace did not appear"
client() { nsenter --net="${client_ns}" "$@"; }
segment_peer ip link add cl0 type veth peer name cl1 &&
  segment_peer ip link set cl1 netns "${client_holder}" &&
  segment_peer ip addr add 203.0.113.1/24 dev cl0 && segment_peer ip link set cl0 up &&
  client ip link set lo up && client ip addr add 203.0.113.2/24 dev cl1 &&
  client ip link set cl1 up && client ip route add default via 203.0.113.1 &&
  segment_peer sysctl -qw net.ipv4.ip_forward=1 &&
  ip route add 203.0.113.0/24 via 198.51.100.2 dev qw2 ||
  skip "cannot make the client's network"

# --- the service, on every address, plain HTTP allowed
"${wold}" --listen 0.0.0.0:0 --insecure-http --hosts "${hosts}" --hosts "${other}" \
  --tokens "${tokens}" --probe-interval 5 --relay-udp 40009 --relay-from 203.0.113.0/24 \
  >"${work}/wold.out" 2>"${work}/wold.log" &
wold_pid=$!
pids+=("${wold_pid}")
wait_for_line 10 "${work}/wold.log" '^qitong-wold: listening on ' ||
  { fail "the service did not start: $(cat "${work}/wold.log")"; summary wold_e2e; exit 1; }
grep -q 'warning: plain HTTP on a network address' "${work}/wold.log" &&
  ok "--insecure-http: the warning at start" || fail "no warning: $(cat "${work}/wold.log")"
port="$(sed -n 's/^qitong-wold: listening on 0\.0\.0\.0:\([0-9]*\) .*/\1/p' "${work}/wold.log")"
api="http://198.51.100.1:${port}/api/v1"

# ccurl ARGS...: curl from the client's namespace; status in the last line.
ccurl() { client curl -s --max-time 20 -w '\n%{http_code}' "$@"; }
status_of() { tail -1 <<<"$1"; }
body_of() { sed '$d' <<<"$1"; }
auth=(-H "Authorization: Bearer ${token}")

# A sleeper on the segment hears a wake asked for across the router.
segment_host 192.0.2.113 "${wol}" listen --once --json --timeout 30 \
  --mac 02:00:c0:00:02:71 >"${work}/heard" 2>"${work}/heard.err" &
listener=$!
pids+=("${listener}")
wait_for_listener 192.0.2.113 || fail "the sleeper's listen did not start"
# Once it has heard, it wakes: it answers echo.
(
  wait_for 30 test -s "${work}/heard" &&
    segment_host 192.0.2.113 sysctl -qw net.ipv4.icmp_echo_ignore_all=0
) &
pids+=($!)
got="$(ccurl -X POST -d '{"wait": 20}' "${auth[@]}" "${api}/hosts/sleeper/wake")"
check "a wake with a wait: 200 once the host answers" 200 "$(status_of "${got}")"
grep -q '"result":"up"' <<<"${got}" && grep -q '"after_s"' <<<"${got}" &&
  ok "... {\"result\": \"up\", \"after_s\": ...}" || fail "wake with wait: ${got}"
wait "${listener}" || true
grep -q '"02:00:c0:00:02:71"' "${work}/heard" &&
  ok "the sleeper heard its Magic Packet from the service" ||
  fail "the sleeper heard: $(cat "${work}/heard" "${work}/heard.err")"

# Every status code of the API, from the client's segment.
desk_listen() {
  segment_host 192.0.2.102 "${wol}" listen --once --json --timeout 20 \
    --mac 02:00:c0:00:02:66 >"${work}/desk" 2>&1 &
  desk=$!
  pids+=("${desk}")
  wait_for_listener 192.0.2.102 || fail "desk's listen did not start"
}
desk_listen
got="$(ccurl -X POST "${auth[@]}" "${api}/hosts/desk/wake")"
check "a wake: 202" 202 "$(status_of "${got}")"
grep -q '"result":"sent"' <<<"${got}" && ok "... {\"result\": \"sent\"}" || fail "wake: ${got}"
wait "${desk}" || true
grep -q '"02:00:c0:00:02:66"' "${work}/desk" && ok "... and desk heard it" ||
  fail "desk heard: $(cat "${work}/desk")"
got="$(ccurl -X POST "${auth[@]}" "${api}/hosts/desk/wake")"
check "the same host again within 2 s: 429" 429 "$(status_of "${got}")"
client curl -s -D - -o /dev/null -X POST "${auth[@]}" "${api}/hosts/pc1/wake" >/dev/null
client curl -s -D "${work}/h" -o /dev/null -X POST "${auth[@]}" "${api}/hosts/pc1/wake"
grep -qi '^Retry-After: [0-9]' "${work}/h" && ok "... with Retry-After" || fail "429 headers: $(cat "${work}/h")"

table=(
  # name | status | curl arguments
  "the hosts|200|${api}/hosts"
  "one host|200|${api}/hosts/pc1"
  "a name in no host file|404|${api}/hosts/nobody"
  "a wake with a wait over 600|400|-X POST -d {\"wait\":601} ${api}/hosts/pc1/wake"
  "a wake with a wait not a number|400|-X POST -d {\"wait\":\"5\"} ${api}/hosts/pc1/wake"
  "a body over 4 KiB|413|-X POST --data-binary @${work}/big ${api}/hosts/pc1/wake"
  "headers over 8 KiB|431|-H X-Big:@BIG@ ${api}/hosts"
)
head -c 5000 /dev/zero | tr '\0' a >"${work}/big"
bigheader="$(head -c 9000 /dev/zero | tr '\0' a)"
for row in "${table[@]}"; do
  IFS='|' read -r name want args <<<"${row}"
  read -ra words <<<"${args}"
  words=("${words[@]/@BIG@/${bigheader}}")
  got="$(ccurl "${auth[@]}" "${words[@]}")"
  check "${name}: ${want}" "${want}" "$(status_of "${got}")"
  [[ "${want}" == 200 ]] || grep -q '"error"' <<<"$(body_of "${got}")" ||
    fail "${name}: no JSON error: $(body_of "${got}")"
done
got="$(ccurl "${api}/hosts")"
check "no token: 401" 401 "$(status_of "${got}")"
client curl -s -D "${work}/h" -o /dev/null "${api}/hosts"
grep -qi '^WWW-Authenticate: Bearer' "${work}/h" && ok "... with WWW-Authenticate: Bearer" ||
  fail "401 headers: $(cat "${work}/h")"
# The token with its last character changed (a 0 where it ends in another
# character, else a 1): never the token itself.
wrong_token="${token%?}0"
[[ "${wrong_token}" != "${token}" ]] || wrong_token="${token%?}1"
check "a wrong token: 401" 401 "$(status_of "$(ccurl -H "Authorization: Bearer ${wrong_token}" "${api}/hosts")")"
check "a token of group lab: a host of office is 403" 403 \
  "$(status_of "$(ccurl -X POST -H "Authorization: Bearer ${lab_token}" "${api}/hosts/desk/wake")")"
check "a read-only token: a wake is 403" 403 \
  "$(status_of "$(ccurl -X POST -H "Authorization: Bearer ${ro_token}" "${api}/hosts/pc1/wake")")"
got="$(ccurl -H "Authorization: Bearer ${lab_token}" "${api}/hosts")"
check "a token of group lab sees lab's hosts only" "pc1 sleeper" \
  "$(body_of "${got}" | python3 -c 'import json,sys; print(" ".join(h["name"] for h in json.load(sys.stdin)["hosts"]))')"
got="$(ccurl "${auth[@]}" "${api}/hosts/pc1")"
check "a live host's state, probed: up" up \
  "$(body_of "${got}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["state"])')"

# The event stream: a wake seen by a client that listens.
# nsenter itself in the background, so that $! is what kill must end.
nsenter --net="${client_ns}" curl -sN --max-time 20 -D "${work}/events.h" \
  -H "Authorization: Bearer ${token}" "${api}/events" >"${work}/events" &
events=$!
pids+=("${events}")
# Subscribed once its response's headers came.
wait_for_line 5 "${work}/events.h" '^HTTP/1.1 200' || fail "the event stream did not open"
# sleeper may still be in its two seconds since the wake above.
wait_for 5 sh -c "[ \"\$(nsenter --net='${client_ns}' curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Authorization: Bearer ${token}' '${api}/hosts/sleeper/wake')\" = 202 ]" ||
  fail "no wake of sleeper for the event stream"
wait_for_line 10 "${work}/events" '"type":"wake"' &&
  grep -q '^data: {.*"name":"sleeper".*}$' "${work}/events" &&
  ok "the event stream: the wake as a data: line" || fail "events: $(cat "${work}/events")"
kill "${events}" 2>/dev/null || true
wait "${events}" 2>/dev/null || true

# The log: an audit line per wake with the token's name and the client's
# address; never a token.
grep -q 'phone' "${work}/wold.log" && grep -q '203\.0\.113\.2' "${work}/wold.log" &&
  ok "the audit lines: the token's name, the client's address" ||
  fail "audit: $(grep wake "${work}/wold.log")"
grep -qF -e "${token}" -e "${lab_token}" -e "${ro_token}" -e "${wrong_token}" "${work}/wold.log" &&
  fail "a token in the log" || ok "no token in the log"

# 1,000 idle connections from one address do not stop a wake from another.
nsenter --net="${client_ns}" "${client_py[@]}" hold 198.51.100.1 "${port}" 1000 >"${work}/hold" &
hold=$!
pids+=("${hold}")
wait_for_line 20 "${work}/hold" '^kept' || true
check "1000 idle connections from the client: 64 kept" "kept 64 closed 936" "$(cat "${work}/hold")"
desk_listen
sleep 2  # desk's two seconds since its last wake
got="$(segment_peer curl -s --max-time 10 -w '\n%{http_code}' -X POST "${auth[@]}" "${api}/hosts/desk/wake")"
check "meanwhile a wake from another address: 202" 202 "$(status_of "${got}")"
wait "${desk}" || true
grep -q '"02:00:c0:00:02:66"' "${work}/desk" && ok "... and desk heard it" ||
  fail "desk heard: $(cat "${work}/desk")"
kill "${hold}" 2>/dev/null || true
wait "${hold}" 2>/dev/null || true

# Reloads: a host added, a broken edit kept out, a token removed.
echo '02:00:c0:00:02:67 pc3 192.0.2.103' >>"${hosts}"
wait_for 8 sh -c "[ \"\$(nsenter --net='${client_ns}' curl -s -o /dev/null -w '%{http_code}' -H 'Authorization: Bearer ${token}' '${api}/hosts/pc3')\" = 200 ]" &&
  ok "a host added to a file: served within a few seconds" || fail "pc3 not served after a reload"
cp "${hosts}" "${work}/lab.good"
echo 'zz:zz pc4' >>"${hosts}"
wait_for_line 8 "${work}/wold.log" 'lab\.txt:5' && ok "a broken edit: its line on standard error" ||
  fail "no error line for the broken edit: $(tail -5 "${work}/wold.log")"
check "... and the last good list is kept" 200 "$(status_of "$(ccurl "${auth[@]}" "${api}/hosts/pc3")")"
mv "${work}/lab.good" "${hosts}"
# An event stream of the token to remove: it ends with the token, whole
# (the last chunk, so curl exits 0), well before curl's own limit.
nsenter --net="${client_ns}" sh -c \
  'curl -sN --max-time 60 -D "$1.h" -H "Authorization: Bearer $2" "$3/events" >"$1"; echo "$?" >"$1.rc"' \
  sh "${work}/doomed" "${token}" "${api}" &
doomed=$!
pids+=("${doomed}")
wait_for_line 5 "${work}/doomed.h" '^HTTP/1.1 200' || fail "the doomed event stream did not open"
"${wold}" token remove phone --tokens "${tokens}"
wait_for 8 sh -c "[ \"\$(nsenter --net='${client_ns}' curl -s -o /dev/null -w '%{http_code}' -H 'Authorization: Bearer ${token}' '${api}/hosts')\" = 401 ]" &&
  ok "a removed token: refused within a few seconds" || fail "the removed token still works"
# Refused above means reloaded: the stream's end is on its way by then.
wait_for 3 test -s "${work}/doomed.rc" || true
check "a removed token: its event stream ended, whole" 0 "$(cat "${work}/doomed.rc" 2>/dev/null || echo 'still open')"
kill "${doomed}" 2>/dev/null || true
wait "${doomed}" 2>/dev/null || true

# The relay: a Magic Packet from the client's network for a MAC of the
# list is sent on; one from outside, one for an unknown MAC and one that
# is no Magic Packet are dropped. Everything that reaches relayed's
# address is counted by its listen.
magic() { # MAC: a Magic Packet's bytes in hex
  local mac="${1//:/}"
  printf 'ffffffffffff'
  for _ in $(seq 16); do printf '%s' "${mac}"; done
}
udp_send() { # HEX
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(bytes.fromhex(sys.argv[1]), ("198.51.100.1", 40009))' "$1"
}
segment_host 192.0.2.105 "${wol}" listen --json --timeout 15 >"${work}/relayed" 2>&1 &
pids+=($!)
wait_for_listener 192.0.2.105 || fail "relayed's listen did not start"
segment_peer bash -c "$(declare -f udp_send); udp_send $(magic 02:00:c0:00:02:69)"
client bash -c "$(declare -f udp_send); udp_send $(magic 02:00:00:00:00:99)"
client bash -c "$(declare -f udp_send); udp_send 00ff$(magic 02:00:c0:00:02:69 | cut -c 5-)"
wait_for 5 sh -c "[ \"\$(grep -c 'relay: dropped' '${work}/wold.log')\" -ge 3 ]" || true
grep -q 'relay: dropped a packet from 198\.51\.100\.2: not from a --relay-from network' "${work}/wold.log" &&
  ok "relay: a packet from outside --relay-from is dropped, logged" || fail "relay outside: $(grep relay "${work}/wold.log")"
grep -q 'relay: dropped a packet from 203\.0\.113\.2: no host has 02:00:00:00:00:99' "${work}/wold.log" &&
  ok "relay: a forged packet for an unknown MAC is dropped, logged" || fail "relay unknown: $(grep relay "${work}/wold.log")"
grep -q 'relay: dropped a packet from 203\.0\.113\.2: not a Magic Packet' "${work}/wold.log" &&
  ok "relay: a broken Magic Packet is dropped, logged" || fail "relay broken: $(grep relay "${work}/wold.log")"
sleep 2.1  # past the two seconds a wrongly relayed packet would have taken
client bash -c "$(declare -f udp_send); udp_send $(magic 02:00:c0:00:02:69)"
wait_for 5 grep -q '02:00:c0:00:02:69' "${work}/relayed" || true
client bash -c "$(declare -f udp_send); udp_send $(magic 02:00:c0:00:02:69)"
wait_for_line 5 "${work}/wold.log" 'relay: dropped .*less than two seconds' &&
  ok "relay: a second packet within two seconds is dropped" || fail "relay too soon: $(grep relay "${work}/wold.log")"
check "relay: only the good packet reached relayed" 1 "$(grep -c '02:00:c0:00:02:69' "${work}/relayed")"

# TLS with a self-signed certificate, on a network address without
# --insecure-http.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "${work}/key.pem" -out "${work}/cert.pem" -days 2 -subj /CN=wold.test \
  -addext subjectAltName=IP:198.51.100.1 2>/dev/null
"${wold}" --listen 198.51.100.1:0 --tls-cert "${work}/cert.pem" --tls-key "${work}/key.pem" \
  --hosts "${hosts}" --tokens "${tokens}" >/dev/null 2>"${work}/tls.log" &
pids+=($!)
wait_for_line 10 "${work}/tls.log" '^qitong-wold: listening on ' || fail "TLS service: $(cat "${work}/tls.log")"
tls_port="$(sed -n 's/^qitong-wold: listening on 198\.51\.100\.1:\([0-9]*\) .*/\1/p' "${work}/tls.log")"
got="$(client curl -s --max-time 10 --cacert "${work}/cert.pem" -w '\n%{http_code}' \
  -H "Authorization: Bearer ${lab_token}" "https://198.51.100.1:${tls_port}/api/v1/hosts")"
check "TLS with a self-signed certificate: 200" 200 "$(status_of "${got}")"
! grep -q 'warning' "${work}/tls.log" && ok "TLS: no warning" || fail "TLS warned: $(cat "${work}/tls.log")"

# Where ICMP may not be had (a user outside ping_group_range, without
# CAP_NET_RAW): the service says so at start, and serves and wakes still.
if command -v setpriv >/dev/null && sysctl -qw net.ipv4.ping_group_range="1 0"; then
  chmod o+x "${work}"  # to reach its own folder; the files in ${work} stay 0600 or root's
  mkdir "${work}/nobody"
  cp "${tokens}" "${hosts}" "${work}/nobody/"
  chown -R nobody "${work}/nobody"
  setpriv --reuid nobody --regid nogroup --clear-groups -- "${wold}" --listen 127.0.0.1:0 \
    --hosts "${work}/nobody/lab.txt" --tokens "${work}/nobody/tokens" \
    >/dev/null 2>"${work}/nobody.log" &
  pids+=($!)
  wait_for_line 10 "${work}/nobody.log" '^qitong-wold: listening on ' ||
    fail "as nobody without ICMP: did not start: $(cat "${work}/nobody.log")"
  grep -q "every host's state stays unknown" "${work}/nobody.log" &&
    ok "without ICMP: one line at start, and it serves" || fail "without ICMP: $(cat "${work}/nobody.log")"
  nobody_port="$(sed -n 's/^qitong-wold: listening on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "${work}/nobody.log")"
  check "without ICMP: a host's state is unknown" unknown \
    "$(curl -s -H "Authorization: Bearer ${lab_token}" "http://127.0.0.1:${nobody_port}/api/v1/hosts/pc1" |
      python3 -c 'import json,sys; print(json.load(sys.stdin)["state"])')"
else
  echo "skip: a service without ICMP (no setpriv, or ping_group_range fixed)"
fi

summary wold_e2e
