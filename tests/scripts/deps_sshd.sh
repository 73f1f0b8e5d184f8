#!/usr/bin/env bash
# scripts/deps and openssh-server's install: service starts are denied for
# the install only (its own policy-rc.d, removed after; under systemd a
# runtime mask of the units not masked already, lifted after), and
# afterwards only the sshd listener the install started is stopped, never a
# session's sshd nor a listener that ran before. apt-get, dpkg-query and
# systemctl are stand-ins; the sshd processes are copies of bash named sshd;
# the paths point into a throwaway folder (QITONG_DEPS_ROOT). It runs in a
# network namespace of its own, where scripts/deps sees only these sshds.
#
#   deps_sshd.sh REPOSITORY
set -euo pipefail

if [[ -z ${QITONG_DEPS_TEST_NETNS:-} ]]; then
  for how in "unshare --net" "unshare --map-root-user --net"; do
    if ${how} true 2>/dev/null; then
      QITONG_DEPS_TEST_NETNS=1 exec ${how} -- "$0" "$@"
    fi
  done
  echo "SKIPPED: cannot make a network namespace here"
  exit 77
fi

repo=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}" $(cat "${work}"/*.pid 2>/dev/null); do
    kill "${pid}" 2>/dev/null || true
  done
  pkill -P "$$" 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

root=${work}/root
stubs=${work}/stubs
state=${work}/state
mkdir -p "${root}/usr/sbin" "${stubs}" "${state}"
# A copy of bash, so that its processes are called sshd.
cp "$(command -v bash)" "${root}/usr/sbin/sshd"
sshd=${root}/usr/sbin/sshd

# dpkg-query: everything is installed but what STUB_MISSING names.
cat >"${stubs}/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case " ${STUB_MISSING} " in
  *" ${package} "*) exit 1 ;;
  *) printf 'install ok installed' ;;
esac
STUB
# systemctl: each unit's state in files, every call logged.
cat >"${stubs}/systemctl" <<'STUB'
#!/bin/sh
echo "$*" >>"${STUB_STATE}/systemctl.log"
command=$1
shift
runtime=false
[ "$1" = --runtime ] && { runtime=true; shift; }
[ "$1" = --quiet ] && shift
for unit; do
  case ${command} in
    is-enabled)
      cat "${STUB_STATE}/${unit}.enabled"
      [ "$(cat "${STUB_STATE}/${unit}.enabled")" = enabled ] || exit 1 ;;
    is-active) [ -e "${STUB_STATE}/${unit}.active" ] || exit 3 ;;
    mask)
      cp "${STUB_STATE}/${unit}.enabled" "${STUB_STATE}/${unit}.before-mask"
      if ${runtime}; then echo masked-runtime; else echo masked; fi \
        >"${STUB_STATE}/${unit}.enabled" ;;
    unmask)
      mv "${STUB_STATE}/${unit}.before-mask" "${STUB_STATE}/${unit}.enabled" ;;
    stop) rm -f "${STUB_STATE}/${unit}.active" ;;
  esac
done
STUB
# apt-get: install notes what it found (the policy, the units' states),
# then does what a postinst that ignores the policy would: starts a
# listener of its own, with a session under it, a session under the
# listener that ran before, and ssh.service.
cat >"${stubs}/apt-get" <<'STUB'
#!/bin/bash
set -eu
case " $* " in *" install "*) ;; *) exit 0 ;; esac
{
  if [ -x "${STUB_POLICY}" ]; then
    status=0; "${STUB_POLICY}" ssh start || status=$?
    echo "policy exits ${status}"
  else
    echo "no policy"
  fi
  for unit in ssh.service ssh.socket; do
    [ -e "${STUB_STATE}/${unit}.enabled" ] &&
      echo "${unit} $(cat "${STUB_STATE}/${unit}.enabled")"
  done
} >"${STUB_STATE}/during-install"
[ -n "${STUB_START:-}" ] || exit 0
touch "${STUB_STATE}/ssh.service.active"
# The listener, as a daemon: its parent gone, it has init's or a reaper's.
setsid -f "${STUB_SSHD}" -c 'echo $$ >"$1/new-listener.pid"
  "$0" -c "$2" & echo $! >"$1/new-session.pid"
  eval "$2"' "${STUB_SSHD}" "${STUB_STATE}" "${STUB_IDLE}" \
  </dev/null >/dev/null 2>&1
kill -USR1 "$(cat "${STUB_STATE}/old-listener.pid")"
for _ in $(seq 50); do
  [ -s "${STUB_STATE}/old-session.pid" ] &&
    [ -s "${STUB_STATE}/new-session.pid" ] && exit 0
  sleep 0.1
