// A file of Ann's own drive sent on into a space's chat arrives at Bob: two
// clients on a hub on loopback, their real files stores on the files
// service, and Bob's view of the message's files.
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/spaces/space_files.h"

#include <QCryptographicHash>
#include <QTest>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using spaces_testing::RoomClient;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A member's store whose chat uploads go into the space's own files.
class ArrivalStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file, QString uploader,
                                         std::function<void()> changed, int thumbBudget) override {
        auto up = uploadFor(filesChannelOf(space), std::move(file), std::move(uploader), std::move(changed), thumbBudget);
        SpaceFile stored = co_await std::move(up);
        co_return stored;
    }
};

std::shared_ptr<ArrivalStore> arrivalStore(FilesRelay &relay, const QString &who,
                                           std::shared_ptr<stelvane::crypto::KeysSigner> signer) {
    FilesStoreOps o;
    o.baseNow = [&relay]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(relay.server.port()));
    };
    o.signerNow = [signer] { return signer; };
    o.meNow = [signer]() -> std::optional<QString> { return signer->id(); };
    o.dataFolder = relay.dir.filePath(who + QStringLiteral("/desk/space-files"));
    o.cacheFolder = relay.dir.filePath(who + QStringLiteral("/cache/space-files"));
    o.myName = [who] { return who; };
    o.pollTimer = [](std::function<void()>) { return std::make_shared<int>(0); };
    return std::make_shared<ArrivalStore>(o);
}

TEST(ChatArrivalOnRelay, AMyFilesFileSentIntoASpaceArrivesAtTheOtherMember) {
    spaces_testing::SpacesPrefsScope prefs;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    relay::HubOptions ho;
    ho.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    ho.wireBudget = &budget;
    relay::Hub hub(ho);
    hub.start();
    relay::HubListener listener(&hub);
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener.port());

    FilesRelay files;
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    auto annStore = arrivalStore(files, QStringLiteral("ann"), ann.signer);
    auto bobStore = arrivalStore(files, QStringLiteral("bob"), bob.signer);
    // The file first stands in Ann's own drive.
    const FilesChannel drive = Drive::channelOf(QByteArray(32, 'm'));
    const QString local = files.local(QStringLiteral("minutes.pdf"), 182000);
    annStore->upload(drive, {local});
    ASSERT_TRUE(pumpUntil([&] { return annStore->of(drive).list.files.size() == 1; }, 20000));
    const SpaceFile mine = annStore->of(drive).list.files.values().front();
    const QString fetched = waitFor(annStore->fetch(drive, mine));

    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Plans"), SpaceKind(SpaceKind::Text), {});
    ann.enter(space);
    bob.enter(space);
    const std::optional<QString> said =
        waitFor(send_to_chat::sendPathToRoom(ann.room.get(), fetched, annStore, true));
    ASSERT_FALSE(said) << said->toStdString();

    // Bob's room holds the message with the file, which his store brings
    // byte for byte.
    const HangoutMessage *arrived = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (const HangoutMessage &m : bob.room->messages())
            if (!m.files.empty())
                arrived = &m;
        return arrived != nullptr;
    }, 20000));
    ASSERT_EQ(arrived->files.size(), 1u);
    const SpaceFile got = arrived->files.front();
    EXPECT_EQ(got.name, QStringLiteral("minutes.pdf"));
    EXPECT_EQ(got.size, 182000);
    const QString there = waitFor(bobStore->fetch(filesChannelOf(space), got));
    QFile a(local), b(there);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(a.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(b.readAll(), QCryptographicHash::Sha256));

    // Bob sees it as a chip that opens the file.
    FilesWindow w;
    ChatFilesServices s;
    s.store = bobStore.get();
    s.space = filesChannelOf(space);
    QString opened;
    s.open = [&](QWidget *, FilesChannel, SpaceFile f) { opened = f.name; };
    auto *view = new SpaceChatFiles(s, arrived->files, arrived->voice, false, 280, QColor(), QColor(), QColor());
    w.ui.column->addWidget(view);
    w.ui.window.show();
    w.settle();
    ASSERT_EQ(view->chips().size(), 1);
    EXPECT_EQ(view->chips()[0]->name(), QStringLiteral("minutes.pdf"));
    QTest::mouseClick(view->chips()[0], Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("minutes.pdf"));
    listener.close();
    hub.stop();
}

// A read-only circle space takes posts from its signers only: a member whose
// grants allow writing and files still can't send a file of My files there.
class SendIntoReadOnlySpace : public spaces_testing::SpaceRoomRelay {};

