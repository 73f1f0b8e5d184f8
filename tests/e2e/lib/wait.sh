# Polling with a deadline, and ending what a test started: sourced by
# lib/common.sh, by desktop.sh and by the benchmarks. Defines functions
# only. Expects the array ${pids} (processes to end) in the caller.
# shellcheck shell=bash

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() { # SECONDS COMMAND...
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# The barrier a test waits at instead of a fixed pause: until FILE has a
# line that matches the extended regular expression, for at most SECONDS.
wait_for_line() { # SECONDS FILE REGEX
  wait_for "$1" grep -qE -- "$3" "$2"
}

# Until process PID has a socket of KIND open (udp or packet, as ss names
# them; in the network namespace NETNS_FILE if given), for at most SECONDS:
# a server can be sent to once its sockets exist, whatever it prints.
wait_for_socket() { # SECONDS PID udp|packet [NETNS_FILE]
  local -a ss=(ss --"$3" -anp)
  [[ -n "${4:-}" ]] && ss=(nsenter --net="$4" "${ss[@]}")
  wait_for "$1" sh -c '"$@" | grep -q "pid=$0,"' "$2" "${ss[@]}"
}

# Ends the processes in ${pids}, newest first so that clients go before
# their X server. Whatever still runs after 5 s is killed: a manager that
# loses its server mid-shutdown can hang (fluxbox), and a test must end.
end_processes() {
  local i watchdog
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  ((${#pids[@]} > 0)) || return 0
  # Its output goes nowhere: a sleep left holding the test's output would
  # keep CTest waiting for it.
  (sleep 5 && kill -KILL "${pids[@]}") </dev/null >/dev/null 2>&1 &
  watchdog=$!
  wait "${pids[@]}" 2>/dev/null || true
  kill "${watchdog}" 2>/dev/null || true
  wait "${watchdog}" 2>/dev/null || true
  pids=()
}
