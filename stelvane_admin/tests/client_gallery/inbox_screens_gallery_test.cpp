// The outside-network chat screens through the client's real root: a group
// chat as flat lines, a chat with one person as bubbles, the composer while
// replying, editing and with files, with its emoji and sticker sheets open
// and recording, the message menu, and an empty chat, in
// light and dark, at 2x, at 150 % text and right to left, with long and
// empty content (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_screens/tests/conversation_composer/composer_fakes.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/telegram/telegram.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "stelvane_view/chat_selection.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_threads.h"
#include "quorvel_screens/inbox/inbox_list_network.h"
#include "quorvel_screens/inbox/linked_chats.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_screens/inbox/network_card.h"
#include "quorvel_screens/inbox/workspace_bar.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "quorvel_screens/tests/inbox/texted_fixture.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::InboxChat;
using quorvel::InboxMedia;
using quorvel::InboxMessage;
using quorvel::InboxReaction;
using quorvel::inbox_screens_testing::ChatFake;
using quorvel::inbox_screens_testing::chatMessage;

// The settings one picture is drawn with: InboxRoot hands them to the shot base, and the tests end
// the picture's file name with the look's name. Two looks with the same name would therefore save
// over each other.
struct InboxLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// The order and the number of looks matter further down. The single empty pages use entry 0, the
// plug-in pictures use entries 0 and 3, and galleryWorkspaceScript holds four pin lists, one for
// each look here. WorkspaceChannelsPage counts the array itself. A look added or moved here needs
// those places looked at too.
const InboxLook kInboxLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

// Runs the screens forward by 30 steps of 16 ms, 480 ms on the fake clock. In each step the clock
// moves first, then the frames, then Qt's posted events, so what one step posts or starts is
// picked up by the next. The clock is the fake one, so work that finishes in its own time is
// waited for with pumpUntil or waitFor instead.
void settleInbox(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Ties the shot base to this gallery's looks and to settleInbox. The tests declare it after the
// fakes, stores and services its screen points at: locals go in reverse order, so the root is
// destroyed while those are still alive. Keep that order in new blocks.
struct InboxRoot : client_gallery::AppRootShot {
    InboxRoot(const InboxLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleInbox, 2) {}
};

// A picture file for the media items.
QString pictureFile(const QTemporaryDir &dir, const QString &name, QSize size, QColor colour) {
    // QImage leaves the pixels of a new image unset, so the fill on the next line is what gives
    // the picture a defined background.
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 8));
    // The white line joins two corners, so a view that crops or stretches the picture shows it:
    // the line's ends are cut off or its slope changes.
    p.drawLine(0, 0, size.width(), size.height());
    // The painter has to let go of the image before it is saved, so that all it drew is in the
    // pixels.
    p.end();
    const QString path = dir.filePath(name);
    // The format follows from the ending of the name. The tests call this again for each look with
    // the same folder and names, so a later call writes over the earlier file and the path stays
    // the same.
    img.save(path);
    return path;
}

// Puts the chat on "bluesky"; a test that needs another network sets it afterwards, as
// LinkedGallery does. The id is also the key under which the tests file the chat's messages in the
// fake, so the two must agree.
InboxChat inboxChat(const QString &id, const QString &title, bool group) {
    InboxChat c;
    c.network = QStringLiteral("bluesky");
    c.id = id;
    c.title = title;
    c.group = group;
    return c;
}

// A group thread with one message for each state worth a picture. Times are counted back from now,
// so the thread spans a day's turn whenever the test runs: the first entry is a day old, the rest
// lie within the last 50 minutes. The list is in time order but for the three thread replies,
// which are added late though their times fall between g2 and g3.
QList<InboxMessage> groupMessages(const QTemporaryDir &dir) {
    const QDateTime now = QDateTime::currentDateTime();
    QList<InboxMessage> out;
    InboxMessage joined = chatMessage("e1", "Bo Lindqvist-Hargreaves joined the group", now.addDays(-1), false);
    // Marks a line about the chat itself, which is why no sender is passed for it.
    joined.event = true;
    out << joined;
    out << chatMessage("g1", "Who's bringing the tent for Saturday?", now.addSecs(-3000), false, "ann", "Ann");
    // Much hangs on this message. It follows g1 by 50 seconds from the same sender, so the two
    // form a run; g4 quotes it; t0 to t2 are its thread; and the tests look it up by its id, both
    // as the root of the thread view and in the widget name "thread-line-g2". Change the id in all
    // those places together.
    InboxMessage poles = chatMessage("g2", "I have poles but no pegs.", now.addSecs(-2950), false, "ann", "Ann");
    poles.reactions = {InboxReaction{QStringLiteral("👍"), 2, true}, InboxReaction{QStringLiteral("😂"), 1, false}};
    out << poles;
    // Long in both its text and its sender's name. The name is the one that crowds the time on a
    // flat line, which the width checks in the first test depend on.
    InboxMessage longOne = chatMessage(
        "g3",
        "Pegs are in my car, along with the spare stove, the gas, two head torches and the map of the whole valley "
        "with the new path marked in pencil — bring your own mug this time, please.",
        now.addSecs(-1800), false, "bo", "Bo Lindqvist-Hargreaves-Montgomery the Third");
    longOne.edited = true;
    // The wording before the edit, kept beside the edited mark so that the message has an earlier
    // version to offer.
    longOne.versions = {QStringLiteral("Pegs are in my car.")};
    out << longOne;
    InboxMessage quoted = chatMessage("g4", "Perfect, thanks @ann!", now.addSecs(-600), true);
    // A reply carries the id of what it answers as well as its own copy of the name and words. The
    // copy is typed out here, so a change to g2's text has to be made in the quote too.
    quoted.replyTo = QStringLiteral("g2");
    quoted.quoteFrom = QStringLiteral("Ann");
    quoted.quoteText = QStringLiteral("I have poles but no pegs.");
    quoted.from = QStringLiteral("me-1");
    out << quoted;
    InboxMessage carded = chatMessage("g4c", "Build finished", now.addSecs(-500), false, "ci", "Build bot");
    quorvel::InboxCard card;
    card.color = 0xFF2EB67D;
    card.author = QStringLiteral("ci.example.com");
    card.title = QStringLiteral("Nightly build #482 passed — every test of the whole tree, with the long ones too");
    card.link = QStringLiteral("https://ci.example.com/482");
    card.text = QStringLiteral("All 1,204 tests passed in 14 min.");
    // Two short fields and then one that isn't marked short, so the card is pictured with both
    // kinds. The notes hold literal tags: if they show as typed, the value was drawn as plain
    // text; if "No" turns bold, it was read as markup.
    quorvel::InboxCardField branch, took, notes;
    branch.title = QStringLiteral("Branch");
    branch.value = QStringLiteral("main");
    branch.isShort = true;
    took.title = QStringLiteral("Took");
    took.value = QStringLiteral("14 min");
    took.isShort = true;
    notes.title = QStringLiteral("Notes");
    notes.value = QStringLiteral("<b>No</b> flaky tests this time.");
    card.fields = {branch, took, notes};
    // One button leads to a web address, the other to an address with a scheme of the app's own,
    // so both kinds stand side by side in the picture.
    card.buttons = {quorvel::InboxCardButton{QStringLiteral("Open build"), QStringLiteral("https://ci.example.com/482")},
                    quorvel::InboxCardButton{QStringLiteral("Stop task"), QStringLiteral("stelvane-claude:stop/1")}};
    card.footer = QStringLiteral("CI");
    card.at = now.addSecs(-500);
    carded.cards = {card};
    carded.cardsOnly = true;
    out << carded;
    // The replies under g2, at 2900, 2500 and 2100 seconds ago. The middle one (i == 1) is the
    // user's own and the last (i == 2) has the long text. They come after g4c in the list, so a
    // view that relied on list order and not on time or thread would put them in the wrong place.
    for (int i = 0; i < 3; ++i) {
        // The bytes behind constData() belong to a temporary, which lives until the end of this
        // whole statement, so the pointer is good for as long as the call runs.
        InboxMessage reply = chatMessage(QStringLiteral("t%1").arg(i).toUtf8().constData(),
                                         i == 2 ? "Mine are in the blue bag, under the long poles and the spare rope."
                                                : "I can bring some.",
                                         now.addSecs(-2900 + i * 400), i == 1, "bo", "Bo");
        // Makes the message a reply in g2's thread; without it the three would be ordinary lines
        // of the group.
        reply.thread = QStringLiteral("g2");
        out << reply;
    }
    InboxMessage file = chatMessage("g5", "", now.addSecs(-300), false, "ann", "Ann");
    // A file known only by kind, name and size. It has no path, so the line has to be drawn
    // without the file being on the disk.
    InboxMedia pdf;
    pdf.kind = QStringLiteral("file");
    pdf.name = QStringLiteral("route-and-kit-list-for-the-weekend.pdf");
    pdf.size = 2'000'000;
    file.media = {pdf};
    out << file;
    InboxMessage photo = chatMessage("g6", "The view from the top", now.addSecs(-200), false, "ann", "Ann");
    InboxMedia pic;
    pic.kind = QStringLiteral("photo");
    // The stated size is larger than the file written below, 3000 by 1000 against 600 by 200, but
    // both are three to one, so the picture fits the space worked out from the stated size without
    // being stretched.
    pic.width = 3000;
    pic.height = 1000;
    pic.path = pictureFile(dir, QStringLiteral("wide.png"), {600, 200}, QColor(0x3a, 0x7b, 0xd5));
    photo.media = {pic};
    out << photo;
    // The last two messages are the user's own in the two states before a message counts as sent:
    // one failed, one still going out. The second is dated now, which makes it the newest line of
    // the thread.
    InboxMessage failed = chatMessage("g7", "See you at nine", now.addSecs(-60), true);
    failed.state = QStringLiteral("failed");
    out << failed;
    InboxMessage sending = chatMessage("g8", "Leaving now", now, true);
    sending.state = QStringLiteral("sending");
    out << sending;
    return out;
}

