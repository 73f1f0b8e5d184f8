# Runs "${wol}" with a standard output that cannot be written; sourced by
# the scripts that check what qitong-wol does then (a work folder in
# ${work}).
#   unwritable full ARGS...  standard output /dev/full (a full disk)
#   unwritable pipe ARGS...  a pipe whose reader is gone, SIGPIPE ignored
#                            (as services run)
# Leaves ${status} and ${err}; unwritable_why HOW: the system's words.
# shellcheck shell=bash

unwritable() {
  local how="$1"
  shift
  status=0
  if [[ "${how}" == full ]]; then
    err="$("${wol}" "$@" 2>&1 >/dev/full)" || status=$?
    return
  fi
  # The reader ends at once; the writer starts once it has.
  { (
    trap '' PIPE
    sleep 0.2
    st=0
    "${wol}" "$@" 2>"${work}/unwritable-err" || st=$?
    echo "${st}" >"${work}/unwritable-status"
  ) | true; } 2>/dev/null
  wait
  status="$(cat "${work}/unwritable-status")"
  err="$(cat "${work}/unwritable-err")"
}
unwritable_why() {
  [[ "$1" == full ]] && echo "No space left on device" || echo "Broken pipe"
}
