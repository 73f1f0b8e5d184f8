"""What the tests' raw-socket peers (echo_responder.py, echo_forger.py,
tcp_rejecter.py) build their packets with."""
import socket
import struct


def checksum(data):
    """The Internet checksum (RFC 1071)."""
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def icmp_packet(source, destination, icmp):
    """An IPv4 packet of ICMP from `source`; the kernel fills in the total
    length and the header checksum of what an IPPROTO_RAW socket sends."""
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 0, 0, 0, 64, 1, 0,
                         socket.inet_aton(source),
                         socket.inet_aton(destination))
    return header + icmp
