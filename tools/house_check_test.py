#!/usr/bin/env python3
"""The house check on a small tree of its own: what it finds, and when it fails."""

import contextlib
import io
import os
import sys
import tempfile
import unittest
from unittest import mock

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


def body(lines, step="    step();\n"):
    """A body of `lines` lines counting both braces, from the line that opens it."""
    return "{\n" + step * (lines - 2) + "}\n"


# Each a body at namespace or class level; the ones over 100 lines are found.
FILES["stelvane_base/long.cpp"] = (
    '#include "stelvane_base/long.h"\n#define BRACE {\n'
    + "namespace stelvane {\nnamespace {\n"
    + "int atTheLimit(int a) " + body(100)
    + "const auto held = [](int x) mutable -> int " + body(101)
    + "static const int table[] = " + body(150, "    1, 2, 3,\n")[:-1] + ";\n"
    + "} // namespace\n"
    + "Foo::Foo(int a, std::function<void(int)> f) noexcept\n    : a_(a), f_{std::move(f)}, c_({1, 2})\n"
    + body(101, '    if (a_) { f_(a_); } // a } in a comment\n    text = R"({)" "}";\n    [&] { go(\'{\'); }();\n')
    + "bool Foo::operator==(const Foo &o) const " + body(120)
    + "void overloaded(int) " + body(101) + "void overloaded(double) " + body(101)
    + "} // namespace stelvane\n"
)
FILES["stelvane_base/long.h"] = (
    "template <class T>\nclass Shelf : public Base<T> {\n    Q_OBJECT\npublic:\n    Shelf() = default;\n"
    + "    int count() const override " + body(101)
    + "    enum class Kind { A, B };\nsignals:\n    void changed();\n};\n"
)
# A stand-in for the installed Qt headers: qaction.h forwards to Qt Gui.
for name in ("QWidget", "QLabel", "qwidget.h", "qaction.h", "QtWidgets"):
    FILES[f"qt/QtWidgets/{name}"] = ""
for name in ("QAction", "qaction.h"):
    FILES[f"qt/QtGui/{name}"] = ""
