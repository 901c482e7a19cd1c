// What a conversation of the started console does for the user's asks, its
// pages counted under their own names, and its composer in the look.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/look.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace stelvane::admin {
namespace {

// Finds the running console's host from the widget tree alone: the first top-level window with an
// "admin-root" below it whose door has a host. A root with no door, or a door with no host, only
// moves the search on to the next window; null means none had one.
ClientHost *wordsHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Matches on the start of the message, because several toasts end in something that varies, such
// as a reason or a time. The entry is returned as a copy, so it stays usable after the provider's
// list changes. The first match wins, whenever it was said.
std::optional<brisomar::BrisomarToastProvider::Entry> wordsToast(const QString &start) {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                if (e.message.startsWith(start))
                    return e;
    return std::nullopt;
}

// Every toast said so far, for a failure's message.
std::string wordsToasts() {
    QStringList said;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                said << e.message;
    // Used in the streamed part of an assertion, which gtest evaluates only on failure, so it
    // lists the toasts as they stand once the waiting is over. With no toasts it gives an empty
    // string.
    return said.join(QStringLiteral(" | ")).toStdString();
}

// The shown pressable of this spoken label, in any window.
brisomar::BrisomarPressable *wordsPressable(const QString &label) {
    // Menus may open in a window of their own, so all top-level windows are searched and
    // isVisible() is asked, with no client to relate to. The label must match whole. Null means
    // "not shown", which lets callers wait for a menu to come and also for it to go.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *p : top->findChildren<brisomar::BrisomarPressable *>())
            if (p->semanticLabel() == label && p->isVisible())
                return p;
    return nullptr;
}

// The client window with the chat of this address open, and the bubble of
// these words in it; the test fails when either does not come.
struct OpenChat {
    // Turns null when the window is destroyed, so closing twice does no harm.
    QPointer<QWidget> client;
    // A plain pointer into the client's widgets: null when the bubble never came, and not to be
    // used once the client is gone.
    quorvel::conversation::bubbles::BubbleRow *bubble = nullptr;
};

// Uses EXPECT_ with early returns because gtest's ASSERT_ works only in functions returning void.
// A failure therefore does not stop the caller: each test has to check chat.bubble itself before
// going on.
OpenChat openChatOf(ClientCore &core, const QString &address, const QString &words) {
    OpenChat out;
    // The message must have arrived before this is called. The thread's id is asked for first,
    // since the row in the list is recognised by a key made from it and not by the name it shows.
    const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({address}));
    ClientHost *host = wordsHost();
    EXPECT_NE(host, nullptr);
    if (!host)
        return out;
    out.client = host->open();
    if (!out.client)
        return out;
    out.client->resize(1100, 720);
    const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
    quorvel::conversation_list::ConversationRowView *row = nullptr;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        for (auto *r : out.client->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (r->props().key == key && r->isVisibleTo(out.client))
                row = r;
        return row != nullptr;
    }));
    if (!row)
        return out;
    // The point is in the row's own coordinates, towards its left end.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        // The body is compared with the whole text as it arrived, so a "(sent with confetti)" at
        // its end has to be in the words passed in. A width above 0 means the row has been laid
        // out; before that, bubbleRect() would give the tests nowhere sensible to click.
        for (auto *r : out.client->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
            if (r->input().message.body == words && r->isVisibleTo(out.client) && r->width() > 0)
                out.bubble = r;
        return out.bubble != nullptr;
    }));
    return out;
}

