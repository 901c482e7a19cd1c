// Sending a file of My files on into a space's chat or to a friend: where it
// may go, the sheet, and the friend's file card.
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "brisomar/src/components/pressable.h"

namespace quorvel {
namespace {

using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A text space for the choices below. The circle is given by its seed, and group marks the space
// as a group's call by giving it a group id.
VoiceChannel sendSpace(const char *name, std::optional<QString> circle = std::nullopt, bool group = false) {
    VoiceChannel v = VoiceChannel::make(QString::fromUtf8(name), SpaceKind(SpaceKind::Text), {});
    v.circle = std::move(circle);
    if (group)
        v.group = QStringLiteral("g1");
    return v;
}

// Keeps the order, so comparing the result checks the sorting as well as the filter.
QStringList spaceNames(const std::vector<VoiceChannel> &spaces) {
    QStringList out;
    for (const auto &s : spaces)
        out << s.name;
    return out;
}

// A friend's record; the state "yes" stands for an accepted friend. Every record gets the same
// filler id, so a test that needs a real one sets id and key itself.
Buddy sendBuddy(const char *username, const char *nick = "", const char *state = "yes") {
    Buddy b;
    b.username = QString::fromUtf8(username);
    b.name = QString::fromUtf8(nick);
    b.state = QString::fromLatin1(state);
    b.id = QString(32, QLatin1Char('a'));
    return b;
}

TEST(SendToChatChoices, SpacesByCircleAndFriendsByName) {
    const QString zeta(64, QLatin1Char('2')), alpha(64, QLatin1Char('1'));
    // The spaces go in out of order. "Locked" is dropped by the permission check, and the group's
    // call is dropped although that check lets it through.
    const auto spaces = send_to_chat::chatsFor(
        {sendSpace("In Zeta", zeta), sendSpace("Loose"), sendSpace("Call of a group", std::nullopt, true),
         sendSpace("In Alpha", alpha), sendSpace("Locked", alpha), sendSpace("Second loose")},
        [](const VoiceChannel &v) { return v.name != QStringLiteral("Locked"); },
        [&](const QString &seed) -> std::optional<QString> {
            // Circle names come from this lookup, since a space carries only its circle's seed.
            return seed == zeta ? QStringLiteral("zeta") : QStringLiteral("Alpha");
        });
    // Spaces outside a circle come first in the order given, then the others by circle name.
    EXPECT_EQ(spaceNames(spaces), (QStringList{QStringLiteral("Loose"), QStringLiteral("Second loose"),
                                               QStringLiteral("In Alpha"), QStringLiteral("In Zeta")}));

    // Six records go in; "Ann" and "ann" become one, which leaves five.
    const QList<Buddy> list = Buddies::onePerUsername(
        {sendBuddy("zed"), sendBuddy("Ann"), sendBuddy("ann"), sendBuddy("far"), sendBuddy("asked", "", "ask"),
         sendBuddy("bob", "@ Bobby ")});
    ASSERT_EQ(list.size(), 5); // two records of one name in other case give one
    // Of the five, "far" is dropped by the predicate and "asked" by its state, which leaves three.
    const auto friends = send_to_chat::friendsFor(true, list, [](const Buddy &b) { return b.username == u"far"; });
    QStringList shown;
    for (const Buddy &b : friends)
        shown << send_to_chat::friendShown(b) + u'|' + send_to_chat::friendHandle(b);
    // The shown name is the nick without its @ and outer spaces, or the username where there is no
    // nick; the handle is made from the username either way. Of the two Anns the first record
    // stayed.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ann|@Ann"), QStringLiteral("Bobby|@bob"), QStringLiteral("zed|@zed")}));
    // With the first argument false there are no friends at all, and the empty predicate is never
    // called.
    EXPECT_TRUE(send_to_chat::friendsFor(false, list, {}).empty());

    EXPECT_EQ(send_to_chat::sheetTitle(QStringLiteral("a.pdf"), false),
              QStringLiteral("Send a.pdf to\nIt goes into a space's chat, or to a friend by username on your relay."));
    EXPECT_EQ(send_to_chat::sheetTitle(QStringLiteral("a.pdf"), true),
              QStringLiteral("Send a.pdf to\nA space's chat, or a friend on your relay. Texts can't carry it."));
}

// Keeps what it is handed for a friend, or fails as told.
class CardStore : public FilesStore {
public:
    // Notes its arguments before it looks at fail, so a refused upload leaves its traces too. As
    // this is a coroutine, the error reaches whoever awaits the task.
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file, QString uploader,
                                         std::function<void()>, int budget) override {
        spaceSeed = space.seed;
        by = uploader;
        thumbBudget = budget;
        // A copy, so the test can look at the file's facts after the sender has let go of it.
        handed = *file;
        if (fail)
            throw FilesError(*fail, 500);
        // Name, size and type come from the file handed in; the id, key, prefix and hash are
        // filler, enough for a card to be made and read back without storing anything.
        SpaceFile f;
        f.id = QString(32, QLatin1Char('f'));
        f.name = file->name;
        f.size = file->size;
        f.mime = file->mime;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        f.sha256 = QString(64, QLatin1Char('a'));
        co_return f;
    }
    // The sentence to fail with; empty lets the upload succeed.
    std::optional<QString> fail;
    QString spaceSeed, by;
    int thumbBudget = 0;
    OutgoingFile handed;
};

TEST(SendToChatFriend, TheFileGoesUpThenItsCardAsAText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    {
        // The block closes the file, so all 1234 bytes are on disk before the send reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
    }
    auto store = std::make_shared<CardStore>();
    std::vector<std::pair<QString, QString>> texts;
    // The services below capture accepts, refusal and key by reference, so changing one of them
    // here changes how the next send ends.
    bool accepts = true;
    std::optional<QString> refusal;
    std::optional<QByteArray> key = QByteArray(32, 'k');
    SendToChatServices s;
    s.store = store;
    s.mineKey = [&]() -> QCoro::Task<std::optional<QByteArray>> {
        std::optional<QByteArray> copy = key; // g++ 12 would move the capture out
        co_return copy;
    };
    s.username = [] { return std::optional<QString>(QStringLiteral("me")); };
    // Notes the text before it answers, so refused texts are counted as well.
    s.sendText = [&](QString to, QString text) -> QCoro::Task<bool> {
        texts.emplace_back(to, text);
        co_return accepts;
    };
    s.lastRefusal = [&] { return refusal; };
    // The spaces and the @ are there on purpose: the text has to go to "@bob" all the same.
    const Buddy bob = sendBuddy(" @bob ");

    // No sentence back means that it was sent.
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, path, s, QStringLiteral("plan.pdf"))), std::nullopt);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, QStringLiteral("@bob"));
    const auto card = FileCard::of(texts[0].second, 0, QString());
    ASSERT_TRUE(card);
    // The seed comes from the sender's own key and the friend's id. The upload has to use the same
    // seed as the card, or the card would point to a place where the file isn't.
    EXPECT_EQ(card->seed, FileCard::seedOf(*key, bob.id));
    EXPECT_EQ(store->spaceSeed, card->seed);
    EXPECT_EQ(store->handed.size, 1234);
    EXPECT_EQ(store->handed.mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(store->by, QStringLiteral("me"));
    EXPECT_EQ(store->thumbBudget, FileCard::thumbMost(1));

    // Each way it can fail ends in one sentence.
    accepts = false;
    refusal = QStringLiteral("bob is not taking texts.");
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, path, s, QStringLiteral("plan.pdf"))), refusal);
    // Without a refusal to quote, a text that didn't go is put down to the connection.
    refusal.reset();
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, path, s, QStringLiteral("plan.pdf"))),
              QStringLiteral("No connection. A friend by username is reached over the internet, through the relay."));
    // Now the upload itself fails, so no text is tried.
    store->fail = QStringLiteral("The relay said 500.");
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, path, s, QStringLiteral("plan.pdf"))), store->fail);
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, dir.filePath(QStringLiteral("gone")), s, QStringLiteral("x"))),
              QStringLiteral("It couldn't be read to send."));
    // store->fail is still set, yet the answer is about the account, so the key is asked for
    // before anything is uploaded.
    key.reset();
    EXPECT_EQ(waitFor(send_to_chat::sendPathToFriend(bob, path, s, QStringLiteral("plan.pdf"))),
              QStringLiteral("Files to a friend need a Stelvane account on this device."));
    // The first send, the refused one and the one without a connection reached sendText; the last
    // three stopped before it.
    EXPECT_EQ(texts.size(), 3u);
}

