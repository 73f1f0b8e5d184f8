// Whatever arrives from the network, the classifier answers without
// crashing, and its answer agrees with the bytes: a well-formed packet is
// exactly six FF, sixteen copies and a 0-, 4- or 6-byte password.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/core/classify.h"
#include "cli/core/packets.h"
#include "fuzz/fuzz_input.h"

using qitong::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace qitong::cli;
  const std::string_view input = qitong::fuzz::AsText(data, size);
  const PacketClass got = ClassifyPacket(input);
  switch (got.kind) {
    case PacketKind::kWellFormed:
      Check(got.mac.has_value() && got.problem.empty());
      Check(MagicPacket(*got.mac, got.password) == input);
      break;
    case PacketKind::kExtraBytes: {
      // The pattern stands whole somewhere in what was received.
      Check(got.mac.has_value() && !got.problem.empty());
      const std::string pattern = MagicPacket(*got.mac, {});
      Check(input.find(pattern) != std::string_view::npos);
      Check(input != pattern);
      Check(got.problem.find('\n') == std::string::npos);
      break;
    }
    case PacketKind::kMalformed:
    case PacketKind::kNotWake:
      Check(!got.problem.empty() && got.password.empty());
      Check(got.problem.find('\n') == std::string::npos);
      break;
  }
  Check(!KindName(got.kind).empty());
  return 0;
}