// A chat with one other person, in time order: two lines from yesterday, then today's. No sender
// is passed for the incoming ones, as there is just one person they can be from. Tests reach into
// this list by id (p3 to reply to and open the menu on, p5 to edit) and by the first words of p3
// and p4.
QList<InboxMessage> pairMessages(const QTemporaryDir &dir) {
    const QDateTime now = QDateTime::currentDateTime();
    QList<InboxMessage> out;
    out << chatMessage("p1", "Are we still on for the ferry tomorrow?", now.addDays(-1), false);
    out << chatMessage("p2", "Yes! Nine sharp at the pier.", now.addDays(-1).addSecs(60), true);
    // WordsSelectedAcrossBubbles finds this message by "Great." and the next by "And the spare",
    // and takes a line break in the selected text as proof that both were covered. Keep those
    // first words, and keep line breaks out of both texts.
    InboxMessage q = chatMessage("p3", "Great. I'll bring the thermos, the map and the sandwiches — unless the weather turns.",
                                 now.addSecs(-900), false);
    q.reactions = {InboxReaction{QStringLiteral("❤️"), 1, true}};
    out << q;
    InboxMessage came = chatMessage("p4", "And the spare jumper you left last time.", now.addSecs(-880), false);
    came.via = QStringLiteral("telegram"); // came by another way: its mark leads the status row
    out << came;
    // The user's own, quoted and edited at once. The edit step of the first test opens this one,
    // so it has to stay an outgoing message.
    InboxMessage reply = chatMessage("p5", "Perfect 👍", now.addSecs(-120), true);
    reply.replyTo = QStringLiteral("p3");
    reply.quoteFrom = QStringLiteral("Ann");
    // Taken from p3 itself, so the quote can't drift from the message it answers.
    reply.quoteText = q.text;
    reply.edited = true;
    out << reply;
    InboxMessage sticker = chatMessage("p6", "", now.addSecs(-60), false);
    InboxMedia st;
    // No text, just the sticker. As with the wide photo, the stated size and the file differ (512
    // against 256 a side) but have the same shape.
    st.kind = QStringLiteral("sticker");
    st.width = 512;
    st.height = 512;
    st.path = pictureFile(dir, QStringLiteral("sticker.png"), {256, 256}, QColor(0xf0, 0xa0, 0x30));
    sticker.media = {st};
    out << sticker;
    InboxMessage failed = chatMessage("p7", "Running late", now, true);
    failed.state = QStringLiteral("failed");
    out << failed;
    return out;
}

