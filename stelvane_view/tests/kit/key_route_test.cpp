/*
 * Covers handlers that are offered key events and back requests, and that return true to take one
 * and stop it from going further.
 */
#include "stelvane_view/key_route.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

TEST(KeyRoute, HandlersSeeEachKeyOnceAndMayTakeIt) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    field->setFocus();

    QObject owner;
    QStringList seen;
    bool take = false;
    addKeyHandler(&owner, [&](const QKeyEvent &e) {
        if (e.type() == QEvent::KeyPress)
            seen << e.text();
        return take && e.key() == Qt::Key_B;
    });
    QTest::keyClicks(field, "ab");
    EXPECT_EQ(seen, QStringList({"a", "b"})); // once each, not once per parent
    EXPECT_EQ(field->text(), "ab");
    take = true;
    QTest::keyClicks(field, "ab");
    // In the second round the "a" passes and the "b" is taken before the field sees it, so only
    // one letter joins "ab".
    EXPECT_EQ(field->text(), "aba");
}

TEST(KeyRoute, BackGoesToTheLatestHandlerThatTakesIt) {
    QStringList order;
    auto *first = new QObject;
    QObject second;
    addBackHandler(first, [&] { order << "first"; return true; });
    const int id = addBackHandler(&second, [&] { order << "second"; return false; });
    EXPECT_TRUE(requestBack());
    // The second handler was added last and is asked first; it declines, so the request goes on to
    // the first.
    EXPECT_EQ(order, QStringList({"second", "first"}));
    removeBackHandler(id);
    delete first;
    // One handler was removed by id and the other went with its owner, so nobody takes the request
    // and the order stays at two entries.
    EXPECT_FALSE(requestBack());
    EXPECT_EQ(order.size(), 2);
}

} // namespace
} // namespace stelvane::view
