// std::terminate's last words on Windows. The static C++ library's default
// handler names the exception's type through its demangler, which is 48 KB
// of the file (a third of what is left under its limit). Defining the
// handler here keeps the library's out of the link; this one says the
// exception's what() and aborts, as that one does. Every command catches
// what it may throw, so only a fault gets here.
#include <cstdlib>
#include <exception>

#include "cli/output/message.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
namespace __gnu_cxx {

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
void __verbose_terminate_handler() {
  const char* what = "terminate called without an active exception";
  if (const std::exception_ptr current = std::current_exception()) {
    what = "terminate called after an exception that is not a std::exception";
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
  }
  qitong::cli::WriteErr("qitong-wol: internal error: ");
  qitong::cli::WriteErr(what);
  qitong::cli::WriteErr("\n");
  std::abort();
}

}  // namespace __gnu_cxx
