// Whatever bytes are offered as a catalogue, the .mo reader refuses them
// or answers lookups from inside them: every text it finds ends with its
// NUL within the bytes it was given (ASan sees a read past them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/util/mo_catalog.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using qitong::cli::MoCatalog;
  const std::string_view input = qitong::fuzz::AsText(data, size);
  const qitong::cli::Result<MoCatalog> catalog = MoCatalog::Parse(input);
  if (!catalog) return 0;
  // Keys cut from the input itself, so that some are found.
  for (std::size_t at = 28; at < size; at += 1 + size / 64) {
    const std::string_view key =
        input.substr(at, std::min<std::size_t>(12, size - at));
    for (const std::string_view k : {key, key.substr(0, key.find('\0'))}) {
      if (const char* found = catalog->Find(k)) {
        if (std::strlen(found) > size) std::abort();
      }
      for (const unsigned long n : {1ul, 2ul}) {
        if (const char* found = catalog->FindPlural(k, n)) {
          if (std::strlen(found) > size) std::abort();
        }
      }
    }
  }
  return 0;
}
