"""SMTP server for the mail client tests: tools/local_services/smtp.py behind a command line.

Listens on 127.0.0.1 on a free port and writes that port to --port-file once it accepts
connections. Every AUTH attempt and every delivered message is appended to --record as one JSON
line, flushed before the client gets its reply, so a stopped server has recorded everything.

With --cert/--key the server offers STARTTLS and requires it before AUTH and mail. Without them it
is deliberately careless: it offers AUTH in plain text and takes mail from anyone, so any client
that would talk to it without TLS shows up in the record.

With --hold N the port written is a front door that takes the first N connections and never says a
word on them (each recorded as {"event": "held"}), and passes every later one through to the
server: a server that stalls some sends and serves others.
"""

import argparse
import asyncio
import json
import os
import ssl
import sys
from pathlib import Path

# Run with -I, which leaves the script's own folders off the path.
sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tools"))
from local_services import smtp  # noqa: E402


class Recorder:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def __call__(self, event):
        if "data" in event:
            event = dict(event)
            event["data_hex"] = event.pop("data").hex()
        self._file.write(json.dumps(event) + "\n")
        self._file.flush()


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def front_door(record, held, port):
    """Holds the first `held` connections silent; passes the others through to `port`."""
    state = {"held": 0, "connections": []}

    async def connected(reader, writer):
        if state["held"] < held:
            state["held"] += 1
            state["connections"].append(writer)  # kept open, never answered
            record({"event": "held", "count": state["held"]})
            return
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", port)
        await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))

    return await asyncio.start_server(connected, host="127.0.0.1", port=0)


async def serve(args):
    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()
    record = Recorder(args.record)
    server = await smtp.start(loop, record, args.user, args.password, tls)
    port = server.sockets[0].getsockname()[1]
    if args.hold:
        front = await front_door(record, args.hold, port)
        port = front.sockets[0].getsockname()[1]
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--hold", type=int, default=0)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