TEST(SendToChatSheet, OffersTheFriendsOrSaysThereIsNowhere) {
    FilesWindow w;
    w.ui.window.show();
    w.settle();
    auto store = std::make_shared<CardStore>();
    SendToChatServices s;
    s.store = store;
    s.ownNetwork = [] { return true; };
    SpaceFile file;
    file.id = QString(32, QLatin1Char('1'));
    file.name = QStringLiteral("plan.pdf");
    // There are no spaces and no friends in the services yet, so a toast comes instead of an empty
    // sheet.
    sendFileToChat(w.first, FilesChannel{}, file, s);
    w.settle();
    EXPECT_FALSE(w.ui.window.findChild<kit::ChoiceSheet *>());
    EXPECT_EQ(w.lastToast(), QString::fromUtf8(send_to_chat::nowhere()));

    friends_testing::TestAccount self{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("me")};
    auto port = std::make_shared<friends_testing::FakeBuddiesPort>(self);
    friends_testing::TestAccount other{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("bob")};
    Buddy bob = sendBuddy("bob", "Bobby");
    // The id and key of a generated account take the place of the filler, so the record loads as a
    // real friend.
    bob.id = other.id();
    bob.key = other.key();
    stelvane::Json records = stelvane::Json::array();
    records.push_back(bob.toJson());
    // Put into the port as stored text, so load() reads the friend the way it reads saved records.
    port->stored = QString::fromStdString(records.dump());
    Buddies buddies(port);
    buddies.ownNetwork = [] { return true; };
    waitFor(buddies.load());
    ASSERT_EQ(buddies.friends().size(), 1);
    s.buddies = &buddies;
    sendFileToChat(w.first, FilesChannel{}, file, s);
    w.settle();
    auto *sheet = w.ui.window.findChild<kit::ChoiceSheet *>();
    ASSERT_TRUE(sheet);
    // The one friend is the only row, as the services still offer no spaces.
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Bobby"));
    // Escape closes it without a send.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Looked up afresh on each round, since the sheet may be deleted at any time once it closes; a
    // hidden one counts as closed too.
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        return !w.ui.window.findChild<kit::ChoiceSheet *>() || !w.ui.window.findChild<kit::ChoiceSheet *>()->isVisible();
    }, 5000));
}

} // namespace
} // namespace quorvel
