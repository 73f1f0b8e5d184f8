#!/usr/bin/env bash
# The qitong.wol collection driven by ansible-playbook over real ssh, in a
# network of private namespaces: a controller behind a router, two routed
# segments, each with a sender host running sshd and "sleeping machines"
# (qitong-wol listen --once on a link with no address yet; what it hears
# wakes it: the address comes up and it answers ICMP echo). Runs the
# README's example playbook and inventory from contrib/ansible.
#
#   tests/e2e/ansible_fleet_e2e.sh QITONG_WOL
#
#   controller 203.0.113.2 --- 203.0.113.1 router 192.0.2.1      (bridge a)
#                                                 198.51.100.1   (bridge b)
#   segment a: sender-a 192.0.2.10, pc-a1, pc-a2, a monitor
#   segment b: sender-b 198.51.100.10, pc-b1, a monitor
#
# Skips (77) with the reason where root, namespaces, sshd or Ansible are
# missing; never sends outside the namespaces it made, and refuses (70)
# to run anywhere but in fresh ones.
set -euo pipefail

readonly kSkip=77
readonly kRefused=70
skip() {
  echo "SKIPPED: $*"
  exit "${kSkip}"
}
refuse() {
  echo "ansible_fleet_e2e: refusing: $*" >&2
  exit "${kRefused}"
}
links() {
  ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }' | sort |
    tr '\n' ' '
}

