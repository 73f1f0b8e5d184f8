// What one click on the wake button does, free of any toolkit: the shell
// supplies the edges (read the edit box, show the report box).
#ifndef QITONG_WAKE_WAKE_COMMAND_H_
#define QITONG_WAKE_WAKE_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>

#include "wake/window_layout.h"

namespace qitong {

namespace net {
class Datagram;
}

class WakeCommand {
 public:
  // Returns the edit box's current text as code page 936 bytes.
  using MacTextReader = std::function<std::string()>;
  // Shows the modal report box; returns when the user has closed it.
  using ReportBox =
      std::function<void(std::string_view caption, std::string_view text)>;

  WakeCommand(net::Datagram& datagram, MacTextReader read_mac_text,
              ReportBox show_report);

  // Reads the text, builds the packet, broadcasts it and reports. A click
  // that arrives while the report box of an earlier one is open is dropped.
  void WakeButtonClicked();

 private:
  net::Datagram& datagram_;
  MacTextReader read_mac_text_;
  ReportBox show_report_;
  bool running_ = false;
};

}  // namespace qitong

#endif  // QITONG_WAKE_WAKE_COMMAND_H_