TEST_F(SendIntoReadOnlySpace, AMemberWhoMayNotPostThereGetsTheRoleSentence) {
    RoomClient member(QStringLiteral("Member"));
    member.connect(url);
    Circles circles;
    Circle club;
    club.seed = QString(64, QLatin1Char('c'));
    club.manifest.name = QStringLiteral("Tea club");
    CircleSpace news = CircleSpace::make(QStringLiteral("News"), 0, SpaceKind(SpaceKind::Text));
    news.extra["rdo"] = true;
    club.manifest.spaces = {news};
    CirclesTestAccess::put(circles, club);
    CirclesTestAccess::signAs(circles, member.signer);
    const VoiceChannel space = club.channelOf(news);
    member.enter(space);
    ASSERT_TRUE(circles.isReadOnly(space));
    // The grants alone would let the member write and attach.
    EXPECT_TRUE(circles.allows(space, CirclePerm::write) && circles.allows(space, CirclePerm::files));
    EXPECT_FALSE(send_to_chat::mayAttachIn(&circles, *member.room));

    FilesRelay files;
    auto store = arrivalStore(files, QStringLiteral("member"), member.signer);
    const QString local = files.local(QStringLiteral("minutes.pdf"), 1000);
    const std::optional<QString> said = waitFor(
        send_to_chat::sendPathToRoom(member.room.get(), local, store, send_to_chat::mayAttachIn(&circles, *member.room)));
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, QStringLiteral("Your role in News can't send files."));
    EXPECT_TRUE(member.room->outgoing().empty());
}

// A My files file sent to a friend by username: Ann's store puts it into the
// space she keeps for that friend on the files service, the card goes as a
// text (handed straight to Bob here), and Bob's store brings the file the
// card names, byte for byte.
// Ann and Bob are friends on a hub on loopback: the card Ann's My files
// sends goes as a friend text over the network, and Bob fetches the file
// the card names from the files service.
TEST(ChatArrivalOnRelay, AMyFilesFileSentToAFriendArrivesThroughItsCard) {
    using namespace relay_testing;
    FilesRelay files;
    LoopbackRelay hub;
    RelayClient ann(QStringLiteral("ann")), bob(QStringLiteral("bob"));
    for (RelayClient *c : {&ann, &bob})
        c->phone.setStandalone(true);
    ASSERT_TRUE(hub.start());
    introduce({&ann, &bob});
    for (RelayClient *c : {&ann, &bob})
        c->start(hub.url);
    ASSERT_TRUE(soon([&] { return ann.hub()->signedIn() && bob.hub()->signedIn(); }));
    ASSERT_TRUE(befriend(ann, bob));
    for (RelayClient *c : {&ann, &bob})
        waitFor(c->friends->refresh());

    auto annSigner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto bobSigner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto annStore = arrivalStore(files, QStringLiteral("ann"), annSigner);
    auto bobStore = arrivalStore(files, QStringLiteral("bob"), bobSigner);
    const QString local = files.local(QStringLiteral("budget.xlsx"), 240000);
    SendToChatServices s;
    s.store = annStore;
    s.mineKey = []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(32, 'm'); };
    s.username = [] { return std::optional<QString>(QStringLiteral("ann")); };
    Friends *annFriends = ann.friends.get();
    s.sendText = [annFriends](QString to, QString text) -> QCoro::Task<bool> {
        auto sending = annFriends->sendText(std::move(to), std::move(text));
        co_return co_await std::move(sending);
    };
    const Buddy friendBob = *ann.list->byId(bob.me().id());
    const std::optional<QString> said =
        waitFor(send_to_chat::sendPathToFriend(friendBob, local, s, QStringLiteral("budget.xlsx")));
    ASSERT_FALSE(said) << said->toStdString();

    // The card arrives at Bob from Ann over the hub.
    ASSERT_TRUE(soon([&] { return !bob.friendsLink->filedIn.isEmpty(); }));
    EXPECT_EQ(bob.friendsLink->filedIn[0].first, QStringLiteral("@ann"));
    const auto card = FileCard::of(bob.friendsLink->filedIn[0].second, 0, QStringLiteral("ann"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->files.size(), 1);
    EXPECT_EQ(card->seed, FileCard::seedOf(QByteArray(32, 'm'), bob.me().id()));
    const SpaceFile got = card->files.front();
    EXPECT_EQ(got.name, QStringLiteral("budget.xlsx"));
    EXPECT_EQ(got.size, 240000);
    const QString there = waitFor(bobStore->fetch(filesChannelOf(FileCard::channelOf(card->seed)), got));
    QFile a(local), b(there);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(a.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(b.readAll(), QCryptographicHash::Sha256));
    for (RelayClient *c : {&ann, &bob})
        waitFor(c->net.shutdown());
    hub.stop();
}

} // namespace
} // namespace quorvel
