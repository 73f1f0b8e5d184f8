#!/usr/bin/env bash
# The wake service's HTTP transport with a stand-in service
# (transport_stub.cc), from curl and raw sockets: the headers every
# response carries, the limits on headers, bodies and time, keep-alive,
# pipelining, the connection counts, event streams and TLS. The timed
# limits are measured against the real values, in parallel, so the whole
# takes about as long as the longest of them (the 30 s idle limit).
#
#   tests/netns/run-in-netns tests/wold/transport_e2e.sh build/ci/tests/wold/wold_transport_stub
set -euo pipefail
stub="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/../e2e/lib/common.sh"
require_private_network
command -v curl >/dev/null || skip "curl not found"
command -v openssl >/dev/null || skip "openssl not found"
client=(python3 "${here}/http_client.py")

# start NAME ARGS...: the stub in the background; its port in ${port}.
start() {
  local name="$1"
  shift
  "${stub}" "$@" >"${work}/${name}.out" 2>"${work}/${name}.log" &
  pids+=($!)
  wait_for_line 10 "${work}/${name}.out" '^listening on [0-9]+$' ||
    { cat "${work}/${name}.log" >&2; fail "${name}: did not start"; exit 1; }
  port="$(sed -n 's/^listening on //p' "${work}/${name}.out")"
}

# check NAME WANT GOT
check() {
  if [[ "$2" == "$3" ]]; then ok "$1"; else fail "$1: got '$3', want '$2'"; fi
}
# within NAME LOW HIGH SECONDS
within() {
  if [[ -n "$4" ]] && awk -v v="$4" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; then
    ok "$1 (${4} s)"
  else
    fail "$1: ${4:-never} s, want ${2} to ${3}"
  fi
}

start plain 0.0.0.0:0
url="http://127.0.0.1:${port}"
# From an address of its own, so that the counts below see only theirs.
side="http://192.0.2.1:${port}"

# The timed limits, measured meanwhile on a second server, so that the
# counts of this one see only what each check opens.
start timed 0.0.0.0:0
timed="192.0.2.1:${port}"
port="${url##*:}"
"${client[@]}" slow 192.0.2.1 "${timed#*:}" >"${work}/slow" &
slow_pid=$!
"${client[@]}" idle 192.0.2.1 "${timed#*:}" >"${work}/idle" &
idle_pid=$!
curl -sN --max-time 24 "http://${timed}/api/v1/events" >"${work}/heartbeat" &
heartbeat_pid=$!

# Every response's headers; the API's no-store, the page's not.
curl -s -D "${work}/h" -o /dev/null "${url}/api/v1/nothing"
for header in "Content-Security-Policy: default-src 'self'" \
  "X-Content-Type-Options: nosniff" "Cache-Control: no-store"; do
  grep -qiF "${header}"$'\r' "${work}/h" && ok "API response: ${header}" ||
    fail "API response without ${header}: $(cat "${work}/h")"
done
curl -s -D "${work}/h" -o /dev/null "${url}/"
grep -qiF "Content-Security-Policy: default-src 'self'" "${work}/h" &&
  grep -qiF "X-Content-Type-Options: nosniff" "${work}/h" &&
  ! grep -qi "^Cache-Control" "${work}/h" &&
  ok "a page response: the security headers, no no-store" ||
  fail "a page response: $(cat "${work}/h")"

# What the service is handed: method, target, fields in lower case, the
# body, the connection's own address whatever a header claims.
curl -s -X POST -H 'X-Forwarded-For: 203.0.113.9' -H 'Content-Type: text/plain' \
  --data-binary 'hello' "${url}/echo?a=1" >"${work}/echo"
got="$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
h = dict(r["headers"])
print(r["method"], r["target"], r["peer"], r["tls"], r["body"],
      h.get("x-forwarded-for"), h.get("content-type"))' "${work}/echo")"
check "the request as handed to the service" \
  "POST /echo?a=1 127.0.0.1 False hello 203.0.113.9 text/plain" "${got}"
check "the peer from another address" '"192.0.2.1"' \
  "$(curl -s "${side}/echo" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["peer"]))')"

# Headers: 8 KiB in all (request line and fields), 431 beyond.
big() { head -c "$1" /dev/zero | tr '\0' a; }
code() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
check "headers of 7.5 KiB are read" 200 "$(code -H "X-Big: $(big 7680)" "${url}/echo")"
check "headers over 8 KiB: 431" 431 "$(code -H "X-Big: $(big 8200)" "${url}/echo")"
fields=()
for i in $(seq 300); do fields+=(-H "X-F${i}: $(big 30)"); done
check "many small fields over 8 KiB: 431" 431 "$(code "${fields[@]}" "${url}/echo")"
check "a kept-alive connection's next headers over 8 KiB, in pieces: 431" \
  "HTTP/1.1 431 Request Header Fields Too Large" "$("${client[@]}" trickle 127.0.0.1 "${port}")"
