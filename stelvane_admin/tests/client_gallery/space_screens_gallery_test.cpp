// The space page, its chat and composer through the client's real root, on
// rooms of a loopback relay; and the console's Chat tab in the console look.
// Pictures (STELVANE_GALLERY_OUT) in light and dark at 2x,
// at 150 % text and right to left, with long and empty content.
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "quorvel_screens/kit/skeleton.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/message_text/emoji_words.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "stelvane_base/testing/file_tools.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/spaces/space_about.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/sms.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/segmented_control.h"
#include <QHBoxLayout>
#include <QVBoxLayout>
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/navigator.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDir>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::RoomClient;
using quorvel::spaces_testing::roomUntil;

// Opens chat pages of a messaging client on live rooms, checks their layout and saves one picture
// per look. The fixture joins an owner and a member to one space over a relay; a test fills the
// rooms, then hands a page and callbacks to shootPage for each look. That helper builds the page,
// settles it, lets the callback act, measures headers, composer and placeholders, and saves. The
// rooms outlive the single shots, so whatever a callback sends or changes there is still present
// in the next look, and pictures of an earlier state have to be taken first.
void settleSpace(stelvane::FakeClock &clock) {
    // Thirty rounds of 16 move the fake clock on by 480 in total, in small steps so that
    // frame-driven changes run through their stages instead of jumping. A wait longer than that
    // has to be added by the test, as the hover tests do with 600.
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        // Qt holds back deleteLater() deletions in a plain processEvents() call made outside a
        // running event loop, so they are sent by hand here. Without this, widgets a page has
        // already dropped would still be found by findChild and findChildren.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class SpaceScreensGallery : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    // The order counts: the base sets up before the clients connect to its url, both connect
    // before entering, and the owner's key is written into the space before either enters, so that
    // both rooms are given a space that names the same owner.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = quorvel::VoiceChannel::make(QStringLiteral("General chat for the whole allotment society"),
                                            quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        // The key is the hex of the owner client's own public key. It is what ties that client to
        // the space, and the tests lean on it when the owner pins, sets Automod rules or writes
        // the description.
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    // Messages heard by the member's room at set times: the evening before,
    // then a morning, a run of the owner's, a long line and one in Arabic.
    // The morning is today's once it is past, else yesterday's, so that
    // what later tests say "now" always comes after it.
    void fill() {
        // Run at 09:30, the day is yesterday; run at 10:00, it is today. The last line below is
        // set at 09:35, so from 10:00 on it lies at least 25 minutes back. Moving the cut-off to
        // before 09:35 would put messages in the future for part of the morning.
        const QDate day = QTime::currentTime() < QTime(10, 0) ? QDate::currentDate().addDays(-1) : QDate::currentDate();
        const QDateTime today(day, QTime(9, 5));
        const qint64 t = today.toMSecsSinceEpoch();
        const qint64 minute = 60'000;
        // Bo has no client on the relay: 32 times the letter b serves as the sender's id, and
        // other tests build the same string again to mean the same person. The Arabic speaker's id
        // is made the same way from c.
        const QString bo = QString(32, QLatin1Char('b'));
        struct Said {
            QString from, name, text;
            qint64 at;
        };
        // Starting at 09:05, the offsets give 21:05 the evening before, then 09:05, 09:07, 09:25,
        // 09:30 and 09:35. The first pair falls on two dates, and the owner's two lines stand two
        // minutes apart, with nobody in between, to form the run.
        const Said said[] = {
            {bo, QStringLiteral("Bo"), QStringLiteral("Night all"), t - 12 * 60 * minute},
            {owner.id(), owner.name, QStringLiteral("Welcome, everyone! 👋 The bread stall opens at nine."), t},
            {owner.id(), owner.name, QStringLiteral("<b>Bring</b> your own baskets please"), t + 2 * minute},
            {bo, QStringLiteral("Bo"),
             QStringLiteral("A very long line about the allotment's water rota, which nobody has read since spring, "
                            "and the new rule that hoses must be coiled after use so nobody trips in the dark."),
             t + 20 * minute},
            {QString(32, QLatin1Char('c')), QStringLiteral("نور"), QStringLiteral("أهلا بالجميع، سأحضر الشاي"),
             t + 25 * minute},
            {bo, QStringLiteral("Bo"),
             QStringLiteral("**Seed swap** on Sunday, _bring labels_ and `pens`; prize: ||a marrow||. "
                            "Rota at https://allotment.example/rota"),
             t + 30 * minute},
        };
        int n = 0;
        // The counter is raised before use, so the ids run g1 to g6 in the order of the list.
        // Other tests rely on them: g2 is the welcome that gets a reminder and a thread, g4 the
        // long line. A message inserted earlier in the list would shift both.
        for (const Said &m : said)
            member.hear(m.from, stelvane::Json{{"t", "msg"},
                                               {"id", stelvane::toStd(QStringLiteral("g%1").arg(++n))},
                                               {"x", stelvane::toStd(m.text)},
                                               {"at", m.at},
                                               {"n", stelvane::toStd(m.name)}});
        // Exactly six messages are expected, so fill() has to run in a room where nothing has been
        // said yet; pollAndPin() and any extra messages come after it.
        ASSERT_EQ(member.room->messages().size(), 6u);
        // Sent by the member's own client rather than heard, and sent last. Tests that take
        // messages().back() right after fill() get this one, a message the member wrote.
        ASSERT_TRUE(member.room->send(QStringLiteral("Coming at ten 😀")));
    }
    // The owner's poll with the member's vote, and the owner's pin on it.
    void pollAndPin() {
        ASSERT_TRUE(owner.room->sendPoll(QStringLiteral("Tea or coffee at the Saturday meeting?"),
                                         *quorvel::PollSpec::of({QStringLiteral("Tea"), QStringLiteral("Coffee"),
                                                                 QStringLiteral("Whatever is hot and comes in a very large pot")},
                                                                false)));
        // A copy, not a reference: the waits below let messages arrive, and a reference into the
        // room's list might not survive that.
        const quorvel::HangoutMessage poll = owner.room->messages().back();
        // The member can vote only on a poll it has heard, so the relay has to deliver it first.
        // The vote then names answer 0, which is Tea.
        ASSERT_TRUE(roomUntil([&] { return member.message(poll.id); }));
        ASSERT_TRUE(member.room->vote(*member.message(poll.id), {0}));
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setPin(poll.id)));
        // News goes both ways here: the pin travels from owner to member, the vote from member to
        // owner. Waiting for both ends keeps a picture from being taken with one of them still
        // under way. The pin carries the poll's id in its text field, hence the comparison.
        ASSERT_TRUE(roomUntil([&] { return member.room->pin() && member.room->pin()->text == poll.id &&
                                           owner.room->tally(poll).voters == 1; }));
    }
    // The long name brings the hard case into the pictures: wherever the owner is named, the text
    // has to be cut or wrapped. The people list test also counts on it having more than eight
    // letters.
    RoomClient owner{QStringLiteral("Olive Abernathy-Okonkwo of the Northern Allotments")};
    // The short name matters to a mention further down: "@Mo" is three characters, and the message
    // there marks its mention as start 0, length 3. A longer name would need a new length.
    RoomClient member{QStringLiteral("Mo")};
    quorvel::VoiceChannel space;
};

