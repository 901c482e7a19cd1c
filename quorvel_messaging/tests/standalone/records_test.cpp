/*
 * Checks how SMS records are built from loosely typed QVariantMaps, and the small answers worked
 * out from their fields. Maps go through a type's from(), while Attachment and Person are filled
 * in by hand. Unusable input is not treated alike: Message throws SmsTypeError for a missing key,
 * whereas E2eState drops ids it can't use. The tests share no state.
 */
#include "quorvel_messaging/standalone/sms_records.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SmsRecords, MessageDefaultsAndRequiredKeys) {
    const QVariantMap base{{"id", 3.7}, {"kind", "sms"}, {"date", 1000}};
    const Message m = Message::from(base);
    EXPECT_EQ(m.id, 3);
    EXPECT_EQ(m.state, QStringLiteral("sent"));
    EXPECT_TRUE(m.read);
    EXPECT_EQ(m.key(), QStringLiteral("sms:3"));

    QVariantMap more = base;
    // A key that is present but null counts as missing, so read falls back to true instead of
    // throwing.
    more.insert("read", QVariant::fromValue(nullptr));
    more.insert("reactions", QVariantList{1, "x"});
    const Message r = Message::from(more);
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.reactions, (QStringList{"1", "x"}));

    for (const char *key : {"id", "kind", "date"}) {
        QVariantMap missing = base;
        missing.remove(key);
        EXPECT_THROW(Message::from(missing), SmsTypeError) << key;
    }
    QVariantMap wrong = base;
    wrong.insert("address", 5);
    EXPECT_THROW(Message::from(wrong), SmsTypeError);
    // Starts again from base; otherwise the numeric address would still cause the throw and the
    // parts check would prove nothing.
    wrong = base;
    wrong.insert("parts", QVariantList{"not a map"});
    EXPECT_THROW(Message::from(wrong), SmsTypeError);
}

TEST(SmsRecords, AttachmentKinds) {
    struct Case {
        const char *type;
        const char *name;
        bool audio;
        bool image;
        const char *ending;
    };
    // A usable ending in the name wins: voice.opus is audio in spite of its general type, and
    // photo.JPG gives lower-case jpg. Without one the type decides, so video/quicktime gives mov.
    // For a.jpeg2000 neither jpeg2000 nor png is taken, and the ending is mp4.
    const Case cases[] = {
        {"application/octet-stream", "voice.opus", true, false, "opus"},
        {"video/quicktime", "clip", false, false, "mov"},
        {"image/png", "a.jpeg2000", false, true, "mp4"},
        {"", "photo.JPG", false, true, "jpg"},
        {"audio/ogg", nullptr, true, false, "m4a"},
        {"video/3gpp", nullptr, false, false, "3gp"},
        // Untyped parts go by the shared file kinds: what is drawn here.
        {"", "photo.avif", false, true, "avif"},
        {"", "logo.svg", false, false, "svg"},
        {"", "shot.heic", false, false, "heic"},
    };
    for (const Case &c : cases) {
        Attachment a;
        a.type = QString::fromLatin1(c.type);
        if (c.name)
            a.name = QString::fromLatin1(c.name);
        EXPECT_EQ(a.isAudio(), c.audio) << c.type << c.name;
        EXPECT_EQ(a.isImage(), c.image) << c.type << c.name;
        EXPECT_EQ(a.ending(), QString::fromLatin1(c.ending)) << c.type << c.name;
    }
}

TEST(SmsRecords, E2eStateKeepsOnlyLowerHexIds) {
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Upper-casing changes the letters a to f, so id is dropped while its lower-case form stays in
    // others.
    const E2eState s = E2eState::from(
        {{"id", id.toUpper()}, {"others", QVariantList{id, 5, "short"}}, {"state", "none"}, {"hasQuorvel", true}});
    EXPECT_FALSE(s.id);
    EXPECT_EQ(s.others, QStringList{id});
    EXPECT_TRUE(s.offerable());
    EXPECT_FALSE(E2eState::from({{"state", "on"}, {"hasQuorvel", true}, {"declined", true}}).offerable());
}

TEST(SmsRecords, SmallRecords) {
    Person p;
    p.address = QStringLiteral("+1555");
    p.name = QString();
    EXPECT_EQ(p.label(), QStringLiteral("+1555"));

    const Computer c = Computer::from({{"since", 0}});
    EXPECT_FALSE(c.since);
    EXPECT_EQ(c.name, QStringLiteral("A computer"));

    const GmChannel g = GmChannel::from({{"id", 7}});
    EXPECT_EQ(g.id, QStringLiteral("7"));
    EXPECT_EQ(g.name, QStringLiteral("7"));

    MmsStatus mms = MmsStatus::from({{"maxBytes", 307200}});
    const QStringList lines = mms.report().split('\n');
    // Stops on a wrong count, since the indexes below could run past a shorter list. Sizes count
    // 1024 bytes to the KB: 307200 / 1024 = 300.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[5], QStringLiteral("Largest message: 300 KB"));
    EXPECT_EQ(lines[6], QStringLiteral("Last sent: none yet"));

    EXPECT_TRUE(VideoPreview::from(QVariant()).empty());
}

} // namespace
} // namespace quorvel
