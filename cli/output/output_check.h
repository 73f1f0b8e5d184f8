// Standard output's write errors: a short write or a failed flush is
// remembered where it happens, and reported once when the command ends, so
// that a report cut short by a full disk or a closed pipe (with SIGPIPE
// ignored, as services run) is never taken for a whole one.
#ifndef QITONG_CLI_OUTPUT_OUTPUT_CHECK_H_
#define QITONG_CLI_OUTPUT_OUTPUT_CHECK_H_

namespace qitong::cli {

// A write to standard output failed with this errno; the first is kept.
void NoteOutputError(int error);

// Flushes standard output. When any write to it failed, says "cannot
// write standard output: WHY" and returns kExitFailed where `status` was
// a success; otherwise returns `status`.
int CheckOutputAtExit(int status);

}  // namespace qitong::cli

#endif  // QITONG_CLI_OUTPUT_OUTPUT_CHECK_H_
