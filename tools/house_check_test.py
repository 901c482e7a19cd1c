#!/usr/bin/env python3
"""The house check on a small tree of its own: what it finds, and when it fails."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import house_check  # noqa: E402

FILES = {
    "quorvel_messaging/CMakeLists.txt": "",
    "quorvel_messaging/circles/circles.h": """
#include "quorvel_messaging/net/net.h"
namespace quorvel {
class Circles : public QObject {
    Q_OBJECT
public:
    static Circles &instance();
    static const QStringList &order(); // a constant table, no instance
    struct Inner {
        static Inner *shared() { static Inner i; return &i; }
    };
    static Circles &byName(const QString &name);
};
}
""",
    "quorvel_messaging/net/net.h": """
// #include "quorvel_messaging/me/me.h" in a comment is no include
class Net {
public:
    static Net *instance();
};
""",
    "quorvel_messaging/net/net.cpp": """
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/app_state.h"
static Net *hereNow() { return nullptr; } // file-local, no member
const char *text = "static Fake &instance();";
""",
    "quorvel_messaging/app_state.h": "class AppState {};\n",
    "quorvel_messaging/me/me.h": '#include "quorvel_messaging/circles/circles.h"\n#include "quorvel_messaging/net/net.h"\n',
    "quorvel_messaging/tests/a/a_test.cpp": '#include "quorvel_messaging/circles/circles.h"\nclass T { static T &instance(); };\n',
    "stelvane_base/CMakeLists.txt": "",
    "stelvane_base/clock.h": "template <class T> struct Box { };\nclass Clock { public:\n    static Clock &instance() noexcept;\n};\n",
}


class HouseCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for rel, text in FILES.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def run_check(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = house_check.main(["--root", self.root, *args])
        return rc, out.getvalue()

    def test_finds_loops_includes_up_floors_and_member_accessors(self):
        found = house_check.find_all(self.root)
        self.assertEqual(sorted(found["loops.txt"][1]), ["circles <-> net"])
        self.assertEqual(sorted(found["net_up.txt"][1]), ["net/net.cpp -> app_state.h", "net/net.cpp -> circles/circles.h"])
        # The profile stands below the circles, above the network.
        self.assertEqual(sorted(found["floors_up.txt"][1]), ["me/me.h -> circles/circles.h"])
        self.assertEqual(sorted(found["accessors.txt"][1]), ["Circles::instance", "Clock::instance", "Inner::shared", "Net::instance"])

    def test_fails_on_a_new_line_and_on_a_line_gone(self):
        self.assertEqual(self.run_check("--write")[0], 0)
        self.assertEqual(self.run_check()[0], 0)

        with open(os.path.join(self.root, "quorvel_messaging/app_state.h"), "a") as f:
            f.write('#include "quorvel_messaging/net/net.h"\nclass Now { static Now &app(); };\n')
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("new in loops.txt: (top) <-> net", out)
        self.assertIn("new in accessors.txt: Now::app", out)

        self.assertEqual(self.run_check("--write")[0], 0)
        os.remove(os.path.join(self.root, "quorvel_messaging/net/net.cpp"))
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("gone, remove from tools/house/net_up.txt: net/net.cpp -> circles/circles.h", out)
        self.assertIn("gone, remove from tools/house/loops.txt: circles <-> net", out)


if __name__ == "__main__":
    unittest.main()
