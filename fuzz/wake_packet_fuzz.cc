// Properties that hold for every MAC text, raw or converted from UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "wake/wake_packet.h"
#if defined(QITONG_HAVE_ANSI)
#include "wake/ansi_text.h"
#endif

using qitong::fuzz::Check;

namespace {

// Whatever the text, the packet is six sync bytes followed by sixteen equal copies of one byte per
// piece that SplitMacText cuts. Six pieces give 6 + 16 × 6 = 102 bytes, and no pieces give only
// the six.
void CheckPacket(std::string_view mac_text) {
  const std::string packet = qitong::BuildWakePacket(mac_text);
  const std::size_t pieces = qitong::SplitMacText(mac_text).size();
  Check(packet.size() == 6 + 16 * pieces);
  Check(std::string_view(packet).substr(0, 6) == qitong::kSyncStream);
  const std::string_view first = std::string_view(packet).substr(6, pieces);
  for (std::size_t copy = 1; copy < 16; ++copy) {
    Check(std::string_view(packet).substr(6 + copy * pieces, pieces) == first);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input = qitong::fuzz::AsText(data, size);
  CheckPacket(input);
#if defined(QITONG_HAVE_ANSI)
  // The same properties are checked again for the text as converted to the ANSI code page, in
  // builds that have the conversion.
  CheckPacket(qitong::Utf8ToAnsi(input));
#endif
  return 0;
}
