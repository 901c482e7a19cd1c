// The bubbles through the client's real root, in the chat list the thread
// screen uses: runs alone and in a group with names and faces, quotes, big
// emoji, reactions, pictures and a sticker, failed, undecryptable and
// invisible-ink messages, notices, long and empty messages; in light and
// dark, at 2x, at 150 % text and right to left (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/bubbles/message_card_view.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_messaging/circles/blend.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/row_heights.h"

#include <QApplication>
#include <QBuffer>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace bubbles = quorvel::conversation::bubbles;

// One way of drawing each page of bubbles. It is handed to AppRootShot through BubbleRoot, and its
// name ends the picture's file name, so it must be unique among the looks.
struct BubbleLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const BubbleLook kBubbleLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

// Moves the fake clock on by 20 steps of 16 ms, 320 ms in all, and draws and delivers events after
// each step. Work on another thread takes real time and may not be done after one call, which is
// why the first test repeats it until its pictures are in.
void settleBubbles(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Makes a picture in memory and returns it as PNG bytes, the form in which the rows ask for an
// attachment. The gradient fills the whole image, so no pixel is left unset, and the ring scales
// with the size: at 1200 by 800 its pen is 20 wide and its ellipse 480 by 400, starting at 360,
// 200.
QByteArray galleryPicture(QSize size, QColor a, QColor b) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    p.setPen(QPen(Qt::white, size.width() / 60.0));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    // Painting has to end before the image is encoded.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QByteArray gallerySticker() {
    QImage img(QSize(256, 256), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. What is not painted afterwards
    // stays transparent, and the bubble list shows through around the face.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF5B041));
    p.setPen(QPen(QColor(0x7E5109), 8));
    // The pen is centred on the outline, so half of its 8 pixels lie outside: the circle reaches
    // from 20 to 236 and is not cut off by the 256-pixel edge.
    p.drawEllipse(QRectF(24, 24, 208, 208));
    p.setBrush(QColor(0x7E5109));
    p.drawEllipse(QRectF(80, 90, 24, 36));
    p.drawEllipse(QRectF(152, 90, 24, 36));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise.
    // From 200 degrees over 140 more the arc ends at 340 and passes 270, the lowest point, which
    // makes the smile.
    p.drawArc(QRectF(70, 110, 116, 80), 200 * 16, 140 * 16);
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// A message with the fields the pages have in common; what makes a case special is set on the
// result. The id must be unique within a page, because the list makes its row keys from it. An
// outgoing message has no address, and the state stays "sent" unless given, for incoming ones too.
quorvel::Message galleryMessage(qint64 id, const QString &body, bool outgoing, const QString &state = QStringLiteral("sent")) {
    quorvel::Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.address = outgoing ? QString() : QStringLiteral("+15550001111");
    m.body = body;
    m.outgoing = outgoing;
    m.state = state;
    m.encrypted = true;
    m.date = QDateTime::currentDateTime();
    return m;
}

// Wraps a message for a row. The foot is ready-made text and is not worked out from the message's
// date or state, so the two have to be kept in step by hand; nullopt leaves the row without one.
bubbles::BubbleInput bubbleIn(quorvel::Message m, std::optional<QString> foot = std::nullopt) {
    bubbles::BubbleInput in;
    in.message = std::move(m);
    in.footText = std::move(foot);
    return in;
}

// The rows of the first page, oldest first: a group's run, quotes, big emoji, reactions.
QList<bubbles::BubbleInput> runsPage(bool empty) {
    QList<bubbles::BubbleInput> rows;
    if (empty)
        return rows;
    const quorvel::Person ann{QStringLiteral("+15550001111"), QStringLiteral("Annabel Okonkwo-Marchetti of the Hills"),
                              std::nullopt, std::nullopt};
    // A row with notice words and a day heading but no message of its own. Its message keeps the
    // default id, so a second such row on this page would get the same row key.
    bubbles::BubbleInput notice;
    notice.noticeWords = QStringLiteral("Annabel added Bo to the conversation");
    notice.dayHeading = QDateTime::currentDateTime().addDays(-1);
    rows << notice;
    const QStringList run = {QStringLiteral("Who's bringing the tent?"), QStringLiteral("I have poles but no pegs."),
                             QStringLiteral("And a map of the ridge, printed, because the phones die up there.")};
    // Three messages of one sender form a run. The first starts it and bears the name; the last
    // ends it and bears the face and the time; the middle one has none of these, so the picture
    // shows how it joins both neighbours.
    for (int i = 0; i < 3; ++i) {
        auto in = bubbleIn(galleryMessage(10 + i, run[i], false), i == 2 ? std::optional(QStringLiteral("9:14 AM")) : std::nullopt);
        in.inGroup = true;
        in.startsRun = i == 0;
        in.endsRun = i == 2;
        in.senderName = i == 0 ? std::optional(*ann.name) : std::nullopt;
        in.sender = ann;
        in.showFace = i == 2;
        rows << in;
    }
    // The line after the > repeats the second message of the run above, so this is a reply with
    // its quote inside the body.
    auto quote = bubbleIn(galleryMessage(20, QStringLiteral("> I have poles but no pegs.\nPegs are in my car."), true, "read"),
                          QStringLiteral("Read · 9:20 AM"));
    // Three reactions but two different emoji: the heart comes from two senders, so the row has to
    // deal with a repeated one beside a single one.
    quote.reactions = {{QStringLiteral("❤️"), QStringLiteral("+15550001111"), {}},
                       {QStringLiteral("❤️"), QStringLiteral("+15550002222"), {}},
                       {QStringLiteral("👍"), QStringLiteral("?"), {}}};
    rows << quote;
    // A quoted line and a list: the bar, bullets by level and a number.
    rows << bubbleIn(galleryMessage(24, QStringLiteral("Packing:\n- tent\n  - pegs\n- stove\n2. the map\n> bring the spare gas"),
                                    true, "read"),
                     std::nullopt);
    // One emoji here, then three, then four below, so the sizes for different counts stand under
    // each other. Rows follow the order of this list and not their ids: 24 comes before 21.
    auto one = bubbleIn(galleryMessage(21, QStringLiteral("🏕️"), false), QStringLiteral("9:21 AM"));
    one.inGroup = true;
    one.sender = ann;
    one.showFace = true;
    rows << one;
    rows << bubbleIn(galleryMessage(22, QStringLiteral("🎉🎉🎉"), true), std::nullopt);
    auto four = bubbleIn(galleryMessage(23, QStringLiteral("😂😂😂😂"), true, "delivered"), QStringLiteral("Delivered · 9:22 AM"));
    // Joins this message to the three emoji above it, which are from the same side.
    four.startsRun = false;
    four.editedText = QStringLiteral("Edited");
    rows << four;
    return rows;
}

// The second page: pictures, a sticker, failed, undecryptable, ink, long.
QList<bubbles::BubbleInput> statesPage(bool empty) {
    QList<bubbles::BubbleInput> rows;
    // Unlike the first page, the empty case still has rows: a sent and a received message without
    // a body, and one whose content is missing and named in words.
    if (empty) {
        rows << bubbleIn(galleryMessage(30, QString(), true), QStringLiteral("Sent · 8:00 AM"));
        rows << bubbleIn(galleryMessage(31, QString(), false), QStringLiteral("8:01 AM"));
        auto missing = bubbleIn(galleryMessage(32, QString(), false), QStringLiteral("8:02 AM"));
        missing.message.missing = QStringLiteral("A voice message");
        rows << missing;
        return rows;
    }
    auto picture = bubbleIn(galleryMessage(40, QStringLiteral("The view from the top"), false), QStringLiteral("10:02 AM"));
    // The ids 401 here and 402 for the sticker are the ones the test's part callback answers. An
    // attachment with another id would get no bytes.
    picture.message.parts << quorvel::Attachment{401, QStringLiteral("image/png"), QStringLiteral("ridge.png")};
    rows << picture;
    auto sticker = bubbleIn(galleryMessage(41, QString(), true), QStringLiteral("Sent · 10:03 AM"));
    sticker.message.parts << quorvel::Attachment{402, QStringLiteral("image/png"), QStringLiteral("s/quorvel-sticker-sun.png")};
    rows << sticker;
    auto locked = bubbleIn(galleryMessage(42, QStringLiteral("x"), false), QStringLiteral("10:04 AM"));
    // The notice marks the message as one that could not be decrypted; the body is a mere
    // placeholder.
    locked.message.notice = QStringLiteral("undecryptable");
    rows << locked;
    auto ink = bubbleIn(galleryMessage(43, QStringLiteral("The gate code is 4711 (sent with Invisible Ink)"), false),
                        QStringLiteral("10:05 AM"));
    // The body is readable in the message itself, and this flag is what asks the row to keep it
    // covered.
    ink.inkHidden = true;
    rows << ink;
    // Long enough to wrap, with a web address and a span between double bars in the same
    // paragraph, so wrapping, link and hidden words meet in one bubble.
    auto longOne = bubbleIn(galleryMessage(44,
                                           QStringLiteral("We should leave before sunrise, because the ridge path is in shade until "
                                                          "nine and the stream crossing is easier when the water is low: "
                                                          "https://trails.example/ridge-loop-north-side and ||the secret spring||."),
                                           true, "delivered"),
                            QStringLiteral("Delivered · 10:06 AM"));
    rows << longOne;
    auto pending = bubbleIn(galleryMessage(45, QString(), false, "pending_download"), QStringLiteral("10:07 AM"));
    // Set along with the pending_download state: the state says that the content is still to be
    // fetched, this says that the user may fetch it.
    pending.canDownload = true;
    rows << pending;
    auto failed = bubbleIn(galleryMessage(46, QStringLiteral("Running ten minutes late!"), true, "failed"),
                           QStringLiteral("Not sent. Tap to try again."));
    rows << failed;
    return rows;
}

// The list of the thread screen, over the rows given oldest first.
class BubbleListPage : public QWidget {
public:
    // Takes the rows oldest first and hands them to the list newest first, with row 0 the latest
    // message. The layout makes the list a child of this page, so it is deleted with it.
    BubbleListPage(QList<bubbles::BubbleInput> rows, bubbles::BubbleDeps deps) : _rows(std::move(rows)) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        list = new stelvane::view::ChatListView;
        col->addWidget(list);
        stelvane::view::ChatListOptions o;
        o.chatKey = QStringLiteral("gallery");
        o.heights = std::make_shared<stelvane::view::RowHeightCache>();
        // The reversed copy is shared with the callback below, which keeps it alive for as long as
        // the list holds that callback. In the full states page, row 0 is message 46 and row 6 is
        // message 40.
        const auto newestFirst = std::make_shared<QList<bubbles::BubbleInput>>();
        for (auto it = _rows.crbegin(); it != _rows.crend(); ++it)
            newestFirst->append(*it);
        // Describes row i by a key, a way to make its widget and a way to fill it. The key comes
        // from the message id and not from i, so it stays with the message. The input is copied
        // into the filling step, which can then run later without going back to the list.
        o.item = [newestFirst, deps](int i) {
            const bubbles::BubbleInput in = newestFirst->at(i);
            return stelvane::view::widgetFrom<bubbles::BubbleRow>(
                QStringLiteral("row-%1").arg(in.message.id), [deps] { return new bubbles::BubbleRow(deps); },
                [in](bubbles::BubbleRow &w) { w.setInput(in); });
        };
        // Must equal the length of the reversed copy, as the callback reads it with at(i), which
        // does not allow an index beyond the end.
        o.count = int(newestFirst->size());
        o.padding = stelvane::view::Insets{0, 8, 26, 8};
        list->setOptions(std::move(o));
    }
    stelvane::view::ChatListView *list = nullptr;

private:
    QList<bubbles::BubbleInput> _rows;
};

// Ties the page's frames to settleBubbles, so the root advances the clock in the same steps as the
// tests do.
struct BubbleRoot : client_gallery::AppRootShot {
    BubbleRoot(const BubbleLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleBubbles) {}
};

// Draws three pictures in each look, twelve in all: the runs, the states, and the states without
// content. The callbacks are shared by all of them and answer from memory, so nothing is fetched
// and no link is opened.
TEST(BubblesGallery, RunsQuotesEmojiPicturesAndStates) {
    const QByteArray ridge = galleryPicture(QSize(1200, 800), QColor(0x2E86C1), QColor(0x1E8449));
    const QByteArray sun = gallerySticker();
    bubbles::BubbleDeps deps;
    deps.links.open = [](QString) -> QCoro::Task<bool> { co_return true; };
    // The captured bytes belong to the lambda and not to the coroutine's frame. There is no
    // co_await in the body and a QCoro task starts at once, so they are read before the call
    // returns; a suspension before that read would need the lambda to live on.
    deps.part = [ridge, sun](qint64 id) -> QCoro::Task<std::optional<QByteArray>> {
        if (id == 401)
            co_return ridge;
        if (id == 402)
            co_return sun;
        co_return std::nullopt;
    };
    for (const BubbleLook &look : kBubbleLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        for (const bool empty : {false, true}) {
            for (int page = 0; page < 2; ++page) {
                if (empty && page == 0)
                    continue; // no rows: nothing but the ground
                auto *home = new BubbleListPage(page == 0 ? runsPage(empty) : statesPage(empty), deps);
                BubbleRoot g(look, {480, 820}, home);
                // The pictures decode on a worker.
                EXPECT_TRUE(stelvane::testing::pumpUntil(
                    [&] {
                        // Each pass draws frames first and then gathers the rows again, because
                        // the list may have made new ones meanwhile. One picture still waiting is
                        // enough for another pass, for up to 5000 ms; a page without pictures
                        // passes the first time.
                        settleBubbles(g.clock);
                        for (auto *row : home->findChildren<bubbles::BubbleRow *>())
                            for (auto *pic : row->pictures())
                                if (pic->waiting())
                                    return false;
                        return true;
                    },
                    5000));
                // The last picture may have arrived just now, so one more round draws it before
                // saving.
                settleBubbles(g.clock);
                // With BUBBLE_DEBUG set, prints each text row's words, places and font size, to
                // compare numbers when a picture looks wrong.
                if (qEnvironmentVariableIsSet("BUBBLE_DEBUG"))
                    for (auto *row : home->findChildren<bubbles::BubbleRow *>())
                        if (row->text())
                            qInfo() << row->text()->shownText() << row->bubbleRect() << row->text()->geometry() << row->width()
                                    << row->text()->font().pixelSize();
                g.save(QStringLiteral("bubbles-%1-%2").arg(page == 0 ? QStringLiteral("runs") : empty ? QStringLiteral("empty") : QStringLiteral("states"), suffix));
            }
        }
    }
}

TEST(BubblesGallery, TheLoadingPlaceholderInBubblesAndLines) {
    // Stands outside the loops so that it is in force for the pictures of both kinds in all looks.
    // Without it the 150 % look would be expected to differ in the size of its words.
    const stelvane::testing::ShotException noWords(stelvane::testing::ShotRule::textSizeIgnored,
        "a loading skeleton holds no words to grow", 2, "skeleton");
    for (const BubbleLook &look : kBubbleLooks) {
        for (const bool flat : {false, true}) {
            // The third and fourth values are opposites, so the placeholder is either plain lines
            // or a group's bubbles. The file name says which: lines or group.
            auto *home = new bubbles::SkeletonChat({QStringLiteral("Loading messages…"), 0, flat, !flat, 12});
            BubbleRoot g(look, {480, 820}, home);
            g.save(QStringLiteral("bubbles-skeleton-%1-%2").arg(flat ? QStringLiteral("lines") : QStringLiteral("group"),
                                                                QString::fromUtf8(look.name)));
        }
    }
}

// Cards under a space room's message: a full one, a title alone, long words.
TEST(BubblesGallery, MessageCardsOnARoom) {
    for (const BubbleLook &look : kBubbleLooks) {
        auto *home = new QWidget;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(12);
        // Uses each part of a card at once. The third field has an empty label, so a value on its
        // own is seen next to labelled ones.
        quorvel::MessageCard full;
        full.kind = QStringLiteral("event");
        full.title = QStringLiteral("Ridge walk, Saturday");
        full.description = QStringLiteral("Meet at the pier at nine. Bring water, a warm layer and something for lunch; "
                                          "we walk back along the stream if the weather holds.");
        full.link = QStringLiteral("https://www.trails.example/ridge");
        full.color = QStringLiteral("#1e8449");
        full.fields = {{QStringLiteral("When"), QStringLiteral("Sat 9:00")}, {QStringLiteral("Length"), QStringLiteral("14 km")},
                       {QString(), QStringLiteral("Easy")}};
        full.actions = {{std::nullopt, QStringLiteral("I'm in"), QStringLiteral("https://trails.example/yes")},
                        {std::nullopt, QStringLiteral("Route map"), QStringLiteral("https://trails.example/map")}};
        full.footer = QStringLiteral("Posted by the walking club");
        quorvel::MessageCard alone;
        alone.kind = QStringLiteral("note");
        alone.title = QStringLiteral("Ferry times changed");
        // The opposite of the card above: no title, but an address and a 39-character sentence
        // repeated 12 times, 468 characters, so the text has to wrap or be cut.
        quorvel::MessageCard wordy;
        wordy.kind = QStringLiteral("article");
        wordy.link = QStringLiteral("https://news.example/a-very-long-address-for-an-article-about-ferries");
        wordy.description = QString(QStringLiteral("The winter timetable starts on Monday. ")).repeated(12);
        // Does nothing, so pressing a card's button in this test opens no page.
        const auto open = [](const QString &) {};
        // Cards are 360 wide. The window's 420 less the 16 on both sides leaves 388, so they fit
        // without being squeezed.
        col->addWidget(new quorvel::conversation::bubbles::MessageCardView(full, 360, open));
        col->addWidget(new quorvel::conversation::bubbles::MessageCardView(alone, 360, open));
        col->addWidget(new quorvel::conversation::bubbles::MessageCardView(wordy, 360, open));
        col->addStretch(1);
        BubbleRoot g(look, {420, 760}, home);
        // A card's button the window gave focus to on opening shows no
        // ring; Tab brings one.
        auto *first = home->findChild<quorvel::conversation::bubbles::CardButton *>(QStringLiteral("message-card-button-0"));
        // The button is found by a name that ends in its place among the actions, so this is the
        // first action of the full card; the other two cards have none.
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->ringShown()) << look.name;
        g.save(QStringLiteral("bubbles-cards-%1").arg(QString::fromUtf8(look.name)));
        // Shift alone moves no focus, but it is a key press, so the window now counts as used with
        // the keyboard.
        QTest::keyClick(first, Qt::Key_Shift); // the keys are in use
        // Setting focus on a widget that already has it sends no focus event, so it is given up
        // first. The Tab reason then reaches the button as a new event.
        first->clearFocus();
        first->setFocus(Qt::TabFocusReason);
        // If the window is not active the button does not get the focus, and then the ring must be
        // absent too. Comparing the two holds in both cases.
        EXPECT_EQ(first->ringShown(), first->hasFocus()) << look.name;
    }
}

