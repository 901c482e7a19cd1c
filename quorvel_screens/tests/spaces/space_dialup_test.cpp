#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_dialup.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "brisomar/src/components/retro_palette.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/recycled_rows.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "stelvane_base/words.h"

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using namespace dialup_room;
using spaces_testing::roomUntil;

QSet<QString> ids(std::initializer_list<const char *> list) {
    QSet<QString> out;
    for (const char *id : list)
        out.insert(QString::fromLatin1(id));
    return out;
}

TEST(DialupPresence, ThosePresentAtOpeningWriteNoLinesAndTheNewest200Stay) {
    Presence p;
    // The first look is empty: no baseline yet, so the three who arrive
    // next are the baseline, not arrivals.
    p.update(true, {}, 1);
    EXPECT_FALSE(p.present);
    p.update(true, ids({"a", "b", "c"}), 2);
    EXPECT_TRUE(p.lines.empty());
    p.update(true, ids({"a", "b", "c", "d"}), 3);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0], (PresenceLine{3, true, "d"}));
    p.update(true, ids({"b", "d"}), 4);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[1], (PresenceLine{4, false, "a"}));
    EXPECT_EQ(p.lines[2], (PresenceLine{4, false, "c"}));
    // 200 more comings and goings: the newest 200 remain.
    for (int i = 0; i < 100; ++i) {
        p.update(true, ids({"b", "d", "e"}), 10 + 2 * i);
        p.update(true, ids({"b", "d"}), 11 + 2 * i);
    }
    ASSERT_EQ(p.lines.size(), 200u);
    EXPECT_EQ(p.lines.front(), (PresenceLine{10, true, "e"}));
    EXPECT_EQ(p.lines.back(), (PresenceLine{209, false, "e"}));
    // A closed room forgets who was there; opened again, the people there
    // are the new baseline.
    p.update(false, ids({"b"}), 300);
    EXPECT_FALSE(p.present);
    p.update(true, ids({"b", "z"}), 301);
    EXPECT_EQ(p.lines.size(), 200u);
    // A first look after opening that sees people takes them as they are.
    Presence fresh;
    fresh.update(true, ids({"x"}), 1);
    EXPECT_EQ(fresh.present, ids({"x"}));
    EXPECT_TRUE(fresh.lines.empty());
}

TEST(DialupPeople, ACallSpaceListsItsCallAndATextSpaceEveryonePresent) {
    PeopleFacts f;
    f.me = QStringLiteral("me1");
    f.inCall = {QStringLiteral("ann")};
    f.present = {{QStringLiteral("ann"), false}, {QStringLiteral("bob"), true}, {QStringLiteral("cy"), false}};
    f.nameOf = [](const QString &id) { return id.toUpper(); };
    using P = DialupPerson;
    struct Case {
        bool callSpace, inThisCall;
        std::vector<P> want;
    };
    const Case cases[] = {
        {true, false, {P{"ann", false, "ANN", true}}},
        {true, true, {P{"me1", true, "You", true}, P{"ann", false, "ANN", true}}},
        {false,
         false,
         {P{"me1", true, "You", false}, P{"ann", false, "ANN", true}, P{"bob", false, "BOB", true},
          P{"cy", false, "CY", false}}},
        {false,
         true,
         {P{"me1", true, "You", true}, P{"ann", false, "ANN", true}, P{"bob", false, "BOB", true},
          P{"cy", false, "CY", false}}},
    };
    for (const Case &c : cases) {
        f.callSpace = c.callSpace;
        f.inThisCall = c.inThisCall;
        EXPECT_EQ(people(f), c.want) << c.callSpace << c.inThisCall;
    }
}

TEST(DialupLayout, TheStripBoxGrowsToFourPeopleAndThePanelStandsFrom560) {
    const std::pair<int, int> heights[] = {{1, 52}, {2, 96}, {3, 140}, {4, 184}, {9, 184}};
    for (const auto &[n, h] : heights)
        EXPECT_EQ(peopleBoxHeight(n), h) << n;
    EXPECT_FALSE(sidePanel(559));
    EXPECT_TRUE(sidePanel(560));
    EXPECT_EQ(presenceWords(QStringLiteral("Sixteen-letters!"), true), "Sixteen-letters! has entered the room.");
    EXPECT_EQ(presenceWords(QStringLiteral("Seventeen letters"), false), "Seventeen lette… has left the room.");
    EXPECT_EQ(headLines(QStringLiteral("General")).first(), "*** You are in \"General\". ***");
}

