/*
 * Sends Wake-on-LAN datagrams and optionally waits for the woken host to answer. RunSend first
 * turns the typed options into a Plan through MakePlan and the system's lookups; any error there
 * ends with kExitUsage before anything goes out. A dry run prints each datagram of each round,
 * with its hex dump, the pauses and the wait, through a LineBuffer, and opens no socket. Otherwise
 * one sender is opened for the plan's transport, every round is sent, and the TCP wait runs only
 * when no datagram failed.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/core/exit_status.h"
#include "cli/core/hex_dump.h"
#include "cli/core/send_plan.h"
#include "cli/message.h"
#include "cli/sys/system.h"

namespace qitong::cli {
namespace {

// An unanswered probe takes up to 1000 ms and is followed by a 500 ms pause, so about one try
// every 1.5 s; a refused connect comes back sooner.
constexpr int kProbeTimeoutMs = 1000;
constexpr int kProbePauseMs = 500;

// Standard output in pieces of about kPiece bytes, each ending with a
// whole line: a dry run of a million datagrams neither waits in memory nor
// takes a million writes.
class LineBuffer {
 public:
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;
  // Add appends before it checks the size, so the text can pass kPiece by the lines of one call;
  // the extra room is for those.
  LineBuffer() { text_.reserve(kPiece + 4096); }
  // `lines` ends with a newline.
  void Add(std::string_view lines) {
    text_ += lines;
    // The flush comes after a whole Add, so each write ends on a line boundary.
    if (text_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (!text_.empty()) WriteOut(text_);
    text_.clear();
  }

 private:
  std::string text_;
};

void PrintDryRun(const Plan& plan) {
  LineBuffer lines;
  for (int round = 0; round < plan.count; ++round) {
    for (const Outgoing& out : plan.datagrams) {
      const std::string bytes = Bytes(plan, out);
      lines.Add("would send " + std::to_string(bytes.size()) + " bytes to " +
                Destination(plan, out) + " for " + Label(out) + "\n" +
                HexDump(bytes));
    }
    // Pauses fall only between rounds: a count of 3 gives two pause lines, and an interval of 0
    // gives none.
    if (round + 1 < plan.count && plan.interval_ms > 0) {
      lines.Add("then pause " + std::to_string(plan.interval_ms) + " ms\n");
    }
  }
  if (plan.wait) {
    // Integer seconds, as in WaitForHost's failure message: 1500 ms prints as 1 s.
    lines.Add("then wait up to " +
              std::to_string(plan.wait->timeout_ms / 1000) + " s for " +
              plan.wait->text + " to accept a TCP connection\n");
  }
  // Writes the last piece, which is under kPiece.
  lines.Flush();
}

int WaitForHost(const WaitTarget& wait) {
  // The carriage-return progress line is drawn only on a terminal, since in a file or pipe each
  // redraw would stay behind.
  const bool terminal = sys::StderrIsTerminal();
  const std::int64_t start = sys::NowMs();
  const std::int64_t deadline = start + wait.timeout_ms;
  auto seconds = [](std::int64_t ms) {
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof(text), "%.1f s",
                                    static_cast<double>(ms) / 1e3));
    return std::string(text);
  };
  for (;;) {
    const std::int64_t now = sys::NowMs();
    if (terminal) {
      WriteErr("\rqitong-wol: waiting for " + wait.text + " ... " +
               seconds(now - start) + "   ");
    }
    const std::int64_t left = deadline - now;
    // The last probe is cut to the time left: with 300 ms left it waits 300 ms, and with none left
    // attempt is 0 and no probe is made.
    const int attempt =
        static_cast<int>(std::min<std::int64_t>(left, kProbeTimeoutMs));
    if (attempt > 0 && sys::TryConnect(wait.address, wait.port, attempt) ==
                           sys::Probe::kAccepted) {
      // Clears the progress line so the final message starts on a clean line.
      if (terminal) WriteErr("\r\033[K");
      PrintMessage(wait.text + " is up after " + seconds(sys::NowMs() - start));
      return kExitOk;
    }
    // The clock is read again because the probe itself used up time.
    if (sys::NowMs() >= deadline) break;
    // The pause never runs past the deadline; a negative remainder makes SleepMs return at once.
    sys::SleepMs(
        std::min<std::int64_t>(kProbePauseMs, deadline - sys::NowMs()));
  }
  if (terminal) WriteErr("\r\033[K");
  PrintMessage(wait.text + " did not accept a TCP connection within " +
               std::to_string(wait.timeout_ms / 1000) + " s");
  return kExitFailed;
}

// Every round of every packet; the number that could not be sent.
int SendAll(const Plan& plan, sys::Sender& socket, bool verbose) {
  int failures = 0;
  for (int round = 0; round < plan.count; ++round) {
    // The interval comes before every round but the first, so nothing waits after the last round.
    if (round > 0) sys::SleepMs(plan.interval_ms);
    for (const Outgoing& out : plan.datagrams) {
      const std::string bytes = Bytes(plan, out);
      const Result<void> sent = socket.Send(out.address, out.port, bytes);
      if (!sent) {
        // A failed datagram is counted and the loop goes on, so the remaining targets are still
        // tried.
        ++failures;
        PrintMessage("cannot send to " + Destination(plan, out) + " for " +
                     Label(out) + ": " + sent.error());
      } else if (verbose) {
        std::string line = "sent " + std::to_string(bytes.size()) +
                           " bytes to " + Destination(plan, out) + " for " +
                           Label(out);
        // A local port of 0 is left out of the line.
        if (socket.local_port() != 0) {
          line += " from port " + std::to_string(socket.local_port());
        }
        WriteOut(line + "\n");
      }
    }
  }
  return failures;
}

}  // namespace

int RunSend(const SendOptions& options) {
  sys::SystemLookups lookups;
  const Result<Plan> plan = MakePlan(options, lookups);
  if (!plan) {
    PrintMessages(plan.error());
    return kExitUsage;
  }
  if (options.dry_run) {
    PrintDryRun(*plan);
    return kExitOk;
  }
  Result<std::unique_ptr<sys::Sender>> sender =
      sys::OpenSender(plan->transport, plan->chosen ? &*plan->chosen : nullptr);
  if (!sender) {
    PrintMessage(sender.error());
    return kExitFailed;
  }
  // Any failed datagram skips the wait and gives kExitFailed.
  if (SendAll(*plan, **sender, options.verbose) > 0) return kExitFailed;
  if (plan->wait) return WaitForHost(*plan->wait);
  return kExitOk;
}

}  // namespace qitong::cli
