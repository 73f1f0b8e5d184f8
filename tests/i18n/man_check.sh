#!/usr/bin/env bash
# Every manual page, English and translated, renders as man shows it with
# nothing said: no groff warning (a line it cannot break, an unknown
# request), in a UTF-8 terminal 80 columns wide.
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
exit $((failures > 0))
