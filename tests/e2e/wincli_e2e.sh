#!/usr/bin/env bash
# qitong-wol.exe used as a person would, under Wine inside the private
# namespace (tests/win32/wine-env): what each send puts on the wire, seen by
# a Linux receiver beside it, the dry run, and what Windows refuses.
#
#   wine-env tests/e2e/wincli_e2e.sh QITONG_WOL_EXE
set -euo pipefail

exe="$1"
wine=${QITONG_WINE:-wine}
here="$(cd "$(dirname "$0")" && pwd)"
link=${QITONG_NETNS_LINK:?must run inside tests/netns/run-in-netns}
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=tests/e2e/lib/receivers.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/receivers.sh"

# The checks read English: Wine takes the display language from
# LC_MESSAGES, and code page 936 from LC_CTYPE.
unset LC_ALL
export LC_CTYPE=zh_CN.UTF-8 LC_MESSAGES=en_US.UTF-8


for port in 9 4000; do
  python3 "${here}/udp_receiver.py" "${port}" "${work}/got-${port}" &
  pids+=($!)
done
for port in 9 4000; do
  wait_for_line 5 "${work}/got-${port}" ready ||
    fail "the receiver on port ${port} did not start"
done

magic() { # MAC_HEX
  local out=ffffffffffff
  for _ in $(seq 16); do out+="$1"; done
  echo "${out}"
}
mac=001122334455

# Runs the program; ${status}, ${out}, ${err}, and in ${work}/got the lines
# both receivers logged for it, source ports masked.
run() {
  : >"${work}/got-9.new"
  local before9 before4000
  before9=$(wc -l <"${work}/got-9")
  before4000=$(wc -l <"${work}/got-4000")
  status=0
  "${wine}" "${exe}" "$@" >"${work}/out" 2>"${work}/err" || status=$?
  out="$(tr -d '\r' <"${work}/out")"
  err="$(tr -d '\r' <"${work}/err")"
  sleep 0.3
  { tail -n +$((before9 + 1)) "${work}/got-9" | sed 's/^/9 /'
    tail -n +$((before4000 + 1)) "${work}/got-4000" | sed 's/^/4000 /'
  } | awk '{ $3 = "*"; print }' >"${work}/got"
}

# --- what goes out, and where (port, source address, destination, bytes)
own=192.0.2.1
run send 00:11:22:33:44:55
expect_lines "limited broadcast to port 9" \
  "9 ${own} * 255.255.255.255 $(magic ${mac})"
run send --interface "${link}" 00-11-22-33-44-55
expect_lines "--interface by friendly name: its directed broadcast" \
  "9 ${own} * 192.0.2.255 $(magic ${mac})"
index=$(ip -o link show "${link}" | cut -d: -f1)
run send -i "${index}" -p 4000 -c 2 --interval 10 0011.2233.4455
expect_lines "--interface by index, --port, --count" \
  "4000 ${own} * 192.0.2.255 $(magic ${mac})" \
  "4000 ${own} * 192.0.2.255 $(magic ${mac})"
run send --to 192.0.2.1 --password 192.0.2.7 001122334455
expect_lines "--to and a SecureOn password" \
  "9 ${own} * 192.0.2.1 $(magic ${mac})c0000207"
# A Chinese file name reaches the parser intact whatever the code page.
printf '00:11:22:33:44:66 # 第一台\n00:11:22:33:44:77 192.0.2.1:4000\n' \
  >"${work}/机器.txt"
run send -f "${work}/机器.txt"
expect_lines "a target file with a Chinese name" \
  "9 ${own} * 255.255.255.255 $(magic 001122334466)" \
  "4000 ${own} * 192.0.2.1 $(magic 001122334477)"
run send -v --to 192.0.2.1 00:11:22:33:44:55
[[ ${status} -eq 0 && "${out}" =~ ^"sent 102 bytes to 192.0.2.1:9 for 00:11:22:33:44:55 from port "[0-9]+$ ]] &&
  ok "--verbose names the ephemeral source port" || fail "--verbose: ${out}"
