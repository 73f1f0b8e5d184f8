#include "shell/main_window.h"

#include <qdrawutil.h>

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWindow>
#include <limits>
#include <utility>

#include "shell/default_face.h"
#include "shell/icon_pixels.h"
#include "shell/out_of_memory.h"
#include "shell/x11_frame.h"

namespace qitong {
namespace {

constexpr int kEdgeWidth = 2;
constexpr QSize kOuterSize(kWindowWidth, kWindowHeight);

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect PlaceRect(const ItemPlace& place) {
  return QRect(place.left, place.top, place.width, place.height);
}

// The stored font of the label and the edit box: 20 pixels of em height,
// bold, in the platform's face for Chinese text.
QFont StoredFont() {
  QFont font;
  const QString face = ChineseDefaultFace();
  if (!face.isEmpty()) font.setFamily(face);
  font.setPixelSize(20);
  font.setWeight(QFont::Bold);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

// Runs the receive path whenever the socket has something to read.
class NotifierWatch : public net::ReadinessWatch {
 public:
  NotifierWatch(net::NativeSocket socket, std::function<void()> on_readable)
      : notifier_(socket, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                     [callback = std::move(on_readable)] { callback(); });
  }

 private:
  QSocketNotifier notifier_;
};

}  // namespace

MacEdit::MacEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(kEdgeWidth, kEdgeWidth, kEdgeWidth, kEdgeWidth);
}

void MacEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true);
}

MacEdit::Selection MacEdit::CurrentSelection() const {
  const int caret = cursorPosition();
  int anchor = caret;
  if (hasSelectedText()) {
    anchor = selectionStart() == caret ? selectionEnd() : selectionStart();
  }
  return Selection{anchor, caret};
}

void MacEdit::focusOutEvent(QFocusEvent* event) {
  // Another window taking over keeps the selection in place (the inactive
  // colours hide it); a control of this window taking the focus clears it
  // from sight, so it is remembered here.
  kept_ = CurrentSelection();
  QLineEdit::focusOutEvent(event);
}

void MacEdit::focusInEvent(QFocusEvent* event) {
  // The toolkit would select everything on Tab; the box keeps its own.
  const Selection kept = kept_.value_or(CurrentSelection());
  kept_.reset();
  QLineEdit::focusInEvent(event);
  const qsizetype length = text().size();
  if (kept.anchor > length || kept.caret > length) return;
  setSelection(kept.anchor, kept.caret - kept.anchor);
}

WrappingButton::WrappingButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

void WrappingButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString label = option.text;
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area =
      style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(),
                       isEnabled(), label, QPalette::ButtonText);
}

DatagramComponent::DatagramComponent(QObject* parent) : QObject(parent) {
  setObjectName(FromUtf8(kDatagramName));
  datagram_ = std::make_unique<net::Datagram>(
      [](net::NativeSocket socket, std::function<void()> on_readable)
          -> std::unique_ptr<net::ReadinessWatch> {
        return std::make_unique<NotifierWatch>(socket, std::move(on_readable));
      });
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      label_(new QLabel(FromUtf8(kLabelText), this)),
      edit_(new MacEdit(this)),
      button_(new WrappingButton(FromUtf8(kButtonText), this)),
      datagram_(new DatagramComponent(this)),
      report_box_(ShowReportBox) {
  if (converter_.out_of_memory()) EndOutOfMemory(true);
  // A fixed size before the native window exists, so that the manager's
  // early answer is the frame of a window without a resize handle; asked
  // now, it has arrived by the time PlaceAndSize reads it.
  setFixedSize(kWindowWidth, kWindowHeight);
  const WId native = winId();
  frame_requested_ = SendFrameExtentsRequest(native);
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(FromUtf8(kWindowTitle));
  // Decoded pixels: reading the PNGs would scan every image plugin first.
  QIcon icon;
  for (const auto& [pixels, size] :
       {std::pair{kIcon16, kIcon16Size}, std::pair{kIcon32, kIcon32Size},
        std::pair{kIcon48, kIcon48Size}}) {
    icon.addPixmap(QPixmap::fromImage(QImage(
        pixels, size, size, qsizetype{size} * 4, QImage::Format_RGBA8888)));
  }
  setWindowIcon(icon);

  // Window and label share the 3-D face colour of buttons.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  const QFont font = StoredFont();

  label_->setObjectName(FromUtf8(kLabelName));
  label_->setGeometry(PlaceRect(kLabelPlace));
  label_->setFont(font);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setIndent(0);
  label_->setMargin(0);
  label_->setWordWrap(false);
  label_->setFrameShape(QFrame::NoFrame);
  label_->setFocusPolicy(Qt::NoFocus);
  QPalette label_palette = label_->palette();
  label_palette.setColor(QPalette::WindowText, Qt::black);
  label_->setPalette(label_palette);

  edit_->setObjectName(FromUtf8(kEditName));
  edit_->setGeometry(PlaceRect(kEditPlace));
  edit_->setFont(font);
  edit_->setMaxLength(std::numeric_limits<int>::max());
  edit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit_->setText(FromUtf8(kDefaultMacText));
  edit_->setCursorPosition(0);
  edit_->deselect();
  QPalette edit_palette = edit_->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    edit_palette.setColor(group, QPalette::Text, QColor(0, 128, 0));
    edit_palette.setColor(group, QPalette::Base, Qt::black);
  }
  // A box without the focus shows no selection.
  edit_palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::black);
  edit_palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                        QColor(0, 128, 0));
  edit_->setPalette(edit_palette);

  button_->setObjectName(FromUtf8(kButtonName));
  button_->setGeometry(PlaceRect(kButtonPlace));
  button_->setAutoDefault(false);
  button_->setDefault(false);

  // Equal tab-order values: the later item comes first.
  setTabOrder(button_, edit_);
  button_->setFocus(Qt::OtherFocusReason);

  for (QWidget* control :
       {static_cast<QWidget*>(edit_), static_cast<QWidget*>(button_)}) {
    control->installEventFilter(this);
  }
  installEventFilter(this);

  wake_command_ = std::make_unique<WakeCommand>(
      datagram_->datagram(), [this] { return ReadMacText(); },
      [this](std::string_view caption, std::string_view text) {
        report_box_(caption, text);
      });
  connect(button_, &QPushButton::clicked, this,
          [this] { wake_command_->WakeButtonClicked(); });
}

