/*
 * Checks mentions in a space, from the arithmetic on text alone up to a message that reaches
 * another client. The first cases need no room; the others run an owner and a member over a relay,
 * and the member does the typing. An "@" with the start of a name makes a query against the people
 * the member's room knows. A pick replaces the query with the written name and a span that holds
 * the person's id, and Return sends text and spans together. The fixture therefore waits until the
 * member has learnt the owner's name.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_mentions.h"
#include "stelvane_base/testing/marked_words.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <QTextBlock>
#include <QTextLayout>

#include <QAbstractTextDocumentLayout>

#include <cmath>

#include "brisomar/src/components/pressable.h"

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;

// Start and length count UTF-16 units, as QString does, so an emoji outside the basic plane takes
// two.
Mention at(int start, int length, const char *id) { return Mention{start, length, QString::fromLatin1(id)}; }

TEST(SpaceMentionEdit, SpansFollowTheTextAndGoWhole) {
    // "hi @Ann and @Bo": @Ann at 3 (4 long), @Bo at 12 (3 long).
    const QString text = QStringLiteral("hi @Ann and @Bo");
    const std::vector<Mention> both{at(3, 4, "a"), at(12, 3, "b")};
    // The old start and end are the selection before the edit, and the caret is the place after
    // it. The widened text is set only where the edit has to grow to take a whole mention.
    struct Case {
        const char *what;
        QString newText;
        int caret, oldEnd, oldStart;
        std::vector<Mention> mentions;
        std::optional<QString> widened;
        int widenedCaret;
    };
    // In the backspace case the caret stood at 7, the end of @Ann, and one letter went. The whole
    // span from 3 to 7 is taken instead, so the caret lands on 3 and @Bo moves from 12 to 8. In
    // the cut case the selection from 5 to 9 grows to 3 to 9, six units, so @Bo moves from 12 to
    // 6.
    const Case cases[] = {
        // Typing before a mention moves it; after its end leaves it.
        {"type before", QStringLiteral("hi! @Ann and @Bo"), 3, 2, 2, {at(4, 4, "a"), at(13, 3, "b")}, {}, 0},
        {"type after", QStringLiteral("hi @Ann, and @Bo"), 8, 7, 7, {at(3, 4, "a"), at(13, 3, "b")}, {}, 0},
        // Typing inside turns it into plain text.
        {"type inside", QStringLiteral("hi @Anan and @Bo"), 7, 6, 6, {at(13, 3, "b")}, {}, 0},
        // Backspace at a mention's end takes all of it.
        {"backspace", QStringLiteral("hi @An and @Bo"), 6, 7, 7, {at(8, 3, "b")}, QStringLiteral("hi  and @Bo"), 3},
        // A selection cutting a mention widens to the whole mention.
        {"cut part", QStringLiteral("hi @And @Bo"), 5, 9, 5, {at(6, 3, "b")}, QStringLiteral("hi nd @Bo"), 3},
        // Pasting over part of a mention drops it and keeps the words.
        {"paste over part", QStringLiteral("hi @AXXn and @Bo"), 6, 6, 5, {at(13, 3, "b")}, {}, 0},
    };
    for (const Case &c : cases) {
        // The old end is passed before the old start. Both are plain ints, so swapping them would
        // still compile.
        const MentionEdit e = MentionEdit::of(both, c.newText, c.caret, text, c.oldEnd, c.oldStart);
        EXPECT_EQ(e.mentions, c.mentions) << c.what;
        EXPECT_EQ(e.text, c.widened) << c.what;
        // The caret means something only where the text was widened; the 0 in the other rows is a
        // filler.
        if (c.widened) {
            EXPECT_EQ(e.caret, c.widenedCaret) << c.what;
        }
    }
    // A surrogate pair before a mention moves it by two units.
    const QString face = QStringLiteral("😀");
    const MentionEdit e = MentionEdit::of(both, face + text, 2, text, 0, 0);
    // Only the starts move, from 3 to 5 and from 12 to 14, while the lengths stay as they were.
    EXPECT_EQ(e.mentions, (std::vector<Mention>{at(5, 4, "a"), at(14, 3, "b")}));
    // Without the selection the texts are compared: a Delete at the caret.
    EXPECT_EQ(MentionEdit::region(QStringLiteral("abcd"), QStringLiteral("abd"), -1, -1, -1), (MentionRegion{2, 3, 2}));
}

TEST(SpaceMentionEdit, WrittenNamesAndPicks) {
    // Blanks at both ends go, and each run of blanks inside, tabs included, becomes one space.
    EXPECT_EQ(writtenName(QStringLiteral("  Ann \t  Lee \n")), "Ann Lee");
    EXPECT_EQ(writtenName(QString(100, QLatin1Char('a'))).size(), 80);
    // A pair across the 80th and 81st units is not split.
    const QString paired = QString(79, QLatin1Char('a')) + QStringLiteral("😀") + QString(20, QLatin1Char('b'));
    // The emoji takes the 80th and 81st units. A cut at 80 would leave half of it, so the name
    // ends after 79.
    EXPECT_EQ(writtenName(paired), QString(79, QLatin1Char('a')));
    // The cut at 80 leaves 79 letters and a space, and that trailing space is dropped as well.
    EXPECT_EQ(writtenName(QString(79, QLatin1Char('a')) + QStringLiteral(" ") + QString(20, QLatin1Char('b'))).size(), 79);

    // The emoji fills units 0 and 1 and the space is unit 2, so the "@" is at 3. "@Owner" then
    // runs from 3 to 9, and the space added after it puts the caret at 10 but is no part of the
    // mention.
    const QString text = QStringLiteral("😀 @Ow");
    const auto picked = pickMention(text, {}, MentionQuery{3, QStringLiteral("Ow")}, QStringLiteral("o1"), "Owner");
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->text, "😀 @Owner ");
    EXPECT_EQ(picked->mentions, (std::vector<Mention>{at(3, 6, "o1")}));
    EXPECT_EQ(picked->caret, 10);
    // A name made only of blanks leaves nothing to write, so there is no pick.
    EXPECT_FALSE(pickMention(text, {}, MentionQuery{3, QStringLiteral("Ow")}, QStringLiteral("o1"), "   "));
}

// Puts two connected clients in one text space. The chats under test are built on the member's
// room, so the owner is the person to mention.
class SpaceMentionRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
        // The owner's name comes after the owner: "@Ow" finds it only then.
        ASSERT_TRUE(roomUntil([&] {
            const HangoutPerson *p = member.room->person(owner.id());
            return p && p->name == u"Owner";
        }));
    }
    RoomClient owner{QStringLiteral("Owner")};
    RoomClient member{QStringLiteral("Member")};
    VoiceChannel space;
};

TEST_F(SpaceMentionRoom, TypingAnAtSignOffersPeopleAndTabPicks) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    SpaceComposer *composer = chat->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    // One key event carries the whole text, so the emoji's two units arrive together.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("😀 @Ow"));
    QApplication::sendEvent(field, &typed);
    ASSERT_EQ(composer->offered().size(), 1);
    EXPECT_EQ(composer->offered().front().id, owner.id());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->toPlainText(), "😀 @Owner ");
    EXPECT_TRUE(composer->offered().isEmpty());
    // The field draws the picked mention in the mention look.
    QStringList looks;
    // The look is read from the formats laid over the block's layout. The range 3 to 9 covers
    // "@Owner" without the space after it, and 600 is the font weight.
    for (const QTextLayout::FormatRange &r : field->document()->firstBlock().layout()->formats())
        looks << QStringLiteral("%1-%2:%3").arg(r.start).arg(r.start + r.length).arg(r.format.fontWeight());
    EXPECT_EQ(looks, QStringList{QStringLiteral("3-9:600")});
    QTest::keyClick(field, Qt::Key_Return);
    const HangoutMessage *got = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        for (const HangoutMessage &m : owner.room->messages())
            if (m.text.startsWith(QStringLiteral("😀 @Owner")))
                got = &m;
        return got != nullptr;
    }));
    // The space added by the pick is gone from the sent message, and the span still fits because
    // it ended before that space.
    EXPECT_EQ(got->text, "😀 @Owner");
    EXPECT_EQ(got->mentions, (std::vector<Mention>{Mention{3, 6, owner.id()}}));
    EXPECT_TRUE(owner.room->mentionsMe(*got));
}

// The list tells how many it offers and who is here now; a press on a row
// picks that person as Tab does.
TEST_F(SpaceMentionRoom, TheListSaysWhoIsHereAndAPressPicks) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    SpaceComposer *composer = chat->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    // The query is in lower case and still finds "Owner", so matching ignores case.
    QTest::keyClicks(field, QStringLiteral("tea @ow"));
    ASSERT_EQ(composer->offered().size(), 1);
    QWidget *box = nullptr;
    // More than one widget may bear this name, so the one visible within the chat is taken.
    for (QWidget *w : chat->findChildren<QWidget *>(QStringLiteral("mention-suggestions")))
        if (w->isVisibleTo(chat))
            box = w;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->accessibleName(), "1 person to mention");
    auto *row = box->findChild<brisomar::BrisomarPressable *>(QStringLiteral("mention-") + owner.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->semanticLabel(), "Mention Owner");
    QStringList words;
    for (auto *l : row->findChildren<QLabel *>())
        words << l->text();
    EXPECT_EQ(words, (QStringList{"Owner", "Here now"}));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(field->toPlainText(), "tea @Owner ");
    // "tea " takes four units, so the span starts at 4. A press leaves the same kind of span as
    // Tab does.
    EXPECT_EQ(composer->mentions(), (std::vector<Mention>{Mention{4, 6, owner.id()}}));
    EXPECT_TRUE(composer->offered().isEmpty());
}

// The list's words are the table's, the count and the name put in after.
TEST_F(SpaceMentionRoom, TheListsWordsAreTheTables) {
    // Words from the table come out between U+27E6 and U+27E7, so this is made before the chat is
    // built. A name such as "Owner" isn't from the table and stays unmarked when it stands alone.
    stelvane::testing::MarkedWords marked;
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    SpaceComposer *composer = chat->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("tea @ow"));
    ASSERT_EQ(composer->offered().size(), 1);
    // The box is looked up at each use, since a change in the offers may replace it.
    auto shownBox = [&]() -> QWidget * {
        for (QWidget *w : chat->findChildren<QWidget *>(QStringLiteral("mention-suggestions")))
            if (w->isVisibleTo(chat))
                return w;
        return nullptr;
    };
    ASSERT_TRUE(shownBox());
    // One pair of marks around the whole sentence shows that the count was put into a single
    // phrase and not joined on to it.
    EXPECT_EQ(shownBox()->accessibleName(), u"\u27E61 person to mention\u27E7");
    auto *row = shownBox()->findChild<brisomar::BrisomarPressable *>(QStringLiteral("mention-") + owner.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->semanticLabel(), u"\u27E6Mention Owner\u27E7");
    QStringList words;
    for (auto *l : row->findChildren<QLabel *>())
        words << l->text();
    EXPECT_EQ(words, (QStringList{"Owner", QStringLiteral("\u27E6Here now\u27E7")}));
    // "Owl" also begins with the typed "ow", so this arrival takes the offers from one to two and
    // the words to the plural, with no further key.
    RoomClient owl{QStringLiteral("Owl")};
    owl.connect(url);
    owl.enter(space);
    ASSERT_TRUE(roomUntil([&] { return composer->offered().size() == 2; }));
    ASSERT_TRUE(shownBox());
    EXPECT_EQ(shownBox()->accessibleName(), u"\u27E62 people to mention\u27E7");
}

// A picked long name wraps the text: the field grows with its lines, from
// one to six, so what was written before stays in sight.
TEST_F(SpaceMentionRoom, TheFieldGrowsWithItsLinesFromOneToSix) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    QPlainTextEdit *field = chat->composer()->field();
    field->setFocus();
    const int line = field->fontMetrics().lineSpacing();
    const int one = field->height();
    // The height is the number of lines times the line spacing, plus a fixed 14, and an empty
    // field counts as one line.
    EXPECT_EQ(one, line + 14);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Thanks @"));
    QApplication::sendEvent(field, &typed);
    ASSERT_FALSE(chat->composer()->offered().isEmpty());
    QTest::keyClick(field, Qt::Key_Tab);
    QKeyEvent more(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                   QStringLiteral(" that was great, and the stall by the gate sold every loaf of bread before ten"));
    QApplication::sendEvent(field, &more);
    QApplication::processEvents();
    // The layout of a plain text edit measures the document's height in lines, not pixels, so this
    // gives the number of lines after wrapping.
    const auto lines = [&] { return int(std::ceil(field->document()->documentLayout()->documentSize().height())); };
    // The bounds keep the next check meaningful: a single line would show no growth, and more than
    // six would run into the limit.
    ASSERT_GE(lines(), 2);
    ASSERT_LE(lines(), 6);
    EXPECT_EQ(field->height(), lines() * line + 14);
    // Shift with Return breaks the line where Return alone would send. Eight breaks on top of at
    // least two lines make ten or more, well past the limit of six.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(field->height(), 6 * line + 14);
    // Clearing the text must bring the field back to one line, so the growth isn't one way.
    field->clear();
    QApplication::processEvents();
    EXPECT_EQ(field->height(), one);
}

// Someone coming in while "@" is typed is offered without another key.
TEST_F(SpaceMentionRoom, SomeoneWhoComesWhileTheNameIsTypedIsOffered) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    SpaceComposer *composer = chat->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hi @New"));
    // Nobody here matches "New" yet, but the query stays open while the list is empty.
    ASSERT_TRUE(composer->offered().isEmpty());
    RoomClient newcomer{QStringLiteral("Newcomer")};
    newcomer.connect(url);
    newcomer.enter(space);
    // No key is pressed between the arrival and the offer, so the list has to refresh from the
    // change in the room.
    ASSERT_TRUE(roomUntil([&] { return !composer->offered().isEmpty(); }));
    EXPECT_EQ(composer->offered().front().id, newcomer.id());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->toPlainText(), "hi @Newcomer ");
}

TEST_F(SpaceMentionRoom, EscapeDismissesUntilTheQueryChanges) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    SpaceComposer *composer = chat->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("@O"));
    ASSERT_FALSE(composer->offered().isEmpty());
    // Escape closes the list for the query "O" but leaves the text alone. Typing "w" makes the
    // query "Ow", which is a new one, so the list opens again.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(composer->offered().isEmpty());
    QTest::keyClicks(field, QStringLiteral("w"));
    EXPECT_FALSE(composer->offered().isEmpty());
}

// Two ids telling one username are two people to mention.
TEST_F(SpaceMentionRoom, ATaleOfOneUsernameHidesNobody) {
    const QString pat = QString(32, QLatin1Char('e')), sam = QString(32, QLatin1Char('f'));
    // Both greetings tell the username "owner". A username is only what a person says of
    // themselves, so the list has to go by id; merging by username would let one person hide
    // another.
    member.hear(pat, Json{{"t", "hi"}, {"n", "Pat"}, {"u", "owner"}});
    member.hear(sam, Json{{"t", "hi"}, {"n", "Sam"}, {"u", "owner"}});
    ASSERT_TRUE(member.room->person(sam));
    const QList<MentionPerson> people = mentionablePeople({}, *member.room);
    QStringList ids;
    for (const MentionPerson &p : people)
        ids << p.id;
    EXPECT_TRUE(ids.contains(pat));
    EXPECT_TRUE(ids.contains(sam));
    EXPECT_TRUE(ids.contains(owner.id()));
    // The member is left out of their own list.
    EXPECT_FALSE(ids.contains(member.id()));
}

// Claude's entry ends the list and stands for its id alone; without the
// hook (or where it gives none) there is no such entry.
TEST_F(SpaceMentionRoom, ClaudeEndsTheListOnceWhereItAnswers) {
    const QString claudeId = QString(32, QLatin1Char('c'));
    // This makes the id known to the room under another name before the hook offers it. The list
    // must then hold the id once, under the hook's name, and not once from each source.
    member.hear(claudeId, Json{{"t", "an answer"}, {"n", "Claude (bot)"}});
    SpaceServices s;
    s.claudeMention = [&](const VoiceChannel &) {
        MentionPerson c;
        c.id = claudeId;
        c.name = QStringLiteral("Claude");
        c.handle = QStringLiteral("claude");
        return std::optional<MentionPerson>(c);
    };
    const QList<MentionPerson> people = mentionablePeople(s, *member.room);
    ASSERT_FALSE(people.isEmpty());
    EXPECT_EQ(people.back().name, QStringLiteral("Claude"));
    EXPECT_EQ(std::count_if(people.begin(), people.end(), [&](const MentionPerson &p) { return p.id == claudeId; }), 1);
    // "cla" finds the entry first among the matches, although it stands last in the full list.
    EXPECT_EQ(matchMentions(QStringLiteral("cla"), people).front().id, claudeId);
    {
        // In the composer's list the entry wears Claude's own face.
        brisomar::testing::Themed ui;
        auto *chat = ui.add(new HangoutChat(s, member.room.get()));
        ui.show();
        QPlainTextEdit *field = chat->composer()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("@cla"));
        auto *row = chat->findChild<QWidget *>(QStringLiteral("mention-") + claudeId);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("claude-face")));
        // The query is now the one after the second "@", so the list changes from Claude to the
        // owner. The owner's row must lack the special face, which shows that the face belongs to
        // the entry and not to the list.
        QTest::keyClicks(field, QStringLiteral(" @Ow"));
        auto *person = chat->findChild<QWidget *>(QStringLiteral("mention-") + owner.id());
        ASSERT_TRUE(person);
        EXPECT_FALSE(person->findChild<QWidget *>(QStringLiteral("claude-face")));
    }
    // The hook is set but gives no entry, which must add nothing. The check below is for the exact
    // name "Claude", so someone listed from the room as "Claude (bot)" wouldn't fail it.
    s.claudeMention = [](const VoiceChannel &) { return std::optional<MentionPerson>(); };
    const QList<MentionPerson> without = mentionablePeople(s, *member.room);
    EXPECT_TRUE(std::none_of(without.begin(), without.end(), [](const MentionPerson &p) { return p.name == QStringLiteral("Claude"); }));
}

} // namespace
} // namespace quorvel::hangout_screen
