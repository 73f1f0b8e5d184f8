// Whatever arrives at status's ICMP socket, the echo reply reader answers
// without crashing, and agrees with itself: what it reads after an IPv4
// header it reads the same from the ICMP message alone, and a reply it
// takes carries the run's payload.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/core/echo.h"
#include "fuzz/fuzz_input.h"

using qitong::fuzz::Check;

namespace {

// A fixed key: a reply the fuzzer builds with it is read as one.
constexpr qitong::cli::EchoKey kKey = {0, 1, 2,  3,  4,  5,  6,  7,
                                       8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint32_t kFrom = 0xC000020A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace qitong::cli;
  const std::string_view input = qitong::fuzz::AsText(data, size);
  const std::optional<ProbeRequest> alone =
      ReadEchoReply(input, false, std::nullopt, kKey, kFrom);
  if (alone) {
    Check(input.size() >= kEchoBytes && input[0] == '\0');
    Check(input.substr(8, 4) == "QTWS");
  }
  const std::optional<ProbeRequest> raw =
      ReadEchoReply(input, true, std::nullopt, kKey, kFrom);
  if (raw) {
    const std::size_t header =
        (static_cast<unsigned char>(input[0]) & 0x0Fu) * 4u;
    Check(ReadEchoReply(input.substr(header), false, std::nullopt, kKey,
                        kFrom) == raw);
  }
  return 0;
}
