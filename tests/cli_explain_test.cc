// explain: what the window sends for a text, and what was probably meant.
#include <gtest/gtest.h>

#include <string>

#include "cli/core/explain.h"

namespace qitong::cli {
namespace {

constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Colons are not cut, so the whole text is one piece and the packet is 6 + 16 x 1 = 22 bytes. The
// hint offers the dashed form, whose six bytes give 6 + 16 x 6 = 102.
TEST(ExplainTest, ShowsTheWindowsPiecesAndWhatWasMeant) {
  const std::string colons = Explain("00:11:22:33:44:55");
  EXPECT_NE(colons.find("pieces, cut at \"-\": 1\n"), std::string::npos);
  EXPECT_NE(colons.find("value -139362969117770160, byte 0x50"),
            std::string::npos);
  EXPECT_NE(colons.find("packet: 6 + 16 x 1 = 22 bytes"), std::string::npos);
  EXPECT_NE(colons.find("probably meant: 00-11-22-33-44-55, which gives 102"),
            std::string::npos);

  // A text already dashed gives the full 102-byte packet and no hint that the form is wrong.
  const std::string window_form = Explain("AA-AA-AA-AA-AA-AA");
  EXPECT_NE(window_form.find("= 102 bytes"), std::string::npos);
  EXPECT_EQ(window_form.find("not the window's MAC form"), std::string::npos);

  // 中 in code page 936 is D6 D0: two digits of -2.
  const std::string wide = Explain("AA-\xD6\xD0-BB");
  // A piece that is not hex still gets a value and a byte, and its bytes are shown escaped; with
  // such a piece there is no MAC address form to suggest.
  EXPECT_NE(wide.find("2. \"\\xd6\\xd0\" value -34, byte 0xDE"),
            std::string::npos);
  EXPECT_NE(wide.find("no MAC address form"), std::string::npos);
}

TEST(ExplainTest, ProbableMacDropsBlanksAndSeparators) {
  // Blanks and the separators ':', '-' and '.' are dropped before taking twelve hex digits; five
  // or seven bytes give nothing.
  EXPECT_EQ(ProbableMac(" 00 11 22 33 44 55\n"), kMac);
  EXPECT_EQ(ProbableMac("00:11-22.33 4455"), kMac);
  EXPECT_EQ(ProbableMac("00-11-22-33-44-55"), kMac);
  EXPECT_FALSE(ProbableMac("00-11-22-33-44"));
  EXPECT_FALSE(ProbableMac("AA-BB-CC-DD-EE-FF-11"));
  // IsWindowForm accepts hex digits in either case, so G fails and lower case passes.
  EXPECT_FALSE(IsWindowForm("00-11-22-33-44-5G"));
  EXPECT_TRUE(IsWindowForm("aa-bb-cc-dd-ee-ff"));
}

}  // namespace
}  // namespace qitong::cli
