"""A certificate authority made at start and the server certificates it signs (the stack's own for
127.0.0.1 and localhost), with the openssl command line. Nothing but the app (through caFile) and
the tests trusts the CA."""

import shutil
import subprocess
from pathlib import Path

DAYS = "7"


def _openssl(*args):
    program = shutil.which("openssl") or "/usr/bin/openssl"
    done = subprocess.run([program, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed:\n{done.stderr}")


STACK_NAMES = "IP:127.0.0.1,DNS:localhost"


def make(folder, certificates=None):
    """Writes ca.pem and, for each name -> subjectAltName of `certificates` (default: "server" for
    the stack's own names), NAME.pem and NAME.key into `folder`; returns the CA's path and
    {name: (certificate path, key path)}."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    certificates = certificates or {"server": STACK_NAMES}
    ca, ca_key = folder / "ca.pem", folder / "ca.key"
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", str(ca_key), "-out", str(ca), "-days", DAYS,
             "-subj", "/CN=Zorbel Local Services CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    made = {}
    for name, alt_names in certificates.items():
        cert, key = folder / f"{name}.pem", folder / f"{name}.key"
        csr, ext = folder / f"{name}.csr", folder / f"{name}.ext"
        ext.write_text(f"subjectAltName={alt_names}\n"
                       "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        _openssl("req", *ec, "-keyout", str(key), "-out", str(csr), "-subj", f"/CN={name}")
        _openssl("x509", "-req", "-in", str(csr), "-CA", str(ca), "-CAkey", str(ca_key),
                 "-days", DAYS, "-extfile", str(ext), "-out", str(cert))
        for leftover in (csr, ext):
            leftover.unlink()
        made[name] = (cert, key)
    # The CA signs these certificates only; without its key nothing else can be made to pass.
    ca_key.unlink()
    for old_serial in folder.glob("*.srl"):
        old_serial.unlink()
    return ca, made
