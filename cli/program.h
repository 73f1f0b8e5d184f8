// qitong-wol as a whole, for both platforms' entry points: the command line
// read, the command run, its exit status returned.
#ifndef QITONG_CLI_PROGRAM_H_
#define QITONG_CLI_PROGRAM_H_

namespace qitong::cli {

// `argv` in UTF-8. Anything thrown past the commands (out of memory) ends
// as one line and kExitFailed rather than a trace.
int RunProgram(int argc, char** argv);

}  // namespace qitong::cli

#endif  // QITONG_CLI_PROGRAM_H_
