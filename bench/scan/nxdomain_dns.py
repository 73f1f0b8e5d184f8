"""A name server that knows no name: every query over UDP gets NXDOMAIN at
once, as a LAN's server answers reverse lookups of addresses it has no
name for. For bench/scan.sh, in the peer namespace.

  nxdomain_dns.py ADDRESS
"""
import socket
import sys

server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind((sys.argv[1], 53))
while True:
    query, sender = server.recvfrom(4096)
    if len(query) < 12:
        continue
    # The header: same id, a response with the query's opcode and RD, RA
    # set, RCODE 3; the question kept, no answers.
    flags = 0x8000 | (query[2] & 0x79) << 8 | 0x80 | 3
    question = int.from_bytes(query[4:6], "big")
    end = 12
    for _ in range(question):
        while end < len(query) and query[end] != 0:
            end += query[end] + 1
        end += 5
    server.sendto(query[:2] + flags.to_bytes(2, "big") + query[4:6] +
                  b"\0\0\0\0\0\0" + query[12:end], sender)
