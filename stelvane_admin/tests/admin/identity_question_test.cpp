/*
 * Asks, inside a given window, whether to make a new network identity, and checks the answer, the
 * sheet's life and its looks. Each test starts askNewIdentity on a window that isn't put on the
 * screen, finds the question by its object name, presses one of its two buttons and then waits for
 * the task's answer. The answer is true for a new identity and false for keeping the old one. The
 * press has to come before the wait, since the task ends with the user's choice.
 */
#include "stelvane_admin/identity_question.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_view/screenshot.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

const QString kWhy = QStringLiteral(
    "The network identity in /home/ann/.local/share/Stelvane Admin/account was sealed with a key that this "
    "computer doesn't have.");

// Set on the window before the question is asked, so the question is built on dark colours.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1f, 0x20, 0x23));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x2a, 0x2b, 0x2f));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Button, QColor(0x34, 0x36, 0x3b));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x4c, 0x8d, 0xf6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

TEST(IdentityQuestion, AsksInTheWindowAndLeavesIt) {
    // One round for each button, each with a window of its own, so nothing of the first question
    // is left for the second.
    for (const bool makeNew : {false, true}) {
        QWidget window;
        window.resize(1280, 720);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto asking = askNewIdentity(&window, kWhy);
        // The window was not shown by the test: asking shows it, since a question in a hidden
        // window could not be answered.
        EXPECT_TRUE(window.isVisible());
        auto *question = window.findChild<IdentityQuestion *>("admin-identity-question");
        ASSERT_NE(question, nullptr);
        const QList<QLabel *> labels = question->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == kWhy; }));
        auto *keep = question->findChild<QPushButton *>("admin-identity-keep");
        ASSERT_NE(keep, nullptr);
        EXPECT_TRUE(keep->isDefault()); // Enter keeps the old identity
        question->findChild<QPushButton *>(makeNew ? "admin-identity-new" : "admin-identity-keep")->click();
        EXPECT_EQ(testing::waitFor(std::move(asking)), makeNew);
        // The question may leave after its answer is given, so its removal is polled for.
        EXPECT_TRUE(testing::pumpUntil([&] { return !window.findChild<IdentityQuestion *>(); }, 5000));
    }
}

TEST(IdentityQuestion, Gallery) {
    for (const bool dark : {false, true}) {
        QWidget window;
        window.resize(1280, 720);
        if (dark)
            window.setPalette(darkPalette());
        window.setAutoFillBackground(true);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto asking = askNewIdentity(&window, kWhy);
        // saveScreenshot gives back an empty string when no picture was written. The question is
        // then answered, so the waiting task ends before its window does.
        EXPECT_FALSE(
            view::saveScreenshot(&window, dark ? "admin-identity-question-dark" : "admin-identity-question-light")
                .isEmpty());
        window.findChild<QPushButton *>("admin-identity-keep")->click();
        EXPECT_FALSE(testing::waitFor(std::move(asking)));
    }
}

} // namespace
} // namespace stelvane::admin
