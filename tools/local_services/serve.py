"""Starts, on 127.0.0.1 only, everything Zorbel Clicker talks to, and writes the settings that
point the app at it:

  feed            GET <feedBase><package id>.json, and the icons it lists
  serverTime      GET /time -> "YYYY-MM-DD/HH:MM:SS" (UTC)
  appCounter      GET anything -> 200 (the per-app visit counter)
  visitorCounter  GET anything -> 200 (the visitor-counter widget)
  analytics       POST /batch/, PostHog's batch capture
  crash           POST /api/<project>/envelope/, Sentry's envelope endpoint
  smtp            submission with STARTTLS required before AUTH (--mail-tls varies it)
  mailRelay       POST /mail, a message as JSON sent on to smtp with the stack's account
                  (relay.py), for the web build, which holds no mail secret

Every HTTP service answers CORS and its preflight (web.py), so a page of any origin can use it.

Run it with Debian's Python: /usr/bin/python3 -I tools/local_services/serve.py [options]
(./run --local-services does, and runs the app against it). Every request is one JSON line on
stdout and in the log file. It writes the state file (every address, key and path, the mail
password) and the settings for the app (DIR/settings.json, SMTP; DIR/settings-web.json, the relay)
once all services listen, and stops on SIGTERM, SIGINT or when its parent goes away.
It also writes DIR/content, the app's content folder with its counters pointed at the stack.
"""

import argparse
import asyncio
import datetime
import json
import os
import re
import secrets
import signal
import ssl
import sys
import threading
from pathlib import Path

# Run with -I, which leaves the script's own folder off the path.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
try:
    from local_services import (analytics, certs, content, crash, feed, log, relay, settings,
                                smtp, web)
except ModuleNotFoundError as missing:
    sys.exit(f"serve.py: {missing}; run it with /usr/bin/python3, which has python3-aiosmtpd")

REPO = Path(__file__).resolve().parents[2]
TIME_FORMAT = "%Y-%m-%d/%H:%M:%S"
CRASH_PROJECT = "1"
MAIL_USER = "clicker"
MAIL_TLS = ("starttls", "none", "other-name")
OTHER_HOST = "mail.other.example"


def parse_options(argv):
    p = argparse.ArgumentParser(prog="serve.py", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", type=Path, default=REPO / "build" / "local-services",
                   help="certificates, settings, state, request log and kept bodies "
                        "(default: %(default)s)")
    p.add_argument("--icons", type=Path,
                   default=REPO / "build" / "release" / "content-generated" / "promo",
                   help="the generated promo icons to serve (default: %(default)s)")
    p.add_argument("--state", type=Path, help="state file (default: DIR/state.json)")
    p.add_argument("--settings", type=Path, help="settings file for the app "
                                                  "(default: DIR/settings.json)")
    p.add_argument("--log", type=Path, help="request log (default: DIR/requests.jsonl)")
    p.add_argument("--feed-entries", type=int, default=4, metavar="N",
                   help=f"entries in the feed, 0 to {len(feed.APPS)} (default: %(default)s)")
    p.add_argument("--feed-status", type=int, default=200, metavar="CODE",
                   help="status of the feed document, e.g. 404 for a feed that is not there "
                        "(default: %(default)s)")
    p.add_argument("--server-time", metavar="YYYY-MM-DD/HH:MM:SS",
                   help="answer this time instead of now")
    p.add_argument("--package-id", default="com.zorbel.clicker",
                   help="the app whose feed is served (default: %(default)s)")
    p.add_argument("--https", action="store_true",
                   help="serve the HTTP services over TLS as well, on the stack's certificate")
    p.add_argument("--mail-tls", choices=MAIL_TLS, default="starttls",
                   help="what the mail server offers: STARTTLS on the stack's certificate "
                        "(starttls), no TLS at all, taking AUTH and mail in plain text from "
                        "anyone (none), or STARTTLS on a certificate the stack's CA signed for "
                        f"another host, {OTHER_HOST} (other-name) (default: %(default)s)")
    p.add_argument("--quiet", action="store_true", help="request log to the file only")
    args = p.parse_args(argv)
    if not 0 <= args.feed_entries <= len(feed.APPS):
        p.error(f"--feed-entries: 0 to {len(feed.APPS)}")
    if not 100 <= args.feed_status <= 599:
        p.error("--feed-status: an HTTP status code")
    if args.server_time is not None:
        try:
            ok = datetime.datetime.strptime(args.server_time, TIME_FORMAT).strftime(
                TIME_FORMAT) == args.server_time
        except ValueError:
            ok = False
        if not ok:
            p.error("--server-time: YYYY-MM-DD/HH:MM:SS")
    # Absolute, so the app finds caFile wherever it runs.
    args.dir = args.dir.resolve()
    args.icons = args.icons.resolve()
    args.state = (args.state or args.dir / "state.json").resolve()
    args.settings = (args.settings or args.dir / "settings.json").resolve()
    args.log = (args.log or args.dir / "requests.jsonl").resolve()
    return args


