/*
 * Installs the Simplified Chinese catalogue built into the executable when the user's display
 * language asks for it, and routes Tr through it. InstallTranslation finds, loads, locks and
 * parses the resource, and only on success fills catalog and installs Text and Plural as the
 * translator. Text and Plural read catalog without checking it, so they depend on that order. A
 * missing singular translation returns the English msgid, and a missing plural falls back to
 * kEnglish's choice between singular and plural.
 */
#include <windows.h>

#include <optional>
#include <string_view>

#include "cli/output/language.h"
#include "cli/util/mo_catalog.h"
#include "cli/util/translate.h"
#include "cli/win32/resource_ids.h"

namespace qitong::cli {
namespace {

// Stays empty until InstallTranslation parses the resource; every failure path returns before the
// translator is changed.
std::optional<MoCatalog> catalog;

const char* Text(const char* msgid) {
  const char* found = catalog->Find(msgid);
  return found != nullptr ? found : msgid;
}

const char* Plural(const char* singular, const char* plural, unsigned long n) {
  const char* found = catalog->FindPlural(singular, n);
  if (found != nullptr) return found;
  return kEnglish.plural(singular, plural, n);
}

// Simplified Chinese (China, Singapore); the traditional forms have no
// catalogue yet and stay English.
bool WantsSimplifiedChinese() {
  const LANGID language = ::GetUserDefaultUILanguage();
  if (PRIMARYLANGID(language) != LANG_CHINESE) return false;
  const WORD sub = SUBLANGID(language);
  return sub == SUBLANG_CHINESE_SIMPLIFIED || sub == SUBLANG_CHINESE_SINGAPORE;
}

}  // namespace

void InstallTranslation() {
  if (!WantsSimplifiedChinese()) return;
  const HRSRC found = ::FindResourceW(
      nullptr, MAKEINTRESOURCEW(kZhCnCatalogResource), RT_RCDATA);
  if (found == nullptr) return;
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  // A resource that fails to load or lock leaves the text in English.
  const void* bytes = loaded == nullptr ? nullptr : ::LockResource(loaded);
  if (bytes == nullptr) return;
  Result<MoCatalog> read = MoCatalog::Parse(std::string_view(
      static_cast<const char*>(bytes), ::SizeofResource(nullptr, found)));
  if (!read) return;  // English rather than a broken catalogue
  catalog = std::move(read).take();
  SetTranslator({Text, Plural});
}

void UseEnglish() { SetTranslator(kEnglish); }

}  // namespace qitong::cli
