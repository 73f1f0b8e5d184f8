#!/usr/bin/env bash
# qitong-wol scan of a /20 with few live hosts, as an unprivileged user
# (the kernel resolves: each silent address's datagram waits seconds in
# its queue, charged to the socket): every live host found, nothing judged
# without being asked, in bounded time.
#
#   tests/netns/run-in-netns-pair tests/e2e/scan_wide_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=tests/e2e/checks.sh
source "${here}/checks.sh"

require_pair_network
command -v setpriv >/dev/null || { echo "SKIPPED: setpriv not found"; exit 77; }
peer() { nsenter --net="${QITONG_PEER_NETNS}" "$@"; }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

# The peer answers ARP for all of its addresses: 51 live hosts spread over
# 10.20.0.0/20, the rest silent.
ip addr add 10.20.0.1/20 dev qw0
peer ip addr add 10.20.0.2/20 dev qw1
live=(10.20.0.2)
for ((i = 0; i < 50; ++i)); do
  address="10.20.$((i * 16 / 50)).$((i * 5 % 250 + 3))"
  peer ip addr add "${address}/32" dev qw1
  live+=("${address}")
done
want="$(printf '%s\n' "${live[@]}" | sort -u -t . -k 3,3n -k 4,4n)"

start="$(date +%s)"
status=0
timeout 120 setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "${wol}" scan 10.20.0.0/20 >"${work}/out" 2>"${work}/err" || status=$?
elapsed=$(($(date +%s) - start))
got="$(awk '!/^#/ && NF {print $2}' "${work}/out" | sort -t . -k 3,3n -k 4,4n)"
if [[ ${status} -eq 0 && "${got}" == "${want}" ]]; then
  ok "unprivileged /20: all ${#live[@]} live hosts in ${elapsed} s"
else
  fail "unprivileged /20: status ${status} after ${elapsed} s, found $(wc -w <<<"${got}") of ${#live[@]}: $(cat "${work}/err")"
fi

summary scan_wide_e2e
