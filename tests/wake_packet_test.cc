/*
 * Pins down, case by case, how typed address text becomes wake packet bytes, including text that
 * is not a well-formed address. The stages are tested both as a whole and one by one, and their
 * results chain: SplitMacText cuts at dashes, HexTextToDecimalText reads a piece as hex into
 * decimal text, DecimalTextToByte keeps that number's low byte, and BuildWakePacket puts six 0xFF
 * bytes before sixteen copies of all the bytes.
 */
#include "wake/wake_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qitong {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// The packet the tests expect is six 0xFF bytes, then the MAC bytes sixteen times, so its size is
// 6 + 16 × n, for example 102 for six bytes.
std::string ExpectedPacket(const std::string& mac_bytes) {
  std::string packet(6, '\xFF');
  for (int i = 0; i < 16; ++i) packet += mac_bytes;
  return packet;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

struct PacketCase {
  const char* name;
  std::string mac_text;
  std::string mac_bytes;
};

// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class BuildWakePacketTest : public testing::TestWithParam<PacketCase> {};

TEST_P(BuildWakePacketTest, GivesWholePacket) {
  const PacketCase& c = GetParam();
  EXPECT_EQ(BuildWakePacket(c.mac_text), ExpectedPacket(c.mac_bytes));
  // Checking MacBytes alongside the packet shows whether a failure lies in the bytes or in the
  // framing around them.
  EXPECT_EQ(MacBytes(c.mac_text), c.mac_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuildWakePacketTest,
    testing::Values(
        PacketCase{"Default", "AA-AA-AA-AA-AA-AA", Repeat('\xAA', 6)},
        PacketCase{"Digits", "00-11-22-33-44-55",
                   Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        PacketCase{"LowerCase", "aa-bb-cc-dd-ee-ff",
                   Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
        PacketCase{"UpperCase", "AA-BB-CC-DD-EE-FF",
                   Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
        PacketCase{"NoSeparator", "AABBCCDDEEFF", Bytes({0xFF})},
        // 17 bytes: the double sum ends 5 below the exact one.
        PacketCase{"Colons", "00:11:22:33:44:55", Bytes({0x50})},
        PacketCase{"Spaces", "00 11 22 33 44 55", Bytes({0x50})},
        PacketCase{"Empty", "", ""},
        PacketCase{"TrailingSeparator", "AA-BB-", Bytes({0xAA, 0xBB})},
        PacketCase{"OneDash", "-", Bytes({0x00})},
        PacketCase{"TwoDashes", "--", Bytes({0x00, 0x00})},
        PacketCase{"ThreeDashes", "---", Bytes({0x00, 0x00, 0x00})},
        PacketCase{"LeadingDash", "-AA", Bytes({0x00, 0xAA})},
        PacketCase{"InnerEmpty", "AA--BB", Bytes({0xAA, 0x00, 0xBB})},
        PacketCase{"NonHexDigits", "G1-1G-G", Bytes({0xE1, 0x0E, 0xFE})},
        PacketCase{"LeadingSpace", " AA", Bytes({0xAA})},
        PacketCase{"TrailingSpace", "AA ", Bytes({0x9E})},
        PacketCase{"Plus", "+1", Bytes({0xE1})},
        PacketCase{"HexPrefix", "0x1A", Bytes({0x1A})},
        PacketCase{"SingleUpper", "A", Bytes({0x0A})},
        PacketCase{"SingleLower", "a", Bytes({0x0A})},
        PacketCase{"LeadingZero", "0A", Bytes({0x0A})},
        PacketCase{"GbkCharacter", "AA-\xD6\xD0-BB", Bytes({0xAA, 0xDE, 0xBB})},
        PacketCase{"FullWidthDigits", "\xA3\xB1\xA3\xB2", Bytes({0xDE})},
        // The second 0x2D trails a lead byte, so it does not cut.
        PacketCase{"DashAsTrailByte", "AA-\xB0-BB", Bytes({0xAA, 0xBB})},
        PacketCase{"TrailByteInPiece", "AA\xB0-BB", Bytes({0xBB})},
        PacketCase{"LoneLeadByteAtEnd", "AA-\xB0", Bytes({0xAA, 0xFE})},
        PacketCase{"ThirteenF", Repeat('F', 13), Bytes({0xFF})},
        PacketCase{"FourteenFRoundsUp", Repeat('F', 14), Bytes({0x00})},
        PacketCase{"EightThenZeros", "8" + Repeat('0', 15), Bytes({0x00})},
        PacketCase{"SevenThenFs", "7" + Repeat('F', 15), Bytes({0x00})},
        PacketCase{"SeventeenBytes", "1" + Repeat('0', 16), Bytes({0x00})},
        PacketCase{"SixteenF", Repeat('F', 16), Bytes({0x00})},
        PacketCase{"Piece256", Repeat('0', 255) + "1", Bytes({0x01})},
        PacketCase{"Piece257", Repeat('0', 256) + "1", Bytes({0x00})},
        PacketCase{"SevenPieces", "AA-BB-CC-DD-EE-FF-11",
                   Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11})}),
    [](const testing::TestParamInfo<PacketCase>& param_info) {
      // gtest appends this to the suite name, so each case's name must use letters and digits
      // only.
      return std::string(param_info.param.name);
    });

// Sizes follow 6 + 16 × n: no separator gives one byte (22), a trailing dash adds no piece (38),
// seven pieces are all kept (118), and empty text leaves only the prefix (6).
TEST(BuildWakePacketTest, PacketLengths) {
  EXPECT_EQ(BuildWakePacket("AA-AA-AA-AA-AA-AA").size(), 102U);
  EXPECT_EQ(BuildWakePacket("AABBCCDDEEFF").size(), 22U);
  EXPECT_EQ(BuildWakePacket("AA-BB-").size(), 38U);
  EXPECT_EQ(BuildWakePacket("AA-BB-CC-DD-EE-FF-11").size(), 118U);
  EXPECT_EQ(BuildWakePacket("").size(), 6U);
}

// Worked values: 13 F's is 2^52 − 1 and still exact, while 14 F's comes out as 2^56, one above the
// true value. Results past the signed 64-bit range come out as its minimum. A non-hex character
// still counts as a digit: "G" gives −2, and "G1" gives −2 × 16 + 1 = −31.
TEST(HexTextToDecimalTextTest, ValuesAtTheEdges) {
  const struct {
    std::string piece;
    const char* decimal;
  } cases[] = {
      {"", "0"},
      {"AA", "170"},
      {"G", "-2"},
      {"\xD6\xD0", "-34"},
      {"G1", "-31"},
      {"AABBCCDDEEFF", "187723572702975"},
      {Repeat('F', 13), "4503599627370495"},
      {Repeat('F', 14), "72057594037927936"},
      {"8" + Repeat('0', 15), "-9223372036854775808"},
      {"7" + Repeat('F', 15), "-9223372036854775808"},
      {"1" + Repeat('0', 16), "-9223372036854775808"},
      {Repeat('F', 16), "-8070450532247928832"},
      {Repeat('0', 255) + "1", "1"},
      {Repeat('0', 256) + "1", "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexTextToDecimalText(c.piece), c.decimal) << c.piece.size();
  }
}

// Leading whitespace and a sign are skipped, and reading stops at the first non-digit, so "-1x5"
// reads −1. The byte is the value mod 256: −34 gives 0xDE, 4294967297 = 2^32 + 1 gives 0x01, and
// 187723572702975 keeps its low byte 0xFF.
TEST(DecimalTextToByteTest, ReadsLikeAtoiWithWrapAround) {
  const struct {
    const char* text;
    int byte;
  } cases[] = {
      {"170", 0xAA},
      {"-2", 0xFE},
      {"-34", 0xDE},
      {"187723572702975", 0xFF},
      {"-9223372036854775808", 0x00},
      {"0", 0x00},
      {"", 0x00},
      {" \t\n\v\f\r+257", 0x01},
      {"-1x5", 0xFF},
      {"4294967297", 0x01},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalTextToByte(c.text), c.byte) << c.text;
  }
}

// Dashes cut pieces, and every dash adds a piece ("---" gives three) except one at the very end. A
// byte such as 0xB0 takes the byte after it into its piece, so a dash right behind it does not
// cut.
TEST(SplitMacTextTest, PiecesAndTheirBounds) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(SplitMacText(""), Pieces{});
  EXPECT_EQ(SplitMacText("---"), (Pieces{"", "", ""}));
  EXPECT_EQ(SplitMacText("AA-BB-"), (Pieces{"AA", "BB"}));
  EXPECT_EQ(SplitMacText("-AA"), (Pieces{"", "AA"}));
  EXPECT_EQ(SplitMacText("AA-\xB0-BB"), (Pieces{"AA", "\xB0-BB"}));
  // A lone lead byte at the end still belongs to the last piece.
  EXPECT_EQ(SplitMacText("AA-\xB0"), (Pieces{"AA", "\xB0"}));
  EXPECT_EQ(SplitMacText("\xB0"), (Pieces{"\xB0"}));
}

}  // namespace
}  // namespace qitong
