#include "shell/out_of_memory.h"

#include <signal.h>
#include <unistd.h>

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "shell/start_program.h"
#include "wake/utf16_constant.h"
#include "wake/window_layout.h"

// Toolkit code built without exceptions does not check what malloc
// returns: there a lack of memory shows as a crash soon after. Noting each
// failed allocation lets the crash handler below tell that apart. (Not
// under the sanitizers, which bring their own malloc.)
#if !defined(__SANITIZE_ADDRESS__)
#define QITONG_WATCH_MALLOC 1
namespace {
// Per thread and cleared by the next allocation: code that does not check
// crashes on the null block before it allocates again, code that does
// goes on. (The program's own static TLS: read without allocating.)
thread_local bool last_allocation_failed
    __attribute__((tls_model("initial-exec"))) = false;

void* Noted(void* block, bool failed) {
  last_allocation_failed = failed;
  return block;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);                     // NOLINT
void* __libc_calloc(std::size_t count, std::size_t size);  // NOLINT
void* __libc_realloc(void* block, std::size_t size);       // NOLINT

void* malloc(std::size_t size) noexcept {
  void* block = __libc_malloc(size);
  return Noted(block, block == nullptr && size != 0);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  // A size past SIZE_MAX is refused for what it is, not for lack of memory.
  std::size_t total = 0;
  const bool overflows = __builtin_mul_overflow(count, size, &total);
  return Noted(block, block == nullptr && total != 0 && !overflows);
}
void* realloc(void* old_block, std::size_t size) noexcept {
  void* block = __libc_realloc(old_block, size);
  return Noted(block, block == nullptr && size != 0);
}
}  // extern "C"
#endif

namespace qitong {
namespace {

// Address space only, never touched: enough for the error box once freed.
constexpr std::size_t kReserveSize = std::size_t{32} << 20;
void* reserve = nullptr;

bool IsOutOfMemory(const std::exception_ptr& exception) {
  if (!exception) return false;
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_array_new_length&) {
    return false;  // a negative or overflowing count: a program error
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// An exception that cannot be unwound (a noexcept function in between)
// ends here with the stack intact, so no box: its event loop could run
// the half-finished code's widgets again.
[[noreturn]] void OnTerminate() {
  if (IsOutOfMemory(std::current_exception())) EndOutOfMemory(false);
  std::abort();
}

// Nothing but the one line: the toolkit's complaints about the memory it
// lacks would follow it otherwise.
void DropMessage(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                 const QString& /*message*/) {}

#if defined(QITONG_WATCH_MALLOC)
// A fault on the thread whose latest allocation failed is the lack of
// memory: the one line and status 255 (no box: nothing may be called from
// here). Anything else takes the default action, core and all.
void OnCrash(int signal_number, siginfo_t* info, void* /*context*/) {
  // SI_USER, SI_QUEUE, SI_TKILL: sent by a process, not a fault.
  const bool sent = info->si_code <= 0;
  if (!sent && last_allocation_failed) {
    constexpr char kLine[] = "qitong-wake: out of memory\n";
    if (write(STDERR_FILENO, kLine, sizeof(kLine) - 1) < 0) {
      // Nothing more can be done if stderr is gone.
    }
    _exit(kFatalExitCode & 0xFF);
  }
  // The handler is gone (SA_RESETHAND): a fault repeats once this returns,
  // a sent signal must be sent again.
  if (sent) static_cast<void>(raise(signal_number));
}

void CatchCrashes() {
  // Its own stack: the usual one may not grow without memory.
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof(stack);
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags =
      static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER);
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS}) {
    sigaction(signal_number, &action, nullptr);
  }
}
#endif

// A string over the constant's own units, as QStringLiteral makes one:
// showing it converts nothing.
template <std::size_t Length>
QString RawText(const Utf16Constant<char16_t, Length>& text) {
  return QString::fromRawData(reinterpret_cast<const QChar*>(text.units),
                              static_cast<qsizetype>(Length));
}

void ShowErrorBox() {
  QMessageBox box(
      QMessageBox::Critical, RawText(kUtf16<char16_t, kWindowTitle>),
      RawText(kUtf16<char16_t, kOutOfMemoryText>), QMessageBox::Ok, nullptr);
  box.setObjectName(QStringLiteral("OutOfMemoryBox"));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void PrepareForOutOfMemory() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
  std::set_terminate(OnTerminate);
#if defined(QITONG_WATCH_MALLOC)
  CatchCrashes();
#endif
}

void EndOutOfMemory(bool show_box) {
  // A failure while the box is up comes back here: end at once then.
  static bool ending = false;
  if (!ending) {
    ending = true;
    qInstallMessageHandler(DropMessage);
    std::free(reserve);
    reserve = nullptr;
    // Nothing more can be done if stderr is gone.
    static_cast<void>(std::fputs("qitong-wake: out of memory\n", stderr));
    static_cast<void>(std::fflush(stderr));
    if (show_box && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      try {
        ShowErrorBox();
      } catch (...) {  // NOLINT(bugprone-empty-catch): ending anyway
      }
    }
  }
  std::_Exit(kFatalExitCode & 0xFF);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_array_new_length&) {
    throw;  // a program error: it ends as any other exception does
  } catch (const std::bad_alloc&) {
    EndOutOfMemory(true);
  }
}

}  // namespace qitong
