#!/usr/bin/env bash
# `qitong-wol status` against Debian's fping on the simulated segment
# (tests/e2e/segment.sh), in one run: its addresses up and down, each at
# its defaults (both send every 10 ms), ROUNDS alternating rounds with the
# neighbour table flushed before each; then a fleet, the 65,536 addresses
# of 198.18.0.0/16 that the peer answers for (but its last /24), at 1,000
# requests a second each (status --rate 1000, fping -i 1), FLEET_ROUNDS
# rounds. Medians of wall time and of max RSS, and whether both found the
# same hosts up, against each other and against the segment's own list.
#
#   tests/netns/run-in-netns-pair bench/status/status_fping.sh QITONG_WOL [ROUNDS] [FLEET_ROUNDS]
#     ROUNDS        segment rounds (default 5)     FLEET_ROUNDS  (default 3; 0 skips)
# Every run is cut at 300 s. scripts/deps bench installs fping and time.
set -euo pipefail
cd "$(dirname "$0")/../.."

wol="${1:?usage: bench/status/status_fping.sh QITONG_WOL [ROUNDS] [FLEET_ROUNDS]}"
rounds="${2:-5}"
fleet_rounds="${3:-3}"
[[ -x "${wol}" ]] || { echo "status_fping: ${wol} is not a program" >&2; exit 2; }
[[ "${rounds}" =~ ^[1-9][0-9]?$ && "${fleet_rounds}" =~ ^[0-9]$ ]] ||
  { echo "status_fping: ROUNDS 1 to 99, FLEET_ROUNDS 0 to 9" >&2; exit 2; }
for tool in fping /usr/bin/time; do
  command -v "${tool}" >/dev/null ||
    { echo "SKIPPED: ${tool} not installed (scripts/deps bench)"; exit 77; }
done

# shellcheck source=tests/e2e/segment.sh
source tests/e2e/segment.sh
segment_require_pair
work="$(mktemp -d)"
trap 'segment_destroy; rm -rf "${work}"' EXIT

segment_create 16
segment_add_sleeper
read -ra addresses <<<"${SEGMENT_LIVE_ADDRESSES} ${SEGMENT_DOWN_ADDRESSES}"
read -ra live <<<"${SEGMENT_LIVE_ADDRESSES}"

# shellcheck source=bench/lib.sh
source bench/lib.sh
BENCH_BEFORE="ip neigh flush dev qw0"
# The addresses each found up.
up_by_status() { awk '$3 == "up" {print $2}' "$1"; }
up_by_fping() { awk '$2 == "is" && $3 == "alive" {print $1}' "$1"; }
# fping -g does not ask 198.18.0.0: compare on the addresses both asked.
up_by_status_but_network() { up_by_status "$1" | grep -vx '198\.18\.0\.0' || true; }

printf '%s\n' "${live[@]}" | sort -u >"${work}/want.segment"

echo "== the segment: ${#addresses[@]} addresses (${#live[@]} up, the rest down or asleep), ${rounds} rounds, $(nproc) CPUs, $(uname -r)"
echo "   fping $(dpkg-query -W -f='${Version}' fping 2>/dev/null), each at its defaults"
for ((r = 0; r < rounds; ++r)); do
  bench_run segment "qitong-wol status" up_by_status "${wol}" status "${addresses[@]}"
  bench_run segment fping up_by_fping fping "${addresses[@]}"
  bench_run live "qitong-wol status" up_by_status "${wol}" status "${live[@]}"
  bench_run live fping up_by_fping fping "${live[@]}"
done
bench_table segment "${work}/want.segment"
echo
echo "== the segment's ${#live[@]} live hosts alone (each ends on the last answer)"
bench_table live "${work}/want.segment"

((fleet_rounds > 0)) || exit 0
segment_add_fleet 198.18.0.0/16
# status -f reads target-file lines: MAC NAME DESTINATION, the NAME being
# what is probed, so each address gets a MAC and the fleet's broadcast.
awk 'BEGIN {
  for (i = 0; i < 256; ++i) for (j = 0; j < 256; ++j)
    printf "02:00:c6:12:%02x:%02x 198.18.%d.%d 198.18.255.255\n", i, j, i, j
}' >"${work}/fleet.txt"
# fping -g leaves out the network and broadcast addresses: compare on its 65,534.
awk 'BEGIN {for (i = 0; i < 255; ++i) for (j = 0; j < 256; ++j)
  if (i + j > 0) printf "198.18.%d.%d\n", i, j}' | sort -u >"${work}/want.fleet"
echo
echo "== the fleet: $(wc -l <"${work}/fleet.txt") addresses of ${SEGMENT_FLEET_LIVE}, ${SEGMENT_FLEET_DOWN} silent, 1,000 requests a second, ${fleet_rounds} rounds"
for ((r = 0; r < fleet_rounds; ++r)); do
  bench_run fleet "qitong-wol status --rate 1000" up_by_status_but_network \
    "${wol}" status --rate 1000 --parallel 256 -f "${work}/fleet.txt"
  bench_run fleet "fping -g -i 1" up_by_fping fping -g 198.18.0.0/16 -i 1
done
bench_table fleet "${work}/want.fleet"
# What each keeps per host: the fleet's RSS over the segment's.
for pair in "qitong-wol status:qitong-wol status --rate 1000" "fping:fping -g -i 1"; do
  small="$(bench_of segment "${pair%%:*}" 4)"
  big="$(bench_of fleet "${pair#*:}" 4)"
  echo "${pair%%:*}: $(((big - small) * 1024 / (65536 - ${#addresses[@]}))) bytes a host over the segment's run"
done
echo "(qitong-wol asks all 65,536; its 198.18.0.0 is left out of the comparison, as fping -g leaves it out)"