port_used=$(awk '{ print $2 }' "${work}/got-9" | tail -n1)
[[ "${out}" == *" ${port_used}" ]] && ok "the port said is the port used" ||
  fail "--verbose said ${out}, the receiver saw port ${port_used}"

# --- the dry run prints and sends nothing
run send --dry-run --to 192.0.2.255 00:11:22:33:44:55
[[ ${status} -eq 0 && ! -s "${work}/got" &&
   "${out}" == "would send 102 bytes to 192.0.2.255:9 for 00:11:22:33:44:55"* ]] &&
  ok "--dry-run" || fail "--dry-run: ${status} ${out}"

# An internationalized name: GetAddrInfoW takes it as UTF-16.
status=0
out=$("${here}/with-hosts" "192.0.2.77 xn--wlr595avud.test" \
  "${wine}" "${exe}" send --dry-run --to 打印机.test 00:11:22:33:44:55 2>&1) ||
  status=$?
out=$(tr -d '\r' <<<"${out}")
if [[ ${status} -eq 77 ]]; then
  echo "skip: an internationalized name (${out})"
else
  [[ ${status} -eq 0 && "${out}" == "would send 102 bytes to 192.0.2.77:9 "* ]] &&
    ok "--to 打印机.test" || fail "--to 打印机.test: ${status} ${out}"
fi

# --- refusals: what Windows lacks, and usage errors as on Linux
run send --raw -i "${link}" 00:11:22:33:44:55
expect_refusal "--raw" 2 \
  "qitong-wol: --raw needs a packet driver, which Windows does not have; send UDP instead"
run send server-1
expect_refusal "an ethers name" 2 \
  "qitong-wol: 'server-1' is not a MAC address, and Windows has no /etc/ethers to look names up in; give the MAC address"
printf '00:11:22:33:44:55\nworkstation 192.0.2.255:4000\n' >"${work}/lab.txt"
run send -f "${work}/lab.txt"
expect_refusal "an ethers name in a file" 2 \
  "qitong-wol: ${work}/lab.txt:2: 'workstation' is not a MAC address, and Windows has no /etc/ethers to look names up in; give the MAC address"
# As Notepad's "Unicode" and Windows PowerShell 5's ">" save it.
printf '\xff\xfe0\x000\x00:\x00\r\x00\n\x00' >"${work}/utf16.txt"
run send -f "${work}/utf16.txt"
expect_refusal "a UTF-16 file: one line" 2 \
  "qitong-wol: ${work}/utf16.txt: the file is UTF-16 text; save it as UTF-8"
truncate -s $(((64 << 20) + 1)) "${work}/large.txt"
run send -f "${work}/large.txt"
expect_refusal "a file over 64 MiB" 2 \
  "qitong-wol: ${work}/large.txt is larger than 64 MiB, too large for a list of targets"
run send 00:11:22:33:44
expect_refusal "a MAC cut short: the forms, and no ethers offered" 2 \
  "qitong-wol: '00:11:22:33:44' is not a MAC address (00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455)"
# Arguments arrive as UTF-16: the Chinese text is quoted back intact.
run send 服务器
[[ ${status} -eq 2 && "${err}" == "qitong-wol: '服务器' is not a MAC address"* ]] &&
  ok "a Chinese argument reaches the parser intact" || fail "Chinese: ${err}"
run send -i no-such-adapter 00:11:22:33:44:55
expect_refusal "an unknown adapter" 2 \
  "qitong-wol: --interface: no network adapter is called 'no-such-adapter' (give its name as \`netsh interface show interface\` shows it, or its index)"
run send -p 0 00:11:22:33:44:55
[[ ${status} -eq 2 && "${err}" == "qitong-wol: --port"* && ! -s "${work}/got" ]] &&
  ok "a usage error: status 2" || fail "--port 0: ${status} ${err}"
run listen --raw
expect_refusal "listen --raw" 2 \
  "qitong-wol: --raw needs a packet driver, which Windows does not have; listen for UDP instead"

