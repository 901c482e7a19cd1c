// The bubble row as a user meets it: big emoji without a box, taps that
// retry, reveal or open the menu, links through the opener, the group run's
// names and faces, and pictures that wait in their last shape.

#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/effects/bubble_entrance.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"
#include "stelvane_view/text_scale.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <QLabel>

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::conversation::bubbles {
namespace {

Message bubbleMessage(const QString &body, bool outgoing = false, const QString &state = QStringLiteral("sent")) {
    Message m;
    m.id = 11;
    m.kind = QStringLiteral("sms");
    m.address = QStringLiteral("+15551230000");
    m.body = body;
    m.outgoing = outgoing;
    m.state = state;
    return m;
}

struct BubbleBench {
    brisomar::testing::Themed ui;
    BubbleRow *row = nullptr;
    explicit BubbleBench(BubbleDeps deps = {}) {
        row = ui.add(new BubbleRow(std::move(deps)));
        ui.window.resize(480, 500);
    }
    void put(BubbleInput in) {
        row->setInput(std::move(in));
        ui.show();
        row->setFixedHeight(row->heightForWidth(row->width()));
        QApplication::processEvents();
    }
    double rem() const { return kit::settings_kit::rem(*ui.tokens()); }
};

BubbleInput inputWith(Message m) {
    BubbleInput in;
    in.message = std::move(m);
    in.footText = QStringLiteral("12:40");
    return in;
}

// The "New" divider's line is the wavy hem, in #DD3A30: its red spans more
// than the 2 px of a straight line.
TEST(BubbleRowLook, TheNewMessagesDividerIsAWavyHem) {
    BubbleBench b;
    BubbleInput in = inputWith(bubbleMessage(QStringLiteral("first unread")));
    in.newMessagesAbove = true;
    b.put(in);
    const QImage shot = b.row->grab().toImage();
    if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
        shot.save(out + QStringLiteral("/bubble-new-messages-divider.png"));
    const double dpr = shot.devicePixelRatio();
    QSet<int> redRows;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = int(20 * dpr); x < shot.width() / 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 120 && c.blue() < 110)
                redRows.insert(y);
        }
    EXPECT_GE(redRows.size(), int(std::ceil(5 * dpr))) << "a straight line, not a hem";
    // Read as one: "New messages", then the message; the label is not read.
    EXPECT_TRUE(b.row->accessibleName().startsWith(QStringLiteral("New messages, first unread")))
        << b.row->accessibleName().toStdString();
}

// A picture on its way turns the spinner in its notice; one that did not
// come shows "Try again", whose ground darkens while it is held.
TEST(BubbleRowLook, APictureComingSpinsAndTryAgainDarkensWhileHeld) {
    BubbleBench b;
    b.row->onDownload = [] {};
    b.put(inputWith(bubbleMessage(QString(), false, QStringLiteral("downloading"))));
    auto *spinner = b.row->findChild<kit::QuorvelSpinner *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    EXPECT_TRUE(b.row->bubbleRect().contains(spinner->geometry()));
    BubbleInput failed = inputWith(bubbleMessage(QString(), false, QStringLiteral("pending_download")));
    failed.canDownload = true;
    b.put(failed);
    EXPECT_FALSE(spinner->isVisible());
    const QRect box = b.row->bubbleRect();
    const double step = b.ui.tokens()->space(3);
    const QPoint button(box.left() + int(step) + 4, box.bottom() - int(step) - 4);
    const QImage rest = b.row->grab().toImage();
    QTest::mousePress(b.row, Qt::LeftButton, {}, button);
    const QImage held = b.row->grab().toImage();
    QTest::mouseRelease(b.row, Qt::LeftButton, {}, button);
    EXPECT_NE(held, rest) << "no pressed ground";
    EXPECT_EQ(b.row->grab().toImage(), rest);
}

// A notice line that presses is drawn like every notice, in the third ink:
// never in the accent.
TEST(BubbleRowLook, APressableNoticeStandsInTheThirdInk) {
    BubbleBench b;
    BubbleInput in = inputWith(bubbleMessage(QStringLiteral("Ann added a new device")));
    in.noticeWords = QStringLiteral("Ann added a new device. Compare safety numbers");
    in.noticeTap = [] {};
    b.put(in);
    const QImage shot = b.row->grab().toImage();
    const QColor accent = b.ui.tokens()->color(QStringLiteral("app-accent"));
    const QColor ink3 = b.ui.tokens()->color(QStringLiteral("app-ink-3"));
    const auto near = [](const QColor &a, const QColor &c) {
        return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) + std::abs(a.blue() - c.blue()) < 60;
    };
    bool accented = false, inked = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            accented = accented || near(c, accent);
            inked = inked || near(c, ink3);
        }
    EXPECT_FALSE(accented);
    EXPECT_TRUE(inked);
}

