// The program's only window: the MAC label, the edit box, the wake button
// and the datagram component that owns the socket.
#ifndef QITONG_SHELL_MAIN_WINDOW_H_
#define QITONG_SHELL_MAIN_WINDOW_H_

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "net/datagram.h"
#include "shell/x11_frame.h"
#include "wake/ansi_text.h"
#include "wake/wake_command.h"
#include "wake/window_layout.h"

namespace qitong {

// The edit box with a sunken two-pixel edge drawn in its margin. Its caret
// and selection outlast a move of the focus to another control: hidden
// meanwhile, both come back as they were when the focus returns, by Tab as
// by any other way.
class MacEdit : public QLineEdit {
 public:
  explicit MacEdit(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Selection {
    int anchor;
    int caret;
  };
  Selection CurrentSelection() const;

  std::optional<Selection> kept_;
};

// A push button whose text wraps onto more lines when it does not fit.
class WrappingButton : public QPushButton {
 public:
  WrappingButton(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Owns the UDP component under the name of the window's fourth item.
class DatagramComponent : public QObject {
 public:
  explicit DatagramComponent(QObject* parent);
  net::Datagram& datagram() { return *datagram_; }

 private:
  std::unique_ptr<net::Datagram> datagram_;
};

class MainWindow : public QWidget {
 public:
  MainWindow();

  QLabel* label() const { return label_; }
  MacEdit* edit() const { return edit_; }
  QPushButton* button() const { return button_; }
  net::Datagram& datagram() { return datagram_->datagram(); }

  // Sizes the client area so that the outer size, frame included, is
  // kWindowWidth x kWindowHeight, and places the window centred on the
  // primary screen.
  void PlaceAndSize();

  // Shows the report box; returns when it is closed. Replaceable by tests.
  void set_report_box(WakeCommand::ReportBox report_box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEvent(const QByteArray& event_type, void* message,
                   qintptr* result) override;

 private:
  void ApplyFrameExtents(const FrameExtents& frame);
  std::string ReadMacText() const;

  QLabel* label_;
  MacEdit* edit_;
  WrappingButton* button_;
  DatagramComponent* datagram_;
  AnsiConverter converter_;
  WakeCommand::ReportBox report_box_;
  std::unique_ptr<WakeCommand> wake_command_;
  // Where the frame goes when its extents were not known before mapping.
  std::optional<QPoint> pending_outer_position_;
  bool frame_requested_ = false;
};

// The modal report box: no owner, one OK button, no icon.
void ShowReportBox(std::string_view caption, std::string_view text);

}  // namespace qitong

#endif  // QITONG_SHELL_MAIN_WINDOW_H_
