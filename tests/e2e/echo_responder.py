#!/usr/bin/env python3
"""Answers ICMP echo requests in place of the kernel, each after a delay,
so that many requests are in flight at once; a request to an address
named ASKED=CLAIMED is answered from CLAIMED instead. Needs a raw socket
(CAP_NET_RAW) and net.ipv4.icmp_echo_ignore_all=1 set by the caller, in a
private network namespace only.

    echo_responder.py READY_FILE DELAY_S [ASKED=CLAIMED...]
"""
import socket
import struct
import sys
import threading
import time

from ip_packets import checksum, icmp_packet


def main():
    ready, delay = sys.argv[1], float(sys.argv[2])
    claimed = dict(pair.split("=") for pair in sys.argv[3:])
    listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)

    def answer(asked, requester, icmp):
        rest = icmp[4:]  # identifier, sequence, payload
        body = struct.pack("!BBH", 0, 0, 0) + rest
        body = struct.pack("!BBH", 0, 0, checksum(body)) + rest
        source = claimed.get(asked, asked)
        send.sendto(icmp_packet(source, requester, body), (requester, 0))

    with open(ready, "w") as f:
        f.write("ready")
    while True:
        packet, _ = listen.recvfrom(2048)
        length = (packet[0] & 0x0F) * 4
        icmp = packet[length:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue  # not an echo request
        requester = socket.inet_ntoa(packet[12:16])
        asked = socket.inet_ntoa(packet[16:20])
        threading.Timer(delay, answer, (asked, requester, icmp)).start()


if __name__ == "__main__":
    main()
