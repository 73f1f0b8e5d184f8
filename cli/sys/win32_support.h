// What the Windows files of qitong-wol share: the system's wording of
// errors, Windows Sockets started once, the adapters. Text conversion is
// wake/utf16.h's.
#ifndef QITONG_CLI_SYS_WIN32_SUPPORT_H_
#define QITONG_CLI_SYS_WIN32_SUPPORT_H_

// winsock2.h first: windows.h, which the others bring, must follow it.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <string>
#include <vector>

#include "wake/utf16.h"

namespace qitong::cli::sys {

// The system's wording of a Windows Sockets or Win32 error code.
std::string ErrorText(int error);
// Windows Sockets 2.2 for the life of the process, started on first use.
bool SocketsStarted();

// The adapters of one address family (AF_UNSPEC: both) as
// GetAdaptersAddresses gives them, in one buffer; empty when it fails.
class AdapterList {
 public:
  explicit AdapterList(ULONG family = AF_UNSPEC);
  const IP_ADAPTER_ADDRESSES* get() const;
  // The friendly name of the adapter with this IPv4 or IPv6 index; empty
  // when there is none.
  std::string NameOf(unsigned index) const;

 private:
  std::vector<char> buffer_;
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_WIN32_SUPPORT_H_
