// The help of the Windows build where it differs from the Linux one (see
// platform_help.h).
#include "cli/commands/platform_help.h"
#include "cli/util/translate.h"

namespace qitong::cli::help {
namespace {

// Neither --raw nor --also-raw of send nor --raw of listen can be had.
constexpr const char* kNoPacketDriver =
    TrNoop("not on Windows: frames need a packet driver");

}  // namespace

// Fills the Windows build's table with the same fields as the Linux one. Here targets are MAC
// addresses only, with no ethers or host-file names. An interface is named by friendly name or
// index and bound through its address and IP_UNICAST_IF. scan asks through SendARP. The three
// options that need frames all share kNoPacketDriver, so each explains why it is unavailable.
// explain_cp936 describes standard input as code page 936 with TEXT as Unicode. listen_about keeps
// {0} to {2} for kListenPorts but mentions no raw frames.
extern const PlatformTexts kTexts = {
    .send_about =
        TrNoop("Send a Magic Packet to each TARGET: a MAC address "
               "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
               "001122334455). Every input is checked before anything "
               "is sent."),
    .send_target = TrNoop("MAC address"),
    .send_file = TrNoop("read targets from FILE ('-': standard input), "
                        "one a line: MAC [NAME] [ADDRESS[:PORT]]; '#' "
                        "comments"),
    .send_interface =
        TrNoop("send through this adapter only, by friendly name or "
               "index (its address and IP_UNICAST_IF)"),
    .send_raw = kNoPacketDriver,
    .send_also_raw = kNoPacketDriver,

    .status_file = TrNoop("probe each line's host of FILE ('-': standard "
                          "input), read as send -f reads it: the NAME of "
                          "MAC NAME [ADDRESS[:PORT]]"),

    .scan_about =
        TrNoop("Ask every address of each directly connected IPv4 "
               "subnet (or of the RANGEs given) for its MAC address, by "
               "the IP Helper's SendARP, and print those that answer "
               "as lines send -f reads: MAC HOST BROADCAST."),
    .scan_interface = TrNoop("scan this adapter's subnets only, by friendly "
                             "name or index"),

    .explain_text = TrNoop("what is typed into the window"),
    .explain_cp936 =
        TrNoop("standard input is code page 936 bytes, used as they are "
               "(TEXT is Unicode)"),

    .listen_about =
        TrNoop("Print every wake packet that reaches this machine, "
               "one line each: time, sender, transport, target MAC, "
               "SecureOn password, and whether it is well formed or "
               "what is wrong with it. Listens on UDP ports {0}, "
               "{1} and {2}."),
    .listen_interface =
        TrNoop("show only what arrives by this adapter, by friendly "
               "name or index"),
    .listen_raw = kNoPacketDriver,

    .doctor_interface = TrNoop("the adapter send --interface would use"),
};

}  // namespace qitong::cli::help
