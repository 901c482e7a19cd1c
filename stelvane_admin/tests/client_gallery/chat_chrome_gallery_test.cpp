// The chat chrome through the client's real root: the rail over a chat's
// message list, in light and dark at 2x, at 150 % text and right to left,
// with a long chat (lens under the pointer) and a short one that shows no
// rail (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/chat_chrome/schedule_page.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_screens/chat_chrome/who_card.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/window_services.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QPointer>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

using quorvel::chat_chrome::ChatRail;
using quorvel::chat_chrome::RailMark;

// Moves the fake clock 40 times by 16 ms, so 640 ms of animation pass without real waiting. The
// order inside a step matters: the clock moves first so the pumped frames see the new time, and
// the events posted by those frames are handled before the next step.
void settleChrome(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// One way to draw each scene. The name goes into the shot's name and into failure messages, so two
// looks with one name could not be told apart.
struct ChromeLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// The sender "me" marks the user's own messages. In a list of these, a higher index is an older
// message.
struct GalleryMessage {
    QString who;
    QString text;
    qint64 time;
};

// A message row: a rounded bubble of the look, the user's own at the end.
class GalleryBubble : public QLabel {
public:
    // whole: the bubble fills the row instead of three quarters of it.
    explicit GalleryBubble(bool whole = false) : _whole(whole) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        // paintEvent draws the text itself, so these margins only count in QLabel::heightForWidth.
        // The 14 px at the sides match the 14 px that paintEvent takes off the box, so the text
        // wraps at the width it was measured for.
        setContentsMargins(14, 8, 14, 8);
    }
    // Only the sender and the text are used. Another person's name is put before the text, as in
    // "Ana: Lunch on Friday?", while the user's own text stands alone. _mine also picks the side
    // and the colours in paintEvent.
    void setMessage(const GalleryMessage &m) {
        _mine = m.who == "me";
        setText(_mine ? m.text : m.who + QStringLiteral(": ") + m.text);
        setAlignment(_mine ? Qt::AlignTrailing | Qt::AlignVCenter : Qt::AlignLeading | Qt::AlignVCenter);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures the text at the three quarters of the row that paintEvent fills, but never below 40
    // px, and adds 6 for the 3 px gaps above and below the box. A 400 px row is measured at 300
    // px. A whole bubble is measured at three quarters too, so it may be taller than its text
    // needs.
    int heightForWidth(int w) const override { return QLabel::heightForWidth(std::max(40, w * 3 / 4)) + 6; }

protected:
    // The words at the app's text size, as a chat's own bubbles have them.
    bool event(QEvent *e) override {
        // The font is looked up again when the widget gets a parent, is polished or has a style
        // event. Comparing it with the present font first keeps setFont from causing another round
        // through here without end. updateGeometry then makes the layout ask for the height again,
        // and the event still goes on to QLabel.
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || quorvel::kit::isStyleEvent(e))
            if (const QFont f = quorvel::conversation::pieces_look::textFont(this); f != font()) {
                setFont(f);
                updateGeometry();
            }
        return QLabel::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a theme above the widget this is null, and the fixed colours below are used
        // instead.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const int w = _whole ? width() : width() * 3 / 4;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The two flags cancel out: the user's own bubble is at the right in a left-to-right row
        // and at the left in a right-to-left one, and the others' bubbles are the reverse. In a
        // 400 px row read left to right, an own bubble is 300 px wide and starts at x = 100.
        const bool atEnd = _mine != rtl;
        // The 3 px offset and the 6 px taken off the height are the ones heightForWidth added, so
        // change them together.
        const QRect box(atEnd ? width() - w : 0, 3, w, height() - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t ? t->color(_mine ? "app-bubble-mine" : "app-bubble-theirs") : QColor(_mine ? 0x4F5BD5 : 0xE8E8EE));
        p.drawRoundedRect(QRectF(box), 14, 14);
        p.setPen(t ? t->color(_mine ? "app-on-bubble-mine" : "app-ink") : QColor(Qt::black));
        p.setFont(font());
        p.drawText(box.adjusted(14, 6, -14, -6), Qt::TextWordWrap | (_mine ? Qt::AlignTrailing : Qt::AlignLeading),
                   text());
    }

private:
    bool _whole = false;
    bool _mine = false;
};

