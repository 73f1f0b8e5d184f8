#!/usr/bin/env bash
# The catalogues against the sources: po/qitong-wol.pot holds every marked
# text and nothing else (a fresh xgettext run agrees), and each po/LANG.po
# translates all of them, nothing fuzzy, nothing obsolete, as msgfmt
# --check sees it. Fix: po/update, then translate what it marked.
# Usage: po_check.sh SOURCE_DIR
set -euo pipefail
src="$1"
# A work folder, ok and fail; msgfmt's statistics read in English.
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"

"${src}/po/update" --pot "${work}/fresh.pot"
pot="${src}/po/qitong-wol.pot"
msgcmp --use-untranslated "${work}/fresh.pot" "${pot}" ||
  fail "po/qitong-wol.pot has texts the sources no longer mark: run po/update"
msgcmp --use-untranslated "${pot}" "${work}/fresh.pot" ||
  fail "the sources mark texts po/qitong-wol.pot lacks: run po/update"

for po in "${src}"/po/*.po; do
  name="${po#"${src}/"}"
  before=${failures}
  msgcmp "${po}" "${work}/fresh.pot" || fail "${name} leaves texts untranslated"
  stats="$(msgfmt --check --statistics -o /dev/null "${po}" 2>&1)" ||
    fail "${name}: msgfmt --check: ${stats}"
  [[ "${stats}" =~ ^[0-9]+\ translated\ messages?\.$ ]] ||
    fail "${name}: ${stats}"
  obsolete="$(msgattrib --only-obsolete --no-wrap "${po}" | grep -c '^#~ msgid' || true)"
  [[ "${obsolete}" -eq 0 ]] || fail "${name}: ${obsolete} obsolete entries"
  [[ ${failures} -eq ${before} ]] && ok "${name}: ${stats}"
done
summary po_check
