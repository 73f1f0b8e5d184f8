/*
 * Tr and TrN only forward to the Translator that SetTranslator last stored; until then the
 * installed lookups give back the English text, choosing the singular when n is 1 and the plural
 * otherwise. FormatList expands the placeholders that Format collects, and any text it cannot read
 * as a placeholder is copied through unchanged.
 */
#include "cli/core/translate.h"

namespace qitong::cli {
namespace {

const char* English(const char* msgid) { return msgid; }
const char* EnglishPlural(const char* singular, const char* plural,
                          unsigned long n) {
  return n == 1 ? singular : plural;
}

Translator installed = {English, EnglishPlural};

}  // namespace

void SetTranslator(const Translator& translator) { installed = translator; }

const char* Tr(const char* msgid) { return installed.text(msgid); }

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return installed.plural(singular, plural, n);
}

std::string FormatList(std::string_view pattern,
                       std::span<const std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    // A doubled brace is checked first, so "{{0}}" gives the text "{0}" and not the argument.
    if ((c == '{' || c == '}') && i + 1 < pattern.size() &&
        pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t end = i + 1;
      std::size_t index = 0;
      // The `end - i <= 3` test reads at most three digits, so "{1234}" is never taken as a
      // placeholder.
      while (end < pattern.size() && end - i <= 3 && pattern[end] >= '0' &&
             pattern[end] <= '9') {
        index = index * 10 + static_cast<std::size_t>(pattern[end] - '0');
        ++end;
      }
      // With two args, "{1}" gives args[1], while "{5}" or a bare "{" fails this test and is
      // copied character by character.
      if (end > i + 1 && end < pattern.size() && pattern[end] == '}' &&
          index < args.size()) {
        out += args[index];
        i = end + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace qitong::cli
