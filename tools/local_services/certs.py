"""A certificate authority made at start and a server certificate for 127.0.0.1 and localhost,
with the openssl command line. Nothing but the app (through caFile) and the tests trusts the CA."""

import shutil
import subprocess
from pathlib import Path

DAYS = "7"


def _openssl(*args):
    program = shutil.which("openssl") or "/usr/bin/openssl"
    done = subprocess.run([program, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed:\n{done.stderr}")


def make(folder):
    """Writes ca.pem, server.pem and server.key into `folder`; returns their paths."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    ca, ca_key = folder / "ca.pem", folder / "ca.key"
    cert, key, csr = folder / "server.pem", folder / "server.key", folder / "server.csr"
    ext = folder / "server.ext"
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", str(ca_key), "-out", str(ca), "-days", DAYS,
             "-subj", "/CN=Zorbel Local Services CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    ext.write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                   "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    _openssl("req", *ec, "-keyout", str(key), "-out", str(csr), "-subj", "/CN=127.0.0.1")
    _openssl("x509", "-req", "-in", str(csr), "-CA", str(ca), "-CAkey", str(ca_key),
             "-days", DAYS, "-extfile", str(ext), "-out", str(cert))
    # The CA signs this one certificate only; without its key nothing else can be made to pass.
    for leftover in (ca_key, csr, ext):
        leftover.unlink()
    for old_serial in folder.glob("*.srl"):
        old_serial.unlink()
    return ca, cert, key
