// The .mo reader the Windows build looks its texts up in, and the real
// zh_CN catalogue against its English.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/util/mo_catalog.h"

namespace qitong::cli {
namespace {

// A .mo file as msgfmt lays it out: header, the originals' table, the
// translations' table, then the strings, each with its NUL.
std::string MakeMo(std::vector<std::pair<std::string, std::string>> entries,
                   bool big_endian = false) {
  std::string out;
  auto word = [&out, big_endian](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      out += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  const auto count = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t strings = translations + 8 * count;
  word(0x950412de);
  word(0);
  word(count);
  word(originals);
  word(translations);
  word(0);
  word(0);
  std::string blob;
  std::vector<std::uint32_t> offsets;
  for (int side = 0; side < 2; ++side) {
    for (const auto& [key, value] : entries) {
      const std::string& text = side == 0 ? key : value;
      offsets.push_back(strings + static_cast<std::uint32_t>(blob.size()));
      blob += text;
      blob += '\0';
    }
  }
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::string& text =
        i < count ? entries[i].first : entries[i - count].second;
    word(static_cast<std::uint32_t>(text.size()));
    word(offsets[i]);
  }
  return out + blob;
}

const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"",
     "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: "
     "nplurals=1; plural=0;\n"},
    {"{0} host", std::string("{0} 台主机")},
    {"{0} wake packet\0{0} wake packets", std::string("{0} 个唤醒数据包")},
    {"sent", "已发送"},
    {"untranslated", ""},
    {"zz last", "最后"},
};

TEST(MoCatalogTest, FindsEachTextInEitherByteOrder) {
  std::vector<std::pair<std::string, std::string>> entries = kEntries;
  // A plural entry's key holds its plural after a NUL.
  entries[2].first = std::string("{0} wake packet\0{0} wake packets", 32);
  for (const bool big : {false, true}) {
    const Result<MoCatalog> catalog = MoCatalog::Parse(MakeMo(entries, big));
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->size(), 5u);
    EXPECT_STREQ(catalog->Find("sent"), "已发送");
    EXPECT_STREQ(catalog->Find("zz last"), "最后");
    EXPECT_STREQ(catalog->Find("{0} host"), "{0} 台主机");
    EXPECT_EQ(catalog->Find("untranslated"), nullptr);
    EXPECT_EQ(catalog->Find("absent"), nullptr);
    EXPECT_EQ(catalog->Find(""), nullptr);  // the header is no text
    EXPECT_EQ(catalog->Find("sen"), nullptr);
    for (const unsigned long n : {0ul, 1ul, 5ul}) {
      EXPECT_STREQ(catalog->FindPlural("{0} wake packet", n),
                   "{0} 个唤醒数据包");
    }
  }
}

TEST(MoCatalogTest, UnsortedEntriesAndEnglishPluralRules) {
  const std::string two_forms("one\0many", 8);
  const Result<MoCatalog> catalog = MoCatalog::Parse(MakeMo({
      {"zebra", "Z"},
      {"", "Plural-Forms: nplurals=2; plural=(n != 1);\n"},
      {std::string("{0} file\0{0} files", 18), two_forms},
      {"apple", "A"},
  }));
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_STREQ(catalog->Find("apple"), "A");
  EXPECT_STREQ(catalog->Find("zebra"), "Z");
  EXPECT_STREQ(catalog->FindPlural("{0} file", 1), "one");
  EXPECT_STREQ(catalog->FindPlural("{0} file", 2), "many");
  EXPECT_STREQ(catalog->FindPlural("{0} file", 0), "many");
}

// FNV-1a as published (the empty text is its offset basis), then the
// length; po/keyed-mo files the entries under the same keys.
TEST(MoCatalogTest, KeysAndAKeyedCatalogue) {
  EXPECT_EQ(MoCatalog::KeyFor(""), "811c9dc50");
  EXPECT_EQ(MoCatalog::KeyFor("a"), "e40c292c1");
  EXPECT_EQ(MoCatalog::KeyFor("foobar"), "bf9cf9686");
  EXPECT_EQ(MoCatalog::KeyFor(std::string(300, 'x')).substr(8), "12c");
  const Result<MoCatalog> catalog = MoCatalog::Parse(MakeMo({
      {"", "Plural-Forms: nplurals=1; plural=0;\nX-Qitong-Keys: fnv1a32\n"},
      {MoCatalog::KeyFor("sent"), "已发送"},
      {MoCatalog::KeyFor("{0} host"), "{0} 台主机"},
  }));
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_STREQ(catalog->Find("sent"), "已发送");
  EXPECT_STREQ(catalog->FindPlural("{0} host", 3), "{0} 台主机");
  EXPECT_EQ(catalog->Find(MoCatalog::KeyFor("sent")), nullptr);
  EXPECT_EQ(catalog->Find("absent"), nullptr);
}