// The stickers take 0.95 rem under the bubble while fewer than eight are
// drawn, 1.5 rem once eight are.
TEST(BubbleRowLook, TheRoomUnderTheStickersFollowsHowManyThereAre) {
    struct Case {
        int people;
        double room;
    };
    BubbleBench bare;
    bare.put(inputWith(bubbleMessage(QStringLiteral("hello"))));
    for (const Case c : {Case{1, 0.95}, Case{7, 0.95}, Case{8, 1.5}, Case{10, 1.5}}) {
        BubbleBench b;
        BubbleInput in = inputWith(bubbleMessage(QStringLiteral("hello")));
        for (int i = 0; i < c.people; ++i)
            in.reactions.append({QStringLiteral("❤️"), QStringLiteral("+%1").arg(i + 1), {}});
        b.put(in);
        const int grown = b.row->heightForWidth(480) - bare.row->heightForWidth(480);
        EXPECT_NEAR(grown, c.room * b.rem(), 1.0) << c.people << " people";
    }
}

TEST(BubbleRowLook, OneEmojiAtFiveRemWithoutABoxFourInABubble) {
    BubbleBench b;
    b.put(inputWith(bubbleMessage(QStringLiteral("❤️"))));
    EXPECT_DOUBLE_EQ(b.row->bigEmojiPx(), 5 * b.rem() * 0.88);
    EXPECT_FALSE(b.row->boxed());
    EXPECT_TRUE(!b.row->text() || !b.row->text()->isVisible());

    b.put(inputWith(bubbleMessage(QStringLiteral("❤️❤️❤️❤️"))));
    EXPECT_EQ(b.row->bigEmojiPx(), 0);
    EXPECT_TRUE(b.row->boxed());
    ASSERT_TRUE(b.row->text());
    EXPECT_TRUE(b.row->text()->isVisible());
}

// The foot's lock and globe are told to assistive technology.
TEST(BubbleRowLook, TheFootsMarksAreSpoken) {
    BubbleBench b;
    Message m = bubbleMessage(QStringLiteral("hello"));
    m.encrypted = true;
    m.via = QStringLiteral("net");
    b.put(inputWith(m));
    EXPECT_EQ(b.row->accessibleName(), QStringLiteral("hello, Encrypted, Sent over the internet, 12:40"));
    m.encrypted = false;
    m.via.reset();
    b.put(inputWith(m));
    EXPECT_EQ(b.row->accessibleName(), QStringLiteral("hello, 12:40"));
    // A covered spoiler is not read out.
    b.put(inputWith(bubbleMessage(QStringLiteral("the end: ||she wins||"))));
    EXPECT_EQ(b.row->accessibleName(), QStringLiteral("the end: Spoiler, tap to reveal, 12:40"));
}

TEST(BubbleRowLook, UndecryptableShowsTheLockRowEvenForAReply) {
    BubbleBench b;
    Message m = bubbleMessage(QStringLiteral("> earlier\nreply"));
    m.notice = QStringLiteral("undecryptable");
    BubbleInput in = inputWith(m);
    in.translated = QStringLiteral("translated");
    b.put(in);
    EXPECT_TRUE(b.row->words().undecryptable);
    EXPECT_TRUE(b.row->boxed());
    EXPECT_TRUE(!b.row->text() || !b.row->text()->isVisible()) << "the reply's own words are not shown";
    ASSERT_TRUE(b.row->lockedWords());
    EXPECT_TRUE(b.row->lockedWords()->isVisible());
    EXPECT_EQ(b.row->lockedWords()->selectableText(), b.row->words().shown);
    EXPECT_TRUE(b.row->lockedWords()->font().italic());
    // The words stand beside the lock, inside the box.
    const QRect words = b.row->lockedWords()->geometry();
    EXPECT_TRUE(b.row->bubbleRect().contains(words)) << "words " << words.x() << "," << words.y();
    EXPECT_GE(words.left() - b.row->bubbleRect().left(), 14);

    // Read after all: the locked words go.
    b.put(inputWith(bubbleMessage(QStringLiteral("hello"))));
    EXPECT_FALSE(b.row->lockedWords()->isVisible());
}

