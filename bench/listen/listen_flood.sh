#!/usr/bin/env bash
# How fast `qitong-wol listen` takes in a flood, against a bare recvmmsg
# loop measured in the same run: 100,000 datagrams (a quarter well-formed
# wake packets, then empty, garbage and oversized ones) sent as fast as
# sendmmsg goes across the veth pair, ROUNDS times each, alternating.
# Prints, per receiver, the medians of datagrams received, dropped by the
# kernel, and received per second of flood.
#
#   tests/netns/run-in-netns-pair bench/listen/listen_flood.sh QITONG_WOL UDP_FLOOD \
#     BARE_RECVMMSG [ROUNDS]
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"

wol="$1"
flood="$2"
bare="$3"
rounds="${4:-5}"
[[ -n "${QITONG_PEER_NETNS:-}" ]] ||
  { echo "SKIPPED: not inside run-in-netns-pair"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
count=100000

# nsenter itself (no shell function in between), so that $! is the
# receiver and SIGINT reaches it.
peer=(nsenter --net="${QITONG_PEER_NETNS}")
one_round() { # NAME
  local pid start end
  if [[ "$1" == listen ]]; then
    "${peer[@]}" "${wol}" listen --port 4000 --no-raw --json >/dev/null 2>"${work}/err" &
  else
    "${peer[@]}" "${bare}" 4000 >"${work}/err" &
  fi
  pid=$!
  sleep 0.3
  start=$(date +%s%N)
  "${flood}" 192.0.2.2 4000 "${count}" >/dev/null
  end=$(date +%s%N)
  sleep 0.5
  kill -INT "${pid}"
  wait "${pid}" || true
  local received dropped
  if [[ "$1" == listen ]]; then
    read -r received dropped < <(sed -nE \
      's/^qitong-wol: ([0-9]+) wake packets?, ([0-9]+) other datagrams?, ([0-9]+) dropped.*/\1 \2 \3/p' \
      "${work}/err" | awk '{print $1 + $2, $3}')
  else
    read -r received dropped <"${work}/err"
  fi
  echo "$1 ${received} ${dropped} $((received * 1000000000 / (end - start)))" \
    >>"${work}/rounds"
}
for ((r = 0; r < rounds; ++r)); do
  one_round bare
  one_round listen
done
printf '%-8s %10s %10s %14s\n' receiver received dropped "per second"
for name in bare listen; do
  printf '%-8s %10s %10s %14s\n' "${name}" \
    "$(awk -v n="${name}" '$1 == n {print $2}' "${work}/rounds" | bench_median)" \
    "$(awk -v n="${name}" '$1 == n {print $3}' "${work}/rounds" | bench_median)" \
    "$(awk -v n="${name}" '$1 == n {print $4}' "${work}/rounds" | bench_median)"
done