void closeChat(OpenChat &chat) {
    // Deleted at once instead of closed, so the window is gone when this line is done; deleting a
    // null pointer does nothing. The next line then clears deletions that the widgets had put off,
    // all while the core is still alive.
    delete chat.client.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<nlohmann::ordered_json> wordsUsage(ClientCore &core, const std::string &event) {
    QList<nlohmann::ordered_json> out;
    // Only QuietAnalytics keeps a queue that can be read here. With another kind the cast gives
    // null and the list comes back empty, which a caller sees as "not counted".
    auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
    if (!counted)
        return out;
    for (const QByteArray &line : counted->queue()) {
        // The last argument turns exceptions off: a line that is not JSON gives a discarded value,
        // which is no object and is skipped below. A record without an "event" compares as an
        // empty string.
        const auto record = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
        if (record.is_object() && record.value("event", std::string()) == event)
            out.append(record);
    }
    return out;
}

// Checks the two results apart: the toast says that the copy was made, the clipboard shows that
// the right words were.
TEST(ThreadMenuWords, CopyTextFromTheMessageMenuSaysCopiedOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("the words to keep");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        // Emptied first, so that text left by an earlier test cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        // Clicks the middle of the bubble and not of its row, which can be wider than the bubble.
        QTest::mouseClick(chat.bubble, Qt::RightButton, {}, chat.bubble->bubbleRect().center());
        brisomar::BrisomarPressable *copy = nullptr;
        // The assignment is meant: each try stores the pressable and tests it for null, so copy is
        // set as soon as the wait succeeds.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (copy = wordsPressable(QStringLiteral("Copy text"))); }))
            << "the menu has no \"Copy text\"";
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsToast(QStringLiteral("Copied")).has_value(); }))
            << "the copy was not confirmed: " << wordsToasts();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), said.toStdString());
        closeChat(chat);
    });
}

TEST(ThreadMenuWords, PlayEffectPlaysWhenAskedWithScreenEffectsOffOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Effects off: nothing plays of itself; the menu's "Play effect" still does.
        core.state->setEffects(false);
        const QString said = QStringLiteral("happy day (sent with confetti)");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        auto *layer = chat.client->findChild<quorvel::effects::EffectLayer *>(QStringLiteral("thread-effects"));
        ASSERT_NE(layer, nullptr);
        // The count is taken with the chat already open, so only a play that follows the menu
        // click can satisfy the wait.
        const int before = layer->plays();
        QTest::mouseClick(chat.bubble, Qt::RightButton, {}, chat.bubble->bubbleRect().center());
        brisomar::BrisomarPressable *play = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (play = wordsPressable(QStringLiteral("Play effect"))); }))
            << "the menu has no \"Play effect\"";
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // Both must hold in the same look: the count has grown and the effect is confetti. An
            // effect left from before, or another one playing, does not pass.
            return layer->plays() > before && layer->effect() == quorvel::effects::ScreenEffect::confetti;
        })) << "the confetti did not play";
        closeChat(chat);
    });
}

// Some keyboards put a zero-width no-break space between emoji or before a
// phone's "sent with" words; an arriving text with one still sets off its
// effect, and the shown text loses the suffix with the space before it.
TEST(ThreadMenuWords, AnArrivalWithAZeroWidthSpacePlaysItsEffectOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // A plain message opens the chat, so that the cases below arrive while it is on screen.
        const QString first = QStringLiteral("hello there");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), first,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), first);
        ASSERT_NE(chat.bubble, nullptr);
        auto *layer = chat.client->findChild<quorvel::effects::EffectLayer *>(QStringLiteral("thread-effects"));
        ASSERT_NE(layer, nullptr);
        // What arrives, the effect it must set off, and the text the effect layer must then hold.
        struct Case {
            QString text;
            quorvel::effects::ScreenEffect effect;
            QString shown;
        };
        const Case cases[] = {
            {QStringLiteral("🎉\uFEFF🎉"), quorvel::effects::ScreenEffect::confetti, QStringLiteral("🎉\uFEFF🎉")},
            {QStringLiteral("see you\uFEFF(sent with lasers)"), quorvel::effects::ScreenEffect::lasers,
             QStringLiteral("see you")},
        };
        // "m-1" is taken by the first message, so the cases arrive as "m-2" and "m-3".
        int id = 2;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            // Taken anew for each case, so the play of the case before does not count.
            const int before = layer->plays();
            // Dated now, unlike the message that opened the chat, which is a minute old.
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), c.text,
                                                             QDateTime::currentMSecsSinceEpoch(),
                                                             QStringLiteral("m-%1").arg(id++)));
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return layer->plays() > before && layer->effect() == c.effect; }))
                << "the effect did not play";
            EXPECT_EQ(layer->text().toStdString(), c.shown.toStdString());
        }
        closeChat(chat);
    });
}

