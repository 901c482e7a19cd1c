// Three friends' clients in a circle's call on the project's relay on
// loopback, the captions plug-in on in the circle: the owner asks for
// captions from the call's menu and the panel comes into the call's banner;
// this desktop has no recogniser of its own, so the owner's panel shows what
// the others say. And a person's sheet, opened from their tile in the call,
// shows what their presence says they are doing.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/admin/circle_walkers.h"

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_screens/calls/call_notes.h"
#include "quorvel_messaging/calls/captions.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/platform_channel.h"
#include "quorvel_screens/looks/accent.h"
#include "brisomar/src/tokens/theme_scope.h"

#include <QDateTime>
#include <QDir>
#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>

namespace stelvane::admin::walk {
namespace {

class CaptionsWalk : public ThreeWalkers {
protected:
    CaptionsWalk() : ThreeWalkers(true) {
        for (Walker *w : {&owner, &admin, &member}) {
            w->voiceDevices = tones.devices;
            w->addons = true;
        }
    }
    bool until(const std::function<bool()> &pred) {
        return walkUntil(shot->clock, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }
    quorvel::VoiceSession *callOf(Walker &w) const { return w.voice ? w.voice->liveCall() : nullptr; }

    // "Tea club" with its captions plug-in on; each joins its voice space from the row.
    void inTheCall() {
        seed = teaClubByLink();
        ASSERT_FALSE(seed.isEmpty());
        for (const auto &sp : owner.held(seed)->manifest.spaces)
            if (sp.kind.id() == quorvel::SpaceKind::Voice && lounge.isEmpty())
                lounge = sp.name;
        ASSERT_FALSE(lounge.isEmpty());
        ASSERT_TRUE(waitFor(owner.circles.setPlugin(*owner.held(seed), QStringLiteral("captions"), true)));
        for (Walker *w : {&owner, &admin, &member})
            ASSERT_NO_FATAL_FAILURE(join(*w));
        ASSERT_TRUE(until([&] {
            for (Walker *w : {&owner, &admin, &member})
                for (Walker *other : {&owner, &admin, &member})
                    if (other != w && !callOf(*w)->member(other->id()))
                        return false;
            return true;
        }));
    }
    void join(Walker &w) {
        w.host->shell()->openCircle(seed);
        quorvel::CircleSpaceRow *row = nullptr;
        ASSERT_TRUE(until([&] { return (row = spaceRowIn(w.window, lounge)) != nullptr; }));
        QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
        if (!press)
            press = row;
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        ASSERT_TRUE(until([&] { return callOf(w) && callOf(w)->connected; }));
    }
    // The call's "More" menu, then its entry titled title.
    void fromCallMenu(Walker &w, const QString &title) {
        ASSERT_TRUE(pressIn(w.window, shot->clock, QStringLiteral("tg-more")));
        ASSERT_TRUE(until([&] { return callMenuRowIn(w.window, title) != nullptr; }))
            << "no \"" << title.toStdString() << "\" among " << callMenuTitlesIn(w.window).join(u'|').toStdString();
        brisomar::CallMenuRow *row = callMenuRowIn(w.window, title);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle(shot->clock);
    }
    // The panel placed in the call's banner (drawn only while it has lines).
    quorvel::CaptionsPanel *panelOf(Walker &w) const {
        for (auto *p : w.window->findChildren<quorvel::CaptionsPanel *>())
            if (p->parentWidget() && p->parentWidget()->isVisibleTo(w.window))
                return p;
        return nullptr;
    }

    quorvel::call_testing::ToneDevicesScope tones;
    QString seed;
    QString lounge;
};

TEST_F(CaptionsWalk, AskedFromTheMenuThePanelShowsTheOthersLinesAndHidesAgain) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    EXPECT_EQ(panelOf(owner), nullptr) << "no panel before captions are asked for";
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Show captions")));
    ASSERT_TRUE(until([&] { return panelOf(owner) != nullptr; })) << "no captions panel in the call's banner";
    EXPECT_TRUE(callOf(owner)->wantsCaptions);
    // The others start their recognisers for the owner, though there is no native side here.
    for (Walker *w : {&admin, &member})
        EXPECT_TRUE(until([&] { return w->core->captions->on(); })) << w->rc.me().name.toStdString();
    EXPECT_EQ(panelOf(admin), nullptr) << "the admin did not ask";
    EXPECT_TRUE(panelOf(owner)->shownLines().isEmpty());
    EXPECT_FALSE(panelOf(owner)->isVisibleTo(owner.window)) << "no lines: nothing drawn";

    // A phrase heard on the side the captions channel answers last: it goes
    // to the call as a caption, and the owner's panel shows it under its speaker.
    stelvane::voice::PlatformChannels::deliver(quorvel::CallCaptions::channel, QStringLiteral("heard"),
                                               {{QStringLiteral("text"), QStringLiteral("Good morning, tea is ready")},
                                                {QStringLiteral("done"), true}});
    Walker *speaker = nullptr;
    for (Walker *w : {&owner, &admin, &member})
        if (!w->core->captions->lines().empty() && w->core->captions->lines().back().person == u"me")
            speaker = w;
    ASSERT_NE(speaker, nullptr) << "no client took the phrase";
    ASSERT_NE(speaker, &owner) << "the owner's side was the last to answer";
    ASSERT_TRUE(until([&] { return !panelOf(owner)->shownLines().isEmpty(); }));
    EXPECT_EQ(panelOf(owner)->shownLines().back(), speaker->shownName() + QStringLiteral("  Good morning, tea is ready"));
    EXPECT_EQ(panelOf(owner)->partial().back(), false);
    EXPECT_TRUE(panelOf(owner)->isVisibleTo(owner.window));

    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Hide captions")));
    EXPECT_TRUE(until([&] { return panelOf(owner) == nullptr; }));
    EXPECT_FALSE(callOf(owner)->wantsCaptions);
    for (Walker *w : {&admin, &member})
        EXPECT_TRUE(until([&] { return !w->core->captions->on(); })) << w->rc.me().name.toStdString();
}

// Five phrases said one after the other: the panel keeps the four newest,
// in order, and the first gives way.
TEST_F(CaptionsWalk, AFifthLinePushesTheOldestOfFourOut) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Show captions")));
    ASSERT_TRUE(until([&] { return panelOf(owner) != nullptr; }));
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(until([&] { return w->core->captions->on(); }));
    const QStringList said{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
                           QStringLiteral("five")};
    for (const QString &phrase : said)
        stelvane::voice::PlatformChannels::deliver(quorvel::CallCaptions::channel, QStringLiteral("heard"),
                                                   {{QStringLiteral("text"), phrase}, {QStringLiteral("done"), true}});
    Walker *speaker = nullptr;
    for (Walker *w : {&admin, &member})
        if (!w->core->captions->lines().empty() && w->core->captions->lines().back().text == said.back())
            speaker = w;
    ASSERT_NE(speaker, nullptr) << "no other client took the phrases";
    QStringList newest;
    for (const QString &phrase : said.mid(1))
        newest << speaker->shownName() + QStringLiteral("  ") + phrase;
    EXPECT_TRUE(until([&] { return panelOf(owner) && panelOf(owner)->shownLines() == newest; }))
        << (panelOf(owner) ? panelOf(owner)->shownLines().join(u'|').toStdString() : std::string("no panel"));
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Hide captions")));
}

// The panel's words are the look's small text, and its box takes the look's
// large corner: square under the dial-up look, whose corners are all square.
TEST_F(CaptionsWalk, ThePanelTakesTheLooksSmallTextAndLargeCorner) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Show captions")));
    ASSERT_TRUE(until([&] { return panelOf(owner) != nullptr; }));
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(until([&] { return w->core->captions->on(); }));
    stelvane::voice::PlatformChannels::deliver(quorvel::CallCaptions::channel, QStringLiteral("heard"),
                                               {{QStringLiteral("text"), QStringLiteral("Tea?")}, {QStringLiteral("done"), true}});
    quorvel::CaptionsPanel *panel = nullptr;
    ASSERT_TRUE(until([&] {
        panel = panelOf(owner);
        return panel && panel->isVisibleTo(owner.window) && panel->width() > 100 && panel->height() > 20;
    }));
    EXPECT_EQ(panel->font().pixelSize(), 14) << "0.875rem at 100 % text";

    auto *theme = owner.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_TRUE(theme);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(owner.core->state, QStringLiteral("desktop"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    settle(shot->clock);
    ASSERT_TRUE(until([&] { return (panel = panelOf(owner)) && panel->isVisibleTo(owner.window); }));
    const QImage picture = panel->grab().toImage();
    // The box stands 0.75rem in from the sides and 0.25rem from the top.
    const QColor corner = picture.pixelColor(12, 4), side = picture.pixelColor(12, picture.height() / 2);
    EXPECT_EQ(corner.rgba(), side.rgba()) << "the box's corner is rounded off";
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Hide captions")));
}

// A phrase longer than three lines of the panel: its third line ends in an
// ellipsis rather than being cut off.
TEST_F(CaptionsWalk, ALongPhraseEndsItsThirdLineWithAnEllipsis) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Show captions")));
    ASSERT_TRUE(until([&] { return panelOf(owner) != nullptr; }));
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(until([&] { return w->core->captions->on(); }));
    QString phrase;
    for (int i = 0; i < 40; ++i)
        phrase += QStringLiteral("the kettle is on again ");
    stelvane::voice::PlatformChannels::deliver(quorvel::CallCaptions::channel, QStringLiteral("heard"),
                                               {{QStringLiteral("text"), phrase.trimmed()}, {QStringLiteral("done"), true}});
    ASSERT_TRUE(until([&] { return !panelOf(owner)->shownLines().isEmpty(); }));
    quorvel::CaptionsPanel *panel = nullptr;
    ASSERT_TRUE(until([&] {
        panel = panelOf(owner);
        if (!panel || !panel->isVisibleTo(owner.window) || panel->width() < 100)
            return false;
        panel->grab(); // drawn as the window would
        return !panel->drawn().isEmpty();
    })) << "the panel draws no lines";
    const QString drawn = panel->drawn().back();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_LT(drawn.size(), panel->shownLines().back().size());
    ASSERT_NO_FATAL_FAILURE(fromCallMenu(owner, QStringLiteral("Hide captions")));
}

// A person whose presence carries a game (as a phone with the game's
// activity says it): the owner opens them from their tile in the call and
// their sheet shows what they are playing.
TEST_F(CaptionsWalk, APersonsGameShowsOnTheirSheetFromTheirTile) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    const quorvel::Circle *club = member.held(seed);
    quorvel::HangoutRoom *room = nullptr;
    for (const auto &sp : club->manifest.spaces)
        if (sp.name == lounge)
            room = member.voice->heldHangout(club->channelOf(sp));
    ASSERT_NE(room, nullptr) << "the member holds no room of the lounge";
    const qint64 began = stelvane::Clock::instance().nowMs() - 90 * 60 * 1000;
    room->sayPlain(stelvane::Json{{"t", "hi"},
                                  {"n", member.shownName().toStdString()},
                                  {"a", true},
                                  {"ga", {{"n", "Chess"}, {"k", "g"}, {"s", began}}}});
    const quorvel::HangoutRoom *seen = nullptr;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == lounge)
            seen = owner.voice->heldHangout(owner.held(seed)->channelOf(sp));
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(until([&] {
        const quorvel::HangoutPerson *p = seen->person(member.id());
        return p && p->game;
    })) << "the owner never heard the member's game";

    QWidget *tile = nullptr;
    ASSERT_TRUE(until([&] { return (tile = shownIn(owner.window, QStringLiteral("call-tile-") + member.id())) != nullptr; }))
        << "no tile for the member in the call";
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    settle(shot->clock);
    QWidget *card = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>(QStringLiteral("profile-game")))
                if (w->isVisible())
                    card = w;
        return card != nullptr;
    })) << "no activity on the member's sheet";
    auto *line = card->findChild<QLabel *>(QStringLiteral("activity-song"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(QStringLiteral("Playing Chess · 1 h 3"))) << line->text().toStdString();
    // The sheet as the window shows it, when pictures are asked for.
    stelvane::testing::saveShot(card->window()->grab().toImage(), QStringLiteral("call-person-activity-light"), card->window());
}

// A person listening to a song of known length: their sheet's progress row
// is one accessible node, "<at> of <length>", its times and bar not read
// apart.
TEST_F(CaptionsWalk, APersonsSongsProgressReadsAsOneNodeOnTheirSheet) {
    ASSERT_NO_FATAL_FAILURE(inTheCall());
    const quorvel::Circle *club = member.held(seed);
    quorvel::HangoutRoom *room = nullptr;
    for (const auto &sp : club->manifest.spaces)
        if (sp.name == lounge)
            room = member.voice->heldHangout(club->channelOf(sp));
    ASSERT_NE(room, nullptr) << "the member holds no room of the lounge";
    const qint64 began = stelvane::Clock::instance().nowMs() - 90 * 1000;
    room->sayPlain(stelvane::Json{{"t", "hi"},
                                  {"n", member.shownName().toStdString()},
                                  {"a", true},
                                  {"ga", {{"n", "Blue Train"}, {"k", "m"}, {"a", "Coltrane"}, {"s", began}, {"l", 600000}}}});
    const quorvel::HangoutRoom *seen = nullptr;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == lounge)
            seen = owner.voice->heldHangout(owner.held(seed)->channelOf(sp));
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(until([&] {
        const quorvel::HangoutPerson *p = seen->person(member.id());
        return p && p->game && p->game->music;
    })) << "the owner never heard the member's song";
    QWidget *tile = nullptr;
    ASSERT_TRUE(until([&] { return (tile = shownIn(owner.window, QStringLiteral("call-tile-") + member.id())) != nullptr; }));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    settle(shot->clock);
    QWidget *card = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>(QStringLiteral("profile-song")))
                if (w->isVisible())
                    card = w;
        return card != nullptr;
    })) << "no song on the member's sheet";
    QWidget *progress = nullptr;
    for (QWidget *w : card->findChildren<QWidget *>())
        if (w->findChild<QWidget *>(QStringLiteral("activity-bar"), Qt::FindDirectChildrenOnly) ||
            w->findChild<QLabel *>(QStringLiteral("activity-at"), Qt::FindDirectChildrenOnly))
            progress = w;
    ASSERT_NE(progress, nullptr);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(progress);
    ASSERT_NE(node, nullptr);
    const QString name = node->text(QAccessible::Name);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1:[3-5][0-9] of 10:00$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(node->childCount(), 0) << "the times are read apart from the row";
}

} // namespace
} // namespace stelvane::admin::walk
