// Plug-in cards and recording lines on space messages, circle system lines,
// chat faces and circle tags.

#include "quorvel_screens/plugins/plugin_hues.h"
#include "quorvel_screens/kit/page_text.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_screens/spaces/circle_lines.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace quorvel::hangout_screen {
namespace {

using plugin_note_card::pluginCardOf;
using plugin_note_card::recordingWordsOf;

// The marker must be the very first character, and the line must go on to a complete "started
// recording" or "stopped recording". Extra words after it are kept, line breaks included, but
// "recordings" is refused because the word does not end there. A name and a verb without the
// marker are ordinary chat.
TEST(RecordingLines, OnlyAWholeLineFromItsMarkerReads) {
    struct Case {
        QString text;
        // When this is false the two fields after it are not compared, so those rows leave them at
        // false and empty.
        bool reads;
        bool started;
        QString words;
    };
    // The stop sign stands here both with and without the U+FE0F variation selector, and both must
    // give the same words with no stray character in front. The space after the marker is optional
    // too, as the "🔴Ann" row shows.
    const Case cases[] = {
        {QStringLiteral("🔴 Ann started recording"), true, true, "Ann started recording"},
        {QStringLiteral("⏹\uFE0F Ann stopped recording"), true, false, "Ann stopped recording"},
        {QStringLiteral("⏹ Ann stopped recording"), true, false, "Ann stopped recording"},
        {QStringLiteral("🔴Ann started recording the call\nfor notes"), true, true,
         "Ann started recording the call\nfor notes"},
        {QStringLiteral("Ann started recording"), false, false, {}},
        {QStringLiteral("ok 🔴 Ann started recording"), false, false, {}},
        {QStringLiteral("🔴 Ann started recordings"), false, false, {}},
        {QStringLiteral("🔴 hello"), false, false, {}},
    };
    for (const Case &c : cases) {
        const auto r = recordingWordsOf(c.text);
        // An ASSERT, since the lines below dereference the optional. A row that must not read ends
        // at the continue.
        ASSERT_EQ(r.has_value(), c.reads) << c.text.toStdString();
        if (!r)
            continue;
        EXPECT_EQ(r->started, c.started);
        EXPECT_EQ(r->words, c.words);
        // The icon follows from started alone, so the two markers can't end up sharing one.
        EXPECT_EQ(r->icon, c.started ? stelvane::icons::lucide::circleDot : stelvane::icons::lucide::circleStop);
    }
}

// Stands in for a plug-in whose card code fails. Its id and the exception's text are what the
// error listener is expected to receive.
class ThrowingPlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("thrower"); }
    std::optional<PluginChatCard> card(const PluginNoteAsk &) const override { throw std::runtime_error("boom"); }
};

// Builds a message with a plug-in note from a fixed sender. The sender's id is 32 characters long,
// and the text holds words unlike any card title, so a title taken from the text instead of the
// note would show at once.
HangoutMessage noted(const QString &plugin, const QString &key, std::map<QString, QString> data = {}) {
    HangoutMessage m;
    m.id = QStringLiteral("n1");
    m.from = QString(32, QLatin1Char('b'));
    m.text = QStringLiteral("fallback words");
    m.note = PluginChatNote{plugin, key, std::move(data)};
    return m;
}

