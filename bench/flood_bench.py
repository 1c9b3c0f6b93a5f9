#!/usr/bin/env python3
"""The real program under a flood of slow start page clients (bench/flood.sh).

  flood_bench.py --program PATH [--clients 1200] [--seconds 120] [--interval 2]

Starts the program in a new home with the start page switched on, under a
soft descriptor limit of 1024, then opens CLIENTS connections (half on
127.0.0.1, half on ::1) that each send one header line every INTERVAL
seconds and connect again whenever the server closes them. While they run it
measures, every few seconds, the time from starting `quillmote --browser` to
the search window on screen (window_ms) and from copying a URL to its record
in the clipboard memory (clipboard_ms); after they leave, the time until the
page is served again (page_again_ms). Prints each as median, p99 and max, the
program's most descriptors and whether it lived; exits non-zero when it died
or nothing was measured.
"""
import argparse
import os
import resource
import selectors
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time


def free_port():
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as v4:
            v4.bind(("127.0.0.1", 0))
            port = v4.getsockname()[1]
            try:
                with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as v6:
                    v6.bind(("::1", port))
                return port
            except OSError:
                continue
    raise SystemExit("no free port")


def page(port, timeout=2.0):
    """True when the start page comes back whole."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
            sock.sendall(f"GET / HTTP/1.1\r\nHost: localhost:{port}\r\nConnection: close\r\n\r\n"
                         .encode())
            data = b""
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
            return data.startswith(b"HTTP/1.1 200") and b"</html>" in data
    except OSError:
        return False


class Flood:
    """Slow clients on one selector thread; each sends a header line per
    interval and connects again when closed."""

    def __init__(self, port, count, interval):
        self.port = port
        self.count = count
        self.interval = interval
        self.stop = threading.Event()
        self.reconnects = 0
        self.open_now = 0
        self.thread = threading.Thread(target=self.run, daemon=True)

    def connect(self, index):
        family, host = (socket.AF_INET6, "::1") if index % 2 else (socket.AF_INET, "127.0.0.1")
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect((host, self.port))
        except BlockingIOError:
            pass
        except OSError:
            sock.close()
            return None
        return {"sock": sock, "lines": 0, "index": index}

    def run(self):
        selector = selectors.DefaultSelector()
        clients = {}
        for i in range(self.count):
            client = self.connect(i)
            if client:
                clients[i] = client
                selector.register(client["sock"], selectors.EVENT_READ, i)
        next_round = time.monotonic()
        while not self.stop.is_set():
            timeout = max(0.0, next_round - time.monotonic())
            for key, _ in selector.select(timeout=min(timeout, 0.2)):
                i = key.data
                try:
                    data = key.fileobj.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
                    clients.pop(i, None)
            if time.monotonic() < next_round:
                continue
            next_round += self.interval
            for i in range(self.count):
                client = clients.get(i)
                if client is None:
                    client = self.connect(i)
                    if client is None:
                        continue
                    self.reconnects += 1
                    clients[i] = client
                    selector.register(client["sock"], selectors.EVENT_READ, i)
                line = (f"GET / HTTP/1.1\r\nHost: localhost:{self.port}\r\n"
                        if client["lines"] == 0 else f"X-Trickle-{client['lines']}: a\r\n")
                try:
                    client["sock"].send(line.encode())
                    client["lines"] += 1
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    selector.unregister(client["sock"])
                    client["sock"].close()
                    clients.pop(i, None)
            self.open_now = len(clients)
        for client in clients.values():
            client["sock"].close()


def visible_search_window(env):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillmote$"],
                           env=env, capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def wait_for(condition, timeout, step=0.01):
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if condition():
            return (time.monotonic() - start) * 1000
        time.sleep(step)
    return None


def figures(name, samples):
    if not samples:
        print(f"{name}_ms none")
        return
    samples = sorted(samples)
    p99 = samples[min(len(samples) - 1, max(0, -(-99 * len(samples) // 100) - 1))]
    print(f"{name}_ms {samples[len(samples) // 2]:.1f} ms")
    print(f"{name}_ms_p99 {p99:.1f} ms")
    print(f"{name}_ms_max {samples[-1]:.1f} ms")
    print(f"{name}_samples {len(samples)}")


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--clients", type=int, default=1200)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--interval", type=float, default=2)
    options = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    scratch = tempfile.mkdtemp()
    env = dict(os.environ)
    for name, sub in [("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                      ("XDG_DATA_HOME", "home/.local/share"),
                      ("XDG_STATE_HOME", "home/.local/state"), ("XDG_RUNTIME_DIR", "runtime")]:
        env[name] = os.path.join(scratch, sub)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    env.pop("QUILLMOTE_CLOUD_DIR", None)
    env.pop("QT_QPA_PLATFORM", None)
    port = free_port()
    with open(os.path.join(env["XDG_CONFIG_HOME"], "com.pebblewright.Quillmote.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                "<key>webserverEnabled</key><true/>\n"
                f"<key>webServerPortNumber</key><integer>{port}</integer>\n"
                "<key>kLaunchCount</key><integer>1</integer>\n</dict>\n</plist>\n")
    store = os.path.join(env["XDG_DATA_HOME"], "com.pebblewright.Quillmote", "Quillmote.sqlite")

    def limited():
        resource.setrlimit(resource.RLIMIT_NOFILE, (1024, hard))

    program = subprocess.Popen([options.program], env=env, preexec_fn=limited,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    clipboard_owner = None
    try:
        if wait_for(lambda: page(port), 60, 0.1) is None:
            raise SystemExit("the start page never answered")
        print(f"program_descriptors_at_start {descriptors(program.pid)}")

        def show_window():
            start = time.monotonic()
            second = subprocess.run([options.program, "--browser"], env=env, capture_output=True,
                                    timeout=30)
            shown = wait_for(lambda: visible_search_window(env), 10)
            if shown is None or second.returncode != 0:
                return None
            elapsed = (time.monotonic() - start) * 1000
            for _ in range(5):
                subprocess.run(["xdotool", "key", "Escape"], env=env)
                if wait_for(lambda: not visible_search_window(env), 2) is not None:
                    break
            return elapsed

        def copy(url):
            nonlocal clipboard_owner
            if clipboard_owner:
                clipboard_owner.kill()
                clipboard_owner.wait()
            clipboard_owner = subprocess.Popen(
                ["xclip", "-quiet", "-selection", "clipboard"], env=env, stdin=subprocess.PIPE,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            clipboard_owner.stdin.write(url.encode())
            clipboard_owner.stdin.close()

            def recorded():
                if not os.path.exists(store):
                    return False
                try:
                    with sqlite3.connect(f"file:{store}?mode=ro", uri=True, timeout=1) as db:
                        return db.execute("SELECT 1 FROM Link WHERE urlStr = ?",
                                          (url,)).fetchone() is not None
                except sqlite3.Error:
                    return False
            return wait_for(recorded, 15, 0.05)

        quiet_window = [w for w in (show_window() for _ in range(3)) if w is not None]
        quiet_clip = [c for c in (copy(f"https://quiet-{i}.example/") for i in range(2))
                      if c is not None]

        flood = Flood(port, options.clients, options.interval)
        flood.thread.start()
        began = time.monotonic()
        window, clip, most_fds, open_clients = [], [], 0, []
        window_misses = clip_misses = 0
        sample = 0
        while time.monotonic() - began < options.seconds:
            if program.poll() is not None:
                break
            most_fds = max(most_fds, descriptors(program.pid))
            open_clients.append(flood.open_now)
            shown = show_window()
            if shown is None:
                window_misses += 1
            else:
                window.append(shown)
            recorded = copy(f"https://flood-{sample}.example/")
            if recorded is None:
                clip_misses += 1
            else:
                clip.append(recorded)
            sample += 1
            most_fds = max(most_fds, descriptors(program.pid))
            time.sleep(max(0.0, 3 - (time.monotonic() - began) % 3))
        flood.stop.set()
        flood.thread.join()
        alive = program.poll() is None
        left = time.monotonic()
        again = wait_for(lambda: page(port, 1.0), 30, 0.05) if alive else None

        print(f"load: {open('/proc/loadavg').read().strip()}")
        print(f"clients {options.clients} for {options.seconds:.0f} s, a header line every "
              f"{options.interval:g} s; reconnects {flood.reconnects}; "
              f"client sockets open (median) {sorted(open_clients)[len(open_clients) // 2] if open_clients else 0}")
        print(f"alive {1 if alive else 0}")
        print(f"program_most_descriptors {most_fds} (soft limit before raising: 1024, hard {hard})")
        figures("quiet_window", quiet_window)
        figures("quiet_clipboard", quiet_clip)
        figures("window", window)
        print(f"window_misses {window_misses}")
        figures("clipboard", clip)
        print(f"clipboard_misses {clip_misses}")
        print(f"page_again_ms {again:.1f} ms" if again is not None else "page_again_ms none")
        crashes = os.path.join(env["XDG_STATE_HOME"], "Quillmote", "crashes")
        print(f"crash_reports {len(os.listdir(crashes)) if os.path.isdir(crashes) else 0}")
        if not alive:
            print(program.stderr.read().decode(errors="replace")[-2000:])
        if not alive or not window or not clip or again is None:
            raise SystemExit(1)
    finally:
        if clipboard_owner:
            clipboard_owner.kill()
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()


if __name__ == "__main__":
    main()