TEST(DialupRecords, TheNewestOfARunCarriesTheTimeAndAnEditSaysSoAlone) {
    const QTimeZone zone(0);
    const qint64 day = QDateTime(QDate(2026, 5, 4), QTime(9, 5), zone).toMSecsSinceEpoch();
    auto said = [](const char *id, const char *from, qint64 at, bool edited = false) {
        HangoutMessage m;
        m.id = QString::fromLatin1(id);
        m.from = QString::fromLatin1(from);
        m.text = m.id;
        m.at = at;
        if (edited)
            m.edited = at + 1;
        return m;
    };
    const std::vector<HangoutMessage> timeline{said("m1", "a", day), said("m2", "a", day + 60'000, true),
                                               said("m3", "a", day + 120'000), said("m4", "b", day + 86'400'000)};
    const std::vector<PresenceLine> lines{{day + 90'000, true, "c"}};
    const auto r = records(timeline, lines, zone);
    ASSERT_EQ(r.size(), 5u);
    // m1, m2, the arrival, m3, m4 (the next day).
    EXPECT_TRUE(r[0].dayAbove);
    EXPECT_FALSE(r[0].lastOfRun);
    EXPECT_TRUE(r[1].lastOfRun); // the arrival breaks the run
    EXPECT_TRUE(r[2].presence.has_value());
    EXPECT_TRUE(r[3].lastOfRun);
    EXPECT_TRUE(r[4].dayAbove);
    EXPECT_EQ(metaLine("9:06 AM", false, true, false), "edited");
    EXPECT_EQ(metaLine("9:07 AM", true, true, true), "9:07 AM · edited · held for review");
    EXPECT_EQ(metaLine("9:05 AM", false, false, false), "");
    // "held for review" in the words of the table in use.
    stelvane::words::setTranslator(
        [](const QString &text) { return text == u"held for review" ? QStringLiteral("zur Prüfung") : text; });
    EXPECT_EQ(metaLine("9:07 AM", true, false, true), "9:07 AM · zur Prüfung");
    stelvane::words::setTranslator({});

    // Three in a row, one edited in the middle: only the newest has the time.
    const std::vector<HangoutMessage> run{said("r1", "a", day), said("r2", "a", day + 1000, true),
                                          said("r3", "a", day + 2000)};
    const auto rr = records(run, {}, zone);
    EXPECT_EQ((std::vector<bool>{rr[0].lastOfRun, rr[1].lastOfRun, rr[2].lastOfRun}),
              (std::vector<bool>{false, false, true}));
}

class DialupRoom : public space_testing::SpacePair {};

TEST_F(DialupRoom, TheChatBecomesATranscriptThatTellsWhoCameAndPlacesThePeopleByWidth) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *chat = ui.add(new HangoutChat({}, owner.room.get()));
    ui.window.resize(700, 600);
    ui.show();
    SpaceDialupRoom *room = chat->dialupRoom();
    ASSERT_TRUE(room);
    EXPECT_FALSE(chat->findChild<QScrollArea *>("space-messages")->isVisible());
    ASSERT_TRUE(member.room->send(QStringLiteral("hello room")));
    ASSERT_TRUE(roomUntil([&] { return room->lines().join("\n").contains("hello room"); }));
    QStringList lines = room->lines();
    EXPECT_EQ(lines.value(0), "*** You are in \"Tea club\". ***");
    EXPECT_EQ(lines.value(1), "Messages here are sealed end to end.");
    // The member was there at opening: no entered line for them.
    EXPECT_FALSE(lines.join("\n").contains("has entered the room."));

    // A third person arrives.
    spaces_testing::RoomClient guest(QStringLiteral("Guest"));
    guest.connect(url);
    guest.enter(space);
    ASSERT_TRUE(roomUntil([&] { return room->lines().contains("Guest has entered the room."); }));

    // The owner's menu on the member's line; the member's on their own.
    const HangoutMessage *hello = find(owner, QStringLiteral("hello room"));
    ASSERT_TRUE(hello);
    EXPECT_EQ(room->menuEntries(*hello),
              (QStringList{"Reply", "Reply in thread", "Copy", "Pin to top", "Delete for everyone"}));

    // Wide: the side panel with "You" first; narrow: the strip, then its box.
    room->resize(560, 400);
    ASSERT_TRUE(room->peoplePanel());
    EXPECT_EQ(room->peoplePanel()->width(), 200);
    EXPECT_EQ(room->peopleNow().front().name, "You");
    room->resize(559, 400);
    ASSERT_TRUE(room->peopleStrip());
    EXPECT_FALSE(room->peopleBox());
    room->setPeopleOpen(true);
    ASSERT_TRUE(room->peopleBox());
    // The rows and their margins, inside the sunken panel's two rings of 1.
    EXPECT_EQ(room->peopleBox()->height(), peopleBoxHeight(int(room->peopleNow().size())) + 4);

    // Deleting under this chrome goes at once.
    const HangoutMessage mine = *find(owner, QStringLiteral("hello room"));
    chat->deleteForEveryone(mine);
    ASSERT_TRUE(roomUntil([&] { return !find(member, QStringLiteral("hello room")); }));
}

// A long transcript makes only the lines near its view, standing at the
// newest; read whole, it still reads every line in order.
TEST_F(DialupRoom, ALongTranscriptMakesOnlyTheLinesNearItsView) {
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 600 * 60'000;
    const QString bo = QString(32, QLatin1Char('b'));
    for (int i = 0; i < 600; ++i)
        owner.hear(bo, stelvane::Json{{"t", "msg"},
                                      {"id", stelvane::toStd(QStringLiteral("long%1").arg(i))},
                                      {"x", stelvane::toStd(QStringLiteral("line number %1").arg(i))},
                                      {"at", start + i * 60'000},
                                      {"n", "Bo"}});
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *chat = ui.add(new HangoutChat({}, owner.room.get()));
    ui.window.resize(700, 600);
    ui.show();
    SpaceDialupRoom *room = chat->dialupRoom();
    ASSERT_TRUE(room);
    auto *made = room->findChild<kit::RecycledRows *>(QStringLiteral("dialup-lines"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(roomUntil([&] { return made->madeCount() > 0; }));
    EXPECT_LT(made->madeCount(), 100);
    auto *area = room->findChild<QScrollArea *>(QStringLiteral("dialup-transcript"));
    ASSERT_TRUE(roomUntil([&] { return area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum(); }));
    bool newestMade = false;
    for (QWidget *w : made->shownRows())
        newestMade = newestMade || w->objectName() == QStringLiteral("dialup-long599");
    EXPECT_TRUE(newestMade);
    const QStringList lines = room->lines();
    EXPECT_EQ(lines.value(0), "*** You are in \"Tea club\". ***");
    // Every message the room keeps, in order.
    const std::vector<HangoutMessage> kept = owner.room->timeline();
    ASSERT_GT(kept.size(), 200u);
    std::size_t said = 0;
    for (const QString &line : lines)
        if (said < kept.size() && line.startsWith(QStringLiteral("Bo: ") + kept[said].text))
            ++said;
    EXPECT_EQ(said, kept.size()) << lines.mid(0, 6).join(" / ").toStdString();
}

} // namespace
} // namespace quorvel::hangout_screen

namespace quorvel::hangout_screen {
namespace {

// A plug-in's note (a recording begun) stands in the transcript as the
// plug-in's card, in the look's ground and ink, at most 320 wide.
TEST_F(DialupRoom, APluginsNoteShowsItsCardInTheTranscript) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *chat = ui.add(new HangoutChat({}, owner.room.get()));
    ui.window.resize(700, 600);
    ui.show();
    SpaceDialupRoom *room = chat->dialupRoom();
    ASSERT_TRUE(room);
    HangoutRoom::Post post;
    post.text = QStringLiteral("🔴 Member started recording");
    post.note = PluginChatNote{QStringLiteral("recordcall"), QStringLiteral("started"), {}};
    ASSERT_TRUE(member.room->sendWith(post));
    PluginChatCardView *card = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        QCoreApplication::processEvents();
        card = room->findChild<PluginChatCardView *>(QStringLiteral("plugin-card-recordcall"));
        return card != nullptr;
    }));
    EXPECT_LE(card->maximumWidth(), 320);
    auto *title = card->findChild<QWidget *>(QStringLiteral("plugin-card-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(room)).ink);
}

// The transcript stands in the retro conversation frame: on the chrome, 6
// from the start and end and 4 from the top and bottom of its room, its lines
// in a sunken well under the "parchment" tokens; both ways round, wide and
// narrow.
TEST_F(DialupRoom, TheTranscriptStandsInTheConversationFrame) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *chat = ui.add(new HangoutChat({}, owner.room.get()));
    ui.window.resize(700, 600);
    ui.show();
    SpaceDialupRoom *room = chat->dialupRoom();
    ASSERT_TRUE(room);
    auto *frame = room->findChild<kit::ConversationFrame *>();
    ASSERT_TRUE(frame) << "no conversation frame";
    auto *area = room->findChild<QScrollArea *>(QStringLiteral("dialup-transcript"));
    ASSERT_TRUE(area);
    EXPECT_EQ(frame->child(), area);
    EXPECT_FALSE(frame->backdrop());
    auto *scope = frame->findChild<brisomar::BrisomarScope *>(QStringLiteral("conversation-parchment"));
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->isAncestorOf(area)) << "the lines are not under the parchment tokens";
    const struct {
        int width;
        Qt::LayoutDirection direction;
    } rooms[] = {{700, Qt::LeftToRight}, {700, Qt::RightToLeft}, {500, Qt::LeftToRight}};
    for (const auto &c : rooms) {
        room->setLayoutDirection(c.direction);
        room->resize(c.width, 400);
        const bool wide = c.width >= 560;
        const QRect well(frame->well()->mapTo(room, QPoint(0, 0)), frame->well()->size());
        // Wide, the 200-wide people panel stands 6 from the end; narrow, the
        // strip stands above.
        const int startEdge = wide && c.direction == Qt::RightToLeft ? 200 + 6 : 0;
        const int endEdge = wide && c.direction == Qt::LeftToRight ? c.width - 200 - 6 : c.width;
        EXPECT_EQ(well.left(), startEdge + 6) << c.width << " " << c.direction;
        EXPECT_EQ(well.right() + 1, endEdge - 6) << c.width << " " << c.direction;
        const int top = wide ? 0 : room->peopleStrip()->geometry().bottom() + 1;
        EXPECT_EQ(well.top(), top + 4) << c.width << " " << c.direction;
        EXPECT_EQ(well.bottom() + 1, 400 - 4) << c.width << " " << c.direction;
        // The frame's margin is the chrome.
        const QImage drawn = frame->grab().toImage();
        const QPoint margin = frame->well()->mapTo(frame, QPoint(0, 0)) - QPoint(3, 2);
        EXPECT_EQ(drawn.pixelColor(margin).rgb(), brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(room)).chrome.rgb())
            << c.width << " " << c.direction;
    }
}

// A poll in the transcript keeps to 320 px, as the other cards there do,
// after the look has been read again on showing.
TEST_F(DialupRoom, APollsCardKeepsToTheTranscriptsWidth) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *chat = ui.add(new HangoutChat({}, owner.room.get()));
    ui.window.resize(900, 600);
    ui.show();
    SpaceDialupRoom *room = chat->dialupRoom();
    ASSERT_TRUE(room);
    ASSERT_TRUE(member.room->sendPoll(QStringLiteral("Tea or coffee?"), *PollSpec::of({"Tea", "Coffee"}, false)));
    PollCard *card = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        QCoreApplication::processEvents();
        card = room->findChild<PollCard *>();
        return card && card->isVisible();
    }));
    QEvent again(brisomar::TokensChangedEvent::eventType());
    QApplication::sendEvent(card, &again);
    EXPECT_EQ(card->maximumWidth(), 320);
}

} // namespace
} // namespace quorvel::hangout_screen