// A drag from a locked message's words to the next message's words selects
// both, as the chat list's selection does for any words.
TEST(BubbleRowLook, LockedWordsTakePartInTheChatListsSelection) {
    brisomar::testing::Themed ui;
    auto *list = ui.add(new stelvane::view::ChatListView);
    stelvane::view::ChatListOptions o;
    o.chatKey = QStringLiteral("friend:locked");
    o.rowKey = [](int i) { return QVariant(QStringLiteral("m%1").arg(i)); };
    o.item = [](int i) {
        Message m = bubbleMessage(i == 0 ? QStringLiteral("See you soon") : QStringLiteral("secret"));
        m.id = 20 + i;
        if (i == 1)
            m.notice = QStringLiteral("undecryptable");
        return stelvane::view::widgetFrom<BubbleRow>(
            QStringLiteral("bubble-%1").arg(i), [] { return new BubbleRow({}); },
            [in = inputWith(m)](BubbleRow &w) { w.setInput(in); });
    };
    o.count = 2;
    list->setOptions(std::move(o));
    ui.window.resize(480, 500);
    ui.show();
    list->relayout();
    QApplication::processEvents();
    auto *locked = qobject_cast<BubbleRow *>(list->rowWidget(1));
    auto *plain = qobject_cast<BubbleRow *>(list->rowWidget(0));
    ASSERT_TRUE(locked && plain && locked->lockedWords() && plain->text());
    QWidget *from = locked->lockedWords();
    QWidget *to = plain->text();
    const QPoint a = from->mapToGlobal(QPoint(1, 4));
    const QPoint b = to->mapToGlobal(QPoint(to->width() - 1, to->height() - 2));
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, from->mapFromGlobal(QPointF(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(from, &e);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    send(QEvent::MouseMove, a + QPoint(0, 4), Qt::LeftButton);
    send(QEvent::MouseMove, b, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    EXPECT_EQ(list->selection().selectedText(), locked->words().shown + QStringLiteral("\nSee you soon"));
    EXPECT_EQ(locked->lockedWords()->shownSelection(), std::pair(0, int(locked->words().shown.size())));
}

// A scroll frame paints rows already laid out: neither the row nor its words
// are laid out again at a width they have, only when the width, the text size,
// the theme's colours, a spoiler or the words change.
TEST(BubbleRowLayout, ARepaintAtTheSameWidthLaysOutNothingAgain) {
    BubbleBench b;
    b.put(inputWith(bubbleMessage(QStringLiteral("The pier at nine, then the ridge path if it holds. ||later||"))));
    LinkedText *text = b.row->text();
    ASSERT_TRUE(text);
    const int width = b.row->width();
    int rowMade = b.row->layouts(), textMade = text->layouts();
    const auto frame = [&](int at) {
        (void)b.row->heightForWidth(at); // the list measures, then paints
        (void)b.row->grab();
    };
    const auto madeAgain = [&](const char *why, bool row, bool words) {
        EXPECT_EQ(b.row->layouts() > rowMade, row) << why;
        EXPECT_EQ(text->layouts() > textMade, words) << why;
        rowMade = b.row->layouts();
        textMade = text->layouts();
    };
    for (int i = 0; i < 3; ++i)
        frame(width);
    madeAgain("repainted at its width", false, false);

    frame(width - 140);
    madeAgain("another width", true, true);
    frame(width - 140);
    frame(width);
    madeAgain("widths it has", false, false);

    // A tapped spoiler uncovers its words: they are laid out with their ink.
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("later"))));
    frame(width);
    madeAgain("a spoiler revealed", false, true);

    const int px = text->font().pixelSize();
    stelvane::view::setTextScale(b.ui.content, 1.5);
    frame(width);
    madeAgain("150 % text", true, true);
    EXPECT_GT(text->font().pixelSize(), px);

    b.ui.theme_->setAttrs({{"theme", "dark"}, {"platform", "desktop"}});
    stelvane::testing::pumpUntil([&] { return text->layouts() > textMade; }, 2000);
    frame(width);
    EXPECT_GT(text->layouts(), textMade) << "the dark theme's ink";
    rowMade = b.row->layouts();
    textMade = text->layouts();

    b.row->setInput(inputWith(bubbleMessage(QStringLiteral("Bring the map"))));
    frame(width);
    madeAgain("other words", true, true);
}

TEST(BubbleRowTaps, FailedMessagesRetryFromTheBubbleAndTheFoot) {
    QList<QString> retried;
    QList<QRect> menus;
    BubbleDeps deps;
    deps.onRetry = [&](const Message &m) { retried << m.key(); };
    deps.onMenu = [&](const Message &, QRect r) { menus << r; };
    BubbleBench b(deps);
    BubbleInput in = inputWith(bubbleMessage(QStringLiteral("Did it go?"), true, QStringLiteral("failed")));
    in.footText = QStringLiteral("Not sent. Tap to try again.");
    b.put(in);
    const QRect bubble = b.row->bubbleRect();
    ASSERT_FALSE(bubble.isEmpty());
    QTest::mouseClick(b.row, Qt::LeftButton, {}, bubble.center());
    EXPECT_EQ(retried.size(), 1);
    // The foot line lies under the bubble, towards the end.
    QTest::mouseClick(b.row, Qt::LeftButton, {}, QPoint(bubble.center().x(), bubble.bottom() + 10));
    EXPECT_EQ(retried.size(), 2);
    // A secondary click opens the menu at the bubble, in window coordinates.
    QTest::mouseClick(b.row, Qt::RightButton, {}, bubble.center());
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0], QRect(b.row->mapTo(b.row->window(), bubble.topLeft()), bubble.size()));
}

// The notice of a picture that did not come sets its words a line every
// 1.3 of the small size: its two first lines stand that far apart.
TEST(BubbleRowLook, APictureThatDidNotComeSaysSoAtItsLineHeight) {
    BubbleBench b;
    // At twice the text size, where a line of 1.3 stands apart from the font's own.
    stelvane::view::setTextScale(b.ui.content, 2);
    b.put(inputWith(bubbleMessage(QString(), false, QStringLiteral("pending_download"))));
    const QRect box = b.row->bubbleRect();
    ASSERT_FALSE(box.isEmpty());
    const QImage shot = b.row->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QColor ground = shot.pixelColor(int((box.left() + 3) * dpr), int((box.top() + box.height() / 2) * dpr));
    const int step2 = int(b.ui.tokens()->space(2)), step3 = int(b.ui.tokens()->space(3));
    // Rows with ink in the words' column, after the icon's room.
    const int x0 = int((box.left() + step3 + 20 + step2) * dpr), x1 = int((box.right() - step3) * dpr);
    QList<int> starts; // first ink row of each line
    bool inked = false;
    for (int y = int(box.top() * dpr); y < int(box.bottom() * dpr); ++y) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) {
            const QColor c = shot.pixelColor(x, y);
            ink = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 200;
        }
        if (ink && !inked)
            starts << y;
        inked = ink;
    }
    ASSERT_GE(starts.size(), 2) << "the words are on one line";
    const double px = std::lround(2 * b.ui.tokens()->fontSize(QStringLiteral("sm")));
    EXPECT_NEAR((starts[1] - starts[0]) / dpr, std::round(1.3 * px), 1);
}

