#!/usr/bin/env bash
# qitong-wol used as a person would, seen from the other end of the wire:
# runs inside tests/netns/run-in-netns-pair, sends from its namespace and
# checks what a receiver in the peer namespace got, datagram by datagram.
#
#   tests/netns/run-in-netns-pair tests/e2e/cli_e2e.sh QITONG_WOL WOL_SINK
set -euo pipefail

wol="$1"
sink="$2"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=tests/e2e/lib/receivers.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/receivers.sh"

# Never send anywhere but into the peer namespace.
require_private_network pair
# exec: started with &, the process in ${pids} must be the program itself,
# not a subshell whose end would leave the program running.
in_peer() { nsenter --net="${QITONG_PEER_NETNS}" "$@"; }
peer_background() { exec nsenter --net="${QITONG_PEER_NETNS}" "$@"; }


peer_background "${sink}" 9 7 4000 >"${work}/sink.log" 2>"${work}/sink.err" &
pids+=($!)
wait_for_line 5 "${work}/sink.log" '^ready$' || { cat "${work}/sink.err"; exit 1; }

mac=001122334455
magic() { # MAC_HEX [PASSWORD_HEX]
  local out=ffffffffffff
  for _ in $(seq 16); do out+="$1"; done
  echo "${out}${2:-}"
}
qw0_mac="$(cat /sys/class/net/qw0/address 2>/dev/null ||
  ip -o link show qw0 | sed -n 's/.*link\/ether \([^ ]*\).*/\1/p')"

# The barrier after each command: two datagrams of its own to the
# receiver, each awaited in turn. The receiver reads its sockets one
# datagram each in turn, so once the second is logged, whatever reached it
# before the first is logged too. Leaves in ${work}/raw-got the lines
# logged since the previous barrier, without the barriers' own.
barriers=0
seen=$(grep -c . "${work}/sink.log")
barrier() {
  local text
  for _ in 1 2; do
    barriers=$((barriers + 1))
    text="barrier ${barriers}"
    printf '%s' "${text}" >/dev/udp/192.0.2.2/9
    wait_for_line 5 "${work}/sink.log" \
      " hex=$(printf '%s' "${text}" | od -An -tx1 | tr -d ' \n')\$" ||
      { fail "the receiver never logged the ${text}"; break; }
  done
  local lines
  lines=$(grep -c . "${work}/sink.log" || true)
  tail -n +$((seen + 1)) "${work}/sink.log" | head -n $((lines - seen)) |
    grep -v ' to=192\.0\.2\.2 port=9 len=[0-9]* hex=6261727269657220' \
      >"${work}/raw-got" || true
  seen=${lines}
}

# Runs qitong-wol with the arguments, then leaves in ${work}/got the lines
# the receiver logged for it (source ports masked), in ${status}, ${out}
# and ${err} what the command returned and printed.
run() {
  status=0
  local command=("${wol}" "$@")
  [[ "$1" == with_ethers ]] && command=("$@")
  "${command[@]}" >"${work}/out" 2>"${work}/err" <"${stdin:-/dev/null}" ||
    status=$?
  out="$(cat "${work}/out")"
  err="$(cat "${work}/err")"
  barrier
  sed -E 's/(udp4 .* from=[0-9.]+):[0-9]+/\1:*/; s/(udp6 .* from=)[^ ]+/\1*/' \
    "${work}/raw-got" >"${work}/got"
}
udp4() { # IF TO PORT HEX
  echo "udp4 if=$1 from=$5:* to=$2 port=$3 len=$((${#4} / 2)) hex=$4"
}

# --- what goes out, and where
run send 00:11:22:33:44:55
expect_lines "one MAC, limited broadcast, port 9" \
  "$(udp4 qw1 255.255.255.255 9 "$(magic ${mac})" 192.0.2.1)"
port="$(sed -nE 's/.*from=[0-9.]+:([0-9]+).*/\1/p' "${work}/raw-got")"
if [[ -n "${port}" && ${port} -ne 19730 && ${port} -ge 1024 ]]; then
  ok "sent from ephemeral port ${port}"
else
  fail "source port '${port}'"
fi

run send 00-11-22-33-44-55 0011.2233.4466 --port 7 --count 3 --interval 0
one="$(udp4 qw1 255.255.255.255 7 "$(magic ${mac})" 192.0.2.1)"
two="$(udp4 qw1 255.255.255.255 7 "$(magic 001122334466)" 192.0.2.1)"
expect_lines "two targets, three times, port 7" \
  "${one}" "${two}" "${one}" "${two}" "${one}" "${two}"

