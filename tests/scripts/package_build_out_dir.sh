#!/usr/bin/env bash
# scripts/package-build's OUT_DIR: it builds into a missing or empty folder,
# clears only what its own earlier run left there, and refuses a folder
# holding anything else (the tree itself, a home folder) without removing a
# thing. dpkg-buildpackage and blhc are stand-ins that take a second, run on
# a copy of the tree: nothing here builds a package or needs root.
#
#   package_build_out_dir.sh REPOSITORY
set -euo pipefail

repo=$(realpath "$1")
# A work folder, ok, fail and skip.
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
git -C "${repo}" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "${repo} is not a git checkout"
require_command dpkg-parsechangelog "no dpkg-parsechangelog (dpkg-dev)"

# A copy of the tree, a git checkout of its own: whatever the script does
# to its folder, it does to the copy.
tree=${work}/tree
mkdir -p "${tree}"
git -C "${repo}" ls-files -z | (cd "${repo}" && tar -c --null -T -) |
  tar -x -C "${tree}"
git -C "${tree}" init -q && git -C "${tree}" add -A

# The stand-ins: the build leaves three files beside the source tree, or
# fails when STUB_FAIL is set.
stubs=${work}/stubs
mkdir -p "${stubs}"
cat >"${stubs}/dpkg-buildpackage" <<'STUB'
#!/bin/sh
[ -z "${STUB_FAIL:-}" ] || { echo "stub: failing as asked"; exit 1; }
for f in q_1_amd64.deb q_1_amd64.changes q_1.dsc; do echo "$f" >"../$f"; done
STUB
printf '#!/bin/sh\nexit 0\n' >"${stubs}/blhc"
chmod +x "${stubs}"/*
build() { # OUT_DIR [ENV...]: runs the copy's script, sets ${status}
  local out=$1
  shift
  status=0
  env PATH="${stubs}:${PATH}" "$@" "${tree}/scripts/package-build" "${out}" \
    >"${work}/log" 2>&1 || status=$?
}
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
# A folder holding what the script did not make: refused, left as it was.
expect_refused_untouched() { # NAME OUT_DIR
  local before
  before=$(listing "$2")
  build "$2"
  [[ ${status} -eq 2 && $(listing "$2") == "${before}" ]] &&
    ok "$1: status 2, nothing removed or added" ||
    fail "$1: status ${status}, now: $(listing "$2")"
}

# --- folders it must refuse, leaving them as they were
build "${tree}"
[[ ${status} -eq 2 ]] || fail "OUT_DIR = the tree: status ${status}, not 2"
[[ -f ${tree}/CMakeLists.txt && -f ${tree}/scripts/package-build ]] &&
  ok "OUT_DIR = the tree itself: refused, the tree is whole" ||
  fail "OUT_DIR = the tree: the tree lost files"

home=${work}/home
mkdir -p "${home}/.ssh"
echo key >"${home}/.ssh/id"
echo notes >"${home}/notes.txt"
expect_refused_untouched "a folder of someone's files" "${home}"
grep -q "did not make: .ssh notes.txt" "${work}/log" ||
  fail "the refusal does not name the foreign files: $(cat "${work}/log")"

echo plain >"${work}/a-file"
build "${work}/a-file"
[[ ${status} -eq 2 && $(cat "${work}/a-file") == plain ]] &&
  ok "OUT_DIR a file: refused" || fail "OUT_DIR a file: status ${status}"

status=0
"${tree}/scripts/package-build" "${work}/one" "${work}/two" >/dev/null 2>&1 ||
  status=$?
[[ ${status} -eq 2 && ! -e ${work}/one ]] && ok "two arguments: usage, status 2" ||
  fail "two arguments: status ${status}"

# --- a fresh folder, a failed run, runs again into the same folder
out=${work}/deb
build "${out}" STUB_FAIL=1
[[ ${status} -eq 1 && -d ${out}/src && -f ${out}/build.log ]] &&
  ok "a failed build leaves its source tree and log" ||
  fail "a failed build: status ${status}, left: $(listing "${out}")"

build "${out}"
expected="./.package-build ./build.log ./q_1.dsc ./q_1_amd64.changes ./q_1_amd64.deb "
[[ ${status} -eq 0 && $(listing "${out}") == "${expected}" ]] &&
  ok "after a failed run: builds, keeps the packages, the log and their list" ||
  fail "after a failed run: status ${status}, left: $(listing "${out}") ($(tail -3 "${work}/log"))"

# What package-qa adds joins the list; the next run clears it.
mkdir "${out}/autopkgtest" && echo log >"${out}/autopkgtest.log"
printf '%s\n' autopkgtest autopkgtest.log >>"${out}/.package-build"
build "${out}"
[[ ${status} -eq 0 && $(listing "${out}") == "${expected}" ]] &&
  ok "again into its own folder: what it listed is replaced" ||
  fail "again: status ${status}, left: $(listing "${out}")"

# A list naming what lies outside the folder reaches nothing there.
echo "victim" >"${work}/victim"
printf '%s\n' ../victim "${work}/victim" . .. >>"${out}/.package-build"
build "${out}"
[[ ${status} -eq 0 && -f ${work}/victim ]] &&
  ok "a list naming ../victim or a full path removes nothing outside" ||
  fail "a list reaching outside: status ${status}, victim: $(ls "${work}")"

echo mine >"${out}/mine.txt"
expect_refused_untouched "its folder with a file it did not make (mine.txt)" "${out}"

summary package_build_out_dir