// A picture that did not come is asked for again only by its "Try again"
// button: not by the rest of its notice, nor while it is downloading.
TEST(BubbleRowTaps, OnlyTryAgainAsksForAPictureAgain) {
    BubbleBench b;
    int asked = 0;
    b.row->onDownload = [&] { ++asked; };
    const double step = b.ui.tokens()->space(3);
    struct Case {
        const char *state;
        bool canDownload;
        int onButton; // asks after a press where the button stands
    };
    const Case cases[] = {{"pending_download", true, 1}, {"pending_download", false, 0}, {"downloading", true, 0}};
    for (const Case &c : cases) {
        asked = 0;
        BubbleInput in = inputWith(bubbleMessage(QString(), false, QString::fromLatin1(c.state)));
        in.canDownload = c.canDownload;
        b.put(in);
        const QRect box = b.row->bubbleRect();
        ASSERT_FALSE(box.isEmpty()) << c.state;
        // The words at the notice's top end: never a press of the button.
        QTest::mouseClick(b.row, Qt::LeftButton, {}, QPoint(box.right() - 6, box.top() + 6));
        EXPECT_EQ(asked, 0) << c.state;
        // The button's place, at the bottom start inside the notice.
        QTest::mouseClick(b.row, Qt::LeftButton, {}, QPoint(box.left() + int(step) + 4, box.bottom() - int(step) - 4));
        EXPECT_EQ(asked, c.onButton) << c.state << " can " << c.canDownload;
    }
}

TEST(BubbleRowTaps, InvisibleInkStaysHiddenUntilTapped) {
    BubbleBench b;
    BubbleInput in = inputWith(bubbleMessage(QStringLiteral("the code is 4711 (sent with Invisible Ink)")));
    in.inkHidden = true;
    int revealed = 0;
    b.row->onReveal = [&] { ++revealed; };
    b.put(in);
    ASSERT_TRUE(b.row->text());
    EXPECT_FALSE(b.row->text()->isVisible());
    EXPECT_EQ(b.row->text()->shownText().toStdString(), "the code is 4711");
    QTest::mouseClick(b.row, Qt::LeftButton, {}, b.row->bubbleRect().center());
    EXPECT_EQ(revealed, 1);
    in.inkHidden = false;
    b.put(in);
    EXPECT_TRUE(b.row->text()->isVisible());
}

TEST(BubbleRowTaps, LinksOpenThroughTheOpenerAndSpoilersStayCovered) {
    QStringList opened;
    BubbleDeps deps;
    deps.links.open = [&](QString url) -> QCoro::Task<bool> {
        opened << url;
        co_return true;
    };
    BubbleBench b(deps);
    b.put(inputWith(bubbleMessage(QStringLiteral("see https://pier.example/times and ||the end||"))));
    LinkedText *text = b.row->text();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->revealed().isEmpty());
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("pier"))));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !opened.isEmpty(); }, 2000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://pier.example/times")});
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("end"))));
    EXPECT_EQ(text->revealed().size(), 1);
}

TEST(BubbleRowGroups, ARunOfThreeNamesTheFirstAndFacesTheLast) {
    struct Place {
        bool starts, ends;
    };
    const Place places[] = {{true, false}, {false, false}, {false, true}};
    for (int i = 0; i < 3; ++i) {
        BubbleBench b;
        BubbleInput in = inputWith(bubbleMessage(QStringLiteral("line %1").arg(i)));
        in.inGroup = true;
        in.startsRun = places[i].starts;
        in.endsRun = places[i].ends;
        in.senderName = i == 0 ? std::optional(QStringLiteral("Ann")) : std::nullopt;
        in.sender = Person{QStringLiteral("+15551230000"), QStringLiteral("Ann"), std::nullopt, std::nullopt};
        in.showFace = i == 2;
        in.reactions = {{QStringLiteral("❤️"), QStringLiteral("+1"), {}},
                        {QStringLiteral("❤️"), QStringLiteral("+2"), {}},
                        {QStringLiteral("👍"), QStringLiteral("+3"), {}}};
        b.put(in);
        EXPECT_EQ(b.row->face() != nullptr, i == 2) << i;
        const Corners c = b.row->corners();
        if (i == 1) {
            EXPECT_LT(c.topStart, c.topEnd);
            EXPECT_LT(c.bottomStart, c.bottomEnd);
        }
        EXPECT_EQ(b.row->reactionsText().toStdString(), "3 reactions: ❤️ 👍");
        EXPECT_TRUE(b.row->accessibleName().contains(QStringLiteral("3 reactions: ❤️ 👍")));
    }
}

