// Two friends' clients on the project's relay on loopback; Maya's list in
// the client's window over her own store, driven by the pointer: Noor's
// text puts her chat first with a badge, read from the list it keeps its
// place for a while and then drops below a newer read chat (fake clock),
// and its menu archives it with Undo.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::relay_testing;
using client_gallery::ClientShot;
using quorvel::conversation_list::ConversationRowView;
using quorvel::conversation_list::ConversationsScreen;

// What arrives from friends lands in the client's own store, as at start-up.
class StoreLink : public NetFriendsLink {
public:
    explicit StoreLink(quorvel::Sms &store) : store(&store) {}
    QPointer<quorvel::Sms> store;
    QCoro::Task<void> storeIn(QString address, QString text, qint64 at, QString mid) override {
        (void)co_await NetFriendsLink::storeIn(address, text, at, mid);
        auto t = store->netTextIn(address, text, at, mid);
        (void)co_await std::move(t);
        Q_EMIT store->changes(-1);
    }
};

struct OwnStore {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> calls = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    OwnStore() {
        waitFor(calls->loadAgain());
        phone = std::make_unique<quorvel::Sms>(calls);
        phone->setStandalone(true);
    }
};

class ListOnRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        introduce({&maya, &noor});
        maya.start(relay.url);
        noor.start(relay.url);
        ASSERT_TRUE(soon([&] { return maya.hub()->signedIn() && noor.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(maya, noor));
        for (RelayClient *c : {&maya, &noor})
            waitFor(c->friends->refresh());
    }
    void TearDown() override {
        for (RelayClient *c : {&maya, &noor})
            if (c->started)
                waitFor(c->net.shutdown());
        relay.stop();
    }
    LoopbackRelay relay;
    OwnStore mine;
    std::shared_ptr<StoreLink> link = std::make_shared<StoreLink>(*mine.phone);
    RelayClient maya{QStringLiteral("maya"), link};
    RelayClient noor{QStringLiteral("noor")};
};

// Frames on the fake clock while the relay's sockets are served, until
// pred holds or 20 s of real time have gone.
bool framesUntil(stelvane::FakeClock &clock, const std::function<bool()> &pred) {
    QElapsedTimer real;
    real.start();
    while (!pred() && real.elapsed() < 20000) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pred();
}

