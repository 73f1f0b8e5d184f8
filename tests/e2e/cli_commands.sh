#!/usr/bin/env bash
# The parts of qitong-wol that send nothing: explain, --help, --version,
# usage errors. Usage: cli_commands.sh QITONG_WOL VERSION
set -euo pipefail

wol="$1"
version="$2"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
check() { # NAME COMMAND...: the command must succeed
  local name="$1"
  shift
  if "$@"; then ok "${name}"; else fail "${name}"; fi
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

for args in "--help" "send --help" "status --help" "listen --help" "doctor --help" "explain --help"; do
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
check "an unknown subcommand: named" [ "${err}" == "qitong-wol: unknown command 'wake': use send, scan, status, listen, doctor or explain (see qitong-wol --help)" ]

status=0
err="$("${wol}" explain 2>&1 </)" || status=$?
check "explain: standard input a directory is an input error, status 2" \
  [ "${status}" -eq 2 -a "${err}" == "qitong-wol: cannot read standard input: Is a directory" ]

# Target files that no list of targets is: refused at once, one line,
# status 2, in bounded memory and time. A refused send sends nothing. The
# address space is capped where the build allows it (the sanitizers reserve
# terabytes of it).
cap_kib=$((256 << 10))
capped=yes
(ulimit -v "${cap_kib}" && "${wol}" --version) >/dev/null 2>&1 || {
  capped=no
  echo "skip: the memory cap (this build cannot start under one)"
}
bounded() { # ARGS...: ${status}, ${err}
  status=0
  err="$(
    [[ ${capped} == yes ]] && ulimit -v "${cap_kib}"
    exec timeout 60 "${wol}" "$@" 2>&1 >/dev/null </dev/null
  )" || status=$?
}
too_large() { # NAME
  echo "qitong-wol: $1 is larger than 64 MiB, too large for a list of targets"
}
bounded send -f /dev/zero
check "send -f /dev/zero: refused after 64 MiB" \
  [ "${status}" -eq 2 -a "${err}" == "$(too_large /dev/zero)" ]
mkfifo "${work}/fifo"
# Bounded: should the reader never open the FIFO, the writer's open waits.
(timeout 70 sh -c 'exec cat /dev/zero >"$1"' _ "${work}/fifo" 2>/dev/null &)
bounded send -f "${work}/fifo"
check "send -f FIFO that never ends: refused" \
  [ "${status}" -eq 2 -a "${err}" == "$(too_large "${work}/fifo")" ]
truncate -s $(((64 << 20) + 1)) "${work}/large.txt"
bounded send -f "${work}/large.txt"
check "send -f FILE of 64 MiB and a byte: refused" \
  [ "${status}" -eq 2 -a "${err}" == "$(too_large "${work}/large.txt")" ]
head -c $((20 << 20)) /dev/zero | tr '\0' '\n' >"${work}/blank.txt"
bounded send -f "${work}/blank.txt"
check "send -f FILE of 20 MB of newlines: no target, in bounded memory" \
  [ "${status}" -eq 2 -a "${err}" == "qitong-wol: no target in the files given" ]
bounded status -f /dev/zero
check "status -f /dev/zero: refused after 64 MiB" \
  [ "${status}" -eq 2 -a "${err}" == "$(too_large /dev/zero)" ]
bounded status
check "status without a host: one line, status 2" \
  [ "${status}" -eq 2 -a "${err}" == "qitong-wol: no host: give host names, IPv4 addresses or -f FILE" ]
printf '\xff\xfe0\x000\x00:\x00\r\x00\n\x00' >"${work}/utf16.txt"
bounded send -f "${work}/utf16.txt"
check "send -f FILE in UTF-16: one line that says so" \
  [ "${status}" -eq 2 -a "${err}" == "qitong-wol: ${work}/utf16.txt: the file is UTF-16 text; save it as UTF-8" ]

# Standard output that cannot be written: a full disk (/dev/full) or a
# pipe whose reader is gone, with SIGPIPE ignored as services run. The
# report is cut, so the command must fail and say so, not exit 0.
# shellcheck source=tests/e2e/unwritable.sh
source "$(dirname "$0")/unwritable.sh"
for how in full pipe; do
  for args in "explain 00:11:22:33:44:55" "--help" "--version"; do
    # shellcheck disable=SC2086
    unwritable "${how}" ${args}
    check "${args} into a ${how} output: exits 1 and says why" \
      [ "${status}" -eq 1 -a "${err}" == "qitong-wol: cannot write standard output: $(unwritable_why "${how}")" ]
  done
done
LC_ALL=zh_CN.UTF-8 unwritable full explain 00:11:22:33:44:55
check "a write error in Chinese" has "${err}" "无法写入标准输出："

# The bash completion as bash-completion loads it, as the program makes it
# (the installed file is made the same way).
completion="${work}/qitong-wol.bash-completion"
"${wol}" completion bash >"${completion}"
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion
      source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"
      COMP_POINT=${#COMP_LINE}; _qitong_wol; echo "${COMPREPLY[*]}"' \
      _ "${completion}" "$@"
  }
  check "completion: subcommands" [ "$(complete_words qitong-wol '')" == "send scan status explain listen doctor completion --help --version" ]
  check "completion: the shells" [ "$(complete_words qitong-wol completion '')" == "bash zsh fish powershell" ]
  check "completion: status's options" [ "$(complete_words qitong-wol status --p)" == "--port --parallel" ]
  check "completion: send's options" [ "$(complete_words qitong-wol send --in)" == "--interface --interval" ]
  check "completion: listen's options" [ "$(complete_words qitong-wol listen --n)" == "--no-raw" ]
  check "completion: scan's options" [ "$(complete_words qitong-wol scan --r)" == "--rate --retries --reply-timeout" ]
  check "completion: doctor's options" [ "$(complete_words qitong-wol doctor --)" == "--interface --json --help" ]
  check "completion: interfaces after -i" has " $(complete_words qitong-wol send -i '') " " lo "
  mkdir -p "${work}/config/qitong-wol/hosts.d" "${work}/system"
  touch "${work}/config/qitong-wol/hosts.d/lab.txt" "${work}/system/office.txt" \
    "${work}/system/notes.md"
  check "completion: the host folders' groups after --group" [ "$(XDG_CONFIG_HOME="${work}/config" QITONG_WOL_SYSTEM_HOSTS="${work}/system" complete_words qitong-wol status --group '')" == "lab office" ]
else
  echo "skip: completion (bash-completion is not installed)"
fi

summary cli_commands
