// Running out of memory ends the program as its other fatal failures do:
// one line on stderr, the error box where one can still be shown, exit
// status 255, and nothing half-done sent.
#ifndef QITONG_SHELL_OUT_OF_MEMORY_H_
#define QITONG_SHELL_OUT_OF_MEMORY_H_

#include <QApplication>

namespace qitong {

// Sets aside the memory the error box needs, and sends a failed
// allocation that would otherwise end in std::terminate to
// EndOutOfMemory.
void PrepareForOutOfMemory();

// The fatal failure itself. Shows the error box only when `show_box`, that
// is when the failing code has been unwound; never returns.
[[noreturn]] void EndOutOfMemory(bool show_box);

// The toolkit reports a failed allocation by throwing std::bad_alloc out of
// whatever event it was handling; this ends the program there.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qitong

#endif  // QITONG_SHELL_OUT_OF_MEMORY_H_
