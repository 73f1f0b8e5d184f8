#!/usr/bin/env bash
# Every manual page, English and translated, renders as man shows it with
# nothing said: no groff warning (a line it cannot break, an unknown
# request), in a UTF-8 terminal 80 columns wide. And a translated page
# (packaging/LANG/PAGE) keeps its English original's sections and every
# option the original names in bold, with no space beside its full-width
# punctuation.
# Usage: man_check.sh SOURCE_DIR
set -euo pipefail
command -v man >/dev/null || { echo "SKIPPED: no man on this machine"; exit 77; }
shopt -s nullglob
failures=0
for page in "$1"/packaging/*.1 "$1"/packaging/*/*.1; do
  said="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 \
    -l "${page}" 2>&1 >/dev/null)" || said="${said:-man failed}"
  if [[ -n "${said}" ]]; then
    echo "FAIL: ${page#"$1/"}: ${said}" >&2
    failures=$((failures + 1))
  else
    echo "ok: ${page#"$1/"}"
  fi
done

# The options of a page's bold text (.B and its kin), as typed: --json, -f.
bold_options() {
  sed -nE 's/\\f[BIRP]/ /g; /^\.(B|BR|RB|BI|IB) /p' "$1" |
    grep -oE '[^-[:alnum:]\\]\\-(\\-)?[[:alnum:]]+(\\-[[:alnum:]]+)*' |
    sed -E 's/^.//; s/\\-/-/g' | LC_ALL=C sort -u
}
for page in "$1"/packaging/*/*.1; do
  name=${page#"$1/"}
  original=$1/packaging/${page##*/}
  if [[ ! -f ${original} ]]; then
    echo "FAIL: ${name}: no English original packaging/${page##*/}" >&2
    failures=$((failures + 1))
    continue
  fi
  faults=()
  sections=$(grep -c '^\.SH' "${page}") || true
  original_sections=$(grep -c '^\.SH' "${original}") || true
  [[ ${sections} -eq ${original_sections} ]] ||
    faults+=("${sections} sections, the original ${original_sections}")
  while read -r option; do
    faults+=("does not name ${option} in bold, as the original does")
  done < <(LC_ALL=C comm -23 <(bold_options "${original}") <(bold_options "${page}"))
  # Chinese has no spaces between sentences: a source line's end left
  # without \: \c shows as one after full-width punctuation.
  while read -r line; do
    faults+=("a space beside full-width punctuation: ${line}")
  done < <(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man -E UTF-8 -l "${page}" |
    LC_ALL=C.UTF-8 grep -E '[。，；：、）”] +[^ ]|[^ （] +[（“]' | sed -E 's/^ +//')
  for fault in "${faults[@]}"; do echo "FAIL: ${name}: ${fault}" >&2; done
  if [[ ${#faults[@]} -gt 0 ]]; then
    failures=$((failures + 1))
  else
    echo "ok: ${name}: the original's ${sections} sections and bold options"
  fi
done
exit $((failures > 0))
