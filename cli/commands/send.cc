/*
 * Runs the send command. It makes a SendPlan from the options, then either prints a dry run or
 * sends each planned datagram count times, optionally waiting afterwards for a host to accept a
 * TCP connection. SendPlanned opens the main sender, and with --also-raw a second raw one, before
 * the first datagram goes out. It reports each datagram through SendObserver callbacks, which
 * RunSend wires to ReportSent and to a progress line. The wait runs only when every datagram was
 * sent.
 */
#include "cli/commands/send.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/commands/shared_options.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/core/send_plan.h"
#include "cli/output/json_line.h"
#include "cli/output/message.h"
#include "cli/output/progress_line.h"
#include "cli/sys/clock.h"
#include "cli/sys/lookups.h"
#include "cli/sys/probe.h"
#include "cli/sys/sender.h"
#include "cli/util/hex_dump.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// Each connection try lasts at most a second and tries are half a second apart, both capped by
// what is left of the wait.
constexpr int kProbeTimeoutMs = 1000;
constexpr int kProbePauseMs = 500;

// Standard output in pieces of about kPiece bytes, each ending with a
// whole line: a dry run of a million datagrams neither waits in memory nor
// takes a million writes.
class LineBuffer {
 public:
  // Flushes once the text reaches 64 KiB. The extra 4096 bytes reserved let one further Add
  // usually fit without the buffer growing.
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;
  LineBuffer() { text_.reserve(kPiece + 4096); }
  // `lines` ends with a newline.
  void Add(std::string_view lines) {
    // Flush runs only after a whole Add, so each written piece ends on a line boundary as long as
    // every Add does.
    text_ += lines;
    if (text_.size() >= kPiece) Flush();
  }
  // Callers must call Flush at the end, because the class has no destructor that writes.
  void Flush() {
    if (!text_.empty()) WriteOut(text_);
    text_.clear();
  }

 private:
  std::string text_;
};

using nlohmann::json;

// --json: one object a datagram; scripts read these keys, never translated.
// `result` is "sent", "would-send" (--dry-run) or "failed" (with `error`).
json DatagramJson(const SendPlan& plan, const Outgoing& out, int round,
                  std::size_t bytes, std::string_view result) {
  // length and bytes carry the same value; round is counted from 1.
  json line = {
      {"mac", FormatMac(out.mac)},
      {"host", out.host ? json(*out.host) : json(nullptr)},
      {"interface", plan.chosen ? json(plan.chosen->name) : json(nullptr)},
      {"length", bytes},
      {"bytes", bytes},  // length's first name, which scripts read
      {"round", round + 1},
      {"result", std::string(result)},
  };
  // Each transport sets transport, address and port. udp6 always goes to ff02::1, and raw has no
  // port, so its port is null.
  switch (out.transport) {
    case Transport::kUdp4:
      line["transport"] = "udp";
      line["address"] = FormatIpv4(out.address);
      line["port"] = out.port;
      break;
    case Transport::kUdp6:
      line["transport"] = "udp6";
      line["address"] = "ff02::1";
      line["port"] = out.port;
      break;
    case Transport::kRaw:
      line["transport"] = "raw";
      line["address"] = "ff:ff:ff:ff:ff:ff";  // the frame's destination
      line["port"] = nullptr;
      break;
  }
  return line;
}

// The dry run loops over rounds and then datagrams, the same order SendPlanned sends in. JSON mode
// prints datagram lines only, with no pause or wait lines.
void PrintDryRun(const SendPlan& plan, bool as_json) {
  LineBuffer lines;
  if (as_json) {
    for (int round = 0; round < plan.count; ++round) {
      for (const Outgoing& out : plan.datagrams) {
        lines.Add(JsonLine(DatagramJson(
            plan, out, round, Bytes(plan, out).size(), "would-send")));
      }
    }
    lines.Flush();
    return;
  }
  for (int round = 0; round < plan.count; ++round) {
    for (const Outgoing& out : plan.datagrams) {
      // Bytes is built for every round, so a hex dump is printed for every repeat.
      const std::string bytes = Bytes(plan, out);
      lines.Add(Format(Tr("would send {0} bytes to {1} for {2}"), bytes.size(),
                       Destination(plan, out), Label(out)) +
                "\n" + HexDump(bytes));
    }
    // Pause lines go only between rounds. With count 3 and 500 ms there are two, and there are
    // none when the interval is 0.
    if (round + 1 < plan.count && plan.interval_ms > 0) {
      lines.Add(Format(Tr("then pause {0} ms"), plan.interval_ms) + "\n");
    }
  }
  if (plan.wait) {
    // timeout_ms / 1000 truncates, so 90500 ms prints as 90 s.
    lines.Add(Format(Tr("then wait up to {0} s for {1} to accept a TCP "
                        "connection"),
                     plan.wait->timeout_ms / 1000, plan.wait->text) +
              "\n");
  }
  lines.Flush();
}

// Prints one decimal place: 1234 ms gives "1.2".
std::string Seconds(std::int64_t ms) {
  char text[32];
  static_cast<void>(
      std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(ms) / 1e3));
  return Format(Tr("{0} s"), text);
}

