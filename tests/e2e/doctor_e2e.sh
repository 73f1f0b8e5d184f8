#!/usr/bin/env bash
# qitong-wol doctor in three private networks, each with its exit status:
#   one      tests/netns/run-in-netns: one addressed interface, a default route
#   two      tests/netns/run-in-netns-pair: two interfaces, no clear choice
#   noroute  tests/netns/run-in-netns --no-default-route
#
#   RUNNER tests/e2e/doctor_e2e.sh QITONG_WOL one|two|noroute
set -euo pipefail

wol="$1"
mode="$2"
# shellcheck source=tests/e2e/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
links="$(network_links)"
case "${mode}" in
  one | noroute) want="lo qw0 qw1 " ;;
  two) want="lo qw0 qw2 " ;;
  *) echo "usage: $0 QITONG_WOL one|two|noroute" >&2; exit 2 ;;
esac
[[ "${links}" == "${want}" ]] ||
  { echo "SKIPPED: not inside the private network (links: ${links})"; exit 77; }


doctor() {
  status=0
  out="$("${wol}" doctor "$@" 2>&1)" || status=$?
}
expect() { # NAME STATUS LINE...
  local name="$1" want_status="$2" line
  shift 2
  if [[ ${status} -ne ${want_status} ]]; then
    fail "${name}: status ${status}, want ${want_status}:"$'\n'"${out}"
    return
  fi
  for line in "$@"; do
    if ! grep -qxF -- "${line}" <<<"${out}"; then
      fail "${name}: no line '${line}' in:"$'\n'"${out}"
      return
    fi
  done
  ok "${name}: status ${status}"
}

case "${mode}" in
  one)
    doctor
    expect "one interface" 0 \
      "  qw0 is up: 192.0.2.1/24, broadcast 192.0.2.255" \
      "  a limited broadcast (255.255.255.255) leaves by qw0 from 192.0.2.1" \
      "  UDP port 19730 (the qitong-wake window's) is free" \
      "Nothing here stands between a send and a wake."
    doctor --json
    [[ ${status} -eq 0 && "${out}" == *'"default_route":"qw0"'* &&
       "${out}" == *'"ok":true'* ]] && ok "--json" || fail "--json: ${out}"
    # Something else holds the window's port.
    "${wol}" listen --port 19730 --no-raw >/dev/null 2>&1 &
    holder=$!
    trap 'kill "${holder}" 2>/dev/null || true' EXIT
    sleep 0.3
    doctor
    [[ ${status} -eq 1 && "${out}" == *"problem: UDP port 19730 (the qitong-wake window's) is held by qitong-wol (pid ${holder}), which runs $(readlink -f "${wol}"), not the window ("*"): the window cannot send while it is"* ]] &&
      ok "port 19730 held: by whom, running what" ||
      fail "port 19730 held: status ${status}: ${out}"
    kill "${holder}" 2>/dev/null || true
    wait "${holder}" 2>/dev/null || true
    # A program that is only called qitong-wake, in a folder of its own.
    mkdir -p "${work}/copy" "${work}/tree"
    cp "${wol}" "${work}/copy/qitong-wake"
    "${work}/copy/qitong-wake" listen --port 19730 --no-raw >/dev/null 2>&1 &
    holder=$!
    sleep 0.3
    doctor
    [[ ${status} -eq 1 && "${out}" == *"problem: UDP port 19730 (the qitong-wake window's) is held by qitong-wake (pid ${holder}), which runs ${work}/copy/qitong-wake, not the window ("*"): the window cannot send while it is"* ]] &&
      ok "a copy of a program named qitong-wake is not the window" ||
      fail "qitong-wake elsewhere: status ${status}: ${out}"
    kill "${holder}" 2>/dev/null || true
    wait "${holder}" 2>/dev/null || true
    # The program beside this one is the window (an unpacked tree): a
    # stand-in of that name holding the port is taken for it.
    cp "${wol}" "${work}/tree/qitong-wol"
    cp "${wol}" "${work}/tree/qitong-wake"
    "${work}/tree/qitong-wake" listen --port 19730 --no-raw >/dev/null 2>&1 &
    holder=$!
    sleep 0.3
    status=0
    out="$("${work}/tree/qitong-wol" doctor 2>&1)" || status=$?
    expect "the window beside this program" 0 \
      "  UDP port 19730 (the qitong-wake window's) is held by qitong-wake (pid ${holder}): the window is running; a second copy could not send"
    ;;
  two)
    doctor
    expect "two interfaces, no clear choice" 1 \
      "warning: 2 interfaces could carry a broadcast (qw0, qw2), but 255.255.255.255 leaves by qw0 only; to wake a machine on qw2's network, send with --to 198.51.100.255 or --interface qw2"
    doctor --interface qw2
    expect "--interface settles it" 0 \
      "  send --interface qw2 sends to 198.51.100.255 from 198.51.100.1" \
      "  a limited broadcast (255.255.255.255) leaves by qw2 from 198.51.100.1"
    doctor --interface nosuch0
    expect "an unknown interface" 2 \
      "qitong-wol: --interface: no network interface is called 'nosuch0'"
    ;;
  noroute)
    doctor
    expect "no default route" 1 \
      "problem: a limited broadcast (255.255.255.255) cannot leave: Network is unreachable" \
      "problem: there is no default route: a limited broadcast fails with \"Network is unreachable\"; send to a directed broadcast instead (--to 192.0.2.255) or name the interface (--interface qw0)"
    ;;
esac

summary "doctor_e2e ${mode}"
