#!/usr/bin/env bash
# contrib/ansible/examples/scan_to_inventory.py on made-up scans: a name
# from a reverse lookup becomes an inventory host name only when it is a
# plain host name that the inventory it joins does not have; otherwise the
# machine is named by its address. Sends nothing.
#
#   tests/e2e/scan_to_inventory_check.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "${here}/../.." && pwd)"
script="${source_dir}/contrib/ansible/examples/scan_to_inventory.py"
examples="${source_dir}/contrib/ansible/examples/inventory.yml"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/lib/common.sh"
require_command python3
export HOME="${work}" ANSIBLE_LOCAL_TEMP="${work}/tmp" ANSIBLE_NOCOLOR=1
: >"${work}/ansible.cfg"
export ANSIBLE_CONFIG="${work}/ansible.cfg"
unset ANSIBLE_INVENTORY

scanned() { # NAME ADDRESS: one line of scan --json (NAME: a JSON value)
  echo '{"address":"'"$2"'","broadcast":"192.0.2.255","conflict":false,"interface":"qw0","mac":"02:00:00:00:00:'"${2##*.}"'","name":'"$1"'}'
}
# The host names of the output and their ansible_host, as "NAME=ADDRESS ...".
names_of() {
  python3 -c '
import re, sys
text = sys.stdin.read()
pairs = re.findall(r"^            (\"[^\n]*\"):\n              ansible_host: (\"[^\"]*\")", text, re.M)
import json
print(" ".join("%s=%s" % (json.loads(n), json.loads(a)) for n, a in pairs))'
}

hostile='"{{7*191}}{{lookup(\"pipe\",\"echo pwned-by-scan\")}}"'
# The script run on a scan of hosts named NAMES (JSON, ";" between),
# 192.0.2.7 and on: the host names and addresses of the inventory it writes.
inventory_case() { # NAME ARGS(before GROUP SENDER) ENV NAMES WANT
  local name="$1" args="$2" env="$3" json="$4" want="$5" address=7 input=""
  local -a values
  IFS=';' read -r -a values <<<"${json# }"
  for value in "${values[@]}"; do
    input+="$(scanned "${value}" "192.0.2.${address}")"$'\n'
    address=$((address + 1))
  done
  status=0
  # shellcheck disable=SC2086
  got="$(env ${env} python3 "${script}" ${args} segment_z sender-z <<<"${input}" \
    2>"${work}/err" | names_of)" || status=$?
  [[ ${status} -eq 0 && "${got}" == "${want}" ]] && ok "${name}" ||
    fail "${name}: status ${status}: '${got}' $(cat "${work}/err")"
}
cases=(
  # NAME | ARGS (before GROUP SENDER) | ENV | SCAN NAMES (JSON, ";" between) | WANT
  "a plain name is kept||| \"lab-pc7.example\"|lab-pc7.example=192.0.2.7"
  "a template in a name: the address||| ${hostile}|192.0.2.7=192.0.2.7"
  "a name with a blank or a newline: the address||| \"pc 7\"|192.0.2.7=192.0.2.7"
  "a name with a control byte: the address||| \"pc7\\n\"|192.0.2.7=192.0.2.7"
  "no name: the address||| null|192.0.2.7=192.0.2.7"
  "a name of the -i inventory: the address|-i ${examples}|| \"sender-a\"|192.0.2.7=192.0.2.7"
  "a group's name of the -i inventory: the address|-i ${examples}|| \"segment_b\"|192.0.2.7=192.0.2.7"
  "a name of ANSIBLE_INVENTORY's: the address||ANSIBLE_INVENTORY=${examples}| \"pc-a1\"|192.0.2.7=192.0.2.7"
  "the sender's name: the address||| \"sender-z\"|192.0.2.7=192.0.2.7"
  "a name twice: the second by its address||| \"pc7.lab\";\"pc7.lab\"|pc7.lab=192.0.2.7 192.0.2.8=192.0.2.8"
)
each_case inventory_case "${cases[@]}"

# Without ansible-inventory: the files are read as they can be, INI too.
mkdir -p "${work}/bin"
# The interpreter itself: a python3 on PATH may be a shell script.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "${work}/bin/python3"
printf '[lab]\nlab-pc7.example ansible_host=192.0.2.99\n' >"${work}/lab.ini"
got="$(PATH="${work}/bin" python3 "${script}" -i "${work}/lab.ini" segment_z sender-z \
  <<<"$(scanned '"lab-pc7.example"' 192.0.2.7)" 2>"${work}/err" | names_of)" || true
[[ "${got}" == "192.0.2.7=192.0.2.7" ]] &&
  ok "without ansible-inventory: a name of an INI inventory is not reused" ||
  fail "INI without ansible-inventory: '${got}' $(cat "${work}/err")"

# What Ansible makes of a hostile scan: the template is never evaluated.
if command -v ansible >/dev/null; then
  python3 "${script}" segment_z sender-z <<<"$(scanned "${hostile}" 192.0.2.7)" \
    >"${work}/scanned.yml" 2>/dev/null
  shown="$(ansible all -i "${work}/scanned.yml" -c local -m debug \
    -a 'msg={{ inventory_hostname }}' 2>&1)" || true
  [[ "${shown}" == *'"msg": "192.0.2.7"'* && "${shown}" != *pwned-by-scan* &&
    "${shown}" != *1337* ]] &&
    ok "ansible prints the address, and runs nothing of the name" ||
    fail "ansible with the scanned inventory: ${shown}"
else
  echo "skip: ansible not found"
fi

summary scan_to_inventory_check