// Follows one recorder note through pluginCardOf with varying author, own flag, registry and data,
// then through the ways in which no card comes out. The third argument says the message is the
// reader's own, the fourth is the author's name as the room shows it.
TEST(PluginCards, TheRecordersCardsNameTheAuthorAsTheRoomDoes) {
    PluginRegistry registry({std::make_shared<ThrowingPlugin>()});
    QStringList errors;
    // Each report becomes "id: text" in order of arrival, and the whole list is compared at the
    // end, so an extra report fails the test as surely as a missing one.
    registry.addErrorListener([&errors](const QString &id, const QString &e) { errors << id + ": " + e; });
    // A member's note claims another started: the card names its author.
    const auto started = pluginCardOf(&registry, noted("recordcall", "started", {{"by", "Mallory"}}), false, "Bob");
    // The card is read through the optional from here on, so a missing one must stop the test.
    ASSERT_TRUE(started);
    EXPECT_EQ(started->plugin->id(), "recordcall");
    EXPECT_EQ(started->card.title, "Bob started recording");
    EXPECT_TRUE(started->card.alert);
    EXPECT_EQ(started->card.icon, "circle-dot");
    // The own flag wins over the name handed in: with true, "Bob" is not used and the title says
    // "You". The video entry adds the words after the comma.
    EXPECT_EQ(pluginCardOf(&registry, noted("recordcall", "started", {{"video", "1"}}), true, "Bob")->card.title,
              "You started recording, with video");
    // Without a registry the recorder's card is still made, so it does not hang on a plug-in
    // having been registered. An empty author name becomes "Someone".
    EXPECT_EQ(pluginCardOf(nullptr, noted("recordcall", "started"), false, "")->card.title,
              "Someone started recording");

    // The 3725 seconds are 3600 + 120 + 5, which the clock fact shows as 1:02:05, with minutes and
    // seconds padded to two digits once there are hours. The count of voices gets its noun, while
    // the kind passes through unchanged.
    const auto stopped = pluginCardOf(
        nullptr,
        noted("recordcall", "stopped", {{"where", "Recordings in # Files"}, {"seconds", "3725"}, {"voices", "3"}, {"kind", "Opus"}}),
        false, "Bob");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->card.alert);
    EXPECT_EQ(stopped->card.title, "Bob stopped recording");
    EXPECT_EQ(stopped->card.detail, "Saved to Recordings in # Files");
    // A list compares in order, so this fixes the sequence of the facts as well as their icons and
    // words.
    const QList<std::pair<QString, QString>> facts{{"clock", "1:02:05"}, {"mic", "3 voices"}, {"file-text", "Opus"}};
    EXPECT_EQ(stopped->card.facts, facts);

    // No card: no note, an unknown plug-in or key, a plug-in that throws.
    HangoutMessage plain = noted("recordcall", "started");
    // The message keeps its text, so this shows that a card comes from the note alone and not from
    // the words.
    plain.note.reset();
    EXPECT_FALSE(pluginCardOf(&registry, plain, false, "Bob"));
    EXPECT_FALSE(pluginCardOf(&registry, noted("nobody", "started"), false, "Bob"));
    EXPECT_FALSE(pluginCardOf(&registry, noted("recordcall", "paused"), false, "Bob"));
    EXPECT_FALSE(pluginCardOf(&registry, noted("thrower", "x"), false, "Bob"));
    // Only the throw is reported. An unknown plug-in or key yields no card silently, and the
    // exception is caught inside pluginCardOf, or the test would have ended before this line.
    EXPECT_EQ(errors, QStringList{"thrower: boom"});
}

// Compares a card holding only a title, in the theme's own colours, with a full one given a ground
// and an ink, as a chat look would.
TEST(PluginCards, ACardOnALooksGroundAndInkAndOneWithTitleOnly) {
    brisomar::testing::Themed ui;
    const auto plugin = std::make_shared<RecordCallPlugin>();
    // The values are icon, title, detail, facts and the alert flag, in that order. Detail and
    // facts are left empty here.
    PluginChatCard bare{QStringLiteral("circle-dot"), QStringLiteral("Ann started recording"), {}, {}, false};
    auto *plain = ui.add(new PluginChatCardView(bare, plugin, 320));
    PluginChatCard full{QStringLiteral("circle-stop"), QStringLiteral("Ann stopped recording"),
                        QStringLiteral("Saved"), {{QStringLiteral("clock"), QStringLiteral("0:42")}}, false};
    const QColor ground(0x00, 0x00, 0x80), ink(0xFF, 0xFF, 0x00);
    auto *dialup = ui.add(new PluginChatCardView(full, plugin, 320, ground, ink));
    ui.show();
    EXPECT_EQ(plain->objectName(), "plugin-card-recordcall");
    // findChild also returns hidden widgets, so a null result means the empty parts were not built
    // at all, rather than built and hidden.
    EXPECT_FALSE(plain->findChild<QWidget *>("plugin-card-detail"));
    EXPECT_FALSE(plain->findChild<QWidget *>("plugin-card-fact"));
    // The 320 passed to the view is an upper limit: a short card may be narrower, but not wider.
    EXPECT_LE(plain->width(), 320);
    auto *detail = dialup->findChild<ClampedText *>("plugin-card-detail");
    ASSERT_TRUE(detail);
    QColor muted = ink;
    // Detail and facts use the given ink at 70 % opacity and the title uses it in full. QColor
    // compares alpha too, so an opaque ink on the detail would fail.
    muted.setAlphaF(0.7);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), muted);
    EXPECT_EQ(dialup->findChild<ClampedText *>("plugin-card-fact")->palette().color(QPalette::WindowText), muted);
    EXPECT_EQ(dialup->findChild<ClampedText *>("plugin-card-title")->palette().color(QPalette::WindowText), ink);
    // Samples the middle of the card three pixels below its top edge, clear of the corners and
    // above the words, where nothing but the ground should be painted.
    EXPECT_EQ(dialup->grab().toImage().pixelColor(dialup->width() / 2, 3), ground);
}

