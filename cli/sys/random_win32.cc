#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>

#include "cli/util/translate.h"
#include "cli/sys/random.h"

namespace qitong::cli::sys {

Result<SipKey> RandomKey() {
  SipKey key{};
  const NTSTATUS status =
      BCryptGenRandom(nullptr, key.data(), static_cast<ULONG>(key.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    char code[16];
    static_cast<void>(std::snprintf(code, sizeof(code), "0x%08lX",
                                    static_cast<unsigned long>(status)));
    return Fail(
        Format(Tr("cannot read the system's random source: {0}"), code));
  }
  return key;
}

}  // namespace qitong::cli::sys
