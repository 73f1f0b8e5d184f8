# Sourced by the end-to-end tests and the start-up benchmarks: polling, and
# a private X display with a window manager. Expects ${work} (a scratch
# folder) and the array ${pids} (processes to end on exit) in the caller.

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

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
  export DISPLAY=":$(head -n1 "${work}/display")"
  "${command[@]}" >"${work}/${wm}.log" 2>&1 &
  pids+=($!)
  # Openbox, mutter, fvwm and fluxbox announce themselves before they manage
  # windows, and a window mapped in between is never shown; their client
  # list comes once they are ready. Xfwm4 publishes its check window, desktop
  # and work area together once it manages, and its list with the first
  # client.
  local ready=(root_has _NET_CLIENT_LIST)
  [[ "${wm}" == xfwm4 ]] && ready=(sh -c \
    'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" &&
     xprop -root _NET_WORKAREA | grep -q =')
  if ! wait_for 20 "${ready[@]}"; then
    echo "${wm} did not start: $(tail -3 "${work}/${wm}.log")" >&2
    return 1
  fi
}
