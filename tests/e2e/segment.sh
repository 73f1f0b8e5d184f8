# A simulated Ethernet segment on 192.0.2.0/24 for the scripts run under
# tests/netns/run-in-netns-pair: hosts with MACs of their own behind the
# peer's qw1, some up, some asleep, and on demand two hosts claiming one
# address. Sourced (after `set -euo pipefail`), from the script's main
# shell: each host is a network namespace of its own, held by a process
# that dies with that shell.
#
#   source tests/e2e/segment.sh
#   segment_create [COUNT]       # COUNT hosts from 192.0.2.101 (default 16)
#   segment_add_sleeper          # answers ARP only, as a card does for a sleeping machine
#   segment_add_conflict [ADDR]  # a second MAC claims ADDR (default: the first host's)
#   segment_add_fleet [CIDR]     # the peer answers echo for a whole routed block
#   segment_destroy              # optional: the hosts also go when the shell ends
#
# Each host is a macvlan over qw1 moved into its own namespace, so it has
# its own ARP, its own routes and its own replies: its echo replies leave
# with its own MAC (in one namespace they left by qw1 with qw1's), and
# only the one address it holds is answered for. The MACs are locally
# administered and follow the address: 192.0.2.N is 02:00:c0:00:02:NN
# (NN the hex of N); a conflicting twin is 02:01:c0:00:02:NN. qw1 itself,
# 192.0.2.2, is made 02:00:c0:00:02:02 and counts as a live host.
#
# What a test compares with, kept up to date by every function:
#   SEGMENT_LIVE       "ADDRESS MAC" lines, sorted by address, of every host
#                      that answers ARP and echo (a conflicted address twice)
#   SEGMENT_ARP_ONLY   the same of hosts that answer ARP but not echo
#   SEGMENT_DOWN       the same of hosts that answer nothing (link down)
#   SEGMENT_LIVE_ADDRESSES, SEGMENT_DOWN_ADDRESSES  space-separated addresses
#                      (SEGMENT_DOWN_ADDRESSES has the ARP-only ones too: no echo)
#   SEGMENT_CONFLICT   "ADDRESS MAC MAC" once segment_add_conflict ran
#   SEGMENT_FLEET_LIVE, SEGMENT_FLEET_DOWN  CIDRs of segment_add_fleet
# Where a piece cannot be made (not in the pair, no macvlan) it prints
# "SKIPPED: why" and exits 77.
# shellcheck shell=bash

segment_skip() {
  echo "SKIPPED: segment: $*"
  exit 77
}

# Only in run-in-netns-pair's fresh namespaces: nothing here may reach the
# machine's own network.
segment_require_pair() {
  local links
  links="$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' |
    sort | tr '\n' ' ')"
  [[ -n "${QITONG_PEER_NETNS:-}" &&
     "$(readlink /proc/self/ns/net)" != "$(readlink /proc/1/ns/net 2>/dev/null)" &&
     "${links}" == "lo qw0 qw2 " ]] ||
    segment_skip "not inside tests/netns/run-in-netns-pair (links: ${links})"
}

segment_peer() { nsenter --net="${QITONG_PEER_NETNS}" "$@"; }
segment_host() { # ADDRESS COMMAND... : run COMMAND in that host's namespace
  local address="$1"
  shift
  nsenter --net="/proc/${SEGMENT_HOLDER[${address}]}/ns/net" "$@"
}
segment_mac_of() { # ADDRESS [TWIN]
  local last="${1##*.}"
  printf '02:%02x:c0:00:02:%02x\n' "${2:-0}" "${last}"
}

declare -gA SEGMENT_HOLDER=()
SEGMENT_PIDS=()
segment_live_lines=()
segment_arp_only_lines=()
segment_down_lines=()
segment_next=101

segment_publish() {
  sorted() { [[ $# -eq 0 ]] || printf '%s\n' "$@" | sort -t . -k 4,4n -k 4; }
  SEGMENT_LIVE="$(sorted "${segment_live_lines[@]}")"
  SEGMENT_ARP_ONLY="$(sorted "${segment_arp_only_lines[@]}")"
  SEGMENT_DOWN="$(sorted "${segment_down_lines[@]}")"
  SEGMENT_LIVE_ADDRESSES="$(awk '{print $1}' <<<"${SEGMENT_LIVE}" | uniq | tr '\n' ' ')"
  SEGMENT_DOWN_ADDRESSES="$(printf '%s\n%s\n' "${SEGMENT_ARP_ONLY}" "${SEGMENT_DOWN}" |
    awk 'NF {print $1}' | sort -t . -k 4,4n | tr '\n' ' ')"
  SEGMENT_LIVE_ADDRESSES="${SEGMENT_LIVE_ADDRESSES% }"
  SEGMENT_DOWN_ADDRESSES="${SEGMENT_DOWN_ADDRESSES% }"
  export SEGMENT_LIVE SEGMENT_ARP_ONLY SEGMENT_DOWN SEGMENT_LIVE_ADDRESSES \
    SEGMENT_DOWN_ADDRESSES
}

# One host: ADDRESS MAC KIND (live, arp-only or down).
segment_add_host() {
  local address="$1" mac="$2" kind="$3" holder ns tries=0
  # A fresh namespace held by a sleep that is killed when this shell ends
  # (and gives up after an hour whatever happens).
  setpriv --pdeathsig KILL -- unshare --net -- sleep 3600 &
  holder=$!
  SEGMENT_PIDS+=("${holder}")
  [[ "$(declare -p pids 2>/dev/null)" == "declare -a"* ]] && pids+=("${holder}")
  ns="/proc/${holder}/ns/net"
  while [[ "$(readlink "${ns}" 2>/dev/null)" == "$(readlink /proc/self/ns/net)" ||
           -z "$(readlink "${ns}" 2>/dev/null)" ]]; do
    ((++tries < 200)) || segment_skip "a host's namespace did not appear"
    sleep 0.01
  done
  local link="sg${#SEGMENT_PIDS[@]}"
  segment_peer ip link add "${link}" link qw1 address "${mac}" type macvlan mode bridge ||
    segment_skip "cannot make a macvlan over qw1 (no macvlan support?)"
  segment_peer ip link set "${link}" netns "${holder}" ||
    segment_skip "cannot move a macvlan into a host's namespace"
  SEGMENT_HOLDER["${address}"]="${holder}"
  nsenter --net="${ns}" bash -c "
    ip link set lo up && ip link set '${link}' name eth0 &&
      ip addr add '${address}/24' dev eth0 &&
      sysctl -qw net.ipv4.icmp_echo_ignore_all=$([[ ${kind} == arp-only ]] && echo 1 || echo 0)" ||
    segment_skip "cannot set up host ${address}"
  if [[ "${kind}" != down ]]; then
    nsenter --net="${ns}" ip link set eth0 up || segment_skip "cannot bring up ${address}"
  fi
  case "${kind}" in
    live) segment_live_lines+=("${address} ${mac}") ;;
    arp-only) segment_arp_only_lines+=("${address} ${mac}") ;;
    down) segment_down_lines+=("${address} ${mac}") ;;
  esac
}

