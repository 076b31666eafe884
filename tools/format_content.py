#!/usr/bin/env python3
"""Writes content JSON in the house style, so files stay readable when a tool has edited them.

Below the top level, anything that fits in 100 columns stays on one line (vectors, colours, short
components); otherwise an object takes one line per key and a list one line per entry. Lists of
plain numbers always stay on one line. Keys keep their order and values are not changed.

  tools/format_content.py FILE...          rewrite the files in place
  tools/format_content.py --check FILE...  list the files that are not in the house style (exit 1)
"""
import json
import sys

WIDTH = 100
INDENT = "  "


def one_line(value):
    if isinstance(value, dict):
        if not value:
            return "{}"
        inner = ", ".join(f"{json.dumps(k, ensure_ascii=False)}: {one_line(v)}" for k, v in value.items())
        return "{ " + inner + " }"
    if isinstance(value, list):
        return "[" + ", ".join(one_line(v) for v in value) + "]"
    return json.dumps(value, ensure_ascii=False)


def is_plain_numbers(value):
    return isinstance(value, list) and all(
        isinstance(v, (int, float)) and not isinstance(v, bool) for v in value)


def write(value, depth, prefix, suffix, out):
    """Appends `value` as lines at `depth`, the first line starting with `prefix` (a key)."""
    pad = INDENT * depth
    flat = one_line(value)
    fits = depth > 0 and len(pad) + len(prefix) + len(flat) + len(suffix) <= WIDTH
    if fits or is_plain_numbers(value) or not isinstance(value, (dict, list)) or not value:
        out.append(pad + prefix + flat + suffix)
        return
    if isinstance(value, dict):
        out.append(pad + prefix + "{")
        items = list(value.items())
        for i, (key, item) in enumerate(items):
            write(item, depth + 1, json.dumps(key, ensure_ascii=False) + ": ",
                  "," if i + 1 < len(items) else "", out)
        out.append(pad + "}" + suffix)
    else:
        out.append(pad + prefix + "[")
        for i, item in enumerate(value):
            write(item, depth + 1, "", "," if i + 1 < len(value) else "", out)
        out.append(pad + "]" + suffix)


def format_text(text):
    lines = []
    write(json.loads(text), 0, "", "", lines)
    return "\n".join(lines) + "\n"


def main(argv):
    check = "--check" in argv
    files = [a for a in argv if a != "--check"]
    if not files:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    unformatted = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            text = f.read()
        try:
            formatted = format_text(text)
        except json.JSONDecodeError as e:
            print(f"{name}: invalid JSON: {e}", file=sys.stderr)
            return 1
        if formatted == text:
            continue
        if check:
            unformatted.append(name)
        else:
            with open(name, "w", encoding="utf-8") as f:
                f.write(formatted)
    for name in unformatted:
        print(name)
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
