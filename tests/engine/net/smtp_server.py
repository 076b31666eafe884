"""SMTP server for the mail client tests, built on Debian's aiosmtpd.

Listens on 127.0.0.1 on a free port and writes that port to --port-file once it accepts
connections. Every AUTH attempt and every delivered message is appended to --record as one JSON
line, flushed before the client gets its reply, so a stopped server has recorded everything.

With --cert/--key the server offers STARTTLS and requires it before AUTH and mail. Without them it
is deliberately careless: it offers AUTH in plain text and takes mail from anyone, so any client
that would talk to it without TLS shows up in the record.
"""

import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def write(self, **event):
        self._file.write(json.dumps(event) + "\n")
        self._file.flush()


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
    except Exception as e:  # the test reports it; the server keeps serving
        return {"defects": [f"unparsable: {e!r}"]}


class Handler:
    def __init__(self, recorder):
        self._recorder = recorder

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content
        self._recorder.write(
            event="message",
            tls=session.ssl is not None,
            authenticated=bool(session.authenticated),
            mail_from=envelope.mail_from,
            rcpt_tos=envelope.rcpt_tos,
            data_hex=data.hex(),
            parsed=parse_message(data),
        )
        return "250 OK"


def make_authenticator(recorder, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login == user.encode()
            and auth_data.password == password.encode()
        )
        login = auth_data.login.decode(errors="replace") if isinstance(auth_data, LoginPassword) else ""
        recorder.write(event="auth", mechanism=mechanism, login=login, success=ok,
                       tls=session.ssl is not None)
        return AuthResult(success=ok, handled=False)

    return authenticate


async def serve(args):
    recorder = Recorder(args.record)
    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()

    def factory():
        return SMTP(
            Handler(recorder),
            hostname="mail.test",
            tls_context=tls,
            require_starttls=tls is not None,
            auth_required=tls is not None,
            auth_require_tls=tls is not None,
            authenticator=make_authenticator(recorder, args.user, args.password),
            timeout=30,
            loop=loop,
        )

    server = await loop.create_server(factory, host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as out:
        out.write(f"{port}\n")
    os.replace(tmp, args.port_file)
    parent = os.getppid()
    async with server:
        # A test that crashed cannot stop us; notice being orphaned and leave.
        while os.getppid() == parent:
            await asyncio.sleep(0.2)


def main():
    # aiosmtpd warns about its own deprecated attributes on every login; keep real errors only.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
