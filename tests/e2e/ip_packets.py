"""What the tests' raw-socket peers (echo_responder.py, echo_forger.py,
tcp_rejecter.py) read and build their packets with."""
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


def raw_sender():
    """A socket that sends whole IPv4 packets (CAP_NET_RAW)."""
    return socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)


def echo_requests(ready):
    """Every ICMP echo request that reaches this namespace, as (requester,
    asked, rest), rest being its identifier, sequence and payload; once
    listening, writes "ready" to the file `ready`."""
    listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    with open(ready, "w") as f:
        f.write("ready")
    while True:
        packet, _ = listen.recvfrom(2048)
        icmp = packet[(packet[0] & 0x0F) * 4:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue  # not an echo request
        yield (socket.inet_ntoa(packet[12:16]), socket.inet_ntoa(packet[16:20]),
               icmp[4:])


def echo_reply(rest):
    """The ICMP echo reply that carries `rest` (identifier, sequence,
    payload)."""
    return struct.pack("!BBH", 0, 0, checksum(b"\0\0\0\0" + rest)) + rest
