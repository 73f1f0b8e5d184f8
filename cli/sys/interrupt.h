// Ctrl+C (SIGINT), SIGTERM and Ctrl+Break noted instead of ending the
// process, so that a long scan can stop asking and still report what it
// heard. One implementation per platform: interrupt_posix.cc,
// interrupt_win32.cc.
#ifndef QITONG_CLI_SYS_INTERRUPT_H_
#define QITONG_CLI_SYS_INTERRUPT_H_

namespace qitong::cli::sys {

// From now on an interrupt only sets what Interrupted() reads.
void NoteInterrupts();
bool Interrupted();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_INTERRUPT_H_
