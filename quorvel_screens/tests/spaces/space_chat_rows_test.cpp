// A long space chat makes only the rows near its view, lays each out once
// per width and draws its emoji from one set of pictures.

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/message_text/emoji_words.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/hangout_store.h"
#include "stelvane_base/testing/wait.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

// Fills an in-memory store with generated messages, opens a room on it with no connection, and
// runs the chat widget over that room to check what scrolling costs and whether rows hold their
// place. The messages must be in the store before the room is made, since nothing hands them over
// afterwards. One test counts made rows, text layouts and emoji pictures at both ends of 2,000
// messages; the other steps upward through 400 and compares pixel positions. Rows settle over
// several turns of the event loop, so the tests wait or pump before they measure.
struct LongChat {
    VoiceChannel space = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
    std::shared_ptr<MemoryHangoutStore> store = std::make_shared<MemoryHangoutStore>();
    std::unique_ptr<HangoutRoom> room;

    explicit LongChat(int count) {
        std::vector<HangoutMessage> messages;
        const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone(0)).toMSecsSinceEpoch();
        for (int i = 0; i < count; ++i) {
            HangoutMessage m;
            m.id = QStringLiteral("m%1").arg(i);
            // Three messages in a row share a sender, and the senders repeat after 50: message 33
            // gives 33 / 3 % 50 = 11, written in hex as "b" behind 31 zeros.
            m.from = QStringLiteral("%1").arg(i / 3 % 50, 32, 16, QLatin1Char('0'));
            m.name = QStringLiteral("Person %1").arg(i / 3 % 50);
            m.text = i % 4 == 0 ? QStringLiteral("Sounds good 👍") : QStringLiteral("The pier at nine, then the ridge");
            // At 45 seconds apart, 2,000 messages span just under 25 hours, so the long chat
            // crosses midnight.
            m.at = start + qint64(i) * 45'000;
            messages.push_back(m);
        }
        store->keepMessages(space.hangoutRoom(), messages);
        room = std::make_unique<HangoutRoom>(space, QStringLiteral("Me"), nullptr, nullptr, false, store);
    }
};

// A fixed zone keeps times and day boundaries the same on every machine. The emoji cache is held
// by shared pointer, so a test that keeps its copy of the services can count the pictures the chat
// drew.
SpaceServices inUtc() {
    SpaceServices s;
    s.zone = [] { return QTimeZone(0); };
    s.emoji = std::make_shared<PixelEmojiCache>();
    return s;
}

// Turns the loop for a while: the column places itself over a few turns.
void settleFor(int ms) { stelvane::testing::staysFalse([] { return false; }, ms); }

QScrollArea *messagesOf(HangoutChat *chat) { return chat->findChild<QScrollArea *>(QStringLiteral("space-messages")); }

TEST(SpaceChatLongTimeline, OnlyRowsNearTheViewAreMadeAndTheNewestStandsAtTheFoot) {
    LongChat long_(2000);
    const SpaceServices s = inUtc();
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, long_.room.get()));
    ui.show();
    QScrollArea *scroll = messagesOf(chat);
    // The row's bottom edge, mapped into the viewport, has to lie at or above the viewport's foot;
    // a row that exists but is still partly below does not count.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        QWidget *newest = chat->rowOf(QStringLiteral("m1999"));
        return newest && newest->isVisible() &&
               newest->mapTo(scroll->viewport(), QPoint(0, newest->height())).y() <= scroll->viewport()->height();
    })) << [&] {
        // Called on the spot, but only when the assertion fails, so it reports the state as the
        // wait ended.
        QWidget *newest = chat->rowOf(QStringLiteral("m1999"));
        return QStringLiteral("made %1 value %2/%3 rows h %4 newest %5 vis %6 y %7 vp %8")
            .arg(chat->rows()->madeCount())
            .arg(scroll->verticalScrollBar()->value())
            .arg(scroll->verticalScrollBar()->maximum())
            .arg(chat->rows()->height())
            .arg(newest != nullptr)
            .arg(newest && newest->isVisible())
            .arg(newest ? newest->mapTo(scroll->viewport(), QPoint(0, newest->height())).y() : -1)
            .arg(scroll->viewport()->height())
            .toStdString();
    }();
    EXPECT_LT(chat->rows()->madeCount(), 100) << "of 2,000 messages";
    EXPECT_FALSE(chat->rowOf(QStringLiteral("m0"))) << "nothing made at the head on opening";
    // Painting and measuring again at the same width lays no words out.
    std::vector<std::pair<QPointer<EmojiWords>, int>> laid;
    // Guarded pointers, because scrolling may let a row go and take its words with it; those are
    // passed over below.
    for (EmojiWords *w : chat->findChildren<EmojiWords *>())
        if (w->isVisible())
            laid.push_back({w, w->layouts()});
    ASSERT_FALSE(laid.empty());
    QScrollBar *bar = scroll->verticalScrollBar();
    // One pixel up and back to the end makes the view place its rows again without changing their
    // width.
    bar->setValue(bar->value() - 1);
    bar->setValue(bar->maximum());
    chat->repaint();
    settleFor(100);
    for (const auto &[w, n] : laid)
        if (w) {
            EXPECT_EQ(w->layouts(), n) << w->text().toStdString();
        }
    // One picture serves every thumb.
    EXPECT_EQ(s.emoji->size(), 1);

    // The oldest message, brought into view, is made and shown there.
    chat->showMessage(QStringLiteral("m0"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        QWidget *oldest = chat->rowOf(QStringLiteral("m0"));
        if (!oldest || !oldest->isVisible())
            return false;
        const int y = oldest->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        return y >= 0 && y < scroll->viewport()->height();
    }));
    EXPECT_LT(chat->rows()->madeCount(), 300) << "rows scrolled past are let go";
}

TEST(SpaceChatLongTimeline, RowsMeasuredAboveTheViewLeaveItsRowsInPlace) {
    LongChat long_(400);
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(inUtc(), long_.room.get()));
    ui.show();
    QScrollArea *scroll = messagesOf(chat);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return chat->rowOf(QStringLiteral("m399")); }));
    QScrollBar *bar = scroll->verticalScrollBar();
    // Up by wheel-sized steps: a row in view moves by the step exactly,
    // while the rows coming in above it are measured.
    const auto rowAt = [&](int y) -> QWidget * {
        // The hit may be a label deep inside a row, so climb until the parent is the rows' own
        // widget. Null when the point hits nothing in a row.
        QWidget *w = scroll->viewport()->childAt(QPoint(60, y));
        while (w && w->parentWidget() != chat->rows())
            w = w->parentWidget();
        return w;
    };
    int checked = 0;
    for (int step = 0; step < 12; ++step) {
        const QPointer<QWidget> row = rowAt(scroll->viewport()->height() / 3);
        if (!row)
            continue;
        // Lowering the bar by 120 moves the content down: a row at y 200 must end at 320. If a
        // newly measured row above differed from its assumed height and the bar were not
        // corrected, the difference would show here.
        const int before = row->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        bar->setValue(bar->value() - 120);
        settleFor(30);
        ASSERT_TRUE(row && row->isVisible()) << "step " << step;
        EXPECT_EQ(row->mapTo(scroll->viewport(), QPoint(0, 0)).y(), before + 120) << "step " << step;
        ++checked;
    }
    // Steps that found no row are skipped, so at least 7 of the 12 must have compared positions
    // for the test to mean anything.
    EXPECT_GT(checked, 6);
}

} // namespace
} // namespace quorvel::hangout_screen
