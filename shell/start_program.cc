#include "shell/start_program.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "shell/main_window.h"
#include "shell/out_of_memory.h"

namespace qitong {
namespace {

// Until the window is up, the toolkit's own chatter is held back so that a
// failure ends in one plain line rather than an abort trace.
QString startup_reason;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (startup_reason.isEmpty() && context.category != nullptr &&
      QByteArray(context.category).startsWith("qt.qpa")) {
    startup_reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
  }
  if (type != QtFatalMsg) return;
  if (startup_reason.isEmpty()) {
    startup_reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
  }
  // Nothing more can be done if stderr is gone.
  static_cast<void>(
      std::fprintf(stderr, "qitong-wake: cannot create the main window: %s\n",
                   startup_reason.toLocal8Bit().constData()));
  static_cast<void>(std::fflush(stderr));
  std::_Exit(kFatalExitCode & 0xFF);
}

// Once the window is up the program logs nothing: the toolkit's warnings
// (a glyph it could not cache when memory runs short, ...) would otherwise
// come before a fatal failure's one line. Its fatal messages still end the
// process its way.
QtMessageHandler toolkit_handler = nullptr;

void RunMessageHandler(QtMsgType type, const QMessageLogContext& context,
                       const QString& message) {
  if (type == QtFatalMsg && toolkit_handler != nullptr) {
    toolkit_handler(type, context, message);
  }
}

}  // namespace

int StartProgram(int& argc, char** argv) {
  // Positions and sizes are device pixels, never scaled.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  // Placing the window and the frame code need X11; in a Wayland session
  // that means XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  PrepareForOutOfMemory();
  // The program has no command line: the toolkit sees only its name, so
  // that none of its own options (-reverse, -stylesheet, ...) acts.
  static char fallback_name[] = "qitong-wake";
  static char* toolkit_argv[] = {
      argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
  static int toolkit_argc = 1;
  try {
    toolkit_handler = qInstallMessageHandler(StartupMessageHandler);
    Application application(toolkit_argc, toolkit_argv);
    application.setQuitOnLastWindowClosed(true);
    // Lets desktops tie the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qitong.Wake"));

    MainWindow window;
    window.PlaceAndSize();
    window.show();
    window.activateWindow();
    qInstallMessageHandler(RunMessageHandler);

    application.exec();
  } catch (const std::bad_array_new_length&) {
    throw;  // a program error, not a lack of memory
  } catch (const std::bad_alloc&) {
    EndOutOfMemory(true);
  }
  return 0;
}

}  // namespace qitong
