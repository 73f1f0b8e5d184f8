// The receiving side for `listen` on Windows Sockets: UDP sockets on the
// chosen ports (IPv4, and IPv6 where there is one), polled with WSAPoll and
// read with WSARecvMsg, which says the adapter each datagram came in by.
// Windows has no packet sockets, so no frames. Every buffer is fixed.
// clang-format off
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>
// clang-format on

#include <array>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/sys/receive.h"
#include "cli/sys/sockaddr.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

using net::SocketHandle;

std::atomic<bool> interrupted{false};
// Set once the summary is out; a closed console's handler waits for it.
HANDLE done_listening = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interrupted = true;
    return TRUE;
  }
  if (event == CTRL_CLOSE_EVENT) {
    interrupted = true;
    // The system ends the process when this returns (after 5 s at most):
    // give the listener the time to say what it heard.
    if (done_listening != nullptr) {
      ::WaitForSingleObject(done_listening, 4000);
    }
    return TRUE;
  }
  return FALSE;
}

std::string AddressText(const sockaddr_storage& source, std::uint16_t& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (source.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(source);
    port = ntohs(v6.sin6_port);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
    // A link-local sender is reached only by way of its interface.
    if (v6.sin6_scope_id != 0) {
      return std::string(text) + "%" + std::to_string(v6.sin6_scope_id);
    }
  } else {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(source);
    port = ntohs(v4.sin_port);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
  }
  return text;
}

// WSARecvMsg is an extension: its address comes from the provider.
LPFN_WSARECVMSG FindRecvMsg(SOCKET socket) {
  GUID id = WSAID_WSARECVMSG;
  LPFN_WSARECVMSG function = nullptr;
  DWORD bytes = 0;
  if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id),
                 &function, sizeof(function), &bytes, nullptr, nullptr) != 0) {
    return nullptr;
  }
  return function;
}

class Win32Listener final : public Listener {
 public:
  Result<void> AddUdp(std::uint16_t port, const Interface* adapter) override {
    // Every socket hears all and what came by another adapter is dropped,
    // rather than binding to the adapter's address: one way for IPv4 and
    // IPv6 and for an adapter with several addresses or none, and every
    // arrival is named by its adapter anyway.
    only_index_ = adapter != nullptr ? adapter->index : 0;
    port_taken_ = false;
    if (Result<void> opened = Open(AF_INET, port); !opened) return opened;
    // IPv6 where the system has it; an IPv4-only machine still serves it.
    static_cast<void>(Open(AF_INET6, port));
    return {};
  }

  Result<void> AddRaw(const Interface*) override {
    return Fail(
        Tr("frames of EtherType 0x0842 need a packet driver, which Windows "
           "does not have"));
  }
  // Said only when asked for, as a missing privilege is on Linux.
  bool raw_denied() const override { return true; }
  bool port_taken() const override { return port_taken_; }

  std::size_t socket_count() const override { return sockets_.size(); }

