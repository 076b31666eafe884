"""The mail relay: POST /mail with the message as JSON parts, sent on over SMTP with STARTTLS and
the stack's own account, which never leaves the stack (a browser can hold no mail secret).

  {"messageId": "<id@host>", "from": {"address", "name"}, "to": [{"address", "name"}, ...],
   "subject": "...", "text": "..."}

Answers 202 {"id": messageId} once the SMTP server took the message; 400 for a document that is
not such a message (a field missing or of the wrong type, a line break or other control character
in a header field, an address that is no plain mailbox), 403 for a recipient other than the
account's feedback addresses (no open relay), 413 over MAX_BYTES, 415 for a body that is not JSON,
502 when the SMTP server could not be reached or refused it. The mail goes from the account's
address; a different sender's address becomes its Reply-To.
"""

import email.message
import email.policy
import email.utils
import json
import re
import smtplib
import ssl

from .web import json_reply, text_reply

MAX_BYTES = 64 * 1024
ADDRESS = re.compile(r"^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9.-]+$")
MESSAGE_ID = re.compile(r"^<[!-;=?-~]+@[!-;=?-~]+>$")
CONTROL = re.compile(r"[\x00-\x1f\x7f]")


class _Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def _header_text(doc, key, what=None):
    value = doc.get(key) if isinstance(doc, dict) else None
    what = what or key
    if not isinstance(value, str):
        raise _Refused(400, f"{what}: a string is required")
    if CONTROL.search(value):
        raise _Refused(400, f"{what}: no line breaks or control characters in a header field")
    return value


def _mailbox(doc, what):
    if not isinstance(doc, dict):
        raise _Refused(400, f"{what}: an object with an address is required")
    address = _header_text(doc, "address", f"{what}.address")
    if not ADDRESS.match(address):
        raise _Refused(400, f"{what}.address: not a plain mailbox")
    name = _header_text(doc, "name", f"{what}.name") if "name" in doc else ""
    return name, address


def parse(request):
    """The message's parts from the request; raises _Refused."""
    content_type = request.headers.get("Content-Type", "").split(";")[0].strip().lower()
    if content_type != "application/json":
        raise _Refused(415, "the message goes as application/json")
    if len(request.body) > MAX_BYTES:
        raise _Refused(413, f"a message is at most {MAX_BYTES} bytes")
    try:
        doc = json.loads(request.body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise _Refused(400, "the body is not a JSON document")
    if not isinstance(doc, dict):
        raise _Refused(400, "the body is not a JSON object")
    message_id = _header_text(doc, "messageId")
    if not MESSAGE_ID.match(message_id):
        raise _Refused(400, "messageId: not <id@host>")
    to = doc.get("to")
    if not isinstance(to, list) or not to:
        raise _Refused(400, "to: a list of at least one mailbox is required")
    text = doc.get("text")
    if not isinstance(text, str):
        raise _Refused(400, "text: a string is required")
    return {"messageId": message_id, "from": _mailbox(doc.get("from"), "from"),
            "to": [_mailbox(box, f"to[{i}]") for i, box in enumerate(to)],
            "subject": _header_text(doc, "subject"), "text": text}


class Relay:
    """`account` is the stack's mail dict (host, port, username, password, from, feedbackTo),
    read at each request: the SMTP server's port is known only once it listens."""

    def __init__(self, account, ca_file):
        self._account = account
        self._ca_file = ca_file

    def _compose(self, parts):
        account = self._account
        msg = email.message.EmailMessage(policy=email.policy.SMTP)
        name, address = parts["from"]
        msg["From"] = email.utils.formataddr((name, account["from"]))
        if address.lower() != account["from"].lower():
            msg["Reply-To"] = email.utils.formataddr((name, address))
        msg["To"] = ", ".join(email.utils.formataddr(box) for box in parts["to"])
        msg["Subject"] = parts["subject"]
        msg["Date"] = email.utils.formatdate(usegmt=True)
        msg["Message-ID"] = parts["messageId"]
        msg.set_content(parts["text"], charset="utf-8", cte="quoted-printable")
        return msg

    def _send(self, msg, recipients):
        account = self._account
        tls = ssl.create_default_context(cafile=self._ca_file)
        with smtplib.SMTP(account["host"], account["port"], timeout=20) as smtp:
            smtp.starttls(context=tls)
            smtp.login(account["username"], account["password"])
            smtp.send_message(msg, from_addr=account["from"], to_addrs=recipients)

    def __call__(self, request):
        if request.path != "/mail":
            return text_reply(404, "not found")
        if request.method != "POST":
            return text_reply(405, "method not allowed")
        try:
            parts = parse(request)
            allowed = {a.strip().lower() for a in self._account["feedbackTo"].split(",")}
            recipients = [address for _, address in parts["to"]]
            if any(address.lower() not in allowed for address in recipients):
                raise _Refused(403, "the relay sends to the feedback addresses only")
        except _Refused as refused:
            return text_reply(refused.status, str(refused), refused=str(refused))
        try:
            self._send(self._compose(parts), recipients)
        except (OSError, smtplib.SMTPException, ssl.SSLError) as e:
            return text_reply(502, "the mail server did not take the message",
                              messageId=parts["messageId"], error=repr(e))
        return json_reply(202, {"id": parts["messageId"]}, messageId=parts["messageId"],
                          to=recipients, subject=parts["subject"])