// The name is a label alone: it ends up in the file name and in failure messages and sets nothing.
// The "2x" in it matches the fixed scale of 2 that shootPage passes, so the two have to be changed
// together.
struct SpaceLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// Four chosen combinations, not the full product of theme, text size and direction: large text is
// taken in light, right to left in dark. Each further entry adds a picture to every shot that
// loops over this table.
const SpaceLook kSpaceLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// The page in the client's root, laid out before it shows.
void shootPage(const SpaceLook &look, const QString &name, quorvel::HangoutRoom *room, const quorvel::VoiceChannel &space,
               const std::function<void(quorvel::hangout_screen::HangoutScreen *)> &then = {},
               const std::function<void(quorvel::hangout_screen::SpaceServices &)> &with = {},
               QSize size = QSize(720, 640), const brisomar::TokenAttrs &keptAttrs = {}) {
    client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
    // Days are told against the wall clock, not the shot's still one.
    quorvel::hangout_screen::SpaceServices services;
    services.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Runs after the clock is set, so a test may replace even that, and before the page is built,
    // since the page gets its services through its constructor.
    if (with)
        with(services);
    // The room may be null. The page then shows its connecting state, with placeholders where the
    // chat would be, and callbacks that need the chat have to check chat() first.
    auto *page = new quorvel::hangout_screen::HangoutScreen(services, space, room);
    // Declared after the shot because it keeps a pointer to the shot's state: C++ destroys locals
    // in reverse order, so the window goes before the state it points to.
    client_gallery::HostedWindow hosted(&shot.state);
    auto *root = hosted.put(page);
    // Direction and size are set before the window shows, so the first layout is already the final
    // one and no picture catches a page on its way from another size or from left to right.
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(size);
    stelvane::view::showLaidOut(root);
    settleSpace(shot.clock);
    // Root attributes no setting names (a preset) stay on through a turn.
    if (!keptAttrs.isEmpty()) {
        // The attributes go on after a first settle and are followed by a second one, so the
        // callback below already meets the restyled page. The dial-up test depends on that when it
        // asks the chat which style it is in.
        client_gallery::keepRootAttrs(root->findChild<brisomar::BrisomarTheme *>(), shot.state, keptAttrs);
        settleSpace(shot.clock);
    }
    if (then) {
        // The callback sees a page that is laid out and at rest. Its own effects, such as an
        // opened sheet or a pushed page, then get another 480 of fake time before anything is
        // measured or saved. A failed ASSERT inside it leaves only the callback, so the checks
        // below and the saving still run.
        then(page);
        settleSpace(shot.clock);
    }
    // The name and its line stand together in the middle of the bar, at
    // every text size, clear of the rows below.
    auto *title = root->findChild<QWidget *>(QStringLiteral("space-header-name"));
    auto *line = root->findChild<QWidget *>(QStringLiteral("space-header-line"));
    auto *head = root->findChild<QWidget *>(QStringLiteral("space-header-words"));
    // Pages without this header, or with it hidden, skip the three checks instead of failing them.
    if (title && line && head && head->isVisible()) {
        // QRect::bottom() is the last row inside the widget, top + height - 1. A title at 10 with
        // a height of 20 ends at 29, so a line that follows without gap or overlap starts at 30.
        EXPECT_EQ(title->geometry().bottom() + 1, line->geometry().top()) << look.name;
        // The same inclusive bottom explains the - 1 below the line: in a header 60 high with the
        // title at 10 and the line ending at 49, 60 - 1 - 49 leaves 10, equal to the space above.
        const int above = title->geometry().top(), below = head->height() - 1 - line->geometry().bottom();
        // One pixel of difference is allowed because an odd remainder cannot be halved: 21 spare
        // pixels split into 10 and 11.
        EXPECT_LE(std::abs(above - below), 1) << look.name << " " << above << " above, " << below << " below";
        EXPECT_GE(line->height(), line->sizeHint().height()) << look.name;
    }
    // The composer's placeholder stays on its one line; its name is whole.
    if (auto *field = root->findChild<QPlainTextEdit *>(QStringLiteral("composer-field")); field && field->isVisible()) {
        // The text has the viewport's width less the document margin on both sides. With a
        // viewport of 300 and a margin of 4, a placeholder of up to 292 fits on one line.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()),
                  field->viewport()->width() - 2 * field->document()->documentMargin())
            << look.name << " " << field->placeholderText().toStdString();
        // U+2026 is the ellipsis. The visible placeholder may be shortened to fit, but the name a
        // screen reader speaks must not end in a cut.
        EXPECT_FALSE(field->accessibleName().endsWith(QChar(0x2026))) << look.name;
    }
    // Placeholders stand whole: none is squeezed below its own height, nor
    // taller than the row that holds it.
    for (quorvel::kit::Bone *bone : root->findChildren<quorvel::kit::Bone *>())
        if (bone->isVisibleTo(root)) {
            // isVisibleTo(root) picks the placeholders that belong to the page as shown and leaves
            // out those on hidden parts, which may never have been given a proper height.
            EXPECT_GE(bone->height(), bone->sizeHint().height()) << look.name << " " << name.toStdString();
            // A child's geometry is in its parent's coordinates, so it is compared with the
            // parent's rect(), which starts at 0,0, and not with the parent's geometry().
            EXPECT_TRUE(bone->parentWidget()->rect().contains(bone->geometry()))
                << look.name << " " << name.toStdString() << ": a bone of " << bone->height() << " px in a row of "
                << bone->parentWidget()->height();
        }
    // The name and the look together make the file name, for example space-page-long-light-2x. The
    // size is not part of it, so shots that differ only in size need different names or they would
    // share one.
    const QString file = QStringLiteral("space-%1-%2").arg(name, QString::fromUtf8(look.name));
    shot.saveAndClose(root, file.toUtf8().constData());
}

