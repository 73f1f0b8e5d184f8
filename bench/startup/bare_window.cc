// The toolkit's own cost, for the start-up benchmark to compare against: a
// window with the main window's title, controls, texts and geometry, and
// nothing else (no socket, no font choice, no placement, no key handling).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <string_view>

#include "wake/window_layout.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect PlaceRect(const qitong::ItemPlace& place) {
  return QRect(place.left, place.top, place.width, place.height);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(FromUtf8(qitong::kWindowTitle));
  window.setFixedSize(425, 84);
  auto* label = new QLabel(FromUtf8(qitong::kLabelText), &window);
  label->setGeometry(PlaceRect(qitong::kLabelPlace));
  auto* edit = new QLineEdit(FromUtf8(qitong::kDefaultMacText), &window);
  edit->setGeometry(PlaceRect(qitong::kEditPlace));
  auto* button = new QPushButton(FromUtf8(qitong::kButtonText), &window);
  button->setGeometry(PlaceRect(qitong::kButtonPlace));
  window.show();
  return application.exec();
}
