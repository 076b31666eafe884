"""tools/local_services/run_app.sh with the real binary: the app runs against the stack with a data
folder of its own, unless one is given."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools/local_services/run_app.sh"


def run(binary, stack, *args):
    env = dict(os.environ, STACK_DIR=str(stack))
    done = subprocess.run([str(SCRIPT), binary, "--headless", "--seconds", "0.5", *args],
                          env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        stack = Path(tmp) / "stack"
        run(binary, stack)
        assert (stack / "data/prefs.db").is_file(), "the stack's own data folder"
        chosen = Path(tmp) / "chosen"
        run(binary, Path(tmp) / "stack2", "--data-dir", str(chosen))
        assert (chosen / "prefs.db").is_file(), "the folder given"
        assert not (Path(tmp) / "stack2/data").exists(), "and no other"


if __name__ == "__main__":
    main()
