# Kept for scripts written before tests/e2e/lib/: the library and the
# receivers' checks, as this file used to define them.
# shellcheck shell=bash

# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=tests/e2e/lib/receivers.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/receivers.sh"

# The old name of `require_private_network pair`.
require_pair_network() { require_private_network pair; }
