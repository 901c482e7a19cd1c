/*
 * Covers the text card that carries files to a friend, and the sending that produces it. A card is
 * a readable line followed by a line of JSON, and it must survive being written and read back.
 * Sending looks up the friend and the user's key through the port, uploads the files into a space
 * named by a seed, and then sends the card as an ordinary text. The fakes record uploads and
 * texts, and a refusal arrives as a FriendFilesRefused whose sentence the tests compare.
 */
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/friends/friend_files.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

SpaceFile fileCardFile(int n, qint64 size) {
    SpaceFile f;
    // Pads n with zeros to 32 hex digits: 1 becomes 31 zeros and a 1, so files with different
    // numbers get different ids.
    f.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    f.name = QStringLiteral("photo%1.jpg").arg(n);
    f.size = size;
    f.mime = QStringLiteral("image/jpeg");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.uploader = QStringLiteral("ann");
    // Set to a value that the read-back test can tell from the time of the message, 77.
    f.at = 5;
    return f;
}

FileCard fileCardOf(int files) {
    FileCard card;
    // Lower-case hex digits, 64 of them; the same seed in capitals is refused.
    card.seed = QString(64, QLatin1Char('a'));
    for (int i = 0; i < files; ++i)
        card.files.append(fileCardFile(i + 1, 2048));
    return card;
}

