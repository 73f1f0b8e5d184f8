// The catalogue the user's language picks, installed for Tr (see
// util/translate.h). Linux: the C library's gettext, with the catalogue
// found beside the program (<prefix>/share/locale for <prefix>/bin, and
// the build tree's own share/locale); Windows: the catalogue built into
// the .exe, chosen by the display language. One implementation per
// platform: language_posix.cc, language_win32.cc.
#ifndef QITONG_CLI_OUTPUT_LANGUAGE_H_
#define QITONG_CLI_OUTPUT_LANGUAGE_H_

namespace qitong::cli {

// Once, first thing in the program. Without a catalogue for the user's
// language every text stays English.
void InstallTranslation();

// English from here on, the C library's error texts too: what a command
// writes with --json is the same in every language, for the scripts that
// read it.
void UseEnglish();

}  // namespace qitong::cli

#endif  // QITONG_CLI_OUTPUT_LANGUAGE_H_
