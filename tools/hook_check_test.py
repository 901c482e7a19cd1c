#!/usr/bin/env python3
"""The hook check on a small tree of its own: which hooks count as filled,
and which allowed lines fail."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hook_check  # noqa: E402

FILES = {
    "quorvel_messaging/ui/page.h": """
namespace quorvel {
struct PageServices {
    std::function<void()> byMember;                 // s.byMember = in root.cpp
    std::function<void()> byPointer = {};           // p->byPointer = in root.cpp
    std::function<void()> byDesignated;             // .byDesignated = in root.cpp
    std::function<void()> onlyInTests;              // tests do not count
    std::function<void()> onlyCalled;               // called, never set
    std::function<void()> onlyCompared;             // compared, never set
    std::function<void()> onlyInComment;            // "s.onlyInComment = " below
    std::function<void()> _underscored;             // left aside
    std::function<void(int, QString)> first, second;  // second is set
    std::function<QString(const QString &)> byHelper;
    std::function<void()> madeHook() const;         // a function, no hook
};
struct Step {
    QString id;
    std::function<void()> run;                      // given by position in root.cpp
    std::function<void()> undo;                     // by position in Step::undoing
    std::function<void()> later;                    // left out: empty
    static Step undoing(std::function<void()> f) { return {QString(), {}, std::move(f)}; }
};
inline PageServices withHelper(std::function<QString(const QString &)> f) {
    PageServices out;
    out.byHelper = std::move(f);
    return out;
}
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(std::function<void()> openThere);
    std::function<void()> byInitList;               // Page's constructor
    std::function<void()> byOwnCode;                // Page::reset
    std::function<void()> unset;
private:
    std::function<void()> hidden;                   // private: no hook
};
}
""",
    "quorvel_messaging/ui/page.cpp": """
namespace quorvel {
Page::Page(std::function<void()> openThere) : QWidget(nullptr), byInitList(std::move(openThere)) {}
void Page::reset() { byOwnCode = [] {}; hidden = nullptr; }
}
""",
    "stelvane_admin/root.cpp": """
namespace stelvane {
void Root::build(PageServices &s, PageServices *p) {
    s.byMember = [] {};
    p->byPointer = [] {};
    PageServices d{.byDesignated = [] {}};
    s.second = [](int, QString) {};
    if (s.onlyCompared == nullptr && s.onlyCalled)
        s.onlyCalled();
    // s.onlyInComment = [] {};
    auto text = QString("s.onlyInComment = 1");
    auto unset = [] {};
    Step step{QStringLiteral("a"), [] {}};
}
}
""",
    # Two classes with a hook of one name, a call given a brace list, a
    # subclass filling its base's hook, and a struct nested in a private part.
    "quorvel_messaging/ui/call.h": """
namespace quorvel {
struct CallServices {
    std::function<void()> chat;                     // only SpaceServices::chat is set
    std::function<void()> byArgument;               // openCall({...}) in call_root.cpp
};
void openCall(CallServices services);
class Panel {
private:
    struct Inner {
        std::function<void()> make;                 // private: no hook
    };
};
}
""",
    "quorvel_messaging/ui/space.h": """
namespace quorvel {
struct SpaceServices {
    std::function<void()> chat;                     // set in space_root.cpp
    std::function<void()> byBase;                   // set by MentionServices
};
}
""",
    "quorvel_messaging/ui/mention.h": """
#include "quorvel_messaging/ui/space.h"
namespace quorvel {
struct MentionServices : public SpaceServices {
    MentionServices() { byBase = [] {}; }
};
}
""",
    "stelvane_admin/space_root.h": """
#include "quorvel_messaging/ui/mention.h"
""",
    "stelvane_admin/space_root.cpp": """
#include "stelvane_admin/space_root.h"
void spaces(quorvel::SpaceServices &s) { s.chat = [] {}; }
""",
    "stelvane_admin/call_root.cpp": """
#include "quorvel_messaging/ui/call.h"
void calls() { quorvel::openCall({nullptr, [] {}}); }
""",
    "quorvel_messaging/tests/page/page_test.cpp": """
TEST(Page, Set) { PageServices s; s.onlyInTests = [] {}; s.unset = [] {}; }
""",
}

EMPTY = [
    ("quorvel_messaging/ui/call.h", "CallServices::chat"),
    ("quorvel_messaging/ui/page.h", "Page::unset"),
    ("quorvel_messaging/ui/page.h", "PageServices::first"),
    ("quorvel_messaging/ui/page.h", "PageServices::onlyCalled"),
    ("quorvel_messaging/ui/page.h", "PageServices::onlyCompared"),
    ("quorvel_messaging/ui/page.h", "PageServices::onlyInComment"),
    ("quorvel_messaging/ui/page.h", "PageServices::onlyInTests"),
    ("quorvel_messaging/ui/page.h", "Step::later"),
]


class HookCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as root:
            for path, text in FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            cls.empty, cls.found = hook_check.analyse(root)

    def test_lists_the_public_hooks_no_product_code_fills(self):
        self.assertEqual(self.empty, EMPTY)
        names = {hook for _, hook in self.found}
        self.assertIn("Page::byInitList", names)
        self.assertNotIn("Page::hidden", names)
        self.assertNotIn("PageServices::_underscored", names)
        self.assertNotIn("PageServices::madeHook", names)
        self.assertNotIn("Inner::make", names)
        self.assertIn("SpaceServices::byBase", names)

    def test_fails_on_an_unlisted_hook_and_on_a_stale_line(self):
        allowed = {key: "test seam: tests set it" for key in self.empty}
        self.assertEqual(hook_check.check(self.empty, self.found, allowed), [])
        cases = [
            ("an empty hook not listed",
             {k: v for k, v in allowed.items() if k[1] != "Page::unset"},
             ["hooks: quorvel_messaging/ui/page.h Page::unset is filled by no product code"]),
            ("a listed hook that is filled",
             {**allowed, ("quorvel_messaging/ui/page.h", "PageServices::byMember"): "phone only"},
             ["hooks: quorvel_messaging/ui/page.h PageServices::byMember is allowed but filled: "
              "remove its line"]),
            ("a listed hook that is gone",
             {**allowed, ("quorvel_messaging/ui/page.h", "Page::gone"): "phone only"},
             ["hooks: quorvel_messaging/ui/page.h Page::gone is allowed but gone: remove its line"]),
            ("a line without a reason",
             {**allowed, ("quorvel_messaging/ui/page.h", "Page::unset"): ""},
             ["hooks: quorvel_messaging/ui/page.h Page::unset has no reason"]),
        ]
        for what, listed, problems in cases:
            with self.subTest(what):
                self.assertEqual(hook_check.check(self.empty, self.found, listed), problems)

    def test_reads_header_hook_and_reason_from_each_line(self):
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "allowed.txt")
            with open(path, "w") as f:
                f.write("# comment\n\nquorvel_messaging/ui/page.h Page::unset   phone only: biometrics\n"
                        "quorvel_messaging/ui/page.h PageServices::first\n")
            self.assertEqual(hook_check.read_allowed(path), {
                ("quorvel_messaging/ui/page.h", "Page::unset"): "phone only: biometrics",
                ("quorvel_messaging/ui/page.h", "PageServices::first"): "",
            })


if __name__ == "__main__":
    unittest.main()
