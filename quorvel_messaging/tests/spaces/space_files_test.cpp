/*
 * Sends file messages through a room on the loopback relay while FakeChatFiles takes the uploads.
 * sendFiles() gives back an entry that stays in outgoing() until its files are up, and then a
 * message with the same id appears in the room. A refused upload leaves the entry there as failed,
 * until retry() sends it or discard() drops it.
 */
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "stelvane_base/testing/file_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

using spaces_testing::FakeChatFiles;

class SpaceFilesRoom : public spaces_testing::SpaceRoomRelay {
protected:
    // Writes a real file on disk, since sendFiles() leaves out paths where nothing exists.
    QString file(const QString &name, int size = 10) {
        const QString path = dir.path() + "/" + name;
        stelvane::testing::writeFile(path, QByteArray(size, 'x'));
        return path;
    }
    QTemporaryDir dir;
    std::shared_ptr<FakeChatFiles> files = std::make_shared<FakeChatFiles>();
};

TEST_F(SpaceFilesRoom, AFileMessageGoesOutOnceItsFilesAreUp) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("F"), SpaceKind(SpaceKind::Files), {});
    ann.enter(space);
    bob.enter(space);
    HangoutRoom::FilesPost post;
    post.text = QStringLiteral("  two files  ");
    // The missing path is skipped and the other two keep their order, so b.pdf becomes files[1].
    // The true in front of it shows up as its owned flag.
    auto out = ann.room->sendFiles({{false, file("a.png")}, {false, dir.path() + "/missing.txt"}, {true, file("b.pdf", 30)}},
                                   files, post);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->files.size(), 2u);
    EXPECT_EQ(out->files[0]->mime, "image/png");
    EXPECT_EQ(out->files[1]->mime, "application/pdf");
    EXPECT_TRUE(out->files[1]->owned);
    ASSERT_TRUE(roomUntil([&] { return ann.room->outgoing().empty(); }));
    // Two files get 12288 each, while the lone file in the next test gets 18432.
    EXPECT_EQ(files->budgets, (std::vector<int>{12288, 12288}));
    const HangoutMessage *sent = ann.message(out->id);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, "two files");
    ASSERT_EQ(sent->files.size(), 2u);
    ASSERT_TRUE(roomUntil([&] { return bob.message(out->id); }));
    EXPECT_EQ(bob.message(out->id)->files[1].name, "b.pdf");
    EXPECT_EQ(bob.message(out->id)->files[1].uploader, "Ann"); // from the message's name

    // The post still has its text, but with no usable file nothing is sent, not even the text
    // alone.
    EXPECT_FALSE(ann.room->sendFiles({{false, dir.path() + "/none"}}, files, post));
}

TEST_F(SpaceFilesRoom, AFailedUploadWaitsForARetryOrIsDropped) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.enter(VoiceChannel::make(QStringLiteral("F"), SpaceKind(SpaceKind::Files), {}));
    files->refuse = {QStringLiteral("big.zip")};
    auto out = ann.room->sendFiles({{false, file("big.zip")}}, files, {});
    ASSERT_TRUE(out);
    // The refusal does not come back from sendFiles() itself, which still returns an entry; it
    // shows up on that entry.
    ASSERT_TRUE(roomUntil([&] { return out->failed(); }));
    EXPECT_EQ(out->files[0]->error, QStringLiteral("The space's files are full."));
    // A failed entry stays in outgoing() and is not among the room's messages.
    EXPECT_EQ(ann.room->outgoing().size(), 1u);
    EXPECT_FALSE(ann.message(out->id));
    EXPECT_EQ(files->budgets.back(), 18432);

    // The store now accepts the name, so the same entry goes through and keeps the id it was first
    // given.
    files->refuse.clear();
    ann.room->retry(out, files);
    ASSERT_TRUE(roomUntil([&] { return ann.message(out->id) != nullptr; }));
    EXPECT_TRUE(ann.room->outgoing().empty());

    files->refuse = {QStringLiteral("c.txt")};
    auto dropped = ann.room->sendFiles({{false, file("c.txt")}}, files, {});
    ASSERT_TRUE(roomUntil([&] { return dropped->failed(); }));
    ann.room->discard(dropped, files);
    EXPECT_TRUE(ann.room->outgoing().empty());
    // The count runs over the whole test: discarding made the one cancel, and the retry above made
    // none.
    EXPECT_EQ(files->cancelled, 1);
}

} // namespace
} // namespace quorvel
