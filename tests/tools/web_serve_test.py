"""tools/web/serve.py over real HTTP on 127.0.0.1: the isolation headers on every answer, the types
the browser insists on, gzip only when asked for and smaller, revalidation, and nothing outside
the folder."""
import gzip
import http.client
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SERVE = Path(__file__).resolve().parents[2] / "tools/web/serve.py"
FILES = {
    "index.html": b"<!doctype html><title>zorbel</title>" + b" " * 500,
    "app.js": b"var Module = {};\n" * 100,
    "app.wasm": b"\0asm\1\0\0\0" + bytes(2000),
    "app.data": bytes(range(256)) * 8,
    "manifest.webmanifest": b'{"name": "Zorbel Clicker"}',
    "sw.js": b"self.addEventListener('fetch', () => {});\n",
    "icon.png": b"\x89PNG\r\n\x1a\n" + bytes(300),
}


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = Path(cls.tmp.name)
        (root / "site").mkdir()
        for name, body in FILES.items():
            (root / "site" / name).write_bytes(body)
        (root / "secret.txt").write_bytes(b"outside")
        (root / "settings.json").write_bytes(b'{"analyticsUrl": "http://127.0.0.1:1/"}')
        cls.server = subprocess.Popen(
            [sys.executable, "-I", str(SERVE), str(root / "site"), "--port", "0", "--quiet",
             "--map", f"/local-settings.json={root / 'settings.json'}"],
            stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        assert " at http://127.0.0.1:" in line, line
        cls.port = int(line.rsplit(":", 1)[1].strip("/\n"))

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.server.stdout.close()
        cls.tmp.cleanup()

    def get(self, path, headers=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_types_and_encoding(self):
        gz = {"Accept-Encoding": "gzip, deflate, br"}
        cases = [
            # path, request headers, type, gzipped
            ("/", gz, "text/html; charset=utf-8", True),
            ("/app.js", gz, "text/javascript; charset=utf-8", True),
            ("/app.wasm", gz, "application/wasm", True),
            ("/app.wasm", {}, "application/wasm", False),
            ("/app.wasm", {"Accept-Encoding": "gzip;q=0, br"}, "application/wasm", False),
            ("/app.data", gz, "application/octet-stream", True),
            ("/manifest.webmanifest", gz, "application/manifest+json", False),  # too small
            ("/icon.png", gz, "image/png", False),
            ("/local-settings.json", gz, "application/json", False),
        ]
        for path, headers, content_type, gzipped in cases:
            with self.subTest(path=path, headers=headers):
                response, body = self.get(path, headers)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Type"), content_type)
                self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin")
                self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"),
                                 "require-corp")
                self.assertEqual(response.getheader("Cross-Origin-Resource-Policy"), "same-origin")
                self.assertEqual(response.getheader("Content-Encoding"),
                                 "gzip" if gzipped else None)
                self.assertEqual(int(response.getheader("Content-Length")), len(body))
                plain = gzip.decompress(body) if gzipped else body
                name = path.strip("/") or "index.html"
                if name in FILES:
                    self.assertEqual(plain, FILES[name])
                if gzipped:
                    self.assertLess(len(body), len(plain))

    def test_revalidation_and_service_worker(self):
        response, _ = self.get("/sw.js")
        self.assertEqual(response.getheader("Cache-Control"), "no-cache")
        etag = response.getheader("ETag")
        again, body = self.get("/sw.js", {"If-None-Match": etag})
        self.assertEqual((again.status, body), (304, b""))
        self.assertEqual(again.getheader("Cross-Origin-Embedder-Policy"), "require-corp")
        head, body = self.get("/app.js", method="HEAD")
        self.assertEqual((head.status, body), (200, b""))
        self.assertEqual(int(head.getheader("Content-Length")), len(FILES["app.js"]))

    def test_nothing_outside_the_folder(self):
        for path in ["/../secret.txt", "/%2e%2e/secret.txt", "/missing.js", "/..%2fsecret.txt"]:
            with self.subTest(path=path):
                response, body = self.get(path)
                self.assertEqual(response.status, 404)
                self.assertNotIn(b"outside", body)
                self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"),
                                 "require-corp")


if __name__ == "__main__":
    unittest.main()
