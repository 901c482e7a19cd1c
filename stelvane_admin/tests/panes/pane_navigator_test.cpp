/*
 * Checks that Tab and Shift+Tab go round inside the top page of a PaneNavigator and that popping a
 * page gives focus back to the button that had it. Key events go straight to the focused widget,
 * and focus is read by object name. Each step starts from where the last one left the focus, so
 * their order matters.
 */
#include "stelvane_admin/panes/hosted.h"

#include "stelvane_admin/tests/common/panes_fixture.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// A page of named buttons, one above the other.
QWidget *paneNavigatorPage(std::initializer_list<const char *> names) {
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    for (const char *name : names) {
        auto *b = new QPushButton(QString::fromLatin1(name));
        b->setObjectName(QString::fromLatin1(name));
        // Set outright, so the buttons take focus by Tab and by click whatever the platform's
        // default is.
        b->setFocusPolicy(Qt::StrongFocus);
        l->addWidget(b);
    }
    return page;
}

void paneNavigatorKey(bool forward) {
    QWidget *to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    // Qt reports Shift+Tab as Key_Backtab with Shift held. sendEvent delivers before it returns,
    // so callers can read the new focus at once.
    QKeyEvent press(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
    QApplication::sendEvent(to, &press);
}

QString paneNavigatorFocus() {
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

// A sidebar button before the pane and one after it, as the console lays
// its sidebar beside the pane: Tab never reaches either from inside.
TEST(PaneNavigator, TabGoesRoundTheTopPageAndPopGivesFocusBack) {
    testing::PanesWindow ui;
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    auto *before = paneNavigatorPage({"side-before"});
    auto *pane = new PaneNavigator(paneNavigatorPage({"first-a", "first-b"}));
    auto *after = paneNavigatorPage({"side-after"});
    rl->addWidget(before);
    rl->addWidget(pane, 1);
    rl->addWidget(after);
    ui.put(row);
    ui.show();
    // A widget gets the keyboard focus only in the active window; without this focusWidget() could
    // stay null.
    ui.window.activateWindow();

    // Starts on the last button, so a single Tab already has to wrap.
    pane->findChild<QPushButton *>("first-b")->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(paneNavigatorFocus(), "first-b");
    paneNavigatorKey(true);
    EXPECT_EQ(paneNavigatorFocus(), "first-a"); // round, not into the sidebar
    paneNavigatorKey(false);
    EXPECT_EQ(paneNavigatorFocus(), "first-b");
    paneNavigatorKey(false);
    EXPECT_EQ(paneNavigatorFocus(), "first-a");

    // Not the page's first button, so that after the pop a restored focus can be told from a page
    // that merely focuses its first button.
    pane->findChild<QPushButton *>("first-b")->setFocus(Qt::MouseFocusReason);
    auto *page = paneNavigatorPage({"pushed-a", "pushed-b", "pushed-c"});
    pane->navigator()->push(page, stelvane::view::Transition::instant());
    ui.settle();
    EXPECT_EQ(paneNavigatorFocus(), "pushed-a");
    // Starting from pushed-a, the third Tab wraps forward and the first Shift+Tab wraps back.
    const std::vector<std::pair<bool, QString>> steps = {
        {true, "pushed-b"}, {true, "pushed-c"}, {true, "pushed-a"}, {false, "pushed-c"}, {false, "pushed-b"}};
    for (const auto &[forward, expected] : steps) {
        paneNavigatorKey(forward);
        EXPECT_EQ(paneNavigatorFocus(), expected) << (forward ? "Tab" : "Shift+Tab");
    }

    pane->navigator()->pop();
    EXPECT_EQ(paneNavigatorFocus(), "first-b");
    // Focus outside the pane moves as it always did.
    before->findChild<QPushButton *>("side-before")->setFocus(Qt::MouseFocusReason);
    paneNavigatorKey(true);
    EXPECT_NE(paneNavigatorFocus(), "side-before");
}

} // namespace
} // namespace stelvane::admin
