// What every fuzz target shares: the fuzzer's bytes as the text the
// readers take, and a property that stops the run where it fails.
#ifndef QITONG_FUZZ_FUZZ_INPUT_H_
#define QITONG_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace qitong::fuzz {

// An abort, not an exception or a log line: libFuzzer keeps the input
// that caused it and the sanitizers print where it happened.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qitong::fuzz

#endif  // QITONG_FUZZ_FUZZ_INPUT_H_