// The shots of a look share one room, so the callbacks here change just the page in front of them:
// they fill, focus or select but send nothing. Each shot starts from a new page with an empty
// composer.
TEST_F(SpaceScreensGallery, PageChatAndComposer) {
    // A named local, so that it lives to the end of the test. It concerns the connecting shots,
    // where no room is given and the placeholder chat stands in for messages.
    const stelvane::testing::ShotException spillPlaceholders(stelvane::testing::ShotRule::spill,
        "by design: the placeholder chat stands from the bottom up, as a chat scrolled to its end, its first placeholders running off the top", 2, "SkeletonChat#space-connecting-chat");
    fill();
    for (const SpaceLook &look : kSpaceLooks) {
        shootPage(look, "page-long", member.room.get(), space);
        // The composer editing the member's own long message, focused.
        shootPage(look, "composer-editing", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            // The last message is the one fill() sent from the member's client, so the member is
            // editing words of their own.
            quorvel::hangout_screen::SpaceComposer *c = p->chat()->composer();
            c->startEdit(member.room->messages().back());
            c->field()->setFocus(Qt::TabFocusReason);
        });
        // Replying to another's long message: the name over its words, cut on one line.
        shootPage(look, "composer-replying", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            for (const quorvel::HangoutMessage &m : member.room->messages())
                if (m.text.startsWith(QStringLiteral("A very long line")))
                    p->chat()->composer()->startReply(m);
        });
        // A message's words selected with the mouse: its emoji stay drawn.
        shootPage(look, "words-selected", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            // Selected text has to equal the message's text, emoji included. A widget that drew
            // the emoji as an embedded picture and handed back Qt's object placeholder for it
            // would fail here.
            for (quorvel::EmojiWords *w : p->findChildren<quorvel::EmojiWords *>())
                if (w->text().startsWith(QStringLiteral("Welcome"))) {
                    w->setFocus(Qt::MouseFocusReason);
                    w->selectAll();
                    EXPECT_EQ(w->selectedText(), w->text());
                }
        });
        // Without a room the page has no messages to show; the placeholder checks at the end of
        // shootPage do their work on this picture.
        shootPage(look, "connecting", nullptr, space);
        // More words than a message holds: the count and the limit stand
        // over the box, and the send button waits.
        shootPage(look, "composer-too-long", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            QPlainTextEdit *field = p->chat()->composer()->field();
            field->setFocus(Qt::TabFocusReason);
            // The phrase has 24 characters, trailing space included, and is added until 4,100 is
            // reached: 171 times makes 4,104, safely over the limit of 4,000 that the label has to
            // name.
            QString words;
            while (words.size() < 4100)
                words += QStringLiteral("so many words in one go ");
            // The whole text arrives as one key press instead of through setPlainText(), so it
            // takes the path of typed input, where the composer gets to react to it.
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, words);
            QApplication::sendEvent(field, &typed);
            auto *said = p->findChild<QLabel *>(QStringLiteral("space-too-long"));
            ASSERT_TRUE(said);
            EXPECT_TRUE(said->isVisibleTo(p));
            EXPECT_TRUE(said->text().contains(QStringLiteral("4,000"))) << said->text().toStdString();
        });
        // The mention list under "@", with the first person highlighted.
        shootPage(look, "mention-list", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            QPlainTextEdit *field = p->chat()->composer()->field();
            field->setFocus(Qt::TabFocusReason);
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Thanks @"));
            // The list has to open while the event is being handled: offered() is read on the next
            // line, with no settling in between.
            QApplication::sendEvent(field, &typed);
            EXPECT_FALSE(p->chat()->composer()->offered().isEmpty());
        });
        // A picked mention in its look, and markup shown live beside it.
        shootPage(look, "mention-picked", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            QPlainTextEdit *field = p->chat()->composer()->field();
            field->setFocus(Qt::TabFocusReason);
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Thanks @"));
            QApplication::sendEvent(field, &typed);
            ASSERT_FALSE(p->chat()->composer()->offered().isEmpty());
            // Tab takes the highlighted entry, the first one, so the list must not be empty at
            // this point. The words typed afterwards must leave the picked mention alone: exactly
            // one is still counted at the end.
            QTest::keyClick(field, Qt::Key_Tab);
            QKeyEvent more(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("that was **great**"));
            QApplication::sendEvent(field, &more);
            EXPECT_EQ(p->chat()->composer()->mentions().size(), 1u);
        });
    }
}

// Where the circle's Claude answers, the mention list ends with its entry,
// in Claude's own face.
TEST_F(SpaceScreensGallery, MentionListEndingWithClaude) {
    fill();
    const QString claudeId = QString(32, QLatin1Char('d'));
    auto claude = [claudeId](quorvel::hangout_screen::SpaceServices &s) {
        // The id is captured by value in the inner function too. The services keep that function
        // for later calls, so it must not lean on variables of the lambda that installed it.
        s.claudeMention = [claudeId](const quorvel::VoiceChannel &) {
            quorvel::MentionPerson c;
            c.id = claudeId;
            c.name = QStringLiteral("Claude");
            c.handle = QStringLiteral("claude");
            return std::optional<quorvel::MentionPerson>(c);
        };
    };
    // Two texts are typed: "Thanks @" offers the people with Claude last, "@cl" narrows the list.
    // The picture's name follows from the first character: T gives mention-claude, @ gives
    // mention-claude-only. In both cases the last entry offered has to be Claude's.
    for (const SpaceLook &look : kSpaceLooks)
        for (const char *typed : {"Thanks @", "@cl"})
            shootPage(look, typed[0] == '@' ? "mention-claude-only" : "mention-claude", member.room.get(), space,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          ASSERT_TRUE(p->chat());
                          QPlainTextEdit *field = p->chat()->composer()->field();
                          field->setFocus(Qt::TabFocusReason);
                          QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(typed));
                          QApplication::sendEvent(field, &key);
                          const auto offered = p->chat()->composer()->offered();
                          ASSERT_FALSE(offered.isEmpty());
                          EXPECT_EQ(offered.back().id, claudeId);
                          // A row in the list is named "mention-" plus the person's id, so the id
                          // given in the services above leads straight to the row whose face is
                          // checked.
                          auto *row = p->findChild<QWidget *>(QStringLiteral("mention-") + claudeId);
                          ASSERT_TRUE(row);
                          EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("claude-face")));
                      },
                      claude);
}

// Over the member's chat a reminder back from snooze; over the composer
// the owner typing and a long message scheduled for later.
TEST_F(SpaceScreensGallery, ReminderTypingAndScheduled) {
    fill();
    quorvel::Snoozed snoozed;
    const QString chatKey = quorvel::Snoozed::space(space.room());
    // The reminder is due a minute ago, so the wakeDue() call that follows wakes it at once, with
    // no waiting. It points at g2, the welcome from fill(), and its widget is later looked up as
    // snoozed-g2.
    snoozed.snoozeMessage(chatKey, QStringLiteral("g2"), QDateTime::currentDateTime().addSecs(-60), space.name,
                          QStringLiteral("Welcome, everyone! 👋 The bread stall opens at nine."));
    snoozed.wakeDue();
    quorvel::Sms phone;
    // The scheduler is built on the phone declared before it, and the services get plain pointers
    // to it and to the snoozed list. Being locals of the test, they outlive the pages of every
    // look.
    quorvel::Scheduled scheduled{phone};
    // Tomorrow at 10:00 is still ahead whatever the hour of the run, so the message stays
    // scheduled and is not sent. The target names the space by its seed.
    scheduled.add(quorvel::ScheduleTarget{QStringLiteral("space"), space.seed, space.name},
                  QStringLiteral("Don't forget the seed swap on Sunday: bring labelled packets, a pen and a friend"),
                  QDateTime(QDate::currentDate().addDays(1), QTime(10, 0)));
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(
            look, "reminder-typing-scheduled", member.room.get(), space,
            [&](quorvel::hangout_screen::HangoutScreen *p) {
                ASSERT_TRUE(p->chat());
                // Told straight to the member's typing state, not over the relay, and again for
                // each look, since the line must be showing when that look's picture is taken.
                member.typing.heard(member.room->typingChat(), owner.id(), true);
                QCoreApplication::processEvents();
                auto *line = p->findChild<quorvel::effects::TypingLine *>(QStringLiteral("space-typing"));
                ASSERT_TRUE(line);
                EXPECT_TRUE(line->shows());
                EXPECT_TRUE(p->findChild<QWidget *>(QStringLiteral("snoozed-g2")));
            },
            [&](quorvel::hangout_screen::SpaceServices &s) {
                s.snoozed = &snoozed;
                s.scheduled = &scheduled;
            });
}

