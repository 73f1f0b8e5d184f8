#!/usr/bin/env bash
# Whole-process time of `qitong-wol send` against Debian's wakeonlan (Perl)
# and etherwake (a raw frame) and against a bare program that makes one
# sendto() (the floor: most of a whole process is starting it), all for one
# MAC; then 10,000 targets read from a file against the bare program
# sending the same 10,000 datagrams. Alternating runs, medians and ratios.
#
# Usage: bench/cli_send/cli_send.sh [BUILD_DIR] [RUNS] [RUNS_10K]
#   BUILD_DIR  a build with qitong-wol, cli_bare_send and cli_timed_runs
#              (and cli_parse_only, qitong-wol's command line alone)
#              (default build/ci)
#   RUNS       runs of each one-MAC command (default 51)
#   RUNS_10K   runs of each 10,000-target command (default 11)
# Everything broadcasts, so it runs only inside the private network:
#   tests/netns/run-in-netns bench/cli_send/cli_send.sh build/ci
# wakeonlan and etherwake are left out when not installed (scripts/deps
# bench installs them); etherwake needs root for its packet socket.
# QITONG_WOL_BASELINE=PATH adds another qitong-wol, e.g. one built before a
# change, to both tables: before and after in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

build="${1:-build/ci}"
runs="${2:-51}"
runs_10k="${3:-11}"
wol="${build}/cli/qitong-wol"
bare="${build}/bench/cli_bare_send"
timed="${build}/bench/cli_timed_runs"
for file in "${wol}" "${bare}" "${timed}"; do
  [[ -x "${file}" ]] || { echo "cli_send: ${file} is not built" >&2; exit 2; }
done
for count in "${runs}" "${runs_10k}"; do
  [[ "${count}" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "cli_send: bad RUNS" >&2; exit 2; }
done

# Only the harness's namespace: lo and its veth pair, nothing else.
links="$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' |
  sort | tr '\n' ' ')"
if [[ "${links}" != "lo qw0 qw1 " ||
      "$(readlink /proc/self/ns/net)" == "$(readlink /proc/1/ns/net 2>/dev/null)" ]]; then
  echo "SKIPPED: not inside tests/netns/run-in-netns (links: ${links})"
  exit 77
fi

mac=00:11:22:33:44:55
commands=(bare "${bare}" 1 ::: "qitong-wol send" "${wol}" send "${mac}")
baseline="${QITONG_WOL_BASELINE:-}"
if [[ -n "${baseline}" ]]; then
  [[ -x "${baseline}" ]] || { echo "cli_send: ${baseline} is not a program" >&2; exit 2; }
  commands+=(::: "qitong-wol send (baseline)" "${baseline}" send "${mac}")
fi
# Where qitong-wol's time goes: its command line alone (CLI11), nothing sent.
if [[ -x "${build}/bench/cli_parse_only" ]]; then
  commands+=(::: "(its CLI11 parse alone)" "${build}/bench/cli_parse_only" send "${mac}")
fi
if command -v wakeonlan >/dev/null; then
  commands+=(::: "wakeonlan $(dpkg-query -W -f='${Version}' wakeonlan 2>/dev/null)"
    wakeonlan -i 255.255.255.255 -p 9 "${mac}")
else
  echo "cli_send: wakeonlan not installed: left out" >&2
fi
if command -v etherwake >/dev/null && [[ $(id -u) -eq 0 ]]; then
  commands+=(::: "etherwake $(dpkg-query -W -f='${Version}' etherwake 2>/dev/null)"
    etherwake -i qw0 "${mac}")
else
  echo "cli_send: etherwake not installed or not root: left out" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
# The same MACs the bare program makes: 02:00:00:xx:xx:xx.
for ((i = 0; i < 10000; i++)); do
  printf '02:00:00:%02x:%02x:%02x\n' $((i >> 16 & 255)) $((i >> 8 & 255)) $((i & 255))
done >"${work}/targets.txt"

echo "== one MAC, ${runs} runs each, $(nproc) CPUs, $(uname -r)"
"${timed}" "${runs}" "${commands[@]}" >"${work}/one.runs"
bench_times_table <"${work}/one.runs"
echo
echo "== 10,000 targets, ${runs_10k} runs each"
many=("bare, 10,000 sendto" "${bare}" 10000 :::
  "qitong-wol send -f (10,000 lines)" "${wol}" send -f "${work}/targets.txt")
if [[ -n "${baseline}" ]]; then
  many+=(::: "qitong-wol send -f (baseline)" "${baseline}" send -f "${work}/targets.txt")
fi
"${timed}" "${runs_10k}" "${many[@]}" >"${work}/many.runs"
bench_times_table <"${work}/many.runs"
