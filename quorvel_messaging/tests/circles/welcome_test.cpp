// Welcome words, greetings, system-notes spaces and read-only rooms, over
// manifests alone.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/welcome.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// The owner is "02" and 64 times 'a', so 66 lower-case hex digits or 33 bytes. The letters matter:
// the read-only room test turns this string to upper case and expects a different answer, which an
// owner made of digits alone could not show.
CircleManifest welcomeManifest(std::vector<CircleSpace> spaces) {
    return CircleManifest::make({.name = QStringLiteral("W"), .owner = QStringLiteral("02") + QString(64, u'a'),
                                 .version = 1, .spaces = std::move(spaces)});
}

} // namespace

TEST(CircleWelcomeWords, NamesTextAndSpaces) {
    // A name of blanks alone counts as no name, so "friend" stands in, and both places of {name}
    // are filled. The next line shows that a real name is trimmed first.
    EXPECT_EQ(welcomeFor(QStringLiteral("Hi {name}, {name}!"), QStringLiteral("  ")), QStringLiteral("Hi friend, friend!"));
    EXPECT_EQ(welcomeFor(QStringLiteral("Hi {name}"), QStringLiteral(" Ann ")), QStringLiteral("Hi Ann"));
    const CircleSpace general = CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text));
    CircleManifest m = welcomeManifest({general});
    // Blank text and no space leave no "wl" key behind, not an empty object.
    m.extra = CircleWelcome::withWelcome(m, std::nullopt, QStringLiteral("   "));
    EXPECT_FALSE(m.extra.contains("wl"));
    m.extra = CircleWelcome::withWelcome(m, general.id, QString());
    // With a space and no text, "s" is the sole entry; an empty "t" would break this exact
    // comparison.
    EXPECT_EQ(m.extra["wl"], Json({{"s", general.id.toStdString()}}));
    EXPECT_EQ(CircleWelcome::welcomeSpace(m), general.id);
    m.extra = CircleWelcome::withWelcome(m, std::nullopt, QString(1500, u'w'));
    EXPECT_EQ(m.extra["wl"]["t"].get<std::string>().size(), 1000u);
    // Written straight into extra, past withWelcome, so this shows that reading has its own
    // checks: 1500 characters are cut to 1000 again, and "gone", the id of no space in the
    // manifest, gives no space.
    m.extra["wl"] = Json{{"t", std::string(1500, 'x')}, {"s", "gone"}};
    EXPECT_EQ(CircleWelcome::welcomeText(m).size(), 1000);
    EXPECT_FALSE(CircleWelcome::welcomeSpace(m));
}

TEST(CircleWelcomeWords, GreetingsGoToTheGeneralSpace) {
    // All three spaces are called "general" once case and outer blanks are ignored. The first is
    // of kind Files and the second is read-only, so the default falls to the third although it
    // comes last.
    CircleSpace files = CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Files));
    CircleSpace ro = CircleSpace::make(QStringLiteral("general"), 1, SpaceKind(SpaceKind::Text));
    ro.extra["rdo"] = true;
    CircleSpace text = CircleSpace::make(QStringLiteral(" general "), 2, SpaceKind(SpaceKind::Text));
    CircleManifest m = welcomeManifest({files, ro, text});
    EXPECT_EQ(CircleWelcome::greetSpace(m), text.id);
    m.extra = CircleWelcome::withGreetSpace(m, std::nullopt);
    // Choosing no space is stored as "none" instead of dropping the key, since without a key the
    // default by name would pick the text space again.
    EXPECT_EQ(m.extra["gr"], "none");
    EXPECT_FALSE(CircleWelcome::greetSpace(m));
    // An explicit choice is not held to the default's conditions: the Files space passed over
    // above is accepted here.
    m.extra = CircleWelcome::withGreetSpace(m, files.id);
    EXPECT_EQ(CircleWelcome::greetSpace(m), files.id);
    // The system-notes space must be read-only.
    m.extra = CircleWelcome::withSystemSpace(m, text.id);
    EXPECT_FALSE(CircleWelcome::systemSpace(m));
    m.extra = CircleWelcome::withSystemSpace(m, ro.id);
    EXPECT_EQ(CircleWelcome::systemSpace(m), ro.id);
}

