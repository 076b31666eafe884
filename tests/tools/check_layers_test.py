"""tools/check_layers.py on small trees: a tree in order passes, and each kind of include that
reaches up the layering, or a folder outside its order, is reported with its file and line.

Run by CTest: /usr/bin/python3 -I check_layers_test.py
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parents[2] / "tools" / "check_layers.py"

# The orders span lines and carry comments, as the real CMake files may.
TREE = {
    "CMakeLists.txt": "set(ZC_ENGINE_MODULES core # the base\n    ui app)\n",
    "app/CMakeLists.txt": "set(ZC_APP_SUBSYSTEMS shell gallery)\nset(OTHER x)\n",
    "engine/core/log.hpp": "#include <vector>\n",
    "engine/ui/button.hpp": '#include "engine/core/log.hpp"\n#include "button_parts.hpp"\n',
    "engine/ui/button_parts.hpp": "",
    "engine/app/app.hpp": '#  include "engine/ui/button.hpp"\n',
    "app/shell/config.hpp": '#include "engine/app/app.hpp"\n',
    "app/gallery/gallery.cpp": '#include "app/shell/config.hpp"\n#include "app/gallery/gallery.hpp"\n',
    "app/gallery/gallery.hpp": "",
    "app/register.hpp": "",
    "app/register.cpp": '#include "app/register.hpp"\n#include "app/gallery/gallery.hpp"\n',
}


def run(extra):
    with tempfile.TemporaryDirectory(prefix="check-layers-test-") as root:
        for path, text in {**TREE, **extra}.items():
            (Path(root) / path).parent.mkdir(parents=True, exist_ok=True)
            (Path(root) / path).write_text(text)
        done = subprocess.run([sys.executable, "-I", str(TOOL), "--root", root],
                              capture_output=True, text=True, check=False)
    return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_a_tree_in_order_passes(self):
        self.assertEqual(run({}), (0, ["check_layers: 9 files, every include in order"]))

    def test_each_break_is_reported_with_file_and_line(self):
        cases = [
            ("a later module", "engine/core/a.cpp", '\n#include "engine/ui/button.hpp"\n',
             "engine/core/a.cpp:2: includes engine/ui/button.hpp: engine/ui comes after "
             "engine/core in ZC_ENGINE_MODULES"),
            ("a later module by a relative name", "engine/core/b.cpp",
             '#include "../ui/button.hpp"\n',
             "engine/core/b.cpp:1: includes engine/ui/button.hpp: engine/ui comes after "
             "engine/core in ZC_ENGINE_MODULES"),
            ("the app from the engine", "engine/app/c.cpp", '#include <app/shell/config.hpp>\n',
             "engine/app/c.cpp:1: includes app/shell/config.hpp: engine/ never includes app/"),
            ("a later subsystem", "app/shell/d.cpp", '#include "app/gallery/gallery.hpp"\n',
             "app/shell/d.cpp:1: includes app/gallery/gallery.hpp: app/gallery comes after "
             "app/shell in ZC_APP_SUBSYSTEMS"),
            ("the app's top level", "app/gallery/e.cpp", '#include "app/register.hpp"\n',
             "app/gallery/e.cpp:1: includes app/register.hpp: app/'s top-level files sit above "
             "every subsystem"),
            ("an unlisted subsystem", "app/online/f.cpp", "",
             "app/online/: a source folder not in ZC_APP_SUBSYSTEMS (app/CMakeLists.txt)"),
        ]
        for name, path, text, finding in cases:
            with self.subTest(name):
                self.assertEqual(run({path: text}),
                                 (1, [finding, "check_layers: 1 finding(s) in 10 files"]))

    def test_a_listed_folder_without_sources_is_reported(self):
        order = "set(ZC_APP_SUBSYSTEMS shell online gallery)\n"
        self.assertEqual(run({"app/CMakeLists.txt": order}),
                         (1, ["app/CMakeLists.txt: ZC_APP_SUBSYSTEMS names app/online, which "
                              "holds no sources", "check_layers: 1 finding(s) in 9 files"]))


if __name__ == "__main__":
    unittest.main()
