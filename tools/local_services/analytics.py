"""PostHog's batch capture endpoint: POST <host>/batch/ with
{"api_key": ..., "batch": [{"event", "distinct_id", "properties", "timestamp"}, ...]}.

Answers as PostHog's capture service does: 200 {"status": 1} on success; 401 with a plain-text
reason for a missing or wrong project key; 400 for a body that is not a batch. Bodies may be
gzip-compressed (Content-Encoding: gzip, ?compression=gzip or gzip-js, or just the gzip magic).
"""

import datetime
import gzip
import json
import zlib

from .web import json_reply, text_reply


class _Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def _decode(request):
    body = request.body
    hint = (request.query.get("compression") or [""])[0]
    encoding = request.headers.get("Content-Encoding", "").strip().lower()
    compression = None
    if encoding == "gzip" or hint in ("gzip", "gzip-js") or body[:2] == b"\x1f\x8b":
        compression = "gzip"
        try:
            body = gzip.decompress(body)
        except (OSError, EOFError, zlib.error):
            raise _Refused(400, "failed to decode request: invalid GZIP data")
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        raise _Refused(400, "failed to decode request: invalid UTF8 in request payload")
    return text, compression


def _token(doc, events):
    if isinstance(doc.get("api_key"), str) and doc["api_key"]:
        return doc["api_key"]
    tokens = {e.get("api_key") or (e.get("properties") or {}).get("token") for e in events}
    tokens.discard(None)
    if len(tokens) > 1:
        raise _Refused(401, "batch submitted with inconsistent api_key values")
    if not tokens:
        raise _Refused(401, "event submitted without an api_key")
    return tokens.pop()


def _distinct_id(event):
    properties = event.get("properties") or {}
    for value in (event.get("distinct_id"), properties.get("distinct_id"),
                  properties.get("$distinct_id")):
        if isinstance(value, (str, int)) and not isinstance(value, bool) and str(value):
            return str(value)
    return None


def _check_timestamp(value):
    if value is None:
        return
    try:
        datetime.datetime.fromisoformat(value)
    except (TypeError, ValueError):
        raise _Refused(400, "event submitted with invalid timestamp")


class Analytics:
    def __init__(self, api_key):
        self.api_key = api_key

    def __call__(self, request):
        if request.path not in ("/batch", "/batch/"):
            return text_reply(404, "not found")
        if request.method != "POST":
            return text_reply(405, "method not allowed")
        summary = {}
        keep = (".bin", request.body)
        try:
            text, summary["compression"] = _decode(request)
            keep = (".json", text.encode("utf-8"))
            try:
                doc = json.loads(text)
            except ValueError as e:
                raise _Refused(400, f"failed to parse request: {e}")
            if not isinstance(doc, dict) or not isinstance(doc.get("batch"), list) or not all(
                    isinstance(e, dict) for e in doc["batch"]):
                raise _Refused(400, "failed to parse request: expected {\"batch\": [events]}")
            events = doc["batch"]
            summary["events"] = [{name: e.get(name) for name in
                                  ("event", "distinct_id", "timestamp", "properties")}
                                 for e in events]
            token = _token(doc, events)
            summary["apiKeyAccepted"] = token == self.api_key
            if token != self.api_key:
                raise _Refused(401, "API key is not valid: not the project key of this stack")
            if not events:
                raise _Refused(400, "request holds no event")
            for event in events:
                if not isinstance(event.get("event"), str) or not event["event"]:
                    raise _Refused(400, "event submitted with an empty event name")
                if _distinct_id(event) is None:
                    raise _Refused(400, "event submitted without a distinct_id")
                _check_timestamp(event.get("timestamp"))
        except _Refused as refused:
            reply = text_reply(refused.status, str(refused), error=str(refused), **summary)
            reply.keep = keep
            return reply
        reply = json_reply(200, {"status": 1}, **summary)
        reply.keep = keep
        return reply