// A circle's welcome space opens with its card over the first message.
TEST_F(SpaceScreensGallery, WelcomeCard) {
    quorvel::Circles circles;
    quorvel::Circle club;
    club.seed = QString(64, QLatin1Char('e'));
    club.manifest.name = QStringLiteral("The Northern Allotments Tea and Seed Swap Society");
    // The space comes first because its id is made here: the welcome added next is filed under
    // that id. The channel is taken from the circle at the end, when its manifest is complete.
    club.manifest.spaces = {quorvel::CircleSpace::make(QStringLiteral("Welcome"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
    const QString id = club.manifest.spaces.front().id;
    club.manifest = club.manifest.next(
        {.extra = quorvel::CircleWelcome::withWelcome(
             club.manifest, id,
             QStringLiteral("Hello {name}! Tea is at four on Saturdays, seeds swap on the first Sunday of the month, "
                            "and the shed key hangs behind the blue door."))});
    quorvel::CirclesTestAccess::put(circles, club);
    quorvel::CirclesTestAccess::signAs(circles, member.signer);
    const quorvel::VoiceChannel welcome = club.channelOf(club.manifest.spaces.front());
    // A client of its own, as the fixture's member already sits in the other space. It carries the
    // same name.
    RoomClient reader{QStringLiteral("Mo")};
    reader.connect(url);
    reader.enter(welcome);
    // The empty room has to be pictured before the greeting below is sent; after that the room
    // holds a message for good and the second series shows the card above it.
    for (const SpaceLook &look : kSpaceLooks) {
        shootPage(look, "welcome-empty", reader.room.get(), welcome, {},
                  [&](quorvel::hangout_screen::SpaceServices &s) { s.circles = &circles; });
    }
    ASSERT_TRUE(reader.room->send(QStringLiteral("Hi all, new here 🌱")));
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "welcome-first", reader.room.get(), welcome,
                  [&](quorvel::hangout_screen::HangoutScreen *p) {
                      EXPECT_TRUE(p->findChild<QWidget *>(QStringLiteral("space-welcome")));
                  },
                  [&](quorvel::hangout_screen::SpaceServices &s) { s.circles = &circles; });
}

// A voice space on a narrow window with two people in voice: the switch
// on the people, and on the chat with the strip over it.
TEST_F(SpaceScreensGallery, PeopleOrChat) {
    quorvel::VoicePorts ports;
    ports.carrier = [this] { return member.carrier; };
    ports.groups = [] { return std::vector<quorvel::SpaceGroup>{}; };
    ports.myName = [this] { return member.name; };
    ports.username = [] { return std::optional<QString>(); };
    ports.want = [](const QString &, bool) {};
    ports.wire = [](quorvel::HangoutRoom &) {};
    quorvel::SpaceHistory history;
    ports.history = &history;
    ports.friendOf = [](const QString &) { return std::optional<quorvel::SpaceFriend>(); };
    // The ports hold a pointer to the history, so the history is declared first and destroyed
    // after the service that uses it.
    quorvel::Voice voice(ports);
    quorvel::AppState settings;
    stelvane::testing::waitFor(voice.start(&settings));
    quorvel::VoiceChannel hall = quorvel::VoiceChannel::make(QStringLiteral("The potting shed"),
                                                             quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    RoomClient reader{QStringLiteral("Mo")};
    reader.connect(url);
    owner.enter(hall);
    reader.enter(hall);
    ASSERT_TRUE(roomUntil([&] { return !reader.room->people().empty(); }));
    // The owner's name heard before the first window opens, as the later
    // windows have it.
    ASSERT_TRUE(roomUntil([&] {
        const quorvel::HangoutPerson *p = reader.room->person(owner.id());
        return p && !p->name.isEmpty();
    }));
    // The spaces service tells of its rooms' changes; this room is the
    // reader's own, so its changes are passed on as the service would. The
    // greetings come over the live relay, so under load a name may land
    // between a window's picture and its turned one.
    const stelvane::testing::TurnedUnsteady live("greetings heard over the live relay land between the pictures");
    QObject::connect(reader.room.get(), &quorvel::HangoutRoom::changed, &voice, &quorvel::Voice::changed);
    // Voice presence is announced by hand for this room, with the owner and Bo in it. An empty
    // list sent the same way later clears it, which is why the strip pictures come after the
    // switch pictures.
    Q_EMIT member.carrier->looked({owner.id(), QString(32, QLatin1Char('b'))}, hall.room());
    for (const SpaceLook &look : kSpaceLooks)
        for (const char *view : {"people", "chat"})
            shootPage(look, view[0] == 'p' ? "switch-people" : "switch-chat", reader.room.get(), hall,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          auto *choice = p->findChild<brisomar::BrisomarSegmentedControl *>();
                          ASSERT_TRUE(choice);
                          // Segment 1 is the chat. For the people view nothing is clicked: the
                          // page opens on it, and the test waits for the owner's row instead.
                          if (view[0] == 'c')
                              QTest::mouseClick(choice->segment(1), Qt::LeftButton);
                          // The owner's row carries the name heard, not a stand-in
                          // (a link that dropped under load hears it again).
                          else
                              ASSERT_TRUE(roomUntil([&] {
                                  // Looked up anew in each round of the wait, because the person
                                  // may drop out and come back while the relay delivers; a missing
                                  // person or an empty name just means another round.
                                  const quorvel::HangoutPerson *them = reader.room->person(owner.id());
                                  const QString heard = them ? them->name : QString();
                                  if (heard.isEmpty())
                                      return false;
                                  // The row may show the long name cut short, so its first eight
                                  // characters are compared with the start of the name heard. The
                                  // length test keeps out short labels: an empty one would
                                  // otherwise match, since every string starts with the empty
                                  // string.
                                  for (QLabel *l : p->findChildren<QLabel *>())
                                      if (l->isVisibleTo(p) && l->parentWidget() &&
                                          l->parentWidget()->objectName() == QStringLiteral("space-who-is-talking") &&
                                          heard.startsWith(l->text().left(8)) && l->text().size() >= 8)
                                          return true;
                                  return false;
                              })) << "the owner's row never showed the name heard";
                      },
                      [&](quorvel::hangout_screen::SpaceServices &s) { s.voice = &voice; }, QSize(420, 640));
    // Nobody in voice, people here: the strip over the chat, plain and retro.
    Q_EMIT member.carrier->looked({}, hall.room());
    for (const SpaceLook &look : kSpaceLooks)
        for (const bool retro : {false, true})
            shootPage(look, retro ? "strip-dialup" : "strip", reader.room.get(), hall,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          if (!retro)
                              return;
                          auto *theme = p->window()->findChild<brisomar::BrisomarTheme *>();
                          ASSERT_TRUE(theme);
                          // The preset is set together with the platform and the look's own theme,
                          // so the retro strip is still taken in light and in dark.
                          theme->setAttrs({{QStringLiteral("platform"), QStringLiteral("desktop")},
                                           {QStringLiteral("theme"), QString::fromUtf8(look.theme)},
                                           {QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
                          QCoreApplication::processEvents();
                      },
                      [&](quorvel::hangout_screen::SpaceServices &s) { s.voice = &voice; });
}

// Under the bevelled retro chrome the chat is the dial-up transcript: its
// lines draw emoji in colour.
TEST_F(SpaceScreensGallery, DialupLinesWithEmoji) {
    fill();
    // The two widths get their own picture names, as shootPage leaves the size out of the file
    // name: 380 falls under the 500 mark and is narrow, 720 is wide.
    for (const SpaceLook &look : kSpaceLooks)
        for (const QSize size : {QSize(720, 640), QSize(380, 640)})
            shootPage(look, size.width() < 500 ? "dialup-narrow" : "dialup-wide", member.room.get(), space,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          ASSERT_TRUE(p->window()->findChild<brisomar::BrisomarTheme *>());
                          // The preset was handed to shootPage as a kept attribute, so it is
                          // already on when this runs and the chat must have changed to its
                          // dial-up form.
                          EXPECT_TRUE(p->chat() && p->chat()->dialupRoom());
                      },
                      {}, size,
                      {{QStringLiteral("platform"), QStringLiteral("desktop")},
                       {QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
}

// A reply whose quoted words were deleted for everyone no longer shows them;
// what the member says while the relay is out of reach is marked until it goes.
TEST_F(SpaceScreensGallery, DeletedQuoteAndNotSentYet) {
    const QString words = QStringLiteral("The shed key is under the blue pot");
    member.hear(owner.id(), stelvane::Json{{"t", "msg"},
                                           {"id", "q1"},
                                           {"x", stelvane::toStd(words)},
                                           {"at", QDateTime::currentMSecsSinceEpoch() - 60'000},
                                           {"n", stelvane::toStd(owner.name)}});
    const quorvel::HangoutMessage *quoted = member.message(QStringLiteral("q1"));
    ASSERT_NE(quoted, nullptr);
    // The reply is built from the quoted message while that message still exists; it carries a
    // copy of the words and the name, and that copy is what the deletion has to clear.
    ASSERT_TRUE(member.room->send(QStringLiteral("Thanks, got it"), {}, quorvel::SpaceReply::of(*quoted)));
    // The id is kept, not a pointer to the message: the room's list changes below, so the reply is
    // looked up again for each check.
    const QString replyId = member.room->messages().back().id;
    ASSERT_EQ(member.message(replyId)->reply->text, words);
    // The deletion comes from the sender of q1. Afterwards the message is gone, but the reply
    // still has its quote, with the name kept and the words emptied, so the page can tell whose
    // message it was.
    member.hear(owner.id(), stelvane::Json{{"t", "del"}, {"id", "q1"}});
    ASSERT_EQ(member.message(QStringLiteral("q1")), nullptr);
    ASSERT_TRUE(member.message(replyId)->reply);
    EXPECT_TRUE(member.message(replyId)->reply->text.isEmpty());
    EXPECT_EQ(member.message(replyId)->reply->name, owner.name);

    // The relay goes out of reach: the next message waits, and says so.
    stelvane::testing::waitFor(member.carrier->stop());
    // Sending still succeeds with the connection stopped; the message waits in the room. The reply
    // went out before the stop, so exactly one mark is expected on the page.
    ASSERT_TRUE(member.room->send(QStringLiteral("On the train, this goes when I'm back")));
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "deleted-quote-not-sent", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            auto *quote = p->findChild<QWidget *>(QStringLiteral("space-quote-q1"));
            ASSERT_NE(quote, nullptr) << look.name;
            QStringList shown;
            // The labels of the quote are joined into one string, so the two checks hold however
            // the quote divides its text among them.
            for (auto *l : quote->findChildren<QLabel *>())
                shown << l->text();
            const QString all = shown.join(u'|');
            EXPECT_TRUE(all.contains(QStringLiteral("Message deleted"))) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("shed key"))) << all.toStdString();
            const auto marks = p->findChildren<QLabel *>(QStringLiteral("space-not-sent"));
            ASSERT_EQ(marks.size(), 1) << look.name;
            EXPECT_EQ(marks.front()->text(), QStringLiteral("(not sent yet)"));
            EXPECT_TRUE(marks.front()->isVisibleTo(p)) << look.name;
        });
}

// The messages come first, as fill() counts on a room where nothing has been said; the poll and
// its pin then follow as the newest events in the member's chat.
TEST_F(SpaceScreensGallery, PollAndPin) {
    fill();
    pollAndPin();
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "poll-pinned", member.room.get(), space);
}

// The held word is in force from the start, but nothing has been said, so the first series still
// shows an empty room. The second needs a message in the owner's queue and therefore comes after
// the send.
TEST_F(SpaceScreensGallery, EmptyRoomAndHeldBar) {
    quorvel::AutomodRules rules;
    rules.held = {QStringLiteral("spoiler")};
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setAutomod(rules)));
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "page-empty", owner.room.get(), space);
    // The member's room has to know the rule before it speaks, and the owner's has to have the
    // message waiting before the pictures start. These are two deliveries over the relay, in
    // opposite directions.
    ASSERT_TRUE(roomUntil([&] { return member.room->automod().held == QStringList{"spoiler"}; }));
    ASSERT_TRUE(member.room->send(QStringLiteral("a spoiler about the marrow contest")));
    ASSERT_TRUE(roomUntil([&] { return owner.room->reviewable().size() == 1; }));
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "held-bar", owner.room.get(), space);
}

