#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "cli/sys/random.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

Result<SipKey> RandomKey() {
  SipKey key{};
  std::size_t have = 0;
  while (have < key.size()) {
    // Blocks only until the kernel's pool is first ready, early at boot.
    const ssize_t got = ::getrandom(key.data() + have, key.size() - have, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return Fail(Format(Tr("cannot read the system's random source: {0}"),
                         std::strerror(errno)));
    }
    have += static_cast<std::size_t>(got);
  }
  return key;
}

}  // namespace qitong::cli::sys
