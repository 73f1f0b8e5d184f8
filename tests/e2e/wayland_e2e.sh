#!/usr/bin/env bash
# A Wayland session: weston (headless) with XWayland. Left to choose, Qt
# would take its Wayland platform there; the program asks for X11, so its
# window is an X11 window on weston's X display, and it closes cleanly.
# Inside the private network namespace.
# Usage: wayland_e2e.sh QITONG_WAKE CLOSE_WINDOW
set -euo pipefail

exe="$1"
close_window="$2"
# shellcheck source=tests/e2e/lib/window.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"
require_private_network
command -v weston >/dev/null || skip "weston is not installed"
command -v Xwayland >/dev/null || skip "Xwayland is not installed (xwayland)"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" \
  >/dev/null || skip "Qt's Wayland platform is not installed (qt6-wayland)"

export XDG_RUNTIME_DIR="${work}/runtime"
mkdir -m 700 "${XDG_RUNTIME_DIR}"
weston --backend=headless-backend.so --xwayland --socket=qw-wayland \
  --idle-time=0 --width=1024 --height=768 >"${work}/weston.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q 'xserver listening on display' "${work}/weston.log" ||
  skip "weston with XWayland did not start: $(tail -2 "${work}/weston.log")"
display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' \
  "${work}/weston.log" | head -1)"
export DISPLAY="${display}" WAYLAND_DISPLAY=qw-wayland XDG_SESSION_TYPE=wayland
unset QT_QPA_PLATFORM
# The first X client starts Xwayland; one that cannot run is a skip.
wait_for 15 xdpyinfo ||
  skip "XWayland did not answer on ${display}: $(tail -2 "${work}/weston.log")"

"${exe}" >"${work}/program.log" 2>&1 &
program=$!
pids+=("${program}")
client="$(wait_for_window)" ||
  fail "no X11 window on ${display}$(kill -0 "${program}" 2>/dev/null ||
    echo ': the program exited')"
ok "the window is an X11 window on weston's X display ${display}"
sleep 0.5
kill -0 "${program}" || fail "the program ended by itself"
# The compositor's close button: headless, it has no seat to type into
# the window, so the close request is sent as its window manager sends it.
"${close_window}" "${client}" || fail "could not ask the window to close"
status=0
wait_for 10 sh -c "! kill -0 ${program}" ||
  fail "the close request did not close the window"
wait "${program}" || status=$?
[[ "${status}" == 0 ]] || fail "exit status ${status} after closing"
[[ ! -s "${work}/program.log" ]] ||
  fail "the program complained: $(head -3 "${work}/program.log")"
ok "it closes with status 0 and nothing on stderr"
# A platform the user chose is kept: with Wayland asked for, the window is
# a Wayland one and XWayland never sees it.
QT_QPA_PLATFORM=wayland "${exe}" >"${work}/wayland.log" 2>&1 &
program=$!
pids+=("${program}")
sleep 3
kill -0 "${program}" ||
  fail "with QT_QPA_PLATFORM=wayland it exited: $(head -3 "${work}/wayland.log")"
[[ -z "$(xdotool search --name "^${title}\$" 2>/dev/null)" ]] ||
  fail "with QT_QPA_PLATFORM=wayland the window is an X11 one"
kill "${program}"
ok "QT_QPA_PLATFORM=wayland is kept: no X11 window"
summary "wayland end-to-end"
