#!/usr/bin/env bash
# qitong-wold.service as systemd reads it, offline: it verifies (against a
# stand-in for the program, which need not be installed), and its exposure
# stays at or below 2.0 of 10 with the hardening that matters here checked
# one by one, so that loosening the unit fails here first.
# Usage: unit_check.sh UNIT_FILE
set -euo pipefail
unit="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
command -v systemd-analyze >/dev/null || skip "no systemd-analyze here"

cp /bin/true "${work}/qitong-wold"
sed "s|^ExecStart=/usr/bin/qitong-wold|ExecStart=${work}/qitong-wold|" \
  "${unit}" >"${work}/qitong-wold.service"
if said="$(systemd-analyze verify --man=no "${work}/qitong-wold.service" 2>&1)"; then
  ok "systemd-analyze verify"
else
  fail "systemd-analyze verify: ${said}"
fi

report="$(systemd-analyze security --offline=yes "${unit}" 2>&1)" || true
exposure="$(sed -nE 's/.*Overall exposure level for [^:]*: ([0-9.]+).*/\1/p' <<<"${report}")"
if [[ -z "${exposure}" ]]; then
  fail "no exposure figure in: ${report}"
elif awk -v e="${exposure}" 'BEGIN { exit !(e <= 2.0) }'; then
  ok "exposure ${exposure}"
else
  fail "exposure ${exposure}, above 2.0"
fi
# These must pass: no capability, nothing written, no raw frames, no
# device, no new privileges.
for check in 'AmbientCapabilities=' \
  'CapabilityBoundingSet=~CAP_NET_(BIND_SERVICE|BROADCAST|RAW)' \
  'CapabilityBoundingSet=~CAP_NET_ADMIN' 'NoNewPrivileges=' 'User=/DynamicUser=' \
  'ProtectSystem=' 'PrivateTmp=' 'PrivateDevices=' \
  'RestrictAddressFamilies=~AF_PACKET' 'RestrictAddressFamilies=~…' \
  'SystemCallFilter=~@privileged' 'MemoryDenyWriteExecute='; do
  line="$(grep -F -- "${check} " <<<"${report}" | head -1)" || true
  if [[ "${line}" == *✓* ]]; then
    ok "${check}"
  else
    fail "${check}: ${line:-not in the report}"
  fi
done
# Installed disabled: nothing in the unit starts it but an enable.
grep -qx 'WantedBy=multi-user.target' "${unit}" && ok "enabled only by hand" ||
  fail "no WantedBy=multi-user.target"
summary unit_check