void MainWindow::set_report_box(WakeCommand::ReportBox report_box) {
  report_box_ = std::move(report_box);
}

std::string MainWindow::ReadMacText() const {
  QString text = edit_->text();
  // The window text ends at the first NUL, as a C string would.
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0) text.truncate(nul);
  return converter_.Convert(text.toStdString());
}

void MainWindow::PlaceAndSize() {
  // Unscaled pixels of the whole primary screen, work area not subtracted.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int left = (screen.width() - kWindowWidth) / 2;
  const int top = (screen.height() - kWindowHeight) / 2;
  const QPoint outer(screen.x() + left, screen.y() + top);
  std::optional<FrameExtents> frame;
  if (frame_requested_) frame = AwaitFrameExtents(winId(), kOuterSize);
  if (frame) {
    ApplyFrameExtents(*frame);
    move(outer + QPoint(frame->left, frame->top));
  } else {
    // No frame known yet: place the client there, and the frame once the
    // manager tells its extents.
    ApplyFrameExtents(FrameExtents{});
    move(outer);
    pending_outer_position_ = outer;
  }
}

void MainWindow::ApplyFrameExtents(const FrameExtents& frame) {
  const QSize client(kWindowWidth - frame.left - frame.right,
                     kWindowHeight - frame.top - frame.bottom);
  // Limits that admit both sizes while the size changes: a manager that
  // sees a mapped window outside its own limits ignores them (fvwm) and
  // then offers to resize and maximise it.
  setMinimumSize(size().boundedTo(client));
  setMaximumSize(size().expandedTo(client));
  resize(client);
  setFixedSize(client);
}

bool MainWindow::nativeEvent(const QByteArray& event_type, void* message,
                             qintptr* result) {
  if (event_type == "xcb_generic_event_t" &&
      IsFrameExtentsChange(message, winId())) {
    // The manager changed the frame: keep the outer size exact.
    if (auto extents = ReadFrameExtents(winId(), kOuterSize)) {
      ApplyFrameExtents(*extents);
      if (pending_outer_position_) {
        // Client coordinates, whatever Qt knows of the frame by now.
        QWindow* native_window = windowHandle();
        native_window->setGeometry(QRect(
            *pending_outer_position_ + QPoint(extents->left, extents->top),
            native_window->geometry().size()));
        pending_outer_position_.reset();
      }
    }
  }
  return QWidget::nativeEvent(event_type, message, result);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress ||
      event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        // Shift or Ctrl held too still closes, as in the Windows build;
        // Alt+Esc and Super+Esc belong to the desktop.
        if ((key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) == 0) {
          if (event->type() == QEvent::KeyPress) close();
          event->accept();
          return true;
        }
        break;
      case Qt::Key_F1:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // No help, no default button, no second line.
        if (event->type() == QEvent::KeyPress) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ShowReportBox(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text),
                  QMessageBox::Ok, nullptr);
  box.setObjectName(QStringLiteral("ReportBox"));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace qitong
