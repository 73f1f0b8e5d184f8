#include <windows.h>
// After windows.h, which it needs: RtlGenRandom (advapi32's
// SystemFunction036), which every Windows has, where BCryptGenRandom
// would add a DLL older systems lack.
#include <ntsecapi.h>

#include "cli/sys/random.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

Result<SipKey> RandomKey() {
  SipKey key{};
  if (!RtlGenRandom(key.data(), static_cast<ULONG>(key.size()))) {
    return Fail(Format(Tr("cannot read the system's random source: {0}"),
                       static_cast<unsigned long>(GetLastError())));
  }
  return key;
}

}  // namespace qitong::cli::sys
