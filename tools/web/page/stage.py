"""Puts the page's files beside the linked web build and stamps its service worker.

  stage.py --out DIR --page NAME.html [--icons DIR] [--also PATH ...]

DIR holds NAME.html and what emcc wrote with it (NAME.js, NAME.wasm, NAME.worker.js, NAME.data).
It copies manifest.webmanifest and the generated icons (icons/), writes index.html as a copy of
the page when the page has another name (any static host serves a folder's index.html), and
writes sw.js with the list of the app's files and a version that is a hash of all of them: any
change to the build gives a new sw.js, which browsers install as a new version.
Prints each file with its size and its gzip size, the bytes of a first visit.
"""

import argparse
import gzip
import hashlib
import json
import shutil
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
BUILD_SUFFIXES = (".js", ".wasm", ".worker.js", ".data")
ICONS = ("icon-192.png", "icon-512.png", "icon-maskable-192.png", "icon-maskable-512.png")


def stage(out, page, icons, also):
    page_file = out / page
    if not page_file.is_file():
        sys.exit(f"stage.py: no {page_file}")
    stem = page_file.name[: -len(".html")]
    shutil.copyfile(HERE / "manifest.webmanifest", out / "manifest.webmanifest")
    files = [page, "manifest.webmanifest"]
    files += [stem + s for s in BUILD_SUFFIXES if (out / (stem + s)).is_file()]
    if icons:
        (out / "icons").mkdir(exist_ok=True)
        for name in ICONS:
            if not (icons / name).is_file():
                sys.exit(f"stage.py: no {icons / name} (tools/content_gen writes it)")
            shutil.copyfile(icons / name, out / "icons" / name)
            files.append("icons/" + name)
    for item in also:
        path = out / item
        if path.is_dir():
            files += sorted(p.relative_to(out).as_posix() for p in path.rglob("*") if p.is_file())
        elif path.is_file():
            files.append(item)
        else:
            sys.exit(f"stage.py: no {path}")
    if page != "index.html":
        shutil.copyfile(page_file, out / "index.html")

    digest = hashlib.sha256()
    sizes = []
    for name in sorted(files):
        body = (out / name).read_bytes()
        digest.update(name.encode() + b"\0" + hashlib.sha256(body).digest())
        sizes.append((name, len(body), len(gzip.compress(body, 6, mtime=0))))
    version = digest.hexdigest()[:16]
    worker = (HERE / "sw.js").read_text()
    for mark, value in (("@VERSION@", version), ("@PAGE@", page)):
        worker = worker.replace(f'"{mark}"', json.dumps(value))
    worker = worker.replace('["@FILES@"]', json.dumps(sorted(files)))
    (out / "sw.js").write_text(worker)

    width = max(len(n) for n, _, _ in sizes)
    for name, size, packed in sizes:
        print(f"  {name:<{width}} {size:>10,} B  gzip {packed:>10,} B")
    print(f"web page {version}: {len(sizes)} files, {sum(s for _, s, _ in sizes):,} B, "
          f"gzip {sum(p for _, _, p in sizes):,} B")


def main(argv):
    p = argparse.ArgumentParser(prog="stage.py", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", type=Path, required=True)
    p.add_argument("--page", required=True)
    p.add_argument("--icons", type=Path, help="the generated icons (content-generated/web)")
    p.add_argument("--also", action="append", default=[],
                   help="a file or folder in OUT the app loads at run time")
    options = p.parse_args(argv)
    stage(options.out, options.page, options.icons, options.also)


if __name__ == "__main__":
    main(sys.argv[1:])
