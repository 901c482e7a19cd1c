// A space outside circles draws its messages as bubbles, the user's own at
// the end side; a circle's space draws flat lines. A message that mentions
// the user wears the accent in either.

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/hangout_store.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::roomUntil;

void settle() {
    for (int i = 0; i < 6; ++i)
        QApplication::processEvents();
}

// The row's part by name, drawn where it shows.
QWidget *partOf(QWidget *row, const char *name) {
    QWidget *w = row ? row->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    return w && w->isVisibleTo(row) ? w : nullptr;
}

bool near(QColor a, QColor b, int by) {
    return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
           std::abs(a.blue() - b.blue()) <= by;
}

class SpaceBubbles : public space_testing::SpacePair {
protected:
    // The owner's run of two, the member's run of two, then the owner
    // mentioning the member.
    void talk() {
        // A few ms apart: the room orders by time, then by id.
        ASSERT_TRUE(owner.room->send(QStringLiteral("Kettle is on")));
        QTest::qWait(3);
        ASSERT_TRUE(owner.room->send(QStringLiteral("Cups are in the shed")));
        ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 2; }));
        QTest::qWait(3); // the relay may pass a message on within the millisecond it was made
        ASSERT_TRUE(member.room->send(QStringLiteral("On my way")));
        QTest::qWait(3);
        ASSERT_TRUE(member.room->send(QStringLiteral("Bringing biscuits")));
        ASSERT_TRUE(roomUntil([&] { return owner.room->messages().size() == 4; }));
        QTest::qWait(3);
        const QString said = QStringLiteral("@Member the oat ones please");
        ASSERT_TRUE(owner.room->send(said, {Mention{0, 7, member.id()}}));
        ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 5; }));
    }
    SpaceRow *rowOf(HangoutChat *chat, const QString &text) {
        const HangoutMessage *m = find(member, text);
        return m ? qobject_cast<SpaceRow *>(chat->rowOf(m->id)) : nullptr;
    }
};

TEST_F(SpaceBubbles, RunsShowTheNameFirstAndTheFaceAndTimeLastOwnAtTheEndSide) {
    talk();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        brisomar::testing::Themed ui;
        ui.window.setLayoutDirection(direction);
        auto *chat = ui.add(new HangoutChat({}, member.room.get()));
        ui.window.resize(600, 800);
        ui.show();
        settle();
        struct Case {
            const char *text;
            bool own, author, face, time, mentioned;
        };
        const Case cases[] = {
            {"Kettle is on", false, true, false, false, false},
            {"Cups are in the shed", false, false, true, true, false},
            {"On my way", true, false, false, false, false},
            {"Bringing biscuits", true, false, false, true, false},
            {"@Member the oat ones please", false, true, true, true, true},
        };
        for (const Case &c : cases) {
            SpaceRow *row = rowOf(chat, QString::fromUtf8(c.text));
            ASSERT_TRUE(row) << c.text;
            EXPECT_FALSE(row->flat()) << c.text;
            EXPECT_EQ(partOf(row, "author") != nullptr, c.author) << c.text;
            EXPECT_EQ(partOf(row, "face") != nullptr, c.face) << c.text;
            EXPECT_EQ(partOf(row, "time") != nullptr, c.time) << c.text;
            EXPECT_EQ(row->mentionsMe(), c.mentioned) << c.text;
            // The bubble hugs its words, on the author's side: the user's
            // own at the end, everyone else's after the face column.
            QWidget *bubble = partOf(row, "space-bubble");
            ASSERT_TRUE(bubble) << c.text;
            const QRect box(bubble->mapTo(row, QPoint(0, 0)), bubble->size());
            EXPECT_LE(box.width(), SpaceRow::bubbleLimit(ui.window.width())) << c.text;
            const bool atRight = (direction == Qt::RightToLeft) != c.own;
            if (atRight)
                EXPECT_GT(box.left(), row->width() / 3) << c.text;
            else
                EXPECT_LT(box.right(), row->width() * 2 / 3) << c.text;
            EXPECT_EQ(row->hoverBox().width(), box.width()) << c.text;
        }
    }
}

