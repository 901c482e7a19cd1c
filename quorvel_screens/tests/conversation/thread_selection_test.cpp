#include "thread_fixture.h"

#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_screens/conversation/thread.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using convtest::person;
using convtest::until;

// A thread opened as the client opens it: the screen in a navigator under
// the shipped light theme, on a phone link over the store.
struct SelectionRig {
    convtest::ThreadPhone t;
    std::shared_ptr<friends_testing::FakeFriendsLink> link = std::make_shared<friends_testing::FakeFriendsLink>();
    Friends friends{link};
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    ThreadScreen *screen = nullptr;

    SelectionRig() { stelvane::testing::waitFor(friends.start()); }
    ~SelectionRig() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void open(const QString &address) {
        ThreadServices s = t.services();
        s.friends = &friends;
        screen = new ThreadScreen(ThreadInputs{t.thread(address), {person(address)}, std::nullopt, false, {}}, s);
        auto *nav = new stelvane::view::Navigator(screen);
        theme.setContent(nav);
        theme.resize(480, 640);
        theme.show();
        ASSERT_TRUE(until([&] { return !screen->state().loading(); }));
    }
    LinkedText *words(const QString &body) const {
        for (auto *row : screen->findChildren<bubbles::BubbleRow *>())
            if (row->isVisible() && row->input().message.body == body && row->text() && row->text()->isVisible())
                return row->text();
        return nullptr;
    }
    stelvane::view::ChatListView &list() const { return *screen->timeline()->list(); }
    // The pointer pressed over one text, moved, released: the pressed text
    // keeps the moves and the release, as a pointer grab does.
    static void drag(QWidget *grab, QPoint from, QPoint to) {
        send(grab, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(grab, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(grab, QEvent::MouseMove, to, Qt::LeftButton);
        send(grab, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    static void send(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, w->mapFromGlobal(QPointF(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static QPoint start(const LinkedText *w) { return w->mapToGlobal(QPoint(1, w->height() / 2)); }
    static QPoint end(const LinkedText *w) { return w->mapToGlobal(QPoint(w->width() - 1, w->height() - 2)); }
};

// Dragged from the start of the oldest of three texts to the end of the
// newest, all three show selected in the design's colour and the copy key
// gives them oldest first, a line each; a drag that ends on a link selects
// without opening it; a click clears.
TEST(ThreadSelection, ADragAcrossBubblesSelectsTheirWordsAndTheCopyKeyCopiesThem) {
    SelectionRig rig;
    const QString bob = QStringLiteral("+15550001234");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString first = QStringLiteral("Are we still on for the ferry?");
    const QString second = QStringLiteral("see https://example.org/pier");
    const QString third = QStringLiteral("Nine sharp");
    rig.t.in(bob, first, now - 90'000);
    rig.t.in(bob, second, now - 80'000);
    rig.t.in(bob, third, now - 70'000);
    rig.open(bob);
    ASSERT_TRUE(until([&] { return rig.words(first) && rig.words(second) && rig.words(third); }));
    LinkedText *a = rig.words(first), *b = rig.words(second), *c = rig.words(third);

    SelectionRig::drag(a, SelectionRig::start(a), SelectionRig::end(c));
    stelvane::view::ChatSelection &selection = rig.list().selection();
    const QString all = first + u'\n' + second + u'\n' + third;
    EXPECT_EQ(selection.selectedText(), all);
    for (LinkedText *w : {a, b, c})
        EXPECT_EQ(w->shownSelection(), std::pair(0, int(w->shownText().size()))) << w->shownText().toStdString();
    EXPECT_EQ(selection.colour(), kit::app_colors::textSelection(*brisomar::BrisomarTheme::maybeOf(rig.screen)));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &rig.list(), Qt::Key_C,
                    Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), all);

    // Within one text, ending over its link: selected, and the link not opened.
    const int opened = int(rig.t.calls->of(QStringLiteral("openLink")).size());
    b = rig.words(second);
    ASSERT_NE(b, nullptr);
    SelectionRig::drag(b, SelectionRig::start(b), b->mapToGlobal(QPoint(b->width() - 3, b->height() / 2)));
    EXPECT_TRUE(selection.selectedText().startsWith(QStringLiteral("see https://example.org/pie")))
        << selection.selectedText().toStdString();
    EXPECT_EQ(rig.words(first)->shownSelection(), std::pair(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(int(rig.t.calls->of(QStringLiteral("openLink")).size()), opened);

    const QPoint click = SelectionRig::start(rig.words(third));
    SelectionRig::send(rig.words(third), QEvent::MouseButtonPress, click, Qt::LeftButton);
    SelectionRig::send(rig.words(third), QEvent::MouseButtonRelease, click, Qt::NoButton);
    EXPECT_FALSE(selection.hasSelection());
    EXPECT_EQ(rig.words(second)->shownSelection(), std::pair(0, 0));
}

} // namespace
} // namespace quorvel
