// A GNU message catalogue (.mo, as msgfmt writes it) read from bytes:
// Windows has no gettext, so qitong-wol.exe carries the zh_CN catalogue
// as a resource and looks its texts up here. Every offset is checked: the
// bytes may be anything. The catalogue it carries is keyed (po/keyed-mo):
// each entry filed under KeyFor(its English text), which the program holds
// already, rather than under the text itself.
#ifndef QITONG_CLI_UTIL_MO_CATALOG_H_
#define QITONG_CLI_UTIL_MO_CATALOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/util/result.h"

namespace qitong::cli {

class MoCatalog {
 public:
  // Either byte order, revisions 0 and 1; fails on anything out of bounds
  // or a string without its terminating NUL.
  static Result<MoCatalog> Parse(std::string_view bytes);

  // The translation of `msgid`, or nullptr when it has none (or an empty
  // one, which msgfmt writes for an untranslated text).
  const char* Find(std::string_view msgid) const;
  // The form for `n` of the plural entry whose singular is `singular`:
  // one form (nplurals=1, as Chinese), or English's two (n != 1).
  const char* FindPlural(std::string_view singular, unsigned long n) const;

  std::size_t size() const { return entries_.size(); }

  // A keyed catalogue's key for `text`: its FNV-1a hash and its length,
  // in hex ("e40c292c1" for "a").
  static std::string KeyFor(std::string_view text);

 private:
  struct Entry {
    std::uint32_t key;  // offsets into bytes_
    std::uint32_t key_length;
    std::uint32_t value;
    std::uint32_t value_length;
  };
  const Entry* Lookup(std::string_view key) const;
  // By the text itself, or by its key in a keyed catalogue.
  const Entry* LookupText(std::string_view text) const;
  std::string_view KeyOf(const Entry& entry) const;

  std::string bytes_;
  std::vector<Entry> entries_;  // by key, the header left out
  int plural_forms_ = 2;
  bool keyed_ = false;  // the header says "X-Qitong-Keys: fnv1a32"
};

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_MO_CATALOG_H_