TEST_F(SpaceBubbles, AMentionWearsTheAccentAndOwnRunsRoundTheirRightCorners) {
    talk();
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(600, 800);
    ui.show();
    settle();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(chat);
    ASSERT_TRUE(t);
    const auto shot = [&](const char *text) {
        QWidget *bubble = partOf(rowOf(chat, QString::fromUtf8(text)), "space-bubble");
        return bubble ? bubble->grab().toImage() : QImage();
    };
    const QImage plain = shot("Kettle is on"), mentioned = shot("@Member the oat ones please");
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(mentioned.isNull());
    const double dpr = plain.devicePixelRatio();
    const auto at = [dpr](const QImage &i, int x, int y) { return i.pixelColor(int(x * dpr), int(y * dpr)); };
    const QColor theirs = backgrounds::theirBubble(*t, false);
    const QColor accent = t->color(QStringLiteral("app-accent"));
    // Inside the padding, left of the words: the fill alone.
    EXPECT_TRUE(near(at(plain, 4, plain.height() / dpr / 2), theirs, 2));
    const QColor tint = QColor::fromRgbF(float(accent.redF() * 0.12 + theirs.redF() * 0.88),
                                         float(accent.greenF() * 0.12 + theirs.greenF() * 0.88),
                                         float(accent.blueF() * 0.12 + theirs.blueF() * 0.88));
    EXPECT_TRUE(near(at(mentioned, 4, mentioned.height() / dpr / 2), tint, 2))
        << at(mentioned, 4, mentioned.height() / dpr / 2).name().toStdString() << " " << tint.name().toStdString();
    // Its 1.5 px ring in the accent; the plain one has none.
    EXPECT_TRUE(near(at(mentioned, 0, mentioned.height() / dpr / 2), accent, 40));
    EXPECT_FALSE(near(at(plain, 0, plain.height() / dpr / 2), accent, 40));

    // The member's own first of a run: the top right round, the bottom
    // right tight; the last of it the other way about.
    const QImage first = shot("On my way"), last = shot("Bringing biscuits");
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(last.isNull());
    // Whether the bubble (its fill or rim) reaches the point 2 px in and 3
    // down from its top right corner (or up from the bottom right): a tight
    // corner does, a round one leaves the ground there as at the very corner.
    const auto tight = [&](const QImage &i, bool top) {
        const int w = int(i.width() / dpr), h = int(i.height() / dpr);
        const QColor ground = at(i, w - 1, top ? 0 : h - 1);
        return !near(at(i, w - 2, top ? 3 : h - 4), ground, 8);
    };
    EXPECT_FALSE(tight(first, true));
    EXPECT_TRUE(tight(first, false));
    EXPECT_TRUE(tight(last, true));
    EXPECT_FALSE(tight(last, false));
}

// The sheet of the user's own message in the chat: the Part's order, the
// deleting last and marked dangerous; Copy puts the words on the clipboard.
TEST_F(SpaceBubbles, TheMessageSheetListsItsChoicesInOrder) {
    talk();
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(600, 800);
    ui.show();
    settle();
    SpaceRow *own = rowOf(chat, QStringLiteral("On my way"));
    ASSERT_TRUE(own);
    const QList<kit::Choice> choices = own->menuChoices();
    QStringList labels;
    for (const kit::Choice &c : choices)
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{"Reply", "Reply in thread", "Edit", "Copy", "Delete for everyone"}));
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_TRUE(choices.last().danger);
    choices[3].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "On my way");
    // Others' words: no edit, no delete for a member.
    QStringList theirs;
    for (const kit::Choice &c : rowOf(chat, QStringLiteral("Kettle is on"))->menuChoices())
        theirs << c.label;
    EXPECT_EQ(theirs, (QStringList{"Reply", "Reply in thread", "Copy"}));
}

