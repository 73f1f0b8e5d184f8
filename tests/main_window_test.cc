// The window as a user meets it, on the offscreen platform. The binary runs
// inside the private network namespace: a click really broadcasts.
#include "shell/main_window.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/default_face.h"
#include "shell/out_of_memory.h"
#include "tests/netns/private_network.h"
#include "wake/wake_packet.h"
#include "wake/window_layout.h"

namespace qitong {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct Report {
  std::string caption;
  std::string text;
};

// A receiver on UDP port 1, where the wake packet goes.
class PortOneReceiver {
 public:
  PortOneReceiver() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local),
                    sizeof(local)) == 0;
  }
  ~PortOneReceiver() { ::close(fd_); }
  PortOneReceiver(const PortOneReceiver&) = delete;
  PortOneReceiver& operator=(const PortOneReceiver&) = delete;

  bool bound() const { return bound_; }

  std::optional<std::string> Receive() {
    std::string buffer(70000, '\0');
    const ssize_t size =
        ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (size < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
  }

 private:
  int fd_;
  bool bound_ = false;
};

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.set_report_box(
        [this](std::string_view caption, std::string_view text) {
          reports_.push_back({std::string(caption), std::string(text)});
        });
    window_.PlaceAndSize();
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  QWidget* Focused() const { return QApplication::focusWidget(); }

  void Key(QWidget* target, Qt::Key key,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
  }

  MainWindow window_;
  std::vector<Report> reports_;
};

TEST_F(MainWindowTest, ControlsStandWhereTheyBelong) {
  EXPECT_EQ(window_.windowTitle(), FromUtf8(kWindowTitle));
  EXPECT_EQ(window_.objectName(), QStringLiteral("MainWindow"));
  const struct {
    std::string_view name;
    ItemPlace place;
    std::string_view text;
    Qt::FocusPolicy focus;
  } controls[] = {
      {kLabelName, kLabelPlace, kLabelText, Qt::NoFocus},
      {kEditName, kEditPlace, kDefaultMacText, Qt::StrongFocus},
      {kButtonName, kButtonPlace, kButtonText, Qt::StrongFocus},
  };
  for (const auto& control : controls) {
    auto* widget = window_.findChild<QWidget*>(FromUtf8(control.name));
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->geometry(),
              QRect(control.place.left, control.place.top, control.place.width,
                    control.place.height))
        << control.name;
    EXPECT_EQ(widget->property("text").toString(), FromUtf8(control.text))
        << control.name;
    EXPECT_TRUE(widget->isVisible()) << control.name;
    EXPECT_TRUE(widget->isEnabled()) << control.name;
    EXPECT_EQ(widget->focusPolicy(), control.focus) << control.name;
  }
  EXPECT_NE(window_.findChild<QObject*>(FromUtf8(kDatagramName)), nullptr);
  EXPECT_TRUE(window_.datagram().has_socket());

  // Fixed size and the title-bar buttons: minimise and close only.
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window_.windowIcon().isNull());
  for (int size : {16, 32, 48}) {
    EXPECT_TRUE(
        window_.windowIcon().availableSizes().contains(QSize(size, size)))
        << size;
  }
}

