#!/usr/bin/env python3
"""Counts the ARP requests heard on IFACE for addresses of NETWORK/PREFIX
until SIGTERM or SECONDS pass, then prints two numbers: how many in all,
and the most in any one second. Needs a packet socket (CAP_NET_RAW), in a
private network namespace only.

    arp_count.py IFACE NETWORK PREFIX SECONDS
"""
import ipaddress
import select
import signal
import socket
import sys
import time


def main():
    iface, network, prefix, seconds = sys.argv[1:]
    net = ipaddress.IPv4Network(f"{network}/{prefix}")
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0806))
    sock.bind((iface, 0))
    stopped = []
    signal.signal(signal.SIGTERM, lambda *_: stopped.append(1))
    end = time.monotonic() + float(seconds)
    heard = []
    while not stopped and time.monotonic() < end:
        try:
            ready, _, _ = select.select([sock], [], [], 0.1)
        except InterruptedError:
            continue
        if not ready:
            continue
        frame = sock.recv(128)
        # Ethernet (14), then ARP: opcode at 6, target address at 24.
        if len(frame) < 42 or frame[20:22] != b"\x00\x01":
            continue
        if ipaddress.IPv4Address(frame[38:42]) in net:
            heard.append(time.monotonic())
    most, first = 0, 0
    for last in range(len(heard)):
        while heard[last] - heard[first] >= 1.0:
            first += 1
        most = max(most, last - first + 1)
    print(len(heard), most)


main()