// The owner's Automod page, opened from the held bar: the levels to choose
// from above a long held message; then the page with nothing held.
TEST_F(SpaceScreensGallery, AutomodPageWithItsLevels) {
    quorvel::AutomodRules rules;
    rules.held = {QStringLiteral("spoiler")};
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setAutomod(rules)));
    ASSERT_TRUE(roomUntil([&] { return member.room->automod().held == QStringList{"spoiler"}; }));
    ASSERT_TRUE(member.room->send(QStringLiteral(
        "A spoiler about the marrow contest: the judges weighed every entry twice, and the winner from the "
        "Northern Allotments beat last year's record by almost a kilo, which nobody saw coming")));
    ASSERT_TRUE(roomUntil([&] { return owner.room->reviewable().size() == 1; }));
    // Opens the page the way a user would, by a click in the middle of the bar, so the pictures
    // also prove that the bar is visible and leads there.
    const auto openFromTheBar = [](quorvel::hangout_screen::HangoutScreen *p) {
        auto *bar = p->findChild<quorvel::hangout_screen::AutomodHeldBar *>();
        ASSERT_TRUE(bar && bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    };
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "automod-page", owner.room.get(), space, openFromTheBar, {}, QSize(720, 900));
    for (const SpaceLook &look : kSpaceLooks) {
        // This page is put up directly, not inside a chat page, so shootPage cannot be used and
        // its steps are repeated here in the same order: put, direction, size, show, settle, save.
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, QSize(720, 640)});
        client_gallery::HostedWindow hosted(&shot.state);
        // The member's room is given on purpose: someone who does not own the space must not be
        // offered the levels, which the check below confirms.
        auto *root = hosted.put(new quorvel::hangout_screen::SpaceAutomodScreen(member.room.get()));
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(QSize(720, 640));
        stelvane::view::showLaidOut(root);
        settleSpace(shot.clock);
        EXPECT_FALSE(root->findChild<QWidget *>(QStringLiteral("space-automod-levels"))) << "a member sets no level";
        shot.saveAndClose(root, QStringLiteral("space-automod-member-%1").arg(look.name).toUtf8().constData());
    }
}