// A reaction's chip under a bubble gives the user's own of it on a click.
TEST_F(SpaceBubbles, AReactionChipGivesThatReaction) {
    talk();
    ASSERT_TRUE(owner.room->react(*find(owner, QStringLiteral("Kettle is on")), QStringLiteral("❤️")));
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(600, 800);
    ui.show();
    const auto chip = [&]() -> chat_chrome::ReactionChip * {
        SpaceRow *row = rowOf(chat, QStringLiteral("Kettle is on"));
        return row ? row->findChild<chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️")) : nullptr;
    };
    ASSERT_TRUE(roomUntil([&] { return chip() && chip()->shown() == "❤️ 1"; }));
    settle();
    EXPECT_TRUE(partOf(rowOf(chat, QStringLiteral("Kettle is on")), "reaction-chip-add"));
    QTest::mouseClick(chip(), Qt::LeftButton);
    ASSERT_TRUE(roomUntil([&] { return chip() && chip()->shown() == "❤️ 2" && chip()->mine(); }));
    ASSERT_TRUE(roomUntil([&] {
        const HangoutMessage *heard = find(owner, QStringLiteral("Kettle is on"));
        return heard && !owner.room->reactionsOn(*heard).empty() && owner.room->reactionsOn(*heard)[0].count == 2;
    }));
}

// A row keeps its message's id as it grows from the last of a run into
// the middle of one: made again, its face and time go to the newer row.
TEST_F(SpaceBubbles, ARowIsMadeAgainWhenItsRunGrows) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(600, 800);
    ui.show();
    ASSERT_TRUE(owner.room->send(QStringLiteral("Kettle is on")));
    ASSERT_TRUE(roomUntil([&] { return rowOf(chat, QStringLiteral("Kettle is on")); }));
    settle();
    EXPECT_TRUE(partOf(rowOf(chat, QStringLiteral("Kettle is on")), "time"));
    QTest::qWait(3);
    ASSERT_TRUE(owner.room->send(QStringLiteral("Cups are in the shed")));
    ASSERT_TRUE(roomUntil([&] { return rowOf(chat, QStringLiteral("Cups are in the shed")); }));
    settle();
    SpaceRow *first = rowOf(chat, QStringLiteral("Kettle is on"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->endsRun());
    EXPECT_FALSE(partOf(first, "time"));
    EXPECT_FALSE(partOf(first, "face"));
    EXPECT_TRUE(partOf(rowOf(chat, QStringLiteral("Cups are in the shed")), "time"));
}

// A circle's space: flat lines, the mention on the accent's wash with the
// accent's bar on the start edge; the user's own never tinted.
TEST_F(SpaceBubbles, ACirclesSpaceDrawsFlatLinesAndBarsAMention) {
    talk();
    VoiceChannel circled = space;
    circled.circle = QStringLiteral("c0ffee");
    auto store = std::make_shared<MemoryHangoutStore>();
    store->keepMessages(circled.hangoutRoom(), member.room->messages());
    brisomar::testing::Themed ui;
    SpaceServices s;
    for (const HangoutMessage &m : member.room->messages()) {
        SpaceRowOptions o;
        o.flat = true;
        auto *row = ui.add(new SpaceRow(s, member.room.get(), m, o));
        row->setObjectName(m.text);
    }
    ui.window.resize(600, 800);
    ui.show();
    settle();
    auto *any = ui.window.findChild<SpaceRow *>();
    const brisomar::TokensPtr t = any ? brisomar::BrisomarTheme::maybeOf(any) : nullptr;
    ASSERT_TRUE(t);
    const QColor accent = t->color(QStringLiteral("app-accent"));
    for (const HangoutMessage &m : member.room->messages()) {
        auto *row = ui.window.findChild<SpaceRow *>(m.text);
        ASSERT_TRUE(row);
        EXPECT_FALSE(partOf(row, "space-bubble")) << m.text.toStdString();
        const QImage shot = row->grab().toImage();
        const bool mentioned = m.text.startsWith(u'@');
        EXPECT_EQ(row->mentionsMe(), mentioned) << m.text.toStdString();
        const QColor edge = shot.pixelColor(1, shot.height() / 2);
        EXPECT_EQ(near(edge, accent, 2), mentioned) << m.text.toStdString() << " " << edge.name().toStdString();
    }

    // The chat picks the flat line by the space's circle.
    HangoutRoom room(circled, QStringLiteral("Me"), nullptr, nullptr, false, store);
    auto *chat = ui.add(new HangoutChat(s, &room));
    settle();
    auto *row = qobject_cast<SpaceRow *>(chat->rowOf(member.room->messages().back().id));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->flat());
}

} // namespace
} // namespace quorvel::hangout_screen
