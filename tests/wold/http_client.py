#!/usr/bin/env python3
"""What curl cannot do to an HTTP server, for the wold tests: measure when
it drops a connection, hold many at once, send requests back to back.

  http_client.py slow HOST PORT           a byte a second; prints the seconds until dropped
  http_client.py idle HOST PORT           one request answered, then the seconds until dropped
  http_client.py pipeline HOST PORT PATH  two requests in one write; prints each status line
  http_client.py raw HOST PORT            standard input as sent; prints the status line
  http_client.py trickle HOST PORT        one request answered, then on the same
      connection a second whose 15 KB of small fields come in pieces (8,000
      bytes, then 100 at a time); prints its status line
  http_client.py stall HOST PORT PATH     GET PATH, then never read; prints "sent", holds until killed
  http_client.py hold HOST PORT COUNT [SOURCE...]
      COUNT connections, from each SOURCE address in turn; once the server
      has kept or closed each, prints "kept K closed C", then holds the
      kept ones until killed

Every wait is bounded: nothing here runs more than a minute.
"""
import resource
import select
import socket
import sys
import time

LIMIT_S = 60


def connect(host, port, source=None):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    if source:
        s.bind((source, 0))
    s.settimeout(5)
    s.connect((host, port))
    return s


def closed_by_server(s, timeout):
    """True once the server closed or reset s, within timeout seconds."""
    ready, _, _ = select.select([s], [], [], timeout)
    if not ready:
        return False
    try:
        return s.recv(65536) == b""
    except (ConnectionResetError, BrokenPipeError):
        return True


def seconds_until_dropped(s, start, step=None):
    deadline = start + LIMIT_S
    while time.monotonic() < deadline:
        if step:
            step()
        try:
            ready, _, _ = select.select([s], [], [], 1.0)
            if ready:
                data = s.recv(65536)
                if data == b"":
                    return time.monotonic() - start
        except (ConnectionResetError, BrokenPipeError):
            return time.monotonic() - start
    return None


def slow(host, port):
    s = connect(host, port)
    start = time.monotonic()
    request = b"GET /echo HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 200
    sent = [0]

    def step():
        if sent[0] < len(request):
            try:
                s.send(request[sent[0]:sent[0] + 1])
            except OSError:
                pass
            sent[0] += 1

    print("%.2f" % seconds_until_dropped(s, start, step))


def read_response(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise SystemExit("closed before a response")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        body += s.recv(65536)
    return head.split(b"\r\n")[0].decode(), body[length:]


def idle(host, port):
    s = connect(host, port)
    s.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
    read_response(s)
    start = time.monotonic()
    print("%.2f" % seconds_until_dropped(s, start))


def pipeline(host, port, path):
    s = connect(host, port)
    one = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode()
    s.sendall(one + one)
    first, rest = read_response(s)
    print(first)
    if rest:
        # The second response may have come with the first.
        print(rest.split(b"\r\n")[0].decode())
    else:
        print(read_response(s)[0])


def raw(host, port):
    s = connect(host, port)
    s.sendall(sys.stdin.buffer.read())
    data = b""
    while b"\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    print(data.split(b"\r\n")[0].decode())


def trickle(host, port):
    s = connect(host, port)
    s.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
    read_response(s)
    fields = b"".join(b"X-F%03d: %s\r\n" % (i, b"a" * 90) for i in range(150))
    second = b"GET /echo HTTP/1.1\r\nHost: x\r\n" + fields + b"\r\n"
    s.sendall(second[:8000])
    time.sleep(0.2)
    try:
        for at in range(8000, len(second), 100):
            s.sendall(second[at:at + 100])
            time.sleep(0.003)
    except OSError:
        pass  # refused and closed before the last pieces: as it should
    print(read_response(s)[0])


def stall(host, port, path):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    # As little room as the kernel allows, so that the server's writes stall.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect((host, port))
    s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
    print("sent", flush=True)
    time.sleep(LIMIT_S)


def hold(host, port, count, sources):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    sockets = []
    for i in range(count):
        source = sources[i % len(sources)] if sources else None
        try:
            sockets.append(connect(host, port, source))
        except OSError:
            pass
    # The server closes the ones over its limits at once: wait until no
    # more close for half a second.
    kept = list(sockets)
    quiet_since = time.monotonic()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and time.monotonic() - quiet_since < 0.5:
        ready, _, _ = select.select(kept, [], [], 0.1)
        gone = [s for s in ready if closed_by_server(s, 0)]
        if gone:
            kept = [s for s in kept if s not in gone]
            quiet_since = time.monotonic()
    print("kept %d closed %d" % (len(kept), count - len(kept)), flush=True)
    time.sleep(LIMIT_S)


def main():
    command, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if command == "slow":
        slow(host, port)
    elif command == "idle":
        idle(host, port)
    elif command == "pipeline":
        pipeline(host, port, sys.argv[4])
    elif command == "raw":
        raw(host, port)
    elif command == "trickle":
        trickle(host, port)
    elif command == "stall":
        stall(host, port, sys.argv[4])
    elif command == "hold":
        hold(host, port, int(sys.argv[4]), sys.argv[5:])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