// Tries until the host accepts a connection or the time is up.
WaitResult WaitForHost(const WaitTarget& wait, const SendObserver& observer) {
  // Times are measured in ms from start, and each pass reports the elapsed time to
  // observer.waiting before trying.
  const std::int64_t start = sys::NowMs();
  const std::int64_t deadline = start + wait.timeout_ms;
  for (;;) {
    const std::int64_t now = sys::NowMs();
    if (observer.waiting) observer.waiting(now - start);
    const std::int64_t left = deadline - now;
    // A try never runs past the deadline: with 300 ms left it waits 300 ms, and with 5000 ms left
    // it waits kProbeTimeoutMs.
    const int attempt =
        static_cast<int>(std::min<std::int64_t>(left, kProbeTimeoutMs));
    // Any Connection value other than kAccepted counts as not up yet, and the loop goes on.
    if (attempt > 0 && sys::TryConnect(wait.address, wait.port, attempt) ==
                           sys::Connection::kAccepted) {
      return {true, sys::NowMs() - start};
    }
    // The deadline is checked after the try, so the last try may run right up to it; the sleep is
    // trimmed so it never passes it.
    if (sys::NowMs() >= deadline) break;
    sys::SleepMs(
        std::min<std::int64_t>(kProbePauseMs, deadline - sys::NowMs()));
  }
  return {false, sys::NowMs() - start};
}

// from_port appears only for a sent datagram with a nonzero local port, and error only for a
// failed one.
json SentJson(const SendPlan& plan, const SentDatagram& datagram) {
  json line = DatagramJson(plan, *datagram.out, datagram.round, datagram.bytes,
                           datagram.sent() ? "sent" : "failed");
  if (!datagram.sent()) line["error"] = datagram.error;
  if (datagram.sent() && datagram.from_port != 0) {
    line["from_port"] = datagram.from_port;
  }
  return line;
}

// As each datagram goes: its JSON line, its failure, or with --verbose
// its line.
void ReportSent(const SendPlan& plan, const SendOptions& options,
                const SentDatagram& datagram) {
  // Every datagram gets a JSON line, failures included, and a failure is also printed as a message
  // in JSON mode.
  if (options.json) WriteOut(JsonLine(SentJson(plan, datagram)));
  const Outgoing& out = *datagram.out;
  if (!datagram.sent()) {
    PrintMessage(Format(Tr("cannot send to {0} for {1}: {2}"),
                        Destination(plan, out), Label(out), datagram.error));
  } else if (options.verbose && !options.json) {
    const std::string line =
        datagram.from_port != 0
            ? Format(Tr("sent {0} bytes to {1} for {2} from port {3}"),
                     datagram.bytes, Destination(plan, out), Label(out),
                     datagram.from_port)
            : Format(Tr("sent {0} bytes to {1} for {2}"), datagram.bytes,
                     Destination(plan, out), Label(out));
    WriteOut(line + "\n");
  }
}

}  // namespace

// Opens every socket before sending, so a failure to open stops the command with nothing sent. It
// then sends round by round, records one SentDatagram per datagram and carries on past failures.
Result<SendResults> SendPlanned(const SendPlan& plan,
                                const SendObserver& observer) {
  Result<std::unique_ptr<sys::Sender>> opened =
      sys::OpenSender(plan.transport, plan.chosen ? &*plan.chosen : nullptr);
  if (!opened) return Fail(opened.error());
  // --also-raw: the frames' own socket, opened before anything is sent so
  // that a missing privilege stops the command with nothing half done.
  std::unique_ptr<sys::Sender> frames;
  if (plan.also_raw) {
    Result<std::unique_ptr<sys::Sender>> opened_frames =
        sys::OpenSender(Transport::kRaw, &*plan.chosen);
    if (!opened_frames) return Fail(opened_frames.error());
    frames = std::move(*opened_frames);
  }
  SendResults results;
  // Reserves count × datagrams entries; for example, 3 rounds of 2 datagrams reserve 6.
  results.datagrams.reserve(static_cast<std::size_t>(plan.count) *
                            plan.datagrams.size());
  for (int round = 0; round < plan.count; ++round) {
    // The interval is slept only between rounds, never before the first.
    if (round > 0) sys::SleepMs(plan.interval_ms);
    for (const Outgoing& out : plan.datagrams) {
      const std::string bytes = Bytes(plan, out);
      // Datagrams of the plan's main transport use the main sender; the rest, the --also-raw
      // frames, use frames.
      sys::Sender& socket =
          out.transport == plan.transport ? **opened : *frames;
      const Result<void> sent = socket.Send(out.address, out.port, bytes);
      SentDatagram& datagram = results.datagrams.emplace_back();
      // out points into plan.datagrams, so the plan must outlive the results.
      datagram.out = &out;
      datagram.round = round;
      datagram.bytes = bytes.size();
      if (sent) {
        // local_port is read after each successful send; a value of 0 is left out of the output.
        datagram.from_port = socket.local_port();
      } else {
        datagram.error = sent.error();
        ++results.failures;
      }
      if (observer.sent) observer.sent(datagram);
    }
  }
  // The wait follows only a fully successful send; after any failure, results.wait stays empty.
  if (results.failures == 0 && plan.wait) {
    results.wait = WaitForHost(*plan.wait, observer);
  }
  return results;
}