quorvel::BlendInvite galleryInvite(const QString &name, const QString &host, const QString &hue) {
    quorvel::BlendInvite in;
    in.space = QString(64, u'a');
    // The key depends on the length of the name: an odd length gives b and an even one d. "Book
    // club" has 9 characters and gets b. Names of the same parity share a key.
    in.key = QString(64, name.size() % 2 ? u'b' : u'd');
    in.hostOwner = QStringLiteral("02") + QString(64, u'c');
    in.hostName = host;
    in.hostHue = hue;
    in.name = name;
    // A fixed time and not the present one, so the same arguments give the same invite in each
    // run.
    in.at = 1'700'000'000'000;
    return in;
}

// Blend invitations under their bubbles (a long name, a short one), and a
// bubble reached by Tab with its ring.
TEST(BubblesGallery, LinkCardsUnderBubblesAndTheKeyboardRing) {
    bubbles::BubbleDeps deps;
    deps.links.open = [](QString) -> QCoro::Task<bool> { co_return true; };
    deps.links.blendInvite = [](QString) -> QCoro::Task<bool> { co_return true; };
    // A menu callback that does nothing, like the link callbacks above that just report success.
    deps.onMenu = [](const quorvel::Message &, QRect) {};
    const QString longName = QStringLiteral("The Northern Ridge Walkers and Weekend Trail Maintenance Volunteers");
    for (const BubbleLook &look : kBubbleLooks) {
        QList<bubbles::BubbleInput> rows;
        // Words followed by the invite's link in one body, while the next message is a link and
        // nothing else. The pictures so show a card under a text and one whose message has no
        // words of its own.
        rows << bubbleIn(galleryMessage(60, QStringLiteral("Bring your circle into ours: ") +
                                                galleryInvite(QStringLiteral("Book club"), QStringLiteral("Readers"),
                                                              QStringLiteral("green"))
                                                    .link(),
                                        false),
                         QStringLiteral("9:00 AM"));
        rows << bubbleIn(galleryMessage(61, galleryInvite(longName, QStringLiteral("Mountain Friends of the Upper Valley"),
                                                          QStringLiteral("orange"))
                                                .link(),
                                        true, "delivered"),
                         QStringLiteral("Delivered · 9:01 AM"));
        rows << bubbleIn(galleryMessage(62, QStringLiteral("Focused with the keys"), false), QStringLiteral("9:02 AM"));
        auto *home = new BubbleListPage(rows, deps);
        BubbleRoot g(look, {480, 820}, home);
        // The row is found by its message id, since the list orders its widgets itself. The Tab
        // reason matters: it tells the row that the focus came from the keyboard, and the round
        // after it draws the ring.
        for (auto *row : home->findChildren<bubbles::BubbleRow *>())
            if (row->input().message.id == 62)
                row->setFocus(Qt::TabFocusReason);
        settleBubbles(g.clock);
        g.save(QStringLiteral("bubbles-link-cards-%1").arg(QString::fromUtf8(look.name)));
    }
}

