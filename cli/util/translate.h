// The one place qitong-wol's texts are translated. Every text the user
// reads goes through Tr (or TrN where a count picks the form), and a text
// with values in it through Format, whose {0}, {1}... let a translation put
// the values in its own order. The core has no catalogue of its own: the
// program installs one at start (cli/translation.h); until then, and in
// the tests, every text is the English one as written.
//
// xgettext finds the texts by these names (po/update): keep the literal
// inside the call, as Tr("..."), never a variable.
#ifndef QITONG_CLI_UTIL_TRANSLATE_H_
#define QITONG_CLI_UTIL_TRANSLATE_H_

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace qitong::cli {

// The catalogue's lookups; each returns its argument (for TrN the English
// form `n` picks) when the text has no translation.
struct Translator {
  const char* (*text)(const char* msgid);
  const char* (*plural)(const char* singular, const char* plural,
                        unsigned long n);
};

// Every text as written, with English's two plural forms: the one
// installed until a catalogue is, and where English is asked for.
extern const Translator kEnglish;

// Installs `translator` for the whole program; before any thread starts.
void SetTranslator(const Translator& translator);

const char* Tr(const char* msgid);
// `n` is any count (a std::size_t is 64 bits on 64-bit Windows, where
// unsigned long is 32): one past ULONG_MAX is folded into the catalogue's
// range keeping its last six digits, which is all plural rules look at.
const char* TrN(const char* singular, const char* plural, std::uint64_t n);

// Marks a text kept in a table for the catalogue; translated where it is
// used, with Tr.
constexpr const char* TrNoop(const char* msgid) { return msgid; }

// `pattern` with each {N} replaced by args[N]; "{{" and "}}" are braces.
// A placeholder with no value, or a brace that opens none, stays as
// written, so that a faulty translation shows rather than crashes.
std::string FormatList(std::string_view pattern,
                       std::span<const std::string_view> args);

namespace internal {
// One value of Format as text; a number is written into the value itself,
// so that a call makes no string per value (and the program stays small).
class FormatArg {
 public:
  FormatArg(std::string_view text) : text_(text) {}  // NOLINT: implicit
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
      FormatArg(T value) {  // NOLINT: implicit
    if constexpr (std::is_signed_v<T>) {
      SetSigned(value);
    } else {
      SetUnsigned(value);
    }
  }
  // text_ may point into digits_: made in place, never copied.
  FormatArg(const FormatArg&) = delete;
  FormatArg& operator=(const FormatArg&) = delete;

  std::string_view text() const { return text_; }

 private:
  void SetSigned(long long value);
  void SetUnsigned(unsigned long long value);

  char digits_[24];
  std::string_view text_;
};

std::string FormatArgs(std::string_view pattern, const FormatArg* args,
                       std::size_t count);
}  // namespace internal

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return internal::FormatArgs(pattern, nullptr, 0);
  } else {
    const internal::FormatArg list[] = {internal::FormatArg(args)...};
    return internal::FormatArgs(pattern, list, sizeof...(Args));
  }
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_TRANSLATE_H_
