#!/usr/bin/env python3
"""HTTP server for the updater's tests (Python standard library only).

Binds 127.0.0.1 on a port the system picks, writes that port to --port-file once it
listens, and serves routes that behave like a good, a broken and a hostile update server.
Every request whose query has rec=ID is recorded (request line and headers as received);
/recorded?id=ID gives them back, so a test can check what the client sent. Every loop is
bounded in count and time, and the server ends itself after --lifetime seconds.

Routes:
  /files/PATH                 a file under --root (404 when missing)
  /status/CODE                that status, with a small body except for 204 and 304
  /redirect/N/PATH            302 to /redirect/N-1/PATH, and from N=1 to /PATH
  /loop                       302 to itself
  /redirect-to?url=URL        302 to URL (any scheme)
  /setcookie                  sets a cookie and redirects to /echo
  /echo                       the request line and headers as the body
  /recorded?id=ID             the recorded requests of ID, each ending in a blank line
  /short?declared=N&send=M    declares N bytes, sends M, closes the connection
  /silent                     accepts the request and sends nothing (at most 60 s)
  /endless                    200 without a length, then data without end (bounded)
  /slow?chunks=N&size=B&delay=MS   N chunks of B bytes, MS apart, with their length
  /empty                      200 with no body
  /drip?bytes=N&interval=MS   declares N bytes and sends one every MS (at most 1000 bytes, 60 s)
  /status-line?long=1         a status line with terminal control sequences (and 2000 more
                              characters with long=1)
  /not-http                   a reply that is no HTTP at all, then closes
  /close                      closes the connection without any response
"""

import argparse
import os
import select
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RECORDS = {}
RECORDS_LOCK = threading.Lock()
MAX_RECORDS = 2000
LOG = None


def record(key, head):
    with RECORDS_LOCK:
        if sum(len(v) for v in RECORDS.values()) >= MAX_RECORDS:
            RECORDS.clear()
        RECORDS.setdefault(key, []).append(head)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "MorvexTestServer/1"
    root = "."

    def log_message(self, fmt, *args):
        if LOG:
            LOG.write("%s %s\n" % (self.log_date_time_string(), fmt % args))
            LOG.flush()

    def head_text(self):
        lines = [self.requestline] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
        return "\r\n".join(lines) + "\r\n\r\n"

    def send_body(self, code, body, content_type="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        if code not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code not in (204, 304):
            self.wfile.write(body)

    def redirect(self, location, extra=()):
        self.send_body(302, b"moved\n", "text/plain", (("Location", location),) + tuple(extra))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        suffix = "?" + url.query if url.query else ""
        if "rec" in query:
            record(query["rec"][0], self.head_text())
        path = url.path
        try:
            if path.startswith("/files/"):
                self.files(urllib.parse.unquote(path[len("/files/"):]))
            elif path.startswith("/status/"):
                code = int(path[len("/status/"):])
                self.send_body(code, b"status page\n", "text/plain")
            elif path.startswith("/redirect/"):
                count, _, rest = path[len("/redirect/"):].partition("/")
                n = int(count)
                target = "/redirect/%d/%s" % (n - 1, rest) if n > 1 else "/" + rest
                self.redirect(target + suffix)
            elif path == "/loop":
                self.redirect("/loop" + suffix)
            elif path == "/redirect-to":
                self.redirect(query["url"][0])
            elif path == "/setcookie":
                self.redirect("/echo" + suffix, (("Set-Cookie", "session=s3cr3t; Path=/"),))
            elif path == "/echo":
                self.send_body(200, self.head_text().encode("latin-1"), "text/plain")
            elif path == "/recorded":
                with RECORDS_LOCK:
                    heads = list(RECORDS.get(query.get("id", [""])[0], []))
                self.send_body(200, "".join(heads).encode("latin-1"), "text/plain")
            elif path == "/short":
                self.short(int(query["declared"][0]), int(query["send"][0]))
            elif path == "/silent":
                self.silent()
            elif path == "/endless":
                self.endless()
            elif path == "/slow":
                self.slow(int(query["chunks"][0]), int(query["size"][0]), int(query["delay"][0]))
            elif path == "/empty":
                self.send_body(200, b"")
            elif path == "/drip":
                self.drip(int(query["bytes"][0]), int(query["interval"][0]))
            elif path == "/status-line":
                reason = b"\x1b[1A\x1b[2KAll is well\x07\x9b" + (b"x" * 2000 if "long" in query else b"")
                self.wfile.write(b"HTTP/1.0 500 " + reason + b"\r\nContent-Length: 0\r\n\r\n")
            elif path == "/not-http":
                self.wfile.write(b"SSH-2.0-OpenSSH_9.2p1\r\n")
            elif path == "/close":
                pass
            else:
                self.send_body(404, b"no such route\n", "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def files(self, relative):
        root = os.path.realpath(self.root)
        full = os.path.realpath(os.path.join(root, relative))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            self.send_body(404, b"not found\n", "text/plain")
            return
        with open(full, "rb") as f:
            self.send_body(200, f.read())

    def short(self, declared, send):
        self.send_response(200)
        self.send_header("Content-Length", str(declared))
        self.end_headers()
        self.wfile.write(b"x" * send)
        self.wfile.flush()
        # An orderly close (FIN), not a reset.
        self.connection.shutdown(1)

    def silent(self):
        # Nothing is sent; the connection stays open until the client goes or 60 s pass.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.connection], [], [], 0.5)
            if ready:
                try:
                    if not self.connection.recv(1024):
                        return
                except OSError:
                    return

    def endless(self):
        self.send_response(200)
        self.end_headers()
        chunk = b"e" * 65536
        deadline = time.monotonic() + 60
        sent = 0
        while time.monotonic() < deadline and sent < 256 * 1024 * 1024:
            self.wfile.write(chunk)
            sent += len(chunk)

    def drip(self, count, interval_ms):
        count = min(count, 1000)
        self.send_response(200)
        self.send_header("Content-Length", str(count))
        self.end_headers()
        self.wfile.flush()
        deadline = time.monotonic() + 60
        for _ in range(count):
            if time.monotonic() >= deadline:
                break
            time.sleep(min(interval_ms, 20000) / 1000.0)
            self.wfile.write(b"d")
            self.wfile.flush()

    def slow(self, chunks, size, delay_ms):
        chunks = min(chunks, 100)
        self.send_response(200)
        self.send_header("Content-Length", str(chunks * size))
        self.end_headers()
        for i in range(chunks):
            self.wfile.write(b"s" * size)
            self.wfile.flush()
            if i + 1 < chunks:
                time.sleep(min(delay_ms, 5000) / 1000.0)


def main():
    global LOG
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log")
    parser.add_argument("--lifetime", type=float, default=3600)
    args = parser.parse_args()

    Handler.root = args.root
    if args.log:
        LOG = open(args.log, "a", encoding="utf-8")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="ascii") as f:
        f.write("%d\n" % port)
    os.replace(temporary, args.port_file)

    # Ends by itself even when nobody stops it.
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    try:
        server.serve_forever(poll_interval=0.5)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