// A conversation beside its thread: the pane's title bar, the count rule,
// thread cards (open, the user's own, long words, none) and an empty thread.
TEST(BubblesGallery, ThreadCardsAndThePaneBesideTheConversation) {
    bubbles::BubbleDeps deps;
    deps.links.open = [](QString) -> QCoro::Task<bool> { co_return true; };
    // Taken once, before the looks, so the ages of the replies are counted from the same moment in
    // each of them.
    const QDateTime now = QDateTime::currentDateTime();
    for (const BubbleLook &look : kBubbleLooks) {
        for (const bool empty : {false, true}) {
            auto *body = new QWidget;
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(12, 0, 12, 0);
            // The empty thread has its count of 0 and no cards. In that case the pane's title is
            // empty and the conversation beside it has no rows either.
            if (empty) {
                col->addWidget(new quorvel::conversation::ThreadCount(0));
            } else {
                col->addWidget(new quorvel::conversation::ThreadCount(3));
                quorvel::conversation::ThreadLineInputs open;
                open.replyCount = 3;
                open.newestWho = QStringLiteral("Ann");
                open.newestWords = QStringLiteral("See you there");
                open.newestAt = now.addSecs(-300);
                open.isOpen = true;
                col->addWidget(new quorvel::conversation::ThreadLine(open));
                // Starts as a copy of the open card, so what should differ has to be set again,
                // isOpen among it. The words hold a line break and the name is long, to be fitted
                // into a card that is also indented.
                quorvel::conversation::ThreadLineInputs mine = open;
                mine.replyCount = 1;
                mine.isOpen = false;
                mine.mine = true;
                mine.indent = 16;
                mine.newestWho = QStringLiteral("Bartholomew Featherstonehaugh-Montgomery");
                mine.newestWords = QStringLiteral("We should leave before sunrise because the ridge path is in shade until nine\nand the crossing is easier");
                mine.newestAt = now.addDays(-9);
                col->addWidget(new quorvel::conversation::ThreadLine(mine));
                // Keeps the name of the open card but has words made of spaces and a line break,
                // so the card must cope with a newest reply that has nothing to show.
                quorvel::conversation::ThreadLineInputs blank = open;
                blank.replyCount = 12;
                blank.isOpen = false;
                blank.newestWords = QStringLiteral("  \n ");
                blank.newestAt = now.addSecs(-7200);
                col->addWidget(new quorvel::conversation::ThreadLine(blank));
            }
            col->addStretch(1);
            auto *pane = new quorvel::conversation::ThreadAside(
                empty ? QString() : QStringLiteral("Weekend hikes and the long list of everything to bring along"), [] {},
                body);
            // The bubbles and the pane share one window, which is 900 wide here where the bubbles
            // alone get 480.
            auto *home = new quorvel::conversation::BesideThread(new BubbleListPage(runsPage(empty), deps), pane);
            BubbleRoot g(look, {900, 600}, home);
            settleBubbles(g.clock);
            g.save(QStringLiteral("bubbles-thread-pane-%1-%2").arg(empty ? QStringLiteral("empty") : QStringLiteral("full"),
                                                                  QString::fromUtf8(look.name)));
        }
    }
}

} // namespace
} // namespace stelvane::admin