TEST_F(MainWindowTest, FontsAndColours) {
  for (QWidget* widget : {static_cast<QWidget*>(window_.label()),
                          static_cast<QWidget*>(window_.edit())}) {
    const QFont font = widget->font();
    EXPECT_EQ(font.pixelSize(), 20) << widget->objectName().toStdString();
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    EXPECT_EQ(font.family(), ChineseDefaultFace());
  }
  // The face for Chinese, not a wide Latin one: the default MAC fits the
  // edit box, and the label is far narrower than in DejaVu Sans Bold.
  const QFontMetrics edit_metrics(window_.edit()->font());
  EXPECT_LT(edit_metrics.tightBoundingRect(window_.edit()->text()).right(),
            kEditPlace.width - 4);
  QFont latin(QStringLiteral("DejaVu Sans"));
  latin.setPixelSize(20);
  latin.setWeight(QFont::Bold);
  const QString label_text = window_.label()->text();
  EXPECT_LT(QFontMetrics(window_.label()->font()).horizontalAdvance(label_text),
            QFontMetrics(latin).horizontalAdvance(label_text) - 4);

  EXPECT_EQ(window_.button()->font(), QApplication::font(window_.button()));
  EXPECT_FALSE(window_.button()->isDefault());
  EXPECT_FALSE(window_.button()->autoDefault());

  const QPalette edit = window_.edit()->palette();
  EXPECT_EQ(edit.color(QPalette::Active, QPalette::Text), QColor(0, 128, 0));
  EXPECT_EQ(edit.color(QPalette::Active, QPalette::Base), QColor(0, 0, 0));
  EXPECT_EQ(window_.label()->palette().color(QPalette::WindowText),
            QColor(0, 0, 0));
  EXPECT_EQ(window_.palette().color(QPalette::Window),
            window_.palette().color(QPalette::Button));
  EXPECT_EQ(window_.label()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_FALSE(window_.label()->wordWrap());

  EXPECT_EQ(window_.edit()->maxLength(), std::numeric_limits<int>::max());
  EXPECT_EQ(window_.edit()->cursorPosition(), 0);
  EXPECT_FALSE(window_.edit()->hasSelectedText());
  EXPECT_FALSE(window_.edit()->isReadOnly());
  EXPECT_EQ(window_.edit()->echoMode(), QLineEdit::Normal);
}

TEST_F(MainWindowTest, FocusAndTabbing) {
  EXPECT_EQ(Focused(), window_.button());
  Key(window_.button(), Qt::Key_Tab);
  EXPECT_EQ(Focused(), window_.edit());
  Key(window_.edit(), Qt::Key_Tab);
  EXPECT_EQ(Focused(), window_.button());
  Key(window_.button(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), window_.edit());
  Key(window_.edit(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), window_.button());

  // The focused control comes back after another window was active.
  Key(window_.button(), Qt::Key_Tab);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  EXPECT_EQ(Focused(), window_.edit());
}

TEST_F(MainWindowTest, KeysThatDoNothing) {
  for (QWidget* target : {static_cast<QWidget*>(window_.button()),
                          static_cast<QWidget*>(window_.edit())}) {
    target->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1}) {
      Key(target, key);
    }
    EXPECT_EQ(Focused(), target);
  }
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(window_.edit()->text(), FromUtf8(kDefaultMacText));
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(MainWindowTest, EscapeChordsThatClose) {
  // Shift and Ctrl do not stop Esc; Alt and Super chords are the desktop's.
  const struct {
    Qt::KeyboardModifiers modifiers;
    bool closes;
  } chords[] = {
      {Qt::NoModifier, true},
      {Qt::ShiftModifier, true},
      {Qt::ControlModifier, true},
      {Qt::ControlModifier | Qt::ShiftModifier, true},
      {Qt::KeypadModifier, true},
      {Qt::AltModifier, false},
      {Qt::AltModifier | Qt::ShiftModifier, false},
      {Qt::ControlModifier | Qt::AltModifier, false},
      {Qt::MetaModifier, false},
  };
  for (const auto& chord : chords) {
    for (QWidget* target : {static_cast<QWidget*>(window_.button()),
                            static_cast<QWidget*>(window_.edit())}) {
      window_.show();
      window_.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
      target->setFocus();
      window_.edit()->selectAll();
      Key(target, Qt::Key_Escape, chord.modifiers);
      EXPECT_EQ(!window_.isVisible(), chord.closes)
          << target->objectName().toStdString() << " modifiers 0x" << std::hex
          << chord.modifiers.toInt();
    }
  }
}

// Pixels of the edit box painted in the colour of a shown selection.
int SelectionPixels(QLineEdit* edit) {
  const QColor highlight =
      edit->palette().color(QPalette::Active, QPalette::Highlight);
  const QImage image = edit->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == highlight) ++count;
    }
  }
  return count;
}