run send --interface qw2 001122334455
expect_lines "--interface with no --to: its directed broadcast" \
  "$(udp4 qw3 198.51.100.255 9 "$(magic ${mac})" 198.51.100.1)"

run send --interface qw2 --to 255.255.255.255 001122334455
expect_lines "--interface binds the device against the default route" \
  "$(udp4 qw3 255.255.255.255 9 "$(magic ${mac})" 198.51.100.1)"

run send --to 192.0.2.255 --password 192.0.2.7 001122334455
expect_lines "4-byte SecureOn password" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic ${mac} c0000207)" 192.0.2.1)"
run send --to 192.0.2.255 --password 0a:0b:0c:0d:0e:0f 001122334455
expect_lines "6-byte SecureOn password" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic ${mac} 0a0b0c0d0e0f)" 192.0.2.1)"
printf '192.0.2.7\n' >"${work}/pw"
run send --to 192.0.2.255 --password-file "${work}/pw" 001122334455
expect_lines "a password from a file, its newline dropped" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic ${mac} c0000207)" 192.0.2.1)"
printf '0a:0b:0c:0d:0e:0f' >"${work}/pw"
stdin="${work}/pw" run send --to 192.0.2.255 --password-file - 001122334455
expect_lines "a password from standard input" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic ${mac} 0a0b0c0d0e0f)" 192.0.2.1)"
printf '10.20.30.40\n\n' >"${work}/pw"
run send --to 192.0.2.255 --password-file "${work}/pw" 001122334455
if [[ ${status} -eq 2 && "${err}" == *"the password is neither"* &&
  "${err}" != *10.20.30* && ! -s "${work}/got" ]]; then
  ok "a bad password file: refused, its content not shown, nothing sent"
else
  fail "bad password file: status ${status}: ${err}"
fi

cat >"${work}/lab.txt" <<'LINES'
# two subnets, each by its directed broadcast
00:11:22:33:44:55 pc1 192.0.2.255
00:11:22:33:44:66 pc2 198.51.100.255:7
00:11:22:33:44:77
LINES
run send -f "${work}/lab.txt" --port 4000
expect_lines "a file with per-line destinations" \
  "$(udp4 qw1 192.0.2.255 4000 "$(magic ${mac})" 192.0.2.1)" \
  "$(udp4 qw3 198.51.100.255 7 "$(magic 001122334466)" 198.51.100.1)" \
  "$(udp4 qw1 255.255.255.255 4000 "$(magic 001122334477)" 192.0.2.1)"
stdin="${work}/lab.txt" run send -f - --to 192.0.2.255
expect_lines "the same from standard input, with --to as the default" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic ${mac})" 192.0.2.1)" \
  "$(udp4 qw3 198.51.100.255 7 "$(magic 001122334466)" 198.51.100.1)" \
  "$(udp4 qw1 192.0.2.255 9 "$(magic 001122334477)" 192.0.2.1)"

# Host names from the ethers database and the hosts file: /etc/ethers and
# the extra hosts line exist only in a mount namespace of this test's own,
# over an overlay of the real /etc.
mkdir -p "${work}/etc-up" "${work}/etc-work"
with_ethers() {
  unshare --mount -- bash -c '
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1,workdir=$2" /etc &&
      printf "00:11:22:33:44:99 labpc\n" >/etc/ethers &&
      printf "198.51.100.255 lab-bcast\n" >>/etc/hosts || exit 77
    shift 2
    exec "$@"' _ "${work}/etc-up" "${work}/etc-work" "$@"
}
printf 'labpc 198.51.100.255\n' >"${work}/names.txt"
run with_ethers "${wol}" send labpc -f "${work}/names.txt"
if [[ ${status} -eq 77 ]]; then
  echo "skip: ethers names (cannot overlay /etc in a mount namespace)"
else
  expect_lines "host names looked up in /etc/ethers" \
    "$(udp4 qw1 255.255.255.255 9 "$(magic 001122334499)" 192.0.2.1)" \
    "$(udp4 qw3 198.51.100.255 9 "$(magic 001122334499)" 198.51.100.1)"
  run with_ethers "${wol}" send --to lab-bcast 00:11:22:33:44:55
  expect_lines "--to a host name" \
    "$(udp4 qw3 198.51.100.255 9 "$(magic ${mac})" 198.51.100.1)"
