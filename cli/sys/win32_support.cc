/*
 * Windows helpers shared by the platform files: error text from FormatMessageW, Windows Sockets
 * started once per process, and a snapshot of the adapters from GetAdaptersAddresses. The snapshot
 * sits in one byte buffer, and get() and NameOf walk it as a linked list through Next.
 */
#include "cli/sys/win32_support.h"

#include "cli/util/translate.h"

namespace qitong::cli::sys {

// The system's own wording of a Windows Sockets or Win32 error.
std::string ErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string result =
      length > 0 ? WideToUtf8(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  // Trailing line breaks, spaces and full stops are trimmed so the text fits inside a longer
  // message; if nothing is left, the error number is shown instead.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result.empty() ? Format(Tr("error {0}"), error) : result;
}

bool SocketsStarted() {
  struct Library {
    Library() {
      WSADATA data{};
      started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Library() {
      if (started) ::WSACleanup();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool started = false;
  };
  // A function-local static is built once, even across threads, and its destructor calls
  // WSACleanup at process exit.
  static const Library library;
  return library.started;
}

AdapterList::AdapterList(ULONG family) {
  ULONG size = 16384;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer_.assign(size, 0);
    const ULONG status = ::GetAdaptersAddresses(
        family,
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
            GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer_.data()),
        &size);
    if (status == ERROR_SUCCESS) return;
    // On ERROR_BUFFER_OVERFLOW the call has written the size it needs into size, so the next
    // attempt allocates that much; after four tries or any other error the buffer is emptied and
    // get() returns null.
    if (status != ERROR_BUFFER_OVERFLOW) break;
  }
  buffer_.clear();
}

const IP_ADAPTER_ADDRESSES* AdapterList::get() const {
  return buffer_.empty()
             ? nullptr
             : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer_.data());
}

std::string AdapterList::NameOf(unsigned index) const {
  for (const IP_ADAPTER_ADDRESSES* adapter = get(); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->IfIndex == index || adapter->Ipv6IfIndex == index) {
      return WideToUtf8(adapter->FriendlyName);
    }
  }
  return {};
}

}  // namespace qitong::cli::sys