TEST_F(MainWindowTest, EditBoxKeepsCaretAndSelectionWhileAway) {
  // How the focus leaves the box and comes back; the caret and selection
  // are hidden meanwhile and come back exactly, Tab selecting nothing.
  enum class Way { kTab, kBacktab, kClickButton, kOtherWindow };
  const struct {
    const char* name;
    int anchor;  // -1: the box as the window opened, never focused
    int caret;
    Way away;
    Way back;
  } cases[] = {
      {"first Tab into the box", -1, 0, Way::kTab, Way::kTab},
      {"caret only", 5, 5, Way::kTab, Way::kTab},
      {"selection forwards", 2, 8, Way::kTab, Way::kBacktab},
      {"selection backwards", 8, 2, Way::kBacktab, Way::kTab},
      {"everything selected", 0, 17, Way::kClickButton, Way::kTab},
      {"another window", 3, 11, Way::kOtherWindow, Way::kOtherWindow},
  };
  QWidget other;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MacEdit* edit = window_.edit();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    const int anchor = c.anchor < 0 ? 0 : c.anchor;
    if (c.anchor >= 0) {
      edit->setFocus(Qt::MouseFocusReason);
      edit->setSelection(c.anchor, c.caret - c.anchor);
    }
    const auto go = [&](Way way, bool into_box) {
      QWidget* from = into_box ? static_cast<QWidget*>(window_.button())
                               : static_cast<QWidget*>(edit);
      switch (way) {
        case Way::kTab:
          Key(from, Qt::Key_Tab);
          break;
        case Way::kBacktab:
          Key(from, Qt::Key_Backtab, Qt::ShiftModifier);
          break;
        case Way::kClickButton:
          window_.button()->setFocus(Qt::MouseFocusReason);
          break;
        case Way::kOtherWindow:
          if (into_box) {
            window_.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
          } else {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
          }
          break;
      }
    };
    if (c.anchor >= 0) {
      go(c.away, false);
      EXPECT_NE(Focused(), edit);
      EXPECT_EQ(SelectionPixels(edit), 0) << "selection shown while away";
    }
    go(c.back, true);
    ASSERT_EQ(Focused(), edit);
    EXPECT_EQ(edit->cursorPosition(), c.caret);
    const int start = std::min(anchor, c.caret);
    EXPECT_EQ(edit->selectionStart(), c.caret == anchor ? -1 : start);
    EXPECT_EQ(edit->selectionLength(), std::abs(c.caret - anchor));
    EXPECT_EQ(SelectionPixels(edit) > 0, c.caret != anchor);
    EXPECT_EQ(edit->text(), FromUtf8(kDefaultMacText));
    window_.button()->setFocus();
  }
}

TEST_F(MainWindowTest, ClickSendsTheTextAsEditedAtThatMoment) {
  PortOneReceiver receiver;
  ASSERT_TRUE(receiver.bound());

  // Space on the focused button clicks with the default text.
  Key(window_.button(), Qt::Key_Space);
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_EQ(reports_[0].caption, kReportCaption);
  EXPECT_EQ(reports_[0].text, kReportSent);
  EXPECT_EQ(receiver.Receive(), BuildWakePacket(kDefaultMacText));

  // Typed ASCII, then Chinese committed through the input method.
  window_.edit()->setFocus();
  window_.edit()->selectAll();
  QTest::keyClicks(window_.edit(), "AA-");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(window_.edit(), &commit);
  QTest::keyClicks(window_.edit(), "-BB");
  EXPECT_EQ(window_.edit()->text(), QStringLiteral("AA-中-BB"));
  QTest::mouseClick(window_.button(), Qt::LeftButton);
  ASSERT_EQ(reports_.size(), 2U);
  EXPECT_EQ(reports_[1].text, kReportSent);
  EXPECT_EQ(receiver.Receive(), BuildWakePacket("AA-\xD6\xD0-BB"));
  EXPECT_EQ(receiver.Receive(), std::nullopt);
}

// Sends `count` datagrams to the program's port over loopback.
void SendToLocalPort(int count, std::size_t size) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(19730);
  const std::string payload(size, 'x');
  for (int i = 0; i < count; ++i) {
    ::sendto(fd, payload.data(), payload.size(), 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  }
  ::close(fd);
}

TEST_F(MainWindowTest, ArrivalsAreReadAndDroppedWhileTheBoxIsOpen) {
  int arrived = 0;
  window_.datagram().set_datagram_arrived(
      [&arrived](std::string_view) { ++arrived; });
  window_.set_report_box([&](std::string_view caption, std::string_view text) {
    QTimer::singleShot(0, [] { SendToLocalPort(3, 40); });
    QTimer::singleShot(0, [&] {
      QTRY_COMPARE_WITH_TIMEOUT(arrived, 3, 5000);
      QApplication::activeModalWidget()->close();
    });
    ShowReportBox(caption, text);
  });
  QTest::mouseClick(window_.button(), Qt::LeftButton);
  EXPECT_EQ(arrived, 3);
}

