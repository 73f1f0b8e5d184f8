#!/usr/bin/env bash
# Each command's long options are one set wherever they are written: its
# --help, its section of the English manual page ("OPTIONS FOR SEND") and
# the completion the program makes. An option added to the program but not
# to the page, or named differently in one of them, fails here.
# Usage: cli_options_check.sh QITONG_WOL SOURCE_DIR (in a private network:
# it runs send --help and scan --help).
set -euo pipefail

wol="$1"
page="$2/packaging/qitong-wol.1"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
failures=0

# The commands, as the top-level help lists them.
mapfile -t commands < <("${wol}" --help |
  sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
if [[ ${#commands[@]} -lt 7 ]]; then
  echo "FAIL: the help lists ${#commands[@]} commands: ${commands[*]}" >&2
  exit 1
fi

fish="$("${wol}" completion fish)"

for command in "${commands[@]}"; do
  from_help=$("${wol}" "${command}" --help |
    sed -n '/^Options:/,$p' | grep -oE '(^|[ ,])--[a-z0-9][-a-z0-9]*' |
    sed -E 's/^[ ,]//' | grep -vx -- --help | LC_ALL=C sort -u) || true
  title="OPTIONS FOR ${command^^}"
  from_page=$(sed -n "/^\\.SH ${title}\$/,/^\\.SH /p" "${page}" |
    awk '/^\.TP/ { getline; print }' | sed -E 's/\\f[BIRP]/ /g; s/\\-/-/g' |
    grep -oE '(^|[^-[:alnum:]])--[a-z0-9][-a-z0-9]*' |
    sed -E 's/^[^-]//' | LC_ALL=C sort -u) || true
  from_completion=$(grep -F "__fish_seen_subcommand_from ${command}'" <<<"${fish}" |
    grep -oE ' -l [-a-z0-9]+' | sed 's/ -l /--/' | grep -vx -- --help |
    LC_ALL=C sort -u) || true
  if [[ -z "${from_help}" ]] && grep -q "^\\.SH ${title}\$" "${page}"; then
    echo "FAIL: ${command}: no options, but the page has ${title}" >&2
    failures=$((failures + 1))
  fi
  for other in page completion; do
    if [[ ${other} == page ]]; then found=${from_page}; else found=${from_completion}; fi
    if [[ "${from_help}" != "${found}" ]]; then
      echo "FAIL: ${command}: --help and the ${other} differ:" >&2
      diff <(echo "${from_help}") <(echo "${found}") | sed 's/^/  /' >&2 || true
      failures=$((failures + 1))
    fi
  done
  if [[ ${failures} -eq 0 ]]; then
    echo "ok: ${command}: ${from_help//$'\n'/ }"
  fi
done
exit $((failures > 0))
