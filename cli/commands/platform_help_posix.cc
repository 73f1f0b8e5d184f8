// The help of the Linux build where it differs from the Windows one (see
// platform_help.h).
#include "cli/commands/platform_help.h"
#include "cli/util/translate.h"

namespace qitong::cli::help {

// Fills the Linux build's table of help texts, one whole sentence per field. Each is wrapped in
// TrNoop so the catalogue holds it, and the commands translate it later with Tr. These texts name
// what only this build offers: /etc/ethers and the hosts.d host files as sources of host names,
// SO_BINDTODEVICE for binding a send to an interface, and packet sockets needing CAP_NET_RAW for
// frames of EtherType 0x0842. listen_about keeps {0}, {1} and {2}, which are filled with the ports
// of kListenPorts. A field left out of these designated initializers would be a null pointer.
extern const PlatformTexts kTexts = {
    .send_about =
        TrNoop("Send a Magic Packet to each TARGET: a MAC address "
               "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
               "001122334455) or a host name from /etc/ethers or the "
               "hosts.d host files. Every input is checked before anything "
               "is sent."),
    .send_target =
        TrNoop("MAC address, or host name in /etc/ethers or the hosts.d "
               "host files"),
    .send_file = TrNoop("read targets from FILE ('-': standard input), "
                        "one a line: MAC [NAME] [ADDRESS[:PORT]] or "
                        "HOST [ADDRESS[:PORT]]; '#' comments"),
    .send_interface =
        TrNoop("send through this interface only (SO_BINDTODEVICE)"),
    .send_raw = TrNoop("send an Ethernet frame of EtherType 0x0842 on "
                       "--interface through a packet socket (needs "
                       "CAP_NET_RAW)"),
    .send_also_raw =
        TrNoop("send each UDP datagram and also its Ethernet frame of "
               "EtherType 0x0842 on --interface, for cards or switches that "
               "take only one of the two (needs CAP_NET_RAW)"),

    .status_file = TrNoop("probe each line's host of FILE ('-': standard "
                          "input), read as send -f reads it: the NAME of "
                          "MAC NAME [ADDRESS[:PORT]], or HOST "
                          "[ADDRESS[:PORT]]"),

    .scan_about =
        TrNoop("Ask every address of each directly connected IPv4 "
               "subnet (or of the RANGEs given) for its MAC address, by "
               "ARP on a packet socket where allowed, else through the "
               "kernel's neighbour table, and print those that answer "
               "as lines send -f reads: MAC HOST BROADCAST."),
    .scan_interface = TrNoop("scan this interface's subnets only"),

    .explain_text = TrNoop("what is typed into the window (UTF-8)"),
    .explain_cp936 = TrNoop("TEXT is code page 936 bytes, used as they are"),

    .listen_about =
        TrNoop("Print every wake packet that reaches this machine, "
               "one line each: time, sender, transport, target MAC, "
               "SecureOn password, and whether it is well formed or "
               "what is wrong with it. Listens on UDP ports {0}, "
               "{1} and {2}, and for raw frames of EtherType 0x0842 "
               "when privileged."),
    .listen_interface = TrNoop("listen on this interface only"),
    .listen_raw =
        TrNoop("receive frames of EtherType 0x0842 (needs CAP_NET_RAW); "
               "say so when it cannot"),

    .doctor_interface = TrNoop("the interface send --interface would use"),
};

}  // namespace qitong::cli::help