// Goes through the chat screens once for each look. Every picture or group of pictures has a block
// of its own, with its own fake network and root, so nothing set on one screen, such as a reply or
// the theme preset, reaches the next. A failed ASSERT leaves the whole test, so the looks still to
// come are then not pictured.
TEST(InboxScreensGallery, GroupPairComposerMenuAndEmpty) {
    QTemporaryDir dir;
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        // Kept outside the blocks because the screens get a pointer to it through their services;
        // it has to outlive each of them within this look.
        quorvel::conversation::ScrollMemory memory;
        {
            ChatFake net;
            net.members = true; // the header's "Members" beside a long name
            const InboxChat c = inboxChat(QStringLiteral("g"), QStringLiteral("Weekend hikers of the northern valley trail"), true);
            net.chatList = {c};
            // Filed under the chat's id, which is also what the screen is opened with.
            net.messages[c.id] = groupMessages(dir);
            // The user's own lines wear the profile's name.
            quorvel::MemoryMeStore profileStore;
            // Declared after the store it is given a pointer to, and before the root, so the store
            // outlives the profile and the profile outlives the screen that shows its name.
            quorvel::Me me;
            profileStore.set(QStringLiteral("me_username"), QStringLiteral("mara"));
            me.start(&profileStore, nullptr, [] { return nullptr; }, [](bool) {});
            me.setProfile(QStringLiteral("Mara Quill"));
            quorvel::inbox_screens::InboxScreenServices s;
            s.memory = &memory;
            s.me = &me;
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
            InboxRoot g(look, {520, 820}, screen);
            // The messages arrive some time after the screen is made. The picture waits for
            // loaded() so that it shows the thread and not the screen while loading, and the
            // settling after it lets the layout come to rest.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-group-%1").arg(suffix));
            // The oldest lines: Ann's run of two, its chips under the second.
            screen->list()->scrollBy(100000);
            // The jump is far longer than the thread, so the list stands at its oldest end. g2 is
            // among those lines, and the checks below look for its thread line there.
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-group-oldest-%1").arg(suffix));
            // The day's heading grows with the text size as the thread's
            // line does, both of the smallest size.
            QWidget *trail = screen->findChild<QWidget *>(QStringLiteral("thread-line-g2"));
            // Stops here if the line isn't there, since the next step reads a label inside it.
            ASSERT_NE(trail, nullptr);
            // QFontInfo tells the size the font is really drawn at. The font's own pixelSize() is
            // -1 when its size was set in points, which would make the comparison say nothing.
            const int trailPx = QFontInfo(trail->findChild<QLabel *>()->font()).pixelSize();
            for (QWidget *turn : screen->findChildren<QWidget *>(QStringLiteral("day-turn")))
                if (QLabel *words = turn->findChild<QLabel *>()) {
                    // The two sizes are compared with each other and not with a fixed number, so
                    // the same check holds at 100 % and at 150 % text.
                    EXPECT_EQ(QFontInfo(words->font()).pixelSize(), trailPx) << suffix.toStdString();
                }
            // Beside a name too long for its row, the time stays whole.
            for (QLabel *time : screen->findChildren<QLabel *>(QStringLiteral("flat-line-time")))
                if (time->isVisibleTo(screen)) {
                    // Two ways a time can be cut short are checked: the text itself ending in an
                    // ellipsis, and, on the next line, a label narrower than its text needs.
                    // Labels that are hidden on the screen are passed over, as their width says
                    // nothing.
                    EXPECT_FALSE(time->text().endsWith(QChar(0x2026))) << suffix.toStdString() << ": " << time->text().toStdString();
                    EXPECT_GE(time->width(), time->sizeHint().width()) << suffix.toStdString();
                }
        }
        {
            ChatFake net;
            const InboxChat c = inboxChat(QStringLiteral("g"), QStringLiteral("Weekend hikers"), true);
            net.chatList = {c};
            net.messages[c.id] = groupMessages(dir);
            InboxMessage root;
            // Picks the thread's root out of the messages the fake will serve, so the view is
            // given the very message, reactions and all, that t0 to t2 name as their thread.
            for (const InboxMessage &m : net.messages[c.id])
                if (m.id == QLatin1String("g2"))
                    root = m;
            auto *view = new quorvel::inbox_screens::InboxThreadView(
                quorvel::inbox_screens::ThreadInputs{&net, c.id, root, c.title, true, false}, {});
            InboxRoot g(look, {420, 640}, view);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-thread-%1").arg(suffix));
        }
        {
            ChatFake net;
            const InboxChat c = inboxChat(QStringLiteral("p"), QStringLiteral("Ann"), false);
            net.chatList = {c};
            net.messages[c.id] = pairMessages(dir);
            quorvel::inbox_screens::InboxScreenServices s;
            s.memory = &memory;
            // The first path is a picture written here; the second is just a name, with no file
            // made for it. Its length is what matters for the picture of the composer's files.
            const QStringList picked{pictureFile(dir, QStringLiteral("beach.png"), {64, 64}, Qt::darkCyan),
                                     dir.filePath(QStringLiteral("tide-times-for-the-whole-month.pdf"))};
            // Answers in place of a file dialog, which would wait for a person. The list is
            // captured by value, and a coroutine reads its captures through the lambda object, so
            // the lambda has to live until the task has ended.
            s.files.pickFiles = [picked](int) -> QCoro::Task<std::optional<QStringList>> { co_return picked; };
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
            InboxRoot g(look, {480, 820}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-pair-%1").arg(suffix));
            // Replying, with two files.
            screen->startReply(QStringLiteral("p3"));
            // Waits until the picking is over. Without that the count below could be read before
            // the two files were in the composer.
            stelvane::testing::waitFor(screen->composer()->attach());
            EXPECT_EQ(screen->composer()->files().size(), 2);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-reply-%1").arg(suffix));
            // The steps of this block build on one another on one screen: the reply with its
            // files, then the edit, then the menu. No call here ends one before the next begins,
            // so a changed order could change what the later pictures show.
            screen->startEdit(QStringLiteral("p5"));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-edit-%1").arg(suffix));
            screen->openMenu(QStringLiteral("p3"));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-menu-%1").arg(suffix));
        }
        for (const bool group : {false, true}) {
            // A plug-in's words in place of the incoming messages, under their card.
            auto rewriter = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("rewriter"));
            // Gives back the same words with "In English: " in front, so the result is the same on
            // each run and needs no service. The facts are taken by value: a coroutine keeps its
            // own copy of such a parameter, whatever becomes of the caller's.
            rewriter->textList = {[](quorvel::MessageFacts facts, quorvel::PluginPrefs,
                                     quorvel::DeviceTextHost *) -> QCoro::Task<std::optional<quorvel::ShownText>> {
                quorvel::ShownText shown;
                shown.text = QStringLiteral("In English: ") + facts.text;
                shown.original = facts.text;
                shown.note = QStringLiteral("Translated from Spanish");
                shown.showOriginal = QStringLiteral("Show original");
                co_return shown;
            }};
            // From here each object points at ones declared above it: the store at the registry,
            // the services at the registry, settings and store, the screen at the network. Keep
            // the order, so that they go in the reverse one.
            quorvel::PluginRegistry registry({rewriter});
            quorvel::MemoryStore settings;
            quorvel::ShownStore store(&registry);
            ChatFake net;
            // Both rounds use the id "p"; the group flag picks the layout and, two lines on, the
            // matching list of messages.
            const InboxChat c = inboxChat(QStringLiteral("p"), group ? QStringLiteral("Hikers") : QStringLiteral("Ann"), group);
            net.chatList = {c};
            net.messages[c.id] = group ? groupMessages(dir) : pairMessages(dir);
            quorvel::inbox_screens::InboxScreenServices s;
            s.memory = &memory;
            s.plugins = &registry;
            s.pluginStore = &settings;
            s.shown = &store;
            s.shownCard = stelvane::admin::shownCardMaker(&store, 1.0);
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
            InboxRoot g(look, {480, 820}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            // The rewritten words come from a coroutine and may still be missing when loaded()
            // turns true. Two rounds give them 960 ms of the fake clock and 60 passes of events.
            settleInbox(g.clock);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-translated-%1-%2").arg(group ? QStringLiteral("group") : QStringLiteral("pair"), suffix));
        }
        {
            // The retro chrome: the chat as a dial-up transcript.
            ChatFake net(QStringLiteral("signal"), QStringLiteral("Signal"));
            const InboxChat c = inboxChat(QStringLiteral("p"), QStringLiteral("Ann"), false);
            net.chatList = {c};
            net.messages[c.id] = pairMessages(dir);
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, {});
            InboxRoot g(look, {480, 640}, screen);
            // Takes a copy of the attributes the look has already set, adds the preset and puts
            // the whole set back. Setting a set with the preset alone would drop the others. It
            // has to come after the root is made, as the theme belongs to the root.
            auto attrs = g.root->theme()->tokens()->attrs();
            attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
            g.root->theme()->setAttrs(attrs);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-dialup-%1").arg(suffix));
        }
        {
            // A group's transcript: names in their colours, a handle marked.
            ChatFake net;
            const InboxChat c = inboxChat(QStringLiteral("g"), QStringLiteral("Hikers"), true);
            net.chatList = {c};
            net.messages[c.id] = groupMessages(dir);
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, {});
            InboxRoot g(look, {480, 640}, screen);
            auto attrs = g.root->theme()->tokens()->attrs();
            attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
            g.root->theme()->setAttrs(attrs);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-dialup-group-%1").arg(suffix));
            // Goes to the oldest end for a second picture, where the joined line and Ann's run
            // stand, which the newest end may not have room for.
            screen->list()->scrollBy(100000);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-dialup-group-oldest-%1").arg(suffix));
        }
        {
            // The retro chrome over a group with a thread: its replies in their places.
            ChatFake net(QStringLiteral("signal"), QStringLiteral("Signal"));
            const InboxChat c = inboxChat(QStringLiteral("g"), QStringLiteral("Weekend hikers"), true);
            net.chatList = {c};
            net.messages[c.id] = groupMessages(dir);
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, {});
            InboxRoot g(look, {480, 640}, screen);
            auto attrs = g.root->theme()->tokens()->attrs();
            attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
            g.root->theme()->setAttrs(attrs);
            settleInbox(g.clock);
            // g2 and the replies to it lie near the oldest end, so the only picture of this block
            // is taken there.
            screen->list()->scrollBy(100000);
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-dialup-thread-%1").arg(suffix));
        }
        {
            ChatFake net;
            // Empty in both ways: the title is an empty string and the fake has no messages under
            // "e".
            const InboxChat c = inboxChat(QStringLiteral("e"), QString(), false);
            net.chatList = {c};
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, {});
            InboxRoot g(look, {480, 520}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-empty-%1").arg(suffix));
        }
    }
}