done
echo "stub apt-get: the sessions did not start" >&2
exit 1
STUB
printf '#!/bin/sh\nexec "$@"\n' >"${stubs}/sudo"
chmod +x "${stubs}"/*

# What the fake sshds do until killed: short sleeps, so that none outlives
# its sshd by more than a tenth of a second.
idle='while :; do sleep 0.1; done'
# A listener that ran before the install; on SIGUSR1 it starts a session.
start_old_listener() {
  # shellcheck disable=SC2016 # expanded by the fake sshd
  "${sshd}" -c 'trap '\''"$0" -c "$2" & echo $! >"$1/old-session.pid"'\'' USR1
    eval "$2"' "${sshd}" "${state}" "${idle}" </dev/null >/dev/null 2>&1 &
  echo $! >"${state}/old-listener.pid"
}
# Whether the process in pid file $1 runs (a zombie is gone).
alive() {
  local state
  [[ -s $1 ]] || return 1
  state=$(awk '{ print $3 }' "/proc/$(cat "$1")/stat" 2>/dev/null) || return 1
  [[ -n ${state} && ${state} != Z ]]
}
run_deps() { # [ENV...]: scripts/deps ansible with the stand-ins
  status=0
  env PATH="${stubs}:${PATH}" QITONG_DEPS_ROOT="${root}" STUB_STATE="${state}" \
    STUB_POLICY="${root}/usr/sbin/policy-rc.d" STUB_SSHD="${sshd}" STUB_IDLE="${idle}" "$@" \
    "${repo}/scripts/deps" ansible >"${work}/deps.log" 2>&1 || status=$?
}
reset() {
  local pid
  for pid in $(cat "${state}"/*.pid 2>/dev/null); do kill "${pid}" 2>/dev/null || true; done
  rm -rf "${state}" "${root}/run" && mkdir -p "${state}"
}

# --- no systemd; openssh-server is installed now
start_old_listener
run_deps STUB_MISSING=openssh-server STUB_START=1
[[ ${status} -eq 0 ]] || fail "deps: status ${status}: $(cat "${work}/deps.log")"
[[ $(head -1 "${state}/during-install") == "policy exits 101" ]] &&
  ok "during the install a policy-rc.d denies starts" ||
  fail "during the install: $(cat "${state}/during-install")"
[[ ! -e ${root}/usr/sbin/policy-rc.d ]] && ok "its policy-rc.d is gone after" ||
  fail "the policy-rc.d is left after the install"
[[ -s ${state}/new-listener.pid ]] && ! alive "${state}/new-listener.pid" &&
  ok "the listener the install started is stopped" ||
  fail "the install's listener still runs, or never ran"
for name in new-session old-session old-listener; do
  alive "${state}/${name}.pid" && ok "${name//-/ } still runs" ||
    fail "${name//-/ } was stopped ($(cat "${work}/deps.log"))"
done
grep -c "stopping sshd" "${work}/deps.log" | grep -qx 1 ||
  fail "deps did not stop exactly one sshd: $(cat "${work}/deps.log")"
[[ ! -e ${state}/systemctl.log ]] || fail "systemctl called without systemd"

# --- systemd runs; the admin masked ssh.socket for good before
reset
mkdir -p "${root}/run/systemd/system"
echo enabled >"${state}/ssh.service.enabled"
echo masked >"${state}/ssh.socket.enabled"
start_old_listener
run_deps STUB_MISSING=openssh-server STUB_START=1
[[ ${status} -eq 0 ]] || fail "deps under systemd: status ${status}: $(cat "${work}/deps.log")"
grep -qx "ssh.service masked-runtime" "${state}/during-install" &&
  ok "during the install ssh.service is masked until the next boot at most" ||
  fail "during the install: $(cat "${state}/during-install")"
[[ $(cat "${state}/ssh.service.enabled") == enabled ]] &&
  ok "ssh.service is unmasked after" ||
  fail "ssh.service is left $(cat "${state}/ssh.service.enabled")"
[[ $(cat "${state}/ssh.socket.enabled") == masked ]] &&
  ! grep -E '^(un)?mask.* ssh\.socket' "${state}/systemctl.log" &&
  ok "ssh.socket, masked by the admin, is neither masked again nor unmasked" ||
  fail "ssh.socket: $(cat "${state}/ssh.socket.enabled"), calls: $(cat "${state}/systemctl.log")"
! grep -E '^mask' "${state}/systemctl.log" | grep -v -- --runtime &&
  ok "no mask outlives a reboot" ||
  fail "a lasting mask: $(cat "${state}/systemctl.log")"
grep -qx "stop ssh.service" "${state}/systemctl.log" &&
  ok "ssh.service, started by the install, is stopped" ||
  fail "ssh.service not stopped: $(cat "${state}/systemctl.log")"
alive "${state}/old-session.pid" && alive "${state}/new-session.pid" &&
  ok "sessions still run under systemd too" || fail "a session was stopped"

# --- openssh-server was installed already: nothing of the above
reset
mkdir -p "${root}/run/systemd/system"
echo enabled >"${state}/ssh.service.enabled"
echo enabled >"${state}/ssh.socket.enabled"
run_deps STUB_MISSING=ansible-lint
[[ ${status} -eq 0 ]] || fail "deps: status ${status}: $(cat "${work}/deps.log")"
[[ $(head -1 "${state}/during-install") == "no policy" &&
   ! -e ${state}/systemctl.log ]] &&
  ok "installing another package with sshd there: no policy, no mask" ||
  fail "with sshd there: $(cat "${state}/during-install" "${state}/systemctl.log" 2>&1)"

[[ ${failures} -eq 0 ]] || exit 1
echo "all passed"