// Two pages, counted in two ways: the menu is read from the analytics' current sheet, the new
// message page from the queued "$screen" records.
TEST(ThreadMenuWords, TheMessageMenuAndTheNewMessagePageAreCountedByTheirNamesOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString said = QStringLiteral("count this");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        QTest::mouseClick(chat.bubble, Qt::RightButton, {}, chat.bubble->bubbleRect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wordsPressable(QStringLiteral("Copy text")) != nullptr; }));
        // sheet() is an optional, so an uncounted menu compares as unequal, and the failure
        // message then says "nothing".
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.analytics->sheet() == QStringLiteral("menu/message"); }))
            << "the menu is counted as " << core.analytics->sheet().value_or(QStringLiteral("nothing")).toStdString();
        // The key goes to the widget with the focus, as a real one would, and to the window when
        // nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chat.client.data(), Qt::Key_Escape);
        // Waits for the menu to be gone, so that it cannot take the Ctrl+N meant for the window.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wordsPressable(QStringLiteral("Copy text")) == nullptr; }));

        // Ctrl+N: the new message page, counted as such.
        chat.client->activateWindow();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chat.client.data(), Qt::Key_N,
                        Qt::ControlModifier);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *page = chat.client->findChild<quorvel::conversation::ComposeScreen *>();
            return page && page->isVisible();
        })) << "Ctrl+N opened no new message page";
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (const auto &r : wordsUsage(core, "$screen")) {
                // A record may hold its fields under "properties" or at its top level; both are
                // read. The queue keeps other screens too, so one record with the right name is
                // enough, wherever it stands.
                const auto props = r.contains("properties") ? r["properties"] : r;
                if (props.value("$screen_name", std::string()) == "new/message")
                    return true;
            }
            return false;
        })) << "the new message page was not counted as new/message";
        closeChat(chat);
    });
}

TEST(ThreadMenuWords, TheComposerTakesTheLooksCornersAndSelectionOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Sharp: corners at a third of their size, a selection of the look's own.
        core.state->setLook(quorvel::Look(quorvel::Look::Sharp));
        const QString said = QStringLiteral("square corners");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        auto *box = chat.client->findChild<QWidget *>(QStringLiteral("composer-box"));
        auto *field = chat.client->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(field, nullptr);
        // The tokens are those in force at the box itself, so the expected colours follow the
        // theme and none is written into the test.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(box);
        ASSERT_TRUE(tk);
        const QColor paper = tk->color(QStringLiteral("app-paper-2"));
        // Three pixels in from the frame's corner: inside a 0.35 × 1.375rem corner, outside a round one.
        const QImage shot = box->grab().toImage();
        // With a rem of 16 pixels a full corner has a radius of 22, and (3, 3) lies 19 × 1.41 ≈
        // 26.9 from its centre: outside. At 0.35 of that the radius is 7.7 and the distance 4.7 ×
        // 1.41 ≈ 6.6: inside, so the paper shows there. The contents rectangle leaves out the
        // box's own margins.
        const QPoint corner = box->contentsRect().topLeft() + QPoint(3, 3);
        // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (3, 3)
        // is read at (6, 6).
        const QColor at = shot.pixelColor(corner * box->devicePixelRatioF());
        // Allows a small difference, summed over the three channels: 4 + 3 + 4 = 11 passes, 5 + 4
        // + 4 = 13 does not. The alpha test turns down a mostly clear pixel even when its colour
        // numbers match.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12 &&
                   a.alpha() > 200;
        };
        EXPECT_TRUE(near(at, paper)) << "the corner is round: " << at.name(QColor::HexArgb).toStdString() << " for "
                                     << paper.name().toStdString();
        // Compared with the alpha included, so a selection of the right colour but another opacity
        // fails.
        EXPECT_EQ(field->palette().color(QPalette::Highlight).name(QColor::HexArgb).toStdString(),
                  tk->color(QStringLiteral("brisomar-selection")).name(QColor::HexArgb).toStdString());
        closeChat(chat);
    });
}

