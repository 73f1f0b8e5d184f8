# Sourced by the end-to-end tests and the start-up benchmarks: a private X
# display with a window manager, and lib/wait.sh's polling. Expects ${work}
# (a scratch folder) and the array ${pids} (processes to end on exit) in
# the caller.
# shellcheck shell=bash disable=SC2154

# shellcheck source=tests/e2e/lib/wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/wait.sh"

root_has() { xprop -root "$1" 2>/dev/null | grep -q 'window id'; }

# Starts Xvfb (${QITONG_SCREEN:-1024x768}) and the window manager named by
# ${QITONG_WM:-openbox} (openbox, mutter, xfwm4, fvwm, fluxbox), exports
# DISPLAY, and returns once the manager handles new windows; says what
# failed otherwise.
start_desktop() {
  local wm="${QITONG_WM:-openbox}" screen="${QITONG_SCREEN:-1024x768}"
  local -a command
  case "${wm}" in
    openbox) command=(openbox --sm-disable) ;;
    mutter) command=(dbus-run-session -- mutter --x11 --replace) ;;
    xfwm4) command=(dbus-run-session -- xfwm4 --compositor=off) ;;
    # Its built-in settings, plus the usual Alt+F4.
    fvwm) command=(fvwm -c 'Key F4 A M Close') ;;
    fluxbox)
      # Its own settings in the scratch folder, and no wallpaper: setting
      # one on a bare Xvfb fails with a message window over everything.
      printf 'background: none\n' >"${work}/fluxbox-overlay"
      printf '%s\n' "session.styleOverlay: ${work}/fluxbox-overlay" \
        'session.screen0.rootCommand:' >"${work}/fluxbox-init"
      command=(env HOME="${work}" fluxbox -rc "${work}/fluxbox-init") ;;
    *) echo "unknown window manager '${wm}'" >&2; return 1 ;;
  esac
  command -v "${wm}" >/dev/null ||
    { echo "${wm} is not installed" >&2; return 1; }
  exec 3>"${work}/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp \
    >"${work}/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  if ! wait_for 10 test -s "${work}/display"; then
    echo "Xvfb did not start: $(tail -3 "${work}/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "${work}/display")"
  export DISPLAY
  "${command[@]}" >"${work}/${wm}.log" 2>&1 &
  pids+=($!)
  # Openbox, mutter, fvwm and fluxbox announce themselves before they manage
  # windows, and a window mapped in between is never shown; their client
  # list comes later. Xfwm4 publishes its check window, desktop and work area
  # together, and its list with the first client. Neither is quite "ready".
  local ready=(root_has _NET_CLIENT_LIST)
  [[ "${wm}" == xfwm4 ]] && ready=(sh -c \
    'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" &&
     xprop -root _NET_WORKAREA | grep -q =')
  if ! wait_for 20 "${ready[@]}"; then
    echo "${wm} did not start: $(tail -3 "${work}/${wm}.log")" >&2
    return 1
  fi
  if ! wm_manages_a_probe; then
    echo "${wm} manages no new window: $(tail -3 "${work}/${wm}.log")" >&2
    return 1
  fi
}

# Under load openbox has published its client list and still leaves a window
# mapped just then unmanaged for good. So a throwaway window is mapped, anew
# every 2 s, until the manager takes one on (sets its WM_STATE). It has a
# position of its own so that no manager asks where to put it.
wm_manages_a_probe() {
  local deadline=$((SECONDS + 20)) probe
  local managed='w="$(xdotool search --name "^qitong-wm-probe\$" | head -1)" &&
    [ -n "${w}" ] && xprop -id "${w}" WM_STATE | grep -q "window state"'
  while ((SECONDS < deadline)); do
    xev -name qitong-wm-probe -geometry 1x1+0+0 -event structure \
      >/dev/null 2>&1 &
    probe=$!
    wait_for 2 sh -c "${managed}"
    local status=$?
    kill "${probe}" 2>/dev/null || true
    wait "${probe}" 2>/dev/null || true
    ((status == 0)) && return 0
  done
  return 1
}
