#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "cli/output/language.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

constexpr const char* kDomain = "qitong-wol";

const char* Text(const char* msgid) { return ::dgettext(kDomain, msgid); }

const char* Plural(const char* singular, const char* plural, unsigned long n) {
  return ::dngettext(kDomain, singular, plural, n);
}

// <prefix>/share/locale for the program at <prefix>/<dir>/qitong-wol.
std::string LocaleDir() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return "/usr/share/locale";
  std::string exe(path, static_cast<std::size_t>(length));
  const std::size_t bin = exe.rfind('/');
  const std::size_t prefix = bin == 0 || bin == std::string::npos
                                 ? std::string::npos
                                 : exe.rfind('/', bin - 1);
  if (prefix == std::string::npos) return "/usr/share/locale";
  return exe.substr(0, prefix) + "/share/locale";
}

}  // namespace

void InstallTranslation() {
  // LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as gettext reads them. A
  // locale the machine lacks leaves "C", where gettext gives the English.
  if (std::setlocale(LC_ALL, "") == nullptr) return;
  // Numbers stay as written in every language: "3.0 s", and --json.
  static_cast<void>(std::setlocale(LC_NUMERIC, "C"));
  const std::string dir = LocaleDir();
  ::bindtextdomain(kDomain, dir.c_str());
  // The catalogue's UTF-8 whatever the locale's character set.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  ::textdomain(kDomain);
  SetTranslator({Text, Plural});
}

void UseEnglish() {
  SetTranslator(kEnglish);
  static_cast<void>(std::setlocale(LC_MESSAGES, "C"));
}

}  // namespace qitong::cli
