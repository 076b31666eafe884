"""The local service stack (tools/local_services/serve.py) over real HTTP and SMTP: each service
answers as the app's clients expect and refuses what the real service would, every request lands
in the log, the settings file points at all of them, and the stack stops when told or orphaned.

Run by CTest: /usr/bin/python3 -I local_services_test.py --icons <generated content>/promo
"""

import argparse
import base64
import datetime
import email
import email.policy
import gzip
import json
import os
import signal
import smtplib
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import uuid
from email.message import EmailMessage
from pathlib import Path
from urllib.parse import urlsplit

REPO = Path(__file__).resolve().parents[2]
SERVE = REPO / "tools" / "local_services" / "serve.py"
ICONS = None  # from the command line
NEW_SETTINGS_KEYS = {"analyticsKey", "crashReportDsn", "visitorCounterUrl", "telemetryEnabled"}


class Stack:
    def __init__(self, *options):
        self._tmp = tempfile.TemporaryDirectory(prefix="local-services-test-")
        self.dir = Path(self._tmp.name)
        self._stderr = open(self.dir / "stderr.txt", "w+")
        self.process = subprocess.Popen(
            [sys.executable, "-I", str(SERVE), "--dir", str(self.dir), "--icons", str(ICONS),
             "--quiet", *options], stdout=subprocess.DEVNULL, stderr=self._stderr)
        deadline = time.monotonic() + 15
        while not (self.dir / "state.json").exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the stack did not start:\n{self.stderr()}")
            time.sleep(0.02)
        self.state = json.loads((self.dir / "state.json").read_text())
        self.settings = json.loads(Path(self.state["settings"]).read_text())

    def stderr(self):
        self._stderr.seek(0)
        return self._stderr.read()

    def log(self, service=None):
        lines = Path(self.state["log"]).read_text(encoding="utf-8").splitlines()
        records = [json.loads(line) for line in lines]
        return [r for r in records if service is None or r["service"] == service]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(5)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self._stderr.close()
            self._tmp.cleanup()


def fetch(url, data=None, headers=None, ca=None, method=None):
    request = urllib.request.Request(url, data=data, headers=headers or {}, method=method)
    # No proxy from the environment: everything stays on 127.0.0.1.
    handlers = [urllib.request.ProxyHandler({})]
    if ca:
        handlers.append(urllib.request.HTTPSHandler(
            context=ssl.create_default_context(cafile=ca)))
    try:
        with urllib.request.build_opener(*handlers).open(request, timeout=5) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def envelope_url(dsn):
    parts = urlsplit(dsn)
    return (f"{parts.scheme}://{parts.hostname}:{parts.port}/api{parts.path}/envelope/",
            parts.username)


def sentry_auth(key):
    return f"Sentry sentry_version=7, sentry_key={key}, sentry_client=zorbel-clicker/0.1.0"


def posthog_batch(key, events):
    return json.dumps({"api_key": key, "batch": events}).encode()


def an_event(name="app_open", **extra):
    return {"event": name, "distinct_id": "device-1", "timestamp": "2024-05-06T07:08:09.123Z",
            "properties": {"screen": "main", **extra}}


def envelope(event_id, event, attachment=None, lengths=True):
    lines = [json.dumps({"event_id": event_id, "sent_at": "2024-05-06T07:08:09Z",
                         "sdk": {"name": "zorbel.native", "version": "0.1.0"}}).encode()]
    payload = json.dumps(event).encode()
    lines += [json.dumps({"type": "event", **({"length": len(payload)} if lengths else {})})
              .encode(), payload]
    if attachment is not None:
        lines += [json.dumps({"type": "attachment", "length": len(attachment),
                              "filename": "log.txt"}).encode(), attachment]
    return b"\n".join(lines) + b"\n"