// The one emoji table of the app's resources.
quorvel::EmojiTableLoader shippedEmoji() {
    // Reads the table from the Qt resources built into the program: a path "a/b" is opened as
    // ":/a/b". If the resource isn't there the coroutine throws, and the error reaches whoever
    // awaits the task, not the caller that merely started it.
    return quorvel::EmojiTableLoader([](QString path) -> QCoro::Task<QByteArray> {
        QFile f(QStringLiteral(":/") + path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no emoji table");
        co_return f.readAll();
    });
}

// An outside chat's composer with its emoji, sticker and microphone
// buttons, the emoji and sticker sheets open over the chat, and recording.
TEST(InboxScreensGallery, ComposerEmojiStickersAndVoice) {
    // One composer for each look, taken through its buttons, the emoji sheet, the sticker sheet
    // and recording. Each step is closed before the next opens, so no sheet is left lying over the
    // following picture.
    QTemporaryDir dir;
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        ChatFake net;
        const InboxChat c = inboxChat(QStringLiteral("p"), QStringLiteral("Ann"), false);
        net.chatList = {c};
        net.messages[c.id] = pairMessages(dir);
        auto answerer = std::make_shared<quorvel::composer_testing::RecordingAnswerer>();
        // The phone below answers from this map, so the reply to "voiceStart" has to be in place
        // before record() is called near the end of the test.
        answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 60}});
        // The services hold a pointer to it, so it is declared ahead of the screen and its root.
        quorvel::Sms phone{answerer};
        quorvel::inbox_screens::InboxScreenServices s;
        s.phone = &phone;
        s.emoji = shippedEmoji();
        // The app's state is looked up from the widget that asks, so it can only be found once the
        // screen sits in the root. With no state the answer is the empty one, the same as when
        // nothing was picked. The shelf passed on is a newly made one.
        s.pickSticker = [](QWidget *context) -> QCoro::Task<std::optional<QString>> {
            quorvel::AppState *state = quorvel::maybeAppStateOf(context);
            if (!state)
                co_return std::nullopt;
            co_return co_await quorvel::chat_chrome::pickSticker(context, quorvel::StickerShelf(), *state);
        };
        auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
        InboxRoot g(look, {480, 820}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
        settleInbox(g.clock);
        quorvel::inbox_screens::InboxComposer *composer = screen->composer();
        g.save(QStringLiteral("inbox-composer-buttons-%1").arg(suffix));

        // Opens the sheet, which then reads its table in a task of its own. That is why the sheet
        // is looked up again in each pass below and counted as ready only when its content is no
        // longer loading.
        composer->openEmoji();
        auto *emoji = g.root->findChild<quorvel::chat_chrome::EmojiSheet *>();
        // An ASSERT and not an EXPECT, because the key press further down needs a sheet that is
        // really there.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            settleInbox(g.clock);
            emoji = g.root->findChild<quorvel::chat_chrome::EmojiSheet *>();
            return emoji && !emoji->content().loading;
        }));
        settleInbox(g.clock);
        g.save(QStringLiteral("inbox-emoji-sheet-%1").arg(suffix));
        // Sent straight to the sheet, so the test doesn't depend on which widget has the keyboard
        // focus.
        QTest::keyClick(emoji, Qt::Key_Escape);
        // Gone once its fade has run.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            settleInbox(g.clock);
            // Objects given to deleteLater() are normally freed by a running event loop, and
            // processEvents() in a plain test doesn't do it. Sending these events by hand lets a
            // closed sheet really go. A sheet that is still there but hidden counts as closed as
            // well.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto *left = g.root->findChild<quorvel::chat_chrome::EmojiSheet *>();
            return !left || !left->isVisible();
        }));

        // The task is kept and not waited for yet, because it ends only when the sheet closes, and
        // the key that closes it is sent further down from this same thread. Waiting here would
        // never get that far.
        auto sticking = composer->sendSticker();
        quorvel::chat_chrome::StickerSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            settleInbox(g.clock);
            sheet = g.root->findChild<quorvel::chat_chrome::StickerSheet *>();
            return sheet && !sheet->loading();
        }));
        settleInbox(g.clock);
        g.save(QStringLiteral("inbox-sticker-sheet-%1").arg(suffix));
        // Escape closes the sheet without a choice, which lets the task begun above finish; the
        // next line then waits for it. The task is moved in, as it can't be copied.
        QTest::keyClick(sheet, Qt::Key_Escape);
        stelvane::testing::waitFor(std::move(sticking));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            settleInbox(g.clock);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto *left = g.root->findChild<quorvel::chat_chrome::StickerSheet *>();
            return !left || !left->isVisible();
        }));

        // Returns once the start of the recording has been answered, so the picture shows the
        // recording state and not the way into it.
        stelvane::testing::waitFor(composer->record());
        settleInbox(g.clock);
        g.save(QStringLiteral("inbox-recording-%1").arg(suffix));
        // Ends the recording before the screen and the phone it uses go out of scope at the end of
        // this look.
        composer->discardVoice();
        settleInbox(g.clock);
    }
}

// The same screen with nobody in it and then with two people. The fixture is made anew for each
// look; kept across looks, it would still hold the people added before and the empty picture would
// come out filled.
TEST(InboxScreensGallery, TextedPeopleEmptyAndWithPeople) {
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        quorvel::inbox_screens_testing::TextedSpace texted;
        {
            auto *screen = new quorvel::inbox_screens::TextedPeopleScreen(texted.space, texted.spaces);
            InboxRoot g(look, {480, 820}, screen);
            g.save(QStringLiteral("texted-empty-%1").arg(suffix));
        }
        // Each addition is waited for, and the second screen is built only after both, so it opens
        // on a list that is already complete. The first name is long, the second as short as can
        // be.
        stelvane::testing::waitFor(texted.spaces.add(texted.space, QStringLiteral("Ann Marchetti-Oyelaran of the harbour"),
                                                     QStringLiteral("+15557654321"), std::nullopt));
        stelvane::testing::waitFor(texted.spaces.add(texted.space, QStringLiteral("Bo"), QStringLiteral("+15557654322"),
                                                     std::nullopt));
        {
            auto *screen = new quorvel::inbox_screens::TextedPeopleScreen(texted.space, texted.spaces);
            InboxRoot g(look, {480, 820}, screen);
            g.save(QStringLiteral("texted-people-%1").arg(suffix));
        }
    }
}

// Wraps a sign-in state in the update Telegram's library sends for it. With
// "authorizationStateWaitPassword" and a password_hint the result is an updateAuthorizationState
// whose authorization_state holds the hint and that "@type". The extra fields are taken by value,
// so adding the type doesn't touch the caller's object.
stelvane::Json telegramStep(const char *type, stelvane::Json more = stelvane::Json::object()) {
    more["@type"] = type;
    return stelvane::Json{{"@type", "updateAuthorizationState"}, {"authorization_state", more}};
}

// The sign-in pages of Telegram and Signal, with no network behind them. For Telegram the test
// plays the library: it keeps what the page sends and feeds updates in through heard().
TEST(InboxScreensGallery, SignInScreens) {
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            // Nothing is attached to this one, and that alone is what makes the page show Telegram
            // as unavailable.
            quorvel::Telegram telegram;
            auto *screen = new quorvel::inbox_screens::TelegramSignInScreen(telegram, nullptr);
            InboxRoot g(look, {480, 720}, screen);
            g.save(QStringLiteral("telegram-unavailable-%1").arg(suffix));
        }
        {
            quorvel::Telegram telegram;
            stelvane::Json asked;
            // Keeps the latest request and overwrites the one before. After go() below it holds
            // the request sent for the password, whose "@extra" the answer needs.
            telegram.attach([&asked](const stelvane::Json &r) { asked = r; });
            auto *screen = new quorvel::inbox_screens::TelegramSignInScreen(telegram, nullptr);
            InboxRoot g(look, {480, 720}, screen);
            // The states come in the order a real sign-in has them, the phone number and then the
            // password, and the page is settled and pictured between them.
            telegram.heard(telegramStep("authorizationStateWaitPhoneNumber"));
            settleInbox(g.clock);
            g.save(QStringLiteral("telegram-phone-%1").arg(suffix));
            telegram.heard(telegramStep("authorizationStateWaitPassword",
                                        stelvane::Json{{"password_hint", "the name of the first dog we had on the farm"}}));
            settleInbox(g.clock);
            screen->field()->lineEdit()->setText(QStringLiteral("secret words"));
            screen->field()->lineEdit()->setFocus();
            // The task is held and not waited for: it is waiting for an answer that the test
            // itself gives a few lines down. Until then the page is busy, which is the state
            // pictured next.
            auto sending = screen->go();
            Q_UNUSED(sending);
            settleInbox(g.clock);
            g.save(QStringLiteral("telegram-password-busy-%1").arg(suffix));
            // The library returns a request's "@extra" with its answer, and that is how an answer
            // finds the request it belongs to. Copying it from the kept request makes this error
            // the reply to the password just sent.
            telegram.heard(stelvane::Json{{"@type", "error"}, {"message", "PASSWORD_HASH_INVALID"}, {"@extra", asked["@extra"]}});
            settleInbox(g.clock);
            g.save(QStringLiteral("telegram-password-refused-%1").arg(suffix));
        }
        {
            // Declared ahead of the Signal object that is given its path, so the folder is removed
            // only after that object is gone.
            QTemporaryDir desk;
            quorvel::Signal signal(quorvel::Signal::Deps{nullptr, desk.path(), {}});
            auto *screen = new quorvel::inbox_screens::SignalLinkScreen(signal);
            InboxRoot g(look, {480, 720}, screen);
            g.save(QStringLiteral("signal-asking-%1").arg(suffix));
        }
    }
}