// The pointer resting on the owner's message: the hover bar over its top
// corner. Then the reader far up the chat with two new messages below: the
// arrow and its count.
TEST_F(SpaceScreensGallery, HoverBarAndJumpToLatest) {
    fill();
    // The rows are a second apart, starting ten minutes ago: row 0 lies 600 seconds back, row 23
    // lies 577 back. Row 20, which the pointer rests on, is therefore among the newest messages.
    for (int i = 0; i < 24; ++i)
        member.hear(owner.id(), stelvane::Json{{"t", "msg"},
                                               {"id", stelvane::toStd(QStringLiteral("more%1").arg(i))},
                                               {"x", stelvane::toStd(QStringLiteral("Row %1 of the seed swap list").arg(i))},
                                               {"at", QDateTime::currentMSecsSinceEpoch() - 600'000 + i * 1000},
                                               {"n", stelvane::toStd(owner.name)}});
    const auto rest = [](quorvel::hangout_screen::HangoutScreen *p, const QString &text) {
        ASSERT_TRUE(p->chat());
        for (quorvel::EmojiWords *w : p->findChildren<quorvel::EmojiWords *>())
            if (w->text() == text && w->isVisible()) {
                // The move goes straight to the words of the message, with the matching screen
                // position, so it does not depend on where the real pointer is. After the first
                // visible match the search stops.
                QMouseEvent move(QEvent::MouseMove, QPointF(8, 4), QPointF(w->mapToGlobal(QPoint(8, 4))),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
                QApplication::sendEvent(w, &move);
                break;
            }
    };
    for (const SpaceLook &look : kSpaceLooks) {
        shootPage(look, "hover-bar", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            rest(p, QStringLiteral("Row 20 of the seed swap list"));
            stelvane::FakeClock *clock = dynamic_cast<stelvane::FakeClock *>(&stelvane::Clock::instance());
            ASSERT_TRUE(clock);
            // The bar appears only after the pointer has rested for a while. Adding 600 to the
            // fake clock has to be enough, as the bar is checked on the next line, before
            // shootPage settles the page again.
            clock->advance(600);
            EXPECT_TRUE(p->chat()->hoverLayer()->barShown()) << look.name;
        });
        shootPage(look, "hover-bar-own", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            rest(p, QStringLiteral("Coming at ten 😀"));
            dynamic_cast<stelvane::FakeClock &>(stelvane::Clock::instance()).advance(600);
            EXPECT_TRUE(p->chat()->hoverLayer()->barShown()) << look.name;
        });
    }
    // The late messages come after every look of the bars above, so each
    // of their looks shows the same chat.
    for (const SpaceLook &look : kSpaceLooks) {
        shootPage(look, "jump-latest", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            auto *area = p->chat()->findChild<QScrollArea *>(QStringLiteral("space-messages"));
            // Scrolling to the top comes before the new messages. A reader at the foot of the chat
            // would have nothing below to jump to, and no count would show.
            area->verticalScrollBar()->setValue(0);
            // The room is shared by the looks, so the look's name goes into the ids, as in
            // latedark-2x-1; repeated ids would not stand for new messages. The added i keeps the
            // two in order.
            for (int i = 0; i < 2; ++i)
                member.hear(owner.id(), stelvane::Json{{"t", "msg"},
                                                       {"id", stelvane::toStd(QStringLiteral("late%1-%2").arg(look.name).arg(i))},
                                                       {"x", "Just now"},
                                                       {"at", QDateTime::currentMSecsSinceEpoch() + i},
                                                       {"n", stelvane::toStd(owner.name)}});
        });
    }
}

// A long chat with its rail over the list's end edge, and at its foot a
// message whose file did not go up; then a person's card from their name.
TEST_F(SpaceScreensGallery, RailGoingLineAndPersonCard) {
    fill();
    // Every third message, from i = 0, is Bo's and the rest are the owner's: 8 and 16 of the 24.
    // Trays are counted from 1, so the last is tray 24. The number makes the list long enough for
    // the rail to show.
    for (int i = 0; i < 24; ++i)
        member.hear(i % 3 ? owner.id() : QString(32, QLatin1Char('b')),
                    stelvane::Json{{"t", "msg"},
                                   {"id", stelvane::toStd(QStringLiteral("seed%1").arg(i))},
                                   {"x", stelvane::toStd(QStringLiteral("Seed swap, tray %1 is spoken for").arg(i + 1))},
                                   {"at", QDateTime::currentMSecsSinceEpoch() - 600'000 + i * 1000},
                                   {"n", i % 3 ? stelvane::toStd(owner.name) : "Bo"}});
    // The last of them mentions the member: the mention in the accent.
    member.hear(owner.id(), stelvane::Json{{"t", "msg"},
                                           {"id", "seed-ask"},
                                           {"x", "@Mo can you bring the spare trays?"},
                                           {"mn", stelvane::Json::array({stelvane::Json::array({0, 3, stelvane::toStd(member.id())})})},
                                           {"at", QDateTime::currentMSecsSinceEpoch() - 500'000},
                                           {"n", stelvane::toStd(owner.name)}});
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/seed-catalogue-spring-and-summer.pdf");
    stelvane::testing::writeFile(path, QByteArray(2048, 'x'));
    auto files = std::make_shared<quorvel::spaces_testing::FakeChatFiles>();
    // The store turns this file away by its name, so the upload fails every time and leaves its
    // line at the foot of the chat. The wait below makes sure it has failed before the first
    // picture.
    files->refuse = {QStringLiteral("seed-catalogue-spring-and-summer.pdf")};
    quorvel::HangoutRoom::FilesPost post;
    post.text = QStringLiteral("The seed catalogue, as promised");
    auto out = member.room->sendFiles({{false, path}}, files, post);
    ASSERT_TRUE(out);
    ASSERT_TRUE(roomUntil([&] { return out->failed(); }));
    // The page is given the same store that refused the file, shared by pointer and captured by
    // value, so it stays alive as long as a page still asks for it.
    const auto withFiles = [files](quorvel::hangout_screen::SpaceServices &s) {
        s.files = [files]() -> std::shared_ptr<quorvel::FilesStore> { return files; };
    };
    for (const SpaceLook &look : kSpaceLooks) {
        shootPage(look, "rail-going", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            EXPECT_TRUE(p->chat()->rail()->railShown()) << look.name;
            EXPECT_TRUE(p->chat()->findChild<quorvel::hangout_screen::SpaceGoing *>()) << look.name;
        }, withFiles);
        shootPage(look, "person-card", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            p->chat()->openPerson(owner.id());
        }, withFiles);
    }
}

