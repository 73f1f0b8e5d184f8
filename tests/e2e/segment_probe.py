"""What answers on a link, seen from the wire: an ARP request and an ICMP
echo request to each address, then every reply that came back within the
wait, with the MAC it came from. Root; for segment_e2e.sh.

  segment_probe.py INTERFACE ADDRESS...
prints "arp ADDRESS MAC" and "echo ADDRESS MAC" lines, sorted, each once.
"""
import fcntl
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003


def main():
    link, addresses = sys.argv[1], sys.argv[2:]
    wire = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    wire.bind((link, ETH_P_ALL))
    own_mac = wire.getsockname()[4]
    own_ip = fcntl.ioctl(wire.fileno(), 0x8915,  # SIOCGIFADDR
                         struct.pack("256s", link.encode()))[20:24]
    icmp = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)

    def checksum(data):
        total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
        total = (total >> 16) + (total & 0xFFFF)
        return ~(total + (total >> 16)) & 0xFFFF

    for address in addresses:
        target = socket.inet_aton(address)
        wire.send(b"\xff" * 6 + own_mac + b"\x08\x06" +
                  struct.pack("!HHBBH", 1, 0x0800, 6, 4, 1) +
                  own_mac + own_ip + b"\x00" * 6 + target)
        echo = struct.pack("!BBHHH", 8, 0, 0, 0x5147, 1) + b"segment"
        echo = echo[:2] + struct.pack("!H", checksum(echo + b"\0")) + echo[4:]
        icmp.sendto(echo, (address, 0))

    seen = set()
    wire.settimeout(0.1)
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline:
        try:
            frame, where = wire.recvfrom(2048)
        except socket.timeout:
            continue
        if where[2] == socket.PACKET_OUTGOING:
            continue
        mac = ":".join("%02x" % b for b in frame[6:12])
        kind = frame[12:14]
        if kind == b"\x08\x06" and frame[20:22] == b"\x00\x02":
            seen.add("arp %s %s" % (socket.inet_ntoa(frame[28:32]), mac))
        elif kind == b"\x08\x00" and frame[23] == 1:
            header = (frame[14] & 0x0F) * 4
            if frame[14 + header] == 0:
                seen.add("echo %s %s" % (socket.inet_ntoa(frame[26:30]), mac))
    for line in sorted(seen):
        print(line)


main()
