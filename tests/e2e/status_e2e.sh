#!/usr/bin/env bash
# qitong-wol status across two namespaces joined by veth pairs: a dozen
# addresses of the peer answer, others are nobody's. ICMP through a raw
# socket (root) and through an ICMP socket (an unprivileged user admitted
# by net.ipv4.ping_group_range), the refusal when neither is allowed, TCP
# with --port (accepted and refused are both up), target files, --json,
# --wait, the pace and the exit statuses.
#
#   tests/netns/run-in-netns-pair tests/e2e/status_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

require_private_network pair

up_addresses=()
for i in $(seq 10 21); do
  peer ip addr add "192.0.2.${i}/24" dev qw1
  up_addresses+=("192.0.2.${i}")
done
# Nobody's: asked for by ARP, never answered.
down_addresses=(192.0.2.30 192.0.2.31)

# Runs qitong-wol ARGS...: ${status}, ${out}, ${err} and ${elapsed_ms}.
run() {
  local start
  start="$(date +%s%N)"
  status=0
  "${wol}" "$@" >"${work}/out" 2>"${work}/err" || status=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  out="$(cat "${work}/out")"
  err="$(cat "${work}/err")"
}
# The lines with their times masked: "HOST ADDRESS up" or "... down".
masked() { sed -E 's/ up [0-9]+(\.[0-9])? ms$/ up/' <<<"${out}"; }
lines_of() { # ADDRESS STATE ...
  while [[ $# -gt 0 ]]; do
    echo "$1 $1 $2"
    shift 2
  done
}
expect() { # NAME STATUS WANT_LINES
  if [[ ${status} -ne $2 ]]; then
    fail "$1: exit status ${status}, want $2 (${err})"
  elif [[ "$(masked)" != "$3" ]]; then
    fail "$1: got"$'\n'"${out}"$'\n'"want"$'\n'"$3"
  else
    ok "$1"
  fi
}

every_up=()
for address in "${up_addresses[@]}"; do every_up+=("${address}" up); done
every_line=("${every_up[@]}")
for address in "${down_addresses[@]}"; do every_line+=("${address}" down); done
every_line+=(198.51.100.2 up 192.0.2.1 up)
probed=("${up_addresses[@]}" "${down_addresses[@]}" 198.51.100.2 192.0.2.1)
want_all="$(lines_of "${every_line[@]}")"

# --- ICMP as root: this namespace's ping_group_range ("1 0", the kernel's
# default) admits no group, so it is the raw socket.
sysctl -qw net.ipv4.ping_group_range="1 0"
run status "${probed[@]}"
expect "ICMP, raw socket: up and down told apart, in order" 1 "${want_all}"
# The silent ones have their two tries and no more: about 2 s.
((elapsed_ms < 3500)) && ok "ICMP: the run ends once every host is judged" ||
  fail "ICMP: took ${elapsed_ms} ms"
run status "${up_addresses[@]}"
expect "ICMP: all up, status 0" 0 "$(lines_of "${every_up[@]}")"
[[ "${out}" =~ 192\.0\.2\.10\ up\ [0-9]+\.[0-9]\ ms ]] &&
  ok "ICMP: a round-trip time in ms" || fail "round-trip time: ${out}"
((elapsed_ms < 1500)) && ok "ICMP: answers end the run at once" ||
  fail "ICMP, all up: took ${elapsed_ms} ms"

# The pace: 12 requests at 10 a second take 1.1 s at least.
run status --rate 10 "${up_addresses[@]}"
((status == 0 && elapsed_ms >= 1100)) && ok "--rate 10: requests 100 ms apart" ||
  fail "--rate 10: status ${status} in ${elapsed_ms} ms"

run status --json 192.0.2.10 192.0.2.30
json="$(sed -E 's/"rtt_ms":[0-9.]+(e-?[0-9]+)?/"rtt_ms":*/' <<<"${out}")"
[[ ${status} -eq 1 && "${json}" == '{"address":"192.0.2.10","host":"192.0.2.10","mac":null,"rtt_ms":*,"state":"up"}
{"address":"192.0.2.30","host":"192.0.2.30","mac":null,"rtt_ms":null,"state":"down"}' ]] &&
  ok "--json: one object a host" || fail "--json: ${status} ${out} ${err}"

# --timeout bounds the whole run.
run status --timeout 1 192.0.2.30
expect "--timeout 1: down at the deadline" 1 "$(lines_of 192.0.2.30 down)"
((elapsed_ms < 1800)) && ok "--timeout 1: ends by then" ||
  fail "--timeout 1: took ${elapsed_ms} ms"

# --- target files: each line's NAME, resolved by the system's resolver.
cat >"${work}/lab.txt" <<'LAB'
# the lab
00:11:22:33:44:55 pc10 192.0.2.255
00:11:22:33:44:66 pc30
LAB
hosts="$(dirname "${BASH_SOURCE[0]}")/with-hosts"
status=0
"${hosts}" "192.0.2.10 pc10
192.0.2.30 pc30" "${wol}" status -f "${work}/lab.txt" >"${work}/out" \
  2>"${work}/err" || status=$?
out="$(cat "${work}/out")"
err="$(cat "${work}/err")"
if [[ ${status} -eq 77 ]]; then
  echo "skip: target files by name (${err})"
else
  expect "-f: each line's host" 1 "pc10 192.0.2.10 up
pc30 192.0.2.30 down"
fi
printf '00:11:22:33:44:55 localhost\n\n00:11:22:33:44:77 192.0.2.255\n' \
  >"${work}/nameless.txt"
run status -f "${work}/nameless.txt" 192.0.2.10
[[ ${status} -eq 2 && -z "${out}" && "${err}" == "qitong-wol: ${work}/nameless.txt:3: no host to probe (a line is MAC NAME [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]])" ]] &&
  ok "-f: a line with no host is named, nothing probed, status 2" ||
  fail "nameless line: ${status} '${out}' '${err}'"

run status --parallel 0 192.0.2.10
[[ ${status} -eq 2 && "${err}" == "qitong-wol: --parallel 0 is out of range (1 to 256)" ]] &&
  ok "--parallel 0: status 2" || fail "--parallel 0: ${status} ${err}"

# --- TCP: a listener on one address; the others' kernels refuse.
start_tcp_listener 192.0.2.10 8080 peer || fail "the TCP listener did not start"
run status --port 8080 192.0.2.10 192.0.2.11 192.0.2.30
expect "--port: accepted and refused are up, silence is down" 1 \
  "$(lines_of 192.0.2.10 up 192.0.2.11 up 192.0.2.30 down)"

# --- unprivileged: the ICMP socket, where ping_group_range admits the group.
if ! as_nobody test -x "${wol}"; then
  echo "skip: unprivileged runs (user nobody cannot run ${wol})"
else
  run_nobody() {
    status=0
    as_nobody "${wol}" "$@" >"${work}/out" 2>"${work}/err" || status=$?
    out="$(cat "${work}/out")"
    err="$(cat "${work}/err")"
  }
  sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  run_nobody status "${probed[@]}"
  expect "ICMP socket, unprivileged: up and down told apart" 1 "${want_all}"

  sysctl -qw net.ipv4.ping_group_range="1 0"
  run_nobody status 192.0.2.10
  [[ ${status} -eq 2 && -z "${out}" && "${err}" == "qitong-wol: this user may not send ICMP echo requests: its group is not in net.ipv4.ping_group_range, and a raw socket needs CAP_NET_RAW; widen the setting, run as root, or probe a TCP port with --port N" ]] &&
    ok "ICMP not allowed: one line naming the setting and --port, status 2" ||
    fail "ICMP not allowed: ${status} '${out}' '${err}'"
  run_nobody status --port 8080 192.0.2.10 192.0.2.30
  expect "--port needs no privilege" 1 "$(lines_of 192.0.2.10 up 192.0.2.30 down)"
fi

# --- --wait: until every host is up; a host that comes up late.
(sleep 1.5 && peer ip addr add 192.0.2.40/24 dev qw1) &
pids+=($!)
run status --wait --timeout 20 192.0.2.10 192.0.2.40
expect "--wait: until every host is up" 0 "$(lines_of 192.0.2.10 up 192.0.2.40 up)"
((elapsed_ms >= 1400 && elapsed_ms < 6000)) && ok "--wait: ends when the last one answers" ||
  fail "--wait: took ${elapsed_ms} ms"
run status --wait --timeout 2 192.0.2.41
[[ ${status} -eq 1 && "$(masked)" == "192.0.2.41 192.0.2.41 down" &&
   "${err}" == "qitong-wol: 1 of 1 host still down after 2 s" ]] &&
  ok "--wait --timeout: down after the wait, status 1" ||
  fail "--wait --timeout: ${status} '${out}' '${err}'"

# --- a terminal gets a table.
if command -v script >/dev/null; then
  table="$(script -qc "'${wol}' status 192.0.2.10 192.0.2.31" /dev/null | tr -d '\r')" || true
  [[ "${table}" =~ ^HOST\ +ADDRESS\ +STATE\ +TIME$'\n'192\.0\.2\.10\ +192\.0\.2\.10\ +up\ +[0-9.]+\ ms$'\n'192\.0\.2\.31\ +192\.0\.2\.31\ +down$'\n'1\ of\ 2\ hosts\ up$ ]] &&
    ok "a terminal: the table" || fail "table: ${table}"
else
  echo "skip: the table (no script(1) for a terminal)"
fi

summary status_e2e