// A plain page filled with the theme's background colour. With no theme it paints nothing.
class ChromeGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};

// Builds n messages, newest first, from fixed words and a fixed start time, so texts and times are
// the same in each run. With n = 0 the result is empty.
std::vector<GalleryMessage> galleryChat(int n, bool longTexts) {
    const QString words[] = {QStringLiteral("On my way."), QStringLiteral("Did the parcel come?"),
                             QStringLiteral("Yes, this morning, and it was bigger than I thought it would be"),
                             QStringLiteral("👍"), QStringLiteral("Lunch on Friday?")};
    const QString people[] = {QStringLiteral("me"), QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Chiara")};
    std::vector<GalleryMessage> out;
    qint64 at = 1'700'000'000'000LL;
    for (int i = 0; i < n; ++i) {
        // Since 7 and 5 share no factor, the index runs through all five texts, in the order 0, 2,
        // 4, 1, 3. The senders below come round every four messages, so text and sender pair up
        // differently for 20 messages.
        QString text = words[size_t(i * 7 % 5)];
        // Messages 2, 8, 14 and so on become long ones, which gives the list rows of very
        // different heights.
        if (longTexts && i % 6 == 2)
            text += QStringLiteral(" — and then the whole story of the ferry, the rain and the bus that never came, "
                                   "told from the beginning, twice over, because it was worth it");
        out.push_back({people[size_t(i * 5 % 4)], text, at});
        // Of every nine steps back in time, five are 40'000 and four are 1'800'000, so the times
        // bunch up and then leave wide gaps.
        at -= (i % 9 < 5) ? 40'000 : 1'800'000; // bursts and quiet spells
    }
    return out;
}

// Holds a whole chat scene: the fake clock, the theme's view data, the app state and the hosted
// window. The window is given a pointer to state, and the theme calls back into view, so both must
// outlive the widgets.
struct ChromeRoot {
    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    RovorirAdezizariApp *root = nullptr;
    ChatRail *rail = nullptr;
    QSize size;
    double ratio;

    ChromeRoot(const ChromeLook &look, QSize s, int messages, bool longTexts) : size(s), ratio(look.ratio) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(s);
        // The theme reads the size and pixel ratio from this object through the captured pointer,
        // whichever widget asks. The destructor has to take the source away again, or the theme
        // would call into a destroyed object.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        // Shared because the item callback below is kept by the list and runs after this
        // constructor has returned.
        auto chat = std::make_shared<std::vector<GalleryMessage>>(galleryChat(messages, longTexts));
        auto *home = new ChromeGround;
        auto *list = new stelvane::view::ChatListView;
        stelvane::view::ChatListOptions o;
        o.chatKey = QStringLiteral("gallery");
        o.heights = std::make_shared<stelvane::view::RowHeightCache>();
        // The index can serve as the key because this chat never gains or loses a message.
        o.rowKey = [](int i) { return QVariant(i); };
        o.item = [chat](int i) {
            const GalleryMessage m = (*chat)[size_t(i)];
            return stelvane::view::widget<GalleryBubble>(QStringLiteral("bubble"),
                                                         [m](GalleryBubble &b) { b.setMessage(m); });
        };
        o.count = int(chat->size());
        o.padding = stelvane::view::Insets{12, 8, 38, 8};
        list->viewport()->setAutoFillBackground(false);
        list->setStyleSheet(QStringLiteral("background: transparent"));
        rail = new ChatRail(list, {}, home);
        // One mark for each message, in the same order as the rows, so a mark's position is also
        // its row's index.
        std::vector<RailMark> marks;
        for (const GalleryMessage &m : *chat)
            marks.push_back({m.time, m.who, m.who == "me", m.text, false});
        auto *box = new QVBoxLayout(home);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(rail);
        hosted = std::make_unique<client_gallery::HostedWindow>(&state);
        root = hosted->put(home);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(s);
        root->ensurePolished();
        root->layout()->activate();
        // The rows come only after the root has its size, its direction and an activated layout,
        // because a bubble's height depends on the width it gets. The marks follow with the same
        // chat key.
        list->setOptions(o);
        rail->setMarks(std::move(marks), 0, o.chatKey);
        root->show();
        settleChrome(clock);
    }
    // The window goes first, while state and view still exist. The posted deferred deletes are
    // then carried out, so widgets waiting for deleteLater go too, and only after that is the
    // theme's view data source cleared.
    ~ChromeRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Renders the root at the look's pixel ratio: 480 x 720 at ratio 2 gives an image of 960 x
    // 1440 pixels. Setting the ratio on the image lets render keep working in the widget's own
    // units. A new QImage holds undefined pixels, so it is filled before anything is drawn.
    QImage save(const QString &name) {
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        stelvane::testing::saveShot(shot, name, root);
        return shot;
    }
};