TEST(FileCardTest, WordsReadBack) {
    const FileCard one = fileCardOf(1);
    EXPECT_EQ(one.line(), QStringLiteral("📎 photo1.jpg (2 KB)"));
    EXPECT_EQ(fileCardOf(3).line(), QStringLiteral("📎 3 files"));
    // The uploader and the time set on the file aren't written. The reader fills in the message's
    // own sender and time instead, so files[0] comes back with bob and 77, not ann and 5.
    EXPECT_FALSE(one.toJson().at("a").at(0).contains("u"));
    EXPECT_FALSE(one.toJson().at("a").at(0).contains("at"));

    // Blanks and line ends around the card are ignored when reading.
    const auto back = FileCard::of(QStringLiteral("  ") + fileCardOf(3).words() + QStringLiteral("\n"), 77,
                                   QStringLiteral("bob"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->files.size(), 3);
    EXPECT_EQ(back->files[0].at, 77);
    EXPECT_EQ(back->files[0].by, QStringLiteral("bob"));
    EXPECT_EQ(FileCard::preview(one.words()), one.line());
    // Text that is no card comes back untouched, leading spaces included.
    EXPECT_EQ(FileCard::preview(QStringLiteral("  just text")), QStringLiteral("  just text"));
}

TEST(FileCardTest, MalformedCardsReadAsNone) {
    const QString good = fileCardOf(1).words();
    Json upper = fileCardOf(1).toJson();
    upper["s"] = std::string(64, 'A');
    Json six = fileCardOf(5).toJson();
    // One more than the five files a card may hold.
    six["a"].push_back(six["a"][0]);
    Json none = fileCardOf(1).toJson();
    none["a"] = Json::array();
    const QString prefix = QStringLiteral("📎 x\nQuorvel file: ");
    // The cases with this prefix have a valid readable line and marker, so the JSON behind it is
    // what gets them refused. The other two keep good JSON and break the lines before it: one has
    // an extra line in between, one lacks the paperclip.
    const QString cases[] = {
        QStringLiteral("📎 x\nanother line") + good.mid(good.indexOf(QLatin1Char('\n'))),
        prefix + QString::fromUtf8(stelvane::dumpJson(upper)),
        prefix + QString::fromUtf8(stelvane::dumpJson(six)),
        prefix + QString::fromUtf8(stelvane::dumpJson(none)),
        prefix + QStringLiteral("{not json"),
        QStringLiteral("hello") + good.mid(good.indexOf(QLatin1Char('\n'))),
    };
    for (const QString &text : cases)
        EXPECT_FALSE(FileCard::of(text, 1, QString())) << text.toStdString();
}

TEST(FileCardTest, BudgetsSizesAndSeeds) {
    // Up to two files get 8192 each. From three on the values follow 18432 shared out and rounded
    // down: 6144 for three, 3686 for five. They don't fall below 2048, which nine files just
    // reach; twenty would otherwise get 921.
    const std::pair<int, int> budgets[] = {{0, 8192}, {1, 8192}, {2, 8192}, {3, 6144}, {4, 4608}, {5, 3686}, {9, 2048}, {20, 2048}};
    for (const auto &[n, most] : budgets)
        EXPECT_EQ(FileCard::thumbMost(n), most) << n;
    // Units go by thousands, and the unit is picked before rounding: 999'999 is still counted in
    // KB and so reads "1000 KB". Likewise 9'999'999 keeps its decimal and reads "10.0 MB", while
    // 12'345'678 has none.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"}, {999, "999 B"}, {1000, "1 KB"}, {1500, "2 KB"}, {999'999, "1000 KB"}, {1'000'000, "1.0 MB"},
        {9'999'999, "10.0 MB"}, {12'345'678, "12 MB"}, {1'500'000'000, "1.5 GB"}};
    for (const auto &[bytes, words] : sizes)
        EXPECT_EQ(file_kinds::fileSize(bytes), QString::fromLatin1(words)) << bytes;

    const QByteArray key(32, 'x');
    // The same key and name must give the same seed each time, so that later files for a friend
    // land in the same space; another name gives another seed.
    const QString a = FileCard::seedOf(key, QStringLiteral("ann"));
    EXPECT_EQ(a.size(), 64);
    EXPECT_EQ(a, FileCard::seedOf(key, QStringLiteral("ann")));
    EXPECT_NE(a, FileCard::seedOf(key, QStringLiteral("bob")));
    const VoiceChannel c = FileCard::channelOf(a);
    EXPECT_EQ(c.name, QStringLiteral("Sent to friends"));
    EXPECT_EQ(c.kind, SpaceKind(SpaceKind::Files));
    EXPECT_FALSE(c.group);
    EXPECT_FALSE(c.circle);
}

class FakeFileCardStore : public FilesStore {
public:
    QList<std::pair<QString, std::shared_ptr<OutgoingFile>>> uploads; // space seed, file
    QList<int> budgets;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file, QString,
                                         std::function<void()>, int budget) override {
        uploads.append({space.seed, file});
        budgets.append(budget);
        // The upload is already in the list, so numbering starts at 1. Only the size and name come
        // from the file; the key, type and the rest are those of fileCardFile().
        SpaceFile f = fileCardFile(int(uploads.size()), file->size);
        f.name = file->name;
        co_return f;
    }
    void cancel(const std::shared_ptr<Transfer> &) override {}
};

class FakeFriendFilesPort : public FriendFilesPort {
public:
    FakeFileCardStore files;
    QList<std::pair<QString, Json>> events;
    QHash<QString, FriendFilesFriend> friends;
    // Resetting it stands for a device without an account.
    std::optional<QByteArray> key = QByteArray(32, 'm');
    QList<std::pair<QString, QString>> texts;
    bool sends = true;

    void usage(const QString &event, const Json &props) override { events.append({event, props}); }
    std::optional<FriendFilesFriend> friendNamed(const QString &username) const override {
        // An exact look-up with lower-case names. "@Ann" is found only because the sending code
        // strips the sign and the capital before it asks.
        const auto it = friends.constFind(username);
        if (it == friends.constEnd())
            return std::nullopt;
        return *it;
    }
    QCoro::Task<std::optional<QByteArray>> mineKey() override {
        std::optional<QByteArray> copy = key;
        co_return copy;
    }
    QCoro::Task<KeptFile> keepFile(QString) override { co_return KeptFile{}; }
    FilesStore &store() override { return files; }
    QString username() const override { return QStringLiteral("me"); }
    QCoro::Task<bool> sendText(QString handle, QString text) override {
        // Recorded even when sends is false, so a text in this list isn't proof that it went out.
        texts.append({handle, text});
        co_return sends;
    }
    std::optional<QString> lastRefusal() const override { return std::nullopt; }
};

class FriendFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeFriendFilesPort port;
    // Writes ten bytes. The QFile closes when the function returns, so the content is on disk
    // before the path is used.
    QString file(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        return path;
    }
    // An empty text means the files were sent. Other kinds of exception aren't caught here and
    // fail the test.
    QString refusal(const QString &handle, const QStringList &paths) {
        try {
            waitFor(friend_files::sendFilesToFriend(port, handle, paths));
        } catch (const FriendFilesRefused &e) {
            return e.sentence();
        }
        return QString();
    }
    void SetUp() override {
        // The last value tells whether the friend is on another relay; false lets files through.
        port.friends.insert(QStringLiteral("ann"), FriendFilesFriend{QStringLiteral("id-ann"), QStringLiteral("Ann"), false});
        port.friends.insert(QStringLiteral("bob"), FriendFilesFriend{QStringLiteral("id-bob"), QStringLiteral("Bob"), false});
    }
};

