# What the counting end-to-end scripts share; sourced after
# `set -euo pipefail`. A work folder and the processes put in ${pids}, both
# gone at exit; ok and fail, counted; the private network's check; and the
# summary whose status ends the script.
# shellcheck shell=bash

# The checks read English, whatever the session speaks: the C locale, in
# UTF-8 (Ansible and the window's title need it). A test of the language
# sets its own.
export LC_ALL=C.UTF-8
unset LANGUAGE

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "${pid}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT

failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { checks=$((checks + 1)); echo "ok: $*"; }

# The links of this namespace, sorted: "lo qw0 qw1 " in run-in-netns.
network_links() {
  ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' |
    sort | tr '\n' ' '
}

# Skips (77) unless this is run-in-netns-pair's namespace, which is the
# only place these scripts may send.
require_pair_network() {
  local links
  links="$(network_links)"
  [[ "${links}" == "lo qw0 qw2 " && -n "${QITONG_PEER_NETNS:-}" ]] ||
    { echo "SKIPPED: not inside run-in-netns-pair (links: ${links})"; exit 77; }
}

# After a script's own `run`, which leaves ${status}, ${err} and in
# ${work}/got one line per datagram the receivers saw:
expect_lines() { # NAME LINE...
  local name="$1"
  shift
  # The receivers read their sockets in turn: compare without the order.
  printf '%s\n' "$@" | sort >"${work}/want"
  sort -o "${work}/got" "${work}/got"
  if [[ ${status} -ne 0 ]]; then
    fail "${name}: exit status ${status}: ${err}"
  elif ! diff -u "${work}/want" "${work}/got" >"${work}/diff"; then
    fail "${name}: the receivers saw other datagrams"
    cat "${work}/diff" >&2
  else
    ok "${name}"
  fi
}
expect_refusal() { # NAME STATUS STDERR
  if [[ ${status} -ne $2 ]]; then
    fail "$1: exit status ${status}, want $2 (${err})"
  elif [[ "${err}" != "$3" ]]; then
    fail "$1: standard error '${err}', want '$3'"
  elif [[ -s "${work}/got" ]]; then
    fail "$1: something was sent: $(cat "${work}/got")"
  else
    ok "$1"
  fi
}

summary() { # NAME
  echo "$1: ${checks} passed, ${failures} failed"
  ((failures == 0))
}
