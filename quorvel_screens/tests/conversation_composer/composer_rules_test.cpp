/*
 * Checks the composer's rule functions as plain values in and plain values out: no widget, sender
 * or event loop is built, and times are passed in, not read from a clock. Tables of rows cover the
 * count line, the field's hint and the bars over the field, while direct checks cover pending
 * messages, schedule targets and editing. People, threads and sent messages come from the
 * composer_testing helpers. The order of rows in a table means nothing, but the order of bars
 * does, since their ids are compared as a list.
 */
#include "composer_fakes.h"

#include "quorvel_screens/conversation/composer/composer_rules.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using composer_testing::ownMessage;
using composer_testing::personAt;
using composer_testing::shapeOf;

// One plain text holds 160 characters, but a split one holds 153 a part: 306 is 2 × 153, so 307
// needs a third. A single character above 127 lowers the limit to 70, so 69 letters and é still
// fit, while 70 letters and é, 71 in all, make two texts.
TEST(ComposerRules, CountLineFollowsTheTextPartSizes) {
    const QString e = QString::fromUtf8("\xc3\xa9"); // é, above 127
    struct Row {
        QString text;
        bool encrypted;
        // No value means that one text is enough and no line is shown; this is not the same as an
        // empty string.
        std::optional<QString> line;
    } rows[] = {
        {QString(160, QLatin1Char('a')), false, std::nullopt},
        {QString(161, QLatin1Char('a')), false, QStringLiteral("161 · 2 texts")},
        {QString(306, QLatin1Char('a')), false, QStringLiteral("306 · 2 texts")},
        {QString(307, QLatin1Char('a')), false, QStringLiteral("307 · 3 texts")},
        {QString(69, QLatin1Char('a')) + e, false, std::nullopt},
        {QString(70, QLatin1Char('a')) + e, false, QStringLiteral("71 · 2 texts")},
        // 100 bytes: ceil(128 × 4 / 3) + 9 = 180.
        {QString(100, QLatin1Char('a')), true, QStringLiteral("2 texts once encrypted")},
        // Spaces round an encrypted text are not counted; 90 bytes make 167.
        {QStringLiteral("   ") + QString(90, QLatin1Char('a')) + QStringLiteral("   "), true,
         QStringLiteral("2 texts once encrypted")},
        {QString(80, QLatin1Char('a')), true, std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text.size());
        EXPECT_EQ(countLine(r.text, r.encrypted), r.line);
    }
    // The sizes behind the encrypted rows: 28 bytes are added before the growth by 4/3, and 9
    // after it. So 90 bytes make ceil(118 × 4 / 3) + 9 = 167, over 160, while the row of 80 makes
    // 144 + 9 = 153 and still fits one text.
    EXPECT_EQ(countText(QString(100, QLatin1Char('a')), true).size, 180);
    EXPECT_EQ(countText(QString(90, QLatin1Char('a')), true).size, 167);
}