TEST_F(FriendFilesTest, SendsAtMostFiveIntoTheFriendsOwnSpace) {
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths.append(file(QStringLiteral("p%1.png").arg(i)));
    EXPECT_EQ(refusal(QStringLiteral("@Ann"), paths), QString());
    // The event counts the six files that were asked for, although only five are uploaded.
    EXPECT_EQ(port.events[0].second.at("count").get<int>(), 6);
    ASSERT_EQ(port.files.uploads.size(), 5);
    // The budget goes by the five files really sent: 18432 / 5 is 3686, while six would give 3072.
    EXPECT_EQ(port.files.budgets[0], 3686);
    EXPECT_EQ(port.files.uploads[0].second->mime, QStringLiteral("image/png"));
    ASSERT_EQ(port.texts.size(), 1);
    // The text goes to the handle as the caller wrote it, not to the form used for the look-up.
    EXPECT_EQ(port.texts[0].first, QStringLiteral("@Ann"));
    const auto card = FileCard::of(port.texts[0].second, 1, QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->files.size(), 5);

    // Another friend's files go to another space: Ann's card opens none of them.
    EXPECT_EQ(refusal(QStringLiteral("bob"), {file(QStringLiteral("b.txt"))}), QString());
    EXPECT_NE(port.files.uploads.last().first, card->seed);
    EXPECT_EQ(card->seed, port.files.uploads.first().first);
}

TEST_F(FriendFilesTest, Refusals) {
    port.friends.insert(QStringLiteral("far"), FriendFilesFriend{QStringLiteral("id-far"), QStringLiteral("Far"), true});
    EXPECT_EQ(refusal(QStringLiteral("far"), {file(QStringLiteral("a.png"))}),
              QStringLiteral("Far is on another relay. Pictures and files can only be sent to friends on yours for now"));
    EXPECT_EQ(refusal(QStringLiteral("ann"), {}), QStringLiteral("there was nothing to send"));
    port.sends = false;
    EXPECT_EQ(refusal(QStringLiteral("ann"), {file(QStringLiteral("a.png"))}),
              QStringLiteral("no connection. A friend by username is reached over the internet, through the relay"));
    // Counted after the failed send, whose file was uploaded before its card could go out. A
    // missing key must be noticed earlier: the count doesn't change in the last refusal.
    const int uploaded = int(port.files.uploads.size());
    port.key.reset();
    EXPECT_EQ(refusal(QStringLiteral("ann"), {file(QStringLiteral("a.png"))}),
              QStringLiteral("pictures and files to a friend need a Stelvane account on this device"));
    EXPECT_EQ(port.files.uploads.size(), uploaded);
}

TEST_F(FriendFilesTest, WindowsPathsKeepTheirLastPart) {
    // The file named with a backslash on this file system stands for a Windows path.
    const QString path = file(QStringLiteral("C:\\Users\\ann\\Pictures\\IMG_1.JPG"));
    EXPECT_EQ(refusal(QStringLiteral("ann"), {path}), QString());
    EXPECT_EQ(port.files.uploads[0].second->name, QStringLiteral("IMG_1.JPG"));
    // The type is found from the extension whatever its case, here JPG.
    EXPECT_EQ(port.files.uploads[0].second->mime, QStringLiteral("image/jpeg"));
    // A name made of dots alone leaves nothing to show, so the file goes out as "File".
    EXPECT_EQ(refusal(QStringLiteral("ann"), {file(QStringLiteral("..."))}), QString());
    EXPECT_EQ(port.files.uploads[1].second->name, QStringLiteral("File"));
}

} // namespace
} // namespace quorvel