TEST(MoCatalogTest, RefusesWhatIsNoCatalogue) {
  const std::string good = MakeMo(kEntries);
  auto with = [&good](std::size_t at, char byte) {
    std::string bad = good;
    bad[at] = byte;
    return bad;
  };
  const std::string cases[] = {
      "",
      good.substr(0, 27),               // shorter than a header
      with(0, '\x00'),                  // the magic number
      with(6, '\x02'),                  // revision 2
      with(8, '\x7f'),                  // more entries than the file
      with(15, '\x7f'),                 // originals' table past the end
      with(28 + 7, '\x7f'),             // a string's offset past the end
      with(28 + 8 * 6 + 3, '\x7f'),     // a translation's length
      good.substr(0, good.size() - 1),  // the last NUL cut off
      with(good.size() - 1, 'x'),       // the last NUL overwritten
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(MoCatalog::Parse(bytes)) << bytes.size();
  }
  EXPECT_TRUE(MoCatalog::Parse(good));
}

#ifdef QITONG_ZH_CN_MO
// {0}, {1}... of a text, counted.
std::multiset<std::string> Placeholders(std::string_view text) {
  std::multiset<std::string> found;
  for (std::size_t at = text.find('{'); at != std::string_view::npos;
       at = text.find('{', at + 1)) {
    const std::size_t end = text.find('}', at);
    if (end != std::string_view::npos && end > at + 1 && end - at <= 4) {
      found.insert(std::string(text.substr(at, end - at + 1)));
    }
  }
  return found;
}

std::string ReadAll(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// The originals of a .mo, straight from its table (msgfmt writes this
// machine's byte order): each text, and whether it has plural forms.
std::vector<std::pair<std::string, bool>> Originals(const std::string& bytes) {
  const auto word = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = (value << 8) | static_cast<std::uint8_t>(
                                 bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  std::vector<std::pair<std::string, bool>> found;
  const std::uint32_t count = word(8);
  const std::uint32_t originals = word(12);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view key(bytes.data() + word(originals + 8 * i + 4),
                               word(originals + 8 * i));
    if (key.empty()) continue;
    const std::string_view singular = key.substr(0, key.find('\0'));
    found.emplace_back(singular, key.size() != singular.size());
  }
  return found;
}

// The catalogue that ships, read as Windows reads it: every text has the
// values its English has, no more, no fewer.
TEST(ZhCnCatalogTest, EveryTranslationKeepsItsPlaceholders) {
  const std::string bytes = ReadAll(QITONG_ZH_CN_MO);
  const Result<MoCatalog> catalog = MoCatalog::Parse(bytes);
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_GT(catalog->size(), 0u);
  for (const auto& [singular, plural] : Originals(bytes)) {
    const char* translated =
        plural ? catalog->FindPlural(singular, 2) : catalog->Find(singular);
    ASSERT_NE(translated, nullptr) << singular;
    EXPECT_EQ(Placeholders(translated), Placeholders(singular)) << singular;
  }
}

// What qitong-wol.exe carries, made by po/keyed-mo: the same answer for
// every text, found by the English the program holds.
TEST(ZhCnCatalogTest, TheKeyedCatalogueAnswersAsTheCatalogue) {
  const std::string bytes = ReadAll(QITONG_ZH_CN_MO);
  const Result<MoCatalog> plain = MoCatalog::Parse(bytes);
  const Result<MoCatalog> keyed =
      MoCatalog::Parse(ReadAll(QITONG_ZH_CN_KEYED_MO));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(keyed) << keyed.error();
  EXPECT_EQ(keyed->size(), plain->size());
  for (const auto& [singular, plural] : Originals(bytes)) {
    if (plural) {
      EXPECT_STREQ(keyed->FindPlural(singular, 2),
                   plain->FindPlural(singular, 2))
          << singular;
    } else {
      EXPECT_STREQ(keyed->Find(singular), plain->Find(singular)) << singular;
    }
  }
  EXPECT_EQ(keyed->Find("not a text of the program"), nullptr);
}
#endif

}  // namespace
}  // namespace qitong::cli