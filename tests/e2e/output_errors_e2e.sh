#!/usr/bin/env bash
# The commands that send, probe or listen, with a standard output that
# cannot be written: a full disk (/dev/full) and a pipe whose reader is
# gone while SIGPIPE is ignored, as a service runs. Each report is cut
# short, so each must exit 1 with "cannot write standard output: WHY"
# rather than 0 with part of a targets file written.
#
#   tests/netns/run-in-netns-pair tests/e2e/output_errors_e2e.sh QITONG_WOL
set -euo pipefail

wol="$1"
# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

require_private_network pair

# shellcheck source=tests/e2e/unwritable.sh
source "$(dirname "${BASH_SOURCE[0]}")/unwritable.sh"

for how in full pipe; do
  for args in "status 192.0.2.2" "status --json --port 9 192.0.2.2" \
    "scan --interface qw0 --retries 0"; do
    # shellcheck disable=SC2086
    unwritable "${how}" ${args}
    [[ ${status} -eq 1 && "${err}" == *"qitong-wol: cannot write standard output: $(unwritable_why "${how}")" ]] &&
      ok "${args}, output ${how}: exits 1 and says why" ||
      fail "${args}, output ${how}: status ${status}: ${err}"
  done
  # listen's line for a packet from the peer.
  (sleep 0.5; peer "${wol}" send --to 192.0.2.1 00:11:22:33:44:55 >/dev/null) &
  pids+=($!)
  unwritable "${how}" listen --interface qw0 --once --timeout 5
  [[ ${status} -eq 1 && "${err}" == *"qitong-wol: cannot write standard output: $(unwritable_why "${how}")" ]] &&
    ok "listen --once, output ${how}: exits 1 and says why" ||
    fail "listen --once, output ${how}: status ${status}: ${err}"
done

summary output_errors_e2e
