// The started console under the bevelled retro chrome: the list's rows take
// the chrome's check boxes while selecting, and a chat's send button is the
// chrome's framed one.

#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/plugins/cards/message_chips.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/title_bar.h"

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

// The dial-up preset on the client's root theme.
void retroChromeOn(QWidget *client, quorvel::AppState *state, const QString &theme) {
    // The chrome is laid on the widget tree alone: the attributes start from what the state gives,
    // and the theme and preset are then put over them. The state itself isn't changed, so setting
    // quorvelAttrs again takes the chrome off, as some tests do at their end. A failed ASSERT
    // returns from this function only, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    auto *root = client->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme"), theme);
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    root->setAttrs(attrs);
}

quorvel::conversation_list::ConversationRowView *listRowTitled(QWidget *client, const QString &title) {
    // Gives the first row shown under client whose title is exactly this, or null. The list may
    // make its rows again, so the tests look the row up anew after pumping rather than keep a
    // pointer. isVisibleTo(client) asks whether the row would show if client did, so the answer
    // doesn't hang on the window being on screen.
    for (auto *row : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
        if (row->isVisibleTo(client) && row->props().title == title)
            return row;
    return nullptr;
}

// Right click on @ann's row, "Select": the row stands with the chrome's
// sunken check, ticked, @ben's with an empty one; taps tick and clear them;
// leaving selection takes them away.
// Opening the chat, its send button is the chrome's framed "Send", and its
// press sends (refused here: the console is offline).
TEST(StartedReach, UnderTheRetroChromeTheListSelectsWithChecksAndTheChatSendsByTheFramedButton) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ben"), QStringLiteral("and here"), 2000, "m-2"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        // The row can be found before the theme has reached it, so its style is waited for apart.
        // This is an EXPECT: a row in the wrong style is reported and the selecting is still
        // walked through.
        EXPECT_TRUE(pumpUntil([&] {
            auto *r = listRowTitled(client, ann);
            return r && r->props().style == quorvel::conversation_list::RowStyle::retro;
        }, 5000)) << "the row did not take the retro look";
        auto *row = listRowTitled(client, ann);
        EXPECT_EQ(row->retroCheck(), nullptr) << "a check before selecting";

        // The event is sent straight to the row and handled before sendEvent returns, with no
        // system click needed. It carries the same point twice, in the row's own coordinates and
        // in the screen's. The row was looked up with no pumping in between, so the pointer still
        // holds.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(row, &menu);
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) != nullptr; }, 5000)) << "no menu on the row";
        ASSERT_TRUE(walk::chooseIn(client, QStringLiteral("Select")));
        // Starts from the row each time and gives null both when the row is gone and when it has
        // no check, so the waits below may call it while the list is being remade.
        const auto check = [&]() -> brisomar::DialupCheck * {
            auto *r = listRowTitled(client, ann);
            return r ? r->retroCheck() : nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return check() && check()->isVisibleTo(client) && check()->value(); }, 5000))
            << "the selected row shows no ticked check";
        // The menu must be gone before the picture and before the taps further down, which could
        // otherwise meet the sheet instead of the rows.
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) == nullptr; }, 5000)) << "the menu stayed open";
        EXPECT_EQ(check()->size(), QSize(20, 20));
        {
            auto *r = listRowTitled(client, ann);
            // The check's corner is mapped into the row, whose rect starts at 0, 0, so that
            // contains compares like with like. The count of 1 after it rules out a second check
            // left behind in the same row.
            const QRect at(check()->mapTo(r, QPoint(0, 0)), check()->size());
            EXPECT_TRUE(QRect(r->rect()).contains(at)) << "the check stands outside its row";
            EXPECT_EQ(r->findChildren<brisomar::DialupCheck *>().size(), 1);
        }
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-list-selecting"), client);
        // These pictures are taken only when STELVANE_GALLERY_OUT is set to something. The wait's
        // result is left unused, as it only gives the mirrored layout time: the check counts as
        // moved once its x passes an eighth of the window, 137 of 1100. The light theme and the
        // direction are put back since the taps below aim at fixed points of a left to right row.
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            pumpUntil([&] { return check() && check()->x() > client->width() / 8; }, 2000);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-list-selecting-dark-rtl"), client);
            client->setLayoutDirection(Qt::LeftToRight);
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        }
        // @ben's row: unticked until tapped; then a tap on @ann's clears hers.
        const QString ben = QStringLiteral("@ben");
        const auto checkOf = [&](const QString &title) -> brisomar::DialupCheck * {
            auto *r = listRowTitled(client, title);
            return r ? r->retroCheck() : nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return checkOf(ben) && !checkOf(ben)->value(); }, 5000))
            << "the other row shows no empty check while selecting";
        QTest::mouseClick(listRowTitled(client, ben), Qt::LeftButton, {}, QPoint(80, 12));
        EXPECT_TRUE(pumpUntil([&] { return checkOf(ben) && checkOf(ben)->value(); }, 5000)) << "a tap did not tick it";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        // All parts have to hold at once: @ann's check is still there but empty, and @ben's is
        // still ticked. So a tap changes its own row and leaves the other, and selecting goes on
        // with one row left.
        EXPECT_TRUE(pumpUntil([&] { return check() && !check()->value() && checkOf(ben) && checkOf(ben)->value(); }, 5000))
            << "a tap did not clear the check";
        auto *stop = walk::shownIn(client, QStringLiteral("stop-selecting"));
        ASSERT_NE(stop, nullptr);
        QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
        // A check that is null could also mean a row that is gone, so @ann's row is asked for
        // first and its missing check then says that selecting is over.
        EXPECT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) && !check() && !checkOf(ben); }, 5000))
            << "the checks outlived selecting";

        // The chat: its send button under the chrome.
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        quorvel::ThreadScreen *chat = nullptr;
        // Each pass starts from null, so a screen seen earlier and since hidden isn't kept. The
        // wait also asks for a sender, so the typing starts only on a chat that has one.
        ASSERT_TRUE(pumpUntil([&] {
            chat = nullptr;
            for (auto *s : client->findChildren<quorvel::ThreadScreen *>())
                if (s->isVisibleTo(client))
                    chat = s;
            return chat && chat->sender();
        }, 10000)) << "the row opened no chat";
        // The QPointer turns null if the screen is destroyed, for instance when the chat is made
        // again. The field and send lookups test it first and then give null rather than read a
        // dead widget.
        QPointer<quorvel::ThreadScreen> held = chat;
        const auto field = [&]() -> QPlainTextEdit * {
            if (held)
                for (auto *f : held->findChildren<QPlainTextEdit *>())
                    if (f->isVisibleTo(client))
                        return f;
            return nullptr;
        };
        ASSERT_NE(field(), nullptr) << "no composer field in the chat";
        // A QPlainTextEdit takes its mouse events on its viewport, so the click goes there; the
        // keys go to the field itself. The words come first, as an empty composer shows its idle
        // buttons in place of the filled send button.
        QTest::mouseClick(field()->viewport(), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("framed hello"));
        // Looks for the framed button as a direct child of the shown composer-send tap, so a
        // framed button deeper in the tree doesn't count. A tap that is there without one gives
        // null, which is how the round button of the plain look reads.
        const auto send = [&]() -> brisomar::DialupSendButton * {
            if (!held)
                return nullptr;
            for (auto *tap : held->findChildren<brisomar::IconTap *>(QStringLiteral("composer-send")))
                if (tap->isVisibleTo(client))
                    if (auto *b = tap->findChild<brisomar::DialupSendButton *>(QString(), Qt::FindDirectChildrenOnly))
                        return b;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return send() && send()->isVisibleTo(client); }, 5000))
            << "the chat's send button is not the chrome's";
        EXPECT_EQ(send()->semanticLabel(), QStringLiteral("Send"));
        EXPECT_TRUE(send()->isEnabled());
        // The width has only a lower bound, while the face is exactly 40 high. The height is read
        // from bevelRect, the painted face, and not from the widget, which may be larger.
        EXPECT_GE(send()->width(), 72);
        EXPECT_EQ(send()->bevelRect().height(), 40);
        // The chat's page fades in; the picture once it stands at rest.
        QWidget *paneRoot = held;
        // Climbs from the screen to the widget named pane-root, which carries the fade as a
        // graphics effect. The effect being gone is the sign that the fade is over; a picture
        // taken sooner would show the page half transparent.
        while (paneRoot && paneRoot->objectName() != QStringLiteral("pane-root"))
            paneRoot = paneRoot->parentWidget();
        ASSERT_NE(paneRoot, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paneRoot->graphicsEffect() == nullptr; }, 5000));
        // The idle buttons have given way to the filled ones.
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *box : held->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            return true;
        }, 5000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-chat-send"), client);
        // The console stands offline here: the press reaches the chat's send,
        // which says so and keeps the words.
        QTest::mouseClick(send(), Qt::LeftButton, {}, send()->rect().center());
        // The toast is recognised by the start of its text alone, whatever follows. Waiting for it
        // is what proves that the press reached the chat's send: the framed button's own look
        // could change on a press that went nowhere.
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *t : client->findChildren<brisomar::BrisomarToast *>())
                if (t->message()->text().startsWith(QStringLiteral("Couldn't send: no connection.")))
                    return true;
            return false;
        }, 10000)) << "the framed button did not send";
        // The field is looked up again, and a missing one reads as an empty text: the comparison
        // then fails with a message instead of the test reading through null.
        EXPECT_EQ(field() ? field()->toPlainText() : QString(), QStringLiteral("framed hello"));
        field()->clear();

        // Off the chrome the send button is the round one again.
        client->findChild<brisomar::BrisomarTheme *>()->setAttrs(
            quorvel::quorvelAttrs(core.state, QStringLiteral("mobile")));
        if (field())
            QTest::keyClicks(field(), QStringLiteral("again"));
        EXPECT_TRUE(pumpUntil([&] {
            if (!held)
                return false;
            // The first shown tap decides. With no tap shown yet the answer is false and the wait
            // goes on, so the round button has to be there and not just the framed one missing.
            // Here the search goes to any depth, stricter than the lookup above.
            for (auto *tap : held->findChildren<brisomar::IconTap *>(QStringLiteral("composer-send")))
                if (tap->isVisibleTo(client))
                    return tap->findChild<brisomar::DialupSendButton *>() == nullptr;
            return false;
        }, 5000));
    });
}