# --- scan: Wine's SendARP answers ERROR_NOT_SUPPORTED for every address,
# which scan says in one line, not as "no host answered".
run scan 192.0.2.0/28
[[ ${status} -eq 1 && "${err}" == "qitong-wol: this system's SendARP is not supported (ERROR_NOT_SUPPORTED): no address can be asked for its MAC address here" ]] &&
  ok "scan under Wine: SendARP unsupported, said in one line" ||
  fail "scan under Wine: ${status} '${out}' '${err}'"
run scan 203.0.113.0/24
[[ ${status} -eq 2 && "${err}" == "qitong-wol: '203.0.113.0/24' is not on a directly connected subnet: a routed host's MAC address cannot be learned from here (it would leave by ${link}, for a router to pass on)" ]] &&
  ok "scan: a routed range names the adapter it would leave by" ||
  fail "scan, routed: ${status} '${err}'"

# --- status: ICMP echo through the IP Helper (Wine carries it on a raw
# socket, which root in the namespace may open), then TCP probes.
ms_now() { echo $(($(date +%s%N) / 1000000)); }
without_times() { sed -E 's/ up [0-9.]+ ms$/ up/' <<<"$1"; }
run status 127.0.0.1 192.0.2.1 192.0.2.99
[[ ${status} -eq 1 && "$(without_times "${out}")" == "127.0.0.1 127.0.0.1 up
192.0.2.1 192.0.2.1 up
192.0.2.99 192.0.2.99 down" ]] &&
  ok "status, ICMP: up and down told apart, in order, status 1" ||
  fail "status, ICMP: ${status} '${out}' '${err}'"
run status --json 192.0.2.1
[[ ${status} -eq 0 && "${out}" =~ ^\{\"address\":\"192\.0\.2\.1\",\"host\":\"192\.0\.2\.1\",\"mac\":null,\"rtt_ms\":[0-9.e-]+,\"state\":\"up\"\}$ ]] &&
  ok "status, ICMP: all up is status 0, and --json" ||
  fail "status, ICMP, --json: ${status} '${out}' '${err}'"
# An address that appears after the first try: a later one is answered.
{ sleep 1.5; ip addr add 192.0.2.5/24 dev "${link}"; } &
pids+=($!)
run status --wait --timeout 10 192.0.2.5
[[ ${status} -eq 0 && "$(without_times "${out}")" == "192.0.2.5 192.0.2.5 up" ]] &&
  ok "status --wait, ICMP: up once it answers" ||
  fail "status --wait, ICMP: ${status} '${out}' '${err}'"

# Replies the kernel would give at once come from a responder 0.4 s late,
# so that every request is in flight together: more than the 64 handles
# one wait may watch. 192.0.2.250's come from 192.0.2.251: no answer.
many=()
for i in $(seq 100 249); do many+=("192.0.2.${i}"); done
added=(192.0.2.5 "${many[@]}" 192.0.2.250 192.0.2.251)
for address in "${added[@]:1}"; do ip addr add "${address}/24" dev "${link}"; done
sysctl -qw net.ipv4.icmp_echo_ignore_all=1
start_server "${work}/responder" python3 "${here}/echo_responder.py" \
  "${work}/responder" 0.4 192.0.2.250=192.0.2.251 || fail "the responder did not start"
responder="${pids[-1]}"
started=$(ms_now)
run status --parallel 256 --rate 1000 "${many[@]}"
elapsed=$(($(ms_now) - started))
up_lines=$(grep -c ' up [0-9.]* ms$' <<<"${out}" || true)
[[ ${status} -eq 0 && ${up_lines} -eq ${#many[@]} ]] && ((elapsed < 3000)) &&
  ok "status, ICMP: ${#many[@]} late replies in flight at once (${elapsed} ms)" ||
  fail "status, ICMP, many: ${status}, ${up_lines} up, ${elapsed} ms, '${err}'"
run status 192.0.2.250 192.0.2.100
[[ ${status} -eq 1 && "$(without_times "${out}")" == "192.0.2.250 192.0.2.250 down
192.0.2.100 192.0.2.100 up" ]] &&
  ok "status, ICMP: a reply from another address is no answer" ||
  fail "status, ICMP, other address: ${status} '${out}' '${err}'"
kill "${responder}" 2>/dev/null || true
sysctl -qw net.ipv4.icmp_echo_ignore_all=0
# The checks below see qw0 with its one address again.
for address in "${added[@]}"; do ip addr del "${address}/24" dev "${link}"; done

# Wine's echo needs a raw socket or an ICMP socket (this namespace's
# ping_group_range admits no group): without CAP_NET_RAW each request is
# refused, and status says so in one line, as on Linux. A new Wine server
# for it, whose driver process lacks the privilege too; then one with it.
if command -v setpriv >/dev/null && command -v wineserver >/dev/null; then
  wineserver -k 2>/dev/null || true
  status=0
  setpriv --bounding-set=-net_raw --inh-caps=-net_raw \
    "${wine}" "${exe}" status 192.0.2.1 >"${work}/out" 2>"${work}/err" ||
    status=$?
  wineserver -k 2>/dev/null || true
  out="$(tr -d '\r' <"${work}/out")"
  err="$(tr -d '\r' <"${work}/err")"
  [[ ${status} -eq 2 && -z "${out}" && "${err}" == "qitong-wol: the system refuses this user's ICMP echo requests (under Wine: it may open neither a raw socket nor an ICMP socket); probe a TCP port with --port N" ]] &&
    ok "status, ICMP refused to an unprivileged Wine: one line, status 2" ||
    fail "status, ICMP refused: ${status} '${out}' '${err}'"
else
  echo "skip: an unprivileged Wine's ICMP refusal (no setpriv or wineserver)"
fi
start_tcp_listener 192.0.2.1 8080 || fail "the TCP listener did not start"
# 192.0.2.99 is nobody's: its ARP request goes unanswered.
run status --port 8080 192.0.2.1 192.0.2.99
[[ ${status} -eq 1 && "$(sed -E 's/ up [0-9.]+ ms$/ up/' <<<"${out}")" == "192.0.2.1 192.0.2.1 up
192.0.2.99 192.0.2.99 down" ]] &&
  ok "status --port: accepted is up, silence is down" ||
  fail "status --port: ${status} '${out}' '${err}'"
run status --port 8081 --json 192.0.2.1
[[ ${status} -eq 0 && "${out}" =~ ^\{\"address\":\"192\.0\.2\.1\",\"host\":\"192\.0\.2\.1\",\"mac\":null,\"rtt_ms\":[0-9.e-]+,\"state\":\"up\"\}$ ]] &&
  ok "status --port: refused is up too, and --json" ||
  fail "status --port, refused: ${status} '${out}' '${err}'"

# The help speaks of what this build does, not of Linux's ways.
help=""
for command in send status listen doctor; do
  run "${command}" --help
  help+="${out}"
done
[[ "${help}" == *"by friendly name or index (its address and IP_UNICAST_IF)"* &&
   "${help}" != *ethers* && "${help}" != *SO_BINDTODEVICE* &&
   "${help}" != *CAP_NET_RAW* ]] &&
  ok "the help names adapters, and no Linux-only way" || fail "help: ${help}"

# --- explain: the text as the window's GetWindowTextA gives it (936)
run explain "AA-中-BB"
[[ ${status} -eq 0 && "$(head -n1 <<<"${out}")" == 'text: "AA-\xd6\xd0-BB", 8 bytes in code page 936' &&
   "${out}" == *'"\xd6\xd0" value -34, byte 0xDE'* ]] &&
  ok "explain converts to code page 936" || fail "explain: ${status} ${out}"

# --cp936 takes standard input's bytes raw; an argument is Unicode there.
"${wine}" "${exe}" explain --cp936 <<<$'AA-\xd6\xd0-BB' >"${work}/raw" 2>&1 || true
"${wine}" "${exe}" explain --cp936 "AA-中-BB" >"${work}/unicode" 2>&1 || true
[[ "$(head -n1 "${work}/raw" | tr -d '\r')" == 'text: "AA-\xd6\xd0-BB", 8 bytes in code page 936' ]] &&
  cmp -s "${work}/raw" "${work}/unicode" &&
  ok "explain --cp936: standard input raw, TEXT converted" ||
  fail "explain --cp936: $(cat "${work}/raw" "${work}/unicode")"

# In a console (a pty, which Wine makes one of) Chinese text reads as
# typed: written as UTF-16, not as UTF-8 bytes the console would garble.
if command -v script >/dev/null; then
  on_console() { # COMMAND...: its output as a terminal shows it, joined
    { script -qec "$(printf '%q ' "$@")" /dev/null || true; } |
      sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r\n'
  }
  shown=$(on_console "${wine}" "${exe}" send 服务器)
  [[ "${shown}" == *"qitong-wol: '服务器' is not a MAC address, and Windows has no /etc/ethers"* ]] &&
    ok "a console shows a Chinese message as written" || fail "console, standard error: ${shown}"
  shown=$(on_console "${here}/with-hosts" "192.0.2.77 xn--wlr595avud.test" \
    "${wine}" "${exe}" send --dry-run --wait 打印机.test 00:11:22:33:44:55)
  if [[ "${shown}" == *"cannot make a mount namespace"* ]]; then
    echo "skip: a Chinese report on a console (${shown})"
  else
    [[ "${shown}" == *"for 打印机.test:22 to accept a TCP connection"* ]] &&
      ok "a console shows a Chinese report as written" || fail "console, standard output: ${shown}"
  fi
else
  echo "skip: console output (no script(1) to make a terminal)"
fi

# --- listen under Wine, the sender on the Linux side: the Linux qitong-wol
# named by QITONG_LINUX_WOL (CMake sets it to build/ci's). Without one the
# checks against it are skipped, saying so, and the Windows listen hears a
# datagram from Python instead, its check named for it.
linux_wol=${QITONG_LINUX_WOL:-}
if [[ -n "${linux_wol}" && -x "${linux_wol}" ]]; then
  echo "the Linux side: ${linux_wol}"
  sender="the Linux qitong-wol"
else
  echo "skip: listen and send against a Linux qitong-wol: none at" \
    "'${linux_wol}' (build the ci preset first, or configure this build" \
    "with -DQITONG_LINUX_WOL=FILE)"
  linux_wol=
  sender="a datagram from Python"
fi
"${wine}" "${exe}" listen --once --json -p 4001 >"${work}/heard" \
  2>"${work}/heard.err" &
listener=$!
pids+=("${listener}")
# Sends until the listener has heard one, then it ends by itself: the
# Linux qitong-wol where this tree has built it, else the same datagram
# from Python.
for _ in $(seq 50); do
  kill -0 "${listener}" 2>/dev/null || break
  if [[ -n "${linux_wol}" ]]; then
    "${linux_wol}" send --to 192.0.2.255 -p 4001 --password 192.0.2.7 \
      00:11:22:33:44:55
  else
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.sendto(bytes.fromhex("ff" * 6 + "001122334455" * 16 + "c0000207"),
         ("192.0.2.255", 4001))'
  fi
  sleep 0.2
done
status=0
wait "${listener}" || status=$?
heard=$(tr -d '\r' <"${work}/heard")
[[ ${status} -eq 0 && "${heard}" =~ ^\{\"from\":\"192.0.2.1\",\"from_port\":[0-9]+,\"interface\":\"${link}\",\"kind\":\"well-formed\",\"length\":106,\"mac\":\"00:11:22:33:44:55\",\"password\":\"192.0.2.7\",\"port\":4001,\"time\":\"20[0-9-]{8}T[0-9:]{8}\.[0-9]{3}Z\",\"transport\":\"udp\"\}$ ]] &&
  ok "listen --once --json hears ${sender}" ||
  fail "listen: ${status} ${heard} $(cat "${work}/heard.err")"
# And the other way: the Linux listen hears what the Windows send sends.
if [[ -n "${linux_wol}" ]]; then
  "${linux_wol}" listen --once --json -p 4002 >"${work}/linux-heard" \
    2>"${work}/linux-heard.err" &
  listener=$!
  pids+=("${listener}")
  for _ in $(seq 50); do
    kill -0 "${listener}" 2>/dev/null || break
    "${wine}" "${exe}" send -p 4002 -i "${link}" 00:11:22:33:44:55 || true
    sleep 0.2
  done
  status=0
  wait "${listener}" || status=$?
  heard=$(cat "${work}/linux-heard")
  [[ ${status} -eq 0 && "${heard}" == '{"from":"192.0.2.1",'*'"kind":"well-formed","length":102,"mac":"00:11:22:33:44:55",'*'"port":4002,'* ]] &&
    ok "the Linux listen --once --json hears the Windows send" ||
    fail "Linux listen: ${status} ${heard} $(cat "${work}/linux-heard.err")"
fi
# --interface: only what came by that adapter. The same datagram goes to
# loopback first and then by the link, until one is heard.
"${wine}" "${exe}" listen --once --json -p 4003 -i "${link}" \
  >"${work}/only" 2>"${work}/only.err" &
listener=$!
pids+=("${listener}")
for _ in $(seq 50); do
  kill -0 "${listener}" 2>/dev/null || break
  python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.sendto(bytes.fromhex("ff" * 6 + "0a0b0c0d0e0f" * 16), ("127.0.0.1", 4003))
s.sendto(bytes.fromhex("ff" * 6 + "001122334455" * 16), ("192.0.2.255", 4003))'
  sleep 0.2
done
status=0
wait "${listener}" || status=$?
heard=$(tr -d '\r' <"${work}/only")
[[ ${status} -eq 0 && "${heard}" == *"\"interface\":\"${link}\""* &&
   "${heard}" == *'"mac":"00:11:22:33:44:55"'* ]] &&
  ok "listen --interface hears its adapter only, and names it" ||
  fail "listen --interface: ${status} ${heard} $(cat "${work}/only.err")"
run listen --interface no-such-adapter
expect_refusal "listen --interface with an unknown adapter" 2 \
  "qitong-wol: --interface: no network adapter is called 'no-such-adapter' (give its name as \`netsh interface show interface\` shows it, or its index)"

run listen --timeout 1 -p 4001
[[ ${status} -eq 1 && "${err}" == *"qitong-wol: nothing matching arrived within 1 s" ]] &&
  ok "listen --timeout with nothing: status 1" || fail "listen --timeout: ${status} ${err}"

# --- doctor: the adapters, the route, the window's port
run doctor
[[ ${status} -eq 0 && "${out}" == *"${link} is up: 192.0.2.1/24, broadcast 192.0.2.255"* &&
   "${out}" == *"a limited broadcast (255.255.255.255) leaves by ${link} from 192.0.2.1"* &&
   "${out}" == *"UDP port 19730 (the qitong-wake window's) is free"* ]] &&
  ok "doctor reads the adapters and the limited broadcast's way" ||
  fail "doctor: ${status} ${out} ${err}"
run doctor --json
[[ ${status} -eq 0 && "${out}" == *"\"default_route\":\"${link}\""* &&
   "${out}" == *"\"ok\":true"* ]] &&
  ok "doctor --json names the default route's adapter" ||
  fail "doctor --json: ${status} ${out}"
start_server "${work}/holding" python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 19730))
open(sys.argv[1], "w").write("ready")
time.sleep(30)' "${work}/holding" || fail "the port's holder did not start"
holder="${pids[-1]}"
run doctor
kill "${holder}" 2>/dev/null || true
[[ ${status} -eq 1 && "${out}" == *"problem: UDP port 19730 (the qitong-wake window's) is held by"* ]] &&
  ok "doctor: the window's port held, status 1" ||
  fail "doctor, port held: ${status} ${out}"

summary wincli_e2e