// Facts that do not fit one run wrap onto the next, each whole and inside
// the card, right to left too.
TEST(PluginCards, FactsWrapOntoFurtherRunsInsideTheCard) {
    // Each direction gets its own themed window, so no layout from the first pass carries over
    // into the second.
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed ui;
        const auto plugin = std::make_shared<RecordCallPlugin>();
        PluginChatCard card{QStringLiteral("circle-stop"), QStringLiteral("Ann stopped recording"), QString(),
                            {{QStringLiteral("clock"), QStringLiteral("0:42 of talk")},
                             {QStringLiteral("users"), QStringLiteral("Five people were there")},
                             {QStringLiteral("file"), QStringLiteral("Saved to the space's files")},
                             {QStringLiteral("mic"), QStringLiteral("Voice only")}},
                            false};
        auto *view = ui.add(new PluginChatCardView(card, plugin, 320));
        view->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.show();
        view->setFixedWidth(320);
        // The height is asked for at exactly the width just fixed, because the number of runs, and
        // so the height, depends on it. Events are then processed so that the geometry read below
        // is the settled one.
        view->setFixedHeight(view->heightForWidth(320));
        QCoreApplication::processEvents();
        auto *flow = view->findChild<QWidget *>(QStringLiteral("plugin-card-facts"));
        ASSERT_NE(flow, nullptr);
        const auto facts = view->findChildren<ClampedText *>(QStringLiteral("plugin-card-fact"));
        ASSERT_EQ(facts.size(), 4);
        // Facts on one run share a top, so the number of distinct tops is the number of runs.
        QSet<int> runs;
        for (ClampedText *f : facts) {
            // The text sits in a wrapper together with its icon, and it is the wrapper's place
            // that counts: measuring the text alone would miss an icon hanging over the edge.
            const QRect box(f->parentWidget()->geometry());
            runs.insert(box.top());
            EXPECT_GE(box.left(), 0) << rtl;
            EXPECT_LE(box.right(), flow->width()) << rtl;
        }
        EXPECT_GT(runs.size(), 1) << "the facts stayed on one line";
        // Pictures are saved only when the variable names a folder. An ordinary run writes
        // nothing, and the checks do not depend on it.
        if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
            view->grab().save(out + (rtl ? QStringLiteral("/plugin-card-facts-rtl.png") : QStringLiteral("/plugin-card-facts.png")));
        // Maps the bottom of the facts into the card's own coordinates. A heightForWidth that left
        // out the wrapped runs would make the card too short and put this point below its edge.
        EXPECT_LE(flow->mapTo(view, QPoint(0, flow->height())).y(), view->height()) << rtl;
    }
}

// The disc is the plug-in hue's tag colour with a white icon; an alert's is
// the danger colour.
TEST(PluginCards, TheDiscIsTheHuesTagColour) {
    // Both cards come from the same plug-in with the same icon and differ in title and alert flag,
    // so the change of disc colour can't come from the hue.
    brisomar::testing::Themed ui;
    const auto plugin = std::make_shared<RecordCallPlugin>();
    PluginChatCard plain{QStringLiteral("circle-dot"), QStringLiteral("Ann started recording"), {}, {}, false};
    PluginChatCard alert{QStringLiteral("circle-dot"), QStringLiteral("Recording failed"), {}, {}, true};
    auto *a = ui.add(new PluginChatCardView(plain, plugin, 320));
    auto *b = ui.add(new PluginChatCardView(alert, plugin, 320));
    ui.show();
    // The expected colours are worked out from the same theme tokens the cards were built under,
    // so the test holds whatever values the theme gives them.
    EXPECT_EQ(a->discColor(), plugins_screens::PluginHues::of(*ui.tokens(), plugin->hue()).tag());
    EXPECT_EQ(a->glyphColor(), QColor(Qt::white));
    EXPECT_EQ(b->discColor(), kit::app_colors::danger(*ui.tokens()));
    EXPECT_EQ(b->glyphColor(), QColor(Qt::white));
}