// A friend's card of a picture and a file, as its words come over the network.
QString retroCardWords() {
    // The card names its files without holding their contents: each gets an id of 32 equal
    // characters, a 32 byte key and an 8 byte nonce prefix, all filler. The ids differ, so that
    // the two stand as separate files.
    const auto fileOf = [](char id, const char *name, qint64 size, const char *mime) {
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char(id));
        f.name = QString::fromUtf8(name);
        f.size = size;
        f.mime = QString::fromLatin1(mime);
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        return f;
    };
    quorvel::FileCard card;
    card.seed = QString(64, QLatin1Char('a'));
    card.files = {fileOf('1', "hills.png", 48000, "image/png"),
                  fileOf('2', "notes from the long walk over the hills and back again.txt", 2048, "text/plain")};
    return card.words();
}

quorvel::conversation::LineRow *retroCardRow(QWidget *in) {
    // A row counts as a card's row in the line look when it holds a shown label named
    // line-card-name. Off the chrome there is no such row and this gives null, which the picture
    // loop below uses as the sign that the bubbles are back.
    for (auto *row : in->findChildren<quorvel::conversation::LineRow *>())
        if (auto *name = row->findChild<QLabel *>(QStringLiteral("line-card-name")); name && name->isVisible())
            return row;
    return nullptr;
}

// Takes the null that retroCardRow may give and passes it on as null, so the two can be chained
// inside a wait. The card is matched by the start of its object name, whatever follows the prefix.
QWidget *retroCardIn(quorvel::conversation::LineRow *row) {
    if (row)
        for (QWidget *w : row->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("file-card-")) && w->isVisible())
                return w;
    return nullptr;
}

// The row, its name and its card at rest: the name over the card, the card
// at the row's start edge.
bool retroCardStands(quorvel::conversation::LineRow *row) {
    // A null row, a missing name or card, or a card not yet laid out all give false, so this can
    // be polled from the moment the chat opens.
    QWidget *card = retroCardIn(row);
    auto *name = row ? row->findChild<QLabel *>(QStringLiteral("line-card-name")) : nullptr;
    if (!card || !name || card->width() <= 0 || card->height() <= 0)
        return false;
    const QRect at(card->mapTo(row, QPoint()), card->size());
    const bool rtl = row->layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last column inside the rect, so the gap at the right needs the extra
    // 1. In a row 600 wide a card 280 wide at x 304 has right() 583 and a gap of 600 - 583 - 1 =
    // 16, which passes; at x 303 the gap is 17 and fails.
    const bool atStart = rtl ? row->width() - at.right() - 1 <= 16 : at.left() <= 16;
    return at.top() >= name->geometry().bottom() && atStart;
}

// A friend's card in the line look stands as the look's other messages do:
// the sender's name over it, here in bold with a colon, and under the name
// the card's picture and file, no wider than 280; a secondary click on it
// opens the message's menu, which Escape closes.
TEST(StartedReach, UnderTheRetroChromeAFriendsCardStandsUnderTheirNameWithItsPictureAndFile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString ann = QStringLiteral("@ann");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The times lie two minutes and one minute back, so the plain text stands before the card.
        // It is there to show the name that the look gives this sender, to which the card's name
        // is compared.
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("the walk was long"), now - 120000, "m-1"));
        testing::waitFor(core.phone->netTextIn(ann, retroCardWords(), now - 60000, "m-2"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        ASSERT_TRUE(pumpUntil([&] { return retroCardStands(retroCardRow(client)); }, 20000))
            << "the card does not stand under a name in the line look";
        quorvel::conversation::LineRow *row = retroCardRow(client);
        auto *name = row->findChild<QLabel *>(QStringLiteral("line-card-name"));
        // The name the look's other lines give the same sender.
        QString lineName;
        // The expected name is read from the plain message's line rather than written out here, so
        // the test holds whatever name the chat gives @ann. The colon is added by the test, since
        // the card's label carries it and the line's name field doesn't.
        for (auto *line : client->findChildren<quorvel::conversation::MessageLine *>())
            if (line->isVisible() && line->fields().text == QStringLiteral("the walk was long"))
                lineName = line->fields().name;
        ASSERT_FALSE(lineName.isEmpty()) << "no line of the ordinary message";
        EXPECT_EQ(name->text(), lineName + QLatin1Char(':'));
        EXPECT_TRUE(name->font().bold());
        // For a card the row has no message line; a row that has one would show the card a second
        // time as text. The voice message test below is the other case, where the line stands and
        // the player is under it.
        EXPECT_EQ(row->line(), nullptr) << "the card also stands as a line";
        QWidget *card = retroCardIn(row);
        EXPECT_LE(card->width(), 280);
        EXPECT_EQ(card->findChildren<quorvel::ChatPicture *>().size(), 1);
        const auto chips = card->findChildren<quorvel::ChatFileChip *>();
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(chips.front()->name(), QStringLiteral("notes from the long walk over the hills and back again.txt"));
        EXPECT_TRUE(row->texts().contains(name->text())) << row->texts().join(u'|').toStdString();

        // Its menu, from a secondary click on the card.
        const auto menuShown = [&] {
            // A menu whose route has been popped counts as closed although its card may still be
            // on its way out; a card with no route counts as shown. So this can turn false before
            // the card is gone, and the later wait on isVisible alone is what sees the exit to its
            // end.
            for (QWidget *w : client->window()->findChildren<QWidget *>(QStringLiteral("menuCard")))
                if (w->isVisible() && w->width() > 0)
                    if (const stelvane::view::Route *r = stelvane::view::Navigator::routeOf(w); !r || !r->isPopped())
                        return true;
            return false;
        };
        const QPoint at = card->rect().center();
        // The click goes to the deepest child at the card's middle, as a real one would, or to the
        // card where no child lies there. A context menu event that the child ignores is passed up
        // to its parents by Qt, so the menu opens whichever of them handles it. For a card 280 by
        // 100 the middle is (139, 49), mapped into the child before sending.
        QWidget *under = card->childAt(at) ? card->childAt(at) : card;
        const QPoint local = under->mapFrom(card, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &menu);
        ASSERT_TRUE(pumpUntil(menuShown, 10000)) << "no menu on the card";
        QWidget *keys = QApplication::focusWidget();
        QTest::keyClick(keys ? keys : client, Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([&] { return !menuShown(); }, 5000)) << "the menu stayed open";
        // Gone, its exit over.
        EXPECT_TRUE(pumpUntil([&] {
            for (QWidget *w : client->window()->findChildren<QWidget *>(QStringLiteral("menuCard")))
                if (w->isVisible())
                    return false;
            return true;
        }, 5000));

        // Pictures: light and dark, 150 % text, right to left, at 2x.
        struct Look {
            const char *name;
            const char *theme;
            int text;
            bool rtl;
        };
        const Look looks[] = {{"light", "light", 100, false},
                              {"light-150", "light", 150, false},
                              {"dark", "dark", 100, false},
                              {"dark-rtl", "dark", 100, true}};
        // The row is made again as the chat refreshes: its name is looked up anew.
        const auto nameNow = [&]() -> QLabel * {
            quorvel::conversation::LineRow *r = retroCardRow(client);
            return r ? r->findChild<QLabel *>(QStringLiteral("line-card-name")) : nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return nameNow() != nullptr; }, 5000)) << "the card's row went with its menu";
        // The size at 100 % text has to be measured before the loop changes anything: the 150 %
        // picture must show a larger name than this and the others exactly this one. fontInfo
        // gives the size of the font really used.
        const int basePx = nameNow()->fontInfo().pixelSize();
        // As when about to answer: the keys in the composer (the field at
        // rest is the composer's own matter).
        client->activateWindow();
        // As a wait's condition this also acts: it clicks into the first shown composer field
        // while that has no focus, then tells whether it has it now. A field that has it isn't
        // clicked again, so the caret isn't moved by repeated passes.
        const auto answering = [&] {
            for (auto *f : client->findChildren<QPlainTextEdit *>(QStringLiteral("composer-field")))
                if (f->isVisible()) {
                    if (!f->hasFocus())
                        QTest::mouseClick(f->viewport(), Qt::LeftButton);
                    return f->hasFocus();
                }
            return false;
        };
        for (const Look &look : looks) {
            // The theme and text size first: the root follows them (off the
            // chrome, the bubbles again), and the chrome goes on over that.
            if (int(core.state->textPercent()) != look.text || core.state->theme() != QLatin1String(look.theme)) {
                // Setting values that the state already has would change nothing, and the wait for
                // the bubbles would run out; hence the condition. From dark to dark-rtl only the
                // direction differs and this is skipped; from light to light-150 the size changes,
                // and from light-150 to dark both do.
                core.state->setTheme(QString::fromLatin1(look.theme));
                core.state->setTextPercent(look.text);
                // The row's going tells that the root has taken the state's attributes and dropped
                // the chrome with them. Putting the chrome on sooner would let that update wipe it
                // off again.
                EXPECT_TRUE(pumpUntil([&] { return retroCardRow(client) == nullptr; }, 10000));
            }
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QString::fromLatin1(look.theme)));
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_TRUE(pumpUntil([&] {
                quorvel::conversation::LineRow *r = retroCardRow(client);
                QLabel *n = nameNow();
                const bool sized = n && (look.text > 100 ? n->fontInfo().pixelSize() > basePx
                                                         : n->fontInfo().pixelSize() == basePx);
                // The order matters: retroCardStands is false for a null row, so layoutDirection
                // is only read from a row that exists.
                return retroCardStands(r) && sized && (r->layoutDirection() == Qt::RightToLeft) == look.rtl;
            }, 10000)) << look.name << " name at " << (nameNow() ? nameNow()->fontInfo().pixelSize() : -1) << " px, "
                         << basePx << " at first; stands " << retroCardStands(retroCardRow(client));
            EXPECT_TRUE(pumpUntil(answering, 5000)) << look.name << ": no keys in the composer";
            // At rest: two pictures a frame apart draw the same.
            const auto drawn = [&] {
                // The image has twice the pixels each way and a ratio of 2, so the painter still
                // works in the window's own units and draws them finer. A new QImage holds
                // undefined pixels, so it is filled first; otherwise two pictures of the same
                // scene could differ where nothing is drawn.
                QImage shot(client->size() * 2, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(2);
                shot.fill(Qt::black);
                QPainter p(&shot);
                client->render(&p);
                return shot;
            };
            QImage shot = drawn();
            EXPECT_TRUE(pumpUntil([&] {
                stelvane::view::pumpFrames();
                // Widgets given to deleteLater are deleted here, so none of them still shows in
                // the next picture.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const bool keys = answering();
                QImage again = drawn();
                // exchange hands back the older picture and leaves the newer one in shot; the
                // comparison reads shot by reference after that, so it sets old against new. Focus
                // is joined on last, so shot is renewed on each pass even without it, and the
                // picture saved below is the latest one drawn.
                return std::exchange(shot, std::move(again)) == shot && keys;
            }, 10000)) << look.name << " never came to rest";
            stelvane::testing::saveShot(shot, QStringLiteral("retro-chat-card-") + QString::fromLatin1(look.name),
                                        client);
        }
        client->setLayoutDirection(Qt::LeftToRight);
        core.state->setTextPercent(100);
    });
}


