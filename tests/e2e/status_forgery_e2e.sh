#!/usr/bin/env bash
# status against a hostile host on the segment that sees the echo request
# to one target (192.0.2.2, the peer, which is up) and forges replies with
# its token for two addresses nobody has: they must stay down, through the
# raw socket (root) and the ICMP socket (an unprivileged user).
#
#   tests/netns/run-in-netns-pair tests/e2e/status_forgery_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
require_private_network pair

# Targets 0 and 1 nobody's, target 2 the peer: the forger takes each
# request to 192.0.2.2 and sends it back as 192.0.2.30's and .31's reply,
# renumbered.
start_peer_helper echo_forger 192.0.2.2 2 192.0.2.30=0 192.0.2.31=1

want="192.0.2.30 192.0.2.30 down
192.0.2.31 192.0.2.31 down
192.0.2.2 192.0.2.2 up"
masked() { sed -E 's/ up [0-9]+(\.[0-9])? ms$/ up/' "${work}/out"; }

sysctl -qw net.ipv4.ping_group_range="1 0"
status=0
"${wol}" status 192.0.2.30 192.0.2.31 192.0.2.2 >"${work}/out" 2>"${work}/err" ||
  status=$?
[[ ${status} -eq 1 && "$(masked)" == "${want}" ]] &&
  ok "raw socket: replies forged with another target's token are not believed" ||
  fail "raw socket: status ${status}: $(cat "${work}/out" "${work}/err")"

if as_nobody test -x "${wol}"; then
  sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  status=0
  as_nobody "${wol}" status 192.0.2.30 192.0.2.31 192.0.2.2 \
    >"${work}/out" 2>"${work}/err" || status=$?
  [[ ${status} -eq 1 && "$(masked)" == "${want}" ]] &&
    ok "ICMP socket: replies forged with another target's token are not believed" ||
    fail "ICMP socket: status ${status}: $(cat "${work}/out" "${work}/err")"
  sysctl -qw net.ipv4.ping_group_range="1 0"
else
  echo "skip: the ICMP socket (user nobody cannot run ${wol})"
fi

summary status_forgery_e2e
