#!/usr/bin/env bash
# qitong-wol status with a DNS server that never answers (its address
# blackholed at the peer), in a mount namespace of its own for
# /etc/resolv.conf: the names are asked at once and given up at
# --timeout, not one wait after another; and under --wait a name that
# is not found yet is down and asked for again, up once it appears.
#
#   tests/netns/run-in-netns-pair tests/e2e/status_names_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
export LC_ALL=C LANGUAGE=  # the messages compared are the English ones
require_private_network pair
why="$(unshare -m true 2>&1)" || skip "cannot make a mount namespace: ${why}"

# 203.0.113.53 leads to the peer, which drops it without a word.
ip route add 203.0.113.0/24 via 192.0.2.2 dev qw0
nsenter --net="${QITONG_PEER_NETNS}" ip route add blackhole 203.0.113.0/24
printf 'nameserver 203.0.113.53\noptions timeout:3 attempts:2\n' >"${work}/resolv.conf"

start="$(date +%s%N)"
status=0
# shellcheck disable=SC2016
unshare -m bash -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' \
  - "${work}/resolv.conf" "${wol}" status --timeout 2 pc1.dead.example \
  pc2.dead.example pc3.dead.example 192.0.2.2 >"${work}/out" 2>"${work}/err" ||
  status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
want="$(for n in 1 2 3; do
  echo "qitong-wol: cannot find the IPv4 address of 'pc${n}.dead.example': no answer within 2 s"
done)"
# Each name alone waits 6 s for the dead server.
if [[ ${status} -eq 2 && "$(cat "${work}/err")" == "${want}" ]] &&
   ((elapsed_ms < 4000)); then
  ok "a dead DNS server: three names given up together in ${elapsed_ms} ms"
else
  fail "a dead DNS server: status ${status} in ${elapsed_ms} ms: $(cat "${work}/err")"
fi

# --wait --timeout bounds the whole run: the lookups' wait is part of it,
# not added before the probing's.
start="$(date +%s%N)"
status=0
# shellcheck disable=SC2016
unshare -m bash -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' \
  - "${work}/resolv.conf" "${wol}" status --wait --timeout 3 pc1.dead.example \
  >"${work}/out" 2>"${work}/err" || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ ${status} -eq 1 ]] && ((elapsed_ms < 4500)); then
  ok "--wait --timeout 3 with a dead DNS server ends in ${elapsed_ms} ms"
else
  fail "--wait --timeout 3 with a dead DNS server: status ${status} in ${elapsed_ms} ms: $(cat "${work}/err")"
fi

# --- --wait: pcnew.lab appears in /etc/hosts two seconds in.
cp /etc/hosts "${work}/hosts"
(sleep 2 && echo "192.0.2.2 pcnew.lab" >>"${work}/hosts") &
pids+=($!)
start="$(date +%s%N)"
status=0
# shellcheck disable=SC2016
unshare -m bash -c 'mount --bind "$1" /etc/resolv.conf && mount --bind "$2" /etc/hosts &&
  shift 2 && exec "$@"' - "${work}/resolv.conf" "${work}/hosts" \
  "${wol}" status --wait --timeout 20 pcnew.lab 192.0.2.2 >"${work}/out" 2>"${work}/err" ||
  status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ ${status} -eq 0 ]] && grep -q "^pcnew\.lab 192\.0\.2\.2 up " "${work}/out" &&
   ((elapsed_ms >= 2000 && elapsed_ms < 12000)); then
  ok "--wait: a name found late is probed, up after ${elapsed_ms} ms"
else
  fail "--wait, a late name: status ${status} in ${elapsed_ms} ms: $(cat "${work}/out" "${work}/err")"
fi

summary status_names_e2e