# The libraries below the screens keep to themselves; their tests and the test support may draw.
FILES["stelvane_voice/video/engine.h"] = (
    "#include <QObject>\n#include <qaction.h>\n// a QWidget in a comment\n"
    'class Engine : public QObject {\n    QAction *act = nullptr;\n    const char *what = "QLabel";\n};\n'
)
FILES["stelvane_voice/tests/engine_test.cpp"] = "#include <QWidget>\nQWidget *shown();\n"
FILES["stelvane_base/testing/test_main.cpp"] = "#include <QApplication>\n#include <QWidget>\nQWidget *w;\n"
FILES["quorvel_messaging/circles/circle_view.h"] = '#include "stelvane_view/scope.h"\nclass QWidget;\n'
FILES["stelvane_base/tests/long_test.cpp"] = "void longTest() " + body(300)
FILES["stelvane_base/bench/long_bench.cpp"] = "void longBench() " + body(300)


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

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def run_check(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = house_check.main(["--root", self.root, "--qt-widgets", os.path.join(self.root, "qt/QtWidgets"), *args])
        return rc, out.getvalue()

    def test_finds_loops_includes_up_floors_and_member_accessors(self):
        found = house_check.find_all(self.root)
        self.assertEqual(sorted(found["loops.txt"][1]), ["circles <-> net"])
        self.assertEqual(sorted(found["net_up.txt"][1]), ["net/net.cpp -> app_state.h", "net/net.cpp -> circles/circles.h"])
        # The profile stands below the circles, above the network.
        self.assertEqual(sorted(found["floors_up.txt"][1]), ["me/me.h -> circles/circles.h"])
        self.assertEqual(sorted(found["accessors.txt"][1]), ["Circles::instance", "Clock::instance", "Inner::shared", "Net::instance"])

    def test_the_screens_library_has_its_own_loops_and_floors(self):
        screens = {
            "quorvel_screens/kit/row.h": '#include "quorvel_screens/circles/circle_page.h"\n',
            "quorvel_screens/circles/circle_page.h": '#include "quorvel_screens/voice/stage.h"\n',
            "quorvel_screens/voice/stage.h": '#include "quorvel_screens/circles/circle_page.h"\n#include "quorvel_messaging/net/net.h"\n',
        }
        for rel, text in screens.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, rel)), exist_ok=True)
            with open(os.path.join(self.root, rel), "w") as f:
                f.write(text)
        found = house_check.find_all(self.root)
        self.assertEqual(sorted(found["loops.txt"][1]), ["circles <-> net", "quorvel_screens: circles <-> voice"])
        # The kit is the screens' lowest floor; the model's lines keep their old keys.
        self.assertEqual(sorted(found["floors_up.txt"][1]), ["me/me.h -> circles/circles.h", "quorvel_screens: kit/row.h -> circles/circle_page.h"])

    def test_a_knot_of_three_folders_fails_until_it_is_opened(self):
        # Beside a screens' library the model draws nothing: its one drawing file goes.
        os.remove(os.path.join(self.root, "quorvel_messaging/circles/circle_view.h"))
        self.assertEqual(self.run_check("--write")[0], 0)
        # No two of them include each other: only the walk round all three closes it.
        knot = {
            "quorvel_screens/conversation/thread.cpp": '#include "quorvel_screens/plugins/cards.h"\n',
            "quorvel_screens/plugins/cards.h": '#include "quorvel_screens/shell/app_shell.h"\n',
            "quorvel_screens/shell/app_shell.cpp": '#include "quorvel_screens/conversation/pieces/gesture.h"\n',
            "quorvel_screens/conversation/pieces/gesture.h": "",
            "quorvel_screens/shell/app_shell.h": "",
            "quorvel_screens/tests/shell/shell_test.cpp": '#include "quorvel_screens/conversation/thread.h"\n',
        }
        for rel, text in knot.items():
            self.write(rel, text)
        line = "quorvel_screens: conversation -> plugins -> shell -> conversation"
        self.assertEqual(sorted(house_check.find_all(self.root)["loops.txt"][1]), ["circles <-> net", line])
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn(f"new in loops.txt: {line}\n", out)
        for edge in (
            "conversation -> plugins: quorvel_screens/conversation/thread.cpp -> plugins/cards.h",
            "plugins -> shell: quorvel_screens/plugins/cards.h -> shell/app_shell.h",
            "shell -> conversation: quorvel_screens/shell/app_shell.cpp -> conversation/pieces/gesture.h",
        ):
            self.assertIn(f"    {edge}\n", out)

        # Listed, it passes; its includes changed, the same folders are the same knot.
        self.assertEqual(self.run_check("--write")[0], 0)
        self.write("quorvel_screens/shell/app_shell.h", '#include "quorvel_screens/plugins/cards.h"\n')
        self.write("quorvel_screens/conversation/thread.cpp", '#include "quorvel_screens/shell/app_shell.h"\n')
        walked = "quorvel_screens: conversation -> shell -> plugins -> shell -> conversation"
        self.assertEqual(sorted(house_check.find_all(self.root)["loops.txt"][1]), ["circles <-> net", walked])
        self.assertEqual(self.run_check()[0], 0)
        # A folder more is a new knot, which takes in the listed one.
        self.write("quorvel_screens/looks/row.h", '#include "quorvel_screens/shell/app_shell.h"\n')
        self.write("quorvel_screens/plugins/cards.h", '#include "quorvel_screens/looks/row.h"\n')
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("new in loops.txt: quorvel_screens: conversation -> shell -> plugins -> looks -> shell -> conversation\n", out)
        self.assertIn(f"    (takes in the listed {line})\n", out)
        self.assertNotIn("gone, remove from tools/house/loops.txt", out)

        # The gesture moved beside its one user: the walk is open, and the listed line must go.
        self.write("quorvel_screens/plugins/cards.h", '#include "quorvel_screens/shell/app_shell.h"\n')
        os.remove(os.path.join(self.root, "quorvel_screens/looks/row.h"))
        self.write("quorvel_screens/shell/app_shell.h", "")
        self.write("quorvel_screens/shell/app_shell.cpp", '#include "quorvel_screens/shell/gesture.h"\n')
        self.assertEqual(sorted(house_check.find_all(self.root)["loops.txt"][1]), ["circles <-> net"])
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn(f"gone, remove from tools/house/loops.txt: {line}\n", out)
        self.assertEqual(self.run_check("--write")[0], 0)
        self.assertEqual(self.run_check()[0], 0)

    def test_finds_long_bodies_at_namespace_and_class_level(self):
        found = house_check.find_all(self.root)["long_functions.txt"][1]
        self.assertEqual(
            sorted(found),
            [
                "stelvane_base/long.cpp:Foo::Foo",
                "stelvane_base/long.cpp:Foo::operator==",
                "stelvane_base/long.cpp:held",
                "stelvane_base/long.cpp:overloaded",
                "stelvane_base/long.cpp:overloaded#2",
                "stelvane_base/long.h:Shelf::count",
            ],
        )
        (where,) = found["stelvane_base/long.cpp:Foo::operator=="]
        self.assertTrue(where.endswith(": 120 lines"), where)

    def test_long_function_baseline_keeps_the_lines_but_compares_names(self):
        self.assertEqual(self.run_check("--write")[0], 0)
        with open(os.path.join(self.root, "tools/house/long_functions.txt")) as f:
            self.assertIn("stelvane_base/long.cpp:held 101\n", f.read())
        # One longer or shorter, still over the limit: the same line.
        path = os.path.join(self.root, "stelvane_base/long.cpp")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("int atTheLimit(int a) {\n", "int atTheLimit(int a) {\n    more();\n"))
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("new in long_functions.txt: stelvane_base/long.cpp:atTheLimit", out)
        with open(path, "w") as f:
            f.write(text.replace("const auto held = [](int x) mutable -> int {\n", "const auto held = [](int x) mutable -> int {\n    more();\n"))
        self.assertEqual(self.run_check()[0], 0)

        # A table marked exempt is left out.
        exempt = dict(house_check.LONG_EXEMPT, **{"stelvane_base/long.h:Shelf::count": "a test table"})
        with mock.patch.object(house_check, "LONG_EXEMPT", exempt):
            rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("gone, remove from tools/house/long_functions.txt: stelvane_base/long.h:Shelf::count", out)

    def test_fails_on_a_new_line_and_on_a_line_gone(self):
        self.assertEqual(self.run_check("--write")[0], 0)
        self.assertEqual(self.run_check()[0], 0)

        with open(os.path.join(self.root, "quorvel_messaging/app_state.h"), "a") as f:
            f.write('#include "quorvel_messaging/net/net.h"\nclass Now { static Now &app(); };\n')
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        # The top level joins the knot of the circles and the network.
        self.assertIn("new in loops.txt: (top) -> net -> circles -> net -> (top)\n", out)
        self.assertIn("    (top) -> net: quorvel_messaging/app_state.h -> net/net.h\n", out)
        self.assertIn("    (takes in the listed circles <-> net)\n", out)
        self.assertNotIn("gone, remove from tools/house/loops.txt", out)
        self.assertIn("new in accessors.txt: Now::app", out)

        self.assertEqual(self.run_check("--write")[0], 0)
        os.remove(os.path.join(self.root, "quorvel_messaging/net/net.cpp"))
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("gone, remove from tools/house/net_up.txt: net/net.cpp -> circles/circles.h", out)
        self.assertIn("gone, remove from tools/house/loops.txt: (top) -> net -> circles -> net -> (top)", out)

    def test_no_screens_code_below_the_screens(self):
        self.assertEqual(self.run_check("--write")[0], 0)
        engine = os.path.join(self.root, "stelvane_voice/video/engine.h")
        with open(engine) as f:
            clean = f.read()
        planted = [
            ("#include <QWidget>\n", "stelvane_voice/video/engine.h:1: includes QWidget"),
            ("#include <QtWidgets/QLabel>\n", "stelvane_voice/video/engine.h:1: includes QtWidgets/QLabel"),
            ("#include <qwidget.h>\n", "stelvane_voice/video/engine.h:1: includes qwidget.h"),
            ('#include "brisomar/src/tokens/theme.h"\n', "stelvane_voice/video/engine.h:1: includes brisomar/src/tokens/theme.h"),
            ("class QLabel;\n", "stelvane_voice/video/engine.h:1: names QLabel"),
            ("QWidget *view(QObject *parent);\n", "stelvane_voice/video/engine.h:1: names QWidget"),
        ]
        for line, said in planted:
            with open(engine, "w") as f:
                f.write(line + clean)
            rc, out = self.run_check()
            self.assertEqual(rc, 1, line)
            self.assertIn(f"screens' code below the screens: {said}\n", out)
        with open(engine, "w") as f:
            f.write(clean)
        self.assertEqual(self.run_check()[0], 0)

        # The client's model is held to it once its screens have a library of their own.
        os.makedirs(os.path.join(self.root, "quorvel_screens"))
        rc, out = self.run_check()
        self.assertEqual(rc, 1)
        self.assertIn("circles/circle_view.h:1: includes stelvane_view/scope.h\n", out)
        self.assertIn("circles/circle_view.h:2: names QWidget\n", out)
        self.assertEqual(out.count("screens' code below the screens"), 2)

    def test_whole_text_patterns_end_exactly(self):
        self.assertEqual(self.run_check("--write")[0], 0)
        rel = "quorvel_messaging/me/shape.cpp"
        head = "#include <QRegularExpression>\n"
        cases = [
            # (code, flagged)
            ('static const QRegularExpression r(QStringLiteral("^[a-z]{3}$"));\n', True),
            ('static const QRegularExpression r(QStringLiteral(R"(^\\d+$)"));\n', True),
            ('static const QRegularExpression r(QStringLiteral(u"^a"\n    "b$"));\n', True),
            ('const char *const cellRe = "^:?-+:?$";\n', True),
            ('static const QRegularExpression r(QStringLiteral("^[a-z]{3}\\\\z"));\n', False),
            ('static const QRegularExpression r(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{3}")));\n', False),
            ('static const QRegularExpression r(QStringLiteral("^ +| +$"));\n', False),
            ('static const QRegularExpression r(QStringLiteral("^(a|b)[|]$"));\n', True),
            ('static const QRegularExpression r(QStringLiteral("^a: (.*)$"), QRegularExpression::MultilineOption);\n', False),
            ('static const QRegularExpression r(QStringLiteral("^a\\\\$"));\n', False),
            ('static const QRegularExpression r(QStringLiteral(":\\\\d+$"));\n', False),
            ('// QRegularExpression(QStringLiteral("^a$")) in a comment\n', False),
        ]
        for code, flagged in cases:
            self.write(rel, head + code)
            rc, out = self.run_check()
            self.assertEqual(rc, 1 if flagged else 0, code)
            self.assertEqual(f'pattern ends in "$": {rel}:2: ' in out, flagged, code)
        # Tests, and the notes editor's language modes, keep their own rules.
        os.remove(os.path.join(self.root, rel))
        for other in ("quorvel_messaging/tests/me/shape_test.cpp", "stelvane_notes/src/editor/code/stream/mode.cpp"):
            self.write(other, head + 'QRegularExpression r(QStringLiteral("^a$"));\n')
        self.write("stelvane_notes/CMakeLists.txt", "")
        self.assertEqual(self.run_check()[0], 0)

    def test_without_qt_widgets_headers_it_fails(self):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = house_check.main(["--root", self.root, "--qt-widgets", os.path.join(self.root, "nowhere")])
        self.assertEqual(rc, 1)
        self.assertIn("no QtWidgets include folder", out.getvalue())


if __name__ == "__main__":
    unittest.main()
