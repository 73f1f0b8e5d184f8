#!/usr/bin/env python3
"""Receives UDP datagrams on one port and logs each as one line:
source address, source port, destination address (from the IP header),
payload in hex. Runs until killed."""
import socket
import struct
import sys

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)


def main():
    port = int(sys.argv[1])
    log = open(sys.argv[2], "a", buffering=1)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    sock.bind(("0.0.0.0", port))
    print("ready", file=log)
    while True:
        data, ancillary, _, source = sock.recvmsg(70000, 256)
        destination = "?"
        for level, kind, value in ancillary:
            if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
                # struct in_pktinfo: ifindex, local address, header address
                destination = socket.inet_ntoa(value[8:12])
        print(source[0], source[1], destination, data.hex(), file=log)


if __name__ == "__main__":
    main()
