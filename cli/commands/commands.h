// The commands of qitong-wol. Each reads its options as typed, does its
// work and returns the exit status (cli/core/exit_status.h).
#ifndef QITONG_CLI_COMMANDS_COMMANDS_H_
#define QITONG_CLI_COMMANDS_COMMANDS_H_

#include "cli/core/options.h"

namespace qitong::cli {

// Reads and checks every input first, then sends, then optionally waits
// for the machine to answer.
int RunSend(const SendOptions& options);

// Probes each host (ICMP echo, or TCP with --port) and says whether it
// answered, and how fast: kExitOk when every one is up, kExitFailed when
// any is down, kExitUsage for bad input or when ICMP is not allowed.
int RunStatus(const StatusOptions& options);

// Asks every address of the directly connected subnets (or the ranges
// given) for its MAC, and prints those that answered as lines `send -f`
// reads: kExitOk when any answered, kExitFailed when none did or the
// system failed, kExitUsage for bad input.
int RunScan(const ScanOptions& options);

// Shows, step by step, what the window sends for a text.
int RunExplain(const ExplainOptions& options);

// Prints every wake packet that reaches this machine by UDP or as a raw
// frame, and what is wrong with a malformed one. kExitFailed when nothing
// could be listened on or --timeout passed with nothing matching.
int RunListen(const ListenOptions& options);

// What on this machine stands between a send and a wake: kExitOk when
// nothing is wrong, kExitFailed when something is, kExitUsage for an
// unknown --interface.
int RunDoctor(const DoctorOptions& options);

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMANDS_COMMANDS_H_
