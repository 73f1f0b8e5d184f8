#include "wake/wake_command.h"

#include <utility>

#include "net/datagram.h"
#include "wake/wake_packet.h"

namespace qitong {

WakeCommand::WakeCommand(net::Datagram& datagram, MacTextReader read_mac_text,
                         ReportBox show_report)
    : datagram_(datagram),
      read_mac_text_(std::move(read_mac_text)),
      show_report_(std::move(show_report)) {}

void WakeCommand::WakeButtonClicked() {
  if (running_) return;
  running_ = true;
  bool sent = false;
  {
    // The text and the packet live only until the send is done.
    const std::string packet = BuildWakePacket(read_mac_text_());
    sent = datagram_.SendDatagram({}, 0, packet);
  }
  show_report_(kReportCaption, sent ? kReportSent : kReportFailed);
  running_ = false;
}

}  // namespace qitong
