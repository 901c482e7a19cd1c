// A space room kept through the application's store writes its history
// file under the room id, a JSON list, and reads it back after a restart.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

class SpaceRoomHistory : public spaces_testing::SpaceRoomRelay {};

TEST_F(SpaceRoomHistory, PostsLandInTheHistoryFileAndComeBack) {
    QTemporaryDir folder;
    SpaceHistory history;
    history.useFolder(folder.path());
    AppState settings;
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    // The store is set before ann enters, so the room works with the history file from its first
    // post.
    ann.store = std::make_shared<AppHangoutStore>(&settings, &history);
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("H"), SpaceKind(SpaceKind::Voice), {});
    ann.enter(space);
    bob.enter(space);
    ASSERT_TRUE(bob.room->send(QStringLiteral("from bob")));
    // Bob's post must have arrived before ann sends hers, so that both are in her list when it is
    // written.
    ASSERT_TRUE(roomUntil([&] { return ann.room->messages().size() == 1; }));
    ASSERT_TRUE(ann.room->send(QStringLiteral("from ann")));

    // The room id is worked out here by hand: HMAC-SHA256 keyed with the seed's raw bytes, cut to
    // 16 bytes and written as 32 hex digits. A changed derivation would give rooms and their files
    // other names, and this test would then wait for a file that does not come.
    const QByteArray derived = QMessageAuthenticationCode::hash(QByteArray("quorvel-net hangout room\x01"),
                                                                QByteArray::fromHex(space.seed.toLatin1()),
                                                                QCryptographicHash::Sha256);
    const QString file = folder.path() + "/" + QString::fromLatin1(derived.left(16).toHex()) + ".json";
    QSignalSpy flushed(&history, &SpaceHistory::flushed);
    ASSERT_TRUE(roomUntil([&] { return flushed.count() > 0 && QFileInfo::exists(file); }, 5000));
    // Once the flush is reported, no half-way ".new" file may be left beside the real one.
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));
    const auto list = stelvane::parseJson(stelvane::testing::readFile(file));
    ASSERT_TRUE(list && list->is_array());
    ASSERT_EQ(list->size(), 2u);
    // A set is compared, so the order of the two posts does not matter here.
    const std::set<std::string> authors{(*list)[0]["f"].get<std::string>(), (*list)[1]["f"].get<std::string>()};
    EXPECT_EQ(authors, (std::set<std::string>{stelvane::toStd(bob.id()), stelvane::toStd(ann.id())}));
    // The messages must not also land in the settings, where this key would hold them.
    EXPECT_TRUE(settings.choice("hangout_" + space.hangoutRoom() + "_m", "").isEmpty());

    // a restart reads the same list back
    stelvane::testing::waitFor(ann.room->close());
    ann.room.reset();
    HangoutRoom again(space, QStringLiteral("Ann"), ann.route, ann.signer, false,
                      std::make_shared<AppHangoutStore>(&settings, &history));
    ASSERT_EQ(again.messages().size(), 2u);
    // ann.store outlives the room it served, so its list can still be compared with what the new
    // room read.
    EXPECT_EQ(again.messages(), ann.store->messages(space.hangoutRoom()));
}

} // namespace
} // namespace quorvel
