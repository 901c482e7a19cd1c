#include "thread_fixture.h"

#include "quorvel_messaging/conversation/composer/thread_composer.h"
#include "quorvel_messaging/conversation/composer/thread_sender.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/message_text/markdown_controller.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/ui/thread.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using convtest::person;
using convtest::until;
using stelvane::testing::waitFor;

// The friend port's link with its rows in the phone link's store, as the
// running app has it.
class StoreFriendsLink : public friends_testing::FakeFriendsLink {
public:
    explicit StoreFriendsLink(Sms &phone) : phone(&phone) {}
    QPointer<Sms> phone;
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString>) override {
        auto t = phone->netTextOut(address, text, at, id, QStringLiteral("sending"));
        const qint64 row = co_await std::move(t);
        Q_EMIT phone->changes(-1);
        co_return row;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        auto t = phone->netTextState(row, state);
        co_await std::move(t);
    }
};

// The screen on a thread phone, with a running friend port over its store.
struct ScreenRig {
    convtest::ThreadPhone t;
    std::shared_ptr<StoreFriendsLink> link = std::make_shared<StoreFriendsLink>(t.phone);
    Friends friends{link};
    std::unique_ptr<ThreadScreen> screen;

    ScreenRig() { waitFor(friends.start()); }
    ~ScreenRig() {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ThreadScreen &open(const QString &address) {
        ThreadServices s = t.services();
        s.friends = &friends;
        const qint64 thread = t.thread(address);
        screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, {person(address)}, std::nullopt, false, {}}, s);
        screen->resize(480, 640);
        screen->show();
        EXPECT_TRUE(until([&] { return !screen->state().loading(); }));
        return *screen;
    }
};

bool shows(const ThreadState &state, const QString &body, const QString &kind) {
    for (const Message &m : state.timeline().messages)
        if (m.body == body && (kind.isEmpty() || m.kind == kind))
            return true;
    return false;
}

// Typed into the notes and entered: the note is stored, shown from the
// store, and its pending bubble is gone; the field is empty again.
TEST(ThreadScreenComposer, ANoteTypedAndEnteredIsStoredShownAndSettled) {
    ScreenRig rig;
    ThreadScreen &screen = rig.open(QString::fromLatin1(UsernameChats::kNotes));
    ASSERT_NE(screen.composer(), nullptr);
    EXPECT_EQ(screen.composer()->parentWidget(), screen.composerSlot());
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("buy milk"));
    EXPECT_EQ(screen.sender()->text(), QStringLiteral("buy milk"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText(), QString());

    ASSERT_TRUE(until([&] {
        return shows(screen.state(), QStringLiteral("buy milk"), QString()) &&
               !shows(screen.state(), QStringLiteral("buy milk"), QStringLiteral("pending"));
    }));
    EXPECT_TRUE(screen.sender()->pending().isEmpty());
    EXPECT_TRUE(screen.state().pending().isEmpty());
    const QList<Message> stored = waitFor(rig.t.phone.messages(screen.thread()));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().body, QStringLiteral("buy milk"));
    EXPECT_TRUE(stored.first().outgoing);
}

} // namespace
} // namespace quorvel
