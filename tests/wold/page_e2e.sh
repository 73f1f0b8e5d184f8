#!/usr/bin/env bash
# The wake page in a real browser against the real service: qitong-wold in
# this namespace with three host files (the groups home, office and lab)
# and a token scoped to home and office; a sleeper in the peer, `qitong-wol listen --once` for
# desktop's MAC, whose address comes up once it heard its packet, as a
# machine that wakes; nas, the peer itself, up all along; a second service
# over TLS with a self-signed certificate, and a third whose callers from
# loopback need no token (--open-network). page_e2e.py
# drives headless Chromium through the page; this script checks what the
# sleeper heard and what the service logged.
#
#   tests/netns/run-in-netns-pair tests/wold/page_e2e.sh QITONG_WOLD QITONG_WOL SHOT
set -euo pipefail

wold="$1"
wol="$2"
shot="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Host names come from a private /etc/hosts, in a mount namespace of its
# own: this script runs again inside one, the machine's file untouched.
if [[ -z "${QITONG_PAGE_E2E_MOUNTS:-}" ]]; then
  why="$(unshare -m true 2>&1)" ||
    { echo "SKIPPED: cannot make a mount namespace: ${why}"; exit 77; }
  exec unshare -m --propagation private env QITONG_PAGE_E2E_MOUNTS=1 \
    "$0" "$@"
fi

# shellcheck source=tests/e2e/lib/common.sh
source "${here}/../e2e/lib/common.sh"
require_private_network pair
[[ -x "${wold}" ]] || skip "qitong-wold is not built (${wold})"
for program in chromium chromedriver; do
  command -v "${program}" >/dev/null || skip "no ${program} here"
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null ||
  skip "no Selenium for /usr/bin/python3 (python3-selenium)"

peer() { nsenter --net="${QITONG_PEER_NETNS}" "$@"; }

printf '%s\n' '127.0.0.1 localhost' '192.0.2.2 nas' '192.0.2.50 desktop' \
  '192.0.2.60 workstation' '198.51.100.20 build-01' >"${work}/hosts"
mount --bind "${work}/hosts" /etc/hosts
cat >"${work}/home.txt" <<'EOF'
# the group home
02:00:00:00:00:01 nas      192.0.2.255
02:00:00:00:00:02 desktop  192.0.2.255
EOF
printf '02:00:00:00:00:10 build-01 198.51.100.255\n' >"${work}/lab.txt"
printf '02:00:00:00:00:20 workstation 192.0.2.255\n' >"${work}/office.txt"

token="$("${wold}" token add phone --group home --group office \
  --tokens "${work}/tokens" \
  2>"${work}/token.log")" || {
  cat "${work}/token.log" >&2
  fail "token add"
  summary wold_page_e2e
}
[[ "${token}" =~ ^[0-9a-f]{64}$ ]] && ok "token add printed a token" ||
  fail "token add printed '${token}'"
viewer="$("${wold}" token add viewer --group home --group office --read-only \
  --tokens "${work}/tokens" 2>>"${work}/token.log")" || fail "token add --read-only"

# The sleeper: hears desktop's packet, then its address answers.
nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --once --json --no-raw \
  --mac 02:00:00:00:00:02 \
  >"${work}/heard.json" 2>"${work}/listen.log" &
pids+=($!)
wait_for_socket 5 $! udp "${QITONG_PEER_NETNS}" ||
  fail "the sleeper's UDP socket is not open after 5 s"
(
  until [[ -s "${work}/heard.json" ]]; do sleep 0.1; done
  sleep 2  # booting
  peer ip addr add 192.0.2.50/24 dev qw1
) &
pids+=($!)

port=19731
"${wold}" --listen "127.0.0.1:${port}" --hosts "${work}/home.txt" \
  --hosts "${work}/lab.txt" --hosts "${work}/office.txt" \
  --tokens "${work}/tokens" --probe-interval 5 \
  2>"${work}/wold.log" &
pids+=($!)
wait_for_line 10 "${work}/wold.log" 'listening on' ||
  { cat "${work}/wold.log" >&2; fail "qitong-wold did not start"; summary wold_page_e2e; }

# The same over TLS, with a certificate of its own.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "${work}/key.pem" -out "${work}/cert.pem" 2>"${work}/openssl.log" ||
  fail "openssl req: $(cat "${work}/openssl.log")"
tls_port=19732
"${wold}" --listen "127.0.0.1:${tls_port}" --hosts "${work}/home.txt" \
  --tokens "${work}/tokens" --tls-cert "${work}/cert.pem" \
  --tls-key "${work}/key.pem" 2>"${work}/wold-tls.log" &
pids+=($!)
wait_for_line 10 "${work}/wold-tls.log" 'listening on .*https' ||
  fail "qitong-wold over TLS did not start: $(cat "${work}/wold-tls.log")"

# And one whose callers from loopback need no token.
open_port=19733
"${wold}" --listen "127.0.0.1:${open_port}" --hosts "${work}/home.txt" \
  --tokens "${work}/tokens" --open-network 127.0.0.0/8 \
  2>"${work}/wold-open.log" &
pids+=($!)
wait_for_line 10 "${work}/wold-open.log" 'listening on' ||
  fail "qitong-wold --open-network did not start: $(cat "${work}/wold-open.log")"

status=0
/usr/bin/python3 "${here}/page_e2e.py" --url "http://127.0.0.1:${port}/" \
  --tls-url "https://127.0.0.1:${tls_port}/" \
  --open-url "http://127.0.0.1:${open_port}/" \
  --token "${token}" --expect nas=up --expect desktop=down \
  --expect workstation=down \
  --wake desktop --group home --shot "${shot}" --viewer-token "${viewer}" \
  --remove-viewer "'${wold}' token remove viewer --tokens '${work}/tokens'" \
  --profile "${work}/chromium" --driver-log "${work}/chromedriver.log" ||
  status=$?
if [[ ${status} -eq 77 ]]; then
  exit 77
elif [[ ${status} -eq 0 ]]; then
  ok "the browser's checks"
else
  fail "the browser's checks (exit ${status})"
fi

# The packet the page asked for, as the sleeper heard it.
heard="$(cat "${work}/heard.json" 2>/dev/null)" || heard=""
if [[ "${heard}" == *'"mac":"02:00:00:00:00:02"'* &&
      "${heard}" == *'"kind":"well-formed"'* && "${heard}" == *'"port":9'* ]]; then
  ok "the sleeper heard its Magic Packet"
else
  fail "the sleeper heard '${heard}': $(cat "${work}/listen.log")"
fi

# One audit line per wake, with the token's name and the client's
# address, never the token.
if grep -F 'phone' "${work}/wold.log" | grep -F '127.0.0.1' | grep -F 'desktop' |
  grep -qF 'sent'; then
  ok "the wake is in the log with the token's name and the address"
else
  fail "no audit line for desktop's wake: $(tail -5 "${work}/wold.log")"
fi
if grep -qF -e "${token}" -e "${viewer}" "${work}"/wold*.log; then
  fail "the token is in the service's log"
else
  ok "no token in the service's log"
fi
summary wold_page_e2e