// Words dragged over with the pointer, from Ann's long line into her next
// one: the look's selection wash over both bubbles.
TEST(InboxScreensGallery, WordsSelectedAcrossBubbles) {
    QTemporaryDir dir;
    for (const InboxLook &look : kInboxLooks) {
        ChatFake net;
        const InboxChat c = inboxChat(QStringLiteral("p"), QStringLiteral("Ann"), false);
        net.chatList = {c};
        net.messages[c.id] = pairMessages(dir);
        quorvel::conversation::ScrollMemory memory;
        quorvel::inbox_screens::InboxScreenServices s;
        s.memory = &memory;
        auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
        InboxRoot g(look, {520, 820}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
        settleInbox(g.clock);
        // Finds the visible text that begins with the given words, or null. Hidden ones are
        // skipped because their place on the screen would be of no use to the pointer below.
        const auto wordsOf = [&](const QString &start) -> quorvel::conversation::LinkedText * {
            for (auto *words : screen->findChildren<quorvel::conversation::LinkedText *>())
                if (words->isVisible() && words->shownText().startsWith(start))
                    return words;
            return nullptr;
        };
        auto *from = wordsOf(QStringLiteral("Great."));
        auto *to = wordsOf(QStringLiteral("And the spare"));
        ASSERT_TRUE(from && to);
        // Sends all the events to the first text, even when the pointer is over the second, as Qt
        // itself does while a button is held: the widget that was pressed gets the moves and the
        // release. The local position is worked out from the global one and so may lie outside
        // that widget. A move names no button as its cause, just the ones held down.
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent e(type, from->mapFromGlobal(QPointF(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(from, &e);
        };
        // From the first letter to the last, so every look selects the same words.
        const QPoint a = from->mapToGlobal(QPoint(1, 1));
        // The last pixel inside the second text; its full width and height would already be one
        // past the edge.
        const QPoint b = to->mapToGlobal(QPoint(to->width() - 1, to->height() - 1));
        send(QEvent::MouseButtonPress, a, Qt::LeftButton);
        // A stop halfway, so the drag reaches the second bubble in two moves and not in one leap.
        send(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, b, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        settleInbox(g.clock);
        // Neither message has a line break of its own, so one in the selected text can come only
        // from the step between the two messages.
        EXPECT_TRUE(screen->list()->selection().selectedText().contains(u'\n'))
            << screen->list()->selection().selectedText().toStdString();
        g.save(QStringLiteral("inbox-selection-%1").arg(QString::fromUtf8(look.name)));
    }
}

// A video without its still, a picture on its way and a sound with no name,
// in a chat with one other person and in a group's flat lines.
TEST(InboxScreensGallery, MediaOnItsWayAndVideo) {
    // Made once, ahead of the looks, so all the pictures show the same three messages with the
    // same times.
    const QDateTime now = QDateTime::currentDateTime();
    QList<InboxMessage> media;
    InboxMessage clip = chatMessage("v1", "", now.addSecs(-120), false, "ann", "Ann");
    InboxMedia film;
    // It has a size and a length but no path, so there is no frame to show and the space has to
    // come from the stated 640 by 360.
    film.kind = QStringLiteral("video");
    film.width = 640;
    film.height = 360;
    film.duration = 95;
    clip.media = {film};
    media << clip;
    InboxMessage coming = chatMessage("v2", "", now.addSecs(-60), false, "ann", "Ann");
    InboxMedia pending;
    pending.kind = QStringLiteral("photo");
    // The picture has an id but no path yet: it is known, with its size, but not here.
    pending.id = 12;
    pending.width = 400;
    pending.height = 300;
    coming.media = {pending};
    media << coming;
    InboxMessage sound = chatMessage("v3", "", now, false, "ann", "Ann");
    InboxMedia voice;
    // No name is set, so the row has to make do with the kind, the length and the size.
    voice.kind = QStringLiteral("audio");
    voice.duration = 95;
    voice.size = 2'000'000;
    sound.media = {voice};
    media << sound;
    for (const InboxLook &look : kInboxLooks) {
        for (const bool group : {false, true}) {
            ChatFake net;
            const InboxChat c = inboxChat(QStringLiteral("m"), QStringLiteral("Ann"), group);
            net.chatList = {c};
            net.messages[c.id] = media;
            // New for each chat, since the pair and the group share the id "m"; with a shared one,
            // the place kept for the first could be applied to the second.
            quorvel::conversation::ScrollMemory memory;
            quorvel::inbox_screens::InboxScreenServices s;
            s.memory = &memory;
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&net, c.id, c, s);
            InboxRoot g(look, {480, 760}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleInbox(g.clock);
            g.save(QStringLiteral("inbox-media-%1-%2").arg(group ? QStringLiteral("group") : QStringLiteral("pair"),
                                                            QString::fromUtf8(look.name)));
        }
    }
}

// The rows of the chat list on their own, without the list around them, with short, overlong and
// empty content.
TEST(InboxScreensGallery, InboxChatRows) {
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        auto *column = new QWidget;
        auto *col = new QVBoxLayout(column);
        col->setSpacing(8);
        // Read once and used both for the last message's time and for the moment the row is worked
        // out against, so each row is exactly an hour old however long the loop takes.
        const qint64 now = stelvane::nowMs();
        struct RowCase {
            const char *network, *id, *title, *last;
            int unread;
            bool mine, active;
        };
        // The cases differ in more than length: c1's last line is the user's own, c2 has a long
        // name and text and three unread, c3 has neither title nor text and is the selected row,
        // and c4 has a single unread.
        const RowCase cases[] = {
            {"bluesky", "c1", "Ann", "see you at the pier", 0, true, false},
            {"slack", "c2", "Bo Lindqvist-Hargreaves-Montgomery the Third of the harbour office",
             "The ferry leaves at nine sharp, bring the thermos, the map, the sandwiches and the spare jumper you left", 3,
             false, false},
            {"telegram", "c3", "", "", 0, false, true},
            {"claude", "c4", "Claude", "Done: the tests pass.", 1, false, false},
        };
        for (const RowCase &c : cases) {
            quorvel::conversation_list::InboxChat chat;
            chat.network = QString::fromUtf8(c.network);
            chat.id = QString::fromUtf8(c.id);
            chat.title = QString::fromUtf8(c.title);
            chat.lastText = QString::fromUtf8(c.last);
            chat.lastAt = now - 3600000;
            chat.unreadCount = c.unread;
            chat.outgoing = c.mine;
            quorvel::conversation_list::ListEntry entry =
                quorvel::conversation_list::ListEntry::of(quorvel::conversation_list::ListItem(chat));
            quorvel::conversation_list::RowProps props =
                quorvel::conversation_list::rowPropsOf(entry, QDateTime::fromMSecsSinceEpoch(now));
            // Set after rowPropsOf has filled the props, which would otherwise replace the whole
            // struct and the selection with it.
            props.selected = c.active;
            auto *row = new quorvel::inbox_screens::InboxChatRow;
            // Just Slack gets a written-out label here; the other rows show the network's id as it
            // stands.
            row->present(chat, props, chat.network == u"slack" ? QStringLiteral("Slack") : chat.network, {}, {});
            col->addWidget(row);
        }
        // Takes up the height left under the rows. Without it the layout would share that height
        // out among them, and the check that each is as tall as its words would fail.
        col->addStretch(1);
        InboxRoot g(look, {420, 460}, column);
        // Each row as tall as its words at the look's text size.
        for (auto *r : column->findChildren<quorvel::inbox_screens::InboxChatRow *>())
            EXPECT_EQ(r->height(), r->heightForWidth(r->width())) << r->objectName().toStdString() << " " << look.name;
        g.save(QStringLiteral("inbox-rows-%1").arg(suffix));
    }
}

// An outside chat's row held mid-slide: to the left at archive and at
// delete, to the right at pin.
TEST(InboxScreensGallery, InboxChatRowsSliding) {
    // Held in a variable at the top of the test so that it is still alive when each of the looks
    // is saved.
    const stelvane::testing::ShotException spillInboxChatRow(stelvane::testing::ShotRule::spill,
        "the row is pictured part way through its swipe on purpose, sliding past its end", 8, "InboxChatRow");
    for (const InboxLook &look : kInboxLooks) {
        auto *column = new QWidget;
        auto *col = new QVBoxLayout(column);
        col->setSpacing(8);
        QList<quorvel::conversation::SwipeActions *> swipes;
        // Three rows with the same words, one for each distance in the array below, so that the
        // slide is all that differs between them.
        for (const char *id : {"c1", "c2", "c3"}) {
            quorvel::conversation_list::InboxChat chat;
            chat.network = QStringLiteral("bluesky");
            chat.id = QString::fromLatin1(id);
            chat.title = QStringLiteral("Ann Lindqvist-Hargreaves of the harbour office");
            chat.lastText = QStringLiteral("see you at the pier at nine, bring the thermos");
            chat.lastAt = stelvane::nowMs() - 3600000;
            quorvel::conversation_list::RowProps props = quorvel::conversation_list::rowPropsOf(
                quorvel::conversation_list::ListEntry::of(quorvel::conversation_list::ListItem(chat)),
                QDateTime::currentDateTime());
            // The list holds each outside chat's row in its slide, as here.
            quorvel::conversation::SwipeSettings slide;
            // The handlers are set but do nothing. The test starts and moves each drag and never
            // ends it, so the row stays where it was pulled to.
            slide.onArchive = [] {};
            slide.onDelete = [] {};
            slide.onPin = [] {};
            slide.archiveLabel = QStringLiteral("Archive");
            slide.pinLabel = QStringLiteral("Pin");
            slide.archiveIcon = stelvane::icons::lucide::archive;
            slide.pinIcon = stelvane::icons::lucide::pin;
            // An element only describes its widget. It takes three steps in this order to get the
            // finished row: make creates it, update fills it in, and the after steps run on the
            // filled widget.
            const stelvane::view::Element e = quorvel::inbox_screens::inboxChatRowOf(nullptr, chat, props, {}, {});
            QWidget *row = e.make();
            e.update(*row);
            for (const auto &a : e.after)
                a(*row);
            auto *swipe = new quorvel::conversation::SwipeActions(row, slide);
            col->addWidget(swipe);
            swipes << swipe;
        }
        col->addStretch(1);
        InboxRoot g(look, {420, 300}, column);
        // Matched to the rows by position, and negative is to the left: c1 goes 110 left, c2 goes
        // 320 left and c3 goes 120 right. The loop runs over the rows, so a fourth id above needs
        // a fourth distance here.
        const double by[] = {-110, -320, 120};
        for (int i = 0; i < swipes.size(); ++i) {
            quorvel::conversation::SwipeActions *swipe = swipes[i];
            swipe->dragStart();
            swipe->dragBy(by[i]);
        }
        settleInbox(g.clock);
        g.save(QStringLiteral("inbox-rows-sliding-%1").arg(QString::fromUtf8(look.name)));
    }
}

// Two networks with the same friend, linked into one chat.
struct LinkedGallery {
    // Members are built from the top down, and each of these four is given the one before it: the
    // app gets the phone, the links get the app, and the merged chats get the links. Reordering
    // them would hand over an object that isn't built yet.
    quorvel::Sms phone;
    quorvel::AppState app{phone};
    quorvel::ChatLinks links{&app};
    quorvel::MergedChats linked{depsOf(links)};
    // The inbox owns the two fakes. These only watch them, and turn null by themselves when the
    // fakes are deleted.
    QPointer<ChatFake> signal, discord;
    std::unique_ptr<quorvel::Inbox> inbox;
    QString person;

    // Static because it runs while the members are still being built; it touches nothing but the
    // links it is given, which are ready by then.
    static quorvel::MergedChats::Deps depsOf(quorvel::ChatLinks &links) {
        quorvel::MergedChats::Deps d;
        d.links = &links;
        return d;
    }
    LinkedGallery(const QTemporaryDir &dir, const QString &longTitle) {
        auto s = std::make_unique<ChatFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
        auto d = std::make_unique<ChatFake>(QStringLiteral("discord"), QStringLiteral("Discord"));
        InboxChat ann = inboxChat(QStringLiteral("p"), longTitle, false);
        ann.network = QStringLiteral("signal");
        ann.at = QDateTime::currentDateTimeUtc().addSecs(-100);
        // A copy with the same id "p", set apart by its network and its time: the Discord one is
        // 50 seconds newer. The pair is told apart by network and id together, as in "signal:p"
        // and "discord:p".
        InboxChat annD = ann;
        annD.network = QStringLiteral("discord");
        annD.at = QDateTime::currentDateTimeUtc().addSecs(-50);
        // A further chat on Discord that is never linked, so the inbox also holds someone else
        // beside the linked pair.
        InboxChat bo = inboxChat(QStringLiteral("b"), QStringLiteral("Bo Lindqvist-Hargreaves-Montgomery the Third"), false);
        bo.network = QStringLiteral("discord");
        bo.last = QStringLiteral("The ferry leaves at nine sharp, bring the thermos and the map");
        s->chatList = {ann};
        s->messages[ann.id] = pairMessages(dir);
        d->chatList = {annD, bo};
        d->messages[annD.id] = {chatMessage("d1", "Sent you the map on Discord too.", QDateTime::currentDateTime(), false)};
        // Taken before the fakes are moved into the inbox's parts, since the unique pointers are
        // empty afterwards.
        signal = s.get();
        discord = d.get();
        quorvel::Inbox::Deps deps;
        deps.networks.push_back(std::move(s));
        deps.networks.push_back(std::move(d));
        // The inbox and the merged chats need each other. The inbox is given the merged chats when
        // it is made, and they are told of the inbox after that, once there is one.
        deps.linked = &linked;
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        linked.useInbox(inbox.get());
        // Done last, when both networks are in the inbox. The id that comes back stands for the
        // joined person, and the tests use it to find the merged chat.
        person = links.link(QStringLiteral("signal:p"), QStringLiteral("discord:p"));
    }
};

// Each block builds its own pair, because the second one takes the link apart, which the third
// needs whole.
TEST(InboxScreensGallery, LinkedChats) {
    QTemporaryDir dir;
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        const QString longTitle = QStringLiteral("Annabel Lindqvist-Hargreaves of the harbour office, weekdays only");
        {
            LinkedGallery rig(dir, QStringLiteral("Ann"));
            quorvel::inbox_screens::InboxScreenServices s;
            s.inbox = rig.inbox.get();
            const auto chat = rig.linked.chatOf(rig.person);
            // The chat is read through this value in the next lines, so the test stops if the link
            // produced none.
            ASSERT_TRUE(chat);
            // The merged chats are passed where the other tests pass a network, with the person's
            // id as the chat's, so the ordinary screen shows both threads as one.
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(&rig.linked, rig.person, *chat, s);
            InboxRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleInbox(g.clock);
            g.save(QStringLiteral("linked-chat-%1").arg(suffix));
            quorvel::inbox_screens::showMergedMenu(screen, {rig.inbox.get(), s, {}}, rig.person);
            settleInbox(g.clock);
            g.save(QStringLiteral("linked-menu-%1").arg(suffix));
        }
        {
            LinkedGallery rig(dir, longTitle);
            // Breaks the link again, so that "signal:p" stands alone and there is something for
            // the picker to combine it with.
            rig.links.unlink(QStringLiteral("discord:p"));
            auto *picker = new quorvel::inbox_screens::CombinePicker({rig.inbox.get(), {}, {}},
                                                                     QStringLiteral("signal:p"), longTitle);
            InboxRoot g(look, {420, 560}, picker);
            g.save(QStringLiteral("linked-picker-%1").arg(suffix));
            // Matches none of the titles above, which brings the picker to its empty state.
            picker->search()->setText(QStringLiteral("nobody by that name"));
            settleInbox(g.clock);
            g.save(QStringLiteral("linked-picker-empty-%1").arg(suffix));
        }
        {
            LinkedGallery rig(dir, longTitle);
            auto *column = new QWidget;
            auto *col = new QVBoxLayout(column);
            const auto chat = rig.linked.chatOf(rig.person);
            ASSERT_TRUE(chat);
            auto row = quorvel::inbox_screens::InboxListNetwork::rowOf(*chat);
            quorvel::conversation_list::RowProps props = quorvel::conversation_list::rowPropsOf(
                quorvel::conversation_list::ListEntry::of(quorvel::conversation_list::ListItem(row)),
                QDateTime::currentDateTime());
            auto *r = new quorvel::inbox_screens::InboxChatRow;
            // The network's label is left empty; the badge, built from the inbox and the person's
            // id, takes its place for a chat that lives on two networks.
            r->present(row, props, QString(), {}, {}, quorvel::inbox_screens::mergedBadge(rig.inbox.get(), rig.person));
            col->addWidget(r);
            col->addWidget(new quorvel::inbox_screens::SendOnBar(rig.inbox.get(), &rig.linked, rig.person));
            col->addStretch(1);
            InboxRoot g(look, {420, 240}, column);
            g.save(QStringLiteral("linked-row-%1").arg(suffix));
        }
    }
}

// A Slack workspace over the stand-in helper: a channel with its topic and
// header buttons, one the user hasn't joined, the channel menu, the members
// (long, tagged, empty), a profile, and the pins (long and empty).
stelvane::Json galleryWorkspaceScript() {
    using quorvel::inbox_screens_testing::workspaceAnswer;
    using quorvel::inbox_screens_testing::workspaceMember;
    using stelvane::Json;
    // The first member has all a row can hold, with a long name, title and status; the second is a
    // bot; and the third has an empty handle.
    Json owner = workspaceMember("u1", "Annabel Lindqvist-Hargreaves of the harbour office", "annabel.lindqvist");
    owner["owner"] = true;
    owner["admin"] = true;
    owner["title"] = "Harbour master, weekdays and every second weekend";
    owner["status_emoji"] = ":palm_tree:";
    owner["status_text"] = "On leave until the ferry runs again";
    owner["presence"] = "active";
    Json bot = workspaceMember("u2", "Build bot", "ci");
    bot["bot"] = true;
    Json bo = workspaceMember("u3", "Bo", "");
    // The member list sends the shorter record and the profile question this fuller one. The time
    // zone is found only here, and WorkspacePages waits for it to know that the full record has
    // come.
    Json full = owner;
    full["tz"] = "Europe/Paris";
    full["email"] = "annabel.lindqvist-hargreaves@harbour-office.example.com";
    full["phone"] = "+44 20 7946 0958";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One pin with long text from an hour ago, and one of the user's own with no text, just a
    // photo, and a time of 0.
    Json pins = Json::array({
        Json{{"id", "m1"}, {"ts", now - 3600000}, {"from", "u1"}, {"name", "Annabel"},
             {"text", "The ferry timetable for the summer: nine sharp from the pier, back at six, and on Sundays the "
                      "late boat at ten — bring the thermos, the map and the spare jumper, and check the tide tables "
                      "before you leave because the lower pier floods at spring tides."}},
        Json{{"id", "m2"}, {"ts", 0}, {"from", "me"}, {"mine", true}, {"media", Json::array({Json{{"kind", "photo"}, {"id", 5}}})}},
    });
    const Json one = Json::array({workspaceAnswer(Json{{"messages", pins}})});
    return Json{{"channels", Json::array({workspaceAnswer(Json::array({Json{{"id", "T1-C1"}, {"name", "general"},
                                                                           {"members", 3}, {"member", true}}}))})},
                {"channel_members", Json::array({workspaceAnswer(Json{{"members", Json::array({owner, bot, bo})}, {"next", "c2"}})})},
                {"presence", Json::array({workspaceAnswer(Json::object())})},
                {"profile", Json::array({workspaceAnswer(full)})},
                // One list for each look; later asks get nothing pinned.
                {"pins", Json{{"each", Json::array({one, one, one, one})}}}};
}

// One rig and one helper serve all the looks, so the answers are used up as the test goes on. The
// pins are the part where this counts: each pins page takes one of the four lists, and the empty
// page at the end relies on none being left.
TEST(InboxScreensGallery, WorkspacePages) {
    using quorvel::inbox_screens::WorkspaceDeps;
    quorvel::inbox_screens_testing::SlackRig rig(galleryWorkspaceScript());
    // The chats are looked up in the helper below, so its list of channels has to have arrived
    // first.
    stelvane::testing::waitFor(rig.helper->channels(QStringLiteral("T1")), 20000);
    const WorkspaceDeps deps = rig.deps();
    // Gives back a copy of the helper's chat. An id it doesn't know gives a blank chat and no
    // failure, so a mistyped id shows up in the picture and not as an error.
    const auto chatOf = [&](const QString &id) {
        for (const InboxChat &c : rig.helper->chats())
            if (c.id == id)
                return c;
        return InboxChat{};
    };
    for (const InboxLook &look : kInboxLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.helper.get(), QStringLiteral("T1-C1"),
                                                                      chatOf(QStringLiteral("T1-C1")), {});
            InboxRoot g(look, {520, 640}, screen);
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-channel-%1").arg(suffix));
            quorvel::inbox_screens::showWorkspaceChannelMenu(screen, deps, QStringLiteral("T1-C1"));
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-menu-%1").arg(suffix));
        }
        {
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.helper.get(), QStringLiteral("T1-C2"),
                                                                      chatOf(QStringLiteral("T1-C2")), {});
            InboxRoot g(look, {520, 480}, screen);
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-join-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::inbox_screens::WorkspaceMembersPage(deps, QStringLiteral("T1"),
                                                                          QStringLiteral("T1-C1"), false);
            InboxRoot g(look, {420, 560}, page);
            // Three is the number of members in the script: the owner, the bot and Bo. Change it
            // together with the script.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->shown().size() == 3; }, 20000));
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-members-%1").arg(suffix));
            page->search()->setText(QStringLiteral("nobody by that name"));
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-members-none-%1").arg(suffix));
        }
        {
            // Opened with just an id and a name, as little as a caller may know. The page then
            // asks for the rest, so the time zone is empty until the answer is in.
            quorvel::WorkspaceMember given;
            given.id = QStringLiteral("u1");
            given.name = QStringLiteral("Annabel");
            auto *page = new quorvel::inbox_screens::WorkspaceProfilePage(deps, QStringLiteral("T1"), given);
            InboxRoot g(look, {420, 640}, page);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->member().tz.isEmpty(); }, 20000));
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-profile-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::inbox_screens::WorkspacePinsPage(deps, QStringLiteral("T1-C1"));
            InboxRoot g(look, {420, 520}, page);
            // The pins are an optional: without a value they haven't been answered yet, while an
            // empty list is an answer. Waiting for the value therefore works for this page and for
            // the one with nothing pinned.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->pins().has_value(); }, 20000));
            settleInbox(g.clock);
            g.save(QStringLiteral("workspace-pins-%1").arg(suffix));
        }
    }
    {
        // A plug-in's line over the composer and its button in the header.
        auto plugin = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("wsx"));
        plugin->viewList << quorvel::ViewFill::at<quorvel::WorkspaceChatPlace>(
            QStringLiteral("workspace.chat.above"),
            [](QWidget *, const quorvel::WorkspaceChatPlace &place, const quorvel::PluginPrefs &) {
                // The place is captured by value, because this inner function fills the label
                // later, when the reference passed to the outer one may be gone.
                return quorvel::PluginViews{stelvane::view::widget<QLabel>(QStringLiteral("wsx-line"), [place](QLabel &l) {
                    l.setText(QStringLiteral("Stand-up notes for ") + place.title + QStringLiteral(" are ready"));
                    l.setWordWrap(true);
                })};
            });
        plugin->fills << quorvel::SlotFill::fillWorkspaceChat(
            QStringLiteral("workspace.chat.header"), [](const quorvel::WorkspaceChatPlace &, const quorvel::PluginPrefs &) {
                return QList<quorvel::PluginAction>{
                    {QStringLiteral("Summarise"), QStringLiteral("sparkles"), [](quorvel::PluginHost *) -> QCoro::Task<void> {
                         co_return;
                     }}};
            });
        // Made after the plug-in has been given both its line and its button, so the registry
        // starts with a finished plug-in.
        quorvel::PluginRegistry registry({plugin});
        quorvel::MemoryStore store;
        quorvel::inbox_screens::InboxScreenServices services;
        services.plugins = &registry;
        services.pluginStore = &store;
        // The plain look and the right-to-left one. The braces make a list of copies, which lives
        // as long as the loop does.
        for (const InboxLook &look : {kInboxLooks[0], kInboxLooks[3]}) {
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.helper.get(), QStringLiteral("T1-C1"),
                                                                      chatOf(QStringLiteral("T1-C1")), services);
            InboxRoot g(look, {520, 560}, screen);
            settleInbox(g.clock);
            // The name ends in the plug-in's id. Checking for it means a picture without the
            // plug-in's line can't pass unnoticed.
            ASSERT_NE(screen->findChild<QWidget *>(QStringLiteral("workspace-plugin-wsx")), nullptr);
            g.save(QStringLiteral("workspace-plugins-%1").arg(QString::fromUtf8(look.name)));
        }
    }
    {
        // The fifth ask of the pins: nothing pinned.
        auto *page = new quorvel::inbox_screens::WorkspacePinsPage(deps, QStringLiteral("T1-C1"));
        // Has to stay after the loop: made earlier, this page would be given a full list and one
        // of the looks the empty one.
        InboxRoot g(kInboxLooks[0], {420, 360}, page);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->pins().has_value(); }, 20000));
        settleInbox(g.clock);
        g.save(QStringLiteral("workspace-pins-empty-light"));
    }
}

