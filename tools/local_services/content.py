"""A content folder for running the app against the stack.

The app's own counter addresses live in the content configuration (config/zorbel.json:
android_stat and ios_stat), not in the deployment settings, since each app has its own. This
folder mirrors content/ through symbolic links, with a copy of that one file pointing the counters
at the stack, so a run sees every visit arrive without touching the tree.
"""

import json
import os
from pathlib import Path

CONFIG = Path("config") / "zorbel.json"


def _mirror(source, target, skip):
    target.mkdir(parents=True, exist_ok=True)
    for entry in source.iterdir():
        link = target / entry.name
        if link.is_symlink() or link.is_file():
            link.unlink()
        if entry.name == skip:
            continue
        if not link.exists():
            os.symlink(entry.resolve(), link)


def write_overlay(content, target, app_counter, ios_counter):
    """Mirrors `content` into `target`, with the counters of its configuration replaced."""
    _mirror(content, target, CONFIG.parts[0])
    _mirror(content / CONFIG.parent, target / CONFIG.parent, CONFIG.name)
    config = json.loads((content / CONFIG).read_text(encoding="utf-8"))
    config["android_stat"] = app_counter
    config["ios_stat"] = ios_counter
    (target / CONFIG).write_text(json.dumps(config, indent=2, ensure_ascii=False) + "\n",
                                 encoding="utf-8")
    return target
