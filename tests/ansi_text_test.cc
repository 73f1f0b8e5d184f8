/*
 * Pins what Utf8ToAnsi makes of UTF-8 in code page 936: plain and CJK text, characters the page
 * lacks, malformed input, long input, and the bytes MacBytes then gets.
 */
#include "wake/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

#include "wake/wake_packet.h"

namespace qitong {
namespace {

// An unmappable character gives one "?" however many UTF-8 bytes it takes, malformed input one "?"
// per byte; the last case uses the lowest and highest second bytes each strict lead allows, so it
// decodes to four characters and four "?".
TEST(Utf8ToAnsiTest, ConvertsToCodePage936) {
  const struct {
    const char* name;
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {"ascii", "AA-AA-AA-AA-AA-AA", "AA-AA-AA-AA-AA-AA"},
      {"empty", "", ""},
      {"zhong", "中", "\xD6\xD0"},
      {"full width digits", "１２", "\xA3\xB1\xA3\xB2"},
      {"mixed", "AA-中-BB", "AA-\xD6\xD0-BB"},
      {"euro is a single byte", "€", "\x80"},
      // Outside the code page: one "?" per character, the rest converts.
      {"emoji", "A😀B", "A?B"},
      {"hangul", "한국", "??"},
      {"two unmappable then cjk", "😀😀中", "??\xD6\xD0"},
      // Malformed input is replaced byte by byte and never stops the rest.
      {"stray continuation",
       "A\x80"
       "B",
       "A?B"},
      {"truncated sequence at end", "A\xE4\xB8", "A??"},
      {"overlong",
       "\xC0\xAF"
       "A",
       "??A"},
      {"invalid lead", "\xFF\xFE", "??"},
      // Leads that only some second bytes may follow.
      {"overlong three bytes", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", "????"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"lowest and highest after each",
       "\xE0\xA0\x80\xED\x9F\xBF"
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "????"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.name;
  }
}

// Ties the conversion to MacBytes, fixing what it yields for text holding CJK characters.
TEST(Utf8ToAnsiTest, FeedsTheBuilderTheGbkBytes) {
  EXPECT_EQ(MacBytes(Utf8ToAnsi("AA-中-BB")), "\xAA\xDE\xBB");
  EXPECT_EQ(MacBytes(Utf8ToAnsi("１２")), "\xDE");
}

TEST(Utf8ToAnsiTest, LongTextConvertsWhole) {
  std::string utf8;
  std::string ansi;
  // Each pass adds 8 UTF-8 bytes and 4 expected bytes, so 800,000 bytes must come out as 400,000
  // in one call.
  for (int i = 0; i < 100000; ++i) {
    utf8 += "中-😀";
    ansi += "\xD6\xD0-?";
  }
  EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
}

}  // namespace
}  // namespace qitong
