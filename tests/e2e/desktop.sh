# Sourced by the end-to-end tests and the start-up benchmarks: polling, and
# a private X display with openbox. Expects ${work} (a scratch folder) and
# the array ${pids} (processes to end on exit) in the caller.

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

# Starts Xvfb (1024x768) and openbox, exports DISPLAY, and returns once
# openbox manages windows; says what failed otherwise.
start_desktop() {
  exec 3>"${work}/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp \
    >"${work}/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  if ! wait_for 10 test -s "${work}/display"; then
    echo "Xvfb did not start: $(tail -3 "${work}/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "${work}/display")"
  openbox --sm-disable >"${work}/openbox.log" 2>&1 &
  pids+=($!)
  # Openbox announces itself before it manages windows, and a window mapped
  # in between is never shown; the client list comes once it is ready.
  if ! wait_for 10 sh -c 'xprop -root _NET_CLIENT_LIST | grep -q "window id"'
  then
    echo "openbox did not start: $(tail -3 "${work}/openbox.log")" >&2
    return 1
  fi
}
