#!/usr/bin/env bash
# qitong-wol in English and in Chinese: the same commands under LANG=C and
# LANG=zh_CN.UTF-8 say the same in each language, with the same exit
# statuses and the same --json; the usual variables pick the language, and
# a locale the machine lacks gives English. On Linux it runs inside
# run-in-netns --no-default-route, where a limited broadcast fails; with
# --wine, qitong-wol.exe under tests/win32/wine-env, where Wine takes its
# display language from the same variables.
# Usage: lang_e2e.sh QITONG_WOL
#        lang_e2e.sh --wine QITONG_WOL_EXE
set -euo pipefail
platform=linux
if [[ "$1" == --wine ]]; then
  platform=wine
  shift
fi
wol="$1"
program=("${wol}")
[[ ${platform} == wine ]] && program=("${QITONG_WINE:-wine}" "${wol}")
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  echo "SKIPPED: no zh_CN.UTF-8 locale on this machine (scripts/deps test makes it)"
  exit 77
fi
# A work folder, ok and fail. Each command below is given its language.
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
check() { # NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then ok "${name}"; else fail "${name}"; fi
}
has() { [[ "$1" == *"$2"* ]]; }
# run ENV... -- ARGS...: runs ${program[@]} ARGS...; ${out} (stdout and
# stderr, times and the ports the system picks masked: a scan's header has
# a time, a send a port) and ${status}
run() {
  local env=()
  while [[ "$1" != "--" ]]; do env+=("$1"); shift; done
  shift
  status=0
  out="$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "${env[@]}" \
    "${program[@]}" "$@" 2>&1)" || status=$?
  out="$(tr -d '\r' <<<"${out}" |
    sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z/TIME/g; s/"from_port":[0-9]+/"from_port":PORT/g')"
}

