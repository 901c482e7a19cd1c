#!/usr/bin/env python3
"""The reach check on a small tree of its own: which classes count as made."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reach_check  # noqa: E402

FILES = {
    "quorvel_messaging/ui/page.h": """
namespace quorvel {
class Base : public QWidget { };
class Derived : public Base { };          // made by Root: Base counts too
class Part : public QFrame { };           // made by Root's member
class Inner : public QWidget { };         // made only by Unmade
class Unmade : public QWidget {
    Inner _inner;                         // unmade owner: not a product path
};
class SelfMaking : public QObject {
public:
    static SelfMaking *open() { return new SelfMaking; }   // called by Root
};
class OwnOnly : public QObject {
public:
    OwnOnly *copy() const { return new OwnOnly; }           // its own code
};
class TestOnly : public QObject { };
class Plain { QString name; };            // no Qt object: not listed
class Gadget {
    Q_OBJECT
};
class Hooked : public QWidget {
public:
    static QWidget *make(QWidget *parent) { return new Hooked; }  // handed on by Root
};
class ByTemplate : public QWidget { };
class ByTemporary : public QWidget { };
class Commented : public QWidget { };
}
""",
    "quorvel_messaging/ui/root.cpp": """
namespace quorvel {
Root::Root(QWidget *parent) : QWidget(parent), _d(new Derived(this)) {
    Part part;
    auto *s = SelfMaking::open();
    hooks.segment = &Hooked::make;
    auto e = view::widget<ByTemplate>("k", [](ByTemplate &) {});
    layout()->addWidget(ByTemporary(this).take());
    // new Commented and "new Commented" are no constructions
    auto text = QString("new Commented");
}
}
""",
    "quorvel_messaging/tests/page/page_test.cpp": """
TEST(Page, Made) { TestOnly t; Gadget g; auto *i = new Inner; }
""",
}


class ReachCheckTest(unittest.TestCase):
    def test_lists_the_classes_no_product_path_makes(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            unreached, _, tracked = reach_check.analyse(root)
        self.assertNotIn("Plain", tracked)
        self.assertIn("Gadget", tracked)
        self.assertEqual(sorted(unreached),
                         ["Commented", "Gadget", "Inner", "OwnOnly", "TestOnly", "Unmade"])


if __name__ == "__main__":
    unittest.main()
