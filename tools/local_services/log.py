"""The request log: one JSON line per request, to stdout and to a file, so a person sees what the
app sent and a test can read it back. Bodies worth keeping are saved beside it, one file each."""

import datetime
import json
import sys
import threading
from pathlib import Path


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


class RequestLog:
    def __init__(self, path, bodies, echo=True):
        self.path = Path(path)
        self.bodies = Path(bodies)
        self._file = open(self.path, "w", encoding="utf-8")
        self._echo = echo
        self._lock = threading.Lock()
        self._count = 0

    def save_body(self, service, suffix, data):
        """Keeps a request body as bodies/<n>-<service><suffix>; returns its path."""
        with self._lock:
            self._count += 1
            path = self.bodies / f"{self._count:04d}-{service}{suffix}"
        path.write_bytes(data)
        return str(path)

    def write(self, service, method, path, status, summary, headers=None, body_file=None):
        record = {"time": now_utc().isoformat(timespec="milliseconds").replace("+00:00", "Z"),
                  "service": service, "method": method, "path": path, "status": status}
        if headers is not None:
            record["headers"] = headers
        record["summary"] = summary
        if body_file:
            record["bodyFile"] = body_file
        line = json.dumps(record, ensure_ascii=False) + "\n"
        # Written before the client gets its reply, so a reader that has its answer finds the line.
        with self._lock:
            self._file.write(line)
            self._file.flush()
            if self._echo:
                try:
                    sys.stdout.buffer.write(line.encode("utf-8"))
                    sys.stdout.buffer.flush()
                except (BrokenPipeError, OSError):
                    self._echo = False  # nobody is watching any more; the file still is

    def close(self):
        with self._lock:
            self._file.close()