fi

run send --raw --interface qw0 00:11:22:33:44:55
expect_lines "--raw: an Ethernet frame of type 0x0842" \
  "raw if=qw1 dst=ff:ff:ff:ff:ff:ff src=${qw0_mac} len=102 hex=$(magic ${mac})"

if [[ -e /proc/sys/net/ipv6 ]]; then
  run send --ipv6 --interface qw2 --port 7 00:11:22:33:44:55
  expect_lines "--ipv6: to ff02::1 on the interface" \
    "udp6 if=qw3 from=* to=ff02::1 port=7 len=102 hex=$(magic ${mac})"
else
  echo "skip: --ipv6 (no IPv6 in this kernel)"
fi

# The window's port taken: the command does not need it.
"${sink}" 19730 >"${work}/holder.log" 2>&1 &
pids+=($!)
wait_for_line 5 "${work}/holder.log" '^ready$' || fail "the port holder did not start"
run send 00:11:22:33:44:55
expect_lines "runs while another program holds port 19730" \
  "$(udp4 qw1 255.255.255.255 9 "$(magic ${mac})" 192.0.2.1)"

run send --verbose 00:11:22:33:44:55
port="$(sed -nE 's/.*from=[0-9.]+:([0-9]+).*/\1/p' "${work}/raw-got")"
[[ "${out}" == "sent 102 bytes to 255.255.255.255:9 for 00:11:22:33:44:55 from port ${port}" ]] &&
  ok "--verbose names each datagram" || fail "--verbose printed '${out}'"

# --json: one object a datagram, its keys in a fixed order, as scripts and
# the Ansible module read them; what it reports is what went out.
run send --json -f "${work}/lab.txt" --port 4000
port="$(sed -nE '1s/.*from=[0-9.]+:([0-9]+).*/\1/p' "${work}/raw-got")"
json() { # MAC ADDRESS PORT RESULT [EXTRA]
  echo "{\"address\":\"$2\",\"bytes\":102,${5:-}\"host\":null,\"interface\":null,\"length\":102,\"mac\":\"$1\",\"port\":$3,\"result\":\"$4\",\"round\":1,\"transport\":\"udp\"}"
}
want="$(json 00:11:22:33:44:55 192.0.2.255 4000 sent "\"from_port\":${port},"
  json 00:11:22:33:44:66 198.51.100.255 7 sent "\"from_port\":${port},"
  json 00:11:22:33:44:77 255.255.255.255 4000 sent "\"from_port\":${port},")"
[[ "${out}" == "${want}" ]] && ok "--json: one object a datagram sent" ||
  fail "--json printed '${out}', want '${want}'"
expect_lines "--json sends what it reports" \
  "$(udp4 qw1 192.0.2.255 4000 "$(magic ${mac})" 192.0.2.1)" \
  "$(udp4 qw3 198.51.100.255 7 "$(magic 001122334466)" 198.51.100.1)" \
  "$(udp4 qw1 255.255.255.255 4000 "$(magic 001122334477)" 192.0.2.1)"
run send --json --dry-run --count 2 --interface qw2 --password 192.0.2.7 001122334455
want="$(echo '{"address":"198.51.100.255","bytes":106,"host":null,"interface":"qw2","length":106,"mac":"00:11:22:33:44:55","port":9,"result":"would-send","round":1,"transport":"udp"}'
  echo '{"address":"198.51.100.255","bytes":106,"host":null,"interface":"qw2","length":106,"mac":"00:11:22:33:44:55","port":9,"result":"would-send","round":2,"transport":"udp"}')"
[[ ${status} -eq 0 && "${out}" == "${want}" && ! -s "${work}/got" ]] &&
  ok "--json --dry-run: each round that would be sent, nothing sent" ||
  fail "--json --dry-run: ${status} '${out}'"
run send --json --dry-run --raw --interface qw0 001122334455
[[ ${status} -eq 0 && ! -s "${work}/got" &&
   "${out}" == '{"address":"ff:ff:ff:ff:ff:ff","bytes":116,"host":null,"interface":"qw0","length":116,"mac":"00:11:22:33:44:55","port":null,"result":"would-send","round":1,"transport":"raw"}' ]] &&
  ok "--json --dry-run --raw: the frame's destination and length" ||
  fail "--json --raw: ${status} '${out}'"