// The line look's message lines carry what the bubbles do: a message sent
// with invisible ink stands as blocks until a tap reveals it, and a
// friend's reaction shows as the line's reactions pill.
TEST(StartedReach, UnderTheRetroChromeInvisibleInkHidesUntilTappedAndReactionsShowOnTheLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString ann = QStringLiteral("@ann");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("hello there"), now - 180000, "m-1"));
        // The target needs only a body here, the same words as m-1: the reaction comes in as a
        // text of its own, and its pill is then expected on the line of those words.
        quorvel::Message target;
        target.body = QStringLiteral("hello there");
        testing::waitFor(core.phone->netTextIn(ann, quorvel::reactionText(QStringLiteral("❤️"), target, false),
                                               now - 120000, "m-2"));
        // The closing words in brackets say that the message is in invisible ink. The line's text
        // field comes without them, which is why the lookup below asks for the secret alone.
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("the secret word (sent with invisible ink)"),
                                               now - 60000, "m-3"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto lineOf = [&](const QString &text) -> quorvel::conversation::MessageLine * {
            // Compares the text field, which keeps the real words while they are covered;
            // shownText is what the line displays. So the same lookup finds the secret's line
            // before and after the tap.
            for (auto *line : client->findChildren<quorvel::conversation::MessageLine *>())
                if (line->isVisibleTo(client) && line->width() > 0 && line->fields().text == text)
                    return line;
            return nullptr;
        };
        const QString secret = QStringLiteral("the secret word");
        ASSERT_TRUE(pumpUntil([&] { return lineOf(secret) != nullptr; }, 20000)) << "no line of the secret";
        EXPECT_TRUE(lineOf(secret)->fields().hidden);
        EXPECT_FALSE(lineOf(secret)->shownText().contains(secret)) << lineOf(secret)->shownText().toStdString();
        EXPECT_TRUE(lineOf(secret)->shownText().contains(QChar(0x2592)));

        ASSERT_TRUE(pumpUntil([&] { return lineOf(QStringLiteral("hello there")) != nullptr; }, 5000));
        quorvel::conversation::MessageLine *hello = lineOf(QStringLiteral("hello there"));
        EXPECT_EQ(hello->fields().reactions, QStringList{QStringLiteral("❤️")});
        EXPECT_FALSE(hello->pillRect().isEmpty()) << "no reactions pill";

        // The day's line stands in italics, 6 above and 4 below.
        QLabel *day = nullptr;
        // Labels with the property host are the chat's own lines. Both the room's line and the
        // day's begin with three stars, so the room's is left out by its next words; the last
        // match is taken.
        for (auto *l : client->findChildren<QLabel *>())
            if (l->property("host").toBool() && l->isVisibleTo(client) && l->text().startsWith(QStringLiteral("*** ")) &&
                !l->text().startsWith(QStringLiteral("*** You are in ")))
                day = l;
        ASSERT_NE(day, nullptr) << "no day line";
        EXPECT_TRUE(day->font().italic());
        EXPECT_EQ(day->contentsMargins(), QMargins(8, 6, 8, 4));
        QTest::mouseClick(lineOf(secret), Qt::LeftButton, {}, QPoint(40, 8));
        EXPECT_TRUE(pumpUntil([&] {
            auto *line = lineOf(secret);
            return line && !line->fields().hidden && line->shownText().contains(secret);
        }, 5000)) << "the tap did not reveal the words";
    });
}

