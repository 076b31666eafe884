"""Sentry's envelope endpoint: POST /api/<project>/envelope/ with
X-Sentry-Auth: Sentry sentry_version=7, sentry_key=<public key>, sentry_client=<sdk>/<version>.

An envelope is newline-separated: the envelope header (one line of JSON), then per item an item
header line ({"type": ..., "length": n?}) and its payload, n bytes when a length is given, else up
to the next newline. Answers as Sentry's ingestion (Relay) does: 200 {"id": "<event id>"}; 401 with
{"detail": ...} without usable credentials; 403 for a key that is not this project's; 400 for a
body that is not an envelope.
"""

import gzip
import json
import re
import uuid
import zlib
from urllib.parse import urlsplit

from .web import json_reply

_PATH = re.compile(r"^/api/([^/]+)/envelope/?$")


class EnvelopeError(Exception):
    pass


def parse_auth(value):
    """The key-value pairs of a "Sentry k=v, k=v" header, keys without their sentry_ prefix."""
    scheme, _, rest = value.strip().partition(" ")
    if scheme.lower() != "sentry":
        raise ValueError("not a Sentry authorization")
    pairs = {}
    for part in rest.split(","):
        if not part.strip():
            continue
        key, eq, val = part.strip().partition("=")
        if not eq:
            raise ValueError(f"no value for {key!r}")
        key = key.strip()
        pairs[key[len("sentry_"):] if key.startswith("sentry_") else key] = val.strip()
    return pairs


def _line(data, pos):
    end = data.find(b"\n", pos)
    return (data[pos:], len(data)) if end < 0 else (data[pos:end], end + 1)


def _json_object(line, what):
    try:
        value = json.loads(line)
    except ValueError as e:
        raise EnvelopeError(f"invalid {what}: {e}")
    if not isinstance(value, dict):
        raise EnvelopeError(f"invalid {what}: not an object")
    return value


def parse_envelope(data):
    """(envelope header, [(item header, payload bytes)]); EnvelopeError when malformed."""
    line, pos = _line(data, 0)
    header = _json_object(line, "envelope header")
    items = []
    while pos < len(data):
        line, pos = _line(data, pos)
        if not line.strip() and pos >= len(data):
            break  # a trailing newline
        item = _json_object(line, "item header")
        if not isinstance(item.get("type"), str):
            raise EnvelopeError("invalid item header: no type")
        length = item.get("length")
        if length is None:
            payload, pos = _line(data, pos)
        else:
            if not isinstance(length, int) or isinstance(length, bool) or length < 0:
                raise EnvelopeError("invalid item header: bad length")
            if pos + length > len(data):
                raise EnvelopeError("unexpected end of file")
            payload, pos = data[pos:pos + length], pos + length
            if pos < len(data):
                if data[pos:pos + 1] != b"\n":
                    raise EnvelopeError("missing newline after header or payload")
                pos += 1
        items.append((item, payload))
    return header, items


def _message(event):
    for key in ("logentry", "message"):
        value = event.get(key)
        if isinstance(value, dict):
            value = value.get("formatted") or value.get("message")
        if isinstance(value, str):
            return value
    return None


def summarise_event(event):
    out = {key: event[key] for key in ("event_id", "timestamp", "level", "platform", "release",
                                       "environment", "transaction") if key in event}
    message = _message(event)
    if message is not None:
        out["message"] = message
    exception = event.get("exception")
    values = exception.get("values") if isinstance(exception, dict) else exception
    if isinstance(values, list):
        out["exception"] = [
            {"type": v.get("type"), "value": v.get("value"),
             "frames": len(((v.get("stacktrace") or {}).get("frames")) or [])}
            for v in values if isinstance(v, dict)]
    if isinstance(event.get("tags"), (dict, list)):
        out["tags"] = event["tags"]
    return out


def _summarise_item(header, payload):
    out = {"type": header["type"], "length": len(payload)}
    for key in ("filename", "content_type", "attachment_type"):
        if key in header:
            out[key] = header[key]
    if header["type"] in ("event", "transaction"):
        try:
            out["event"] = summarise_event(_json_object(payload, header["type"]))
        except EnvelopeError as e:
            out["error"] = str(e)
    elif header["type"] in ("session", "sessions", "client_report", "user_report"):
        try:
            out["payload"] = json.loads(payload)
        except ValueError:
            out["error"] = "payload is not JSON"
    return out


def _decompress(body, encoding):
    encoding = encoding.strip().lower()
    if encoding in ("", "identity"):
        return body
    try:
        if encoding == "gzip":
            return gzip.decompress(body)
        if encoding == "deflate":
            return zlib.decompress(body)
    except (OSError, EOFError, zlib.error):
        raise EnvelopeError(f"invalid {encoding} data")
    raise EnvelopeError(f"unsupported content encoding {encoding!r}")


def _refuse(status, detail, summary, causes=()):
    doc = {"detail": detail}
    if causes:
        doc["causes"] = list(causes)
    return json_reply(status, doc, error=detail, **summary)


class Crash:
    def __init__(self, public_key, project):
        self.public_key = public_key
        self.project = project

    def __call__(self, request):
        match = _PATH.match(request.path)
        if not match:
            return json_reply(404, {"detail": "not found"})
        if request.method != "POST":
            return json_reply(405, {"detail": "method not allowed"})
        summary = {}
        try:
            data = _decompress(request.body, request.headers.get("Content-Encoding", ""))
        except EnvelopeError as e:
            return _refuse(400, "invalid request body", summary, [str(e)])
        summary["auth"], reply = self._credentials(request, data)
        if reply:
            reply.summary.update(summary)
            return reply
        key = summary["auth"].get("key")
        if key != self.public_key or match.group(1) != self.project:
            return _refuse(403, "event submission rejected with_reason: ProjectId", summary)
        if not data:
            return _refuse(400, "empty request body", summary)
        try:
            header, items = parse_envelope(data)
        except EnvelopeError as e:
            reply = _refuse(400, "invalid event envelope", summary, [str(e)])
            reply.keep = (".envelope", data)
            return reply
        summary["envelope"] = header
        summary["items"] = [_summarise_item(h, p) for h, p in items]
        # Like Relay: the envelope's id, else the event's, else one made up for an event without.
        events = [i.get("event", {}) for i in summary["items"] if i["type"] == "event"]
        event_id = header.get("event_id") or next(
            (e["event_id"] for e in events if e.get("event_id")), None)
        if event_id is None and events:
            event_id = uuid.uuid4().hex
        reply = json_reply(200, {"id": event_id} if event_id else {}, **summary)
        reply.keep = (".envelope", data)
        return reply

    # Relay's order: the X-Sentry-Auth header, else the query, else the envelope header's dsn.
    def _credentials(self, request, data):
        header = request.headers.get("X-Sentry-Auth")
        if header is not None:
            try:
                return parse_auth(header), None
            except ValueError as e:
                return {}, _refuse(401, "bad x-sentry-auth header", {}, [str(e)])
        if "sentry_key" in request.query:
            return {"key": request.query["sentry_key"][0],
                    "version": (request.query.get("sentry_version") or [None])[0]}, None
        line, _ = _line(data, 0)
        try:
            dsn = json.loads(line).get("dsn")
            key = urlsplit(dsn).username if isinstance(dsn, str) else None
        except (ValueError, AttributeError):
            key = None
        if key:
            return {"key": key, "from": "envelope dsn"}, None
        return {}, _refuse(401, "missing authorization information", {})