# --- refusals: nothing goes out, one line each, status 2
forms='00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455'
run send 00:11:22:33:44:55 00-11:22-33-44-55
expect_refusal "a bad MAC stops every target" 2 \
  "qitong-wol: '00-11:22-33-44-55' is not a MAC address (${forms}) or a host name to look up in /etc/ethers"
run send --port 0 00:11:22:33:44:55
expect_refusal "port 0 is refused, not replaced" 2 \
  "qitong-wol: --port 0 is out of range (1 to 65535)"
printf '00:11:22:33:44:55\n00:11:22:33:44\n' >"${work}/bad.txt"
run send -f "${work}/bad.txt"
expect_refusal "a bad line names file and line" 2 \
  "qitong-wol: ${work}/bad.txt:2: '00:11:22:33:44' is not a MAC address (${forms}) or a host name to look up in /etc/ethers"
printf '# nothing yet\n' >"${work}/empty.txt"
run send -f "${work}/empty.txt"
expect_refusal "a file without targets" 2 "qitong-wol: no target in the files given"
XDG_CONFIG_HOME="${work}/config" QITONG_WOL_SYSTEM_HOSTS="${work}/hosts.d" \
  run send nosuchhost
expect_refusal "an unknown ethers name" 2 \
  "qitong-wol: 'nosuchhost' is not a MAC address (${forms}) nor a host name in /etc/ethers, ${work}/config/qitong-wol/hosts.d/*.txt, ${work}/hosts.d/*.txt"
run send --interface nosuch0 00:11:22:33:44:55
expect_refusal "an unknown interface" 2 \
  "qitong-wol: --interface: no network interface is called 'nosuch0'"
run send --raw 00:11:22:33:44:55
expect_refusal "--raw without an interface" 2 \
  "qitong-wol: --raw needs --interface NAME"
run send --count 0 00:11:22:33:44:55
expect_refusal "--count 0" 2 "qitong-wol: --count 0 is out of range (1 to 100)"
run send --timeout 5 00:11:22:33:44:55
expect_refusal "--timeout without --wait" 2 "qitong-wol: --timeout applies to --wait only"
run send --bogus 00:11:22:33:44:55
[[ ${status} -eq 2 && "${err}" == "qitong-wol: "* && ! -s "${work}/got" ]] &&
  ok "an unknown option: status 2" || fail "unknown option: ${status} ${err}"
# An internationalized name resolves by its xn-- form, in any locale.
status=0
out=$(env -u LANG -u LC_ALL -u LC_CTYPE "${here}/with-hosts" \
  "192.0.2.77 xn--wlr595avud.test" \
  "${wol}" send --dry-run --to 打印机.test 00:11:22:33:44:55 2>&1) || status=$?
if [[ ${status} -eq 77 ]]; then
  echo "skip: an internationalized name (${out})"
else
  [[ ${status} -eq 0 && "${out}" == "would send 102 bytes to 192.0.2.77:9 "* ]] &&
    ok "--to 打印机.test in the C locale" || fail "--to 打印机.test: ${status} ${out}"
fi
run send --dry-run --to 192.0.2.255 00:11:22:33:44:55
[[ ${status} -eq 0 && ! -s "${work}/got" &&
   "${out}" == "would send 102 bytes to 192.0.2.255:9 for 00:11:22:33:44:55"* ]] &&
  ok "--dry-run prints and sends nothing" || fail "--dry-run: ${status} ${out}"

# -f takes one FILE: what follows it is a target.
printf '00:11:22:33:44:55\n' >"${work}/one.txt"
run send --dry-run -f "${work}/one.txt" 00:11:22:33:44:66
[[ ${status} -eq 0 && "$(grep -c '^would send' <<<"${out}")" == 2 &&
   "${out}" == *"for 00:11:22:33:44:66"* ]] &&
  ok "-f FILE TARGET: both sent" || fail "-f FILE TARGET: ${status} ${err}"

# A dry run writes as it goes: a million datagrams' text in bounded memory
# and time. The address space is capped where the build allows it (the
# sanitizers reserve terabytes of it); what a plan cannot fit in is "out of
# memory", status 1, with nothing sent.
capped=yes
(ulimit -v $((256 << 10)) && "${wol}" --version) >/dev/null 2>&1 || {
  capped=no
  echo "skip: the memory caps (this build cannot start under one)"
}
for i in $(seq 0 9999); do
  printf '00:11:22:33:%02x:%02x\n' $((i >> 8)) $((i & 255))