TEST(CircleWelcomeWords, ReadOnlyRoomIsAnchoredToBaseAndOwner) {
    CircleSpace s = CircleSpace::make(QStringLiteral("News"), 0, SpaceKind(SpaceKind::Text));
    CircleManifest m = welcomeManifest({s});
    EXPECT_FALSE(readOnlyRoomOf(m, s));
    s.extra["rdo"] = true;
    const auto room = readOnlyRoomOf(m, s);
    ASSERT_TRUE(room);
    // The base is 16 bytes derived from the space id's raw bytes. The room is the first 16 bytes
    // of a SHA-256 over a prefix, that base and the owner's raw bytes, so another owner gets
    // another room over the same base. Hashing the hex texts instead would give other ids.
    const QByteArray base = NetCrypto::derive(QByteArray::fromHex(s.id.toLatin1()), QStringLiteral("read-only room")).left(16);
    EXPECT_EQ(room->base, NetCrypto::hex(base));
    EXPECT_EQ(room->room, NetCrypto::hex(NetCrypto::sha256("quorvel-ro|" + base + QByteArray::fromHex(m.owner.toLatin1())).left(16)));
    EXPECT_EQ(room->join()["owner"], m.owner.toStdString());
    EXPECT_FALSE(room->join().contains("gs"));
    // Upper-case hex decodes to the same 33 bytes, yet no room comes back: the owner's spelling
    // counts too, not just its bytes.
    m.owner = m.owner.toUpper();
    EXPECT_FALSE(readOnlyRoomOf(m, s));
}

TEST(CircleWelcomeWords, SystemNotesOfOneChange) {
    CircleManifest a = welcomeManifest({});
    const QString kickedAndBanned = QString(32, u'1'), kicked = QString(32, u'2');
    a.extra = a.withKicked(kicked, 100);
    // b starts as a copy, so the kick at 100 stands in both manifests and must give no note.
    CircleManifest b = a;
    b.extra = b.withKicked(kickedAndBanned, 200);
    // The same id is kicked and put on the removed list in one change; that makes one note,
    // removed, not two.
    b.extra = b.withRemoved(kickedAndBanned, false);
    CircleSpace guest = CircleSpace::make(QStringLiteral("Shared"), 0, SpaceKind(SpaceKind::Text));
    guest.extra["bg"] = Json{{"hn", "Host club"}};
    b.spaces = {guest};
    auto names = [](const QString &id) { return id.left(2); };
    const auto notes = systemNotesBetween(a, b, 5000, names);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].k, SystemNoteKind::removed);
    EXPECT_EQ(notes[0].i, kickedAndBanned);
    // The note carries the time passed in, 5000, not the kick's own 200.
    EXPECT_EQ(notes[0].at, 5000);
    EXPECT_EQ(notes[1].k, SystemNoteKind::blendAdded);
    EXPECT_EQ(notes[1].x, QStringLiteral("Host club"));
    // With the sides swapped, the ban and the newer kick disappear without a note; the space that
    // left is the one thing told.
    const auto back = systemNotesBetween(b, a, 6000, names);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].k, SystemNoteKind::blendLeft);
    // An admin banned while losing the grant: removed only.
    KeysSigner owner(NetKeys::generate());
    // A grant must be signed by the owner's key, so this manifest has a generated owner;
    // welcomeManifest's fixed string has no signer.
    CircleManifest c = CircleManifest::make({.name = QStringLiteral("G"), .owner = NetCrypto::hex(owner.publicKey()), .version = 1});
    const QString adminId = QString(32, u'3');
    c.adminGrants[adminId] = NetCrypto::hex(waitFor(owner.sign(CircleManifest::grantMessage(c.owner, adminId))));
    ASSERT_TRUE(c.granted(adminId));
    CircleManifest d = c;
    d.adminGrants.clear();
    d.extra = d.withRemoved(adminId, false);
    const auto banned = systemNotesBetween(c, d, 1, names);
    ASSERT_EQ(banned.size(), 1u);
    EXPECT_EQ(banned[0].k, SystemNoteKind::removed);
    CircleManifest e = c;
    e.adminGrants.clear();
    const auto taken = systemNotesBetween(c, e, 1, names);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].k, SystemNoteKind::unadmin);
    // A kick time that did not change gives no note.
    EXPECT_TRUE(systemNotesBetween(a, a, 1, names).empty());
    // Several removed in one change: in the order the manifest lists them.
    const QStringList order{"f", "1", "c", "3", "a", "5", "e", "7"};
    // Written into "rm" directly, so the order is the test's own. It mixes digits and letters so
    // that sorted output, 1 3 5 7 a c e f, would fail the comparison.
    Json rm = Json::array();
    for (const QString &d : order)
        rm.push_back(QString(32, d[0]).toStdString());
    CircleManifest f = a;
    f.extra["rm"] = rm;
    QStringList got;
    for (const CircleSystemNote &n : systemNotesBetween(a, f, 1, names))
        got << n.i.left(1);
    EXPECT_EQ(got, order);
}