// Under the retro chrome, the keyboard's focus on a chat's framed "Send"
// shows a square ring one pixel out from the bevel and one pixel wide, in
// the chrome's ink: whole pixels of that ink, the pixel between left alone.
TEST(StartedReach, UnderTheRetroChromeTheFramedSendShowsAWholePixelRingOnePixelOut) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        client->activateWindow();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, QStringLiteral("@ann")) != nullptr; }, 10000))
            << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, QStringLiteral("@ann")), Qt::LeftButton, {}, QPoint(80, 12));
        quorvel::ThreadScreen *chat = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            chat = nullptr;
            for (auto *s : client->findChildren<quorvel::ThreadScreen *>())
                if (s->isVisibleTo(client))
                    chat = s;
            return chat && chat->sender();
        }, 10000)) << "the row opened no chat";
        QPointer<quorvel::ThreadScreen> held = chat;
        QPlainTextEdit *field = nullptr;
        for (auto *f : held->findChildren<QPlainTextEdit *>())
            if (f->isVisibleTo(client))
                field = f;
        ASSERT_NE(field, nullptr) << "no composer field in the chat";
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("ringed hello"));
        const auto send = [&]() -> brisomar::DialupSendButton * {
            if (!held)
                return nullptr;
            for (auto *tap : held->findChildren<brisomar::IconTap *>(QStringLiteral("composer-send")))
                if (tap->isVisibleTo(client))
                    if (auto *b = tap->findChild<brisomar::DialupSendButton *>(QString(), Qt::FindDirectChildrenOnly))
                        return b;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return send() && send()->isVisibleTo(client); }, 5000))
            << "the chat's send button is not the chrome's";
        // The chat's page fades in and the filled buttons glide in: the
        // pictures once they stand at rest.
        QWidget *paneRoot = held;
        while (paneRoot && paneRoot->objectName() != QStringLiteral("pane-root"))
            paneRoot = paneRoot->parentWidget();
        ASSERT_NE(paneRoot, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paneRoot->graphicsEffect() == nullptr; }, 5000));
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *box : held->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            return true;
        }, 5000));
        QPointer<brisomar::DialupSendButton> button = send();
        // Focus arrives only in an active window, so the window is made active and waited for
        // before anything is compared. The resting picture is taken after that, so that the
        // activation can't be what makes the two pictures differ.
        QApplication::setActiveWindow(button->window());
        ASSERT_TRUE(pumpUntil([&] { return button && button->isActiveWindow(); }, 5000));
        const QImage resting = button->grab().toImage();
        // The keys are in use (a Shift press), then Tab's focus lands on it.
        QTest::keyClick(button->window(), Qt::Key_Shift);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return button && button->pressState().focused; }, 5000))
            << "the keyboard's focus did not arrive";
        // The focus flag may turn before the ring is drawn. Waiting for a picture unlike the
        // resting one keeps the pixel counts below from reading a frame without the ring.
        ASSERT_TRUE(pumpUntil([&] { return button && button->grab().toImage() != resting; }, 2000))
            << "the button looks the same with the keyboard's focus on it";
        const QImage focused = button->grab().toImage();
        const double dpr = focused.devicePixelRatio();
        const QRectF bevel = button->bevelRect();
        const QColor ink = brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(button)).onChrome;
        // The ring's row is two above the bevel, so with less room the row number would be
        // negative and outside the picture.
        ASSERT_GE(bevel.top(), 2) << "no room over the bevel for the ring";
        // Device rows: the one touching the bevel is the gap, the next the ring.
        const int gapRow = int(std::round((bevel.top() - 1) * dpr)), ringRow = int(std::round((bevel.top() - 2) * dpr));
        int across = 0, inInk = 0, gapTouched = 0;
        // Two units are left off at either end, so only the straight run of the ring is counted. A
        // bevel from 4 to 76 gives the columns 6 to 73 at ratio 1, 68 of them, and each has to be
        // in the ink.
        for (int x = int(std::ceil((bevel.left() + 2) * dpr)); x < int((bevel.right() - 2) * dpr); ++x) {
            ++across;
            // The alpha plays no part here, as a QColor made from a pixel is opaque. An ink pixel
            // blended with its ground gets another colour and isn't counted, which is how a
            // blurred ring shows up.
            inInk += QColor(focused.pixel(x, ringRow)).rgb() == ink.rgb() ? 1 : 0;
            gapTouched += focused.pixel(x, gapRow) != resting.pixel(x, gapRow) ? 1 : 0;
        }
        ASSERT_GT(across, 0);
        EXPECT_EQ(inInk, across) << "the ring's row is not whole pixels of the chrome's ink";
        EXPECT_EQ(gapTouched, 0) << "the ring touches the bevel";
        stelvane::testing::saveShot(button->parentWidget()->grab().toImage(), QStringLiteral("retro-send-focused"),
                                    button->parentWidget());
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            // The button may have been made again by the change of theme, so send() is asked anew;
            // the picture is skipped if it is gone.
            pumpUntil([&] { return send() && send()->pressState().focused; }, 2000);
            if (send())
                stelvane::testing::saveShot(held->grab().toImage(), QStringLiteral("retro-send-focused-dark-rtl"), held);
            client->setLayoutDirection(Qt::LeftToRight);
        }
    });
}

// Under the retro chrome an icon button is the chrome's flat tool; the
// keyboard's focus on it shows a square ring one pixel wide along the inside
// of its box, whole pixels of its ink, the next pixel in left alone: not a
// line half out of the box that the box cuts to a blur.
TEST(StartedReach, UnderTheRetroChromeAFlatToolsRingIsOneWholePixelInsideItsBox) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        client->activateWindow();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        // A tool whose box fills its button, as the list's head has them.
        const auto tool = [&]() -> brisomar::IconTap * {
            // The button's box has to round to the full width and height of the widget. Only then
            // do the outermost pixels of the grabbed picture belong to the box, which the row and
            // column numbers below rely on.
            for (auto *tap : client->findChildren<brisomar::IconTap *>())
                if (tap->isVisibleTo(client) && tap->isEnabled() && tap->focusPolicy() != Qt::NoFocus &&
                    tap->look().tool && std::lround(tap->boxSide()) == tap->width() &&
                    std::lround(tap->boxSide()) == tap->height())
                    return tap;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return tool() != nullptr; }, 10000)) << "no flat tool under the retro chrome";
        // Held from here on: another call of tool() could settle on a different button, and the
        // resting and focused pictures have to be of the same one.
        QPointer<brisomar::IconTap> tap = tool();
        QApplication::setActiveWindow(tap->window());
        ASSERT_TRUE(pumpUntil([&] { return tap && tap->isActiveWindow(); }, 5000));
        const QImage resting = tap->grab().toImage();
        QTest::keyClick(tap->window(), Qt::Key_Shift);
        tap->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return tap && tap->look().ring; }, 5000)) << "the keyboard's focus did not arrive";
        ASSERT_TRUE(pumpUntil([&] { return tap && tap->grab().toImage() != resting; }, 2000))
            << "the tool looks the same with the keyboard's focus on it";
        const QImage focused = tap->grab().toImage();
        const double dpr = focused.devicePixelRatio();
        const QColor ink = tap->look().ink;
        const int side = focused.width();
        ASSERT_GT(side, 8);
        // Device rows and columns: the box's outer pixel is the ring, the one
        // within it is as it was.
        const int ring = int(std::round(dpr)) - 1, inside = int(std::round(dpr));
        int across = 0, inInk = 0, insideTouched = 0;
        // The corners are left out and looked at on their own below. At ratio 1 and a side of 40,
        // i runs from 2 to 37, 36 steps with one sample on each of the four edges: 144 in all. The
        // same i serves rows and columns since the box is square.
        for (int i = int(2 * dpr); i < side - int(2 * dpr); ++i) {
            const QPoint rings[] = {{i, ring}, {i, side - 1 - ring}, {ring, i}, {side - 1 - ring, i}};
            const QPoint insides[] = {{i, inside}, {i, side - 1 - inside}, {inside, i}, {side - 1 - inside, i}};
            for (const QPoint &at : rings) {
                ++across;
                // The alpha is asked for too, as a ring pixel here may lie over nothing opaque:
                // one of the right colour but half see-through is a blurred edge, and rgb() alone
                // wouldn't tell.
                inInk += QColor(focused.pixel(at)).rgb() == ink.rgb() && qAlpha(focused.pixel(at)) == 255 ? 1 : 0;
            }
            for (const QPoint &at : insides)
                insideTouched += focused.pixel(at) != resting.pixel(at) ? 1 : 0;
        }
        EXPECT_EQ(inInk, across) << "the ring's edge is not whole pixels of the tool's ink";
        // Its corners are square: the corner pixels are the ink's too.
        for (const QPoint &corner : {QPoint(ring, ring), QPoint(side - 1 - ring, ring), QPoint(ring, side - 1 - ring),
                                     QPoint(side - 1 - ring, side - 1 - ring)}) {
            EXPECT_EQ(QColor(focused.pixel(corner)).rgb(), ink.rgb()) << corner.x() << "," << corner.y();
            EXPECT_EQ(qAlpha(focused.pixel(corner)), 255) << corner.x() << "," << corner.y();
        }
        EXPECT_EQ(insideTouched, 0) << "the ring is more than one pixel wide";
        stelvane::testing::saveShot(tap->parentWidget()->grab().toImage(), QStringLiteral("retro-tool-focused"),
                                    tap->parentWidget());
    });
}

