#!/usr/bin/env bash
# The host folders on a simulated segment (tests/e2e/segment.sh):
# XDG_CONFIG_HOME and QITONG_WOL_SYSTEM_HOSTS point into the scratch
# folder, so the machine's own /etc is never read or written. send NAME
# takes the line's MAC and destination (the user's folder before the
# system's) and is heard on the segment; a name found nowhere says where
# it was looked for; status NAME shows the line's MAC; status --group
# exits 0 all up, 1 any down, 2 for a group found nowhere; scan --save
# merges into a host file, keeping the user's lines, and says a line whose
# name now leads to another machine; a file it cannot read is refused
# before anything is sent.
#
#   tests/netns/run-in-netns-pair tests/e2e/host_files_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/lib/common.sh
source "${here}/lib/common.sh"
# shellcheck source=tests/e2e/segment.sh
source "${here}/segment.sh"

require_private_network pair
segment_create 4 # .101 to .103 up, .104 down

export XDG_CONFIG_HOME="${work}/config"
export QITONG_WOL_SYSTEM_HOSTS="${work}/system/hosts.d"
user_hosts="${XDG_CONFIG_HOME}/qitong-wol/hosts.d"
mkdir -p "${user_hosts}" "${QITONG_WOL_SYSTEM_HOSTS}"

run() {
  status=0
  "$@" >"${work}/out" 2>"${work}/err" || status=$?
  out="$(cat "${work}/out")"
  err="$(cat "${work}/err")"
}

mac1="$(segment_mac_of 192.0.2.101)"
mac2="$(segment_mac_of 192.0.2.102)"
mac3="$(segment_mac_of 192.0.2.103)"
mac4="$(segment_mac_of 192.0.2.104)"

# --- names: the user's folder first, then the system's, files by name.
cat >"${user_hosts}/office.txt" <<LINES
# where I sit
${mac1} desk 192.0.2.255
LINES
printf '%s\n' "${mac4} desk 203.0.113.255" "${mac2} tv 192.0.2.255:7" \
  "${mac3} 192.0.2.103" >"${QITONG_WOL_SYSTEM_HOSTS}/lab.txt"
# A host without a name: its address in the name column, as scan writes it.
printf '%s\n' "${mac1} 192.0.2.101 192.0.2.255" "192.0.2.102" \
  >"${QITONG_WOL_SYSTEM_HOSTS}/up.txt"
printf '%s\n' "${mac1} 192.0.2.101 192.0.2.255" "${mac4} 192.0.2.104 192.0.2.255" \
  >"${QITONG_WOL_SYSTEM_HOSTS}/mixed.txt"
# Not a host file: never read.
echo "${mac4} readme" >"${QITONG_WOL_SYSTEM_HOSTS}/README"

dry_run() { # NAME | ARGS | WANT
  # shellcheck disable=SC2086 # the row's arguments, split
  run "${wol}" send -n ${2}
  [[ ${status} -eq 0 && "${out}" == *"would send 102 bytes to ${3}"* ]] &&
    ok "$1" || fail "$1: ${status} ${err}"$'\n'"${out}"
}
each_case dry_run \
  "the user's line before the system's|desk|192.0.2.255:9 for ${mac1} (desk)" \
  "the line's port|tv|192.0.2.255:7 for ${mac2} (tv)" \
  "--to over the line's destination|desk --to 198.51.100.255|198.51.100.255:9 for ${mac1} (desk)"

run "${wol}" send -n readme
[[ ${status} -eq 2 && "${err}" == *"'readme' is not a MAC address"*"nor a host name in /etc/ethers, ${user_hosts}/*.txt, ${QITONG_WOL_SYSTEM_HOSTS}/*.txt" ]] &&
  ok "a name found nowhere: where it was looked for, exit 2" ||
  fail "found nowhere: ${status} ${err}"

segment_host 192.0.2.103 "${wol}" listen --json --no-raw -p 9 --once \
  --timeout 5 >"${work}/heard" 2>"${work}/listen.err" &
pids+=("$!")
listener=$!
wait_for_socket 5 "${listener}" udp "/proc/${SEGMENT_HOLDER[192.0.2.103]}/ns/net" ||
  true
run "${wol}" send desk
wait "${listener}" || true
[[ ${status} -eq 0 ]] && grep -q "\"mac\":\"${mac1}\"" "${work}/heard" &&
  ok "send NAME: heard on the segment for the line's MAC" ||
  fail "send desk: ${status} ${err}; heard $(cat "${work}/heard" "${work}/listen.err")"