// The console's Chat tab of a room pane, in the console's own look.
TEST_F(SpaceScreensGallery, ConsoleChatTab) {
    fill();
    for (const testing::ShotLook &look : {testing::ShotLook{QStringLiteral("dark"), 2, 100, false, {1100, 700}},
                                 testing::ShotLook{QStringLiteral("light"), 2, 100, false, {1100, 700}},
                                 testing::ShotLook{QStringLiteral("dark"), 2, 150, true, {1100, 700}}}) {
        testing::AppShot ui(look);
        HostedScreens screens;
        // The console asks this factory for the chat of whatever room it shows. A room of another
        // kind fails the cast and yields no widget.
        screens.chat = [](SpaceRoom *room) -> QWidget * {
            auto *held = qobject_cast<VoiceSpaceRoom *>(room);
            return held ? new quorvel::hangout_screen::HangoutChat({}, held->hangout(), 0) : nullptr;
        };
        RoomAdmin::Shape shape;
        shape.room = spaceRoomOf(member.room.get());
        shape.icon = stelvane::icons::lucide::messageSquare;
        shape.color = QColor(0x4f5bd5);
        shape.subtitle = QStringLiteral("Text space");
        auto *admin = new RoomAdmin(shape, screens);
        // The tab is chosen before the pane is shown, so the chat is part of the first layout. The
        // check that follows proves that the factory was really called.
        admin->setTab(QStringLiteral("chat"));
        ui.put(admin);
        ui.show();
        ASSERT_TRUE(admin->findChild<quorvel::hangout_screen::HangoutChat *>());
        ui.save("space-console-chat");
    }
}

// A message's sheet, headed by the eleven reactions (the user's own heart
// marked), over the page it opens from.
TEST_F(SpaceScreensGallery, MessageMenuReactions) {
    fill();
    // Reacted once: a second press of the heart would take it back, and
    // every look shows the same chat.
    const quorvel::HangoutMessage said = member.room->messages().back();
    ASSERT_TRUE(member.room->react(said, QStringLiteral("❤️")));
    QCoreApplication::processEvents();
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "message-menu", member.room.get(), space, [&](quorvel::hangout_screen::HangoutScreen *p) {
            ASSERT_TRUE(p->chat());
            // The message's sheet over the page: the reactions and the choices.
            auto *row = qobject_cast<quorvel::hangout_screen::SpaceRow *>(p->chat()->rowOf(said.id));
            // rowOf() gives back a more general widget; a null result here means the message has
            // no row in the chat or a row of another kind. openMenu() has to report that the sheet
            // opened.
            ASSERT_TRUE(row);
            ASSERT_TRUE(row->openMenu());
        });
}