const ChromeLook kChromeLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

TEST(ChatChromeGallery, TheRailOverALongChatWithTheLensAndAShortOneWithout) {
    for (const ChromeLook &look : kChromeLooks) {
        {
            // The inner block ends this root before the short chat's root is built. The theme has
            // one view data source, which each root sets and its destructor clears, so the two
            // must not overlap.
            ChromeRoot g(look, {480, 720}, 260, true);
            // Stops the test here if there is no rail, since the steps below scroll and hover on
            // it.
            ASSERT_TRUE(g.rail->railShown()) << look.name;
            g.rail->list()->scrollBy(2400); // reading older messages
            settleChrome(g.clock);
            g.save(QStringLiteral("chat-rail-%1").arg(QString::fromUtf8(look.name)));
            // Puts the pointer at 40 % of the rail's height, so on a rail of 700 px it is at 280.
            g.rail->hover(g.rail->railHeight() * 0.4);
            settleChrome(g.clock);
            g.save(QStringLiteral("chat-rail-lens-%1").arg(QString::fromUtf8(look.name)));
        }
        // Eleven short messages are the case in which the rail has to stay hidden.
        ChromeRoot few(look, {480, 720}, 11, false);
        EXPECT_FALSE(few.rail->railShown()) << look.name;
        few.save(QStringLiteral("chat-rail-none-%1").arg(QString::fromUtf8(look.name)));
    }
}

// A page of the chrome alone in the client's root.
struct PageRoot : client_gallery::AppRootShot {
    // The base gets settleChrome itself, the same stepping the tests call between their actions.
    PageRoot(const ChromeLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleChrome) {}
};

TEST(ChatChromeGallery, TheSchedulePageAheadAndPast) {
    for (const ChromeLook &look : kChromeLooks) {
        // Taken from the real clock, so the page is ahead on whatever day the test runs. Tomorrow
        // at 9:30 is still 10 and a half hours off when the test runs at 23:00. The dates in the
        // shots change with the day.
        const QDateTime soon = QDateTime::currentDateTime().addDays(1);
        {
            auto *page = new quorvel::chat_chrome::ScheduleTimePage(QDateTime(soon.date(), QTime(9, 30)), {});
            PageRoot g(look, {480, 720}, page);
            // The tab reason gives the focus as the keyboard would, so that it can be seen in the
            // shot.
            page->findChild<QWidget *>(QStringLiteral("schedule-day-3"))->setFocus(Qt::TabFocusReason);
            settleChrome(g.clock);
            g.save(QStringLiteral("schedule-page-%1").arg(QString::fromUtf8(look.name)));
        }
        auto *past = new quorvel::chat_chrome::ScheduleTimePage(QDateTime::currentDateTime().addDays(-1), {});
        PageRoot g(look, {480, 720}, past);
        g.save(QStringLiteral("schedule-page-past-%1").arg(QString::fromUtf8(look.name)));
    }
}

// Keeps one card 20 px under another whenever that one is resized.
class WhoCardBelow : public QObject {
public:
    // The upper card is the parent, so the filter goes when that card goes and needs no other
    // owner. The lower card is only watched through a QPointer, which turns null if it is deleted
    // first.
    WhoCardBelow(QWidget *below, QWidget *above) : QObject(above), _below(below) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // Qt sends the resize event after the new size is set, so height() is already the new one.
        // The 40 is the upper card's top at 20 plus the gap of 20: a card 150 px high ends at 170
        // and the lower one starts at 190.
        if (e->type() == QEvent::Resize && _below)
            _below->move(20, 40 + static_cast<QWidget *>(watched)->height());
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> _below;
};

