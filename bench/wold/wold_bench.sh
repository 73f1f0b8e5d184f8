#!/usr/bin/env bash
# qitong-wold, fast and small, in one private namespace on loopback:
#  - GET /api/v1/hosts with 100 hosts at 64 connections (wrk), requests a
#    second and p99, against a bare Beast server answering the same body
#    (bare_beast.cc), in alternating rounds;
#  - a wake request to its datagram heard, median of 20;
#  - a group of 40 woken at once: the most datagrams in any second (the
#    global cap is 20);
#  - CPU and wake-ups when nothing happens, over 10 s;
#  - peak RSS with 500 event streams open (the service holds 512
#    connections at most), and what one stream costs.
#
#   tests/netns/run-in-netns bench/wold/wold_bench.sh QITONG_WOLD BARE_BEAST [SECONDS (10)] [ROUNDS (3)]
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"

wold="$1"
bare="$2"
seconds="${3:-10}"
rounds="${4:-3}"
links="$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' | sort | tr '\n' ' ')"
[[ "${links}" == "lo qw0 qw1 " ]] || { echo "SKIPPED: not inside run-in-netns (links: ${links})"; exit 77; }
command -v wrk >/dev/null || { echo "SKIPPED: wrk not found (scripts/deps bench)"; exit 77; }
work="$(mktemp -d)"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "${p}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT

# 100 hosts nobody answers for (probed, every 30 s), and 40 whose wake
# packets go to a receiver on loopback.
for ((i = 1; i <= 100; ++i)); do
  printf '02:00:00:00:01:%02x host%03d 10.9.%d.%d\n' "${i}" "${i}" $((i / 200)) $((i % 200 + 1))
done >"${work}/lab.txt"
for ((i = 1; i <= 40; ++i)); do
  printf '02:00:00:00:02:%02x near%02d 127.0.0.1:40000\n' "${i}" "${i}"
done >"${work}/near.txt"
token="$("${wold}" token add bench --tokens "${work}/tokens")"

start_wold() { # LOG ARGS...
  local log="$1"
  shift
  "${wold}" --listen 127.0.0.1:0 --tokens "${work}/tokens" "$@" 2>"${log}" &
  wold_pid=$!
  pids+=("${wold_pid}")
  for _ in $(seq 100); do grep -q 'listening on' "${log}" && break; sleep 0.05; done
  wold_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "${log}")"
}

# --- requests a second
start_wold "${work}/wold.log" --hosts "${work}/lab.txt"
curl -s -H "Authorization: Bearer ${token}" "http://127.0.0.1:${wold_port}/api/v1/hosts" >"${work}/body"
"${bare}" 127.0.0.1 0 "${work}/body" >"${work}/bare.out" &
pids+=($!)
for _ in $(seq 100); do grep -q 'listening on' "${work}/bare.out" && break; sleep 0.05; done
bare_port="$(sed -n 's/listening on //p' "${work}/bare.out")"
one_wrk() { # NAME URL
  wrk -t2 -c64 -d"${seconds}s" --latency -H "Authorization: Bearer ${token}" "$2" >"${work}/wrk" 2>&1
  printf '%s\t%s\t%s\t%s\n' "$1" \
    "$(awk '/^Requests\/sec:/ {print $2}' "${work}/wrk")" \
    "$(awk '$1 == "99%" {print $2}' "${work}/wrk")" \
    "$(awk '/Non-2xx/ {print $NF}' "${work}/wrk")" >>"${work}/rates"
}
for ((r = 0; r < rounds; ++r)); do
  one_wrk qitong-wold "http://127.0.0.1:${wold_port}/api/v1/hosts"
  one_wrk bare-beast "http://127.0.0.1:${bare_port}/api/v1/hosts"
done
echo "GET /api/v1/hosts, 100 hosts ($(wc -c <"${work}/body") bytes), 64 connections, ${rounds} rounds of ${seconds} s:"
printf '| %-12s | median req/s | p99 (each round) | non-2xx |\n|---|---:|---|---:|\n' server
for name in qitong-wold bare-beast; do
  printf '| %-12s | %s | %s | %s |\n' "${name}" \
    "$(awk -F'\t' -v n="${name}" '$1 == n {print $2}' "${work}/rates" | bench_median | bench_round)" \
    "$(awk -F'\t' -v n="${name}" '$1 == n {print $3}' "${work}/rates" | paste -sd' ')" \
    "$(awk -F'\t' -v n="${name}" '$1 == n {s += $4} END {print s + 0}' "${work}/rates")"