// The new-poll page over the owner's space: just opened, and filled with a
// long question, ten answers and several choices allowed.
TEST_F(SpaceScreensGallery, NewPollPage) {
    const QString question = QStringLiteral("Which day suits the whole allotment society best for the autumn "
                                            "clean-up, the bonfire and the shared soup afterwards?");
    for (const bool filled : {false, true})
        for (const SpaceLook &look : kSpaceLooks)
            shootPage(look, filled ? "new-poll-filled" : "new-poll-empty", owner.room.get(), space,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          // A new poll page is made for each shot and pushed over the chat page,
                          // so what was typed for one look does not carry over to the next.
                          // Nothing is sent, and the room stays empty.
                          auto *poll = new quorvel::hangout_screen::NewPollScreen(owner.room.get());
                          quorvel::kit::common::push(p, poll);
                          if (!filled)
                              return;
                          poll->question()->handle().setValue(question);
                          // The page opens with two answers, so the count starts at 2: eight calls
                          // bring it to ten, and the loop after it can fill indexes 0 to 9. The
                          // second answer is the long one, the others read Day 1, Day 3 and so on
                          // to Day 10.
                          for (int i = 2; i < 10; ++i)
                              poll->addAnswer();
                          for (int i = 0; i < 10; ++i)
                              poll->answers()[i]->handle().setValue(
                                  i == 1 ? QStringLiteral("Saturday the eleventh, in the morning before the market "
                                                          "opens, with tea")
                                         : QStringLiteral("Day %1").arg(i + 1));
                          poll->setMulti(true);
                      },
                      {}, filled ? QSize(720, 1320) : QSize(720, 640));
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A space carried by text: "People by text" in the header, with its focus ring.
TEST_F(SpaceScreensGallery, TextedSpaceHeader) {
    // The room is left empty, as the header is the subject. The page is told through its services
    // that the space is carried by text; the people page behind the button is never opened, so its
    // maker may return null.
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(
            look, QStringLiteral("texted"), member.room.get(), space,
            [](quorvel::hangout_screen::HangoutScreen *page) {
                // The focus is given with the Tab reason, as if from the keyboard, because the
                // focus ring is to be in the picture.
                if (auto *b = page->findChild<QWidget *>(QStringLiteral("space-texted-people")))
                    b->setFocus(Qt::TabFocusReason);
            },
            [](quorvel::hangout_screen::SpaceServices &s) {
                s.textedSpace = [](const quorvel::VoiceChannel &) { return true; };
                s.textedPeople = [](const quorvel::VoiceChannel &) -> QWidget * { return nullptr; };
            });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Replies heard in the thread of the owner's welcome: Bo's, two of the
// member's in a run, a long one and one in Arabic.
void fillThread(RoomClient &member, const QString root, const QString owner) {
    const qint64 t = QDateTime(QDate::currentDate(), QTime(9, 30)).toMSecsSinceEpoch();
    const qint64 minute = 60'000;
    struct Said {
        QString from, name, text;
        qint64 at;
    };
    const QString bo = QString(32, QLatin1Char('b'));
    const Said said[] = {
        {bo, QStringLiteral("Bo"), QStringLiteral("Is the stall under the oak again?"), t},
        {owner, QString(), QStringLiteral("Yes, same place as last year."), t + minute},
        {owner, QString(), QStringLiteral("Bring a chair if you want to sit."), t + 2 * minute},
        {bo, QStringLiteral("Bo"),
         QStringLiteral("Then I'll bring the long folding table from the shed as well, the one with the wobbly leg "
                        "that we fixed with string in April, so there is room for the jam jars."),
         t + 9 * minute},
        {QString(32, QLatin1Char('c')), QStringLiteral("نور"), QStringLiteral("سأحضر الكعك أيضا"), t + 12 * minute},
    };
    // The replies are numbered r1 to r5, apart from the g ids of fill(), and "th" holds the id of
    // the message they answer, which is what puts them into its thread.
    int n = 0;
    for (const Said &m : said) {
        stelvane::Json j{{"t", "msg"},
                         {"id", stelvane::toStd(QStringLiteral("r%1").arg(++n))},
                         {"x", stelvane::toStd(m.text)},
                         {"at", m.at},
                         {"th", stelvane::toStd(root)}};
        // The two replies with an empty name are sent without the "n" field altogether, so the
        // room has to name their sender, the owner, from what it already knows.
        if (!m.name.isEmpty())
            j["n"] = stelvane::toStd(m.name);
        member.hear(m.from, j);
    }
}

// A thread beside the chat in a wide window and as its own page in a narrow
// one, with its card in the chat; and a thread with no replies yet.
TEST_F(SpaceScreensGallery, ThreadBesideAndAsAPage) {
    fill();
    const quorvel::HangoutMessage *welcome = member.message(QStringLiteral("g2"));
    ASSERT_TRUE(welcome);
    // The id is passed by value. That matters, as the pointer leads into the room's own list, and
    // the replies heard inside the call change that list.
    fillThread(member, welcome->id, owner.id());
    ASSERT_TRUE(roomUntil([&] { return member.room->threadOf(QStringLiteral("g2")).size() == 5; }));
    // Both messages are copied after the replies have arrived, so they stay usable through all the
    // shots. The long line, g4, got no replies and serves as the empty thread.
    const quorvel::HangoutMessage root = *member.message(QStringLiteral("g2"));
    const quorvel::HangoutMessage empty = *member.message(QStringLiteral("g4"));
    for (const SpaceLook &look : kSpaceLooks) {
        // Builds the callback for one shot. The message is captured by value because the returned
        // function runs later, inside shootPage, when the parameter it came from is gone.
        auto open = [&](const quorvel::HangoutMessage &m, bool write) {
            return [&, m, write](quorvel::hangout_screen::HangoutScreen *p) {
                ASSERT_TRUE(p->chat());
                p->chat()->openThread(m, write);
            };
        };
        // The window's width decides the form: at 1100 the thread stands beside the chat, at 420
        // it takes the page.
        shootPage(look, "thread-beside", member.room.get(), space, open(root, true), {}, QSize(1100, 700));
        shootPage(look, "thread-empty-beside", member.room.get(), space, open(empty, false), {}, QSize(1100, 700));
        shootPage(look, "thread-page", member.room.get(), space, open(root, false), {}, QSize(420, 700));
        // The card under the welcome, its pane closed; its focus ring.
        shootPage(look, "thread-card", member.room.get(), space, [](quorvel::hangout_screen::HangoutScreen *p) {
            if (auto *card = p->findChild<quorvel::conversation::ThreadLine *>(QStringLiteral("thread-line-g2")))
                card->setFocus(Qt::TabFocusReason);
        });
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A blended space's header with its badge; the marks and badges at their
// sizes, live and not, and the headings of a blend's members.
TEST_F(SpaceScreensGallery, BlendMarks) {
    const stelvane::testing::ShotException spillPlaceholders(stelvane::testing::ShotRule::spill,
        "by design: the placeholder chat stands from the bottom up, as a chat scrolled to its end, its first placeholders running off the top", 3, "SkeletonChat#space-connecting-chat");
    // A copy is marked as blended, so the fixture's space stays as it was. The shots use no room,
    // since only the header matters, and the connecting placeholders fill the rest.
    quorvel::VoiceChannel blended = space;
    blended.blended = true;
    for (const SpaceLook &look : kSpaceLooks)
        shootPage(look, "blend-header", nullptr, blended);
    for (const testing::ShotLook &look : {testing::ShotLook{QStringLiteral("light"), 2, 100, false, {560, 300}},
                                          testing::ShotLook{QStringLiteral("dark"), 2, 150, true, {560, 300}}}) {
        testing::AppShot ui(look);
        auto *sheet = new QWidget;
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(16, 16, 16, 16);
        auto *badges = new QHBoxLayout;
        // The second argument is true for the sizes 40 and 18, which puts live and other badges
        // side by side in one row. Comparing doubles with == is exact here, as the values are the
        // same literals.
        for (double size : {52.0, 40.0, 36.0, 32.0, 28.0, 18.0})
            badges->addWidget(new quorvel::hangout_screen::BlendBadge(size, size == 40.0 || size == 18.0));
        badges->addStretch(1);
        column->addLayout(badges);
        auto *marks = new QHBoxLayout;
        for (double size : {64.0, 40.0, 18.0, 16.0})
            marks->addWidget(new quorvel::hangout_screen::BlendMark(size));
        marks->addStretch(1);
        column->addLayout(marks);
        quorvel::BlendTag tea{QStringLiteral("c1"), QStringLiteral("Tea club"), QStringLiteral("teal")};
        column->addWidget(new quorvel::hangout_screen::BlendCircleHeading(tea, 12, new QLabel(tea.name)));
        // Without a tag the heading has no circle to name, so the pictures hold both forms: one
        // with a tag and its label, one with a count alone.
        column->addWidget(new quorvel::hangout_screen::BlendCircleHeading(std::nullopt, 3));
        column->addStretch(1);
        ui.put(sheet);
        ui.show();
        ui.save(look.theme == QStringLiteral("light") ? "space-blend-marks-light" : "space-blend-marks-dark-150-rtl");
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The description page over the owner's space, with a long description and
// with none; its field focused.
TEST_F(SpaceScreensGallery, AboutPage) {
    for (const QString &about : {QStringLiteral("Tea, cake and the allotment's news every Saturday morning from nine "
                                                "under the old oak by the gate; bring your own cup and a folding chair."),
                                 QString()}) {
        // The room keeps its description between the rounds, so the empty one is set explicitly to
        // clear the long text, and each change is waited for before the looks are taken.
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setAbout(about)));
        for (const SpaceLook &look : kSpaceLooks)
            shootPage(look, about.isEmpty() ? "about-empty" : "about-long", owner.room.get(), space,
                      [&](quorvel::hangout_screen::HangoutScreen *p) {
                          // The editor is opened through the same call for both texts and has to
                          // report success; shootPage then lets it settle over the chat page
                          // before saving.
                          ASSERT_TRUE(quorvel::hangout_screen::editSpaceAbout(p, owner.room.get()));
                      });
    }
}

} // namespace
} // namespace stelvane::admin
