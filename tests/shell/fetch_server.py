#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the fetch test, with the odd answers
a data source can give.

    fetch_server.py FOLDER PORT_FILE [CERT KEY | cut]

Binds a free port on 127.0.0.1, serves over TLS when given a certificate and
key, and writes the port to PORT_FILE once it accepts connections. With
`cut` it closes every connection as soon as the client has spoken (a TLS
handshake cut short). Paths:

    /file/NAME        FOLDER/NAME as text/csv
    /close/NAME       the same without a Content-Length, ended by closing the connection
    /retry/SECONDS    status 429 with Retry-After: SECONDS
    /retry-date       status 503 with Retry-After: the HTTP date two hours from now
    /gzip/NAME        the same, gzip-encoded when the client accepts it
    /status/CODE      that status with the body "Sorry: status CODE"
    /html             an HTML page with status 200
    /nodata           Stooq's "No data" with status 200
    /empty            status 200 and no body
    /short            a Content-Length of 1000 and 100 bytes, then the end
    /hang             no answer at all until the client gives up
    /redirect/PATH    302 to /PATH on this server
    /loop             302 to itself, for ever
    /away?to=URL      302 to URL
    /big              17 MiB of CSV rows without a Content-Length
    /big-declared     a Content-Length of 17 MiB

Every request's User-Agent and Accept-Encoding are appended to FOLDER/requests.log.
"""
import gzip
import http.server
import os
import socketserver
import email.utils
import socket
import ssl
import sys
import threading
import time
import urllib.parse

folder, port_file = sys.argv[1], sys.argv[2]
stop = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write("%s %s | %s\n" % (self.path, self.headers.get("User-Agent"),
                                        self.headers.get("Accept-Encoding")))
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/file/") or path.startswith("/gzip/"):
            name = os.path.basename(path[6:])
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    body = f.read()
            except OSError:
                return self.answer(404, b"Not Found\n")
            if path.startswith("/gzip/") and "gzip" in (self.headers.get("Accept-Encoding") or ""):
                return self.answer(200, gzip.compress(body), "text/csv", [("Content-Encoding", "gzip")])
            return self.answer(200, body, "text/csv")
        if path.startswith("/close/"):
            try:
                with open(os.path.join(folder, os.path.basename(path[7:])), "rb") as f:
                    body = f.read()
            except OSError:
                return self.answer(404, b"Not Found\n")
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return
        if path.startswith("/retry/"):
            return self.answer(429, b"Too Many Requests\n", headers=[("Retry-After", path[7:])])
        if path == "/retry-date":
            when = email.utils.formatdate(time.time() + 7200, usegmt=True)
            return self.answer(503, b"Service Unavailable\n", headers=[("Retry-After", when)])
        if path.startswith("/status/"):
            code = int(path[8:])
            return self.answer(code, b"Sorry: status %d\nsecond line\n" % code)
        if path == "/html":
            return self.answer(200, b"<!DOCTYPE html>\n<html><body>Maintenance</body></html>\n", "text/html")
        if path == "/nodata":
            return self.answer(200, b"No data")
        if path == "/empty":
            return self.answer(200, b"", "text/csv")
        if path == "/short":
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"Date,Close\n2026-01-02,100.00\n" + b"9" * 71)
            self.wfile.flush()
            self.close_connection = True
            return
        if path == "/hang":
            stop.wait(120)
            self.close_connection = True
            return
        if path.startswith("/redirect/"):
            return self.answer(302, b"", headers=[("Location", path[9:])])
        if path == "/loop":
            return self.answer(302, b"", headers=[("Location", "/loop")])
        if path == "/away":
            to = urllib.parse.parse_qs(url.query)["to"][0]
            return self.answer(302, b"", headers=[("Location", to)])
        if path == "/big":
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Connection", "close")
            self.end_headers()
            row = b"2026-01-02,100.00\n" * 4096
            try:
                self.wfile.write(b"Date,Close\n")
                for _ in range((17 << 20) // len(row) + 1):
                    self.wfile.write(row)
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/big-declared":
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", str(17 << 20))
            self.end_headers()
            self.close_connection = True
            return
        self.answer(404, b"Not Found\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Cut(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.recv(100)
        self.request.shutdown(socket.SHUT_RDWR)


if len(sys.argv) == 4 and sys.argv[3] == "cut":
    server = Server(("127.0.0.1", 0), Cut)
else:
    server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(port_file + ".tmp", port_file)
try:
    server.serve_forever()
finally:
    stop.set()
