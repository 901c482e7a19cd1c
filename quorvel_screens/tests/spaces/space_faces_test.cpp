/*
 * Checks how a space names its people, groups them by role, fetches their pictures and badges
 * their voice links. The room cases share a fixture in which one client owns the space and
 * everyone else exists only as messages handed to that client. Each of them waits until the room
 * knows a person before asserting anything about them. The badge case needs no room and sets the
 * links on a media object directly.
 */
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::voice::PeerLink;
using stelvane::voice::RtcMedia;

class SpaceFacesRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        space = VoiceChannel::make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Voice), {});
        // The space names its owner by the hex of the client's public signing key, set before the
        // room is entered.
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
    }
    HangoutRoom &room() { return *owner.room; }
    // Hands the owner a greeting as if it came from the given id, so no second client has to
    // connect. An empty hash leaves the field out altogether, which is how a person can be present
    // without a picture.
    void hi(const QString &from, const QString &name, const QString &hash = {}) {
        Json m{{"t", "hi"}, {"n", toStd(name)}};
        if (!hash.isEmpty())
            m["ph"] = toStd(hash);
        owner.hear(from, m);
    }
    RoomClient owner{QStringLiteral("Olive")};
    VoiceChannel space;
    const QString pat = QString(32, QLatin1Char('e'));
    const QString sam = QString(32, QLatin1Char('f'));
    const QString kim = QStringLiteral("0123456789abcdef0123456789abcdef");
};

TEST_F(SpaceFacesRoom, NamesComeFromThePresentThenMessagesThenSomeone) {
    hi(pat, QStringLiteral("Pat"));
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(pat) != nullptr; }));
    const PeopleSources none;
    EXPECT_EQ(_nameOf(none, room(), pat), "Pat");
    // Known only by id.
    EXPECT_EQ(_nameOf(none, room(), kim), "Someone (012345)");
    // The fallback shows the first six characters of an id, and a shorter id is shown whole.
    EXPECT_EQ(_nameOf(none, room(), QStringLiteral("abc")), "Someone (abc)");
}

TEST_F(SpaceFacesRoom, PeopleByRoleListOwnerOnceAndLeaveBannedOut) {
    hi(pat, QStringLiteral("Pat"));
    hi(sam, QStringLiteral("Sam"));
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(sam) != nullptr; }));
    // Both changes are awaited in turn, so the grouping below is made with the role and the ban in
    // force.
    ASSERT_TRUE(stelvane::testing::waitFor(room().moderation().setRole(pat, QStringLiteral("moderator"))));
    ASSERT_TRUE(stelvane::testing::waitFor(room().moderation().ban(sam)));
    const auto groups = spacePeopleByRole({}, room());
    // The groups are flattened so that someone listed under two roles would be counted twice.
    QStringList all;
    for (const auto &[role, ids] : groups)
        all += ids;
    EXPECT_EQ(all.count(owner.id()), 1);
    EXPECT_EQ(all.count(pat), 1);
    EXPECT_FALSE(all.contains(sam));
    EXPECT_FALSE(all.contains(QString()));
    // The owner came first, so its role's list leads.
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front().second.front(), owner.id());
}

TEST_F(SpaceFacesRoom, PicturesFollowTheRoomsHashAndAskOnce) {
    // Every face is given this one record of asks, which is what lets ten faces send a single ask.
    auto asks = std::make_shared<PictureAsks>();
    PictureSources s;
    s.pictures = &owner.pictures;
    s.asks = asks;
    // Present without a hash: none, and no ask.
    hi(pat, QStringLiteral("Pat"));
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(pat) != nullptr; }));
    EXPECT_FALSE(spacePictureNow(s, &room(), pat));
    EXPECT_FALSE(asks->asked(space.room(), pat));

    // Present with a hash the store lacks: ten faces ask once.
    const QString picture = QStringLiteral("aGVsbG8=");
    // The hash is taken from the same picture that is sent as the answer below, so the two match.
    hi(sam, QStringLiteral("Sam"), ProfilePictures::hashOf(picture));
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(sam) != nullptr; }));
    std::vector<std::unique_ptr<SpacePicture>> faces;
    for (int i = 0; i < 10; ++i)
        faces.push_back(std::make_unique<SpacePicture>(
            s, &room(), sam, [](QWidget *, const std::optional<QString> &p) { return new QLabel(p.value_or("-")); }));
    EXPECT_TRUE(asks->asked(space.room(), sam));
    // The pair of room and person is already marked as asked, so a further take is refused.
    EXPECT_FALSE(asks->take(space.room(), sam));
    // The answer reaches the store, and every face shows it.
    owner.hear(sam, Json{{"t", "pic"}, {"to", toStd(owner.id())}, {"p", toStd(picture)}});
    ASSERT_TRUE(spaces_testing::roomUntil([&] {
        return std::all_of(faces.begin(), faces.end(), [&](const auto &f) { return f->picture() == picture; });
    }));
}

TEST(SpaceLinkBadge, SizeWordsAndWhoCarriesIt) {
    // The values fit 0.36 of the face held between 12 and 20: 56 gives 20.16, cut to 20; 30 gives
    // 10.8, raised to 12; 40 gives 14.4.
    EXPECT_DOUBLE_EQ(linkBadgeSize(56), 20);
    EXPECT_DOUBLE_EQ(linkBadgeSize(30), 12);
    EXPECT_NEAR(linkBadgeSize(40), 14.4, 1e-9);
    struct Case {
        std::optional<PeerLink> link;
        const char *words;
    };
    const Case cases[] = {{std::nullopt, ""},
                          {PeerLink::connected, ""},
                          {PeerLink::connecting, "Connecting…"},
                          {PeerLink::poor, "Poor connection"},
                          {PeerLink::reconnecting, "Reconnecting…"},
                          {PeerLink::failed, "Can't connect"}};
    // No link and a connected one both have nothing to say, so missing words are compared as empty
    // ones.
    for (const Case &c : cases)
        EXPECT_EQ(linkWordsOf(c.link).value_or(LinkWords{}).words, QString::fromUtf8(c.words));

    RtcMedia media{stelvane::voice::VoiceSettings{}};
    const QString pat = QString(32, QLatin1Char('e'));
    media.setLink(pat, PeerLink::poor);
    media.setLink(QStringLiteral("me"), PeerLink::failed);
    // The badges keep a pointer to the media object, so they are declared after it and destroyed
    // before it.
    LinkBadge theirs(&media, pat, new QLabel("P"), 56);
    LinkBadge mine(&media, QStringLiteral("me"), new QLabel("M"), 56);
    LinkBadge noCall(nullptr, pat, new QLabel("P"), 56);
    ASSERT_TRUE(theirs.badge());
    EXPECT_EQ(theirs.badge()->objectName(), "link-" + pat + "-poor");
    EXPECT_EQ(theirs.accessibleName(), "Poor connection");
    EXPECT_EQ(theirs.badge()->width(), 20);
    // The user's own link was set to failed, so the badge is missing because of whose face it is.
    EXPECT_FALSE(mine.badge());
    EXPECT_FALSE(noCall.badge());
    // Fine again at the next change of the links.
    media.setLink(pat, PeerLink::connected);
    // No events are processed in between, so the badge goes within the setLink call itself.
    EXPECT_FALSE(theirs.badge());
}

} // namespace
} // namespace quorvel::hangout_screen
