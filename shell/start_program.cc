#include "shell/start_program.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "shell/main_window.h"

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

}  // namespace

int StartProgram(int& argc, char** argv) {
  // Positions and sizes are device pixels, never scaled.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  const QtMessageHandler previous =
      qInstallMessageHandler(StartupMessageHandler);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(true);
  // Lets desktops tie the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.qitong.Wake"));

  MainWindow window;
  window.PlaceAndSize();
  window.show();
  window.activateWindow();
  qInstallMessageHandler(previous);

  application.exec();
  return 0;
}

}  // namespace qitong