curl -s -H "X-Big: $(big 9000)" "${url}/echo" >"${work}/body"
grep -q '"error"' "${work}/body" && ok "431 with a JSON error" || fail "431 body: $(cat "${work}/body")"

# Bodies: 4 KiB, 413 beyond, by length or chunked; a body curl sends
# behind Expect: 100-continue comes at once.
big 4096 >"${work}/4k"
big 4097 >"${work}/4k1"
start_s=${EPOCHREALTIME}
check "a body of 4 KiB is read" 200 "$(code --data-binary @"${work}/4k" "${url}/echo")"
elapsed="$(awk -v a="${start_s}" -v b="${EPOCHREALTIME}" 'BEGIN { print b - a }')"
within "Expect: 100-continue answered without curl's wait" 0 0.9 "${elapsed}"
check "a body one byte over 4 KiB: 413" 413 "$(code --data-binary @"${work}/4k1" "${url}/echo")"
check "a chunked body over 4 KiB: 413" 413 \
  "$(code -H 'Transfer-Encoding: chunked' --data-binary @"${work}/4k1" "${url}/echo")"
check "a body of 1 MiB: 413" 413 "$(big 1048576 | code --data-binary @- "${url}/echo")"

# Not HTTP: 400. Back to back: answered in turn.
check "not HTTP: 400" "HTTP/1.1 400 Bad Request" \
  "$(printf 'garbage\r\n\r\n' | "${client[@]}" raw 127.0.0.1 "${port}")"
check "two requests in one write: two responses" \
  "HTTP/1.1 200 OK HTTP/1.1 404 Not Found" \
  "$("${client[@]}" pipeline 127.0.0.1 "${port}" /echo | head -1) $("${client[@]}" pipeline 127.0.0.1 "${port}" /none | tail -1)"

# Keep-alive: curl's second request on the first connection; a reply
# the service gives later (a wake that waits) still comes.
check "keep-alive: one connection for two requests" "1 0" \
  "$(curl -s -o /dev/null -o /dev/null -w '%{num_connects} ' "${url}/echo" "${url}/echo" | xargs)"
check "an answer the service gives later" '{"delayed_ms":1500}' \
  "$(curl -s --max-time 5 "${url}/delay?ms=1500")"
check "HTTP/1.0 is answered and closed" "200" "$(code --http1.0 "${url}/echo")"
check "HEAD: headers only, the connection kept for the next request" "200 1|200 0|" \
  "$(curl -s -I -o /dev/null -o /dev/null -w '%{http_code} %{num_connects}|' "${url}/echo" "${url}/echo")"

# Event streams: each event a data: line and a blank one; the service's
# refusal sent as it is; a stream's end drops its subscription.
curl -sN -D "${work}/events.h" "${url}/api/v1/events" >"${work}/events" &
events_pid=$!
wait_for_line 5 "${work}/events" '"hello"' && ok "an event stream opens" ||
  fail "no hello on the stream"
curl -s -X POST "${url}/emit" >/dev/null
curl -s -X POST "${url}/emit" >/dev/null
wait_for_line 5 "${work}/events" '"n":2' || true
check "events as data: lines, each ended by a blank line" \
  'data: {"type":"hello"}||data: {"n":1,"type":"tick"}||data: {"n":2,"type":"tick"}||' \
  "$(grep -v '^:' "${work}/events" | tr '\n' '|')"
grep -qi '^Content-Type: text/event-stream' "${work}/events.h" &&
  grep -qi "^Content-Security-Policy: default-src 'self'" "${work}/events.h" &&
  ok "the stream's headers" || fail "stream headers: $(cat "${work}/events.h")"
kill "${events_pid}"
wait "${events_pid}" 2>/dev/null || true
wait_for 5 sh -c "curl -s '${side}/counts' | grep -q '\"streams\":0,\"subscriptions\":0}'" || true
check "a closed stream's subscription is dropped" \
  '"streams":0 "subscriptions":0' \
  "$(curl -s "${side}/counts" | grep -o '"\(streams\|subscriptions\)":[0-9]*' | tr '\n' ' ' | sed 's/ $//')"
