/*
 * Reads a gettext .mo catalogue of either byte order, keeps a copy of its bytes, and indexes
 * entries by offset and length, sorted by key. Lookups binary-search that index, by the message
 * itself or, when the header names fnv1a32 keys, by a hash-and-length key from KeyFor. Returned
 * strings point into the copied bytes and stay valid as long as the catalogue lives.
 */
#include "cli/util/mo_catalog.h"

#include <algorithm>

#include "cli/util/hex_dump.h"

namespace qitong::cli {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kHeaderBytes = 28;
constexpr std::string_view kKeyedHeader = "X-Qitong-Keys: fnv1a32\n";

// This reads four bytes as a 32-bit value, most significant first when big is set.
std::uint32_t Word(std::string_view bytes, std::size_t at, bool big) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[at + (big ? i : 3 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

// nplurals from the header's "Plural-Forms: nplurals=N; ..." line.
int PluralForms(std::string_view header) {
  constexpr std::string_view kKey = "nplurals=";
  const std::size_t at = header.find(kKey);
  // Only "one form" versus "two forms" is told apart, so "nplurals=1;" gives 1, while
  // "nplurals=12" or a missing key gives 2.
  if (at == std::string_view::npos) return 2;
  const std::size_t digit = at + kKey.size();
  if (digit < header.size() && header[digit] == '1' &&
      (digit + 1 == header.size() || header[digit + 1] < '0' ||
       header[digit + 1] > '9')) {
    return 1;
  }
  return 2;
}

}  // namespace

Result<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return Fail("shorter than a .mo header");
  bool big = false;
  // The magic is read little-endian, so reading the swapped value means every other word in the
  // file is big-endian.
  const std::uint32_t magic = Word(bytes, 0, false);
  if (magic == kSwappedMagic) {
    big = true;
  } else if (magic != kMagic) {
    return Fail("not a .mo file");
  }
  // The upper half is the major revision; only 0 and 1 are accepted.
  if ((Word(bytes, 4, big) >> 16) > 1) return Fail("an unknown .mo revision");
  const std::uint64_t count = Word(bytes, 8, big);
  const std::uint64_t originals = Word(bytes, 12, big);
  const std::uint64_t translations = Word(bytes, 16, big);
  // The sums are 64-bit, so a huge count or offset cannot wrap around and pass the check.
  if (originals + 8 * count > bytes.size() ||
      translations + 8 * count > bytes.size()) {
    return Fail("its tables run past its end");
  }
  MoCatalog catalog;
  catalog.bytes_.assign(bytes);
  catalog.entries_.reserve(static_cast<std::size_t>(count));
  // Both strings of an entry: in bounds, and followed by their NUL.
  auto string_at = [&](std::uint64_t table, std::uint64_t i,
                       std::uint32_t& length, std::uint32_t& offset) {
    const auto at = static_cast<std::size_t>(table + 8 * i);
    length = Word(bytes, at, big);
    offset = Word(bytes, at + 4, big);
    // The byte after the string must exist and be NUL, which lets Find return a plain C string.
    return std::uint64_t{offset} + length < bytes.size() &&
           bytes[std::size_t{offset} + length] == '\0';
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    Entry entry{};
    if (!string_at(originals, i, entry.key_length, entry.key) ||
        !string_at(translations, i, entry.value_length, entry.value)) {
      return Fail("a string out of its bounds");
    }
    // The entry with an empty key is the header: it sets the plural count and key mode and is
    // never stored for lookup.
    if (entry.key_length == 0) {
      const std::string_view header =
          bytes.substr(entry.value, entry.value_length);
      catalog.plural_forms_ = PluralForms(header);
      catalog.keyed_ = header.find(kKeyedHeader) != std::string_view::npos;
      continue;
    }
    catalog.entries_.push_back(entry);
  }
  // msgfmt sorts them already; a catalogue from elsewhere need not.
  std::stable_sort(catalog.entries_.begin(), catalog.entries_.end(),
                   [&catalog](const Entry& a, const Entry& b) {
                     return catalog.KeyOf(a) < catalog.KeyOf(b);
                   });
  return catalog;
}

std::string_view MoCatalog::KeyOf(const Entry& entry) const {
  // A plural entry's key is "singular\0plural": it is found by the first.
  const std::string_view key(bytes_.data() + entry.key, entry.key_length);
  return key.substr(0, key.find('\0'));
}

const MoCatalog::Entry* MoCatalog::Lookup(std::string_view key) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [this](const Entry& entry, std::string_view k) {
                         return KeyOf(entry) < k;
                       });
  // An empty translation counts as missing, so the caller falls back to the original text.
  if (found == entries_.end() || KeyOf(*found) != key ||
      found->value_length == 0) {
    return nullptr;
  }
  return &*found;
}

std::string MoCatalog::KeyFor(std::string_view text) {
  // FNV-1a over the bytes, as the keyed header names it. The key is the eight hex digits of the
  // hash followed by the length in hex with no leading zeros, e.g. an empty text gives
  // "811c9dc50".
  std::uint32_t hash = 0x811c9dc5;
  for (const char c : text) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x01000193;
  }
  std::string key(8, '0');
  for (std::size_t i = 8; i-- > 0; hash >>= 4) key[i] = kHexDigits[hash & 15];
  char length[2 * sizeof(std::size_t)];
  std::size_t used = 0;
  std::size_t rest = text.size();
  do {
    length[used++] = kHexDigits[rest & 15];
    rest >>= 4;
  } while (rest != 0);
  while (used > 0) key += length[--used];
  return key;
}

const MoCatalog::Entry* MoCatalog::LookupText(std::string_view text) const {
  return keyed_ ? Lookup(KeyFor(text)) : Lookup(text);
}

const char* MoCatalog::Find(std::string_view msgid) const {
  const Entry* entry = LookupText(msgid);
  return entry == nullptr ? nullptr : bytes_.data() + entry->value;
}

const char* MoCatalog::FindPlural(std::string_view singular,
                                  unsigned long n) const {
  const Entry* entry = LookupText(singular);
  if (entry == nullptr) return nullptr;
  // Form 0 is used when there is one form or when n is 1, and form 1 otherwise.
  const std::size_t form = plural_forms_ == 1 ? 0 : (n != 1 ? 1 : 0);
  // The forms follow one another, each ending with its NUL.
  const std::string_view forms(bytes_.data() + entry->value,
                               entry->value_length);
  std::size_t at = 0;
  for (std::size_t i = 0; i < form; ++i) {
    const std::size_t end = forms.find('\0', at);
    if (end == std::string_view::npos) return nullptr;
    at = end + 1;
  }
  // A form that is absent or empty gives null, so the caller uses its own text.
  if (at >= forms.size() || forms[at] == '\0') return nullptr;
  return forms.data() + at;
}

}  // namespace qitong::cli
