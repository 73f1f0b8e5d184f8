// The one place qitong-wol's texts are translated. Every text the user
// reads goes through Tr (or TrN where a count picks the form), and a text
// with values in it through Format, whose {0}, {1}... let a translation put
// the values in its own order. The core has no catalogue of its own: the
// program installs one at start (cli/translation.h); until then, and in
// the tests, every text is the English one as written.
//
// xgettext finds the texts by these names (po/update): keep the literal
// inside the call, as Tr("..."), never a variable.
#ifndef QITONG_CLI_CORE_TRANSLATE_H_
#define QITONG_CLI_CORE_TRANSLATE_H_

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace qitong::cli {

// The catalogue's lookups; each returns its argument (for TrN the English
// form `n` picks) when the text has no translation.
struct Translator {
  const char* (*text)(const char* msgid);
  const char* (*plural)(const char* singular, const char* plural,
                        unsigned long n);
};

// Installs `translator` for the whole program; before any thread starts.
void SetTranslator(const Translator& translator);

const char* Tr(const char* msgid);
const char* TrN(const char* singular, const char* plural, unsigned long n);

// Marks a text kept in a table for the catalogue; translated where it is
// used, with Tr.
constexpr const char* TrNoop(const char* msgid) { return msgid; }

// `pattern` with each {N} replaced by args[N]; "{{" and "}}" are braces.
// A placeholder with no value, or a brace that opens none, stays as
// written, so that a faulty translation shows rather than crashes.
std::string FormatList(std::string_view pattern,
                       std::span<const std::string_view> args);

namespace internal {
inline std::string_view FormatArg(std::string_view text, std::string&) {
  return text;
}
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) std::string_view
    FormatArg(T value, std::string& storage) {
  storage = std::to_string(value);
  return storage;
}
}  // namespace internal

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  [[maybe_unused]] std::array<std::string, sizeof...(Args)> storage;
  [[maybe_unused]] std::size_t i = 0;
  // A braced list is evaluated left to right.
  const std::array<std::string_view, sizeof...(Args)> views = {
      internal::FormatArg(args, storage[i++])...};
  return FormatList(pattern, views);
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_TRANSLATE_H_
