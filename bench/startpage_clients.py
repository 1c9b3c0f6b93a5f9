#!/usr/bin/env python3
"""Clients of the start page server for bench/load_startpage.sh.

  startpage_clients.py fetch PORT FILE        the page, written to FILE
  startpage_clients.py slow PORT N SAMPLES    N clients that send their request
      a byte at a time stay connected while new clients fetch the page SAMPLES
      times; prints the new clients' time to the whole page
  startpage_clients.py flood PORT PID         one client sends what it likes
      (endless headers, a huge body, connections by the thousand); prints how
      much the server process PID grew
  startpage_clients.py checks PORT            pipelined GETs and a Range request
"""
import resource
import socket
import sys
import threading
import time

HOST = "127.0.0.1"


def connect(port):
    return socket.create_connection((HOST, port), timeout=10)


def read_answer(sock, buffered=b""):
    """One HTTP answer (headers and Content-Length body) and what follows it."""
    data = buffered
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the headers")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed in the body")
        rest += chunk
    return status, headers, rest[:length], rest[length:]


def get(port, extra=""):
    with connect(port) as sock:
        sock.sendall(f"GET / HTTP/1.1\r\nHost: localhost:{port}\r\n{extra}\r\n".encode())
        return read_answer(sock)[:3]


def figures(name, samples):
    samples = sorted(samples)
    p99 = samples[min(len(samples) - 1, max(0, -(-99 * len(samples) // 100) - 1))]
    print(f"{name}_ms {samples[len(samples) // 2]:.3f} ms")
    print(f"{name}_ms_p99 {p99:.3f} ms")
    print(f"{name}_ms_max {samples[-1]:.3f} ms")


def fetch(port, path):
    status, _, body = get(port)
    if status != 200:
        raise SystemExit(f"status {status}")
    with open(path, "wb") as out:
        out.write(body)


def slow(port, count, samples):
    clients = []
    for i in range(count):
        sock = connect(port)
        sock.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
        clients.append(sock)
    stop = threading.Event()

    def drip():
        while not stop.is_set():
            for sock in clients:
                try:
                    sock.send(b"a")
                except OSError:
                    pass
            time.sleep(0.2)

    dripper = threading.Thread(target=drip)
    dripper.start()
    time.sleep(0.5)
    times = []
    failures = 0
    try:
        for _ in range(samples):
            start = time.perf_counter()
            try:
                status, _, body = get(port)
                failures += status != 200 or not body
            except OSError:
                failures += 1
            times.append((time.perf_counter() - start) * 1000)
            time.sleep(0.01)
    finally:
        stop.set()
        dripper.join()
        for sock in clients:
            sock.close()
    print(f"slow_clients {count} clients")
    figures("new_client_page", times)
    print(f"new_client_failures {failures} requests")


def resident_mb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def flood(port, pid):
    before = resident_mb(pid, "VmRSS")
    peak = before

    def sample():
        nonlocal peak
        peak = max(peak, resident_mb(pid, "VmRSS"))

    # Endless headers on one connection: 256 MB offered.
    line = b"X-Flood: " + b"v" * 100 + b"\r\n"
    with connect(port) as sock:
        sock.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\n")
        sent = 0
        try:
            while sent < (256 << 20):
                sock.sendall(line * 1000)
                sent += len(line) * 1000
        except OSError:
            pass
    sample()
    print(f"flood_headers_accepted_kb {sent / 1024:.0f} KB")
    # A GET with a 1 GB body.
    with connect(port) as sock:
        sock.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1073741824\r\n\r\n")
        sent = 0
        try:
            while sent < (1 << 30):
                sock.sendall(b"\0" * 65536)
                sent += 65536
        except OSError:
            pass
    sample()
    print(f"flood_body_accepted_kb {sent / 1024:.0f} KB")
    # Connections by the thousand, each with almost a full request memory.
    held = []
    for _ in range(2000):
        try:
            sock = connect(port)
            sock.sendall(b"GET / HTTP/1.1\r\n" + b"X-Fill: " + b"f" * 30000)
            held.append(sock)
        except OSError:
            break
    time.sleep(1)
    sample()
    for sock in held:
        sock.close()
    status, _, body = get(port)
    print(f"rss_before_mb {before:.1f} MB")
    print(f"rss_peak_mb {peak:.1f} MB")
    print(f"rss_growth_mb {peak - before:.1f} MB")
    print(f"after_flood_status {status} status")


def checks(port):
    _, _, page = get(port)
    count = 100
    with connect(port) as sock:
        request = f"GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n".encode()
        sock.sendall(request * count)
        answered, rest = 0, b""
        for _ in range(count):
            status, _, body, rest = read_answer(sock, rest)
            answered += status == 200 and body == page
    print(f"pipelined_answers {answered} of {count}")
    ranges = "bytes=0-0," + ",".join(f"{i % 9}-{i % 9 + 1}" for i in range(1, 2725))
    status, headers, body = get(port, f"Range: {ranges}\r\n")
    print(f"range_status {status} status")
    print(f"range_body_is_whole_page {int(body == page)} bool")
    print(f"range_body_bytes {len(body)} bytes")


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
    command, port = sys.argv[1], int(sys.argv[2])
    if command == "fetch":
        fetch(port, sys.argv[3])
    elif command == "slow":
        slow(port, int(sys.argv[3]), int(sys.argv[4]))
    elif command == "flood":
        flood(port, int(sys.argv[3]))
    elif command == "checks":
        checks(port)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
