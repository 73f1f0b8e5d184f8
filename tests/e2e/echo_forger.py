#!/usr/bin/env python3
"""A hostile host that sees echo requests to one address and forges echo
replies for others: for each request to SEEN it copies the request's
identifier, sequence and payload, puts FORGED's target number in place of
SEEN's (every 32-bit word equal to SEEN_NUMBER), and sends the result as
FORGED's reply. Whoever takes a token of one request as good for every
target believes it. Needs a raw socket (CAP_NET_RAW), in a private network
namespace only.

    echo_forger.py READY_FILE SEEN SEEN_NUMBER FORGED=NUMBER...
"""
import socket
import struct
import sys

from ip_packets import checksum, icmp_packet


def main():
    ready, seen, seen_number = sys.argv[1], sys.argv[2], int(sys.argv[3])
    forged = [(a, int(n)) for a, n in (p.split("=") for p in sys.argv[4:])]
    listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    with open(ready, "w") as f:
        f.write("ready")
    while True:
        packet, _ = listen.recvfrom(2048)
        length = (packet[0] & 0x0F) * 4
        icmp = packet[length:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue
        if socket.inet_ntoa(packet[16:20]) != seen:
            continue
        requester = socket.inet_ntoa(packet[12:16])
        ident_seq, payload = icmp[4:8], icmp[8:]
        for address, number in forged:
            words = [payload[i:i + 4] for i in range(0, len(payload), 4)]
            words = [struct.pack("!I", number)
                     if len(w) == 4 and struct.unpack("!I", w)[0] == seen_number
                     else w for w in words]
            rest = ident_seq + b"".join(words)
            body = struct.pack("!BBH", 0, 0, checksum(b"\0\0\0\0" + rest)) + rest
            send.sendto(icmp_packet(address, requester, body), (requester, 0))


if __name__ == "__main__":
    main()