# COUNT hosts from 192.0.2.101: every fourth one (.104, .108, ...) down.
segment_create() {
  local count="${1:-16}" i address
  segment_require_pair
  [[ "${count}" =~ ^[1-9][0-9]?$ ]] || segment_skip "segment_create: COUNT 1 to 99"
  command -v setpriv >/dev/null || segment_skip "setpriv not found (util-linux)"
  # qw1 a host like the others, with a MAC known in advance.
  segment_peer ip link set qw1 address "$(segment_mac_of 192.0.2.2)" ||
    segment_skip "cannot set qw1's MAC"
  segment_live_lines+=("192.0.2.2 $(segment_mac_of 192.0.2.2)")
  for ((i = 0; i < count; ++i)); do
    address="192.0.2.$((segment_next++))"
    if ((i % 4 == 3)); then
      segment_add_host "${address}" "$(segment_mac_of "${address}")" down
    else
      segment_add_host "${address}" "$(segment_mac_of "${address}")" live
    fi
  done
  segment_publish
}

# A host whose card answers ARP while the machine sleeps: no echo reply.
segment_add_sleeper() {
  local address="192.0.2.$((segment_next++))"
  segment_add_host "${address}" "$(segment_mac_of "${address}")" arp-only
  segment_publish
}

# Two machines, two MACs, one address: a twin of a live host's.
segment_add_conflict() {
  local address="${1:-192.0.2.101}" mac
  [[ -n "${SEGMENT_HOLDER[${address}]:-}" ]] ||
    segment_skip "segment_add_conflict: ${address} is not a segment host"
  mac="$(segment_mac_of "${address}" 1)"
  # The twin's own holder key, so that both namespaces stay reachable.
  local first="${SEGMENT_HOLDER[${address}]}"
  segment_add_host "${address}" "${mac}" live
  SEGMENT_HOLDER["${address}#2"]="${SEGMENT_HOLDER[${address}]}"
  SEGMENT_HOLDER["${address}"]="${first}"
  SEGMENT_CONFLICT="${address} $(segment_mac_of "${address}") ${mac}"
  export SEGMENT_CONFLICT
  segment_publish
}

# The peer answers echo for every address of CIDR (default 198.18.0.0/16,
# the benchmarking range), routed to it from here, except its last /24,
# which it drops unanswered: a fleet's worth of hosts without a namespace
# each. SEGMENT_FLEET_DOWN is that /24.
segment_add_fleet() {
  local cidr="${1:-198.18.0.0/16}" base bits down
  segment_require_pair
  base="${cidr%/*}"
  bits="${cidr#*/}"
  [[ "${bits}" =~ ^(1[6-9]|2[0-3])$ ]] || segment_skip "segment_add_fleet: a /16 to /23"
  local -a octets
  IFS=. read -ra octets <<<"${base}"
  local last=$(( (octets[0] << 24 | octets[1] << 16 | octets[2] << 8) + (1 << (32 - bits)) - 256 ))
  down="$((last >> 24 & 255)).$((last >> 16 & 255)).$((last >> 8 & 255)).0/24"
  segment_peer ip route add local "${cidr}" dev lo table local &&
    segment_peer ip route add blackhole "${down}" table local &&
    ip route add "${cidr}" via 192.0.2.2 dev qw0 ||
    segment_skip "cannot route ${cidr} to the peer"
  SEGMENT_FLEET_LIVE="${cidr}"
  SEGMENT_FLEET_DOWN="${down}"
  export SEGMENT_FLEET_LIVE SEGMENT_FLEET_DOWN
}

segment_destroy() {
  local pid
  # A namespace outlives its last process for a moment (the kernel tears it
  # down later), and its host answers ARP until then: remove each host's
  # link first, which takes effect at once.
  for pid in "${SEGMENT_PIDS[@]}"; do
    nsenter --net="/proc/${pid}/ns/net" ip link del eth0 2>/dev/null || true
  done
  for pid in "${SEGMENT_PIDS[@]}"; do kill "${pid}" 2>/dev/null || true; done
  for pid in "${SEGMENT_PIDS[@]}"; do wait "${pid}" 2>/dev/null || true; done
  SEGMENT_PIDS=()
  SEGMENT_HOLDER=()
  segment_live_lines=() segment_arp_only_lines=() segment_down_lines=()
  segment_next=101
  unset SEGMENT_CONFLICT
  segment_publish
}
