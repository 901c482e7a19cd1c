/*
 * Checks how spaces and their owner keys are validated, made and kept in a JSON file. The plain
 * tests need no file: they look at the sentence given for a bad link or key, and at what a new
 * link contains. The fixture tests first load the list from a file in a folder of their own, then
 * add, rename or remove entries and compare the list in memory with the file. That comparison also
 * covers writes made to fail and files that can't be read in full.
 */
#include "stelvane_admin/sdk_spaces.h"

#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace stelvane::admin {
namespace {

using crypto::NetCrypto;
using crypto::NetKeys;
using testing::readFile;
using testing::waitFor;

struct Made {
    QString key, link;
};

// Two calls are expected to give two different keys, which the wrong-owner case relies on. Without
// a relay the link has no '@' part.
Made made(const QString &relay = {}) {
    // The key comes first and the link second; both are strings, so swapping them would still
    // compile.
    auto [key, link] = makeSdkSpace("Shop", relay);
    return {key, link};
}

class SdkSpacesTest : public ::testing::Test {
protected:
    // Declared before the list, so the folder is destroyed after it and outlives its file keep.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("sdk-spaces.json"); }
    SdkSpaces spaces;
    // Waits until the list is read. A test may call it again to read a file it has replaced.
    void loadFile() { waitFor(spaces.load(std::make_shared<FileSdkKeep>(path()))); }
};

// A returned sentence means the pair is refused; no value means it can be used. Each row breaks
// one thing, so the sentence shows which check caught it.
TEST(SdkSpaceProblem, Sentences) {
    const Made m = made();
    const QString other = made().key;
    // It is read as a space, but names no owner a key could be matched with.
    const QString noOwner = QString(64, 'c') + ".bmFtZQ";
    struct Case {
        QString link, key;
        const char *problem;
    } cases[] = {
        {"not a link", m.key, "That isn't a space's link."},
        {noOwner, m.key, "That space has no owner, so everyone in it is a member and there is nothing to manage."},
        {m.link, "12ab", "A key is 64 hex digits (0–9, a–f)."},
        {m.link, QString(64, '0'), "That key can't be used."},
        {m.link, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", "That key can't be used."},
        {m.link, other, "That key isn't this space's owner's. Use the key the space was made with."},
    };
    for (const Case &c : cases) {
        auto p = sdkSpaceProblem(c.link, c.key);
        ASSERT_TRUE(p) << c.problem;
        EXPECT_EQ(*p, QString::fromUtf8(c.problem));
    }
    // Spaces around the link and the key are ignored, and upper-case hex digits are as good as
    // lower-case ones.
    EXPECT_FALSE(sdkSpaceProblem("  " + m.link + " ", " " + m.key.toUpper()));
}

TEST(MakeSdkSpace, RelayAndName) {
    // Only the host is kept, in lower case: scheme, path, query and outer spaces go, leaving
    // "@relay.example.org".
    const Made m = made("  wss://Relay.Example.ORG/hub?x=1 ");
    EXPECT_TRUE(m.link.endsWith("@relay.example.org"));
    EXPECT_FALSE(made("").link.contains('@'));
    // A name of nothing but spaces falls back to "Chat".
    auto [key, link] = makeSdkSpace("  ", "");
    auto space = quorvel::VoiceChannel::fromLink(link);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->name, "Chat");
    EXPECT_EQ(space->kind, quorvel::SpaceKind(quorvel::SpaceKind::Text));
    // The returned key is the private scalar in hex, and the link carries the public key derived
    // from it.
    EXPECT_EQ(space->ownerKey, NetCrypto::hex(NetKeys::fromScalar(NetCrypto::unhex(key)).publicKey()));
}

TEST_F(SdkSpacesTest, AddOnceSaveOwnerOnlyAndReload) {
    loadFile();
    const Made m = made("relay.example.org");
    const QString id = waitFor(spaces.add(m.link, m.key.toUpper(), "  ", ""));
    EXPECT_EQ(id.size(), 12);
    // the same space again, with another name and key case: the first entry stays
    EXPECT_EQ(waitFor(spaces.add(m.link, m.key, "Other", "wss://h/hub")), id);
    ASSERT_EQ(spaces.all().size(), 1);
    const SdkSpace e = spaces.all().first();
    // The key was added in upper case but is held in its first form, so the same key in another
    // case makes no second entry.
    EXPECT_EQ(e.key, m.key);
    EXPECT_EQ(e.as, "Team");
    // An empty hub is held as no hub at all, and hubUrl() then builds the address from the relay
    // in the link.
    EXPECT_FALSE(e.hub);
    EXPECT_EQ(e.hubUrl(), "wss://relay.example.org/hub");
    EXPECT_EQ(e.ownerId(), NetCrypto::idOf(NetKeys::fromScalar(NetCrypto::unhex(m.key)).publicKey()));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask drops the file type bits. Only the owner may read or write, since the file holds
    // private keys.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto json = parseJson(readFile(path()));
    ASSERT_TRUE(json && json->is_array());
    // Seven characters reach just past the opening quote of the id's value, so this holds only
    // while the id is written first and without spaces.
    EXPECT_EQ(dumpJson((*json)[0]).left(7), "{\"id\":\"");
    EXPECT_FALSE((*json)[0].contains("hub"));

    // A second list on the same file shows that the entry came from disk and not from memory.
    SdkSpaces again;
    waitFor(again.load(std::make_shared<FileSdkKeep>(path())));
    ASSERT_EQ(again.all().size(), 1);
    EXPECT_EQ(again.all().first().link, m.link);
}

TEST_F(SdkSpacesTest, RenameAndRemove) {
    loadFile();
    const Made m = made();
    const QString id = waitFor(spaces.add(m.link, m.key, "A", ""));
    const QByteArray before = readFile(path());
    // A blank name is no rename: the file stays the same byte for byte.
    waitFor(spaces.rename(id, "   "));
    EXPECT_EQ(readFile(path()), before);
    waitFor(spaces.rename(id, " Desk "));
    EXPECT_EQ(spaces.byId(id)->as, "Desk");
    EXPECT_EQ(spaces.byId(id)->hubUrl(), quorvel::defaultRelayAddress());
    waitFor(spaces.remove(id));
    EXPECT_TRUE(spaces.all().isEmpty());
    // Removing the last entry leaves a file with an empty array, not a missing file.
    EXPECT_EQ(readFile(path()), "[]");
}

TEST_F(SdkSpacesTest, FailedWriteChangesNothing) {
    loadFile();
    const Made a = made(), b = made();
    const QString id = waitFor(spaces.add(a.link, a.key, "A", ""));
    const QByteArray before = readFile(path());
    int notices = 0;
    // Connected after the first add, so the count covers only the changes that are meant to fail.
    QObject::connect(&spaces, &SdkSpaces::changed, [&] { ++notices; });
    FileFaultScope faults;
    // Three kinds of file operation times three changes make nine failures. The fault is set anew
    // before each change, so that one fault can't be used up by an earlier call.
    for (FileOp op : {FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        FileFaults::clear();
        FileFaults::failNth(op, 1);
        EXPECT_THROW(waitFor(spaces.add(b.link, b.key, "B", "")), UserError);
        FileFaults::clear();
        FileFaults::failNth(op, 1);
        EXPECT_THROW(waitFor(spaces.rename(id, "New")), UserError);
        FileFaults::clear();
        FileFaults::failNth(op, 1);
        EXPECT_THROW(waitFor(spaces.remove(id)), UserError);
    }
    // A change must reach the disk before the list shows it or the signal tells of it; otherwise
    // one of these four checks would fail.
    EXPECT_EQ(spaces.all().size(), 1);
    EXPECT_EQ(spaces.all().first().as, "A");
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(notices, 0);
}

TEST_F(SdkSpacesTest, BadFilesAreSetAsideOrCopiedNeverLost) {
    const Made m = made();
    // Not JSON at all: set aside, list empty.
    testing::writeFile(path(), "{not json");
    loadFile();
    EXPECT_TRUE(spaces.all().isEmpty());
    // The old bytes live on under a name with a suffix, so a person can still recover the keys
    // from them.
    QStringList aside = QDir(dir.path()).entryList({"sdk-spaces.json.bad-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(aside.first())), "{not json");

    // One good entry, one with an upper-case key: the bad one is skipped, and
    // the file is copied aside before the next save replaces it.
    Json list = Json::array();
    list.push_back(Json{{"id", "x"}, {"link", m.link.toStdString()}, {"key", m.key.toUpper().toStdString()}});
    // The id is the 12 characters after the link's '#'. The name has the wrong type and the hub is
    // empty, yet the entry is kept: they fall back to "Team" and the default relay.
    list.push_back(Json{{"id", m.link.mid(m.link.indexOf('#') + 1, 12).toStdString()},
                        {"link", m.link.toStdString()}, {"key", m.key.toStdString()}, {"as", 5}, {"hub", ""}});
    testing::writeFile(path(), dumpJson(list));
    loadFile();
    ASSERT_EQ(spaces.all().size(), 1);
    EXPECT_EQ(spaces.all().first().as, "Team");
    EXPECT_EQ(spaces.all().first().hubUrl(), quorvel::defaultRelayAddress());
    waitFor(spaces.rename(spaces.all().first().id, "Renamed"));
    aside = QDir(dir.path()).entryList({"sdk-spaces.json.bad-*"});
    // One from the file that wasn't JSON and one copied for this file, under a different name.
    EXPECT_EQ(aside.size(), 2);
}

} // namespace
} // namespace stelvane::admin
