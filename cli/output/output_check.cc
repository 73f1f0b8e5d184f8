/*
 * Records the first standard-output write error and reports it once at exit. CheckOutputAtExit
 * flushes both std::cout and stdout, records any flush or stream failure, and prints one
 * translated message. It then turns a success status into kExitFailed.
 */
#include "cli/output/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/core/exit_status.h"
#include "cli/output/message.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

int first_error = 0;

}  // namespace

void NoteOutputError(int error) {
  // Only the first error is kept. A zero errno is stored as EIO, because zero would mean no error
  // was seen.
  if (first_error == 0) first_error = error != 0 ? error : EIO;
}

int CheckOutputAtExit(int status) {
  // CLI11's help goes through std::cout, which shares stdout's buffer.
  std::cout.flush();
  if (std::fflush(stdout) != 0) NoteOutputError(errno);
  if (std::ferror(stdout) != 0 || std::cout.fail()) NoteOutputError(EIO);
  if (first_error == 0) return status;
  PrintMessage(Format(Tr("cannot write standard output: {0}"),
                      std::strerror(first_error)));
  // A status that already reports failure is returned unchanged.
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace qitong::cli