TEST_F(MainWindowTest, AFloodDoesNotStarveTheEventLoop) {
  // Each readiness reads one datagram, so a timer keeps firing in between.
  std::vector<char> order;
  window_.datagram().set_datagram_arrived(
      [&order](std::string_view) { order.push_back('d'); });
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&order] { order.push_back('t'); });
  SendToLocalPort(500, 512);
  ticker.start(0);
  QTRY_VERIFY_WITH_TIMEOUT(std::count(order.begin(), order.end(), 'd') >= 100,
                           10000);
  ticker.stop();
  const auto first = std::find(order.begin(), order.end(), 'd');
  const auto last = std::find(order.rbegin(), order.rend(), 'd').base();
  EXPECT_GT(std::count(first, last, 't'), 10);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Bytes of address space the process holds now.
rlim_t AddressSpaceInUse() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  rlim_t kib = 0;
  while (status != nullptr && std::fgets(line, sizeof(line), status)) {
    if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
  }
  if (status != nullptr) static_cast<void>(std::fclose(status));
  return kib * 1024;
}

// In a death test's child: caps the address space `headroom` above its use
// and clicks; the error box is closed as soon as it shows, saying so.
[[noreturn]] void ClickWithMemoryCapped(MainWindow& window, rlim_t headroom) {
  PrepareForOutOfMemory();
  // As in the program once its window is up: the toolkit's warnings are
  // not shown.
  qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString&) {});
  QTimer closer;  // lives on: this function does not return
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      static_cast<void>(std::fprintf(stderr, "box: %s\n",
                                     box->objectName().toUtf8().constData()));
      box->close();
    }
  });
  closer.start(10);
  const rlim_t cap = AddressSpaceInUse() + headroom;
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  QTest::mouseClick(window.button(), Qt::LeftButton);
  static_cast<void>(std::fprintf(stderr, "the click came back\n"));
  std::_Exit(0);
}

TEST_F(MainWindowTest, RunningOutOfMemoryInAClickEndsTheProgram) {
  if (kAddressSanitizer) GTEST_SKIP() << "ASan needs more address space";
  PortOneReceiver receiver;
  ASSERT_TRUE(receiver.bound());
  // 5 Mi pieces. As the cap rises, memory runs out in the toolkit's text
  // layout (code that does not check malloc: a crash, so no box), in the
  // text's copies and conversion, then in the pieces and the packet.
  window_.edit()->setText(QStringLiteral("A-").repeated(5 << 20));
  const struct {
    rlim_t headroom_mib;
    const char* stderr_pattern;
  } cases[] = {
      {16, "^qitong-wake: out of memory\n(box: OutOfMemoryBox\n)?$"},
      {48, "^qitong-wake: out of memory\nbox: OutOfMemoryBox\n$"},
      {72, "^qitong-wake: out of memory\nbox: OutOfMemoryBox\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(ClickWithMemoryCapped(window_, c.headroom_mib << 20),
                testing::ExitedWithCode(255), c.stderr_pattern)
        << c.headroom_mib << " MiB above the use";
  }
  EXPECT_EQ(receiver.Receive(), std::nullopt);
}

// In a death test's child: ends as when memory ran out, reading the error
// box and closing it as soon as it shows.
[[noreturn]] void EndAndReadTheErrorBox() {
  QTimer closer;  // lives on: this function does not return
  QObject::connect(&closer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    static_cast<void>(std::fprintf(
        stderr, "box: %s / %s / %s\n", box->windowTitle().toUtf8().constData(),
        box->text().toUtf8().constData(),
        box->icon() == QMessageBox::Critical ? "critical" : "other icon"));
    box->close();
  });
  closer.start(10);
  EndOutOfMemory(true);
}

TEST(OutOfMemoryBoxTest, GivesTheReasonUnderTheWindowTitle) {
  const std::string box = "box: " + std::string(kWindowTitle) + " / " +
                          std::string(kOutOfMemoryText) + " / critical\n";
  EXPECT_EXIT(EndAndReadTheErrorBox(), testing::ExitedWithCode(255),
              "^qitong-wake: out of memory\n" + box + "$");
}

// Where the death tests' blocks go, so that no allocation is left out.
void* volatile kept_block = nullptr;

// More than any machine has, yet a size malloc takes (no program error).
void FailAnAllocation() {
  static volatile std::size_t size = std::size_t{1} << 62;
  kept_block = std::malloc(size);
}