// A workspace's channels by category, a thread under its channel, one not
// joined with its "Join", a long name and topic; then a workspace with none.
TEST(InboxScreensGallery, WorkspaceChannelsPage) {
    using quorvel::inbox_screens_testing::workspaceAnswer;
    using stelvane::Json;
    // The first channel has no category. "Work" stands at 0 with a thread whose parent is the
    // channel before it, and "Talk" at 1 with a joined channel and one that isn't. The last has a
    // purpose where others have a topic, and a name far too long for its row.
    const Json list = workspaceAnswer(Json::array({
        Json{{"id", "T1-C9"}, {"name", "welcome"}, {"member", true}, {"topic", "Start here"}},
        Json{{"id", "T1-C8"}, {"name", "build"}, {"member", true}, {"category", "Work"}, {"category_id", "K0"},
             {"category_position", 0}, {"unread", 4}},
        Json{{"id", "T1-T1"}, {"name", "release plan"}, {"member", true}, {"thread", true}, {"parent", "T1-C8"},
             {"category", "Work"}, {"category_id", "K0"}, {"category_position", 0}},
        Json{{"id", "T1-C1"}, {"name", "general"}, {"member", true}, {"category", "Talk"}, {"category_id", "K1"},
             {"category_position", 1}, {"topic", "Plans for the week"}},
        Json{{"id", "T1-C2"}, {"name", "news-from-the-harbour-office-and-everyone-who-sails-from-it"}, {"member", false},
             {"category", "Talk"}, {"category_id", "K1"}, {"category_position", 1}, {"position", 1},
             {"purpose", "Timetables, weather warnings, the ferry's long list of changes for the winter season"}},
    }));
    // One copy of the answer for each look, counted from the array, so that a look added there
    // gets its list as well. With four looks that is four copies, and the ask after them finds
    // none left.
    Json each = Json::array();
    for (size_t i = 0; i < std::size(kInboxLooks); ++i)
        each.push_back(Json::array({list}));
    quorvel::inbox_screens_testing::SlackRig rig(Json{{"channels", Json{{"each", each}}}});
    const quorvel::inbox_screens::WorkspaceDeps deps = rig.deps();
    for (const InboxLook &look : kInboxLooks) {
        auto *page = new quorvel::inbox_screens::WorkspaceChannelsPage(deps, QStringLiteral("T1"));
        InboxRoot g(look, {420, 560}, page);
        // Waits for the answer and not for channels, so the same line serves the empty workspace
        // below.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->channels().has_value(); }, 20000));
        settleInbox(g.clock);
        g.save(QStringLiteral("workspace-channels-%1").arg(QString::fromUtf8(look.name)));
    }
    // Later asks are answered with no list: the workspace has no channels.
    auto *page = new quorvel::inbox_screens::WorkspaceChannelsPage(deps, QStringLiteral("T1"));
    // Uses the ask after the last copy, so it must come after the loop. It also means that a page
    // in the loop asking twice would leave a later look without its channels.
    InboxRoot g(kInboxLooks[0], {420, 360}, page);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->channels().has_value(); }, 20000));
    settleInbox(g.clock);
    g.save(QStringLiteral("workspace-channels-empty-light"));
}