// Under the retro chrome a composer's bevelled icon button, reached by the
// keyboard, shows the chrome's square ring one pixel out from its 40 by 40
// face and one pixel wide, inside its 48 by 48 touch area.
TEST(StartedReach, UnderTheRetroChromeAComposerButtonShowsAWholePixelRingOnePixelOut) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        client->activateWindow();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, QStringLiteral("@ann")) != nullptr; }, 10000))
            << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, QStringLiteral("@ann")), Qt::LeftButton, {}, QPoint(80, 12));
        // A touch area reaching past the face, touchOverhang above 0, marks the bevelled buttons
        // here. The first one shown and enabled is taken, whichever it is.
        const auto plus = [&]() -> brisomar::IconTap * {
            for (auto *s : client->findChildren<quorvel::ThreadScreen *>())
                if (s->isVisibleTo(client))
                    for (auto *box : s->findChildren<quorvel::conversation::ComposerBox *>())
                        for (auto *tap : box->findChildren<brisomar::IconTap *>())
                            if (tap->isVisibleTo(client) && tap->isEnabled() && tap->touchOverhang() > 0)
                                return tap;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return plus() != nullptr; }, 10000)) << "the chat's composer has no bevelled icon button";
        QWidget *paneRoot = plus();
        while (paneRoot && paneRoot->objectName() != QStringLiteral("pane-root"))
            paneRoot = paneRoot->parentWidget();
        ASSERT_NE(paneRoot, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paneRoot->graphicsEffect() == nullptr; }, 5000));
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *box : client->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            return true;
        }, 5000));
        // The keys are in use (a Shift press in the field).
        QPlainTextEdit *field = nullptr;
        for (auto *f : client->findChildren<QPlainTextEdit *>(QStringLiteral("composer-field")))
            if (f->isVisibleTo(client))
                field = f;
        ASSERT_NE(field, nullptr) << "no composer field in the chat";
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        // The Shift goes to the field before the resting picture, so that whatever the key and the
        // click change in the composer is already in it. The button is looked up again after this,
        // as the one found earlier may have been replaced.
        QTest::keyClick(field, Qt::Key_Shift);
        ASSERT_TRUE(pumpUntil([&] { return plus() && plus()->isVisible(); }, 5000));
        QPointer<brisomar::IconTap> button = plus();
        ASSERT_TRUE(pumpUntil([&] { return button && button->size() == QSize(48, 48); }, 5000))
            << "the button's touch area is not 48 by 48";
        QApplication::setActiveWindow(button->window());
        ASSERT_TRUE(pumpUntil([&] { return button && button->isActiveWindow(); }, 5000));
        const QImage resting = button->grab().toImage();
        // Tab's focus lands on it.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return button && button->look().ring; }, 5000))
            << "the keyboard's focus did not arrive";
        ASSERT_TRUE(pumpUntil([&] { return button && button->grab().toImage() != resting; }, 2000))
            << "the button looks the same with the keyboard's focus on it";
        const QImage focused = button->grab().toImage();
        const double dpr = focused.devicePixelRatio();
        const QColor ink = brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(button)).onChrome;
        // The face stands in the middle of the area; rows and columns out
        // from its top and left edges: the one touching it is the gap, the
        // next the ring.
        const double face = (button->height() - 40) / 2.0;
        const int gapAt = int(std::round((face - 1) * dpr)), ringAt = int(std::round((face - 2) * dpr));
        int across = 0, inInk = 0, gapTouched = 0;
        // Each step samples the top edge and, with the coordinates swapped, the left one. At ratio
        // 1, i runs from 6 to 41, so across ends at 72 and both edges have to be ink all along.
        for (int i = int(std::ceil((face + 2) * dpr)); i < int((face + 38) * dpr); ++i) {
            across += 2;
            inInk += (QColor(focused.pixel(i, ringAt)).rgb() == ink.rgb() ? 1 : 0) +
                     (QColor(focused.pixel(ringAt, i)).rgb() == ink.rgb() ? 1 : 0);
            gapTouched += (focused.pixel(i, gapAt) != resting.pixel(i, gapAt) ? 1 : 0) +
                          (focused.pixel(gapAt, i) != resting.pixel(gapAt, i) ? 1 : 0);
        }
        ASSERT_GT(across, 0);
        EXPECT_EQ(inInk, across) << "the ring is not whole pixels of the chrome's ink";
        EXPECT_EQ(gapTouched, 0) << "the ring touches the bevel";
        stelvane::testing::saveShot(button->parentWidget()->parentWidget()->grab().toImage(),
                                    QStringLiteral("retro-composer-button-focused"), button->parentWidget()->parentWidget());
    });
}

// With the replies plug-in on, a chat opened from the list offers its reply
// chips over the empty composer: under the bevelled chrome they are bevelled
// buttons at least 36 high and 40 wide; off it, pills whose words are of the
// medium weight, the change of look followed live.
TEST(StartedReach, UnderTheRetroChromeTheReplyChipsAreBevelledButtons) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const auto replies = core.plugins->byId(QStringLiteral("replies"));
        ASSERT_TRUE(replies);
        core.plugins->setOn(*replies, *core.pluginStore, true);
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("Thanks so much for today!"), 1000, "m-1"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000));
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto chips = [&]() -> QList<quorvel::plugin_cards::IconChip *> {
            // An empty strip is passed over, so an empty result means that no chips are shown, be
            // it for want of a strip or of chips.
            for (auto *strip : client->findChildren<quorvel::plugin_cards::ReplyChips *>())
                if (strip->isVisibleTo(client) && !strip->chips().isEmpty())
                    return strip->chips();
            return {};
        };
        ASSERT_TRUE(pumpUntil([&] { return !chips().isEmpty(); }, 10000)) << "no reply chips over the composer";
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *chip : chips())
                if (!chip->bevelled() || chip->height() < 36 || chip->width() < 40)
                    return false;
            return true;
        }, 5000)) << "the reply chips are not the chrome's buttons";
        // The picture once the chat's page stands at rest.
        QWidget *paneRoot = chips().front();
        while (paneRoot && paneRoot->objectName() != QStringLiteral("pane-root"))
            paneRoot = paneRoot->parentWidget();
        ASSERT_NE(paneRoot, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paneRoot->graphicsEffect() == nullptr; }, 5000));
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *box : client->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            return true;
        }, 5000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-reply-chips"), client);
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            // The condition is always false, so this just runs the events for 300 ms to let the
            // mirrored dark page be laid out.
            pumpUntil([&] { return false; }, 300);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-reply-chips-dark-rtl"), client);
            client->setLayoutDirection(Qt::LeftToRight);
        }
        client->findChild<brisomar::BrisomarTheme *>()->setAttrs(quorvel::quorvelAttrs(core.state, QStringLiteral("mobile")));
        EXPECT_TRUE(pumpUntil([&] {
            // One list is taken and used for both ends of the range, as two calls would give
            // iterators of two lists. The test for empty is needed because none_of is true of an
            // empty range, which would pass while the strip is being made again.
            const auto now = chips();
            return !now.isEmpty() && std::none_of(now.cbegin(), now.cend(), [](auto *c) { return c->bevelled(); });
        }, 5000)) << "the chips kept the chrome's look";
        for (auto *chip : chips())
            EXPECT_EQ(chip->textFont().weight(), QFont::Medium) << chip->text().toStdString();
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("reply-chips-hue"), client);
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A chat with a background of its own under the retro chrome: the background
// shows in the margins around the framed lines, not the chrome's ground, and
// the chrome comes back as soon as the background is taken away.
TEST(StartedReach, UnderTheRetroChromeAChatsBackgroundShowsAroundItsFramedLines) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        // The text comes first, so that the chat exists when its id is asked for. The background
        // is kept under a key made from that id and is set before the window opens.
        const qint64 thread = testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        core.state->set(quorvel::ChatBackground::threadKey(thread), QStringLiteral("color:#336699"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto frame = [&]() -> quorvel::kit::ConversationFrame * {
            for (auto *chat : client->findChildren<quorvel::ThreadScreen *>())
                if (chat->isVisibleTo(client))
                    if (auto *f = chat->findChild<quorvel::kit::ConversationFrame *>(); f && f->isVisibleTo(client))
                        return f;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return frame() != nullptr; }, 10000)) << "the chat's lines stand in no frame";
        // The start margin, halfway down, as the window draws it.
        const auto margin = [&]() -> QColor {
            // Frames are drawn and events handled first, so each call sees the latest colours. The
            // pixel is read from a picture of the whole client, not of the frame alone, as the
            // background may be painted by a widget behind the frame. Column 2 is inside the start
            // margin while the layout runs left to right. With no frame the colour is invalid.
            stelvane::view::pumpFrames();
            QApplication::processEvents();
            auto *f = frame();
            if (!f)
                return {};
            const QImage shot = client->grab().toImage();
            return shot.pixelColor(f->mapTo(client, QPoint(2, f->height() / 2)));
        };
        EXPECT_TRUE(frame()->backdrop());
        EXPECT_TRUE(pumpUntil([&] { return margin().rgb() == QColor(0x33, 0x66, 0x99).rgb(); }, 5000))
            << "the margin is " << margin().name().toStdString() << ", not the chat's background";
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-chat-background"), client);
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            pumpUntil([&] { return false; }, 300);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-chat-background-dark-rtl"), client);
            client->setLayoutDirection(Qt::LeftToRight);
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        }
        // The chrome's ground as the frame's tokens have it when it paints.
        const auto chrome = [&]() -> QColor {
            auto *f = frame();
            const brisomar::TokensPtr t = f ? brisomar::BrisomarTheme::maybeOf(f) : nullptr;
            return t ? brisomar::DialupColors::of(*t).chrome : QColor();
        };
        // If the chrome's colour were the background's, the last check would pass without anything
        // having changed.
        ASSERT_NE(chrome().rgb(), QColor(0x33, 0x66, 0x99).rgb());
        core.state->set(quorvel::ChatBackground::threadKey(thread), QStringLiteral("none"));
        EXPECT_TRUE(pumpUntil([&] { return frame() && !frame()->backdrop(); }, 5000)) << "the frame still leaves room for a background";
        // The validity test matters: an invalid QColor has the rgb of black, so with the frame
        // gone margin and chrome would both be invalid and compare equal.
        EXPECT_TRUE(pumpUntil([&] { return chrome().isValid() && margin().rgb() == chrome().rgb(); }, 5000))
            << "the margin is " << margin().name().toStdString() << ", not the chrome";
    });
}

