#!/usr/bin/env bash
# qitong-wol in English and in Chinese: the same commands under LANG=C and
# LANG=zh_CN.UTF-8 say the same in each language, with the same exit
# statuses and the same --json; the usual variables pick the language, and
# a locale the machine lacks gives English. Runs inside run-in-netns
# --no-default-route, where a limited broadcast fails.
# Usage: lang_e2e.sh QITONG_WOL
set -euo pipefail
wol="$1"
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  echo "SKIPPED: no zh_CN.UTF-8 locale on this machine (scripts/deps test makes it)"
  exit 77
fi
failures=0
check() { # NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "ok: ${name}"; else
    failures=$((failures + 1))
    echo "FAIL: ${name}" >&2
  fi
}
has() { [[ "$1" == *"$2"* ]]; }
# run ENV... -- ARGS...: ${out} (stdout and stderr) and ${status}
run() {
  local env=()
  while [[ "$1" != "--" ]]; do env+=("$1"); shift; done
  shift
  status=0
  out="$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "${env[@]}" "${wol}" "$@" 2>&1)" || status=$?
}

# name | arguments | exit status | English | Chinese
cases=(
  "usage error|send --port|2|qitong-wol: --port needs a value (see qitong-wol --help)|qitong-wol: --port 需要一个值（见 qitong-wol --help）"
  "unknown command|wake 00:11:22:33:44:55|2|unknown command 'wake': use send, scan|未知命令 'wake'：请用 send、scan"
  "send failure|send 00:11:22:33:44:55|1|qitong-wol: cannot send to 255.255.255.255:9 for 00:11:22:33:44:55: |qitong-wol: 无法为 00:11:22:33:44:55 发送到 255.255.255.255:9："
  "top-level --help|--help|0|Usage: qitong-wol [OPTIONS] SUBCOMMAND|用法: qitong-wol [选项] 子命令"
  "send --help|send --help|0|Exit status: 0 all sent|退出状态：0 全部已发送"
  "dry run|send -n 00:11:22:33:44:55|0|would send 102 bytes to 255.255.255.255:9 for 00:11:22:33:44:55|将为 00:11:22:33:44:55 发送 102 字节到 255.255.255.255:9"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name args want english chinese <<<"${entry}"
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

# Never translated: --json, and with it what the command writes (the C
# library's error texts too), and exit statuses.
for args in "doctor --json" "listen --json --timeout 1 --port 9" "listen --json --port 0"; do
  # shellcheck disable=SC2086
  run LANG=C -- ${args}
  english_out="${out}" english_status=${status}
  # shellcheck disable=SC2086
  run LANG=zh_CN.UTF-8 -- ${args}
  check "${args}: the same in both" [ "${out}" == "${english_out}" -a "${status}" -eq "${english_status}" ]
done

# The catalogue is found beside the program, through a symbolic link too;
# a copy with no share/locale beside it speaks English.
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
ln -s "$(realpath "${wol}")" "${work}/linked"
mkdir -p "${work}/bin"
cp "${wol}" "${work}/bin/qitong-wol"
wol="${work}/linked" run LANG=zh_CN.UTF-8 -- send --port
check "through a symbolic link" has "${out}" "${zh}"
wol="${work}/bin/qitong-wol" run LANG=zh_CN.UTF-8 -- send --port
check "no catalogue beside it: English" has "${out}" "needs a value"

[[ ${failures} -eq 0 ]] || { echo "${failures} failed" >&2; exit 1; }
