// ICMP echo on Windows: the IP Helper's IcmpSendEcho2, each request
// asynchronous with a completion routine. The routines run on this thread
// while Wait sleeps alertably, so there is no handle per request to wait
// on and no limit of 64 of them; Windows matches each reply to its
// request, and says who sent it.
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
// clang-format off
#include <winternl.h>
// IcmpSendEcho2's routine as Windows since Vista calls it.
#define PIO_APC_ROUTINE_DEFINED 1
#include <icmpapi.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/core/echo.h"
#include "cli/sys/clock.h"
#include "cli/sys/probe.h"
#include "cli/sys/random.h"

namespace qitong::cli::sys {
namespace {

// The one owner of an ICMP handle.
class IcmpHandle {
 public:
  explicit IcmpHandle(HANDLE handle) : handle_(handle) {}
  IcmpHandle(IcmpHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  IcmpHandle& operator=(IcmpHandle&&) = delete;
  ~IcmpHandle() {
    if (valid()) IcmpCloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Answers come in here; a request still out when its prober is gone (a
// closed handle does not cancel it under Wine) finds no one to tell.
struct Inbox {
  std::vector<AskAnswer> answers;
  // Windows sends echo requests for anyone; Wine, only where its process
  // may open a raw or an ICMP socket, and otherwise refuses each.
  bool refused = false;
};

// One request in flight. Windows writes the reply into it until the
// completion routine runs, so from a successful send until then the
// request owns itself, and the routine frees it.
struct InFlight {
  std::weak_ptr<Inbox> inbox;
  ProbeRequest request;
  IPAddr to = 0;        // network order, as the reply names its sender
  std::string payload;  // what the reply must echo, token and all
  // A reply, the payload echoed, and room for an ICMP error's header.
  alignas(8) unsigned char reply[sizeof(ICMP_ECHO_REPLY) + 64];
};

VOID NTAPI OnReply(PVOID context, PIO_STATUS_BLOCK status, ULONG) {
  std::unique_ptr<InFlight> sent(static_cast<InFlight*>(context));
  const std::shared_ptr<Inbox> inbox = sent->inbox.lock();
  if (!inbox) return;
  // STATUS_ACCESS_DENIED, which ntstatus.h would define beside windows.h's.
  if (status->Status == static_cast<NTSTATUS>(0xC0000022U)) {
    inbox->refused = true;
  }
  if (status->Status < 0) return;
  if (IcmpParseReplies(sent->reply, sizeof(sent->reply)) == 0) return;
  ICMP_ECHO_REPLY reply;
  std::copy_n(sent->reply, sizeof(reply),
              reinterpret_cast<unsigned char*>(&reply));
  // A timeout, or an unreachable from a router, is not an answer.
  if (reply.Status != IP_SUCCESS || reply.Address != sent->to) return;
  // Only a reply that echoes this request's token is its answer. Data
  // points into the reply buffer, after the reply structures.
  const auto* buffer = reinterpret_cast<const char*>(sent->reply);
  const auto* data = static_cast<const char*>(reply.Data);
  if (reply.DataSize != sent->payload.size() || data < buffer ||
      data + reply.DataSize > buffer + sizeof(sent->reply) ||
      std::string_view(data, reply.DataSize) != sent->payload) {
    return;
  }
  inbox->answers.push_back({sent->request, ntohl(sent->to), NowUs()});
}

// A request ends this much before its try, so that the retry does not
// find it still out: Wine holds at most 256, and --parallel may be 256.
constexpr std::int64_t kEndsEarlyMs = 50;

class EchoProber final : public Prober {
 public:
  EchoProber(IcmpHandle handle, std::int64_t try_us, const EchoKey& key)
      : handle_(std::move(handle)),
        timeout_ms_(static_cast<DWORD>(std::max<std::int64_t>(
            1, std::min<std::int64_t>(try_us / 1000 - kEndsEarlyMs, 60000)))),
        key_(key) {}

  AskSent Send(const ProbeRequest& request, std::uint32_t address) override {
    // Windows writes the ICMP header: the payload alone, as Linux sends it.
    std::string payload = EchoRequest(0, 0, key_, address, request).substr(8);
    auto sent = std::make_unique<InFlight>();
    sent->payload = payload;
    sent->inbox = inbox_;
    sent->request = request;
    sent->to = htonl(address);
    const DWORD done =
        IcmpSendEcho2(handle_.get(), nullptr, OnReply, sent.get(), sent->to,
                      payload.data(), static_cast<WORD>(payload.size()),
                      nullptr, sent->reply, sizeof(sent->reply), timeout_ms_);
    // Refused at once: no routine will run, the try goes unanswered.
    if (done == 0 && GetLastError() != ERROR_IO_PENDING) return AskSent::kOut;
    static_cast<void>(sent.release());  // OnReply's now
    return AskSent::kOut;
  }

  std::vector<AskAnswer> Wait(std::int64_t until_us) override {
    // Routines already due run now, and are all the answer when any came.
    SleepEx(0, TRUE);
    for (;;) {
      if (!inbox_->answers.empty() || inbox_->refused) {
        return std::exchange(inbox_->answers, {});
      }
      const int wait_ms = MsUntil(until_us);
      if (wait_ms == 0) return {};
      SleepEx(static_cast<DWORD>(wait_ms), TRUE);
    }
  }

  std::optional<std::string> Refusal() const override {
    if (!inbox_->refused) return std::nullopt;
    return Tr(
        "the system refuses this user's ICMP echo requests (under Wine: it "
        "may open neither a raw socket nor an ICMP socket); probe a TCP port "
        "with --port N");
  }

 private:
  IcmpHandle handle_;
  DWORD timeout_ms_;
  EchoKey key_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace

Result<std::unique_ptr<Prober>> OpenEchoProber(std::int64_t try_us) {
  Result<EchoKey> key = RandomKey();
  if (!key) return Fail(key.error());
  IcmpHandle handle(IcmpCreateFile());
  if (!handle.valid()) {
    return Fail(Format(Tr("cannot open the IP Helper's ICMP handle: {0}"),
                       ErrorText(static_cast<int>(GetLastError()))));
  }
  return std::unique_ptr<Prober>(
      std::make_unique<EchoProber>(std::move(handle), try_us, *key));
}

}  // namespace qitong::cli::sys