// Under the retro chrome a settings section's page stands under the chrome's
// title bar: assistive technology hears its title as a heading, its "Back"
// button shows a ring when the keyboard brings the focus to it, and right to
// left the bar fades under its buttons, which stand at the left.
TEST(StartedReach, UnderTheRetroChromeAPagesTitleIsAHeadingAndItsBackShowsKeyboardFocus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(420, 800); // one pane: the section stands alone, with its way back
        client->show();
        client->activateWindow();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(core.client->shell());
        core.client->shell()->settings(QStringLiteral("security"));
        // The page's back button as it stands now (the page may be made again).
        const auto backNow = [&]() -> brisomar::TitleBarButton * {
            // Gives the button of the first shown page title bar that has one shown, or null. The
            // bar is told by its object name, as the client may hold title bars of other kinds.
            for (auto *b : client->findChildren<brisomar::TitleBar *>(QStringLiteral("page-title-bar")))
                if (b->isVisibleTo(client) && b->closeButton() && b->closeButton()->isVisibleTo(client))
                    return b->closeButton();
            return nullptr;
        };
        // The section's page slides in; the bar once it stands at rest.
        ASSERT_TRUE(pumpUntil([&] {
            // At rest means that the bar is at most 60 high, that the button lies within it, and
            // that the button's right end is inside the window: while the page slides in from the
            // side it would reach past.
            brisomar::TitleBarButton *b = backNow();
            return b && b->parentWidget()->height() <= 60 && b->geometry().right() < b->parentWidget()->width() &&
                   b->mapTo(client->window(), QPoint(0, 0)).x() + b->width() <= client->window()->width();
        }, 10000)) << "no retro title bar with a back button at rest over the section";
        QPointer<brisomar::TitleBarButton> held = backNow();
        ASSERT_TRUE(held);
        auto *bar = qobject_cast<brisomar::TitleBar *>(held->parentWidget());
        ASSERT_TRUE(bar);

        QLabel *title = nullptr;
        // The check that title is still null keeps the first label with text; the loop itself runs
        // on to the end.
        for (auto *l : bar->findChildren<QLabel *>())
            if (l->isVisibleTo(client) && !l->text().isEmpty() && !title)
                title = l;
        ASSERT_NE(title, nullptr);
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::Heading);
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), "Security");

        QApplication::setActiveWindow(held->window());
        ASSERT_TRUE(pumpUntil([&] { return held && held->isActiveWindow(); }, 5000)) << "the window never became active";
        const QImage resting = held->grab().toImage();
        // The focus belongs to the pressable inside the button, not to the button's own widget,
        // while the pictures are of the whole button with the room around its bevel.
        auto *press = held->pressable();
        // The keys are in use (a Shift press), then Tab's focus lands on the button.
        QTest::keyClick(press->window(), Qt::Key_Shift);
        press->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return held && press->pressState().focused; }, 5000))
            << "the keyboard's focus did not arrive";
        ASSERT_TRUE(pumpUntil([&] { return held && held->grab().toImage() != resting; }, 2000))
            << "the back button looks the same with the keyboard's focus on it";
        // The ring stands round the bevel, on the bar, in the bar's ink.
        const QImage focused = held->grab().toImage();
        const QRect bevel = held->bevelRect();
        const QColor ink = brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(held)).titlebarInk;
        int changed = 0, inInk = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x) {
                // Turns the picture's pixel into the button's units, in which bevelRect is given:
                // at ratio 2 pixel 17 is unit 8. Pixels within the bevel are passed over, so a
                // change of the face itself isn't taken for a ring.
                const QPoint at(int(x / focused.devicePixelRatio()), int(y / focused.devicePixelRatio()));
                if (bevel.contains(at) || focused.pixel(x, y) == resting.pixel(x, y))
                    continue;
                ++changed;
                inInk += QColor(focused.pixel(x, y)).rgb() == ink.rgb() ? 1 : 0;
            }
        EXPECT_GT(changed, 0) << "nothing drawn round the bevel";
        EXPECT_GT(inInk, 0) << "no ring in the bar's ink";
        stelvane::testing::saveShot(bar->grab().toImage(), QStringLiteral("retro-title-bar-back-focused"), bar);

        // Right to left the buttons stand at the left, and the bar fades to
        // its end colour under them there.
        client->setLayoutDirection(Qt::RightToLeft);
        ASSERT_TRUE(pumpUntil([&] {
            brisomar::TitleBarButton *b = backNow();
            return b && b->x() < b->parentWidget()->width() / 2;
        }, 3000)) << "the back button did not move to the left";
        {
            auto *rtlBar = qobject_cast<brisomar::TitleBar *>(backNow()->parentWidget());
            ASSERT_TRUE(rtlBar);
            const brisomar::DialupColors c = brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(rtlBar));
            ASSERT_NE(c.titlebar.rgb(), c.titlebarEnd.rgb());
            const QImage shown = rtlBar->grab().toImage();
            const auto apart = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            // apart adds up the differences of the three channels, so 0 is the same colour. The
            // left pixel only has to be nearer to the end colour than to the start, as the fade
            // may not have reached its full value there; the right one has to be the start colour
            // exactly. Both are read in row 1, near the top edge.
            const QColor left = shown.pixel(0, 1), right = shown.pixel(shown.width() - 1, 1);
            EXPECT_LT(apart(left, c.titlebarEnd), apart(left, c.titlebar)) << "the fade is not under the buttons";
            EXPECT_EQ(right.rgb(), c.titlebar.rgb()) << "the title's end is not in the bar's colour";
        }
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            // The direction is still right to left here. A new theme may make the bar again, so
            // the wait and the focus both go by a fresh lookup, and the focus has to be set anew.
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            pumpUntil([&] {
                brisomar::TitleBarButton *b = backNow();
                return b && b->x() < b->parentWidget()->width() / 2;
            }, 3000);
            if (brisomar::TitleBarButton *b = backNow()) {
                b->pressable()->setFocus(Qt::TabFocusReason);
                pumpUntil([&] { return b->pressable()->pressState().focused; }, 2000);
                stelvane::testing::saveShot(b->parentWidget()->grab().toImage(),
                                            QStringLiteral("retro-title-bar-back-focused-dark-rtl"), b->parentWidget());
            }
        }
        client->setLayoutDirection(Qt::LeftToRight);
    });
}