// A Discord plug-in's card: the connection and the servers to sync, one
// switched off, with a long name.
TEST(InboxScreensGallery, TheNetworkCardWithItsServers) {
    using quorvel::inbox_screens_testing::workspaceAnswer;
    using stelvane::Json;
    // The rig otherwise used for Slack, told here to be Discord. The id shows up again in the name
    // of the part looked for below, so the two go together.
    quorvel::inbox_screens_testing::SlackRig rig(
        Json{{"workspaces", Json::array({workspaceAnswer(Json::array(
                                {Json{{"id", "T1"}, {"name", "Acme"}},
                                 Json{{"id", "T2"}, {"name", "The harbour office and everyone who sails from it"}},
                                 Json{{"id", "T3"}, {"name", "Night ferry"}}}))})}},
        "discord");
    // Done once and before the first card is built, so all the looks show the third server
    // switched off.
    rig.helper->setSynced(QStringLiteral("T3"), false);
    for (const InboxLook &look : kInboxLooks) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(quorvel::inbox_screens::networkPluginCard(*rig.helper, {}));
        // Keeps the card at its own height at the top of the page and leaves the rest empty.
        column->addStretch(1);
        InboxRoot g(look, {420, 640}, page);
        settleInbox(g.clock);
        // Makes sure the list of servers is on the card before the picture is saved, as a card
        // with the connection alone would still save well enough.
        ASSERT_TRUE(page->findChild<QWidget *>(QStringLiteral("workspaces-sync-discord")));
        g.save(QStringLiteral("network-card-servers-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin
