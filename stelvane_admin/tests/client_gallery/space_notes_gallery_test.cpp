// The space menu and its confirmations, plug-in cards, recording lines,
// circle system lines, chat faces and circle tags, through the client's real
// root. Pictures (STELVANE_GALLERY_OUT) in light and dark
// at 2x, at 150 % text and right to left, with long and empty content.
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/circle_lines.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::RoomClient;
using quorvel::spaces_testing::roomUntil;
namespace hs = quorvel::hangout_screen;

// Takes pictures of a space's menu, confirmation sheets, recording cards and chat pieces in four
// looks. The tests build a widget, a whole chat page or a loose sheet of pieces, and pass it to
// shootInRoot(), which hosts it, shows it, runs an optional callback and saves the picture. Sheets
// and menus are opened in that callback, because they go over a page that is already on screen.
// The fixture supplies an owner's and a member's room on one space, and fill() gives the member's
// room its messages.
struct NotesLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// The looks are not a full grid: 150 % text comes with light alone, and right to left with dark
// alone.
const NotesLook kNotesLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// Runs 480 ms of fake time, 30 frames of 16 ms, drawing and handling events after each step so
// that animations and late layout come to rest without real waiting.
void settleNotes(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// content in the client's root, laid out before it shows; then runs after.
void shootInRoot(const NotesLook &look, const QString &name, QWidget *content, QSize size,
                 const std::function<void()> &after = {}) {
    client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
    // Declared after shot because it holds a pointer into shot's state; it is also destroyed
    // before it.
    client_gallery::HostedWindow hosted(&shot.state);
    auto *root = hosted.put(content);
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(size);
    stelvane::view::showLaidOut(root);
    settleNotes(shot.clock);
    // The callback sees a page that is shown and settled; the second settling lets a sheet it
    // opened finish moving before the picture.
    if (after) {
        after();
        settleNotes(shot.clock);
    }
    // Both places are filled in one pass, so a percent sign inside the name is not taken for a
    // place. The name space-menu with light-2x gives space-space-menu-light-2x.
    const QString file = QStringLiteral("space-%1-%2").arg(name, QString::fromUtf8(look.name));
    shot.saveAndClose(root, file.toUtf8().constData());
}

class SpaceNotesGallery : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = quorvel::VoiceChannel::make(QStringLiteral("Saturday meeting under the old oak by the gate"),
                                            quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        // Makes Olive the owner, so the delete sheet is shown from the owner's room; it has to be
        // in place before the two clients enter.
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    // The member hears notes, recording lines and a blended message.
    void fill() {
        // Today at 9:05 local time; the four messages follow at 9:05, 9:06, 9:25 and 9:26.
        const qint64 t = QDateTime(QDate::currentDate(), QTime(9, 5)).toMSecsSinceEpoch();
        const QString bo = QString(32, QLatin1Char('b'));
        using stelvane::Json;
        // r1 and r3 carry plug-in data under pn (plug-in, kind, details) beside their words, while
        // r4 tells of a recording in words alone. r2 carries a circle's id, name and colour under
        // cb. In r1 the name under by differs from the sender's.
        const Json said[] = {
            {{"t", "msg"}, {"id", "r1"}, {"x", "🔴 Olive started recording"}, {"at", t}, {"n", "Olive"},
             {"pn", {{"p", "recordcall"}, {"k", "started"}, {"d", {{"video", "1"}, {"by", "Someone else"}}}}}},
            {{"t", "msg"}, {"id", "r2"}, {"x", "Hello all, is this on?"}, {"at", t + 60'000}, {"n", "Bo"},
             {"cb", {{"i", "c9"}, {"n", "Chess club of the eastern allotments"}, {"h", "mint"}}}},
            {{"t", "msg"}, {"id", "r3"}, {"x", "⏹️ Olive stopped recording"}, {"at", t + 20 * 60'000}, {"n", "Olive"},
             {"pn", {{"p", "recordcall"}, {"k", "stopped"},
                     {"d", {{"where", "Recordings in # Files"}, {"seconds", "1185"}, {"voices", "4"}, {"kind", "Opus audio"}}}}}},
            {{"t", "msg"}, {"id", "r4"}, {"x", "⏹ Bo stopped recording the rehearsal"}, {"at", t + 21 * 60'000},
             {"n", "Bo"}},
        };
        // Paired with said by index: both arrays must keep the same order and the length 4 that
        // the loop counts to.
        const QString from[] = {owner.id(), bo, owner.id(), bo};
        for (int i = 0; i < 4; ++i)
            member.hear(from[i], said[i]);
        // Checked with no waiting, so the messages have to be in the room as soon as hear()
        // returns. One dropped message would give 3 and stop here, before a picture hides the
        // loss.
        ASSERT_EQ(member.room->messages().size(), 4u);
    }
    RoomClient owner{QStringLiteral("Olive")};
    RoomClient member{QStringLiteral("Mo")};
    quorvel::VoiceChannel space;
};

// Sets the clock alone and leaves the other services at their defaults; a test adds the hooks it
// needs to its copy.
hs::SpaceServices wallClock() {
    hs::SpaceServices s;
    s.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return s;
}

TEST_F(SpaceNotesGallery, CardsAndRecordingLinesInTheChat) {
    fill();
    // A new page for each look, since the page is handed to a root that is closed with its
    // picture.
    for (const NotesLook &look : kNotesLooks)
        shootInRoot(look, "notes-chat", new hs::HangoutScreen(wallClock(), space, member.room.get()), QSize(720, 720));
}

TEST_F(SpaceNotesGallery, MenuAndConfirmations) {
    hs::SpaceServices s = wallClock();
    // These two hooks do nothing when called. They are set because the menu's choices are made
    // from s; the test shows the choices but presses none.
    s.exportChat = [](QWidget *, quorvel::HangoutRoom *) {};
    s.invite = [](QWidget *, const quorvel::VoiceChannel &) {};
    for (const NotesLook &look : kNotesLooks) {
        // Four states in four looks make 16 pictures, each on a page of its own, so no sheet is
        // left over from the state before.
        for (const char *which : {"menu", "menu-no-room", "delete", "leave"}) {
            auto *page = new hs::HangoutScreen(s, space, owner.room.get());
            const QString what = QString::fromUtf8(which);
            // Capturing by reference is fine here because the callback runs inside this call,
            // while page and what still exist.
            shootInRoot(look, "space-" + what, page, QSize(640, 720), [&] {
                quorvel::kit::ChoicesOptions o;
                o.title = space.name;
                // The two menu cases differ in the last argument alone: the owner's room, or null
                // for a space without a room.
                if (what == u"menu")
                    quorvel::kit::common::showChoices(page, hs::spaceMenuChoices(page, s, space, owner.room.get()), o);
                else if (what == u"menu-no-room")
                    quorvel::kit::common::showChoices(page, hs::spaceMenuChoices(page, s, space, nullptr), o);
                else if (what == u"delete")
                    hs::confirmDeleteHangout(page, s, space);
                else
                    hs::confirmLeaveHangout(page, s, space);
            });
        }
    }
}

// A voice message whose change failed, kept: the sheet asking to try again
// or discard it over the space, with a short and a long reason.
TEST_F(SpaceNotesGallery, KeptVoiceMessageSheet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString reasons[] = {
        QStringLiteral("ElevenLabs: Busy"),
        QStringLiteral("ElevenLabs: The voice you chose is not available on your plan any more; pick another one in "
                       "the voice changer's settings or upgrade the plan"),
    };
    for (const NotesLook &look : kNotesLooks) {
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QStringLiteral("note %1.m4a").arg(i));
            QFile file(path);
            // Opening for writing creates the file empty, or empties one left from the look
            // before, so the path exists each time the sheet is offered.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            auto *page = new hs::HangoutScreen(wallClock(), space, owner.room.get());
            // Index 0 pairs the short reason with kept-voice, index 1 the long one with
            // kept-voice-long.
            shootInRoot(look, i ? "kept-voice-long" : "kept-voice", page, QSize(640, 720), [&] {
                // True means the sheet was offered. EXPECT rather than ASSERT lets the picture be
                // taken either way, which shows what was there instead.
                EXPECT_TRUE(quorvel::recordings::offerKeptVoice(
                    page, path, QStringLiteral("Couldn't send the voice message: ") + reasons[i], [](QString) {}));
            });
        }
    }
}

// The pieces side by side: system lines, tags, faces, cards and note lines.
TEST_F(SpaceNotesGallery, Pieces) {
    // A fixed day, unlike the one in fill(), so the times don't depend on when the test runs. It
    // is built in local time and shown in the system's zone, so it reads 9:05 wherever that is.
    const qint64 nine = QDateTime(QDate(2026, 5, 1), QTime(9, 5)).toMSecsSinceEpoch();
    const quorvel::Cosmetics lotus =
        quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::decoration, QStringLiteral("lotus-5-prismatic"));
    const QString bo = QString(32, QLatin1Char('b'));
    owner.hear(bo, stelvane::Json{{"t", "hi"}, {"n", "Bo"}, {"cx", lotus.toJson()}});
    // Bo's decoration comes with his greeting, under cx. Waiting until the room reports it keeps
    // his face from being drawn without it.
    ASSERT_TRUE(roomUntil([&] { return owner.room->wornBy(bo) == lotus; }));
    // One plug-in serves every look; the shared pointer keeps it alive for the cards that were
    // given it.
    const auto plugin = std::make_shared<quorvel::RecordCallPlugin>();
    for (const NotesLook &look : kNotesLooks) {
        auto *sheet = new QWidget;
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        using K = quorvel::SystemNoteKind;
        column->addWidget(new hs::CircleSystemLine({K::admin, "p1", "Olive Abernathy-Okonkwo of the Northern Allotments and "
                                                               "the Saturday tea committee", nine, {}},
                                                   QTimeZone::systemTimeZone()));
        // The name is left empty here, and the time is 9:05 plus 12 hours 35 minutes, so 21:40.
        column->addWidget(new hs::CircleSystemLine({K::joined, "p2", {}, nine + 12 * 3600'000 + 35 * 60'000, {}},
                                                   QTimeZone::systemTimeZone()));
        column->addWidget(new hs::CircleSystemLine({K::blendLeft, "p3", "Lobby", nine, "Chess club"},
                                                   QTimeZone::systemTimeZone()));
        auto *tags = new QHBoxLayout;
        tags->addWidget(new hs::CircleTagChip({"c1", "Tea club", "mint"}, true));
        tags->addWidget(new hs::CircleTagChip({"c2", "Chess club of the eastern allotments", "rose"}, false));
        tags->addWidget(new hs::ClaudeFace(32));
        tags->addWidget(new hs::ClaudeFace(32, true));
        hs::SpaceServices s;
        tags->addWidget(new hs::ChatFace(s, owner.room.get(), bo, "Bo", 40));
        // The owner's room has heard nothing from this id, so this face has no decoration to draw,
        // next to Bo's with one.
        tags->addWidget(new hs::ChatFace(s, owner.room.get(), QString(32, QLatin1Char('c')), "Cy", 40));
        tags->addStretch(1);
        // The row had no parent until now; adding it to the column gives its widgets to sheet,
        // which then owns them.
        column->addLayout(tags);
        // Without an alignment the column would stretch the card over the 528 left of 560 after
        // the margins. Leading means left, or right when the layout is mirrored. The dereference
        // relies on the plug-in knowing the kinds started and stopped.
        column->addWidget(new hs::PluginChatCardView(
            *plugin->card({QStringLiteral("started"), {}, false, QStringLiteral("Olive")}), plugin, 416), 0,
                          Qt::AlignLeading);
        // The details are strings, numbers too: 1185 seconds are 19 minutes 45 seconds.
        column->addWidget(new hs::PluginChatCardView(
            *plugin->card({QStringLiteral("stopped"),
                           {{"where", "Recordings in # Files"}, {"seconds", "1185"}, {"voices", "4"}, {"kind", "Opus audio"}},
                           true, {}}), plugin, 416), 0, Qt::AlignLeading);
        // Built by hand instead of by the plug-in, to have a card whose other parts are empty.
        column->addWidget(new hs::PluginChatCardView({QStringLiteral("puzzle"), QStringLiteral("A card with its title only"), {}, {}, false},
                                                     plugin, 416), 0, Qt::AlignLeading);
        column->addWidget(hs::noteWords(QStringLiteral("🔴 Olive started recording"), "sm", "app-ink-3", 1));
        column->addWidget(hs::noteWords(QStringLiteral("⏹ Olive stopped recording the whole of the Saturday meeting, "
                                                       "all three hours of it, with the raffle"), "sm", "app-ink-3", 1));
        column->addWidget(new hs::PluginNote(QStringLiteral("Nothing is held.")));
        // Takes up the height left over, so the pieces keep their own heights at the top.
        column->addStretch(1);
        shootInRoot(look, "notes-pieces", sheet, QSize(560, 760));
    }
}

} // namespace
} // namespace stelvane::admin
