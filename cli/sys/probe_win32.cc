// status on Windows: the TCP probe only, for now (IcmpSendEcho2 would
// carry the echo requests).
#include "cli/core/platform.h"
#include "cli/sys/probe.h"

namespace qitong::cli::sys {

Result<std::unique_ptr<Prober>> OpenEchoProber() {
  return Fail(std::string(platform::kWhyNoIcmpEcho) +
              "; probe a TCP port with --port N");
}

}  // namespace qitong::cli::sys
