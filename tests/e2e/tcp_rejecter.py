#!/usr/bin/env python3
"""A router that rejects: every TCP SYN arriving on LINK for an address
named ASKED=SENDER is answered with an ICMP port unreachable from SENDER
(the router's own address, or the asked address itself for a host that
rejects with ICMP), as a firewall's "reject" rule does. The kernel drops
the SYN itself (forwarding is off). Needs CAP_NET_RAW, in a private
network namespace only.

    tcp_rejecter.py READY_FILE LINK ASKED=SENDER...
"""
import socket
import struct
import sys

from ip_packets import checksum, icmp_packet

ETH_P_IP = 0x0800


def main():
    ready, link = sys.argv[1], sys.argv[2]
    senders = dict(pair.split("=") for pair in sys.argv[3:])
    listen = socket.socket(socket.AF_PACKET, socket.SOCK_RAW,
                           socket.htons(ETH_P_IP))
    listen.bind((link, 0))
    send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    with open(ready, "w") as f:
        f.write("ready")
    while True:
        frame, address = listen.recvfrom(2048)
        if address[2] == socket.PACKET_OUTGOING:
            continue
        packet = frame[14:] if address[1] == ETH_P_IP and len(frame) > 14 else b""
        if len(packet) < 20 or packet[0] >> 4 != 4 or packet[9] != 6:
            continue
        length = (packet[0] & 0x0F) * 4
        tcp = packet[length:]
        if len(tcp) < 14 or not tcp[13] & 0x02 or tcp[13] & 0x10:
            continue  # not a SYN
        asked = socket.inet_ntoa(packet[16:20])
        if asked not in senders:
            continue
        requester = socket.inet_ntoa(packet[12:16])
        quoted = packet[:length + 8]
        icmp = struct.pack("!BBHI", 3, 3, 0, 0) + quoted
        icmp = struct.pack("!BBHI", 3, 3, checksum(icmp), 0) + quoted
        send.sendto(icmp_packet(senders[asked], requester, icmp),
                    (requester, 0))


if __name__ == "__main__":
    main()