// A group sender who wears a plate stands on it over the bubble, in place of
// the painted name; a plate the client does not know leaves the name plain.
TEST(BubbleRowGroups, APlatedSenderStandsOnTheirPlateAboveTheBubble) {
    struct Case {
        const char *plate;
        bool plated;
    };
    const Case cases[] = {{"rocket", true}, {"brackets", true}, {"no-such-plate", false}, {"", false}};
    BubbleDeps deps;
    deps.nameTag = [](const QString &name, const QString &plate, const QFont &font, const QColor &ink) -> QWidget * {
        return plates::plateTagOrNone(name, plate, font, ink);
    };
    for (const Case &c : cases) {
        BubbleBench b(deps);
        BubbleInput in = inputWith(bubbleMessage(QStringLiteral("who brings the tent?")));
        in.inGroup = true;
        in.senderName = QStringLiteral("Ann");
        in.senderPlate = QString::fromUtf8(c.plate);
        in.sender = Person{QStringLiteral("+15551230000"), QStringLiteral("Ann"), std::nullopt, std::nullopt};
        b.put(in);
        QWidget *plate = b.row->namePlate();
        ASSERT_EQ(plate != nullptr, c.plated) << c.plate;
        if (!plate)
            continue;
        EXPECT_TRUE(plate->isVisible());
        EXPECT_GT(plate->width(), 0);
        EXPECT_LE(plate->geometry().bottom(), b.row->bubbleRect().top()) << c.plate;
        EXPECT_TRUE(b.row->rect().contains(plate->geometry())) << c.plate;
    }
}

QByteArray pngOf(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(0x3366AA));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

TEST(BubbleRowPictures, APictureWaitsInItsLastShapeAndDecodesAtItsDrawnWidth) {
    auto shapes = std::make_shared<PictureShapes>();
    QList<qint64> asked;
    BubbleDeps deps;
    deps.shapes = shapes;
    const QByteArray wide = pngOf(QSize(1600, 800));
    deps.part = [&asked, wide](qint64 id) -> QCoro::Task<std::optional<QByteArray>> {
        asked << id;
        co_return wide;
    };
    Message m = bubbleMessage(QString(), false);
    m.parts << Attachment{42, QStringLiteral("image/png"), QStringLiteral("pier.png")};
    {
        BubbleBench b(deps);
        b.put(inputWith(m));
        ASSERT_EQ(b.row->pictures().size(), 1);
        BubblePicture *pic = b.row->pictures().front();
        // Decoded at the width it is drawn at (again when the row widens), not the file's 1600.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return !pic->waiting() && pic->decodedWidth() == int(std::lround(pic->drawnSize().width())); }, 5000));
        const double w = pic->drawnSize().width();
        EXPECT_NEAR(pic->width(), w, 1);
        EXPECT_LT(w, 1600);
        EXPECT_EQ(asked, QList<qint64>{42}) << "the bytes are asked for once";
        EXPECT_NEAR(pic->drawnSize().height(), w / 2, 1);
        ASSERT_TRUE(shapes->shapeOf(42));
        EXPECT_NEAR(shapes->shapeOf(42)->height(), 0.5, 0.01);
    }
    // Shown again while its bytes never come: the waiting box has its shape.
    deps.part = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    BubbleBench again(deps);
    again.put(inputWith(m));
    BubblePicture *pic = again.row->pictures().front();
    EXPECT_TRUE(pic->waiting());
    EXPECT_NEAR(pic->drawnSize().height(), pic->drawnSize().width() / 2, 1);
    // A part never seen waits in a square of 0.7 × its width.
    Message other = m;
    other.parts = {Attachment{43, QStringLiteral("image/png"), QStringLiteral("new.png")}};
    again.put(inputWith(other));
    const QSizeF s = again.row->pictures().front()->drawnSize();
    EXPECT_NEAR(s.height(), s.width(), 0.5);
}

TEST(BubbleRowPictures, BytesThatDoNotDecodeBecomeThePill) {
    BubbleDeps deps;
    deps.part = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("not a picture"); };
    BubbleBench b(deps);
    Message m = bubbleMessage(QString(), true);
    m.parts << Attachment{5, QStringLiteral("image/jpeg"), QStringLiteral("broken.jpg")};
    b.put(inputWith(m));
    BubblePicture *pic = b.row->pictures().front();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pic->failed(); }, 5000));
    EXPECT_FALSE(pic->isVisible());
    EXPECT_GT(b.row->heightForWidth(b.row->width()), 0);
}

TEST(BubbleRowLook, NothingToShowGivesTheMissingPill) {
    BubbleBench b;
    b.put(inputWith(bubbleMessage(QString(), true)));
    EXPECT_TRUE(b.row->boxed());
    EXPECT_TRUE(!b.row->text());
    EXPECT_TRUE(b.row->pictures().isEmpty());
}