def running(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def auth_plain(user, password):
    return base64.b64encode(f"\0{user}\0{password}".encode()).decode()


class Services(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = Stack()
        cls.state = cls.stack.state

    @classmethod
    def tearDownClass(cls):
        cls.stack.stop()

    # The app's view: only the settings file and the password from the environment.
    def test_settings_point_at_every_service(self):
        settings = self.stack.settings
        content = json.loads((REPO / "content" / "settings.json").read_text())
        self.assertLessEqual(set(settings), set(content) | NEW_SETTINGS_KEYS)
        self.assertLessEqual(NEW_SETTINGS_KEYS, set(settings))
        self.assertLessEqual(set(settings["mail"]), set(content["mail"]) - {"password"})
        password = self.state["mail"]["password"]
        self.assertNotIn(password, Path(self.state["settings"]).read_text())
        self.assertIs(settings["telemetryEnabled"], True)
        self.assertEqual(settings["caFile"], self.state["ca"])

        base = settings["crossPromotionFeedUrl"]
        self.assertTrue(base.endswith("/"))
        self.assertEqual(fetch(base + "com.zorbel.clicker.json")[0], 200)
        self.assertEqual(fetch(settings["serverTimeUrl"])[0], 200)
        self.assertEqual(fetch(settings["visitorCounterUrl"])[0], 200)
        status, _, _ = fetch(settings["analyticsUrl"] + "/batch/",
                             posthog_batch(settings["analyticsKey"], [an_event()]))
        self.assertEqual(status, 200)
        url, key = envelope_url(settings["crashReportDsn"])
        status, _, _ = fetch(url, envelope(uuid.uuid4().hex, {"level": "fatal"}),
                             {"X-Sentry-Auth": sentry_auth(key)})
        self.assertEqual(status, 200)
        mail = settings["mail"]
        with smtplib.SMTP(mail["host"], mail["port"], timeout=5) as smtp:
            smtp.starttls(context=ssl.create_default_context(cafile=settings["caFile"]))
            smtp.login(mail["username"], password)

        # The web build's: the relay instead of the account; a browser reads no CA file.
        web = json.loads(Path(self.state["webSettings"]).read_text())
        self.assertEqual({k: v for k, v in web.items() if k not in ("caFile", "mail")},
                         {k: v for k, v in settings.items() if k not in ("caFile", "mail")})
        self.assertNotIn("caFile", web)
        self.assertEqual(web["mail"], {"relayUrl": self.state["urls"]["mailRelay"],
                                       "from": mail["from"], "feedbackTo": mail["feedbackTo"]})

    def test_feed_lists_icons_it_serves(self):
        status, headers, body = fetch(self.state["urls"]["feed"])
        self.assertEqual(status, 200)
        self.assertEqual(headers.get_content_type(), "application/json")
        doc = json.loads(body.decode("utf-8"))
        self.assertEqual(list(doc), ["Items"])
        items = doc["Items"]
        self.assertEqual(len(items), 4)
        names = [item["name"] for item in items]
        self.assertEqual(len(set(names)), len(names))
        # Names outside ASCII travel as UTF-8, not as \u escapes.
        self.assertTrue(any(name.encode("utf-8") in body for name in names if not name.isascii()))
        icons = []
        for item in items:
            self.assertEqual(set(item), {"icon", "link", "name"})
            self.assertTrue(item["link"].startswith("https://"), item["link"])
            status, headers, icon = fetch(item["icon"])
            self.assertEqual((status, headers.get_content_type()), (200, "image/png"), item)
            self.assertEqual(png_size(icon), (256, 256))
            icons.append(icon)
        self.assertEqual(len(set(icons)), len(icons), "every app has an icon of its own")

        base = self.stack.settings["crossPromotionFeedUrl"]
        for path in ["com.other.app.json", "icons/app_9.png", "icons/../../state.json",
                     "icons/..%2Fsettings.json"]:
            self.assertEqual(fetch(base + path)[0], 404, path)

        logged = self.stack.log("feed")
        self.assertIn({"feed": "com.zorbel.clicker.json", "items": 4},
                      [r["summary"] for r in logged])
        self.assertLessEqual({"app_1.png", "app_4.png"},
                             {r["summary"].get("icon") for r in logged})

    def test_server_time_is_utc_now(self):
        status, headers, body = fetch(self.state["urls"]["serverTime"])
        self.assertEqual((status, headers.get_content_type()), (200, "text/plain"))
        text = body.decode()
        self.assertRegex(text, r"^\d{4}-\d{2}-\d{2}/\d{2}:\d{2}:\d{2}$")
        told = datetime.datetime.strptime(text, "%Y-%m-%d/%H:%M:%S").replace(
            tzinfo=datetime.timezone.utc)
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertLess(abs((now - told).total_seconds()), 5)

    def test_counters_answer_and_log_who_asked(self):
        headers = {"Referer": "https://zorbel.example/clicker", "User-Agent": "ZorbelClicker/0.1"}
        for service in ("appCounter", "visitorCounter"):
            with self.subTest(service):
                self.assertEqual(fetch(self.state["urls"][service], headers=headers)[0], 200)
                summary = self.stack.log(service)[-1]["summary"]
                self.assertEqual((summary["referer"], summary["userAgent"]),
                                 (headers["Referer"], headers["User-Agent"]))

    def test_analytics_takes_batches_with_the_project_key(self):
        url, key = self.state["urls"]["analyticsBatch"], self.state["analyticsKey"]
        good = posthog_batch(key, [an_event(), an_event("sound_chosen", sound="clack")])
        cases = [
            ("plain", good, {}, 200),
            ("gzip", gzip.compress(good), {"Content-Encoding": "gzip"}, 200),
            ("wrong key", posthog_batch("phc_someone_else", [an_event()]), {}, 401),
            ("no key", json.dumps({"batch": [an_event()]}).encode(), {}, 401),
            ("not JSON", b'{"api_key": ', {}, 400),
            ("no event", posthog_batch(key, []), {}, 400),
            ("no distinct_id", posthog_batch(key, [{"event": "app_open"}]), {}, 400),
            ("bad timestamp", posthog_batch(key, [an_event() | {"timestamp": "yesterday"}]), {},
             400),
        ]
        before = len(self.stack.log("analytics"))
        for name, body, headers, want in cases:
            with self.subTest(name):
                status, _, reply = fetch(url, body, {"Content-Type": "application/json",
                                                     **headers})
                self.assertEqual(status, want, reply)
                if want == 200:
                    self.assertEqual(json.loads(reply), {"status": 1})
        logged = self.stack.log("analytics")[before:]
        self.assertEqual([r["status"] for r in logged], [c[3] for c in cases])
        unzipped = logged[1]
        self.assertEqual([e["event"] for e in unzipped["summary"]["events"]],
                         ["app_open", "sound_chosen"])
        self.assertEqual(unzipped["summary"]["compression"], "gzip")
        self.assertEqual(Path(unzipped["bodyFile"]).read_bytes(), good)

    def test_crash_envelopes_need_the_public_key(self):
        url, key = self.state["urls"]["crashEnvelope"], self.state["crash"]["publicKey"]
        event_id = uuid.uuid4().hex
        crash = {"event_id": event_id, "level": "fatal", "platform": "native",
                 "release": "zorbel-clicker@0.1.0",
                 "exception": {"values": [{"type": "SIGSEGV", "value": "Segfault",
                                           "stacktrace": {"frames": [{}, {}, {}]}}]}}
        # Newlines inside a payload with a length belong to the payload.
        full = envelope(event_id, crash, attachment=b"line one\nline two\n")
        cases = [
            ("accepted", full, sentry_auth(key), 200),
            ("lengths implied, no final newline",
             envelope(event_id, crash, lengths=False).rstrip(b"\n"), sentry_auth(key), 200),
            ("wrong key", full, sentry_auth("0" * 32), 403),
            ("no credentials", full, None, 401),
            ("cut short", full[:-12], sentry_auth(key), 400),
        ]
        before = len(self.stack.log("crash"))
        for name, body, auth, want in cases:
            with self.subTest(name):
                headers = {"Content-Type": "application/x-sentry-envelope"}
                if auth:
                    headers["X-Sentry-Auth"] = auth
                status, _, reply = fetch(url, body, headers)
                self.assertEqual(status, want, reply)
                self.assertEqual(json.loads(reply).get("id"), event_id if want == 200 else None)
        logged = self.stack.log("crash")[before:]
        self.assertEqual([r["status"] for r in logged], [c[3] for c in cases])
        items = logged[0]["summary"]["items"]
        self.assertEqual([(i["type"], i["length"]) for i in items],
                         [("event", len(json.dumps(crash))), ("attachment", 18)])
        self.assertEqual(items[0]["event"]["exception"],
                         [{"type": "SIGSEGV", "value": "Segfault", "frames": 3}])
        self.assertEqual(items[0]["event"]["level"], "fatal")

    def test_mail_needs_starttls_before_auth(self):
        mail = self.state["mail"]
        message = EmailMessage()
        message["From"] = mail["from"]
        message["To"] = mail["feedbackTo"]
        message["Subject"] = "Feedback: der Klick ist zu leise 🐶"
        message.set_content("Bello hört ihn kaum.\n")
        before = len(self.stack.log("smtp"))
        with smtplib.SMTP(mail["host"], mail["port"], timeout=5) as smtp:
            smtp.ehlo()
            code, _ = smtp.docmd("AUTH", "PLAIN " + auth_plain(mail["username"],
                                                                 mail["password"]))
            self.assertEqual(code, 530, "AUTH taken in plain text")
            smtp.starttls(context=ssl.create_default_context(cafile=self.state["ca"]))
            with self.assertRaises(smtplib.SMTPAuthenticationError):
                smtp.login(mail["username"], "not the password")
            smtp.login(mail["username"], mail["password"])
            smtp.send_message(message)
        logged = self.stack.log("smtp")[before:]
        # smtplib tries each mechanism the server offers before giving up on a password.
        steps = [(r["method"], r["status"]) for r in logged]
        self.assertEqual(steps[-2:], [("AUTH", 235), ("DATA", 250)])
        self.assertTrue(steps[:-2] and set(steps[:-2]) == {("AUTH", 535)}, steps)
        delivered = logged[-1]["summary"]
        self.assertEqual(delivered["subject"], message["Subject"])
        self.assertEqual(delivered["rcptTos"], [mail["feedbackTo"]])
        self.assertEqual(delivered["body"], "Bello hört ihn kaum.\n")
        self.assertTrue(delivered["tls"] and delivered["authenticated"])
        self.assertNotIn(mail["password"], Path(self.state["log"]).read_text(encoding="utf-8"))

    # A page of another origin (the web build) preflights what it sends and reads the answers.
    def test_every_service_answers_a_page_of_another_origin(self):
        urls, origin = self.state["urls"], "http://127.0.0.1:8080"
        url, key = envelope_url(self.stack.settings["crashReportDsn"])
        icon = json.loads(fetch(urls["feed"])[2])["Items"][0]["icon"]
        json_type = {"Content-Type": "application/json"}
        cases = [  # service, url, method, body, headers of the real request, its status
            ("feed", urls["feed"], "GET", None, {}, 200),
            ("feed", icon, "GET", None, {}, 200),
            ("serverTime", urls["serverTime"], "GET", None, {}, 200),
            ("appCounter", urls["appCounter"], "GET", None, {}, 200),
            ("visitorCounter", urls["visitorCounter"], "GET", None, {}, 200),
            ("analytics", urls["analyticsBatch"], "POST",
             gzip.compress(posthog_batch(self.state["analyticsKey"], [an_event()])),
             {**json_type, "Content-Encoding": "gzip"}, 200),
            ("crash", url, "POST", envelope(uuid.uuid4().hex, {"level": "fatal"}),
             {"Content-Type": "application/x-sentry-envelope", "X-Sentry-Auth": sentry_auth(key)},
             200),
            ("mailRelay", urls["mailRelay"], "POST", b"{}", json_type, 400),
        ]
        for service, url, method, body, headers, expected in cases:
            with self.subTest(service=service, url=url):
                asked = ", ".join(headers)
                status, answer, _ = fetch(url, headers={
                    "Origin": origin, "Access-Control-Request-Method": method,
                    **({"Access-Control-Request-Headers": asked} if asked else {})},
                    method="OPTIONS")
                self.assertEqual(status, 204)
                self.assertEqual(answer["Access-Control-Allow-Origin"], origin)
                self.assertIn(method, answer["Access-Control-Allow-Methods"].split(", "))
                allowed = answer["Access-Control-Allow-Headers"].lower().split(", ")
                self.assertLessEqual({"content-type", "authorization"}, set(allowed))
                self.assertLessEqual({h.lower() for h in headers}, set(allowed))

                status, answer, _ = fetch(url, body, {"Origin": origin, **headers}, method=method)
                self.assertEqual(status, expected)
                self.assertEqual(answer["Access-Control-Allow-Origin"], origin)
                self.assertEqual(answer["Cross-Origin-Resource-Policy"], "cross-origin")
                self.assertIn("Retry-After", answer["Access-Control-Expose-Headers"])
                self.assertEqual(fetch(url, body, headers, method=method)[1][
                    "Access-Control-Allow-Origin"], "*", "no Origin, any origin")

    def relay(self, doc, content_type="application/json"):
        body = doc if isinstance(doc, bytes) else json.dumps(doc).encode()
        return fetch(self.state["urls"]["mailRelay"], body, {"Content-Type": content_type})

    def relay_message(self, **changes):
        mail = self.state["mail"]
        doc = {"messageId": f"<{uuid.uuid4().hex}@zorbel.example>",
               "from": {"address": "trainer@example.org", "name": "Zoë Trainer"},
               "to": [{"address": mail["feedbackTo"], "name": "Feedback"}],
               "subject": "Feedback: der Klick ist zu leise 🐶", "text": "Bello hört ihn kaum.\n"}
        doc.update(changes)
        return {k: v for k, v in doc.items() if v is not None}

    def test_the_relay_sends_on_with_the_stacks_account(self):
        mail = self.state["mail"]
        doc = self.relay_message()
        before = len(self.stack.log("smtp"))
        status, _, body = self.relay(doc)
        self.assertEqual((status, json.loads(body)), (202, {"id": doc["messageId"]}))
        logged = self.stack.log("smtp")[before:]
        self.assertEqual([(r["method"], r["status"]) for r in logged][-2:],
                         [("AUTH", 235), ("DATA", 250)])
        delivered = logged[-1]["summary"]
        self.assertTrue(delivered["tls"] and delivered["authenticated"])
        self.assertEqual((delivered["mailFrom"], delivered["rcptTos"]),
                         (mail["from"], [mail["feedbackTo"]]))
        self.assertEqual(delivered["from"], [["Zoë Trainer", mail["from"]]])
        self.assertEqual(delivered["to"], [["Feedback", mail["feedbackTo"]]])
        self.assertEqual((delivered["subject"], delivered["body"], delivered["defects"]),
                         (doc["subject"], doc["text"], []))
        sent = email.message_from_bytes(Path(logged[-1]["bodyFile"]).read_bytes(),
                                        policy=email.policy.default)
        self.assertEqual(str(sent["Reply-To"]), "Zoë Trainer <trainer@example.org>")
        self.assertEqual(sent["Message-ID"], doc["messageId"])

    def test_the_relay_refuses_what_it_would_not_send_as_given(self):
        to = self.state["mail"]["feedbackTo"]
        cases = [  # name, body, content type, status, a word of the answer
            ("missing subject", self.relay_message(subject=None), None, 400, "subject"),
            ("missing to", self.relay_message(to=None), None, 400, "to"),
            ("empty to", self.relay_message(to=[]), None, 400, "to"),
            ("text not a string", self.relay_message(text=7), None, 400, "text"),
            ("CR/LF in subject", self.relay_message(subject="Hi\r\nBcc: all@example.com"), None,
             400, "line breaks"),
            ("LF in a name", self.relay_message(to=[{"address": to, "name": "x\nBcc: y"}]), None,
             400, "to[0].name"),
            ("CR in the message id", self.relay_message(messageId="<a\r@b>"), None, 400,
             "messageId"),
            ("not a mailbox", self.relay_message(to=[{"address": "x@y>, z@w"}]), None, 400,
             "mailbox"),
            ("another recipient", self.relay_message(to=[{"address": "anyone@example.com"}]),
             None, 403, "feedback"),
            ("too large", self.relay_message(text="x" * (64 * 1024)), None, 413, "bytes"),
            ("not JSON", b"to=me", "application/x-www-form-urlencoded", 415, "json"),
            ("broken JSON", b'{"to": [', None, 400, "JSON"),
        ]
        before = len(self.stack.log("smtp"))
        for name, doc, content_type, status, word in cases:
            with self.subTest(name):
                got, _, body = self.relay(doc, content_type or "application/json")
                self.assertEqual(got, status, body)
                self.assertIn(word, body.decode())
        self.assertEqual(self.stack.log("smtp")[before:], [], "something went out")


class Options(unittest.TestCase):
    def test_https_fixed_time_and_a_shorter_feed(self):
        stack = Stack("--https", "--feed-entries", "2", "--server-time", "2030-01-02/03:04:05")
        try:
            ca, urls = stack.state["ca"], stack.state["urls"]
            self.assertTrue(all(u.startswith("https://127.0.0.1:") for u in urls.values()), urls)
            self.assertTrue(stack.settings["crashReportDsn"].startswith("https://"))
            status, _, body = fetch(urls["feed"], ca=ca)
            items = json.loads(body)["Items"]
            self.assertEqual((status, len(items)), (200, 2))
            self.assertEqual(fetch(items[1]["icon"], ca=ca)[0], 200)
            self.assertEqual(fetch(urls["serverTime"], ca=ca)[2], b"2030-01-02/03:04:05")
            # The certificate also names localhost.
            port = urlsplit(urls["serverTime"]).port
            context = ssl.create_default_context(cafile=ca)
            with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
                with context.wrap_socket(raw, server_hostname="localhost"):
                    pass
        finally:
            stack.stop()


    def test_mail_without_tls_or_on_another_hosts_certificate(self):
        for tls in ("none", "other-name"):
            stack = Stack("--mail-tls", tls)
            try:
                mail = stack.state["mail"]
                self.assertEqual(mail["tls"], tls)
                with smtplib.SMTP(mail["host"], mail["port"], timeout=5) as smtp:
                    smtp.ehlo()
                    if tls == "none":
                        self.assertFalse(smtp.has_extn("starttls"))
                        self.assertTrue(smtp.has_extn("auth"), "careless on purpose")
                    else:
                        with self.assertRaises(ssl.SSLCertVerificationError):
                            smtp.starttls(context=ssl.create_default_context(
                                cafile=stack.state["ca"]))
                # The relay holds to STARTTLS with a verified certificate as the app does.
                doc = {"messageId": "<1@zorbel.example>", "from": {"address": mail["from"]},
                       "to": [{"address": mail["feedbackTo"]}], "subject": "s", "text": "t"}
                status, _, _ = fetch(stack.state["urls"]["mailRelay"], json.dumps(doc).encode(),
                                     {"Content-Type": "application/json"})
                self.assertEqual(status, 502)
                self.assertNotIn("DATA", [r["method"] for r in stack.log("smtp")])
            finally:
                stack.stop()


class Lifecycle(unittest.TestCase):
    def test_a_missing_feed_then_sigterm_stops_cleanly(self):
        stack = Stack("--feed-status", "404")
        self.assertEqual(fetch(stack.state["urls"]["feed"])[0], 404)
        self.assertEqual(fetch(stack.state["feed"]["document"]["Items"][0]["icon"])[0], 200)
        self.assertEqual(stack.stop(), 0)

    def test_an_orphaned_stack_leaves(self):
        with tempfile.TemporaryDirectory() as tmp:
            # The shell starts the stack in the background and exits once it is up.
            shell = subprocess.run(
                ["/bin/sh", "-c", '"$0" -I "$1" --dir "$2" --icons "$3" --quiet >/dev/null 2>&1 &'
                                  ' echo $!; while [ ! -f "$2/state.json" ]; do sleep 0.02; done',
                 sys.executable, str(SERVE), tmp, str(ICONS)],
                capture_output=True, text=True, check=True, timeout=15)
            pid = int(shell.stdout)
            deadline = time.monotonic() + 10
            while running(pid):
                if time.monotonic() > deadline:
                    os.kill(pid, signal.SIGKILL)
                    self.fail("the orphaned stack kept running")
                time.sleep(0.05)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--icons", required=True)
    args, rest = parser.parse_known_args()
    ICONS = args.icons
    unittest.main(argv=[sys.argv[0], *rest])