def server_time(fixed):
    def handle(request):
        if request.path != "/time":
            return web.text_reply(404, "not found")
        if request.method not in ("GET", "HEAD"):
            return web.text_reply(405, "method not allowed")
        value = fixed or log.now_utc().strftime(TIME_FORMAT)
        return web.text_reply(200, value, time=value)

    return handle


class Counter:
    """Counts visits to any path and answers the count."""

    def __init__(self):
        self._count = 0
        self._lock = threading.Lock()

    def __call__(self, request):
        if request.method not in ("GET", "HEAD"):
            return web.text_reply(405, "method not allowed")
        with self._lock:
            self._count += 1
            count = self._count
        return web.text_reply(200, f"{count}\n", count=count,
                              referer=request.headers.get("Referer"),
                              userAgent=request.headers.get("User-Agent"))


def write_json(path, doc):
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(json.dumps(doc, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    os.replace(tmp, path)  # readers see the whole file or none


class Stack:
    def __init__(self, args):
        self.args = args
        args.dir.mkdir(parents=True, exist_ok=True)
        args.state.unlink(missing_ok=True)  # nobody may mistake the last run's for this one's
        self.web_settings = args.settings.with_name(args.settings.stem + "-web.json")
        bodies = args.dir / "bodies"
        bodies.mkdir(exist_ok=True)
        for old in bodies.iterdir():
            if re.match(r"^\d{4}-\w+\.\w+$", old.name):
                old.unlink()
        names = {"server": certs.STACK_NAMES}
        if args.mail_tls == "other-name":
            names["other"] = f"DNS:{OTHER_HOST}"
        ca, made = certs.make(args.dir / "tls", names)
        self.ca = str(ca)
        self.tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.tls.load_cert_chain(*made["server"])
        self.mail_tls = None
        if args.mail_tls == "starttls":
            self.mail_tls = self.tls
        elif args.mail_tls == "other-name":
            self.mail_tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            self.mail_tls.load_cert_chain(*made["other"])
        self.log = log.RequestLog(args.log, bodies, echo=not args.quiet)

        self.analytics_key = "phc_" + secrets.token_hex(20)
        public_key = secrets.token_hex(16)
        self.mail = {"host": "127.0.0.1", "port": None, "username": MAIL_USER,
                     "password": secrets.token_urlsafe(18), "from": "clicker@zorbel.example",
                     "feedbackTo": "feedback@zorbel.example"}
        self.feed = feed.Feed(args.package_id, args.icons, args.feed_entries, args.feed_status)
        http_tls = self.tls if args.https else None
        self.http = {name: web.Server(name, handle, self.log, http_tls) for name, handle in [
            ("feed", self.feed),
            ("serverTime", server_time(args.server_time)),
            ("appCounter", Counter()),
            ("visitorCounter", Counter()),
            ("analytics", analytics.Analytics(self.analytics_key)),
            ("crash", crash.Crash(public_key, CRASH_PROJECT)),
            ("mailRelay", relay.Relay(self.mail, self.ca)),
        ]}
        crash_server = self.http["crash"]
        scheme = "https" if args.https else "http"
        self.crash = {"dsn": f"{scheme}://{public_key}@127.0.0.1:{crash_server.port}/"
                             f"{CRASH_PROJECT}",
                      "publicKey": public_key, "project": CRASH_PROJECT}
        self.feed.base_url = self.http["feed"].url(feed.BASE_PATH)
        self.urls = {
            "feedBase": self.feed.base_url,
            "feed": f"{self.feed.base_url}{args.package_id}.json",
            "serverTime": self.http["serverTime"].url("/time"),
            "appCounter": self.http["appCounter"].url(f"/count/{args.package_id}"),
            # Configured for the warning's sake only: the app never visits it.
            "iosCounter": self.http["appCounter"].url(f"/count/ios/{args.package_id}"),
            "visitorCounter": self.http["visitorCounter"].url("/widget"),
            "analytics": self.http["analytics"].url(),
            "analyticsBatch": self.http["analytics"].url("/batch/"),
            "crashEnvelope": crash_server.url(f"/api/{CRASH_PROJECT}/envelope/"),
            "mailRelay": self.http["mailRelay"].url("/mail"),
        }

    def _mail_event(self, event):
        if event["event"] == "auth":
            self.log.write("smtp", "AUTH", None, 235 if event["success"] else 535,
                           {k: event[k] for k in ("mechanism", "login", "success", "tls")})
            return
        body_file = self.log.save_body("smtp", ".eml", event["data"])
        parsed = event["parsed"]
        summary = {"mailFrom": event["mail_from"], "rcptTos": event["rcpt_tos"],
                   "tls": event["tls"], "authenticated": event["authenticated"],
                   **{k: parsed.get(k) for k in ("subject", "from", "to", "body", "defects")}}
        self.log.write("smtp", "DATA", None, 250, summary, body_file=body_file)

    def state(self):
        return {
            "pid": os.getpid(),
            "dir": str(self.args.dir),
            "settings": str(self.args.settings),
            "webSettings": str(self.web_settings),
            "log": str(self.args.log),
            "bodies": str(self.log.bodies),
            "ca": self.ca,
            "content": str(self.content),
            "packageId": self.args.package_id,
            "urls": self.urls,
            "feed": {"entries": self.feed.count, "status": self.feed.status,
                     "document": self.feed.document()},
            "analyticsKey": self.analytics_key,
            "crash": self.crash,
            "mail": {**self.mail, "tls": self.args.mail_tls},
        }

    async def run(self, parent):
        loop = asyncio.get_running_loop()
        stop = asyncio.Event()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            loop.add_signal_handler(sig, stop.set)
        for server in self.http.values():
            server.start()
        mail_server = await smtp.start(loop, self._mail_event, self.mail["username"],
                                       self.mail["password"], self.mail_tls, hostname="localhost")
        self.mail["port"] = mail_server.sockets[0].getsockname()[1]

        self.content = content.write_overlay(REPO / "content", self.args.dir / "content",
                                             self.urls["appCounter"], self.urls["iosCounter"])
        write_json(self.args.settings, settings.deployment_settings(self))
        write_json(self.web_settings, settings.web_deployment_settings(self))
        write_json(self.args.state, self.state())
        width = max(map(len, self.urls))
        print("local services ready on 127.0.0.1:\n" +
              "".join(f"  {name:<{width}}  {url}\n" for name, url in self.urls.items()) +
              f"  {'smtp':<{width}}  {self.mail['host']}:{self.mail['port']} "
              f"({self.args.mail_tls}), "
              f"user {self.mail['username']}\n"
              f"  settings {self.args.settings}\n  web      {self.web_settings}\n"
              f"  state    {self.args.state}\n"
              f"  log      {self.args.log}", file=sys.stderr, flush=True)

        async with mail_server:
            # Nobody may be left to stop us (a test or ./run that died); notice being orphaned.
            while not stop.is_set() and os.getppid() == parent:
                try:
                    await asyncio.wait_for(stop.wait(), 0.2)
                except asyncio.TimeoutError:
                    pass
        stoppers = [threading.Thread(target=s.stop) for s in self.http.values()]
        for t in stoppers:
            t.start()
        for t in stoppers:
            t.join()
        self.log.close()
        self.args.state.unlink(missing_ok=True)  # it describes a running stack


def main(argv=None):
    parent = os.getppid()  # before anything slow, so a parent that leaves early is noticed
    args = parse_options(sys.argv[1:] if argv is None else argv)
    missing = feed.missing_icons(args.icons, args.feed_entries)
    if missing:
        print(f"serve.py: no promo icons at {args.icons} (missing {', '.join(missing)}); "
              "build the content first: cmake --build --preset release", file=sys.stderr)
        return 1
    try:
        stack = Stack(args)
    except (OSError, RuntimeError) as e:
        print(f"serve.py: {e}", file=sys.stderr)
        return 1
    asyncio.run(stack.run(parent))
    return 0


if __name__ == "__main__":
    sys.exit(main())
