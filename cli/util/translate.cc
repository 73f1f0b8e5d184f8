/*
 * Every text goes through one installed pair of lookup functions, which is English until
 * SetTranslator replaces it. FormatList and Format both fill {N} placeholders through one
 * Substitute, and each caller feeds it a lambda that returns the Nth value as text. FormatArg
 * writes a number's digits into its own buffer, so Format's values live only as long as its call.
 */
#include "cli/util/translate.h"

#include <limits>

namespace qitong::cli {
namespace {

const char* English(const char* msgid) { return msgid; }
const char* EnglishPlural(const char* singular, const char* plural,
                          unsigned long n) {
  return n == 1 ? singular : plural;
}

// Constant-initialized, as kEnglish: a text asked for while the program's
// statics are made finds it.
Translator installed = {English, EnglishPlural};

}  // namespace

const Translator kEnglish = {English, EnglishPlural};

void SetTranslator(const Translator& translator) { installed = translator; }

const char* Tr(const char* msgid) { return installed.text(msgid); }

const char* TrN(const char* singular, const char* plural, std::uint64_t n) {
  constexpr std::uint64_t kReducer = 1'000'000;
  constexpr std::uint64_t kMax = std::numeric_limits<unsigned long>::max();
  // A count past ULONG_MAX becomes n % 1'000'000 + 1'000'000, which lies between 1,000,000 and
  // 1,999,999: it keeps the last six digits and is never 1. On 64-bit Windows, 5,000,000,001 folds
  // to 1,000,001, which English still reads as plural.
  const std::uint64_t folded = n <= kMax ? n : n % kReducer + kReducer;
  return installed.plural(singular, plural, static_cast<unsigned long>(folded));
}

namespace {

// `pattern` with {N} replaced by arg(N), for N below `count`.
template <typename Arg>
std::string Substitute(std::string_view pattern, std::size_t count,
                       const Arg& arg) {
  std::string out;
  out.reserve(pattern.size() + 16 * count);
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    // A doubled brace is one literal brace, and it is checked before placeholders, so "{{0}}"
    // gives "{0}".
    if ((c == '{' || c == '}') && i + 1 < pattern.size() &&
        pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t end = i + 1;
      std::size_t index = 0;
      // At most three digits are read: "{12}" takes arg(12) when count is over 12, but "{1234}"
      // finds '4' where '}' should be and stays as written.
      while (end < pattern.size() && end - i <= 3 && pattern[end] >= '0' &&
             pattern[end] <= '9') {
        index = index * 10 + static_cast<std::size_t>(pattern[end] - '0');
        ++end;
      }
      // A brace with no digit after it, no closing brace, or an index at or past count falls
      // through and is copied as it is.
      if (end > i + 1 && end < pattern.size() && pattern[end] == '}' &&
          index < count) {
        out += arg(index);
        i = end + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::string FormatList(std::string_view pattern,
                       std::span<const std::string_view> args) {
  return Substitute(pattern, args.size(),
                    [&](std::size_t i) { return args[i]; });
}

namespace internal {

void FormatArg::SetSigned(long long value) {
  // Subtracting the value, as unsigned, from 0ULL gives the magnitude even for the most negative
  // long long, whose signed negation would overflow.
  const auto magnitude = value < 0
                             ? 0ULL - static_cast<unsigned long long>(value)
                             : static_cast<unsigned long long>(value);
  SetUnsigned(magnitude);
  if (value < 0) {
    // SetUnsigned leaves room before its digits: for -42 the digits take the last two of the 24
    // bytes, and the '-' goes into the byte just before them.
    const auto at = static_cast<std::size_t>(text_.data() - digits_) - 1;
    digits_[at] = '-';
    text_ = std::string_view(digits_ + at, text_.size() + 1);
  }
}

void FormatArg::SetUnsigned(unsigned long long value) {
  // Backwards from the end, leaving room before for a sign.
  char* end = digits_ + sizeof(digits_);
  char* first = end;
  // This is a do-while so that zero still writes "0".
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text_ = std::string_view(first, static_cast<std::size_t>(end - first));
}

std::string FormatArgs(std::string_view pattern, const FormatArg* args,
                       std::size_t count) {
  return Substitute(pattern, count,
                    [&](std::size_t i) { return args[i].text(); });
}

}  // namespace internal

}  // namespace qitong::cli