// A failed send and a copy say so in the language in use.
TEST(ThreadMenuWords, AFailedSendAndACopySayItInTheLanguageInUseOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The console's own table is in place by now: this one goes over it.
        struct Table {
            // Set on construction and cleared on destruction, so the table is taken away however
            // the lambda ends, an ASSERT_ included, and while aConsoleOn is still running.
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    // The space after the colon is part of the key, since the reason follows it.
                    // Without it the comparison fails and the text stays English.
                    if (text == u"Couldn't send: ")
                        return QStringLiteral("Nicht gesendet: ");
                    if (text == u"Copied")
                        return QStringLiteral("Kopiert");
                    return text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        // Makes Return send the message instead of starting a new line, which the key click below
        // depends on.
        core.state->set(QStringLiteral("enter_sends"), QStringLiteral("on"));
        const QString said = QStringLiteral("write back");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        auto *field = chat.client->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, QStringLiteral("on its way"));
        QTest::keyClick(field, Qt::Key_Return);
        // Ann is no friend: the send fails, and says so.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsToast(QStringLiteral("Nicht gesendet: ")).has_value(); }))
            << "the failure is not in the language in use: " << wordsToasts();
        QTest::mouseClick(chat.bubble, Qt::RightButton, {}, chat.bubble->bubbleRect().center());
        brisomar::BrisomarPressable *copy = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (copy = wordsPressable(QStringLiteral("Copy text"))); }));
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        // The menu's own "Copy text" is not in this table and stays English, which is why it could
        // be found by its English label above; only the confirmation changes.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsToast(QStringLiteral("Kopiert")).has_value(); }))
            << "the copy is not confirmed in the language in use: " << wordsToasts();
        closeChat(chat);
    });
}

// A message snoozed from its menu is confirmed in the language in use.
TEST(ThreadMenuWords, ASnoozedMessageIsConfirmedInTheLanguageInUseOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The console's own table is in place by now: this one goes over it.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    // {when} stays in the translation and is filled in afterwards. The time
                    // differs from run to run, so the check below looks only for the words before
                    // it.
                    return text == u"Message snoozed until {when}" ? QStringLiteral("Zurückgestellt bis {when}") : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        const QString said = QStringLiteral("water the beans");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        QTest::mouseClick(chat.bubble, Qt::RightButton, {}, chat.bubble->bubbleRect().center());
        brisomar::BrisomarPressable *snooze = nullptr;
        // The label ends in the single character "…", not in three dots, and the match is exact.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (snooze = wordsPressable(QStringLiteral("Snooze…"))); }));
        QTest::mouseClick(snooze, Qt::LeftButton, {}, snooze->rect().center());
        brisomar::BrisomarPressable *hour = nullptr;
        // Choosing "Snooze…" does not snooze yet: it leads to a choice of times, which has to be
        // waited for in turn.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (hour = wordsPressable(QStringLiteral("For an hour"))); }));
        QTest::mouseClick(hour, Qt::LeftButton, {}, hour->rect().center());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsToast(QStringLiteral("Zurückgestellt bis ")).has_value(); }))
            << "the snooze is not confirmed in the language in use: " << wordsToasts();
        closeChat(chat);
    });
}

// The tap belongs to sending, not to success: the message here fails, and the tap is still
// expected.
TEST(ThreadMenuWords, ASendIsFeltAsALightTapOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Enter sends, as the user may choose.
        core.state->set(QStringLiteral("enter_sends"), QStringLiteral("on"));
        const QString said = QStringLiteral("write back");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        OpenChat chat = openChatOf(core, QStringLiteral("@ann"), said);
        ASSERT_NE(chat.bubble, nullptr);
        auto *field = chat.client->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, QStringLiteral("on its way"));
        // Cleared after the chat was opened and the words typed, right before Return, so an
        // earlier tap cannot be taken for the send's.
        brisomar::hapticRecorder().clear();
        QTest::keyClick(field, Qt::Key_Return);
        // Ann is no friend: the send goes and fails, and says so.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wordsToast(QStringLiteral("Couldn't send: ")).has_value(); }))
            << "nothing was sent: " << wordsToasts();
        // Read only after the failure toast has come, when the send has run its course.
        const auto &felt = brisomar::hapticRecorder().played();
        // Other signals may have been played as well; one light impact among them is enough.
        EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
            return p.signal == brisomar::HapticSignal::lightImpact;
        })) << "the send gave no tap";
        closeChat(chat);
    });
}

} // namespace
} // namespace stelvane::admin
