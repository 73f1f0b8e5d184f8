#!/usr/bin/env bash
# status --port through a router that rejects: the peer routes
# 203.0.113.0/24 for this namespace and answers each SYN to 203.0.113.50
# with an ICMP port unreachable of its own (as a firewall's reject rule
# does; nobody has the address), and each SYN to 203.0.113.60 with one from
# 203.0.113.60 itself (a host that rejects by ICMP). Only a refusal from
# the host asked is an answer, and with --accepted-only not even that.
#
#   tests/netns/run-in-netns-pair tests/e2e/status_refusals_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
require_private_network pair

ip route add 203.0.113.0/24 via 198.51.100.2
peer sysctl -qw net.ipv4.ip_forward=0
start_peer_helper tcp_rejecter qw3 203.0.113.50=198.51.100.2 \
  203.0.113.60=203.0.113.60
# Accepts on 198.51.100.2:8080; nothing listens on its port 9 (a reset).
start_tcp_listener 198.51.100.2 8080 peer ||
  { echo "the listener did not start"; exit 1; }

run() { # ARGS...: ${status}, ${out}, ${err}
  status=0
  "${wol}" "$@" >"${work}/out" 2>"${work}/err" || status=$?
  out="$(sed -E 's/ up [0-9]+(\.[0-9])? ms$/ up/' "${work}/out")"
  err="$(cat "${work}/err")"
}
# The router's refusal, once for its target; a refusal from the host asked.
router_note="qitong-wol: 203.0.113.50: 198.51.100.2 refused the connection to port 22 in its place (ICMP port unreachable); not an answer from 203.0.113.50"
refusal_case() { # NAME ARGS STATUS OUT [ERR]
  # shellcheck disable=SC2086
  run status $2
  [[ ${status} -eq $3 && "${out}" == "$4" && "${err}" == "${5:-}" ]] &&
    ok "$1" ||
    fail "$1: status ${status}: ${out} / ${err}"
}
cases=(
  # NAME | ARGS | STATUS | OUT | ERR
  "the router's refusal is no answer|--port 22 203.0.113.50|1|203.0.113.50 203.0.113.50 down|${router_note}"
  "a refusal by ICMP from the host asked is its answer|--port 22 203.0.113.60|0|203.0.113.60 203.0.113.60 up|"
  "a reset from the host is its answer|--port 9 198.51.100.2|0|198.51.100.2 198.51.100.2 up|"
  "--accepted-only: a reset is no answer|--accepted-only --port 9 198.51.100.2|1|198.51.100.2 198.51.100.2 down|"
  "--accepted-only: nor the host's ICMP refusal|--accepted-only --port 22 203.0.113.60|1|203.0.113.60 203.0.113.60 down|"
  "--accepted-only: an accepted connection is up|--accepted-only --port 8080 198.51.100.2|0|198.51.100.2 198.51.100.2 up|"
)
each_case refusal_case "${cases[@]}"
# --wait is not ended by the router: the deadline passes with the host down.
run status --wait --timeout 2 --port 22 203.0.113.50
[[ ${status} -eq 1 && "${out}" == "203.0.113.50 203.0.113.50 down" ]] &&
  ok "--wait: the router's refusal does not end it" ||
  fail "--wait through the router: status ${status}: ${out} / ${err}"

summary status_refusals_e2e
