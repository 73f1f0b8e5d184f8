#!/usr/bin/env python3
"""Answers ICMP echo requests in place of the kernel, each after a delay,
so that many requests are in flight at once; a request to an address
named ASKED=CLAIMED is answered from CLAIMED instead. Needs a raw socket
(CAP_NET_RAW) and net.ipv4.icmp_echo_ignore_all=1 set by the caller, in a
private network namespace only.

    echo_responder.py READY_FILE DELAY_S [ASKED=CLAIMED...]
"""
import sys
import threading

from ip_packets import echo_reply, echo_requests, icmp_packet, raw_sender


def main():
    ready, delay = sys.argv[1], float(sys.argv[2])
    claimed = dict(pair.split("=") for pair in sys.argv[3:])
    send = raw_sender()

    def answer(asked, requester, rest):
        source = claimed.get(asked, asked)
        send.sendto(icmp_packet(source, requester, echo_reply(rest)),
                    (requester, 0))

    for requester, asked, rest in echo_requests(ready):
        threading.Timer(delay, answer, (asked, requester, rest)).start()


if __name__ == "__main__":
    main()
