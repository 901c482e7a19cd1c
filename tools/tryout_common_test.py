#!/usr/bin/env python3
"""The try-out's console start on a throw-away home of its own: the
environment the console is given, read by a stand-in console."""

import os
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# Writes what it was started with, then leaves.
STAND_IN = """#!/bin/sh
env > "$HOME/started-env"
"""


class TryoutConsoleStart(unittest.TestCase):
    def start_console(self, outer_env):
        with tempfile.TemporaryDirectory() as out:
            build = os.path.join(out, "build")
            os.makedirs(os.path.join(build, "runner"))
            console = os.path.join(build, "runner", "Tessaline")
            with open(console, "w") as f:
                f.write(STAND_IN)
            os.chmod(console, 0o755)
            home = os.path.join(out, "home-a")
            script = (
                '. "$ROOT/tools/tryout_common.sh"\n'
                'HUB=ws://127.0.0.1:1\n'
                'tryout_home "$OUT/home-a"\n'
                'tryout_console "$OUT/home-a" console-a\n'
                'wait\n'
            )
            env = dict(outer_env, ROOT=os.path.dirname(HERE), OUT=out, BUILD=build, SCREEN=":99")
            subprocess.run(["bash", "-c", script], env=env, check=True, timeout=60)
            started = {}
            with open(os.path.join(home, "started-env")) as f:
                for line in f:
                    key, _, value = line.rstrip("\n").partition("=")
                    started[key] = value
            runtime = started.get("XDG_RUNTIME_DIR", "")
            mode = stat.S_IMODE(os.stat(runtime).st_mode) if runtime and os.path.isdir(runtime) else None
            inside = bool(runtime) and os.path.realpath(runtime).startswith(os.path.realpath(home) + os.sep)
            return started, runtime, mode, inside

    def test_each_console_has_an_owner_only_runtime_folder_in_its_home(self):
        # With and without a runtime folder around the script: the console's
        # is its own either way, never the caller's or the system's.
        cases = [
            ("no runtime folder outside", {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}),
            ("the caller's runtime folder", dict(os.environ, XDG_RUNTIME_DIR=tempfile.gettempdir())),
        ]
        for name, outer in cases:
            with self.subTest(name):
                started, runtime, mode, inside = self.start_console(outer)
                self.assertTrue(inside, f"runtime folder {runtime!r} is not inside the home")
                self.assertEqual(mode, 0o700)
                self.assertEqual(started.get("HOME", "") + "/.run", runtime)


if __name__ == "__main__":
    unittest.main()