TEST(ChatChromeGallery, TheWhoCardShortAndLong) {
    QStringList many;
    for (const char *n : {"Ana", "Bo", "Chiara", "Dmitri", "Eun-ji", "Farah", "Gustavo", "Hiroshi", "Ines", "Jonas",
                          "Kemal", "Lotte", "Mateus", "Nadia"})
        many << QString::fromUtf8(n);
    // Covers a long list of fourteen names, a single name, and an emoji with no names at all.
    const std::vector<quorvel::chat_chrome::WhoEntry> entries{
        {QStringLiteral("😂"), many}, {QStringLiteral("👍"), {QStringLiteral("Ana")}}, {QStringLiteral("🎉"), {}}};
    for (const ChromeLook &look : kChromeLooks) {
        auto *home = new ChromeGround;
        auto *card = new quorvel::chat_chrome::WhoCard(entries, home);
        auto *one = new quorvel::chat_chrome::WhoCard({{QStringLiteral("❤️"), {QStringLiteral("Bo")}}}, home);
        PageRoot g(look, {420, 380}, home);
        // The ground has no layout, so both cards are sized and placed by hand, after the root has
        // taken in the page.
        card->resize(card->sizeHint());
        card->move(20, 20);
        one->resize(one->sizeHint());
        one->move(20, 40 + card->height());
        // The second card stays 20 px under the first as that one grows.
        card->installEventFilter(new WhoCardBelow(one, card));
        card->show();
        one->show();
        settleChrome(g.clock);
        g.save(QStringLiteral("who-card-%1").arg(QString::fromUtf8(look.name)));
    }
}