// Under the retro chrome a chat's title in the title bar presses like its
// header; with the keyboard's focus on it, it shows a ring in the bar's ink.
TEST(StartedReach, UnderTheRetroChromeAChatsPressableTitleShowsKeyboardFocus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto titleNow = [&]() -> brisomar::PressTitle * {
            for (auto *b : client->findChildren<brisomar::TitleBar *>(QStringLiteral("page-title-bar")))
                if (b->isVisibleTo(client))
                    if (auto *t = b->findChild<brisomar::PressTitle *>(); t && t->isVisibleTo(client))
                        return t;
            return nullptr;
        };
        // A title narrower or lower than this isn't laid out yet, and one reaching past the window
        // is still sliding in. Later steps compare pixels, so they need it at its final size.
        ASSERT_TRUE(pumpUntil([&] {
            brisomar::PressTitle *t = titleNow();
            return t && t->width() > 40 && t->height() > 20 &&
                   t->mapTo(client->window(), QPoint(0, 0)).x() + t->width() <= client->window()->width();
        }, 10000)) << "no pressable title over the chat";
        QPointer<brisomar::PressTitle> held = titleNow();
        QApplication::setActiveWindow(held->window());
        ASSERT_TRUE(pumpUntil([&] { return held && held->isActiveWindow(); }, 5000)) << "the window never became active";
        const QImage resting = held->grab().toImage();
        brisomar::BrisomarPressable *press = held->pressable();
        QTest::keyClick(press->window(), Qt::Key_Shift);
        press->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return held && press->pressState().focused; }, 5000))
            << "the keyboard's focus did not arrive";
        ASSERT_TRUE(pumpUntil([&] { return held && held->grab().toImage() != resting; }, 2000))
            << "the title looks the same with the keyboard's focus on it";
        const QImage focused = held->grab().toImage();
        const QColor ink = brisomar::DialupColors::of(*brisomar::BrisomarTheme::maybeOf(held)).titlebarInk;
        // The ring runs along the title's edges, in the bar's ink.
        int inkOnEdge = 0;
        // Rows 0 to side are read: four rows at ratio 1, six at ratio 2. A ring one pixel wide
        // along a title 200 wide gives about 200 ink pixels at the top, against the 100 that have
        // to be passed; the slack leaves room for the corners.
        const int side = int(2 * focused.devicePixelRatio()) + 1;
        for (int x = 0; x < focused.width(); ++x)
            for (int y = 0; y <= side; ++y)
                inkOnEdge += QColor(focused.pixel(x, y)).rgb() == ink.rgb() ? 1 : 0;
        EXPECT_GT(inkOnEdge, focused.width() / 2) << "no ring along the title's top edge";
        // The picture is of the whole bar, so the climb starts at the title and stops at the first
        // TitleBar above it; null at the end would mean that the title stands in none.
        QWidget *bar = held;
        while (bar && !qobject_cast<brisomar::TitleBar *>(bar))
            bar = bar->parentWidget();
        ASSERT_TRUE(bar);
        stelvane::testing::saveShot(bar->grab().toImage(), QStringLiteral("retro-chat-title-focused"), bar);
    });
}

// A chat read to its start begins with the room's line, as a space's and an
// inbox chat's transcripts do, also when it holds messages; a chat with
// older messages still to read does not, until they are read.
TEST(StartedReach, UnderTheRetroChromeAChatReadToItsStartBeginsWithTheRoomsLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString ann = QStringLiteral("@ann");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("are you in tonight?"), now - 120000, "m-1"));
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("bring the map"), now - 60000, "m-2"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        // The chat's own lines, such as the room's and the day's, are labels with the property
        // host. All shown ones are gathered, also so that a failure can print what stood there
        // instead.
        const auto hostTexts = [&] {
            QStringList out;
            for (auto *l : client->findChildren<QLabel *>())
                if (l->property("host").toBool() && l->isVisibleTo(client))
                    out << l->text();
            return out;
        };
        const auto roomLine = [&] {
            for (const QString &text : hostTexts())
                if (text.startsWith(QStringLiteral("*** You are in \"")))
                    return text;
            return QString();
        };
        // The newest text is waited for first: the room's line is only judged on a chat whose
        // messages are already shown.
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *line : client->findChildren<quorvel::conversation::MessageLine *>())
                if (line->isVisibleTo(client) && line->fields().text == QStringLiteral("bring the map"))
                    return true;
            return false;
        }, 20000)) << "no line of the newest text";
        EXPECT_TRUE(pumpUntil([&] { return !roomLine().isEmpty(); }, 5000))
            << "no room line over a chat read to its start: " << hostTexts().join(QStringLiteral(" | ")).toStdString();
        // The title is taken from the screen's state, so the check is of the whole line around it,
        // quotes, full stop and stars, and not of how a chat is named.
        auto *screen = client->findChild<quorvel::ThreadScreen *>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(roomLine().toStdString(),
                  (QStringLiteral("*** You are in \"") + screen->state().title() + QStringLiteral("\". ***")).toStdString());
    });
}

// The host and day lines of a chat under the retro chrome stand a line
// every 1.35 of their size, the notice's line led by "Host: " in bold.
TEST(StartedReach, UnderTheRetroChromeHostLinesStandAtTheirLineHeight) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        const QString ann = QStringLiteral("@ann");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        testing::waitFor(core.phone->netTextIn(ann, QStringLiteral("call me back"), now - 120000, "h-1"));
        testing::waitFor(core.phone->callNote(ann, QStringLiteral("Missed call"), now - 60000, false));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto shownHosts = [&] {
            QList<QLabel *> out;
            for (auto *l : client->findChildren<QLabel *>())
                if (l->property("host").toBool() && l->isVisibleTo(client) && l->width() > 0)
                    out << l;
            return out;
        };
        const auto named = [&](const QString &words) -> QLabel * {
            // A label in rich text holds markup in text(), so its plain words are taken from its
            // accessible name; the others are compared by their text.
            for (QLabel *l : shownHosts())
                if ((l->textFormat() == Qt::RichText ? l->accessibleName() : l->text()) == words)
                    return l;
            return nullptr;
        };
        const QString missed = QStringLiteral("Host: Missed call");
        const QString day = quorvel::conversation::line_look::dayLine(QDateTime::fromMSecsSinceEpoch(now - 120000));
        ASSERT_TRUE(pumpUntil([&] { return named(missed) && named(day); }, 20000));
        for (const QString &words : {missed, day}) {
            SCOPED_TRACE(words.toStdString());
            QLabel *l = named(words);
            // pixelSize() is -1 for a font set in points, which the next check rules out before
            // the sum uses it.
            const int px = l->font().pixelSize();
            ASSERT_GT(px, 0);
            const QMargins m = l->contentsMargins();
            // One line of text, with the margins above and below: at 14 pixels 1.35 * 14 is 18.9,
            // rounded to 19, and margins of 6 and 4 make 29. Text that wrapped at this width would
            // be higher and fail.
            EXPECT_EQ(l->heightForWidth(l->width()), m.top() + m.bottom() + int(std::lround(1.35 * px)));
        }
        // "Host: " in bold, the words after it not.
        QTextDocument shown;
        shown.setHtml(named(missed)->text());
        const QString plain = shown.toPlainText();
        ASSERT_TRUE(plain.startsWith(QStringLiteral("Host: "))) << plain.toStdString();
        QTextCursor at(&shown);
        // charFormat gives the format of the character before the cursor: position 2 asks about
        // the o of Host, and size - 1 about the last character but one, well inside the words
        // after the prefix.
        at.setPosition(2);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
        at.setPosition(plain.size() - 1);
        EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
        auto *screen = client->findChild<quorvel::ThreadScreen *>();
        ASSERT_TRUE(screen);
        stelvane::testing::saveShot(screen->timeline()->grab().toImage(), QStringLiteral("reach-retro-host-lines"),
                                    screen->timeline());
    });
}

// A line's words as a bubble's read: the markup shows as its styles without
// its marks, a spoiler stays covered (also to a screen reader) until a click
// uncovers it, and a click on a link opens it through the phone link.
TEST(StartedReach, UnderTheRetroChromeALinesMarkupIsStyledItsSpoilerCoveredAndItsLinkOpens) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
        ASSERT_TRUE(calls);
        // The list is shared with the handler, which the calls object may keep longer than this
        // block; the coroutine only appends the address and reports success. With it in place a
        // click on the link is noted here and opens no browser.
        auto opened = std::make_shared<QStringList>();
        calls->setOpenLink([opened](QString url) -> QCoro::Task<bool> {
            opened->append(url);
            co_return true;
        });
        const QString ann = QStringLiteral("@ann");
        const QString said = QStringLiteral("see **this** and ||the code|| at https://example.org/x");
        testing::waitFor(core.phone->netTextIn(ann, said, QDateTime::currentMSecsSinceEpoch() - 60000, "m-1"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto line = [&]() -> quorvel::conversation::MessageLine * {
            // The line is found by its source text, marks and all, since that is what the text
            // field keeps; the marks are gone only from shownText.
            for (auto *l : client->findChildren<quorvel::conversation::MessageLine *>())
                if (l->isVisibleTo(client) && l->width() > 0 && l->fields().text == said)
                    return l;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return line() != nullptr; }, 20000)) << "no line of the text";
        const QString shown = line()->shownText();
        // The covered words are in shownText, unlike those in invisible ink, which blocks replace
        // there. The cover is shown by the accessible name leaving them out and by a part of the
        // line that answers as a spoiler.
        EXPECT_TRUE(shown.contains(QStringLiteral("see this and the code at https://example.org/x"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("**")) || shown.contains(QStringLiteral("||"))) << shown.toStdString();
        EXPECT_FALSE(line()->accessibleName().contains(QStringLiteral("the code")))
            << "the spoiler is read out: " << line()->accessibleName().toStdString();
        using Target = quorvel::conversation::MessageLine::Target;
        const auto pointOf = [&](Target want) -> std::optional<QPoint> {
            // Tries each second pixel of each second row until one answers with the wanted target,
            // so the test needn't know where the words were laid out. A target at least two pixels
            // each way can't be missed, and nullopt says there is none.
            for (int y = 1; y < line()->height(); y += 2)
                for (int x = 1; x < line()->width(); x += 2)
                    if (line()->targetAt(QPointF(x, y)) == want)
                        return QPoint(x, y);
            return std::nullopt;
        };
        const std::optional<QPoint> spoiler = pointOf(Target::spoiler);
        ASSERT_TRUE(spoiler) << "no point of the line uncovers the spoiler";
        QTest::mouseClick(line(), Qt::LeftButton, {}, *spoiler);
        EXPECT_TRUE(pumpUntil([&] { return line() && line()->accessibleName().contains(QStringLiteral("the code")); }, 5000))
            << "the click did not uncover the spoiler";
        EXPECT_EQ(pointOf(Target::spoiler), std::nullopt) << "the spoiler is still covered";
        // The picture once the chat's page and composer stand at rest.
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *box : client->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            // An effect on any widget from the line up to the window would alter the picture, so
            // all of them are looked at, not pane-root alone.
            for (QWidget *w = line(); w; w = w->parentWidget())
                if (w->graphicsEffect())
                    return false;
            return true;
        }, 5000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-line-markup"), client);
        // The link is looked for only now, as uncovering the spoiler may have laid the line out
        // again and an earlier point could miss.
        const std::optional<QPoint> link = pointOf(Target::link);
        ASSERT_TRUE(link) << "no point of the line opens the link";
        QTest::mouseClick(line(), Qt::LeftButton, {}, *link);
        ASSERT_TRUE(pumpUntil([&] { return !opened->isEmpty(); }, 5000)) << "the click opened nothing";
        EXPECT_EQ(*opened, QStringList{QStringLiteral("https://example.org/x")});
    });
}

