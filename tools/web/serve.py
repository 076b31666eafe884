"""Serves the web build's folder on 127.0.0.1 with the headers the page needs.

  /usr/bin/python3 -I tools/web/serve.py FOLDER [--port N] [--index FILE] [--map PATH=FILE ...]

Every answer carries Cross-Origin-Opener-Policy same-origin and Cross-Origin-Embedder-Policy
require-corp (without them the browser has no SharedArrayBuffer, and the threaded build stops),
and Cross-Origin-Resource-Policy same-origin. Bodies are gzipped when the client accepts it and the
file shrinks, so that what a first visit costs over the wire can be measured. Nothing is kept
in the browser's HTTP cache without asking again (no-cache, with an ETag): the service worker's
own cache is what makes a second visit work offline, and sw.js must always be checked for a new
version. --map serves one more file at a path of its own (a settings file the page loads).
It prints "serving FOLDER at http://127.0.0.1:PORT/[QUERY]" once it listens, and stops on SIGTERM/SIGINT.
"""

import argparse
import gzip
import hashlib
import http.server
import signal
import sys
import threading
import urllib.parse
from pathlib import Path

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".ico": "image/x-icon",
    ".wav": "audio/wav",
}
# Already compressed: gzip would only cost time.
NOT_COMPRESSED = {".png", ".jpg", ".ico"}
CROSS_ORIGIN_ISOLATION = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
}


class Files:
    """The folder's files and the mapped ones, read once per change (size and mtime) and kept with
    their gzip form, so that repeated visits do not compress again."""

    def __init__(self, root, mapped, index):
        self.root = root.resolve()
        self.mapped = mapped
        self.index = index
        self.lock = threading.Lock()
        self.cache = {}

    def find(self, url_path):
        path = urllib.parse.unquote(url_path)
        if path in self.mapped:
            return self.mapped[path]
        if path.endswith("/"):
            path += self.index
        file = (self.root / path.lstrip("/")).resolve()
        if file != self.root and self.root not in file.parents:
            return None
        return file if file.is_file() else None

    def read(self, file):
        stat = file.stat()
        key = (stat.st_size, stat.st_mtime_ns)
        with self.lock:
            held = self.cache.get(file)
            if held and held[0] == key:
                return held[1]
        body = file.read_bytes()
        packed = None if file.suffix in NOT_COMPRESSED else gzip.compress(body, 9, mtime=0)
        entry = {
            "body": body,
            "etag": '"' + hashlib.sha256(body).hexdigest()[:32] + '"',
            # A tiny file grows under gzip: it goes as it is.
            "gzip": packed if packed is not None and len(packed) < len(body) else None,
        }
        with self.lock:
            self.cache[file] = (key, entry)
        return entry


def handler_for(files, quiet, isolation):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "zc-web-serve"

        def do_GET(self):
            self.answer(send_body=True)

        def do_HEAD(self):
            self.answer(send_body=False)

        def answer(self, send_body):
            url_path = urllib.parse.urlsplit(self.path).path
            file = files.find(url_path)
            if file is None:
                self.plain(404, b"not found\n", send_body)
                return
            entry = files.read(file)
            if self.headers.get("If-None-Match") == entry["etag"]:
                self.send_response(304)
                self.common_headers(entry["etag"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = entry["body"]
            gzipped = entry["gzip"] is not None and accepts_gzip(self.headers)
            if gzipped:
                body = entry["gzip"]
            self.send_response(200)
            self.common_headers(entry["etag"])
            self.send_header("Content-Type", TYPES.get(file.suffix, "application/octet-stream"))
            if entry["gzip"] is not None:
                self.send_header("Vary", "Accept-Encoding")
            if gzipped:
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if send_body:
                self.wfile.write(body)

        def isolation_headers(self):
            for name, value in isolation.items():
                self.send_header(name, value)

        def common_headers(self, etag):
            self.isolation_headers()
            self.send_header("Cache-Control", "no-cache")
            self.send_header("ETag", etag)

        def plain(self, status, body, send_body):
            self.send_response(status)
            self.isolation_headers()
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if send_body:
                self.wfile.write(body)

        def log_message(self, format, *args):  # noqa: A002 (the base class's name)
            if not quiet:
                sys.stderr.write("%s\n" % (format % args))

    return Handler


def accepts_gzip(headers):
    for part in headers.get("Accept-Encoding", "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            return params.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
    return False


def parse_options(argv):
    p = argparse.ArgumentParser(prog="serve.py", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("folder", type=Path)
    p.add_argument("--port", type=int, default=8080, help="0 for any free port (default 8080)")
    p.add_argument("--index", default="index.html", help="the file a folder's address serves")
    p.add_argument("--map", action="append", default=[], metavar="PATH=FILE",
                   help="serve FILE at the address path PATH (e.g. /settings.json=...)")
    p.add_argument("--quiet", action="store_true", help="no line per request")
    p.add_argument("--no-isolation", action="store_true",
                   help="without the COOP/COEP/CORP headers, as a host that cannot set headers")
    p.add_argument("--query", default="", metavar="?K=V&...",
                   help="query parameters the printed address carries (the page's options)")
    options = p.parse_args(argv)
    if not options.folder.is_dir():
        p.error(f"{options.folder} is not a folder")
    mapped = {}
    for item in options.map:
        path, sep, file = item.partition("=")
        if not sep or not path.startswith("/") or not Path(file).is_file():
            p.error(f"--map {item}: want /PATH=FILE with an existing file")
        mapped[path] = Path(file).resolve()
    options.mapped = mapped
    return options


def main(argv):
    options = parse_options(argv)
    files = Files(options.folder, options.mapped, options.index)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port),
                                             handler_for(files, options.quiet,
                                                         {} if options.no_isolation
                                                         else CROSS_ORIGIN_ISOLATION))
    server.daemon_threads = True

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(f"serving {files.root} at http://127.0.0.1:{server.server_address[1]}/{options.query}",
          flush=True)
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main(sys.argv[1:])
