// Turns the MAC text of the edit box into the Magic Packet bytes.
//
// The arithmetic is deliberately the legacy one: every byte of a piece is a
// "hex digit" (non-digits count as -2), pieces are summed in doubles and the
// result is folded to a byte through its decimal text. Peers and users rely
// on the exact bytes this produces, including for malformed input.
#ifndef QITONG_WAKE_WAKE_PACKET_H_
#define QITONG_WAKE_WAKE_PACKET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qitong {

// Six 0xFF bytes that open every wake packet.
inline constexpr std::string_view kSyncStream{"\xFF\xFF\xFF\xFF\xFF\xFF", 6};

// How many times MacBytes is repeated after the sync stream.
inline constexpr int kMacRepetitions = 16;

// Cuts the text at every "-" that is not the second byte of a double-byte
// character. Pieces are views into `mac_text`.
std::vector<std::string_view> SplitMacText(std::string_view mac_text);

// Evaluates one piece as a hexadecimal number in double precision and
// returns the 64-bit result as decimal text.
std::string HexTextToDecimalText(std::string_view piece);

// Reads decimal text like C's atoi with 32-bit wrap-around and returns the
// low byte.
std::uint8_t DecimalTextToByte(std::string_view text);

// One byte per piece of the MAC text.
std::string MacBytes(std::string_view mac_text);

// kSyncStream followed by MacBytes(mac_text) 16 times. Never fails.
std::string BuildWakePacket(std::string_view mac_text);

}  // namespace qitong

#endif  // QITONG_WAKE_WAKE_PACKET_H_
