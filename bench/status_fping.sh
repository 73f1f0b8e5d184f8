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
#   tests/netns/run-in-netns-pair bench/status_fping.sh QITONG_WOL [ROUNDS] [FLEET_ROUNDS]
#     ROUNDS        segment rounds (default 5)     FLEET_ROUNDS  (default 3; 0 skips)
# Every run is cut at 300 s. scripts/deps bench installs fping and time.
set -euo pipefail
cd "$(dirname "$0")/.."

wol="${1:?usage: bench/status_fping.sh QITONG_WOL [ROUNDS] [FLEET_ROUNDS]}"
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

# up_of TOOL OUTPUT: the addresses it found up, sorted.
up_of() {
  case "$1" in
    status) awk '$3 == "up" {print $2}' "$2" ;;
    fping) awk '$2 == "is" && $3 == "alive" {print $1}' "$2" ;;
  esac | sort -u
}
# timed NAME KEY TOOL COMMAND...: one run, its wall ms and max RSS
# appended to ${work}/times as "KEY NAME MS KIB", its up hosts kept.
timed() {
  local name="$1" key="$2" tool="$3" start end status=0
  shift 3
  ip neigh flush dev qw0 2>/dev/null || true
  start="$(date +%s%N)"
  timeout 300 /usr/bin/time -f '%M' -o "${work}/rss" "$@" >"${work}/out" 2>"${work}/err" ||
    status=$?
  end="$(date +%s%N)"
  # 0 all up, 1 some down: both tools alike; anything else is a failure.
  ((status <= 1)) || { echo "status_fping: ${name} failed (${status}): $(tail -n 3 "${work}/err")" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\n' "${key}" "${name}" $(((end - start) / 1000000)) \
    "$(tail -n 1 "${work}/rss")" >>"${work}/times"
  up_of "${tool}" "${work}/out" >"${work}/up.${key}.${name// /_}"
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# table KEY WANT_UP_FILE: name, median ms, ratio to the fastest, max RSS,
# hosts up, and whether they are the expected ones.
table() {
  local key="$1" want="$2" name
  printf '%-34s %10s %7s %12s %6s  %s\n' command "median ms" ratio "max RSS KiB" up "same hosts up"
  awk -F'\t' -v k="${key}" '$1 == k {print $2}' "${work}/times" | sort -u >"${work}/names"
  local fastest=
  while read -r name; do
    awk -F'\t' -v k="${key}" -v n="${name}" '$1 == k && $2 == n {print $3}' "${work}/times" |
      median
  done <"${work}/names" | sort -n | head -n 1 >"${work}/fastest"
  fastest="$(cat "${work}/fastest")"
  while read -r name; do
    local ms rss upfile verdict
    ms="$(awk -F'\t' -v k="${key}" -v n="${name}" '$1 == k && $2 == n {print $3}' "${work}/times" | median)"
    rss="$(awk -F'\t' -v k="${key}" -v n="${name}" '$1 == k && $2 == n {print $4}' "${work}/times" | median)"
    upfile="${work}/up.${key}.${name// /_}"
    if cmp -s "${upfile}" "${want}"; then verdict=yes; else
      verdict="no: $(comm -3 "${want}" "${upfile}" | head -n 3 | tr '\n\t' ' +')"
    fi
    printf '%-34s %10s %7s %12s %6s  %s\n' "${name}" "${ms}" \
      "$(awk -v a="${ms}" -v b="${fastest}" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')" \
      "${rss}" "$(wc -l <"${upfile}")" "${verdict}"
  done <"${work}/names"
}

printf '%s\n' "${live[@]}" | sort -u >"${work}/want.segment"

echo "== the segment: ${#addresses[@]} addresses (${#live[@]} up, the rest down or asleep), ${rounds} rounds, $(nproc) CPUs, $(uname -r)"
echo "   fping $(dpkg-query -W -f='${Version}' fping 2>/dev/null), each at its defaults"
for ((r = 0; r < rounds; ++r)); do
  timed "qitong-wol status" segment status "${wol}" status "${addresses[@]}"
  timed "fping" segment fping fping "${addresses[@]}"
  timed "qitong-wol status" live status "${wol}" status "${live[@]}"
  timed "fping" live fping fping "${live[@]}"
done
table segment "${work}/want.segment"
echo
echo "== the segment's ${#live[@]} live hosts alone (each ends on the last answer)"
table live "${work}/want.segment"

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
  timed "qitong-wol status --rate 1000" fleet status \
    "${wol}" status --rate 1000 --parallel 256 -f "${work}/fleet.txt"
  # 198.18.0.0 answers too, but fping -g does not ask it: keep the same set.
  grep -vx '198\.18\.0\.0' "${work}/up.fleet.qitong-wol_status_--rate_1000" \
    >"${work}/x" || true
  mv "${work}/x" "${work}/up.fleet.qitong-wol_status_--rate_1000"
  timed "fping -g -i 1" fleet fping fping -g 198.18.0.0/16 -i 1
done
table fleet "${work}/want.fleet"
# What each keeps per host: the fleet's RSS over the segment's.
for name in "qitong-wol status" fping; do
  small="$(awk -F'\t' -v n="${name}" '$1 == "segment" && $2 == n {print $4}' "${work}/times" | median)"
  big="$(awk -F'\t' -v n="${name}" '$1 == "fleet" && index($2, n) == 1 {print $4}' "${work}/times" | median)"
  echo "${name}: $(( (big - small) * 1024 / (65536 - ${#addresses[@]}) )) bytes a host over the segment's run"
done
echo "(qitong-wol asks all 65,536; its 198.18.0.0 is left out of the comparison, as fping -g leaves it out)"