if [[ "${1:-}" != --inside ]]; then
  [[ $# -eq 1 ]] || { echo "usage: $0 QITONG_WOL" >&2; exit 2; }
  [[ $(id -u) -eq 0 ]] || skip "needs root to make network namespaces and run sshd"
  for tool in unshare nsenter ip python3 ansible-playbook ansible-doc ssh ssh-keygen; do
    command -v "${tool}" >/dev/null 2>&1 ||
      skip "${tool} not found (scripts/deps ansible installs it)"
  done
  [[ -x /usr/sbin/sshd ]] || skip "/usr/sbin/sshd not found (openssh-server)"
  outer="$(readlink /proc/self/ns/net 2>/dev/null)" ||
    skip "cannot read /proc/self/ns/net"
  if ! why="$(unshare --net true 2>&1)"; then
    skip "cannot create a network namespace: ${why:-unshare failed}"
  fi
  wol="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  exec unshare --net -- "${BASH}" "$0" --inside "${outer}" "${wol}"
fi

# --- inside: this namespace is the controller
outer="$2"
wol="$3"
here="$(readlink /proc/self/ns/net)"
[[ -n "${outer}" && "${here}" != "${outer}" ]] ||
  refuse "still in the caller's network namespace"
if init="$(readlink /proc/1/ns/net 2>/dev/null)" && [[ "${here}" == "${init}" ]]; then
  refuse "in the initial network namespace"
fi
[[ "$(links)" == "lo " ]] || refuse "not a fresh namespace ($(links))"

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/e2e/lib/common.sh
source "${source_dir}/tests/e2e/lib/common.sh"

# One namespace a host, each held by a sleeping process of its own.
declare -A ns nspid
for name in router sender-a sender-b pc-a1 pc-a2 pc-b1 mon-a mon-b; do
  unshare --net -- sleep 3600 &
  pids+=($!)
  nspid[${name}]=$!
  ns[${name}]="/proc/$!/ns/net"
done
seen=" ${here} ${outer} "
for name in "${!ns[@]}"; do
  for _ in $(seq 200); do
    id="$(readlink "${ns[${name}]}" 2>/dev/null)" || id=""
    [[ -n "${id}" && "${id}" != "${here}" ]] && break
    sleep 0.01
  done
  [[ -n "${id}" && "${seen}" != *" ${id} "* ]] ||
    refuse "the namespace of ${name} is not a fresh one of its own"
  seen+="${id} "
  [[ "$(nsenter --net="${ns[${name}]}" bash -c "$(declare -f links); links")" == "lo " ]] ||
    refuse "the namespace of ${name} is not fresh"
done
on() { # HOST COMMAND...
  local host="$1"
  shift
  nsenter --net="${ns[${host}]}" "$@"
}
# exec: started with &, the process in ${pids} is the program itself.
on_bg() { # HOST COMMAND...
  local host="$1"
  shift
  exec nsenter --net="${ns[${host}]}" "$@"
}

# The router: one bridge a segment, forwarding between them and the
# controller (a broadcast stays on its segment).
ip link set lo up
on router ip link set lo up
on router sysctl -qw net.ipv4.ip_forward=1 || skip "cannot enable forwarding"
ip link add ctl0 type veth peer name r-ctl netns "${nspid[router]}" ||
  skip "cannot create a veth pair (no veth support?)"
ip addr add 203.0.113.2/24 dev ctl0 && ip link set ctl0 up &&
  ip route add default via 203.0.113.1 || skip "cannot address the controller"
on router ip addr add 203.0.113.1/24 dev r-ctl
on router ip link set r-ctl up
for segment in a b; do
  on router ip link add "br-${segment}" type bridge || skip "no bridge support"
  on router ip link set "br-${segment}" up
done
on router ip addr add 192.0.2.1/24 dev br-a
on router ip addr add 198.51.100.1/24 dev br-b
plug() { # HOST SEGMENT [MAC]
  local port="p-$1"
  on router ip link add "${port}" type veth peer name eth0 \
    netns "${nspid[$1]}" || skip "cannot create a veth pair"
  on router ip link set "${port}" master "br-$2" up
  [[ -z "${3:-}" ]] || on "$1" ip link set eth0 address "$3"
  on "$1" ip link set lo up
  on "$1" ip link set eth0 up
}
plug sender-a a && plug sender-b b
on sender-a ip addr add 192.0.2.10/24 dev eth0
on sender-a ip route add default via 192.0.2.1
on sender-b ip addr add 198.51.100.10/24 dev eth0
on sender-b ip route add default via 198.51.100.1
plug pc-a1 a 02:00:c0:00:02:15 && plug pc-a2 a 02:00:c0:00:02:16
plug pc-b1 b 02:00:c6:33:64:15
plug mon-a a && plug mon-b b
[[ "$(links)" == "ctl0 lo " ]] || refuse "unexpected links here: $(links)"

# --- sshd on each sender, with a throwaway host key and client key
mkdir -p "${work}/home" "${work}/tmp"
chmod 700 "${work}"
ssh-keygen -q -t ed25519 -N '' -f "${work}/host_key"
ssh-keygen -q -t ed25519 -N '' -f "${work}/id"
cp "${work}/id.pub" "${work}/authorized_keys"
# sshd's privilege separation directory, as its service would make it.
[[ -d /run/sshd ]] || mkdir -m 0755 /run/sshd
declare -A sshd_pid
start_sshd() { # HOST ADDRESS
  cat >"${work}/sshd-$1.conf" <<CONF
ListenAddress $2:22
HostKey ${work}/host_key
PidFile none
AuthorizedKeysFile ${work}/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
CONF
  on_bg "$1" /usr/sbin/sshd -D -e -f "${work}/sshd-$1.conf" 2>"${work}/sshd-$1.log" &
  sshd_pid[$1]=$!
  pids+=($!)
}
start_sshd sender-a 192.0.2.10
start_sshd sender-b 198.51.100.10
for host in sender-a:192.0.2.10 sender-b:198.51.100.10; do
  wait_for 5 on "${host%%:*}" bash -c "exec 3<>/dev/tcp/${host#*:}/22" ||
    fail "${host%%:*}'s sshd does not answer"
done

# The connection settings the example inventory leaves to its user.
cat >"${work}/connection.yml" <<YAML
all:
  vars:
    ansible_user: root
    ansible_ssh_private_key_file: ${work}/id
    ansible_python_interpreter: /usr/bin/python3
YAML
export HOME="${work}/home"
export ANSIBLE_LOCAL_TEMP="${work}/tmp" ANSIBLE_REMOTE_TMP="${work}/remote-tmp"
export ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_PIPELINING=True
# No shared connections: none outlives a run, so a stopped sshd is seen.
export ANSIBLE_SSH_ARGS="-F /dev/null -o UserKnownHostsFile=/dev/null -o ConnectTimeout=5 -o ControlMaster=no -o IdentitiesOnly=yes"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=False
export ANSIBLE_CONFIG="${source_dir}/contrib/ansible/ansible.cfg"
export ANSIBLE_COLLECTIONS_PATH="${source_dir}/contrib/ansible"

# Runs the README's example with the arguments; ${status}, and in
# ${work}/results one line a task and host (tests/e2e/ansible/results.py).
export ANSIBLE_CALLBACK_PLUGINS="${source_dir}/tests/e2e/ansible"
export ANSIBLE_CALLBACKS_ENABLED=results
playbook() {
  status=0
  : >"${work}/results"
  (cd "${source_dir}/contrib/ansible" &&
    QITONG_ANSIBLE_RESULTS="${work}/results" ansible-playbook \
      -i examples/inventory.yml -i "${work}/connection.yml" \
      -e "qitong_wol=${wol}" -e wol_wait_timeout=20 "$@" examples/wake.yml) \
    >"${work}/play.out" 2>&1 || status=$?
}
result() { grep -F "$1|$2|" "${work}/results" | cut -d'|' -f3- || true; }
new_lines() { tail -n +$(($2 + 1)) "$1"; }
count() { grep -c . "$1" 2>/dev/null || true; }

# --- the collection's own checks: its documentation, and ansible-lint
for module in wake status; do
  if doc="$(ansible-doc -t module "qitong.wol.${module}" 2>&1)" &&
    [[ "${doc}" == *"qitong-wol"* && "${doc}" != *ERROR* ]]; then
    ok "ansible-doc shows qitong.wol.${module}"
  else
    fail "ansible-doc qitong.wol.${module}: ${doc}"
  fi
done
if command -v ansible-lint >/dev/null; then
  if lint="$(cd "${source_dir}/contrib/ansible" &&
    ansible-lint --offline --nocolor 2>&1)"; then
    ok "ansible-lint passes the collection and the example playbook"
  else
    fail "ansible-lint: ${lint}"
  fi
else
  echo "skip: ansible-lint (not installed)"
fi

# --- the sleeping machines and a monitor on each segment
# A machine wakes once its listen has heard its packet: its address comes
# up, and it answers ICMP echo.
machines=(pc-a1:02:00:c0:00:02:15:192.0.2.21:192.0.2.1
  pc-a2:02:00:c0:00:02:16:192.0.2.22:192.0.2.1
  pc-b1:02:00:c6:33:64:15:198.51.100.21:198.51.100.1)
for machine in "${machines[@]}"; do
  IFS=: read -r name m1 m2 m3 m4 m5 m6 address gateway <<<"${machine}"
  on_bg "${name}" "${wol}" listen --once --json --timeout 120 \
    --mac "${m1}:${m2}:${m3}:${m4}:${m5}:${m6}" \
    >"${work}/heard-${name}" 2>"${work}/heard-${name}.err" &
  pids+=($!)
done
(
  declare -A up=()
  while ((${#up[@]} < ${#machines[@]})); do
    for machine in "${machines[@]}"; do
      IFS=: read -r name _ _ _ _ _ _ address gateway <<<"${machine}"
      if [[ -z "${up[${name}]:-}" && -s "${work}/heard-${name}" ]]; then
        on "${name}" ip addr add "${address}/24" dev eth0
        on "${name}" ip route add default via "${gateway}"
        up[${name}]=1
      fi
    done
    sleep 0.1
  done
) &
pids+=($!)
for segment in a b; do
  on_bg "mon-${segment}" "${wol}" listen --json --timeout 240 \
    >"${work}/mon-${segment}" 2>&1 &
  pids+=($!)
done
sleep 0.5

# --- check mode: what would be sent, and nothing is
playbook --check
if [[ ${status} -eq 0 &&
  "$(result Send pc-a1)" == "changed|would-send 02:00:c0:00:02:15 255.255.255.255:9 102" &&
  "$(result Send pc-b1)" == "changed|would-send 02:00:c6:33:64:15 255.255.255.255:9 102" &&
  "$(result Wait pc-a2)" == "skipped|"* ]]; then
  ok "check mode: each machine's would-send, no wait"
else
  fail "check mode: status ${status}: $(cat "${work}/results" "${work}/play.out")"
fi
[[ "$(result The pc-a2)" == "ok|pc-a2: would send 102 bytes to 255.255.255.255 from sender-a" ]] &&
  ok "check mode: the result per machine" ||
  fail "check mode's result: $(result The pc-a2)"
sleep 0.3
[[ ! -s "${work}/mon-a" && ! -s "${work}/mon-b" && ! -s "${work}/heard-pc-a1" ]] &&
  ok "check mode sends nothing" ||
  fail "check mode sent: $(cat "${work}/mon-a" "${work}/mon-b")"

# A targets file on the sender, repeats and a password, ad hoc: the
# password stays out of what Ansible shows, and out of qitong-wol's command
# line (which every user of the sender can read); a wrapper keeps it.
printf '02:00:c0:00:02:15 pc-a1 192.0.2.255\n02:00:c0:00:02:16\n' >"${work}/lab.txt"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/argv"\nexec "%s" "$@"\n' \
  "${work}" "${wol}" >"${work}/wol-argv"
chmod +x "${work}/wol-argv"
status=0
(cd "${source_dir}/contrib/ansible" &&
  ansible sender-a --check -i examples/inventory.yml -i "${work}/connection.yml" \
    -m qitong.wol.wake -a "file=${work}/lab.txt count=2 password=192.0.2.7 binary=${work}/wol-argv") \
  >"${work}/adhoc.out" 2>&1 || status=$?
[[ -s "${work}/argv" && "$(cat "${work}/argv")" != *192.0.2.7* ]] &&
  ok "the password is not on qitong-wol's command line" ||
  fail "qitong-wol's command line: $(cat "${work}/argv" 2>&1)"
summary_of() {
  python3 -c 'import json, re, sys
text = open(sys.argv[1]).read()
r = json.loads(text[text.index("{"):])
print(r["changed"], " ".join("%s %s:%s %s %s" % (d["mac"], d["address"], d["port"],
      d["bytes"], d["round"]) for d in r["datagrams"]))' "$1" 2>&1
}
[[ ${status} -eq 0 && "$(summary_of "${work}/adhoc.out")" == "True 02:00:c0:00:02:15 192.0.2.255:9 106 1 02:00:c0:00:02:16 255.255.255.255:9 106 1 02:00:c0:00:02:15 192.0.2.255:9 106 2 02:00:c0:00:02:16 255.255.255.255:9 106 2" &&
  "$(cat "${work}/adhoc.out")" != *192.0.2.7* ]] &&
  ok "wake with a targets file, --count and a password that is not shown" ||
  fail "ad hoc wake: status ${status}: $(cat "${work}/adhoc.out")"

# A password that is refused, with newlines no_log does not know of: the
# failure says why, without the value.
status=0
(cd "${source_dir}/contrib/ansible" &&
  ansible sender-a --check -i examples/inventory.yml -i "${work}/connection.yml" \
    -m qitong.wol.wake -a '{"file": "'"${work}"'/lab.txt", "password": "10.20.30.40\n\n", "binary": "'"${wol}"'"}') \
  >"${work}/adhoc-bad.out" 2>&1 || status=$?
[[ ${status} -ne 0 && "$(cat "${work}/adhoc-bad.out")" == *"the password is neither"* &&
  "$(cat "${work}/adhoc-bad.out")" != *10.20.30.40* ]] &&
  ok "a refused password is not shown" ||
  fail "refused password: status ${status}: $(cat "${work}/adhoc-bad.out")"

# status with port and wait: only an accepted connection ends the wait by
# default (nothing listens on sender-a's port 9: a reset, which a firewall
# could forge); accepted_only=false takes the refusal.
for row in "default|1|--accepted-only" "accepted_only=false|0|"; do
  IFS='|' read -r extra want_rc want_flag <<<"${row}"
  [[ "${extra}" == default ]] && extra=""
  : >"${work}/argv"
  status=0
  (cd "${source_dir}/contrib/ansible" &&
    ansible sender-a -i examples/inventory.yml -i "${work}/connection.yml" \
      -m qitong.wol.status -a "host=192.0.2.10 port=9 wait=true timeout=2 ${extra} binary=${work}/wol-argv") \
    >"${work}/adhoc-status.out" 2>&1 || status=$?
  if [[ $((status != 0)) -eq ${want_rc} &&
    ( -z "${want_flag}" && "$(cat "${work}/argv")" != *--accepted-only* ||
      -n "${want_flag}" && "$(cat "${work}/argv")" == *--accepted-only* ) ]]; then
    ok "status wait port, ${extra:-by default}: $([[ ${want_rc} -eq 1 ]] && echo "a refusal does not end it" || echo "a refusal is up")"
  else
    fail "status wait port ${extra}: status ${status}: $(cat "${work}/argv" "${work}/adhoc-status.out")"
  fi
done

# --- the play: every machine woken from its own segment, then up
start=$(date +%s%N)
playbook
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ ${status} -eq 0 ]]; then
  ok "the play wakes every machine and waits until each answers (${elapsed_ms} ms)"
else
  fail "the play: status ${status}: $(cat "${work}/results" "${work}/play.out")"
fi
for host in pc-a1:02:00:c0:00:02:15:192.0.2.10:a pc-a2:02:00:c0:00:02:16:192.0.2.10:a \
  pc-b1:02:00:c6:33:64:15:198.51.100.10:b; do
  IFS=: read -r name m1 m2 m3 m4 m5 m6 from segment <<<"${host}"
  mac="${m1}:${m2}:${m3}:${m4}:${m5}:${m6}"
  heard="$(cat "${work}/heard-${name}" 2>/dev/null || true)"
  [[ "$(result Send "${name}")" == "changed|sent ${mac} 255.255.255.255:9 102" &&
    "${heard}" == *"\"from\":\"${from}\""* && "${heard}" == *"\"mac\":\"${mac}\""* &&
    "${heard}" == *'"kind":"well-formed"'* ]] &&
    ok "${name} heard its packet from sender-${segment} (${from})" ||
    fail "${name}: sent '$(result Send "${name}")', heard '${heard}'"
  [[ "$(result The "${name}")" == "ok|${name}: woken from sender-${segment} and up, answering in "*" ms" ]] &&
    ok "${name}: up, said in the result per machine" ||
    fail "${name}'s result: $(result The "${name}")"
done
# Each segment carried its own machines' packets only, from its own sender.
segment_saw() { # FILE: "MAC FROM" a packet, sorted
  python3 -c 'import json, sys
for line in open(sys.argv[1]):
    p = json.loads(line)
    print(p["mac"], p["from"])' "$1" | sort | uniq -c | awk '{print $2, $3, $1}'
}
saw_a="$(segment_saw "${work}/mon-a")"
saw_b="$(segment_saw "${work}/mon-b")"
[[ "${saw_a}" == $'02:00:c0:00:02:15 192.0.2.10 1\n02:00:c0:00:02:16 192.0.2.10 1' &&
  "${saw_b}" == "02:00:c6:33:64:15 198.51.100.10 1" ]] &&
  ok "each segment saw one packet a machine of its own, none of the other's" ||
  fail "segment a saw '${saw_a}', segment b saw '${saw_b}'"

# --- host variables from a scan of segment a, now that its machines are on
on sender-a "${wol}" scan --json 192.0.2.0/24 2>"${work}/scan.err" |
  "${source_dir}/contrib/ansible/examples/scan_to_inventory.py" segment_a sender-a \
    >"${work}/scanned.yml" 2>>"${work}/scan.err" || true
scanned="$(ansible-inventory -i "${work}/scanned.yml" --list 2>&1 | python3 -c '
import json, sys
inventory = json.load(sys.stdin)
for name in inventory["segment_a"]["hosts"]:
    v = inventory["_meta"]["hostvars"][name]
    if name != "192.0.2.1":
        print(name, v["ansible_host"], v["wol_mac"], v["wol_broadcast"], v["wol_sender"])
' 2>&1)" || true
[[ "${scanned}" == $'192.0.2.21 192.0.2.21 02:00:c0:00:02:15 192.0.2.255 sender-a\n192.0.2.22 192.0.2.22 02:00:c0:00:02:16 192.0.2.255 sender-a' ]] &&
  ok "scan_to_inventory.py: the segment's MACs as host variables" ||
  fail "scanned inventory: '${scanned}' $(cat "${work}/scan.err" "${work}/scanned.yml")"
: >"${work}/results"
(cd "${source_dir}/contrib/ansible" &&
  QITONG_ANSIBLE_RESULTS="${work}/results" ansible-playbook --check \
    -i examples/inventory.yml -i "${work}/scanned.yml" -i "${work}/connection.yml" \
    -e "qitong_wol=${wol}" --limit 192.0.2.22 examples/wake.yml) \
  >"${work}/play.out" 2>&1 || true
[[ "$(result Send 192.0.2.22)" == "changed|would-send 02:00:c0:00:02:16 192.0.2.255:9 102" ]] &&
  ok "the scanned group plays: its directed broadcast, from its sender" ||
  fail "a play of the scanned group: $(cat "${work}/results" "${work}/play.out")"

# --- a wrong MAC: the play fails with qitong-wol's own message
mark_a=$(count "${work}/mon-a")
playbook --limit pc-a1 -e wol_mac=02:00:c0:00:02
want="qitong-wol: '02:00:c0:00:02' is not a MAC address (00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455) or a host name to look up in /etc/ethers (rc 2)"
[[ ${status} -ne 0 && "$(result Send pc-a1)" == "failed|${want}" &&
  "$(result The pc-a1)" == "" ]] &&
  ok "a wrong MAC fails the play with qitong-wol's message and status" ||
  fail "wrong MAC: status ${status}: $(cat "${work}/results")"
sleep 0.3
[[ -z "$(new_lines "${work}/mon-a" "${mark_a}")" ]] &&
  ok "a wrong MAC sends nothing" || fail "a wrong MAC sent $(new_lines "${work}/mon-a" "${mark_a}")"

# --- sender-b unreachable: reported for its machines, segment a still woken
kill "${sshd_pid[sender-b]}"
wait "${sshd_pid[sender-b]}" 2>/dev/null || true
mark_a=$(count "${work}/mon-a")
playbook
[[ ${status} -ne 0 && "$(result Send pc-b1)" == "unreachable|"* &&
  "$(result The pc-b1)" == "ok|pc-b1: not woken, its sender sender-b is unreachable: "* &&
  "$(result Every pc-b1)" == "failed|pc-b1 did not come up" &&
  "$(result Every pc-a1)" == "ok|"* ]] &&
  ok "an unreachable sender is reported as such, and fails the play" ||
  fail "unreachable sender: status ${status}: $(cat "${work}/results")"
[[ "$(result Send pc-a2)" == "changed|sent "* &&
  "$(new_lines "${work}/mon-a" "${mark_a}" | grep -c '"from":"192.0.2.10"')" == 2 ]] &&
  ok "the other segment is still woken" ||
  fail "segment a with sender-b down: $(result Send pc-a2)"

summary ansible_fleet_e2e
