#!/usr/bin/env bash
# The parts of qitong-wol that send nothing: explain, --help, --version,
# usage errors. Usage: cli_commands.sh QITONG_WOL VERSION
set -euo pipefail

wol="$1"
version="$2"
failures=0
checks=0
check() { # NAME COMMAND...: the command must succeed
  local name="$1"
  shift
  if "$@"; then
    checks=$((checks + 1))
    echo "ok: ${name}"
  else
    failures=$((failures + 1))
    echo "FAIL: ${name}" >&2
  fi
}
has() { [[ "$1" == *"$2"* ]]; }
lacks() { [[ "$1" != *"$2"* ]]; }

colons="$("${wol}" explain 00:11:22:33:44:55)"
check "explain: colons make one piece" has "${colons}" "packet: 6 + 16 x 1 = 22 bytes"
check "explain: and the form meant" has "${colons}" "probably meant: 00-11-22-33-44-55, which gives 102 bytes"
check "explain: from standard input" \
  [ "$(echo 00:11:22:33:44:55 | "${wol}" explain)" == "${colons}" ]

# UTF-8 is converted as the window converts it; --cp936 takes bytes as
# they are: 中 is D6 D0 in code page 936.
utf8="$("${wol}" explain 'AA-中-BB')"
check "explain: UTF-8 through code page 936" \
  has "${utf8}" '2. "\xd6\xd0" value -34, byte 0xDE'
check "explain --cp936: the same bytes raw" \
  [ "$(printf 'AA-\xd6\xd0-BB' | "${wol}" explain --cp936)" == "${utf8}" ]
check "explain: a character code page 936 lacks is '?'" \
  has "$("${wol}" explain 'AA-😀')" '2. "?" value -2, byte 0xFE'
window="$("${wol}" explain AA-AA-AA-AA-AA-AA)"
check "explain: the window's form needs no advice" lacks "${window}" "not the window's MAC form"
check "explain: the window's form is 102 bytes" has "${window}" "= 102 bytes"
check "explain: leading dash after --" has "$("${wol}" explain -- -AA)" '1. "" value 0, byte 0x00'

for args in "--help" "send --help" "listen --help" "doctor --help" "explain --help"; do
  # shellcheck disable=SC2086
  check "${args}: status 0, usage on standard output" \
    has "$("${wol}" ${args} 2>/dev/null)" "Usage: qitong-wol"
done
check "--version" [ "$("${wol}" --version)" == "qitong-wol ${version}" ]

status=0
err="$("${wol}" 2>&1 >/dev/null)" || status=$?
check "no subcommand: status 2, one line" [ "${status}" -eq 2 -a "$(grep -c . <<<"${err}")" -eq 1 ]
check "no subcommand: the message is prefixed" has "${err}" "qitong-wol: "
status=0
err="$("${wol}" wake 00:11:22:33:44:55 2>&1)" || status=$?
check "an unknown subcommand: status 2" [ "${status}" -eq 2 ]
check "an unknown subcommand: named" [ "${err}" == "qitong-wol: unknown command 'wake': use send, listen, doctor or explain (see qitong-wol --help)" ]

# The bash completion as bash-completion loads it.
completion="$(dirname "$0")/../../packaging/qitong-wol.bash-completion"
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion
      source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"
      COMP_POINT=${#COMP_LINE}; _qitong_wol; echo "${COMPREPLY[*]}"' \
      _ "${completion}" "$@"
  }
  check "completion: subcommands" [ "$(complete_words qitong-wol '')" == "send listen doctor explain --help --version" ]
  check "completion: send's options" [ "$(complete_words qitong-wol send --in)" == "--interface --interval" ]
  check "completion: listen's options" [ "$(complete_words qitong-wol listen --n)" == "--no-raw" ]
  check "completion: doctor's options" [ "$(complete_words qitong-wol doctor --)" == "--interface --json --help" ]
  check "completion: interfaces after -i" has " $(complete_words qitong-wol send -i '') " " lo "
else
  echo "skip: completion (bash-completion is not installed)"
fi

echo "cli_commands: ${checks} passed, ${failures} failed"
[[ ${failures} -eq 0 ]]