done >"${work}/many.txt"
barrier
start=$(date +%s%N)
status=0
lines="$( (
  [[ ${capped} == yes ]] && ulimit -v $((256 << 10))
  exec timeout 60 "${wol}" send -n -c 100 -f "${work}/many.txt" 2>"${work}/err"
) | grep -c '^would send')" || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
barrier
cp "${work}/raw-got" "${work}/got"
[[ ${status} -eq 0 && "${lines}" -eq 1000000 && ! -s "${work}/got" ]] &&
  ok "--dry-run -c 100 of 10,000 targets: 1,000,000 datagrams in ${elapsed_ms} ms" ||
  fail "--dry-run of 10,000 targets: status ${status}, ${lines} lines, $(head -c 200 "${work}/err")"
if [[ ${capped} == yes ]]; then
  awk 'BEGIN { for (i = 0; i < 1000000; i++) print "00:11:22:33:44:55" }' \
    >"${work}/million.txt"
  status=0
  (ulimit -v $((96 << 10)) && exec timeout 60 "${wol}" send -f "${work}/million.txt") \
    >/dev/null 2>"${work}/err" || status=$?
  err="$(cat "${work}/err")"
  barrier
  cp "${work}/raw-got" "${work}/got"
  expect_refusal "a plan larger than memory: out of memory" 1 \
    "qitong-wol: out of memory"
fi
run send --help
[[ ${status} -eq 0 && "${out}" == *"--dry-run"* ]] && ok "send --help" ||
  fail "send --help: ${status}"

# --- status 1: a send or the wait failed
ip route del default dev qw0
run send --to 203.0.113.9 00:11:22:33:44:55
ip route add default dev qw0
[[ ${status} -eq 1 && "${err}" == "qitong-wol: cannot send to 203.0.113.9:9 for 00:11:22:33:44:55: Network is unreachable" ]] &&
  ok "an unroutable destination: status 1" || fail "no route: ${status} ${err}"
ip route del default dev qw0
run send --json --to 203.0.113.9 00:11:22:33:44:55
ip route add default dev qw0
[[ ${status} -eq 1 && "${err}" == "qitong-wol: cannot send to 203.0.113.9:9 for 00:11:22:33:44:55: Network is unreachable" &&
   "${out}" == '{"address":"203.0.113.9","bytes":102,"error":"Network is unreachable","host":null,"interface":null,"length":102,"mac":"00:11:22:33:44:55","port":9,"result":"failed","round":1,"transport":"udp"}' ]] &&
  ok "--json: a failed send is an object too, with its error" ||
  fail "--json failed send: ${status} '${out}' ${err}"
if ! command -v setpriv >/dev/null; then
  echo "skip: --raw without the privilege (no setpriv to drop it)"
else
  status=0
  setpriv --bounding-set -net_raw --inh-caps -net_raw -- \
    "${wol}" send --raw --interface qw0 00:11:22:33:44:55 \
    2>"${work}/err" || status=$?
  err="$(cat "${work}/err")"
  [[ ${status} -eq 1 && "${err}" == "qitong-wol: --raw needs the CAP_NET_RAW privilege for a packet socket (run it as root)" ]] &&
    ok "--raw without the privilege: one line, status 1" ||
    fail "--raw unprivileged: ${status} ${err}"
fi

# --- --wait: the machine comes up 1.5 s later
peer_background "${sink}" --tcp 2222 1500 >/dev/null 2>&1 &
pids+=($!)
start=$(date +%s%N)
run send --wait 192.0.2.2:2222 --timeout 10 00:11:22:33:44:55
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ ${status} -eq 0 && "${err}" =~ ^qitong-wol:\ 192\.0\.2\.2:2222\ is\ up\ after\ [0-9.]+\ s$ &&
      ${elapsed_ms} -ge 1400 ]]; then
  ok "--wait reports when the machine accepts ($((elapsed_ms)) ms)"
else
  fail "--wait: status ${status}, ${elapsed_ms} ms, '${err}'"
fi
run send --wait 192.0.2.2:2223 --timeout 1 00:11:22:33:44:55
[[ ${status} -eq 1 && "${err}" == "qitong-wol: 192.0.2.2:2223 did not accept a TCP connection within 1 s" ]] &&
  ok "--wait times out with status 1" || fail "--wait timeout: ${status} ${err}"

summary cli_e2e