// How closely a 14-pixel icon, drawn alone, matches the best place in a shot:
// its coverage against the ink found there, each cell's share of ink taken
// from how far it lies from the ground (0 is a perfect match). The icon is
// tried at whole and half pixels, as a layout may place it either way.
double bestIconMatch(const QImage &shot, const stelvane::icons::LucideIcon &icon) {
    const auto apart = [](QRgb a, QRgb b) {
        return double(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)));
    };
    double best = 1;
    for (const QPointF shift : {QPointF(0, 0), QPointF(0.5, 0), QPointF(0, 0.5), QPointF(0.5, 0.5)}) {
        QImage art(16, 16, QImage::Format_ARGB32_Premultiplied);
        art.fill(Qt::transparent);
        {
            QPainter p(&art);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(1 + shift.x(), 1 + shift.y());
            brisomar::planAppIcon(icon, Qt::black, 2, false, false, false).painter.paint(p, QSizeF(14, 14));
        }
        for (int y = 0; y + 16 <= shot.height(); ++y)
            for (int x = 0; x + 16 <= shot.width(); ++x) {
                const QRgb ground = shot.pixel(x, y);
                double most = 0;
                for (int j = 0; j < 16; ++j)
                    for (int i = 0; i < 16; ++i)
                        most = std::max(most, apart(shot.pixel(x + i, y + j), ground));
                if (most < 150)
                    continue;
                double differ = 0, cells = 0;
                for (int j = 0; j < 16; ++j)
                    for (int i = 0; i < 16; ++i) {
                        const double want = qAlpha(art.pixel(i, j)) / 255.0;
                        const double got = apart(shot.pixel(x + i, y + j), ground) / most;
                        differ += std::abs(want - got);
                        cells += std::max(want, got);
                    }
                if (cells > 0)
                    best = std::min(best, differ / cells);
            }
    }
    return best;
}

// The pill that stands for what cannot be shown carries the file-code icon.
TEST(BubbleRowLook, TheMissingPillCarriesTheFileCodeIcon) {
    BubbleBench b;
    b.put(inputWith(bubbleMessage(QString(), true)));
    const QImage shot = b.row->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double code = bestIconMatch(shot, stelvane::icons::lucide::fileCode);
    const double text = bestIconMatch(shot, stelvane::icons::lucide::fileText);
    EXPECT_LT(code, text);
}

} // namespace
} // namespace quorvel::conversation::bubbles

namespace quorvel::conversation::bubbles {
namespace {

// A state on a phone link that answers nothing, for the painter's rows.
class SilentPhone : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// A message with a card of its own stands as that card, at the end of the
// row for the user's own; the card is made again only when it changed.
TEST(BubblePainterRows, AMessageWithItsOwnCardStandsAsThatCard) {
    brisomar::testing::Themed ui;
    Sms phone(std::make_shared<SilentPhone>());
    ThreadServices services;
    services.phone = &phone;
    ThreadState state(ThreadInputs{3, {}, QString(), false, {}}, services);
    QString signature = QStringLiteral("one");
    int made = 0;
    BubbleDeps deps;
    deps.rowCard = [&](const Message &m, const ThreadState &) -> std::optional<RowCard> {
        if (!m.body.startsWith(u"I sent you"))
            return std::nullopt;
        return RowCard{signature, [&made, body = m.body]() -> QWidget * {
                           ++made;
                           return new QLabel(body);
                       }};
    };
    BubblePainter painter(deps);
    TimelineRow row;
    row.key = QStringLiteral("row-sms:1");
    row.message = bubbleMessage(QStringLiteral("I sent you 1 MON."), true);
    stelvane::view::Element e = painter.row(row, state);
    const stelvane::view::Slot slot = stelvane::view::realize(*ui.content, e, nullptr, nullptr);
    auto *cardRow = qobject_cast<CardRow *>(slot.widget.data());
    ASSERT_NE(cardRow, nullptr);
    ASSERT_NE(qobject_cast<QLabel *>(cardRow->card()), nullptr);
    EXPECT_EQ(cardRow->layout()->indexOf(cardRow->card()), 1) << "the user's own card after the stretch";
    cardRow->setCard(RowCard{signature, [&made]() -> QWidget * {
                                 ++made;
                                 return new QLabel;
                             }},
                     true);
    EXPECT_EQ(made, 1) << "the same card stays";
    cardRow->setCard(RowCard{QStringLiteral("two"), [&made]() -> QWidget * {
                                 ++made;
                                 return new QLabel;
                             }},
                     false);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(cardRow->layout()->indexOf(cardRow->card()), 0) << "another's card at the start";
    // Any other message keeps its bubble.
    TimelineRow plain = row;
    plain.message.body = QStringLiteral("hello");
    stelvane::view::Element p = painter.row(plain, state);
    EXPECT_NE(qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, p, nullptr, nullptr).widget.data()), nullptr);
}

