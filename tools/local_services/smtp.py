"""An SMTP submission server on Debian's aiosmtpd that reports every AUTH attempt and message.

Shared by the local service stack (serve.py) and the mail client tests
(tests/engine/net/smtp_server.py). `report(event)` is called with a dict before the client gets
its reply, so whatever the caller records is complete once a transfer has finished:

  {"event": "auth", "mechanism", "login", "success", "tls"}
  {"event": "message", "tls", "authenticated", "mail_from", "rcpt_tos", "data" (bytes), "parsed"}

With a TLS context the server offers STARTTLS and requires it before AUTH and mail. Without one it
is deliberately careless: it offers AUTH in plain text and takes mail from anyone, so a client that
would talk to it without TLS shows up in the record.
"""

import email
import email.policy
import logging

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def addresses(header):
    return [[a.display_name, a.addr_spec] for a in header.addresses] if header else []


# How a stock MIME reader sees the message: decoded subject, names and body.
def parse_message(data):
    try:
        msg = email.message_from_bytes(data, policy=email.policy.default)
        defects = [repr(d) for d in msg.defects]
        for name in ("from", "to", "subject"):
            if msg[name] is not None:
                defects += [f"{name}: {d!r}" for d in msg[name].defects]
        return {
            "subject": str(msg["subject"]),
            "from": addresses(msg["from"]),
            "to": addresses(msg["to"]),
            "body": msg.get_content().replace("\r\n", "\n"),
            "defects": defects,
        }
    except Exception as e:  # the reader reports it; the server keeps serving
        return {"defects": [f"unparsable: {e!r}"]}


class _Handler:
    def __init__(self, report):
        self._report = report

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content
        self._report({
            "event": "message",
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": data,
            "parsed": parse_message(data),
        })
        return "250 OK"


def _authenticator(report, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        is_login = isinstance(auth_data, LoginPassword)
        ok = (is_login and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        report({
            "event": "auth",
            "mechanism": mechanism,
            "login": auth_data.login.decode(errors="replace") if is_login else "",
            "success": ok,
            "tls": session.ssl is not None,
        })
        return AuthResult(success=ok, handled=False)

    return authenticate


async def start(loop, report, user, password, tls=None, hostname="mail.test"):
    """Listens on 127.0.0.1 on a free port; returns the asyncio server (its port: sockets[0])."""
    # aiosmtpd warns about its own deprecated attributes on every login; keep real errors only.
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    def factory():
        return SMTP(
            _Handler(report),
            hostname=hostname,
            tls_context=tls,
            require_starttls=tls is not None,
            auth_required=tls is not None,
            auth_require_tls=tls is not None,
            authenticator=_authenticator(report, user, password),
            timeout=30,
            loop=loop,
        )

    return await loop.create_server(factory, host="127.0.0.1", port=0)
