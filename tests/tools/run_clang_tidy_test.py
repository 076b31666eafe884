"""tools/run_clang_tidy.py's cache of clean files on a small tree: a clean file is not checked
again, an edit to a header it includes brings it back (and its finding is reported every time),
and another clone of the same tree reuses the results.

Run by CTest: /usr/bin/python3 -I run_clang_tidy_test.py
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
CLEAN_HEADER = "#pragma once\nint* origin();\n"
# modernize-use-nullptr, in the header: found through the file that includes it.
BAD_HEADER = "#pragma once\ninline int* origin() { return 0; }\n"


def make_tree(root, header, outside):
    (root / "tools").mkdir(parents=True)
    shutil.copy(REPO / "tools" / "run_clang_tidy.py", root / "tools")
    shutil.copy(REPO / ".clang-tidy", root)
    (root / "engine" / "x").mkdir(parents=True)
    (root / "engine" / "x" / "a.hpp").write_text(header)
    (root / "engine" / "x" / "a.cpp").write_text(
        '#include "engine/x/a.hpp"\n#include <outside.h>\n\nint f() { return kOne; }\n')
    build = root / "build"
    build.mkdir()
    entry = {"directory": str(build), "file": str(root / "engine" / "x" / "a.cpp"),
             "output": "CMakeFiles/x.dir/engine/x/a.cpp.o",
             "command": f"clang++ -I{root} -isystem {outside} -std=c++20 "
                        f"-o CMakeFiles/x.dir/engine/x/a.cpp.o "
                        f"-c {root}/engine/x/a.cpp"}
    (build / "compile_commands.json").write_text(json.dumps([entry]))


def tidy(root, cache):
    done = subprocess.run([sys.executable, "-I", str(root / "tools" / "run_clang_tidy.py"),
                           str(root / "build"), "--jobs", "1"],
                          capture_output=True, text=True, check=False,
                          env={**os.environ, "ZC_TIDY_CACHE": str(cache)})
    summary = re.search(r"\((\d+) unchanged and clean before\) in (\d+) runs", done.stderr)
    assert summary, done.stderr
    return done.returncode, int(summary.group(1)), int(summary.group(2)), done.stdout


class TidyCache(unittest.TestCase):
    def test_only_unchanged_clean_files_are_skipped(self):
        with tempfile.TemporaryDirectory(prefix="tidy-cache-test-") as folder:
            # A header outside the tree, named between the two clones' folders.
            root, cache, outside = Path(folder) / "a", Path(folder) / "cache", Path(folder) / "m"
            outside.mkdir()
            (outside / "outside.h").write_text("const int kOne = 1;\n")
            make_tree(root, CLEAN_HEADER, outside)
            # (header, exit status, files skipped, clang-tidy runs)
            steps = [(CLEAN_HEADER, 0, 0, 1), (CLEAN_HEADER, 0, 1, 0), (BAD_HEADER, 1, 0, 1),
                     (BAD_HEADER, 1, 0, 1), (CLEAN_HEADER, 0, 1, 0)]
            for at, (header, status, skipped, runs) in enumerate(steps):
                (root / "engine" / "x" / "a.hpp").write_text(header)
                code, was_skipped, ran, out = tidy(root, cache)
                self.assertEqual((code, was_skipped, ran), (status, skipped, runs), f"step {at}")
                if status:
                    self.assertIn("engine/x/a.hpp:2:", out)
                    self.assertIn("[modernize-use-nullptr]", out)

            other = Path(folder) / "z"
            make_tree(other, CLEAN_HEADER, outside)
            self.assertEqual(tidy(other, cache)[:3], (0, 1, 0))


if __name__ == "__main__":
    unittest.main()
