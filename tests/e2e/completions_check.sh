#!/usr/bin/env bash
# The zsh and fish completions the package installs, loaded by those shells:
# each file parses, and completing a command line offers what it should
# (the commands, the shells, options by prefix, files, interfaces), and
# every command's long options are offered after "--" as its --help lists
# them. A shell that is missing is skipped, saying so.
# Usage: completions_check.sh QITONG_WOL ZSH_FILE FISH_FILE (in a private
# network: it runs send --help, and the interfaces offered are its own).
set -euo pipefail
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "$0")/lib/common.sh"

wol="$1"
zsh_file="$2"
fish_file="$3"
require_private_network

# The build makes the files from the program's command table.
for shell in zsh fish; do
  file_var="${shell}_file"
  if cmp -s <("${wol}" completion "${shell}") "${!file_var}"; then
    ok "${shell}: the built file is what 'completion ${shell}' prints"
  else
    fail "${shell}: ${!file_var} differs from 'completion ${shell}'"
  fi
done

# What each shell offers at the end of WORDS, sorted, one line.
zsh_offers() {
  timeout 20 zsh -f "${e2e_dir}/zsh_complete.zsh" "${work}/zsh" "$1" |
    LC_ALL=C sort -u | paste -sd' '
}
fish_offers() {
  # shellcheck disable=SC2016
  timeout 20 fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
    "${fish_file}" "$1" | cut -f1 | LC_ALL=C sort -u | paste -sd' '
}

# In ${work}, where file names are completed: one file.
cd "${work}"
: >targets.ethers
mkdir zsh
# zsh finds a completion by its file name in fpath, as installed.
cp "${zsh_file}" zsh/_qitong-wol

# WORDS | what is offered (sorted) | how: "is" the whole set, "has" among it
cases=(
  "qitong-wol s|scan send status|is"
  "qitong-wol completion |bash fish powershell zsh|is"
  "qitong-wol send --in|--interface --interval|is"
  "qitong-wol send --password|--password --password-file|is"
  "qitong-wol status --p|--parallel --port|is"
  "qitong-wol scan --r|--rate --reply-timeout --retries|is"
  "qitong-wol listen --n|--no-raw|is"
  "qitong-wol doctor --|--help --interface --json|is"
  "qitong-wol send --file targ|targets.ethers|is"
  "qitong-wol send -i |lo|has"
  "qitong-wol scan --interface |lo|has"
)

# The commands, as the top-level help lists them, and each one's long
# options as its --help lists them.
mapfile -t commands < <("${wol}" --help |
  sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
if [[ ${#commands[@]} -lt 7 ]]; then
  fail "the help lists ${#commands[@]} commands: ${commands[*]}"
fi
for command in "${commands[@]}"; do
  options=$("${wol}" "${command}" --help | sed -n '/^Options:/,$p' |
    grep -oE '(^|[ ,])--[a-z0-9][-a-z0-9]*' | sed -E 's/^[ ,]//' |
    LC_ALL=C sort -u | paste -sd' ')
  cases+=("qitong-wol ${command} --|${options}|is")
done

check_case() { # SHELL WORDS WANTED HOW
  local offered
  offered=$("$1_offers" "$2") || true
  case "$4" in
    is) [[ "${offered}" == "$3" ]] ;;
    has) [[ " ${offered} " == *" $3 "* ]] ;;
  esac && ok "$1: '$2': ${offered}" ||
    fail "$1: '$2': offers '${offered}', not $4 '$3'"
}

ran=no
if command -v zsh >/dev/null; then
  ran=yes
  if zsh -n "${zsh_file}"; then ok "zsh: parses"; else fail "zsh: does not parse"; fi
  for row in "${cases[@]}"; do
    IFS='|' read -r words wanted how <<<"${row}"
    check_case zsh "${words}" "${wanted}" "${how}"
  done
else
  echo "skip: zsh (not installed; scripts/deps test installs it)"
fi
if command -v fish >/dev/null; then
  ran=yes
  if fish --no-execute "${fish_file}"; then ok "fish: parses"; else fail "fish: does not parse"; fi
  for row in "${cases[@]}"; do
    IFS='|' read -r words wanted how <<<"${row}"
    check_case fish "${words}" "${wanted}" "${how}"
  done
else
  echo "skip: fish (not installed; scripts/deps test installs it)"
fi
[[ ${ran} == yes ]] || skip "neither zsh nor fish is installed"

summary cli_completions