done
wold_rate="$(awk -F'\t' '$1 == "qitong-wold" {print $2}' "${work}/rates" | bench_median)"
bare_rate="$(awk -F'\t' '$1 == "bare-beast" {print $2}' "${work}/rates" | bench_median)"
awk -v a="${wold_rate}" -v b="${bare_rate}" 'BEGIN {printf "ratio to the bare server: %.2f (goal at least 0.8)\n\n", a / b}'
kill "${wold_pid}"
wait "${wold_pid}" 2>/dev/null || true

# --- a fresh service for the rest
start_wold "${work}/fresh.log" --hosts "${work}/lab.txt" --hosts "${work}/near.txt"
pid="${wold_pid}"
port="${wold_port}"

# Idle: CPU time and context switches over 10 s.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { awk '/ctxt_switches/ {s += $2} END {print s}' /proc/"$1"/task/*/status; }
sleep 1
c0="$(cpu "${pid}")" s0="$(switches "${pid}")"
sleep 10
c1="$(cpu "${pid}")" s1="$(switches "${pid}")"
ticks="$(getconf CLK_TCK)"
awk -v c=$((c1 - c0)) -v t="${ticks}" -v s=$((s1 - s0)) \
  'BEGIN {printf "idle, 10 s, 140 hosts: %.2f s of CPU (%.2f%%), %d context switches (%.0f a second)\n", c / t, 100 * c / t / 10, s, s / 10}'
echo "RSS idle: $(awk '/VmRSS/ {print $2, $3}' "/proc/${pid}/status")"

# A wake to its datagram, and a group's 40 wakes against the global cap.
python3 - "${port}" "${token}" <<'EOF'
import http.client, json, socket, statistics, sys, time
port, token = int(sys.argv[1]), sys.argv[2]
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sink.bind(("127.0.0.1", 40000))
sink.settimeout(5)
headers = {"Authorization": "Bearer " + token}
times = []
for i in range(1, 21):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    start = time.monotonic()
    c.request("POST", "/api/v1/hosts/near%02d/wake" % i, headers=headers)
    sink.recv(2048)
    times.append((time.monotonic() - start) * 1000)
    c.getresponse().read()
    c.close()
print("a wake request to its datagram heard, 20 wakes: median %.2f ms, max %.2f ms"
      % (statistics.median(times), max(times)))
time.sleep(2.1)  # each host's two seconds
c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
c.request("POST", "/api/v1/groups/near/wake", headers=headers)
arrivals = []
start = time.monotonic()
while len(arrivals) < 40:
    try:
        sink.recv(2048)
    except socket.timeout:
        break
    arrivals.append(time.monotonic() - start)
c.getresponse().read()
most = max(sum(1 for b in arrivals if a <= b < a + 1) for a in arrivals) if arrivals else 0
print("a group of 40 woken at once: %d datagrams over %.2f s, at most %d in any second (cap 20)"
      % (len(arrivals), arrivals[-1] if arrivals else 0, most))
EOF

# Event streams: 50 from each of ten loopback addresses.
python3 - "${port}" "${token}" "${pid}" <<'EOF'
import socket, sys, time
port, token, pid = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def status(key):
    for line in open("/proc/%s/status" % pid):
        if line.startswith(key):
            return int(line.split()[1])
before = status("VmRSS")
streams = []
for i in range(500):
    s = socket.socket()
    s.bind(("127.0.0.%d" % (2 + i % 10), 0))
    s.connect(("127.0.0.1", port))
    s.sendall(("GET /api/v1/events HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\n\r\n" % token).encode())
    streams.append(s)
ok = 0
for s in streams:
    s.settimeout(5)
    try:
        if s.recv(4096).startswith(b"HTTP/1.1 200"):
            ok += 1
    except OSError:
        pass
time.sleep(1)
after, peak = status("VmRSS"), status("VmHWM")
print("%d event streams open: RSS %d KiB (before %d KiB), peak %d KiB; %.1f KiB a stream"
      % (ok, after, before, peak, (after - before) / max(ok, 1)))
EOF