  Wait Receive(int timeout_ms,
               const std::function<bool(const Received&)>& on) override {
    std::vector<WSAPOLLFD> watch(sockets_.size());
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      watch[i].fd = sockets_[i].socket.get();
      watch[i].events = POLLRDNORM;
    }
    // Ctrl+C only sets `interrupted` (its handler runs on a thread of its
    // own and cannot wake WSAPoll), so the wait is cut into kSliceMs
    // slices and the flag read between them.
    const std::int64_t start = static_cast<std::int64_t>(::GetTickCount64());
    for (;;) {
      if (interrupted) return Wait::kInterrupted;
      int slice = kSliceMs;
      if (timeout_ms >= 0) {
        const std::int64_t left =
            timeout_ms -
            (static_cast<std::int64_t>(::GetTickCount64()) - start);
        if (left <= 0) return Wait::kTimedOut;
        if (left < slice) slice = static_cast<int>(left);
      }
      const int ready =
          ::WSAPoll(watch.data(), static_cast<ULONG>(watch.size()), slice);
      if (ready < 0) return Wait::kTimedOut;
      if (ready > 0) break;
    }
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      // An error the socket holds is read out, so that the next wait does
      // not return at once for it again.
      if ((watch[i].revents & POLLERR) != 0) ClearError(sockets_[i]);
      if ((watch[i].revents & POLLRDNORM) == 0) continue;
      if (!Drain(sockets_[i], on)) break;
    }
    return interrupted ? Wait::kInterrupted : Wait::kReceived;
  }

  std::uint64_t kernel_drops() const override { return 0; }

 private:
  static constexpr int kSliceMs = 200;
  static constexpr int kBatch = 64;

  struct Socket {
    SocketHandle socket;
    std::uint16_t port;
  };

  static void ClearError(const Socket& socket) {
    int error = 0;
    int length = sizeof(error);
    ::getsockopt(socket.socket.get(), SOL_SOCKET, SO_ERROR,
                 reinterpret_cast<char*>(&error), &length);
  }

  Result<void> Open(int family, std::uint16_t port) {
    if (!SocketsStarted()) return Fail(Tr("cannot start Windows Sockets 2.2"));
    SocketHandle socket(::WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr,
                                     0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket) {
      return Fail(Format(Tr("cannot listen on UDP port {0}: {1}"), port,
                         ErrorText(::WSAGetLastError())));
    }
    // Alone on the port: another program's datagrams are not ours to take.
    const BOOL on = TRUE;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof(on));
    u_long non_blocking = 1;
    ::ioctlsocket(socket.get(), static_cast<long>(FIONBIO), &non_blocking);
    if (family == AF_INET6) {
      ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY,
                   reinterpret_cast<const char*>(&on), sizeof(on));
    }
    const SocketAddress address = AnyAddress(family, port);
    // The arrival's adapter comes with each datagram; --interface needs it.
    const DWORD yes = 1;
    if (::setsockopt(socket.get(),
                     family == AF_INET ? IPPROTO_IP : IPPROTO_IPV6,
                     family == AF_INET ? IP_PKTINFO : IPV6_PKTINFO,
                     reinterpret_cast<const char*>(&yes), sizeof(yes)) != 0 &&
        only_index_ != 0) {
      return Fail(Format(Tr("cannot listen on UDP port {0} by one adapter: no "
                            "arrival adapter (IP_PKTINFO): {1}"),
                         port, ErrorText(::WSAGetLastError())));
    }
    if (::bind(socket.get(), address.get(), static_cast<int>(address.length)) !=
        0) {
      const int error = ::WSAGetLastError();
      port_taken_ = error == WSAEADDRINUSE;
      return Fail(Format(Tr("cannot listen on UDP port {0}: {1}"), port,
                         ErrorText(error)));
    }
    if (recv_msg_ == nullptr) recv_msg_ = FindRecvMsg(socket.get());
    if (recv_msg_ == nullptr) {
      return Fail(
          Format(Tr("cannot listen on UDP port {0}: no WSARecvMsg: {1}"), port,
                 ErrorText(::WSAGetLastError())));
    }
    sockets_.push_back({std::move(socket), port});
    return {};
  }

  // The adapter a datagram came in by, from its IP_PKTINFO or IPV6_PKTINFO;
  // 0 when the provider did not say.
  static unsigned ArrivalIndex(WSAMSG& message) {
    for (WSACMSGHDR* control = WSA_CMSG_FIRSTHDR(&message); control != nullptr;
         control = WSA_CMSG_NXTHDR(&message, control)) {
      if (control->cmsg_level == IPPROTO_IP &&
          control->cmsg_type == IP_PKTINFO) {
        IN_PKTINFO info{};
        std::memcpy(&info, WSA_CMSG_DATA(control), sizeof(info));
        return info.ipi_ifindex;
      }
      if (control->cmsg_level == IPPROTO_IPV6 &&
          control->cmsg_type == IPV6_PKTINFO) {
        IN6_PKTINFO info{};
        std::memcpy(&info, WSA_CMSG_DATA(control), sizeof(info));
        return info.ipi6_ifindex;
      }
    }
    return 0;
  }

  // Friendly names by index, read again after a second so that a renamed
  // adapter is shown by its new name.
  const std::string& NameOf(unsigned index) {
    const auto now = static_cast<std::int64_t>(::GetTickCount64());
    if (now - names_since_ > 1000 || names_.size() >= 64) {
      names_.clear();
      names_since_ = now;
    }
    for (const auto& [known, name] : names_) {
      if (known == index) return name;
    }
    names_.emplace_back(index, AdapterList().NameOf(index));
    return names_.back().second;
  }

  // What is queued on one socket, up to a batch; the next poll comes back.
  bool Drain(Socket& socket, const std::function<bool(const Received&)>& on) {
    for (int i = 0; i < kBatch; ++i) {
      sockaddr_storage source{};
      WSABUF data{static_cast<ULONG>(buffer_.size()), buffer_.data()};
      WSAMSG message{};
      message.name = reinterpret_cast<sockaddr*>(&source);
      message.namelen = sizeof(source);
      message.lpBuffers = &data;
      message.dwBufferCount = 1;
      message.Control = {static_cast<ULONG>(control_.size()), control_.data()};
      DWORD got = 0;
      std::size_t length = 0;
      if (recv_msg_(socket.socket.get(), &message, &got, nullptr, nullptr) ==
          0) {
        length = got;
      } else if (::WSAGetLastError() == WSAEMSGSIZE) {
        // Longer than any UDP datagram can be: not one of ours to read.
        length = buffer_.size();
      } else {
        return true;  // empty (WSAEWOULDBLOCK) or a port unreachable report
      }
      const unsigned index = ArrivalIndex(message);
      if (only_index_ != 0 && index != only_index_) continue;
      Received received;
      if (index != 0) received.interface_name = NameOf(index);
      received.bytes = std::string_view(buffer_.data(), length);
      received.length = length;
      received.from = AddressText(source, received.from_port);
      received.port = socket.port;
      received.wall_ms = WallMs();
      if (!on(received)) return false;
    }
    return true;
  }

  std::vector<Socket> sockets_;
  // Windows does not say how long a cut datagram was, so the buffer holds
  // the longest one whole: one datagram is read at a time.
  std::array<char, 65536> buffer_{};
  struct alignas(WSACMSGHDR) Control : std::array<char, 128> {};
  Control control_{};
  LPFN_WSARECVMSG recv_msg_ = nullptr;
  bool port_taken_ = false;
  unsigned only_index_ = 0;  // --interface: only what came by this adapter
  std::vector<std::pair<unsigned, std::string>> names_;
  std::int64_t names_since_ = 0;
};

}  // namespace

std::unique_ptr<Listener> MakeListener() {
  return std::make_unique<Win32Listener>();
}

void CatchInterrupts() {
  done_listening = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void DoneListening() {
  if (done_listening != nullptr) ::SetEvent(done_listening);
}

}  // namespace qitong::cli::sys
