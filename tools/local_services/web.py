"""HTTP plumbing shared by the services: a threaded server on 127.0.0.1 (optionally TLS) that
hands each request to a plain function and logs request and reply.

Every service answers a page of another origin (the web build): each reply allows the requesting
origin and may be loaded by a cross-origin-isolated page (COEP require-corp), and a preflight
OPTIONS is answered here, before any service sees it."""

import json
import ssl
import sys
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


@dataclass
class Request:
    method: str
    path: str  # without the query
    query: dict  # name -> list of values
    headers: object  # http.client.HTTPMessage: case-insensitive get()
    body: bytes


@dataclass
class Reply:
    status: int
    body: bytes = b""
    content_type: str = "text/plain; charset=utf-8"
    summary: dict = field(default_factory=dict)
    # (suffix, bytes) of a request body worth keeping next to the log
    keep: tuple = None
    headers: dict = field(default_factory=dict)  # besides Content-Type, -Length and CORS


def text_reply(status, message, **summary):
    return Reply(status, message.encode("utf-8"), summary=summary)


def json_reply(status, doc, **summary):
    return Reply(status, json.dumps(doc, ensure_ascii=False).encode("utf-8"),
                 "application/json; charset=utf-8", summary)


# What the app's requests carry besides the CORS-safelisted: JSON and gzip bodies, Sentry's key.
CORS_METHODS = "GET, HEAD, POST, OPTIONS"
CORS_HEADERS = "Content-Type, Content-Encoding, Authorization, X-Sentry-Auth"


def cors_headers(request_headers):
    """The headers every reply carries; a page reads Retry-After only when it is exposed."""
    origin = request_headers.get("Origin")
    return {"Access-Control-Allow-Origin": origin or "*",
            "Access-Control-Expose-Headers": "Retry-After",
            "Cross-Origin-Resource-Policy": "cross-origin",
            "Vary": "Origin"}


def preflight_reply():
    return Reply(204, summary={"preflight": True},
                 headers={"Access-Control-Allow-Methods": CORS_METHODS,
                          "Access-Control-Allow-Headers": CORS_HEADERS,
                          "Access-Control-Max-Age": "600"})


def header_dict(headers):
    out = {}
    for name, value in headers.items():
        out[name] = f"{out[name]}, {value}" if name in out else value
    return out


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def version_string(self):
        return "ZorbelLocalServices/1"

    def log_message(self, format, *args):
        pass  # the request log says it all

    def _body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass  # trailers
                    return bytes(data)
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _serve(self):
        server = self.server
        try:
            body = self._body()
        except ValueError:
            self.send_error(400, "bad body framing")
            return
        parts = urlsplit(self.path)
        request = Request(self.command, parts.path, parse_qs(parts.query), self.headers, body)
        try:
            reply = preflight_reply() if self.command == "OPTIONS" else server.handle(request)
        except Exception as e:  # a fault of ours: say so, keep serving
            reply = text_reply(500, f"local services failed: {e!r}", error=repr(e))
        body_file = server.log.save_body(server.service, *reply.keep) if reply.keep else None
        server.log.write(server.service, self.command, self.path, reply.status, reply.summary,
                         header_dict(self.headers), body_file)
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        for name, value in {**cors_headers(self.headers), **reply.headers}.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(reply.body)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _serve


class Server(ThreadingHTTPServer):
    """Serves `handle(Request) -> Reply` on 127.0.0.1 on a free port, in its own thread."""

    daemon_threads = True

    def __init__(self, service, handle, log, tls=None):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.service = service
        self.handle = handle
        self.log = log
        self.tls = tls
        self.port = self.server_address[1]
        self._thread = threading.Thread(target=self.serve_forever, name=service,
                                        kwargs={"poll_interval": 0.1}, daemon=True)

    def url(self, path=""):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}{path}"

    def start(self):
        self._thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()

    # The TLS handshake happens in the connection's own thread, so a slow client cannot hold up
    # the others.
    def finish_request(self, request, client_address):
        if self.tls is None:
            return super().finish_request(request, client_address)
        with self.tls.wrap_socket(request, server_side=True) as wrapped:
            super().finish_request(wrapped, client_address)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError, TimeoutError)):
            print(f"local services: {self.service}: connection dropped: {error}", file=sys.stderr)
        else:
            super().handle_error(request, client_address)