# The service ends a stream: what it queued first still goes, then the
# response ends whole (curl exits 0, not 18) and the connection closes.
sh -c 'curl -sN --max-time 20 "$1/api/v1/events" >"$2"; echo "$?" >"$2.rc"' sh "${url}" "${work}/ended" &
ended_pid=$!
wait_for_line 5 "${work}/ended" '"hello"' || fail "no hello on the stream to end"
curl -s -X POST "${url}/emit" >/dev/null
curl -s -X POST "${url}/end" >/dev/null
wait_for 5 test -s "${work}/ended.rc" || true
check "a stream the service ends: its events, then a whole end" \
  "0|data: {\"n\":3,\"type\":\"tick\"}|data: {\"type\":\"bye\"}" \
  "$(cat "${work}/ended.rc" 2>/dev/null || echo open)|$(grep '^data:' "${work}/ended" | sed 1d | paste -sd'|')"
wait_for 5 sh -c "curl -s '${side}/counts' | grep -q '\"streams\":0,\"subscriptions\":0}'" &&
  ok "... and its connection and subscription are gone" ||
  fail "after the end: $(curl -s "${side}/counts")"
kill "${ended_pid}" 2>/dev/null || true
wait "${ended_pid}" 2>/dev/null || true
# A stream whose client reads nothing is dropped once 256 KiB wait for
# it, and its subscription with it; the stream that reads gets everything.
# (A burst of more than 256 KiB in one turn of the loop would drop every
# stream: the service's events are a few hundred bytes.)
curl -sN --max-time 20 "${side}/api/v1/events" >"${work}/reader" &
reader_pid=$!
"${client[@]}" stall 127.0.0.1 "${port}" /api/v1/events >"${work}/stall" &
stall_pid=$!
wait_for 5 sh -c "curl -s '${side}/counts' | grep -q '\"subscriptions\":2}'" ||
  fail "the stalled stream did not subscribe"
# 8 MB in turns of 200 KB, more than the kernel's buffers hold; the
# reader drains each turn.
for _ in $(seq 40); do curl -s -X POST "${url}/emit?count=20&pad=10000" >/dev/null; done
wait_for 5 sh -c "curl -s '${side}/counts' | grep -q '\"streams\":1,\"subscriptions\":1}'" &&
  ok "a stream that reads nothing: dropped after its backlog, its subscription too" ||
  fail "a stalled stream: $(curl -s "${side}/counts")"
wait_for 5 grep -q '"n":802,' "${work}/reader" &&
  ok "meanwhile a stream that reads gets every event" || fail "the reading stream lost events"
kill "${stall_pid}" "${reader_pid}" 2>/dev/null || true
wait "${stall_pid}" "${reader_pid}" 2>/dev/null || true
curl -s -D "${work}/refused.h" "${url}/api/v1/events?refuse" >"${work}/refused"
grep -q '^HTTP/1.1 401' "${work}/refused.h" && grep -qi '^WWW-Authenticate: Bearer' "${work}/refused.h" &&
  grep -q '"error"' "${work}/refused" && ok "a refused stream: the service's 401, closed" ||
  fail "refused stream: $(cat "${work}/refused.h" "${work}/refused")"

# Connections: 64 from one address, 512 in all; beyond, closed at once,
# and another address is still served.
"${client[@]}" hold 127.0.0.1 "${port}" 1000 >"${work}/hold" &
hold_pid=$!
wait_for_line 20 "${work}/hold" '^kept' || true
check "1000 connections from one address: 64 kept" "kept 64 closed 936" "$(cat "${work}/hold")"
check "meanwhile another address is served" 200 "$(code --max-time 5 "${side}/echo")"
counts="$(curl -s "${side}/counts")"
grep -q '"refused":936' <<<"${counts}" && ok "the server counted the refusals" ||
  fail "counts: ${counts}"
kill "${hold_pid}"
wait "${hold_pid}" 2>/dev/null || true
wait_for 5 sh -c "curl -s --max-time 1 '${url}/echo' >/dev/null" || true
check "closed connections free their places" 200 "$(code --max-time 5 "${url}/echo")"
sources=()
for i in $(seq 2 11); do sources+=("127.0.0.${i}"); done
"${client[@]}" hold 127.0.0.1 "${port}" 600 "${sources[@]}" >"${work}/hold" &
hold_pid=$!
wait_for_line 20 "${work}/hold" '^kept' || true
check "600 connections from 10 addresses: 512 kept in all" "kept 512 closed 88" "$(cat "${work}/hold")"
# Full of idle connections: an idle one of the address holding the most
# makes room, and a new address is answered.
check "a new address over 512 idle in all: answered" 200 "$(code --max-time 5 "${side}/echo")"
counts="$(curl -s --max-time 5 "${side}/counts")"
grep -q '"open":51[1-3],' <<<"${counts}" && ok "room made by closing one, not more: ${counts}" ||
  fail "counts when full: ${counts}"