// A friend's voice message in the line look stands under their line as its
// player, as the bubbles show it.
TEST(StartedReach, UnderTheRetroChromeAFriendsVoiceMessageStandsUnderTheirLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.files);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('7'));
        f.name = QStringLiteral("hello.ogg");
        const QByteArray bytes("OggS voice");
        f.size = bytes.size();
        f.mime = QStringLiteral("audio/ogg");
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        f.uploader = QStringLiteral("ann");
        f.at = 5;
        // The sound is put where the files store keeps its own copy of this file, so the player
        // can have it without a download. cachedPath is given the record, so f is filled in first.
        const QString path = core.files->cachedPath(f);
        // Opening for writing creates the file but not its folder. The size in the record and the
        // bytes written agree, and close() hands them to the system before the chat opens.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        const quorvel::FileCard heard{QString(64, QLatin1Char('c')), {f}};
        const QString ann = QStringLiteral("@ann");
        testing::waitFor(core.phone->netTextIn(ann, heard.words(), QDateTime::currentMSecsSinceEpoch() - 60000, "m-1"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        const auto voiceInLine = [&]() -> quorvel::recordings::VoiceBubble * {
            for (auto *row : client->findChildren<quorvel::conversation::LineRow *>())
                if (row->isVisibleTo(client))
                    for (auto *v : row->findChildren<quorvel::recordings::VoiceBubble *>())
                        if (v->isVisibleTo(client) && v->width() > 0 && v->height() > 0)
                            return v;
            return nullptr;
        };
        EXPECT_TRUE(pumpUntil([&] { return voiceInLine() != nullptr; }, 20000)) << "no voice message under the line";
        // Its line's row, the player standing under the line once laid out.
        const auto rowOf = [](QWidget *w) -> quorvel::conversation::LineRow * {
            // Starts at the widget itself and climbs; with null it gives null at once, so the wait
            // below can pass on whatever voiceInLine gave.
            for (; w; w = w->parentWidget())
                if (auto *row = qobject_cast<quorvel::conversation::LineRow *>(w))
                    return row;
            return nullptr;
        };
        EXPECT_TRUE(pumpUntil([&] {
            auto *v = voiceInLine();
            auto *row = rowOf(v);
            return row && row->line() && v->mapTo(row, QPoint()).y() >= row->line()->geometry().bottom() &&
                   v->mapTo(row, QPoint()).y() + v->height() <= row->height();
        }, 5000)) << "the player does not stand under the line";
        if (auto *v = voiceInLine()) {
            EXPECT_LE(v->width(), 320);
        }
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *box : client->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            for (QWidget *w = voiceInLine(); w; w = w->parentWidget())
                if (w->graphicsEffect())
                    return false;
            return true;
        }, 5000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-line-voice"), client);
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            pumpUntil([&] { return false; }, 600);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-line-voice-dark-rtl"), client);
            client->setLayoutDirection(Qt::LeftToRight);
        }
    });
}

// While the list is selecting, a secondary click on a row ticks or clears
// it as a tap does, rather than opening the row's menu.
TEST(StartedReach, UnderTheRetroChromeASecondaryClickWhileSelectingTicksTheRow) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ben"), QStringLiteral("and here"), 2000, "m-2"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann"), ben = QStringLiteral("@ben");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) && listRowTitled(client, ben); }, 10000));
        const auto rightClick = [&](const QString &title) {
            // A failed ASSERT here ends only this lambda, so the callers wrap it to stop the test
            // as well. The row is found by title at each call, as selecting may have made it
            // again.
            auto *row = listRowTitled(client, title);
            ASSERT_NE(row, nullptr);
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(row, &menu);
        };
        ASSERT_NO_FATAL_FAILURE(rightClick(ann));
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) != nullptr; }, 5000)) << "no menu on the row";
        ASSERT_TRUE(walk::chooseIn(client, QStringLiteral("Select")));
        // Both have to hold: the row selected and the sheet gone. A sheet left from this first
        // click would spoil the check further down that none opened.
        ASSERT_TRUE(pumpUntil([&] {
            auto *r = listRowTitled(client, ann);
            return r && r->props().selected && walk::sheetIn(client) == nullptr;
        }, 5000)) << "the row was not selected";
        ASSERT_NO_FATAL_FAILURE(rightClick(ben));
        EXPECT_TRUE(pumpUntil([&] {
            auto *r = listRowTitled(client, ben);
            return r && r->props().selected;
        }, 5000)) << "the secondary click did not tick the row";
        // Nothing can be waited for when the point is that no menu comes, so the events run for 50
        // ms first and give one the time to open.
        QTest::qWait(50);
        EXPECT_EQ(walk::sheetIn(client), nullptr) << "the row's menu opened while selecting";
        ASSERT_NO_FATAL_FAILURE(rightClick(ann));
        EXPECT_TRUE(pumpUntil([&] {
            auto *r = listRowTitled(client, ann);
            return r && !r->props().selected;
        }, 5000)) << "the secondary click did not clear the row";
    });
}

// A pinned conversation slides to "Unpin" under the pin-off icon; an
// unpinned one to "Pin" under the pin.
TEST(StartedReach, UnderTheRetroChromeAPinnedRowSlidesToUnpinUnderThePinOffIcon) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000));
        const auto slide = [&]() -> const quorvel::conversation::SwipeActions * {
            // The sliding actions are found by climbing from the row, so they are this row's and
            // no other's. Being looked up at each call, they are the current ones after the list
            // has changed.
            for (QWidget *w = listRowTitled(client, ann); w; w = w->parentWidget())
                if (auto *s = qobject_cast<quorvel::conversation::SwipeActions *>(w))
                    return s;
            return nullptr;
        };
        ASSERT_NE(slide(), nullptr) << "the row does not slide";
        // The icon may be unset, so it is tested before it is read, here and again after pinning.
        ASSERT_TRUE(slide()->settings().pinIcon);
        EXPECT_EQ(slide()->settings().pinIcon->nameText(), QStringLiteral("pin"));
        EXPECT_EQ(slide()->settings().pinLabel, QStringLiteral("Pin"));
        auto *row = listRowTitled(client, ann);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(row, &menu);
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) != nullptr; }, 5000)) << "no menu on the row";
        // Pinning goes through the menu and not by a slide, so the slide's label and icon change
        // only because the conversation's state did.
        ASSERT_TRUE(walk::chooseIn(client, QStringLiteral("Pin to top")));
        ASSERT_TRUE(pumpUntil([&] { return slide() && slide()->settings().pinLabel == QStringLiteral("Unpin"); }, 5000))
            << "the row was not pinned";
        ASSERT_TRUE(slide()->settings().pinIcon);
        EXPECT_EQ(slide()->settings().pinIcon->nameText(), QStringLiteral("pin-off"));
    });
}

} // namespace
} // namespace stelvane::admin