quorvel::EmojiTableLoader galleryEmojiTable() {
    // The table is read from the Qt resources, with ":/" put before the path asked for. If it
    // can't be opened, the exception is kept in the task and reaches whoever awaits it. The lambda
    // captures nothing, so the coroutine does not depend on the lambda staying alive.
    return quorvel::EmojiTableLoader([](QString path) -> QCoro::Task<QByteArray> {
        QFile f(QStringLiteral(":/") + path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no emoji table");
        co_return f.readAll();
    });
}

TEST(ChatChromeGallery, TheEmojiSheetWithRecentToneSearchAndNoMatch) {
    const QStringList recent{"👍", "😂", "❤️", "🎉", "🙏", "😭", "🔥", "👀", "✨", "🥹", "😅", "🤝🏽", "💯"};
    for (const ChromeLook &look : kChromeLooks) {
        for (const char *kind : {"recent", "search", "none", "empty"}) {
            auto *first = new ChromeGround;
            auto *nav = new stelvane::view::Navigator(first);
            PageRoot g(look, {480, 760}, nav);
            if (QString::fromUtf8(kind) != "empty") {
                // Goes from the back so that the first emoji of the list is the one used last: 💯
                // is used first and 👍 last. The choices go into the same state the sheet is given
                // below, and the "empty" kind skips them.
                for (auto it = recent.rbegin(); it != recent.rend(); ++it)
                    quorvel::chat_chrome::EmojiChoices(g.state).used(*it);
                quorvel::chat_chrome::EmojiChoices(g.state).setTone(3);
            }
            auto *sheet = new quorvel::chat_chrome::EmojiSheet(galleryEmojiTable(), g.state, {});
            // The transition needs a theme, and the result of maybeOf is dereferenced, so the push
            // must come after PageRoot has put the navigator in the client's root.
            nav->push(sheet, quorvel::kit::common::sheetTransition(*brisomar::BrisomarTheme::maybeOf(first)));
            // Two rounds make 1,280 ms of fake time, for the push and the loading of the table,
            // before the sheet is used.
            settleChrome(g.clock);
            settleChrome(g.clock);
            const QString k = QString::fromUtf8(kind);
            if (k == "recent") {
                // The tones are opened before one of their buttons is looked up and focused. It is
                // number 3, the tone set above.
                sheet->toggleTones();
                sheet->findChild<QWidget *>(QStringLiteral("emoji-tone-3"))->setFocus(Qt::TabFocusReason);
            } else if (k == "search") {
                sheet->search()->setText(QStringLiteral("heart"));
            } else if (k == "none") {
                sheet->search()->setText(QStringLiteral("a very long query that finds nothing at all"));
            } else {
                sheet->findChild<QWidget *>(QStringLiteral("emoji-tab-4"))->setFocus(Qt::TabFocusReason);
            }
            settleChrome(g.clock);
            g.save(QStringLiteral("emoji-sheet-%1-%2").arg(k, QString::fromUtf8(look.name)));
        }
    }
}

TEST(ChatChromeGallery, TheStickerSheetOnTheAppsPacksNarrowAndEmpty) {
    for (const ChromeLook &look : kChromeLooks) {
        for (const char *kind : {"open", "narrow", "none"}) {
            const QString k = QString::fromUtf8(kind);
            auto *first = new ChromeGround;
            auto *nav = new stelvane::view::Navigator(first);
            PageRoot g(look, k == "narrow" ? QSize(340, 640) : QSize(480, 760), nav);
            // The "none" kind gets a loader that yields an empty list of packs, while the other
            // kinds use the default shelf.
            quorvel::StickerShelf shelf = k == "none" ? quorvel::StickerShelf([]() -> QCoro::Task<QStringList> {
                co_return QStringList{};
            })
                                                      : quorvel::StickerShelf();
            // The chosen pack is put in the state before the sheet is built from it.
            if (k == "narrow")
                g.state.set(QStringLiteral("sticker_pack"), QStringLiteral("mischief"));
            quorvel::chat_chrome::StickerSheetOptions o;
            o.encrypted = k != "narrow";
            auto *sheet = new quorvel::chat_chrome::StickerSheet(shelf, g.state, o);
            nav->push(sheet, quorvel::kit::common::sheetTransition(*brisomar::BrisomarTheme::maybeOf(first)));
            settleChrome(g.clock);
            settleChrome(g.clock);
            // The focus shows only in the active window.
            QApplication::setActiveWindow(g.root);
            if (k == "open") {
                // Checked before the sticker is looked up, since focusing it needs a pack on show.
                ASSERT_TRUE(sheet->shown()) << look.name;
                sheet->findChild<QWidget *>(QStringLiteral("sticker-2"))->setFocus(Qt::TabFocusReason);
            } else if (k == "narrow") {
                sheet->tab(QStringLiteral("sweet"))->setFocus(Qt::TabFocusReason); // in view next to the shown one
            }
            settleChrome(g.clock);
            g.save(QStringLiteral("sticker-sheet-%1-%2").arg(k, QString::fromUtf8(look.name)));
        }
    }
}

TEST(ChatChromeGallery, ReactionChipsAndStickersWithTheWhoCard) {
    namespace cc = quorvel::chat_chrome;
    // Names are given for 👍 and ❤️ only, so 😂 has a count but no names. The second entry is one
    // long name, to test the card's width.
    const cc::WhoMap who{{"👍", {"Ana", "Bo", "Chiara"}}, {"❤️", {"Dmitri Alexandrovich Karamazov-Smith"}}};
    for (const ChromeLook &look : kChromeLooks) {
        auto *home = new ChromeGround;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(6);
        // The time can be 0 because GalleryBubble never reads it.
        auto bubble = [](const QString &text) {
            auto *b = new GalleryBubble;
            b->setMessage({QStringLiteral("Ana"), text, 0});
            return b;
        };
        col->addWidget(bubble(QStringLiteral("Chips: mine, theirs and the add chip")));
        auto *chips = new cc::ReactionChips({{3, "👍", true}, {1, "😂", false}, {12, "❤️", false}},
                                            [](QString) -> QCoro::Task<void> { co_return; }, who, [] {});
        col->addWidget(chips);
        col->addWidget(bubble(QStringLiteral("Many chips wrap onto a second line")));
        QList<cc::ChipReaction> many;
        // Ten chips with a count of 2 each, of which only 🔥 is the user's own.
        for (const char *e : {"🎉", "🔥", "👀", "✨", "🙏", "😭", "💯", "🥹", "🤝🏽", "😅"})
            many.push_back({2, QString::fromUtf8(e), QString::fromUtf8(e) == "🔥"});
        col->addWidget(new cc::ReactionChips(many, [](QString) -> QCoro::Task<void> { co_return; }, {}, [] {}));
        col->addWidget(new cc::ReactionChips({}, {}, {}, [] {})); // nothing at all
        struct Row {
            QString text;
            std::vector<cc::StickerReaction> reactions;
        };
        // The counts add up to 1, 3, 5 and 10 reactions. In the last row eight stickers stand for
        // ten reactions, which leaves the +2. The who card step below picks its row by position,
        // so keep the order.
        const Row rows[] = {
            {QStringLiteral("One reaction"), {{1, "👍"}}},
            {QStringLiteral("Three emoji, one each"), {{1, "👍"}, {1, "❤️"}, {1, "😂"}}},
            {QStringLiteral("Five stickers: two at the corners"), {{2, "👍"}, {2, "🎉"}, {1, "😂"}}},
            {QStringLiteral("Ten of one emoji: eight stickers, the last +2"), {{10, "❤️"}}},
        };
        std::vector<cc::ReactionStickers *> areas;
        for (const Row &r : rows) {
            // A whole bubble paints its full width. One of three quarters would end short of the
            // widget's edge, and the corner stickers would sit beside it.
            auto *b = new GalleryBubble(true);
            b->setMessage({QStringLiteral("Ana"), r.text, 0});
            auto *area = new cc::ReactionStickers(b, r.reactions, r.text, [] {}, who);
            area->setFixedWidth(300);
            areas.push_back(area);
            col->addWidget(area, 0, Qt::AlignLeading);
        }
        col->addStretch(1);
        // Tall enough for every row at 150 %.
        PageRoot g(look, {420, 1000}, home);
        chips->chips().front()->setFocus(Qt::TabFocusReason);
        settleChrome(g.clock);
        g.save(QStringLiteral("reactions-%1").arg(QString::fromUtf8(look.name)));
        // The who card over a sticker after the pointer rests on it.
        QWidget *sticker = areas[1]->stickers().front();
        // The event wants the same point three times: in the sticker, in its window and on the
        // screen. All three are worked out from (4, 4) so that they agree.
        QEnterEvent enter(QPointF(4, 4), sticker->mapTo(sticker->window(), QPointF(4, 4)), sticker->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(sticker, &enter);
        // Real time has to pass here, which settleChrome does not provide: its clock is a fake
        // one. The extra 100 ms leave room beyond the rest time, and the settling after it lets
        // the card finish drawing.
        QTest::qWait(cc::ReactionWhoHover::kRestMs + 100);
        settleChrome(g.clock);
        g.save(QStringLiteral("reactions-who-%1").arg(QString::fromUtf8(look.name)));
        // Ends the hover before the page is destroyed at the end of this round.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(sticker, &leave);
    }
}

TEST(ChatChromeGallery, TheShortcodePanelOverItsField) {
    for (const ChromeLook &look : kChromeLooks) {
        auto *home = new ChromeGround;
        auto *col = new QVBoxLayout(home);
        col->addStretch(1);
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("composer"));
        // The suggester is made before the root that owns the state, because the page must be
        // complete when PageRoot takes it. The lambda reads this pointer at each call and returns
        // null until it is set.
        PageRoot *gp = nullptr;
        auto *suggester = quorvel::chat_chrome::EmojiShortcodeSuggester::forLineEdit(
            edit, [&gp]() -> quorvel::AppState * { return gp ? &gp->state : nullptr; }, galleryEmojiTable());
        col->addWidget(new quorvel::chat_chrome::EmojiSuggestions(suggester));
        col->addWidget(edit);
        PageRoot g(look, {420, 360}, home);
        gp = &g;
        edit->setFocus();
        // The text ends in an unfinished shortcode, ":smi", which is what the panel makes its
        // suggestions from. It is set after gp, so the state can be reached by then.
        edit->setText(QStringLiteral("see you :smi"));
        settleChrome(g.clock);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, {});
        // The key goes straight to the suggester and not through the field.
        suggester->key(&down);
        settleChrome(g.clock);
        g.save(QStringLiteral("shortcode-panel-%1").arg(QString::fromUtf8(look.name)));
        // The root is destroyed right after this, and a call to the lambda during that time now
        // gets null, not a state that is being torn down.
        gp = nullptr;
    }
}

} // namespace
} // namespace stelvane::admin