# The Chinese texts quote with “”, as Chinese does.
# shellcheck disable=SC1111
# name | arguments | exit status | English | Chinese | where (linux, wine
# or both). status and scan ask 192.0.2.77 and .5, which nobody holds.
cases=(
  "usage error|send --port|2|qitong-wol: --port needs a value (see qitong-wol --help)|qitong-wol: --port 需要一个值（见 qitong-wol --help）|both"
  "unknown command|wake 00:11:22:33:44:55|2|unknown command 'wake': use send, scan|未知命令 'wake'：请用 send、scan|both"
  "send failure|send 00:11:22:33:44:55|1|qitong-wol: cannot send to 255.255.255.255:9 for 00:11:22:33:44:55: |qitong-wol: 无法为 00:11:22:33:44:55 发送到 255.255.255.255:9：|linux"
  "top-level --help|--help|0|Usage: qitong-wol [OPTIONS] SUBCOMMAND|用法: qitong-wol [选项] 子命令|both"
  "send --help|send --help|0|Exit status: 0 all sent|退出状态：0 全部已发送|both"
  "dry run|send -n 00:11:22:33:44:55|0|would send 102 bytes to 255.255.255.255:9 for 00:11:22:33:44:55|将为 00:11:22:33:44:55 发送 102 字节到 255.255.255.255:9|both"
  "--raw on Windows|send --raw 00:11:22:33:44:55|2|--raw needs a packet driver, which Windows does not have; send UDP instead|--raw 需要数据包驱动，而 Windows 没有；请改用 UDP 发送|wine"
  "status: a host down|status --port 9 --timeout 1 192.0.2.77|1|192.0.2.77 192.0.2.77 down|192.0.2.77 192.0.2.77 不在线|both"
  "status: a MAC refused|status 00:11:22:33:44:55|2|'00:11:22:33:44:55' is a MAC address; status probes a host name or IPv4 address|'00:11:22:33:44:55' 是网卡地址；status 探测的是主机名或 IPv4 地址|both"
  "status: still down|status --wait --port 9 --timeout 1 192.0.2.77|1|qitong-wol: 1 of 1 host still down after 1 s|qitong-wol: 1 秒后 1 台主机中仍有 1 台不在线|both"
  "scan: too wide|scan 10.0.0.0/8|2|'10.0.0.0/8' is wider than a /12 (16,777,216 addresses), more than scan asks in one run|'10.0.0.0/8' 比 /12 更大（16,777,216 个地址），超过 scan 一次询问的数量|both"
  "scan: the header, nobody answers|scan 192.0.2.5|1|# qitong-wol scan, TIME, qw0: 192.0.2.5
qitong-wol: no host answered|# qitong-wol 扫描，TIME，qw0：192.0.2.5
qitong-wol: 没有主机应答|linux"
  "scan: no SendARP under Wine|scan 192.0.2.5|1|this system's SendARP is not supported (ERROR_NOT_SUPPORTED)|这个系统不支持 SendARP（ERROR_NOT_SUPPORTED）|wine"
  "explain|explain 00-11-22-33-44-5|0|not the window's MAC form: six pairs of hex digits joined by \"-\"
probably meant: 00-11-22-33-44-05, which gives 102 bytes|不是窗口的网卡地址写法：六对十六进制数字，用“-”连接
可能想写的是：00-11-22-33-44-05，它产生 102 字节|both"
  "doctor: no default route|doctor|1|problem: there is no default route: a limited broadcast fails with \"Network is unreachable\"; send to a directed broadcast instead (--to 192.0.2.255)|问题：没有默认路由：受限广播会因“Network is unreachable”（网络不可达）而失败；请改为发送到定向广播（--to 192.0.2.255）|linux"
  "doctor: the verdict|doctor|1|  UDP port 19730 (the qitong-wake window's) is free
Something above stands between a send and a wake.|  UDP 端口 19730（qitong-wake 窗口所用）空闲
以上有妨碍发送和唤醒的问题。|linux"
  "doctor under Wine|doctor|0|note: send --raw is not available to this user: Windows has no packet driver for it|提示：这个用户不能使用 send --raw：Windows 没有所需的数据包驱动|wine"
  "listen: a usage error|listen --port 0|2|qitong-wol: --port 0 is out of range (1 to 65535)|qitong-wol: --port 0 超出范围（1 到 65535）|both"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name args want english chinese where <<<"${entry}" || true
  where="${where%$'\n'}"
  [[ ${where} == both || ${where} == "${platform}" ]] || continue
  # shellcheck disable=SC2086
  run LANG=C -- ${args}
  check "${name}: LANG=C exits ${want}" [ "${status}" -eq "${want}" ]
  check "${name}: LANG=C in English" has "${out}" "${english}"
  english_out="${out}"
  # shellcheck disable=SC2086
  run LANG=zh_CN.UTF-8 -- ${args}
  check "${name}: zh_CN exits ${want}" [ "${status}" -eq "${want}" ]
  check "${name}: zh_CN in Chinese" has "${out}" "${chinese}"
  # shellcheck disable=SC2086
  run LANG=xx_YY.UTF-8 -- ${args}
  check "${name}: a locale the machine lacks is English" [ "${out}" == "${english_out}" ]
done

# listen's lines: a malformed packet (under -v), then a wake packet, which
# --once stops at; and its summary: under LANG, it exits 0 and says each
# LINE.
listen_port=40009
listen_in() { # LANG LANGUAGE_NAME LINE...
  local log line
  log="$(mktemp)"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" "${program[@]}" listen \
    -v --once --no-raw --port "${listen_port}" --timeout 20 >"${log}" 2>&1 &
  local pid=$!
  # Under -v it says when it listens, and shows the malformed packet
  # before the wake packet can end it.
  wait_for_line 10 "${log}" 'qitong-wol: ' || true
  printf '\xff\xff\xff\xff\xff\xff\x00\x11' >"/dev/udp/127.0.0.1/${listen_port}"
  wait_for_line 10 "${log}" " udp/${listen_port} " || true
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C "${program[@]}" send \
    --to 127.0.0.1 --port "${listen_port}" 00:11:22:33:44:55 >/dev/null 2>&1
  status=0
  wait "${pid}" || status=$?
  out="$(tr -d '\r' <"${log}")"
  rm -f "${log}"
  check "listen in $2: exits 0 on a wake" [ "${status}" -eq 0 ]
  for line in "${@:3}"; do
    check "listen in $2: ${line}" has "${out}" "${line}"
  done
}
listen_in C English "qitong-wol: listening on UDP port ${listen_port}" \
  "udp/${listen_port}" ": malformed, only 2 bytes after the six FF bytes, not a MAC address" \
  " 102 bytes for 00:11:22:33:44:55: well formed" \
  "qitong-wol: 2 wake packets, 0 other datagrams, "
listen_in zh_CN.UTF-8 Chinese "qitong-wol: 正在监听 UDP 端口 ${listen_port}" \
  "udp/${listen_port}" "：格式错误，六个 FF 字节之后只有 2 字节，不是网卡地址" \
  " 102 字节 给 00:11:22:33:44:55：格式正确" \
  "qitong-wol: 2 个唤醒数据包，0 个其他数据报，"

if [[ ${platform} == linux ]]; then
# Which variable wins: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as gettext
# reads them (LANGUAGE only where the locale is not C).
zh="需要一个值"
selections=(
  "LC_ALL beats LANG|LC_ALL=zh_CN.UTF-8 LANG=C|zh"
  "LC_ALL=C beats LC_MESSAGES|LC_ALL=C LC_MESSAGES=zh_CN.UTF-8|en"
  "LC_MESSAGES beats LANG|LC_MESSAGES=zh_CN.UTF-8 LANG=C.UTF-8|zh"
  "LANGUAGE beats LANG|LANGUAGE=zh_CN LANG=C.UTF-8|zh"
  "LANGUAGE is ignored under LANG=C|LANGUAGE=zh_CN LANG=C|en"
  "LANGUAGE under a Chinese locale|LANGUAGE=en LANG=zh_CN.UTF-8|en"
  "LANGUAGE list falls through|LANGUAGE=fr:zh_CN LANG=zh_CN.UTF-8|zh"
)
for entry in "${selections[@]}"; do
  IFS='|' read -r name vars want <<<"${entry}"
  # shellcheck disable=SC2086
  run ${vars} -- send --port
  if [[ ${want} == zh ]]; then
    check "${name}" has "${out}" "${zh}"
  else
    check "${name}" has "${out}" "needs a value"
  fi
done

fi

# Never translated: --json, and with it what the command writes (the C
# library's error texts too), and exit statuses.
for args in "doctor --json" "send --json 00:11:22:33:44:55" \
  "listen --json --timeout 1 --port 9" \
  "listen --json --port 0" "status --json --port 9 --timeout 1 192.0.2.77" \
  "scan --json 192.0.2.5" "scan --json 10.0.0.0/8"; do
  # shellcheck disable=SC2086
  run LANG=C -- ${args}
  english_out="${out}" english_status=${status}
  # shellcheck disable=SC2086
  run LANG=zh_CN.UTF-8 -- ${args}
  check "${args}: the same in both" [ "${out}" == "${english_out}" -a "${status}" -eq "${english_status}" ]
done

if [[ ${platform} == wine ]]; then
  summary lang_e2e
  exit
fi
# The catalogue is found beside the program, through a symbolic link too;
# a copy with no share/locale beside it speaks English.
ln -s "$(realpath "${wol}")" "${work}/linked"
mkdir -p "${work}/bin"
cp "${wol}" "${work}/bin/qitong-wol"
program=("${work}/linked")
run LANG=zh_CN.UTF-8 -- send --port
check "through a symbolic link" has "${out}" "${zh}"
program=("${work}/bin/qitong-wol")
run LANG=zh_CN.UTF-8 -- send --port
check "no catalogue beside it: English" has "${out}" "needs a value"

summary lang_e2e