// Forty frames on the fake clock, the sockets served between them.
void settleFrames(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST_F(ListOnRelay, AFriendsTextLiftsTheChatWhichKeepsItsPlaceWhileReadAndArchivesWithUndo) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    quorvel::Snoozed snoozed;
    waitFor(mine.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("later"), shot.clock.nowMs() - 60000,
                                  QStringLiteral("mid-ann")));
    const qint64 annThread = waitFor(mine.phone->threadFor({QStringLiteral("@ann")}));
    waitFor(mine.phone->markRead(annThread));
    ClientServices services;
    services.phone = mine.phone.get();
    services.snoozed = &snoozed;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    ConversationsScreen *screen = nullptr;
    for (auto *c : window->findChildren<ConversationsScreen *>())
        if (!c->archived())
            screen = c;
    ASSERT_NE(screen, nullptr);
    auto keys = [&] {
        QStringList out;
        for (const auto &e : screen->rows())
            out << e.key;
        return out;
    };
    const QString annKey = QStringLiteral("t:%1").arg(annThread);
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return keys() == QStringList{annKey}; }));

    // Noor writes over the relay: her chat comes first, with its badge.
    ASSERT_TRUE(waitFor(noor.friends->sendText(QStringLiteral("@maya"), QStringLiteral("are you there?"))));
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return keys().size() == 2 && keys().first() != annKey; }))
        << keys().join(u' ').toStdString();
    const QString noorKey = keys().first();
    auto row = [&](const QString &key) {
        return window->findChild<ConversationRowView *>(QStringLiteral("conversation-row-") + key);
    };
    ASSERT_NE(row(noorKey), nullptr);
    EXPECT_TRUE(row(noorKey)->props().unread);
    // Cy's chat, read, is newer still.
    waitFor(mine.phone->netTextIn(QStringLiteral("@cy"), QStringLiteral("ok"), shot.clock.nowMs() + 1000,
                                  QStringLiteral("mid-cy")));
    const qint64 cyThread = waitFor(mine.phone->threadFor({QStringLiteral("@cy")}));
    shot.clock.advance(2000);
    waitFor(mine.phone->markRead(cyThread));
    Q_EMIT mine.phone->changes(-1);
    const QString cyKey = QStringLiteral("t:%1").arg(cyThread);
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return keys() == (QStringList{noorKey, cyKey, annKey}); }))
        << keys().join(u' ').toStdString();

    // Opened from the list and read: back within 30 s it keeps its place.
    QTest::mouseClick(row(noorKey), Qt::LeftButton, {}, QPoint(40, 20));
    const qint64 noorThread = noorKey.mid(2).toLongLong();
    waitFor(mine.phone->markRead(noorThread));
    Q_EMIT mine.phone->changes(noorThread);
    shot.clock.advance(20000);
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return row(noorKey) && !row(noorKey)->props().unread; }));
    EXPECT_EQ(keys().first(), noorKey);
    // 120 s untouched: it drops below Cy's newer chat.
    for (int i = 0; i < 12; ++i)
        shot.clock.advance(10000);
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return keys() == (QStringList{cyKey, noorKey, annKey}); }))
        << keys().join(u' ').toStdString();

    // Its menu archives it: "Archived" with Undo, the archived row counts one.
    QWidget *r = row(noorKey);
    ASSERT_NE(r, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), r->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(r, &menu);
    for (int i = 0; i < 30; ++i) { // the sheet slides in
        shot.clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    auto *nav = stelvane::view::Navigator::rootOf(screen);
    ASSERT_NE(nav, nullptr);
    auto *sheet = nav->current() ? qobject_cast<quorvel::kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    ASSERT_NE(sheet, nullptr);
    bool chosen = false;
    for (int i = 0; i < sheet->rows().size() && !chosen; ++i)
        for (auto *l : sheet->rows()[i]->parentWidget()->findChildren<QLabel *>())
            if (l->text() == u"Archive") {
                sheet->choose(i);
                chosen = true;
                break;
            }
    ASSERT_TRUE(chosen);
    auto toast = [&]() -> brisomar::BrisomarToast * {
        for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
            if (t->message()->text() == u"Archived")
                return t;
        return nullptr;
    };
    auto archived = [&] {
        auto *l = window->findChild<QLabel *>(QStringLiteral("archived-row-count"));
        return l && l->isVisibleTo(window) ? l->text() : QString();
    };
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return toast() && archived() == QStringLiteral(" (1)"); }))
        << archived().toStdString();
    EXPECT_EQ(keys(), (QStringList{cyKey, annKey}));
    ASSERT_NE(toast()->actionButton(), nullptr);
    EXPECT_EQ(toast()->actionButton()->text(), QStringLiteral("Undo"));
    toast()->actionButton()->click();
    EXPECT_TRUE(framesUntil(shot.clock, [&] { return keys().size() == 3 && archived().isEmpty(); }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Maya reads back in Noor's chat while Noor writes three texts over the
// relay: the rows in view stay where they are and the offset grows by the
// new rows' heights; at the newest end the three texts show.
TEST_F(ListOnRelay, AChatReadBackKeepsItsRowsInPlaceWhileTextsArrive) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    shot.clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    ClientServices services;
    services.phone = mine.phone.get();
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    ConversationsScreen *screen = nullptr;
    for (auto *c : window->findChildren<ConversationsScreen *>())
        if (!c->archived())
            screen = c;
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor(noor.friends->sendText(QStringLiteral("@maya"), QStringLiteral("first"))));
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return screen->rows().size() == 1; }));
    const QString noorKey = screen->rows().first().key;
    const qint64 noorThread = noorKey.mid(2).toLongLong();
    ASSERT_EQ(waitFor(mine.phone->threadFor({QStringLiteral("@noor")})), noorThread) << "her texts land under @noor";
    // Sixty older texts of mixed lengths, so rows differ in height.
    const qint64 now = shot.clock.nowMs();
    for (int i = 0; i < 60; ++i)
        waitFor(mine.phone->netTextIn(QStringLiteral("@noor"),
                                      QStringLiteral("older %1 ").arg(i) + QString(QStringLiteral("words ")).repeated(i % 7 * 9),
                                      now - (200 - i) * 60000, QStringLiteral("mid-old-%1").arg(i)));
    Q_EMIT mine.phone->changes(noorThread);

    // Her chat, opened as the client opens it.
    quorvel::PeopleServices people;
    people.phone = mine.phone.get();
    people.state = &shot.state;
    people.searchContacts = [](QString) -> QCoro::Task<quorvel::ContactMaps> { co_return quorvel::ContactMaps{}; };
    host.usePeople(people);
    ASSERT_TRUE(host.screens.thread);
    QWidget chatWindow;
    chatWindow.resize(760, 640);
    auto *chat = host.screens.thread(noorThread, {QStringLiteral("@noor")}, QString());
    ASSERT_NE(chat, nullptr);
    chat->setParent(&chatWindow);
    chat->resize(chatWindow.size());
    chatWindow.show();
    stelvane::view::ChatListView *list = nullptr;
    ASSERT_TRUE(framesUntil(shot.clock, [&] {
        list = chat->findChild<stelvane::view::ChatListView *>();
        return list && list->isVisible() && list->options().count >= 61 && list->maxPixels() > 3000;
    })) << (list ? QStringLiteral("%1 rows, %2 px, shown %3")
                       .arg(list->options().count)
                       .arg(list->maxPixels())
                       .arg(list->isVisible())
                       .toStdString()
                 : std::string("no list"));
    settleFrames(shot.clock);
    list->scrollBy(1500); // back, as the wheel goes
    settleFrames(shot.clock);
    ASSERT_NEAR(list->pixels(), 1500, 1.0);
    // The rows in view, by their keys, and where they stand.
    auto inView = [&] {
        QHash<QString, double> at;
        for (int i = 0; i < list->options().count; ++i)
            if (const auto r = list->rowRect(i); r && r->bottom() > 0 && r->top() < list->viewport()->height())
                if (const QVariant key = list->options().rowKey(i); key.isValid())
                    at.insert(key.toString(), r->top());
        return at;
    };
    const QHash<QString, double> before = inView();
    ASSERT_GE(before.size(), 3);
    const double pixelsBefore = list->pixels();
    const int countBefore = list->options().count;
    const QVariant newestBefore = list->options().rowKey(0);
    ASSERT_TRUE(newestBefore.isValid());

    for (const char *text : {"one", "two", "three"})
        ASSERT_TRUE(waitFor(noor.friends->sendText(QStringLiteral("@maya"), QString::fromUtf8(text))));
    ASSERT_TRUE(framesUntil(shot.clock, [&] { return list->options().count == countBefore + 3; }))
        << list->options().count;
    settleFrames(shot.clock);
    const QHash<QString, double> after = inView();
    auto dump = [](const QHash<QString, double> &m) {
        QStringList out;
        for (auto it = m.begin(); it != m.end(); ++it)
            out << it.key() + u'@' + QString::number(it.value());
        out.sort();
        return out.join(u' ').toStdString();
    };
    for (auto it = before.begin(); it != before.end(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString() << "\nbefore " << dump(before) << "\nafter "
                                              << dump(after) << "\npixels " << pixelsBefore << " -> " << list->pixels();
        EXPECT_NEAR(after.value(it.key()), it.value(), 1.0) << it.key().toStdString();
    }
    // The offset grew by the new rows' extent (estimated while they are not laid out).
    EXPECT_GT(list->pixels() - pixelsBefore, 90);

    // At the newest end the three texts show.
    list->jumpTo(0);
    settleFrames(shot.clock);
    for (int i = 0; i < 3; ++i) {
        QWidget *w = list->rowWidget(i);
        ASSERT_NE(w, nullptr) << i;
        EXPECT_TRUE(w->isVisible()) << i;
        const auto r = list->rowRect(i);
        ASSERT_TRUE(r.has_value());
        EXPECT_GT(r->bottom(), 0);
        EXPECT_LE(r->top(), list->viewport()->height());
    }
    // What came below the old newest row: the three texts.
    int formerAt = 0;
    while (formerAt < list->options().count && list->options().rowKey(formerAt) != newestBefore)
        ++formerAt;
    EXPECT_EQ(formerAt, 3);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
