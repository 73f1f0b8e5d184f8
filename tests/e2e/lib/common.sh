# What every end-to-end script shares; sourced right after
# `set -euo pipefail`:
#  - the C locale in UTF-8 (Ansible and the window's title need UTF-8): the
#    checks read English whatever the session speaks (a test of the
#    language sets its own for the commands it runs);
#  - ${work}, a scratch folder, and ${pids}, processes to end: both gone at
#    exit (E2E_KEEP=DIR keeps a copy of the folder);
#  - ok and fail, counted, and `summary NAME`, the closing line, whose
#    status ends the script; with fail_ends_test=yes the first failure ends
#    the script, with the tail of each log in ${work};
#  - skip WHY (status 77, which CTest reads as skipped),
#    require_private_network and require_command;
#  - peer and as_nobody, to run a command in the peer namespace or as an
#    unprivileged user; start_server, start_peer_helper and
#    start_tcp_listener; each_case, the loop over a table of cases;
#  - wait_for, wait_for_line and wait_for_socket (lib/wait.sh).
# shellcheck shell=bash

# shellcheck source=tests/e2e/lib/wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# tests/e2e, where the scripts' helper programs are.
e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export LC_ALL=C.UTF-8
unset LANGUAGE

work="$(mktemp -d)"
# A script may point ${work} at a subfolder for a while; this is removed.
e2e_work="${work}"
pids=()
e2e_cleanup() {
  end_processes
  if [[ -n "${E2E_KEEP:-}" ]]; then cp -r "${e2e_work}" "${E2E_KEEP}"; fi
  rm -rf "${e2e_work}"
}
trap e2e_cleanup EXIT

failures=0
checks=0
fail_ends_test=no
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
  if [[ ${fail_ends_test} == yes ]]; then
    local log
    for log in "${work}"/*.log; do
      [[ -s "${log}" ]] && { echo "--- ${log##*/}"; tail -20 "${log}"; } >&2
    done
    exit 1
  fi
}
ok() { checks=$((checks + 1)); echo "ok: $*"; }
skip() { echo "SKIPPED: $*"; exit 77; }

summary() { # NAME
  echo "$1: ${checks} passed, ${failures} failed"
  ((failures == 0))
}

# The links of this namespace, sorted: "lo qw0 qw1 " in run-in-netns.
network_links() {
  ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' |
    sort | tr '\n' ' '
}

# Skips unless this is tests/netns/run-in-netns's namespace (links lo, qw0
# and qw1) or, with "pair", run-in-netns-pair's (lo, qw0 and qw2, the peer
# named by ${QITONG_PEER_NETNS}): the only places these scripts may send.
# The wrappers themselves skip where no namespace can be made.
require_private_network() { # [pair]
  local links want="lo qw0 qw1 " runner=run-in-netns
  links="$(network_links)"
  if [[ "${1:-}" == pair ]]; then
    want="lo qw0 qw2 " runner=run-in-netns-pair
    [[ -n "${QITONG_PEER_NETNS:-}" ]] ||
      skip "not inside ${runner}: no peer namespace (links: ${links})"
  fi
  [[ "${links}" == "${want}" ]] ||
    skip "not inside ${runner}'s private network (links: ${links})"
}

# Skips unless COMMAND is on PATH, saying WHY (by default "COMMAND not found").
require_command() { # COMMAND [WHY]
  command -v "$1" >/dev/null || skip "${2:-$1 not found}"
}

# A command in run-in-netns-pair's peer namespace; a command as user nobody.
peer() { nsenter --net="${QITONG_PEER_NETNS}" "$@"; }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

# Starts COMMAND in the background, in ${pids}, and returns once it has
# written READY_FILE (within 5 s; 1 otherwise). COMMAND is run as it is, not
# through a function, so that ${pids} holds the server itself.
start_server() { # READY_FILE COMMAND...
  local ready="$1"
  shift
  "$@" &
  pids+=($!)
  wait_for 5 test -s "${ready}"
}

# Starts tests/e2e/NAME.py READY_FILE ARGS... in the peer namespace, one of
# the raw-socket helpers that write READY_FILE once they listen (the
# forger, the rejecter); ends the script if it does not start. Skips
# without python3.
start_peer_helper() { # NAME ARGS...
  local name="$1"
  shift
  require_command python3
  start_server "${work}/${name}.ready" nsenter --net="${QITONG_PEER_NETNS}" \
    python3 "${e2e_dir}/${name}.py" "${work}/${name}.ready" "$@" ||
    { echo "${name} did not start" >&2; exit 1; }
}

# A TCP listener on ADDRESS:PORT for a minute, in ${pids}, in the peer
# namespace with "peer": the kernel completes the connections (up to its
# backlog of 16), nothing reads them. Returns once it listens (within 5 s;
# 1 otherwise).
start_tcp_listener() { # ADDRESS PORT [peer]
  local -a where=()
  [[ "${3:-}" == peer ]] && where=(nsenter --net="${QITONG_PEER_NETNS}")
  # The interpreter itself (python3 may be a wrapper): ${pids} holds it.
  "${where[@]}" "$(python3 -c 'import sys; print(sys.executable)')" -c '
import socket, sys, time
s = socket.socket()
s.bind((sys.argv[1], int(sys.argv[2])))
s.listen(16)
time.sleep(60)' "$1" "$2" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for 5 sh -c '"$@" ss -ltn | grep -qF "$0"' "$1:$2" "${where[@]}"
}

# Calls FUNCTION with the fields of each ROW of a table of cases, split at
# "|": a trailing empty field is not passed (read it as "${N:-}").
each_case() { # FUNCTION ROW...
  local function="$1" row
  local -a fields
  shift
  for row in "$@"; do
    IFS='|' read -r -a fields <<<"${row}"
    "${function}" "${fields[@]}"
  done
}