// A death test's child dies by a signal on purpose: no core file.
void WithoutCore() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// In a death test's child: what comes before the crash, then the crash.
enum class Before {
  kNothing,
  kFailure,             // crashes on the null block at once
  kHandledFailure,      // checks, and goes on to allocate again
  kOverflowingCalloc,   // a count times size past SIZE_MAX
  kOtherThreadFailure,  // another thread's allocation failed
};
enum class Crash { kNullWrite, kSentSegv, kSentBus };

[[noreturn]] void CrashAfter(Before before, Crash crash) {
  WithoutCore();
  PrepareForOutOfMemory();
  volatile char* volatile block = nullptr;
  switch (before) {
    case Before::kNothing:
      break;
    case Before::kFailure:
      FailAnAllocation();
      break;
    case Before::kHandledFailure:
      FailAnAllocation();
      if (kept_block == nullptr) kept_block = std::malloc(64);
      break;
    case Before::kOverflowingCalloc: {
      static volatile std::size_t count = std::size_t{1} << 40;
      kept_block = std::calloc(count, count);
      break;
    }
    case Before::kOtherThreadFailure:
      std::thread(FailAnAllocation).join();
      break;
  }
  switch (crash) {
    case Crash::kNullWrite:
      *block = 1;
      break;
    case Crash::kSentSegv:
      kill(getpid(), SIGSEGV);
      break;
    case Crash::kSentBus:
      kill(getpid(), SIGBUS);
      break;
  }
  std::_Exit(0);
}

TEST(CrashTest, OnlyAFaultRightAfterAFailedAllocationIsOutOfMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "ASan brings its own malloc";
  const struct {
    const char* name;
    Before before;
    Crash crash;
    int signal;  // 0: ends as out of memory
  } cases[] = {
      {"null write after a failure", Before::kFailure, Crash::kNullWrite, 0},
      {"null write", Before::kNothing, Crash::kNullWrite, SIGSEGV},
      {"null write after a handled failure", Before::kHandledFailure,
       Crash::kNullWrite, SIGSEGV},
      {"null write after an overflowing calloc", Before::kOverflowingCalloc,
       Crash::kNullWrite, SIGSEGV},
      {"null write after another thread's failure", Before::kOtherThreadFailure,
       Crash::kNullWrite, SIGSEGV},
      {"SIGSEGV sent", Before::kNothing, Crash::kSentSegv, SIGSEGV},
      {"SIGSEGV sent after a failure", Before::kFailure, Crash::kSentSegv,
       SIGSEGV},
      {"SIGBUS sent", Before::kNothing, Crash::kSentBus, SIGBUS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signal == 0) {
      EXPECT_EXIT(CrashAfter(c.before, c.crash), testing::ExitedWithCode(255),
                  "^qitong-wake: out of memory\n$");
    } else {
      EXPECT_EXIT(CrashAfter(c.before, c.crash),
                  testing::KilledBySignal(c.signal), "^$");
    }
  }
}

// new[] with a negative count, in an event handler.
[[noreturn]] void NegativeArraySizeInAnEvent() noexcept {
  WithoutCore();
  PrepareForOutOfMemory();
  QTimer::singleShot(0, [] {
    static volatile int count = -1;
    kept_block = new int[count];
  });
  // The error box, were it taken for a lack of memory.
  QTimer::singleShot(100, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  QTest::qWait(1000);
  std::_Exit(0);
}

TEST(CrashTest, AnImpossibleArraySizeIsAProgramError) {
  EXPECT_EXIT(NegativeArraySizeInAnEvent(), testing::KilledBySignal(SIGABRT),
              "");
}

TEST(ReportBoxTest, IsAnOwnerlessModalBoxWithOneOkButton) {
  bool inspected = false;
  QTimer::singleShot(0, [&inspected] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), FromUtf8(kReportCaption));
    EXPECT_EQ(box->text(), FromUtf8(kReportFailed));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parent(), nullptr);
    inspected = true;
    box->button(QMessageBox::Ok)->click();
  });
  ShowReportBox(kReportCaption, kReportFailed);
  EXPECT_TRUE(inspected);
}

}  // namespace
}  // namespace qitong

int main(int argc, char** argv) {
  std::string why;
  if (!qitong::netns::InPrivateNetwork(why)) {
    std::printf(
        "SKIPPED: a click would broadcast outside a private network: %s\n",
        why.c_str());
    return 77;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Ends the program on a failed allocation, as the program's own does.
  qitong::Application application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