TEST(NoteWordsView, ARecordingLineShowsItsIconAndLongWordsAreCut) {
    brisomar::testing::Themed ui;
    // The last argument is the greatest number of lines: one here, two for the long text below.
    auto *line = ui.add(noteWords(QStringLiteral("🔴 Ann started recording"), "sm", "app-ink", 1));
    // Replacing each "ww" by "w " turns sixty letters into thirty short words, so the text can
    // break nearly anywhere and surely needs more than two lines at 160 pixels.
    auto *plain = ui.add(noteWords(QString(60, QLatin1Char('w')).replace(QLatin1String("ww"), QLatin1String("w ")) +
                                       QStringLiteral(" and on and on and on and on and on and on and on"),
                                   "sm", "app-ink", 2));
    ui.show();
    EXPECT_EQ(line->objectName(), "note-icon-started");
    EXPECT_TRUE(line->leadingIcon());
    // The marker is taken out of the words and shown as the leading icon instead, so it doesn't
    // appear twice.
    EXPECT_EQ(line->text(), "Ann started recording");
    EXPECT_FALSE(plain->leadingIcon());
    const QStringList lines = plain->linesAt(160);
    // Must stop the test on failure, since the last line is read next. The cut shows as an
    // ellipsis, U+2026, at the end of the second line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    // The height asked for is that of the two lines kept and not of the whole text, so the cut
    // words leave no empty space below.
    EXPECT_EQ(plain->heightForWidth(160), 2 * plain->fontMetrics().lineSpacing());
}

// Checks the sentence for each kind listed, then the clock, then the widget that joins them.
TEST(CircleSystemLines, SentencesFallbacksAndClock) {
    struct Case {
        SystemNoteKind kind;
        QString name, extra, line;
    };
    // A missing name becomes "Someone" for a person and "A circle" for a blend partner, while
    // blendAdded and blendLeft change the whole sentence. In those two the name is the space and
    // extra is the other circle: "Lobby" and "Chess" give "Lobby was added: a blend with Chess".
    const Case cases[] = {
        {SystemNoteKind::joined, "Ann", {}, "Ann joined the circle"},
        {SystemNoteKind::joined, {}, {}, "Someone joined the circle"},
        {SystemNoteKind::removed, {}, {}, "Someone was banned from the circle"},
        {SystemNoteKind::kicked, "Bo", {}, "Bo was kicked from the circle"},
        {SystemNoteKind::admin, "Bo", {}, "Bo is now an admin"},
        {SystemNoteKind::unadmin, {}, {}, "Someone is no longer an admin"},
        {SystemNoteKind::blendIn, {}, {}, "A circle joined the blend"},
        {SystemNoteKind::blendOut, "Chess", {}, "Chess left the blend"},
        {SystemNoteKind::blendAdded, {}, {}, "A space was added: a blend with another circle"},
        {SystemNoteKind::blendAdded, "Lobby", "Chess", "Lobby was added: a blend with Chess"},
        {SystemNoteKind::blendLeft, {}, {}, "The circle left a blend"},
        {SystemNoteKind::blendLeft, "Lobby", "Chess", "The circle left Lobby, the blend with Chess"},
        {SystemNoteKind::relayOffered, {}, {}, "Someone offered a circle relay"},
        {SystemNoteKind::relayAccepted, "Ann", {}, "Ann's circle relay was accepted"},
        {SystemNoteKind::relayWithdrawn, {}, {}, "Someone's circle relay was withdrawn"},
        {SystemNoteKind::relayDeclined, "Ann", {}, "Ann's circle relay was declined"},
    };
    // The id and the time of 0 are only fillers, since the sentence is made from kind, name and
    // extra.
    for (const Case &c : cases)
        EXPECT_EQ((CircleSystemNote{c.kind, "id", c.name, 0, c.extra}.line()), c.line);

    // A fixed offset of two hours, used both to make the times and to show them, keeps the result
    // the same on a machine in any time zone.
    const QTimeZone zone(2 * 3600);
    const qint64 nine = QDateTime(QDate(2026, 5, 1), QTime(9, 5), zone).toMSecsSinceEpoch();
    const qint64 evening = QDateTime(QDate(2026, 5, 1), QTime(21, 40), zone).toMSecsSinceEpoch();
    // The clock runs over 24 hours. The hour has no leading zero, but the minutes keep theirs:
    // 9:05, not 09:05 or 9:5.
    EXPECT_EQ(systemLineClock(nine, zone), "9:05");
    EXPECT_EQ(systemLineClock(evening, zone), "21:40");

    brisomar::testing::Themed ui;
    auto *line = ui.add(new CircleSystemLine({SystemNoteKind::admin, "p1", "Bo", nine, {}}, zone));
    ui.show();
    // The object name joins kind, person and time in milliseconds, so two lines about the same
    // person and kind stay distinct when their times differ.
    EXPECT_EQ(line->objectName(), QStringLiteral("system-note-%1-p1-%2").arg(systemNoteWord(SystemNoteKind::admin)).arg(nine));
    EXPECT_EQ(line->findChild<SpaceText *>("system-note-time")->text(), "9:05");
}