TEST(BubblePainterRows, MessagesNoticesAndEntrancesStandAsTheirRows) {
    brisomar::testing::Themed ui;
    Sms phone(std::make_shared<SilentPhone>());
    ThreadServices services;
    services.phone = &phone;
    ThreadState state(ThreadInputs{3, {}, QString(), false, {}}, services);
    TimelineRow row;
    row.key = QStringLiteral("row-sms:1");
    row.message = bubbleMessage(QStringLiteral("hello"), true);
    row.firstOfRun = row.lastOfRun = true;
    BubblePainter painter;

    // A message is its bubble row alone (the bar is the timeline's); so is a notice.
    BubblePainter plain;
    stelvane::view::Element p = plain.row(row, state);
    EXPECT_NE(qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, p, nullptr, nullptr).widget.data()), nullptr);
    TimelineRow notice;
    notice.kind = TimelineRow::Kind::notice;
    notice.key = QStringLiteral("row-sms:2");
    notice.words = QStringLiteral("Ann left");
    stelvane::view::Element n = painter.row(notice, state);
    auto *line = qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, n, nullptr, nullptr).widget.data());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->accessibleName().toStdString(), "Ann left");

    // A bubble effect comes in with its entrance, playing only when the screen says so; ink never does.
    BubbleDeps playing;
    QStringList asked;
    playing.playsNow = [&](const QString &key) {
        asked << key;
        return true;
    };
    BubblePainter effects(playing);
    TimelineRow slam = row;
    slam.message.body = QStringLiteral("hello (sent with Slam)");
    stelvane::view::Element se = effects.row(slam, state);
    auto *entrance = qobject_cast<effects::BubbleEntrance *>(stelvane::view::realize(*ui.content, se, nullptr, nullptr).widget.data());
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->effect(), effects::BubbleEffect::slam);
    EXPECT_EQ(asked, QStringList{slam.message.key()});
    TimelineRow ink = row;
    ink.message.body = QStringLiteral("hello (sent with Invisible Ink)");
    stelvane::view::Element ie = effects.row(ink, state);
    EXPECT_NE(qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, ie, nullptr, nullptr).widget.data()), nullptr);

    // The retro look: messages as lines, hidden ink as blocks, notices as the centred line.
    LinePainter lines;
    stelvane::view::Element le = lines.row(ink, state);
    auto *asLine = qobject_cast<MessageLine *>(stelvane::view::realize(*ui.content, le, nullptr, nullptr).widget.data());
    ASSERT_NE(asLine, nullptr);
    EXPECT_TRUE(asLine->fields().hidden);
    EXPECT_EQ(asLine->fields().name.toStdString(), "You");
    stelvane::view::Element ln = lines.row(notice, state);
    EXPECT_NE(qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, ln, nullptr, nullptr).widget.data()), nullptr);
}

// A friend's device line that can open the safety number says so and
// presses by pointer and keys; a line the screen gives no press stays text.
TEST(BubblePainterRows, ADeviceLinePressesOnlyWhereTheScreenGivesItAPress) {
    brisomar::testing::Themed ui;
    Sms phone(std::make_shared<SilentPhone>());
    ThreadServices services;
    services.phone = &phone;
    ThreadState state(ThreadInputs{3, {}, QString(), false, {}}, services);
    int pressed = 0;
    QStringList asked;
    BubbleDeps deps;
    deps.noticePress = [&](const Message &m) -> std::function<void()> {
        asked << m.notice.value_or(QString());
        if (m.body == QLatin1String("2"))
            return [&pressed] { ++pressed; };
        return {};
    };
    BubblePainter painter(deps);
    TimelineRow row;
    row.kind = TimelineRow::Kind::notice;
    row.key = QStringLiteral("device-line-1700000000000");
    row.message = bubbleMessage(QStringLiteral("2"));
    row.message.notice = QStringLiteral("device");
    row.words = QStringLiteral("Ann's account has 2 new devices");
    stelvane::view::Element lineElement = painter.row(row, state);
    const stelvane::view::Slot slot = stelvane::view::realize(*ui.content, lineElement, nullptr, nullptr);
    auto *line = qobject_cast<BubbleRow *>(slot.widget.data());
    ASSERT_NE(line, nullptr);
    ui.window.resize(480, 300);
    ui.show();
    line->setFixedSize(480, line->heightForWidth(480));
    QApplication::processEvents();
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Ann's account has 2 new devices. Press to compare the safety number"));
    EXPECT_TRUE(line->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    EXPECT_EQ(pressed, 1);
    line->setFocus(Qt::TabFocusReason);
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Space);
    EXPECT_EQ(pressed, 3);
    QTest::mouseClick(line, Qt::RightButton, {}, line->rect().center());
    EXPECT_EQ(pressed, 3) << "no menu and no press on the secondary button";

    // Without a press (no safety number yet) the words stand alone.
    TimelineRow plain = row;
    plain.key = QStringLiteral("device-line-1700000001000");
    plain.message.body = QStringLiteral("1");
    plain.words = QStringLiteral("Ann's account has a new device");
    stelvane::view::Element plainElement = painter.row(plain, state);
    auto *still =
        qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, plainElement, nullptr, nullptr).widget.data());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->accessibleName(), QStringLiteral("Ann's account has a new device"));
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(still, Qt::LeftButton, {}, still->rect().center());
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(asked, (QStringList{"device", "device"}));
}