int RunSend(const SendOptions& options) {
  return RunPlanned(options, MakeSendPlan, [&](const SendPlan& plan) {
    // A dry run returns kExitOk without opening any socket.
    if (options.dry_run) {
      PrintDryRun(plan, options.json);
      return kExitOk;
    }
    ProgressLine progress;
    SendObserver observer;
    observer.sent = [&](const SentDatagram& datagram) {
      ReportSent(plan, options, datagram);
    };
    // The waiting callback is set only when a progress line can be shown; otherwise the wait shows
    // no progress.
    if (plan.wait && progress.shown()) {
      observer.waiting = [&](std::int64_t waited_ms) {
        progress.Show(Format(Tr("waiting for {0} ... {1}"), plan.wait->text,
                             Seconds(waited_ms)));
      };
    }
    const Result<SendResults> results = SendPlanned(plan, observer);
    if (!results) {
      PrintMessage(results.error());
      return kExitFailed;
    }
    // Any failed datagram gives kExitFailed, and each failure was already reported by ReportSent.
    if (results->failures > 0) return kExitFailed;
    if (!results->wait) return kExitOk;
    if (results->wait->up) {
      PrintMessage(Format(Tr("{0} is up after {1}"), plan.wait->text,
                          Seconds(results->wait->waited_ms)));
      return kExitOk;
    }
    // The timeout is printed in whole seconds, truncated as in the dry run.
    PrintMessage(Format(Tr("{0} did not accept a TCP connection within {1} s"),
                        plan.wait->text, plan.wait->timeout_ms / 1000));
    return kExitFailed;
  });
}

namespace {

// The about text comes from this build's platform table.
CommandHelp SendHelp() {
  return {Tr(help::kTexts.send_about),
          Tr("Exit status: 0 all sent (and up, with --wait); 1 a send or "
             "the wait failed; 2 a usage or input error, nothing sent.")};
}

// The only rule between options registered here is that --also-raw excludes --raw.
void AddOptions(OptionAdder& send, SendOptions& options) {
  send.Add("TARGET", options.targets, Tr(help::kTexts.send_target));
  AddFiles(send, options.files, Tr(help::kTexts.send_file));
  send.Add("-t,--to", options.to,
           Format(Tr("IPv4 address or host name to send to (default "
                     "{0}, or the --interface's broadcast address)"),
                  FormatIpv4(kLimitedBroadcast)))
      .Type("ADDRESS");
  send.Add("-p,--port", options.port,
           Format(Tr("UDP port, {0} to {1} (default {2})"), 1, 65535,
                  kDefaultPort))
      .Type("PORT");
  AddInterface(send, options.interface_name, Tr(help::kTexts.send_interface));
  send.Add("-c,--count", options.count,
           Format(Tr("send each packet N times, {0} to {1} (default {2})"), 1,
                  kMaxCount, 1))
      .Type("N");
  send.Add("--interval", options.interval_ms,
           Format(Tr("pause between repeats in ms, {0} to {1} "
                     "(default {2})"),
                  0, kMaxIntervalMs, kDefaultIntervalMs))
      .Type("MS");
  send.Add("--password", options.password,
           Tr("SecureOn password: 4 bytes dotted decimal (1.2.3.4) "
              "or 6 bytes hex (00:11:22:33:44:55)"))
      .Type("PW");
  send.Add("--password-file", options.password_file,
           Tr("read the SecureOn password from FILE ('-': standard "
              "input), one line; other users cannot see it in the "
              "process list as they can --password"))
      .Type("FILE");
  send.Flag("--raw", options.raw, Tr(help::kTexts.send_raw));
  send.Flag("--also-raw", options.also_raw, Tr(help::kTexts.send_also_raw))
      .Excludes("--raw");
  send.Flag("-6,--ipv6", options.ipv6,
            Tr("send to the all-nodes group ff02::1 on --interface"));
  send.Flag("-n,--dry-run", options.dry_run,
            Tr("print what would be sent (destination, hex dump); send "
               "nothing"));
  AddVerbose(send, options.verbose, Tr("print each datagram as it is sent"));
  AddJson(send, options.json,
          Tr("one JSON object a datagram sent (with --dry-run: that "
             "would be sent)"));
  send.Add("-w,--wait", options.wait,
           Format(Tr("after sending, wait until HOST accepts a TCP "
                     "connection on PORT (default {0})"),
                  kDefaultWaitPort))
      .Type("HOST[:PORT]");
  AddTimeout(send, options.timeout_s,
             Format(Tr("how long --wait waits, {0} to {1} s (default "
                       "{2})"),
                    1, kMaxTimeoutS, kDefaultTimeoutS));
}

}  // namespace

// Ties the send field of CommandLine to AddOptions, RunSend and SendHelp under the name "send".
extern const Command kSendCommand =
    CommandOf<&CommandLine::send, AddOptions, RunSend>("send", SendHelp);

}  // namespace qitong::cli