// Grabs the same tag under two chromes and compares pixels, since the shape is painted and can't
// be read from a property.
TEST(CircleTags, APillNormallyAndASquareUnderTheBevelledChrome) {
    const BlendTag tag{QStringLiteral("c1"), QStringLiteral("Chess club"), QStringLiteral("mint")};
    brisomar::testing::Themed plain;
    auto *pill = plain.add(new CircleTagChip(tag, true));
    // The last argument picks the dial-up chrome, and the chip takes its bevelled form from the
    // theme it is added to, with no flag of its own for it.
    brisomar::testing::Themed dial("light", 1, false, "dialup");
    auto *square = dial.add(new CircleTagChip(tag, false));
    plain.show();
    dial.show();
    EXPECT_EQ(pill->objectName(), "circle-tag-c1");
    EXPECT_FALSE(pill->bevelled());
    EXPECT_TRUE(square->bevelled());
    // The square's edge is a hairline over no ground; the pill's corner is
    // open and its top filled with the wash.
    const QImage p = pill->grab().toImage(), q = square->grab().toImage();
    // On the square, column 0 is the edge line and column 3 already lies inside it, so the two
    // must differ. The next check finds the same colour near the corner and at the middle, hence
    // no rounding and no fill between them.
    EXPECT_NE(q.pixelColor(0, q.height() / 2), q.pixelColor(3, q.height() / 2));
    EXPECT_EQ(q.pixelColor(3, 3), q.pixelColor(q.width() / 2, 3));
    EXPECT_NE(p.pixelColor(0, 0), p.pixelColor(p.width() / 2, 1));
    // The hue comes from the tag's colour name: mint and rose must not fall back to one shared
    // colour.
    EXPECT_NE(pill->hueColor(), CircleTagChip({"c2", "Other", "rose"}, true).hueColor());
}

// In the chat, a plug-in card's title lines stand 1.3 times their font's
// size apart and its detail's 1.35; a plug-in section's note line 1.4.
class PluginCardLines : public space_testing::SpacePair {};

