// The toolkit's own cost, for the start-up benchmark to compare against: a
// window with the main window's title, controls, texts and geometry, and
// nothing else (no socket, no font choice, no placement, no key handling).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("栖桐远程开机程序"));
  window.setFixedSize(425, 84);
  auto* label = new QLabel(QStringLiteral("MAC地址"), &window);
  label->setGeometry(10, 8, 80, 56);
  auto* edit = new QLineEdit(QStringLiteral("AA-AA-AA-AA-AA-AA"), &window);
  edit->setGeometry(103, 16, 208, 40);
  auto* button = new QPushButton(QStringLiteral("远程唤醒"), &window);
  button->setGeometry(317, 16, 88, 40);
  window.show();
  return application.exec();
}
