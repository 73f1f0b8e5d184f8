# The checks of the scripts whose receivers log each datagram they saw:
# sourced after lib/common.sh. Defines functions only; ${status} and ${err}
# are the caller's.
# shellcheck shell=bash disable=SC2154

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