TEST_F(PluginCardLines, TheCardsAndTheNotesLinesStandAtTheirHeights) {
    // Puts the message straight into the member's room as if the owner had sent it. The "pn" part
    // carries the recorder's note, and its "where" is made long enough for the detail to wrap.
    member.hear(owner.id(), stelvane::Json{{"t", "msg"}, {"id", "r1"}, {"x", "⏹ Owner stopped recording"},
                                           {"at", QDateTime::currentMSecsSinceEpoch()}, {"n", "Owner"},
                                           {"pn", {{"p", "recordcall"}, {"k", "stopped"},
                                                   {"d", {{"where", "Recordings in # Files of the Saturday meeting "
                                                                    "under the old oak by the gate"},
                                                          {"seconds", "1185"}}}}}});
    ASSERT_EQ(member.room->messages().size(), 1u);
    SpaceServices s;
    s.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    brisomar::testing::Themed ui;
    auto *page = ui.add(new HangoutScreen(s, space, member.room.get()));
    ui.window.resize(720, 720);
    ui.show();
    // Finds the first text of that name which is visible and already has a height. It returns null
    // until the page has laid the card out, which lets the wait below poll it.
    const auto shown = [&](const char *key) -> ClampedText * {
        for (auto *t : page->findChildren<ClampedText *>(QString::fromLatin1(key)))
            if (t->isVisibleTo(page) && t->height() > 0)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shown("plugin-card-title") && shown("plugin-card-detail"); }));
    auto *note = ui.add(new PluginNote(QStringLiteral("Nothing is held.")));
    ui.show();
    struct Case {
        ClampedText *text;
        double times;
        int room; // above and below the lines
    };
    // The looked-up texts go straight into the table, which relies on the wait above having seen
    // both. The plug-in section's note also has 12 pixels of room above and below its lines taken
    // together.
    const Case cases[] = {{shown("plugin-card-title"), 1.3, 0}, {shown("plugin-card-detail"), 1.35, 0}, {note, 1.4, 12}};
    for (const Case &c : cases) {
        const int lines = int(c.text->linesAt(c.text->contentsRect().width()).size());
        // QFontInfo gives the size really in use, whereas the font's own pixelSize is -1 when the
        // size was set in points.
        const int px = QFontInfo(c.text->font()).pixelSize();
        // The total is rounded up once, not line by line. Two lines at 13 px and 1.35 make 35.1,
        // so the height is 36, while rounding each line first would give 18 + 18 only by chance
        // and differ at other sizes.
        EXPECT_EQ(c.text->height(), int(std::ceil(lines * c.times * px)) + c.room)
            << c.text->objectName().toStdString() << ", " << lines << " lines at " << px << " px";
    }
    // With a single line the check above would say little about the distance between lines, so the
    // detail must really have wrapped.
    EXPECT_GE(shown("plugin-card-detail")->linesAt(shown("plugin-card-detail")->contentsRect().width()).size(), 2)
        << "the detail stood on one line";
}

class ChatFaces : public space_testing::SpacePair {};

// Builds two faces with frames on and two with frames off, for one person who wears a border and
// one who wears none.
TEST_F(ChatFaces, BordersShowAlwaysWithFramesOnAndOnlyUnderThePointerOff) {
    const Cosmetics lotus = Cosmetics{}.withKind(CosmeticKind::decoration, QStringLiteral("lotus-3-moonfae"));
    const QString bo = QString(32, QLatin1Char('b')), cy = QString(32, QLatin1Char('c'));
    owner.hear(bo, stelvane::Json{{"t", "hi"}, {"n", "Bo"}, {"cx", lotus.toJson()}});
    owner.hear(cy, stelvane::Json{{"t", "hi"}, {"n", "Cy"}});
    // Waits until the room knows what is worn, since the faces built below ask the room for it.
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return owner.room->wornBy(bo) == lotus; }));
    spaces_testing::SpacesPrefsScope phone;
    AppState settings(phone.link);
    SpaceServices s;
    brisomar::testing::Themed ui;
    // These two are made while the services have no settings, which counts as frames on. The flag
    // is cleared and the settings handed over only before the second pair, so the order of these
    // lines decides what each face sees.
    auto *always = ui.add(new ChatFace(s, owner.room.get(), bo, "Bo", 40));
    auto *bare = ui.add(new ChatFace(s, owner.room.get(), cy, "Cy", 40));
    settings.setFlag(QStringLiteral("chat_picture_frames"), false);
    s.settings = &settings;
    auto *hover = ui.add(new ChatFace(s, owner.room.get(), bo, "Bo", 40));
    auto *bareOff = ui.add(new ChatFace(s, owner.room.get(), cy, "Cy", 40));
    ui.show();
    EXPECT_EQ(always->border(), "lotus-3-moonfae");
    ASSERT_TRUE(always->dressed());
    EXPECT_EQ(always->dressed()->objectName(), "chat-face-dressed-" + bo);
    EXPECT_FALSE(bare->dressed());
    EXPECT_FALSE(hover->dressed());
    // The enter and leave events are sent by hand, so the result does not depend on where the real
    // pointer stands.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(hover->dressed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hover, &leave);
    // The dressed picture must be gone again after the leave, not merely have been made once.
    EXPECT_FALSE(hover->dressed());
    QApplication::sendEvent(bareOff, &enter);
    // Hovering brings out a border only where one is worn: the same enter event leaves the bare
    // face bare.
    EXPECT_FALSE(bareOff->dressed());
}

} // namespace
} // namespace quorvel::hangout_screen