TEST(ComposerRules, HintByThreadAndMode) {
    const ThreadShape one = shapeOf(1, {personAt(QStringLiteral("+15550100"))});
    // The group keeps the same single person, so a different result can only come from groupId.
    ThreadShape group = one;
    group.groupId = QStringLiteral("g1");
    struct Row {
        ThreadShape shape;
        // The rows fix which flag wins: a picture hides the encrypted wording, and a group says
        // "Message" even with encrypted set.
        bool standalone, encrypted, picture;
        const char *hint;
    } rows[] = {
        {one, true, false, false, "Message"},
        {one, true, true, false, "Encrypted message"},
        {one, true, true, true, "Picture message"},
        {one, false, false, false, "Text message"},
        {one, false, false, true, "Picture message"},
        {group, false, true, false, "Message"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(composerHint(r.shape, r.standalone, r.encrypted, r.picture), QString::fromLatin1(r.hint));
    EXPECT_TRUE(goesAsPicture(one, 1));
    EXPECT_FALSE(goesAsPicture(one, 0));
    EXPECT_FALSE(goesAsPicture(group, 1));
}

// Ids come from the time in microseconds, negated. A part takes the low digits of that time times
// ten, less its index, so the four parts run from -1234567890 to -1234567893. The factor of ten
// leaves the last digit free, which keeps indexes 0 to 9 apart.
TEST(ComposerRules, PendingPartsAreNumberedAndTypedByItem) {
    const qint64 t = 1'800'000'123'456'789;
    const Message m = pendingMessage(QStringLiteral("hi"),
                                     {QStringLiteral("content://media/9"), QStringLiteral("/home/a/Report.pdf"),
                                      QStringLiteral("/home/a/cat.png"), QStringLiteral("/home/a/odd.zzz")},
                                     t);
    EXPECT_EQ(m.kind, QStringLiteral("pending"));
    EXPECT_EQ(m.id, -t);
    EXPECT_EQ(m.state, QStringLiteral("sending"));
    EXPECT_TRUE(m.outgoing);
    ASSERT_EQ(m.parts.size(), 4);
    EXPECT_EQ(m.parts[0].id, -(123'456'789LL * 10));
    EXPECT_EQ(m.parts[3].id, -(123'456'789LL * 10) - 3);
    // The content address has no extension to go by, and .png and .zzz become image/jpeg as well;
    // of these items only the PDF gets a type of its own.
    EXPECT_EQ(m.parts[0].type, QStringLiteral("image/jpeg"));
    EXPECT_EQ(m.parts[1].type, QStringLiteral("application/pdf"));
    EXPECT_EQ(m.parts[1].name, QStringLiteral("Report.pdf"));
    EXPECT_EQ(m.parts[2].type, QStringLiteral("image/jpeg"));
    EXPECT_EQ(m.parts[3].type, QStringLiteral("image/jpeg"));
}

TEST(ComposerRules, PendingSettlesOnAMatchNoOlderThanAMinuteOrWhenOld) {
    const qint64 at = 1'800'000'000'000;
    // pendingMessage takes microseconds, while ownMessage and the clock values here are in
    // milliseconds.
    const Message p = pendingMessage(QStringLiteral("hello"), {}, at * 1000);
    const QDateTime soon = QDateTime::fromMSecsSinceEpoch(at + 1000);
    // Outer spaces are ignored in the comparison. A match dated 59 seconds before the pending
    // message still counts and one of 61 seconds does not, so an older message with the same words
    // can't settle a new one.
    EXPECT_TRUE(pendingSettled(p, {ownMessage(1, QStringLiteral(" hello "), at - 59'000)}, soon));
    EXPECT_FALSE(pendingSettled(p, {ownMessage(1, QStringLiteral("hello"), at - 61'000)}, soon));
    Message incoming = ownMessage(1, QStringLiteral("hello"), at);
    incoming.outgoing = false;
    EXPECT_FALSE(pendingSettled(p, {incoming}, soon));
    // With no match the age alone decides, and the limit itself is not enough: at exactly 120
    // seconds the message still waits, at 121 it is settled.
    EXPECT_FALSE(pendingSettled(p, {}, QDateTime::fromMSecsSinceEpoch(at + 120'000)));
    EXPECT_TRUE(pendingSettled(p, {}, QDateTime::fromMSecsSinceEpoch(at + 121'000)));

    // With a file the same words are not enough, because the match must have parts too. The wait
    // is also longer: 121 seconds no longer settle it, 301 do.
    const Message withFile = pendingMessage(QStringLiteral("hello"), {QStringLiteral("/a/b.png")}, at * 1000);
    EXPECT_FALSE(pendingSettled(withFile, {ownMessage(1, QStringLiteral("hello"), at)}, soon)) << "no parts";
    EXPECT_FALSE(pendingSettled(withFile, {}, QDateTime::fromMSecsSinceEpoch(at + 121'000)));
    EXPECT_TRUE(pendingSettled(withFile, {}, QDateTime::fromMSecsSinceEpoch(at + 301'000)));
}

TEST(ComposerRules, ScheduleTargetByThread) {
    // With no people and no group id there is nobody to send to, so there is no target.
    EXPECT_FALSE(scheduleTarget(shapeOf(1, {})));
    const auto text = scheduleTarget(shapeOf(1, {personAt(QStringLiteral("+1555"), QStringLiteral("Ann")),
                                                 personAt(QStringLiteral("+1556"))}));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, QStringLiteral("text"));
    // Addresses are joined by a bare comma and names by a comma and a space; a person without a
    // name appears by address.
    EXPECT_EQ(text->thread, QStringLiteral("+1555,+1556"));
    EXPECT_EQ(text->who, QStringLiteral("Ann, +1556"));
    ThreadShape group = shapeOf(2, {personAt(QStringLiteral("@bob"))});
    group.groupId = QStringLiteral("g7");
    ASSERT_TRUE(scheduleTarget(group));
    EXPECT_EQ(scheduleTarget(group)->kind, QStringLiteral("group"));
    EXPECT_EQ(scheduleTarget(group)->thread, QStringLiteral("g7"));
    // A closed text alone takes the target away, although the group id is still set.
    group.closed = QStringLiteral("Write in this group from your phone for now.");
    EXPECT_FALSE(scheduleTarget(group));
}

TEST(ComposerRules, EditableMessagesAndTheUpKey) {
    const qint64 at = 1'800'000'000'000;
    // A message still on its way can't be edited, but a failed one can.
    for (const char *state : {"sending", "pending_download", "downloading"})
        EXPECT_FALSE(canEdit(ownMessage(1, QStringLiteral("x"), at, QString::fromLatin1(state)))) << state;
    EXPECT_TRUE(canEdit(ownMessage(1, QStringLiteral("x"), at, QStringLiteral("failed"))));
    EXPECT_FALSE(canEdit(ownMessage(1, QString(), at)));
    Message theirs = ownMessage(1, QStringLiteral("x"), at);
    theirs.outgoing = false;
    EXPECT_FALSE(canEdit(theirs));

    // Only a truly empty field hands the Up key to editing; a single space already counts as text.
    EXPECT_TRUE(upEditsLast(QString(), Qt::NoModifier));
    EXPECT_FALSE(upEditsLast(QStringLiteral(" "), Qt::NoModifier));
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(upEditsLast(QString(), m));
    // Some platforms, macOS among them, report the arrow keys with KeypadModifier, so it must not
    // count as a held modifier.
    EXPECT_TRUE(upEditsLast(QString(), Qt::KeypadModifier));

    // Newest first in the timeline; two of one date: the first of them.
    const auto last = lastEditable({ownMessage(3, QStringLiteral("c"), at, QStringLiteral("sending")),
                                    ownMessage(2, QStringLiteral("b"), at - 5), ownMessage(1, QStringLiteral("a"), at - 5),
                                    ownMessage(0, QStringLiteral("z"), at - 9)});
    // Message 3 is passed over because it is still sending; 2 and 1 share a date, and the earlier
    // entry wins.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, 2);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

using namespace conversation;

// hasQuorvel is set in each state made here, so the rows differ only in encryption, friend state
// and plain, the count that the warning quotes.
E2eState e2eOf(const QString &state, const QString &friendState, qint64 plain = 0) {
    E2eState e;
    e.state = state;
    e.friendState = friendState;
    e.plain = plain;
    e.hasQuorvel = true;
    return e;
}

// The modes decide between bars: paired hides a friend request, the encryption offer needs
// phoneBuild and e2eBannerOn, and offersFriend puts the friend offer in its place. The states
// pending and offered share the id e2e-pending and differ only in their words.
TEST(ComposerRules, BarsByEncryptionAndFriendState) {
    const ThreadShape ann = composer_testing::shapeOf(1, {composer_testing::personAt(QStringLiteral("+1555"), QStringLiteral("Ann"))});
    const ThreadShape nobody = composer_testing::shapeOf(1, {});
    struct Row {
        const char *name;
        ThreadShape shape;
        E2eState e2e;
        BarModes modes;
        QStringList ids;
        QString firstText;
    } rows[] = {
        {"asked to be friends", ann, e2eOf("on", "invited"), {}, {"friend-request"},
         "Ann wants to add you as a friend. Friends chat over the internet, encrypted, not by text."},
        {"asked, paired", ann, e2eOf("on", "invited"), {.paired = true}, {}, {}},
        {"request sent, nobody", nobody, e2eOf("none", "asked"), {}, {"request-sent"},
         "Friend request sent. Waiting for them to accept."},
        {"offerable on the console", ann, e2eOf("none", ""), {}, {}, {}},
        {"offerable, phone build", ann, e2eOf("none", ""), {.phoneBuild = true}, {"e2e-offer"},
         "Ann has Stelvane too. Encrypt this conversation for better security?"},
        {"offer dismissed", ann, e2eOf("none", ""), {.phoneBuild = true, .e2eBannerOn = false}, {}, {}},
        {"friend offer hides the encryption offer", ann, e2eOf("none", ""), {.phoneBuild = true, .offersFriend = true},
         {"friend-offer"}, "Ann has Stelvane too. Friends chat over the internet, encrypted, not by text."},
        {"plain texts on the console", ann, e2eOf("on", "", 3), {}, {"plain-warning"},
         "Ann's last 3 texts came without encryption. They may have turned it off or changed phones, and then can't "
         "read what you send. Turn it off from the phone."},
        {"pending, phone build", ann, e2eOf("pending", ""), {.phoneBuild = true}, {"e2e-pending"},
         "Ann wants to encrypt this conversation"},
        {"offered, phone build", ann, e2eOf("offered", ""), {.phoneBuild = true}, {"e2e-pending"},
         "Waiting for Ann to accept encryption"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QList<ComposerBar> bars = composerBars(r.shape, r.e2e, r.modes);
        QStringList ids;
        for (const ComposerBar &b : bars)
            ids << b.id;
        EXPECT_EQ(ids, r.ids);
        // first() must not be called on an empty list; a missing bar has already failed the
        // comparison of ids.
        if (!bars.isEmpty()) {
            EXPECT_EQ(bars.first().text, r.firstText);
        }
    }
    // A count of 1 takes the singular wording, and the phone build gives a button where the
    // console row only points to the phone.
    const auto warning = composerBars(ann, e2eOf("on", "", 1), {.phoneBuild = true});
    ASSERT_EQ(warning.size(), 1);
    EXPECT_TRUE(warning.first().text.startsWith(QStringLiteral("Ann's last text came")));
    EXPECT_EQ(warning.first().button, QStringLiteral("Turn off"));
    EXPECT_TRUE(warning.first().warning);
}

} // namespace
} // namespace quorvel
