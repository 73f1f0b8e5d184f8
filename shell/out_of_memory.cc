#include "shell/out_of_memory.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "shell/start_program.h"

namespace qitong {
namespace {

// Address space only, never touched: enough for the error box once freed.
constexpr std::size_t kReserveSize = std::size_t{32} << 20;
void* reserve = nullptr;

bool IsOutOfMemory(const std::exception_ptr& exception) {
  if (!exception) return false;
  try {
    std::rethrow_exception(exception);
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

void ShowErrorBox() {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("栖桐远程开机程序"),
                  QStringLiteral("内存不足，程序无法继续运行。"),
                  QMessageBox::Ok, nullptr);
  box.setObjectName(QStringLiteral("OutOfMemoryBox"));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void PrepareForOutOfMemory() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
  std::set_terminate(OnTerminate);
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
  } catch (const std::bad_alloc&) {
    EndOutOfMemory(true);
  }
}

}  // namespace qitong