run "${here}/with-hosts" "192.0.2.101 desk" "${wol}" status --json desk
[[ ${status} -eq 0 && "${out}" == *'"address":"192.0.2.101"'*"\"mac\":\"${mac1}\""* ]] &&
  ok "status NAME: the host file's MAC beside the resolver's address" ||
  fail "status desk: ${status} ${err} ${out}"

# --- groups.
group() { # NAME | GROUP | WANT_STATUS | WANT_STDERR_PART
  run "${wol}" status --group "$2"
  [[ ${status} -eq $3 && "${err}" == *"${4:-}"* ]] && ok "$1" ||
    fail "$1: ${status} ${err}"$'\n'"${out}"
}
each_case group \
  "--group: every host up, exit 0|up|0|" \
  "--group: one down, exit 1|mixed|1|" \
  "--group found nowhere: a usage error saying where|kitchen|2|--group 'kitchen': no such group (looked for ${user_hosts}/kitchen.txt, ${QITONG_WOL_SYSTEM_HOSTS}/kitchen.txt)"
run "${wol}" status --group mixed
grep -q "^192.0.2.104 .*down$" <<<"${out}" &&
  [[ "$(grep -c " up " <<<"${out}")" == 1 ]] &&
  ok "--group: each of the group's hosts probed" || fail "--group mixed: ${out}"

# --- scan --save: the user's file merged into, not overwritten.
saved="${work}/saved.txt"
cat >"${saved}" <<LINES
# my machines
${mac1} desk 10.9.9.255   # moved desks
02:de:ad:00:00:01 192.0.2.102 192.0.2.255
LINES
chmod 640 "${saved}"
inode="$(stat -c %i "${saved}")"
run "${wol}" scan --save "${saved}" 192.0.2.101 192.0.2.102 192.0.2.103
want="# my machines
${mac1} desk 192.0.2.255   # moved desks
02:de:ad:00:00:01 192.0.2.102 192.0.2.255
# qitong-wol scan, "
new_lines="${mac2} 192.0.2.102 192.0.2.255
${mac3} 192.0.2.103 192.0.2.255"
merged="$(cat "${saved}")"
[[ ${status} -eq 0 && "${merged}" == "${want}"* && "${merged}" == *"${new_lines}" ]] &&
  [[ "$(grep -c . "${saved}")" == 6 ]] &&
  ok "--save: the user's lines kept, the known MAC's destination taken, new ones added" ||
  fail "--save: ${status} ${err}"$'\n'"${merged}"
[[ "${err}" == *"${saved}:3: 192.0.2.102 (02:de:ad:00:00:01) resolves to 192.0.2.102, where ${mac2} answers now"* &&
   "${err}" == *"${saved}: 2 added, 1 updated" ]] &&
  ok "--save: a line whose name leads to another machine said, and the counts" ||
  fail "--save stderr: ${err}"
[[ "$(stat -c %a "${saved}")" == 640 && "$(stat -c %i "${saved}")" != "${inode}" ]] &&
  [[ -z "$(find "${work}" -maxdepth 1 -name 'saved.txt.*')" ]] &&
  ok "--save: replaced by a rename, its mode kept, nothing left beside it" ||
  fail "--save: mode $(stat -c %a "${saved}"), $(ls "${work}")"
before="$(cat "${saved}")"
run "${wol}" scan --save "${saved}" 192.0.2.101 192.0.2.102 192.0.2.103
[[ ${status} -eq 0 && "$(cat "${saved}")" == "${before}" &&
   "${err}" == *"${saved}: 0 added, 0 updated" ]] &&
  ok "--save again: nothing to change, the file as it was" ||
  fail "--save again: ${status} ${err}"$'\n'"$(cat "${saved}")"

echo "02:00:00:00:00 broken" >"${work}/broken.txt"
run "${wol}" scan --save "${work}/broken.txt" 192.0.2.101
[[ ${status} -eq 2 && "${err}" == "qitong-wol: ${work}/broken.txt:1: '02:00:00:00:00' is not a MAC address"* &&
   -z "${out}" && "$(cat "${work}/broken.txt")" == "02:00:00:00:00 broken" ]] &&
  ok "--save into a file with errors: refused before the scan, the file left" ||
  fail "--save broken: ${status} ${err} ${out}"

run "${wol}" scan --save - 192.0.2.101
[[ ${status} -eq 2 && "${err}" == "qitong-wol: --save merges into a file, not standard output: give its path" && -z "${out}" ]] &&
  ok "--save -: refused, nothing scanned" || fail "--save -: ${status} ${err} ${out}"

summary host_files_e2e
