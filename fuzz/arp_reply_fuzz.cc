// Whatever arrives at scan's packet socket, the ARP reply reader answers
// without crashing, and takes only what answers this machine: a reply's
// fields are where RFC 826 puts them, whatever follows them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/core/arp.h"
#include "fuzz/fuzz_input.h"

using qitong::fuzz::Check;

namespace {

constexpr std::uint32_t kOurs = 0xC0000201;  // 192.0.2.1

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace qitong::cli;
  const std::string_view input = qitong::fuzz::AsText(data, size);
  const std::optional<ArpAnswer> answer = ReadArpReply(input, kOurs);
  if (!answer) return 0;
  Check(input.size() >= kArpBytes && input[7] == '\x02');
  // The padding of a frame changes nothing.
  const std::string padded = std::string(input) + std::string(18, '\0');
  const std::optional<ArpAnswer> again = ReadArpReply(padded, kOurs);
  Check(again && again->address == answer->address &&
        again->mac == answer->mac);
  // Our own request for the host is never taken for its reply.
  Check(!ReadArpReply(ArpRequest(answer->mac, kOurs, answer->address), kOurs));
  return 0;
}
