// What the Windows files of qitong-wol share: text conversion, the
// system's wording of errors, and Windows Sockets started once.
#ifndef QITONG_CLI_WIN32_SUPPORT_H_
#define QITONG_CLI_WIN32_SUPPORT_H_

#include <string>

namespace qitong::cli::sys {

std::string Utf8(const wchar_t* text);
std::wstring Wide(const std::string& utf8);
// The system's wording of a Windows Sockets or Win32 error code.
std::string ErrorText(int error);
// Windows Sockets 2.2 for the life of the process, started on first use.
bool SocketsStarted();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_WIN32_SUPPORT_H_
