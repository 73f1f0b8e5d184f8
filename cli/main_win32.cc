// qitong-wol.exe: the command-line companion on Windows. The arguments
// arrive as UTF-16 and go to the same parser as UTF-8, so a Chinese file
// name, host name or text works whatever the console's code page.
#include <winsock2.h>

#include <new>
#include <string>
#include <vector>

#include "cli/core/exit_status.h"
#include "cli/output/message.h"
#include "cli/program.h"
#include "wake/utf16.h"

int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  try {
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
      arguments.push_back(qitong::WideToUtf8(wargv[i]));
    }
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    qitong::cli::WriteErr("qitong-wol: out of memory\n");
    return qitong::cli::kExitFailed;
  }
  return qitong::cli::RunProgram(argc, argv.data());
}