# Room is made for new connections, yet one address never gets more than
# 64: once it holds the most, its own idle ones make the room.
"${client[@]}" hold 127.0.0.1 "${port}" 100 127.0.0.12 >"${work}/hold-more" &
more_pid=$!
wait_for_line 20 "${work}/hold-more" '^kept' || true
kept="$(sed -n 's/^kept \([0-9]*\) .*/\1/p' "${work}/hold-more")"
[[ -n "${kept}" ]] && ((kept > 0 && kept <= 64)) &&
  ok "when full, 100 more from one address: ${kept} kept, at most 64" ||
  fail "when full, 100 more from one address: $(cat "${work}/hold-more")"
counts="$(curl -s --max-time 5 "${side}/counts")"
grep -q '"open":51[1-3],' <<<"${counts}" && ok "and 512 in all still: ${counts}" ||
  fail "counts after 100 more: ${counts}"
check "and still another address is answered" 200 "$(code --max-time 5 "${side}/echo")"
kill "${hold_pid}" "${more_pid}"
wait "${hold_pid}" "${more_pid}" 2>/dev/null || true
wait_for 5 sh -c "curl -s --max-time 1 '${side}/echo' >/dev/null" || true

# TLS 1.2 and later with the given certificate and key.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "${work}/key.pem" -out "${work}/cert.pem" -days 2 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "${work}/other.pem" -out "${work}/other-cert.pem" -days 2 -subj /CN=other 2>/dev/null
start tls 127.0.0.1:0 "${work}/cert.pem" "${work}/key.pem"
tls_port="${port}"
check "TLS: the service is told" true \
  "$(curl -s --cacert "${work}/cert.pem" "https://127.0.0.1:${tls_port}/echo" |
    python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["tls"]))')"
openssl s_client -connect "127.0.0.1:${tls_port}" -tls1_2 </dev/null >"${work}/s12" 2>&1 &&
  grep -q 'Protocol *: TLSv1.2' "${work}/s12" && ok "TLS 1.2 accepted" || fail "TLS 1.2: $(tail -5 "${work}/s12")"
if openssl s_client -connect "127.0.0.1:${tls_port}" -tls1_1 -cipher 'DEFAULT@SECLEVEL=0' \
  </dev/null >"${work}/s11" 2>&1; then fail "TLS 1.1 accepted"; else ok "TLS 1.1 refused"; fi
check "plain HTTP to the TLS port: no answer" 000 "$(code --max-time 5 "http://127.0.0.1:${tls_port}/echo")"
if "${stub}" 127.0.0.1:0 "${work}/cert.pem" "${work}/other.pem" >/dev/null 2>"${work}/mismatch"; then
  fail "started with another certificate's key"
else
  grep -q 'cannot use .*other.pem as the key' "${work}/mismatch" &&
    ok "a key of another certificate: refused at start" || fail "mismatch: $(cat "${work}/mismatch")"
fi
if "${stub}" 127.0.0.1:0 "${work}/none.pem" "${work}/key.pem" >/dev/null 2>"${work}/missing"; then
  fail "started without a certificate"
else
  grep -q "cannot use .*none.pem as the certificate" "${work}/missing" &&
    ok "a missing certificate: refused at start" || fail "missing: $(cat "${work}/missing")"
fi

# IPv6, and IPv4 through a socket of both: the peer as dotted quads.
start v6 '[::]:0'
check "IPv4 through an IPv6 socket: the peer as 127.0.0.1" '"127.0.0.1"' \
  "$(curl -s "http://127.0.0.1:${port}/echo" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["peer"]))')"
check "IPv6: the peer as ::1" '"::1"' \
  "$(curl -s "http://[::1]:${port}/echo" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["peer"]))')"

# The timed limits.
wait "${slow_pid}" || true
within "a byte a second: dropped when the request's 10 s are up" 9.5 11.5 "$(cat "${work}/slow")"
wait "${heartbeat_pid}" 2>/dev/null || true
grep -q '^: keep-alive$' "${work}/heartbeat" && ok "an idle stream gets a heartbeat within 24 s" ||
  fail "no heartbeat: $(cat "${work}/heartbeat")"
wait "${idle_pid}" || true
within "an idle kept-alive connection: closed after 30 s" 29.5 32 "$(cat "${work}/idle")"

summary wold_transport_e2e