// Under the bevelled chrome the same line is a "Host:" line that presses
// as a link: by pointer or by Tab and Enter.
TEST(BubblePainterRows, TheLineLooksDeviceLinePressesAsALink) {
    brisomar::testing::Themed ui;
    Sms phone(std::make_shared<SilentPhone>());
    ThreadServices services;
    services.phone = &phone;
    ThreadState state(ThreadInputs{3, {}, QString(), false, {}}, services);
    int pressed = 0;
    LineRowPainter painter({}, {}, [&pressed](const Message &) -> std::function<void()> { return [&pressed] { ++pressed; }; });
    TimelineRow row;
    row.kind = TimelineRow::Kind::notice;
    row.key = QStringLiteral("device-line-1700000000000");
    row.message = bubbleMessage(QStringLiteral("1"));
    row.message.notice = QStringLiteral("device");
    row.words = QStringLiteral("Ann's account has a new device");
    stelvane::view::Element e = painter.row(row, state);
    auto *line = qobject_cast<LineRow *>(stelvane::view::realize(*ui.content, e, nullptr, nullptr).widget.data());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->texts().last(), QStringLiteral("Host: Ann's account has a new device. Press to compare the safety number"));
    QLabel *host = nullptr;
    for (QLabel *l : line->findChildren<QLabel *>())
        if (l->property("host").toBool())
            host = l;
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->focusPolicy() & Qt::TabFocus);
    // Led by "Host: " in bold, as a line that does not press.
    QTextDocument shown;
    shown.setHtml(host->text());
    ASSERT_TRUE(shown.toPlainText().startsWith(QStringLiteral("Host: "))) << shown.toPlainText().toStdString();
    QTextCursor lead(&shown);
    lead.setPosition(2);
    EXPECT_EQ(lead.charFormat().fontWeight(), QFont::Bold);
    lead.setPosition(int(shown.toPlainText().size()) - 1);
    EXPECT_NE(lead.charFormat().fontWeight(), QFont::Bold);
    ui.window.resize(480, 200);
    ui.show();
    line->setFixedSize(480, line->heightForWidth(480));
    QApplication::processEvents();
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(16, host->height() / 2));
    EXPECT_EQ(pressed, 1);
    // Tab reaches the link and Enter follows it.
    host->setFocus(Qt::TabFocusReason);
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_EQ(pressed, 2);
}

} // namespace
} // namespace quorvel::conversation::bubbles

namespace quorvel::conversation::bubbles {
namespace {

// The device and key lines carry their icons before the words: a new
// device the smartphone, new keys the key, contested keys the warning; the
// icon is drawn on the start side of the centred words, in either direction.
TEST(BubblePainterRows, DeviceAndMoveLinesCarryTheirIcons) {
    brisomar::testing::Themed ui;
    Sms phone(std::make_shared<SilentPhone>());
    ThreadServices services;
    services.phone = &phone;
    ThreadState state(ThreadInputs{3, {}, QString(), false, {}}, services);
    BubblePainter painter(BubbleDeps{});
    struct Case {
        const char *notice;
        std::optional<stelvane::icons::LucideIcon> icon;
    };
    const Case cases[] = {
        {"device", stelvane::icons::lucide::smartphone},
        {"moved", stelvane::icons::lucide::keyRound},
        {"contested", stelvane::icons::lucide::triangleAlert},
        {"background", std::nullopt},
    };
    for (const Case &c : cases) {
        TimelineRow row;
        row.kind = TimelineRow::Kind::notice;
        row.key = QStringLiteral("%1-line-1").arg(QString::fromLatin1(c.notice));
        row.message = bubbleMessage(QStringLiteral("1"));
        row.message.notice = QString::fromLatin1(c.notice);
        row.words = QStringLiteral("Ann words");
        const BubbleInput in = BubblePainter::inputOf(row, state);
        EXPECT_EQ(in.noticeIcon.has_value(), c.icon.has_value()) << c.notice;
        if (in.noticeIcon && c.icon) {
            EXPECT_EQ(in.noticeIcon->nameText(), c.icon->nameText()) << c.notice;
        }
    }
    // Drawn: the icon widens the ink by its room on the start side.
    const auto inkSpan = [&](const char *notice, bool rtl) -> std::pair<int, int> {
        TimelineRow row;
        row.kind = TimelineRow::Kind::notice;
        row.key = QStringLiteral("%1-line-2").arg(QString::fromLatin1(notice));
        row.message = bubbleMessage(QStringLiteral("1"));
        row.message.notice = QString::fromLatin1(notice);
        row.words = QStringLiteral("Ann's account has a new device");
        stelvane::view::Element e = painter.row(row, state);
        auto *line = qobject_cast<BubbleRow *>(stelvane::view::realize(*ui.content, e, nullptr, nullptr).widget.data());
        if (!line)
            return {-1, -1};
        line->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.window.resize(480, 300);
        ui.show();
        line->setFixedSize(480, line->heightForWidth(480));
        QApplication::processEvents();
        QImage shot(line->size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        line->render(&shot);
        delete line;
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (qGray(shot.pixel(x, y)) < 200) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    };
    for (const bool rtl : {false, true}) {
        const auto [withFirst, withLast] = inkSpan("device", rtl);
        const auto [bareFirst, bareLast] = inkSpan("background", rtl);
        ASSERT_GE(withFirst, 0);
        ASSERT_GE(bareFirst, 0);
        EXPECT_GE((withLast - withFirst) - (bareLast - bareFirst), 12) << rtl;
        if (rtl) {
            EXPECT_GT(withLast, bareLast);
        } else {
            EXPECT_LT(withFirst, bareFirst);
        }
    }
}

} // namespace
} // namespace quorvel::conversation::bubbles
