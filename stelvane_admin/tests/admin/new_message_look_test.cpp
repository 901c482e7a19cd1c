// "New message" in the client's window over a real standalone store: under
// the bevelled look the "To" field sits in a sunken well, the results in a
// sunken panel while there are rows, and Next is a bevelled button. With
// pictures through the client's real root (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_sheet.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/avatar.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;

// Drives "New message" by simulated clicks and keys, and checks it by widget names, geometry,
// pixels and words. NewMessageWorld ties a store, a phone service and a host to one ClientShot,
// whose fake clock makes time pass on screen. A test opens the screen through openNewMessage, may
// pick a person with choose, and waits with until, which steps that clock frame by frame. Look
// changes go in as a whole token sheet on the window's theme. The gallery at the end saves
// pictures of the same path and compares no pixels.
void settleNewMessage(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        // The clock moves before the frame is pumped, so that frame already runs at the new time.
        // The default 20 rounds make 320 ms.
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The client's window on its own store, with Ben and Cleo among the phone's
// contacts.
struct NewMessageWorld {
    // Held by reference: the ClientShot must outlive this world, since the host is given pointers
    // to its state and keys.
    ClientShot &shot;
    quorvel::testing::StoreFolder folder;
    // Built from the folder's files, so folder has to stay declared above it. Members are
    // destroyed in reverse order, so the folder also outlasts the store.
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;

    explicit NewMessageWorld(ClientShot &s) : shot(s) {
        // The load is waited for here, before the phone service is built on the store.
        testing::waitFor(store->loadAgain());
        phone = std::make_unique<quorvel::Sms>(store);
        phone->setStandalone(true);
        ClientServices services;
        services.phone = phone.get();
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, services);
        quorvel::PeopleServices people;
        people.phone = phone.get();
        people.state = &shot.state;
        // Stands in for the phone's contacts with a prefix match that ignores case: "be" finds
        // Ben, "zz" finds no one, and blank text lists both. The text comes by value because a
        // coroutine may go on after its caller's string is gone.
        people.searchContacts = [](QString text) -> QCoro::Task<quorvel::ContactMaps> {
            quorvel::ContactMaps out;
            // The lower-case name makes the address, the capitalised one the name: "ben" gives
            // "@ben" and "Ben". The address is what the tests look for in "compose-person-@ben"
            // and "chip-@ben".
            for (const char *name : {"ben", "cleo"})
                if (QString::fromLatin1(name).startsWith(text.trimmed(), Qt::CaseInsensitive) || text.trimmed().isEmpty())
                    out.append({{QStringLiteral("address"), QStringLiteral("@") + QString::fromLatin1(name)},
                                {QStringLiteral("name"), QString::fromLatin1(name).at(0).toUpper() +
                                                             QString::fromLatin1(name).mid(1)},
                                {QStringLiteral("label"), std::nullopt}});
            co_return out;
        };
        host->usePeople(people);
        window = host->open();
        settleNewMessage(shot.clock);
    }
    ~NewMessageWorld() {
        // This body runs before the members are destroyed, so the window goes while the host,
        // phone and store it was opened on still exist.
        delete window;
        // Delivers pending deleteLater calls now, while those members are still there, instead of
        // in some later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns at once if pred already holds, otherwise after at most 200 frames, 3200 ms on the
    // fake clock. pred runs before each frame and once more for the result, so it must bear
    // repeating.
    bool until(const std::function<bool()> &pred, int frames = 200) {
        for (int i = 0; i < frames && !pred(); ++i)
            settleNewMessage(shot.clock, 1);
        return pred();
    }
    QWidget *shown(const QString &name) const {
        // Several widgets may share a name, so hidden ones and those without width are passed
        // over. Null therefore means nothing by that name is showing, not that no such widget
        // exists.
        for (QWidget *w : window->findChildren<QWidget *>(name))
            if (w->isVisibleTo(window) && w->width() > 0)
                return w;
        return nullptr;
    }
    void press(QWidget *w) {
        // A fatal failure returns from this method alone; the calling code carries on.
        ASSERT_NE(w, nullptr);
        // The named widget may be the pressable itself or a wrapper around one. QTest sends the
        // click straight to the widget it is given, so the inner pressable has to be found first;
        // failing that, the widget itself is clicked.
        auto *p = qobject_cast<brisomar::BrisomarPressable *>(w);
        if (!p)
            p = w->findChild<brisomar::BrisomarPressable *>();
        QWidget *target = p ? static_cast<QWidget *>(p) : w;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settleNewMessage(shot.clock);
    }
    // The rail's "New" (straight to New message with no circles held).
    quorvel::conversation::ComposeScreen *openNewMessage() {
        // A missing button is reported with ADD_FAILURE because gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        QWidget *plus = shown(QStringLiteral("rail-new"));
        if (!plus) {
            ADD_FAILURE() << "no rail-new";
            return nullptr;
        }
        press(plus);
        quorvel::conversation::ComposeScreen *compose = nullptr;
        until([&] {
            // Cleared on each try, so a screen seen on an earlier frame is not kept after it has
            // been hidden or replaced.
            compose = nullptr;
            for (auto *c : window->findChildren<quorvel::conversation::ComposeScreen *>())
                if (c->isVisibleTo(window))
                    compose = c;
            return compose != nullptr;
        });
        // Null if no screen showed within the frames allowed, so callers check it before use.
        return compose;
    }
    // Types a name into "To" and presses its row.
    void choose(quorvel::conversation::ComposeScreen *compose, const QString &name) {
        // Expects the bare lower-case name, such as "ben"; the "@" of the row's and chip's names
        // is added here.
        QLineEdit *to = compose->toField()->lineEdit();
        ASSERT_NE(to, nullptr);
        QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
        // Two letters are enough for the search to match: "be" leaves Ben and drops Cleo.
        QTest::keyClicks(to, name.left(2));
        QWidget *row = nullptr;
        // The predicate also stores what it finds, and until calls it a last time before
        // returning, so row is the widget showing at that moment.
        ASSERT_TRUE(until([&] { return (row = shown(QStringLiteral("compose-person-@") + name)) != nullptr; }))
            << name.toStdString();
        press(row);
        ASSERT_TRUE(until([&] { return shown(QStringLiteral("chip-@") + name) != nullptr; })) << name.toStdString();
    }
};

// Appends rules to the shipped sheet, as a look would.
brisomar::TokenSheetPtr newMessageSheetWith(const char *declarations) {
    // A copy, so the shared shipped sheet stays as it is and can be set again to leave the look.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QString::fromUtf8(declarations)).rules) {
        r.order = 100000;
        sheet->rules.append(r);
    }
    sheet->sort();
    return sheet;
}

TEST(NewMessageLook, UnderTheBevelledLookToIsInAWellAndResultsInAPanelWhileThereAreRows) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    NewMessageWorld w(shot);
    auto *app = qobject_cast<RovorirAdezizariApp *>(w.window);
    ASSERT_NE(app, nullptr);
    // Set before the screen is opened, so the first half of the test sees it built under the look,
    // not switched to it.
    app->theme()->setSheet(newMessageSheetWith(":root:root:root:root:root { --app-chrome-style: bevel; }"));
    settleNewMessage(shot.clock);
    quorvel::conversation::ComposeScreen *compose = w.openNewMessage();
    ASSERT_NE(compose, nullptr);
    // Nothing has been typed yet: the blank search lists both contacts, which gives the panel its
    // rows.
    ASSERT_TRUE(w.until([&] { return w.shown(QStringLiteral("compose-person-@ben")) != nullptr; }));
    QWidget *well = w.shown(QStringLiteral("compose-to-well"));
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(well->isAncestorOf(compose->toField()));
    QWidget *panel = w.shown(QStringLiteral("compose-results-panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isAncestorOf(w.shown(QStringLiteral("compose-person-@ben"))));
    // Next is the chrome's bevelled button.
    EXPECT_EQ(w.shown(QStringLiteral("compose-next")), nullptr);
    // The bevelled button goes by a name of its own, so the two checks together show that one took
    // the other's place.
    EXPECT_NE(w.shown(QStringLiteral("compose-next-retro")), nullptr);
    // No rows, no panel.
    QTest::keyClicks(compose->toField()->lineEdit(), QStringLiteral("zz"));
    // Neither "ben" nor "cleo" starts with "zz". A panel that is merely hidden passes too, since
    // shown skips it.
    EXPECT_TRUE(w.until([&] { return w.shown(QStringLiteral("compose-results-panel")) == nullptr; }));
    // Off the look, the field and the list come back out.
    app->theme()->setSheet(brisomar::shippedSheet());
    // Stricter than the panel's check: findChild sees hidden widgets as well, so the well must be
    // gone from the screen's tree.
    EXPECT_TRUE(w.until([&] { return compose->findChild<QWidget *>(QStringLiteral("compose-to-well")) == nullptr; }));
    EXPECT_TRUE(compose->toField()->isVisibleTo(w.window));
}

// Next, while no one is chosen, is a pill of the pale paper written in the
// pale ink; once someone is, it is filled with the ink.
TEST(NewMessageLook, NextIsPalePaperUntilSomeoneIsChosen) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    NewMessageWorld w(shot);
    quorvel::conversation::ComposeScreen *compose = w.openNewMessage();
    ASSERT_NE(compose, nullptr);
    auto *next = qobject_cast<quorvel::people_parts::PillButton *>(w.shown(QStringLiteral("compose-next")));
    ASSERT_NE(next, nullptr);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(next);
    ASSERT_TRUE(tk);
    // Above the word, inside the pill.
    const auto fill = [&] { return next->grab().toImage().pixelColor(next->width() / 2, 4).name().toStdString(); };
    ASSERT_FALSE(next->enabled());
    EXPECT_EQ(fill(), tk->color(QStringLiteral("app-paper-3")).name().toStdString()) << "off";
    // Without this wrapper a fatal failure inside choose would not stop the test here.
    ASSERT_NO_FATAL_FAILURE(w.choose(compose, QStringLiteral("ben")));
    ASSERT_TRUE(w.until([&] { return next->enabled(); }));
    EXPECT_EQ(fill(), tk->color(QStringLiteral("app-ink")).name().toStdString()) << "on";
}

// A contact's row stands its face a spacing step 4 in from its start side
// and its contents a step 2 plus 2 pixels from its top and bottom, right to
// left too.
TEST(NewMessageLook, AContactsRowIsInsetByTheLooksSteps) {
    for (const bool rtl : {false, true}) {
        ClientShot shot({"light", 1, 100, {1100, 720}});
        NewMessageWorld w(shot);
        // Set on the window before "New message" is opened, so the row measured below is made in
        // this direction.
        w.window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        quorvel::conversation::ComposeScreen *compose = w.openNewMessage();
        ASSERT_NE(compose, nullptr);
        QWidget *row = nullptr;
        ASSERT_TRUE(w.until([&] { return (row = w.shown(QStringLiteral("compose-person-@ben"))) != nullptr; }));
        settleNewMessage(shot.clock);
        auto *face = row->findChild<quorvel::kit::Avatar *>();
        ASSERT_NE(face, nullptr);
        // Relative to the face's parent, so the sums below count on that parent sharing the row's
        // origin.
        const QRect at = face->geometry();
        // QRect::right() is the last pixel inside, hence the extra 1. In a row 400 wide, a face 40
        // wide at 344 ends at 383, and 400 - 1 - 383 = 16.
        EXPECT_EQ(rtl ? row->width() - 1 - at.right() : at.left(), 16) << rtl;
        // The face is the tallest part: the row is the face and its insets.
        EXPECT_EQ(at.top(), 10) << rtl;
        EXPECT_EQ(row->height() - 1 - at.bottom(), 10) << rtl;
    }
}

// The screen's words are in the language in use: the field's, Next's, a
// typed number's row and a chosen person's chip.
TEST(NewMessageLook, ItsWordsAreInTheLanguageInUse) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    NewMessageWorld w(shot);
    // The translator is global, so this guard clears it on every way out, a failed ASSERT
    // included. It is in place before the screen is opened, so words fetched while it is built
    // pass through the table.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Name or number"), QStringLiteral("Name oder Nummer")},
                    {QStringLiteral("Add someone else"), QStringLiteral("Noch jemand")},
                    {QStringLiteral("Next"), QStringLiteral("Weiter")},
                    {QStringLiteral("Send to "), QStringLiteral("Senden an ")},
                    {QStringLiteral("Remove "), QStringLiteral("Entfernen: ")},
                };
                // Words not in the table come back unchanged. Keys must match to the letter, the
                // trailing space of "Send to " included.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    quorvel::conversation::ComposeScreen *compose = w.openNewMessage();
    ASSERT_NE(compose, nullptr);
    QLineEdit *to = compose->toField()->lineEdit();
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->placeholderText().toStdString(), "Name oder Nummer");
    auto *next = compose->findChild<quorvel::people_parts::PillButton *>(QStringLiteral("compose-next"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->label().toStdString(), "Weiter");
    QTest::keyClicks(to, QStringLiteral("+44 20 7946 0000"));
    QWidget *typed = nullptr;
    ASSERT_TRUE(w.until([&] { return (typed = w.shown(QStringLiteral("compose-typed"))) != nullptr; }));
    QStringList lines;
    for (auto *label : typed->findChildren<QLabel *>())
        lines << label->text();
    // One label has to hold the translated words and the number together; two labels side by side
    // would not match.
    EXPECT_TRUE(lines.contains(QStringLiteral("Senden an +44 20 7946 0000"))) << lines.join(u'|').toStdString();
    w.press(typed);
    QWidget *chip = nullptr;
    // The chip carries the number as typed, spaces kept and with no "@" before it, unlike a
    // contact's.
    ASSERT_TRUE(w.until([&] { return (chip = w.shown(QStringLiteral("chip-+44 20 7946 0000"))) != nullptr; }));
    EXPECT_EQ(chip->accessibleName().toStdString(), "Entfernen: +44 20 7946 0000");
    EXPECT_EQ(to->placeholderText().toStdString(), "Noch jemand");
}

TEST(NewMessageGallery, ChosenFriendsAndResults) {
    using Look = client_gallery::ClientLook;
    const Look looks[] = {
        {"light", "light", 100, false}, {"dark", "dark", 100, false}, {"light-150", "light", 150, false},
        {"rtl", "light", 100, true},
    };
    for (const bool retro : {false, true})
        for (const Look &look : looks)
            for (const double ratio : {1.0, 2.0}) {
                // Double ratio is kept to the plain light and dark looks. That makes 4 + 2 = 6
                // runs per style; the plain style saves two pictures a run and the retro one, 18
                // in all.
                if (ratio == 2.0 && (look.text != 100 || look.rtl))
                    continue;
                ClientShot shot({look.theme, ratio, look.text, {1100, 720}});
                if (look.rtl)
                    QApplication::setLayoutDirection(Qt::RightToLeft);
                {
                    // The inner block destroys the window before the application's direction is
                    // put back, so the reset does not lay it out again.
                    NewMessageWorld w(shot);
                    if (retro)
                        if (auto *app = qobject_cast<RovorirAdezizariApp *>(w.window))
                            app->theme()->setSheet(newMessageSheetWith(
                                ":root:root:root:root:root { --app-chrome-style: bevel; --brisomar-radius-scale: 0; }"));
                    quorvel::conversation::ComposeScreen *compose = w.openNewMessage();
                    ASSERT_NE(compose, nullptr);
                    // Gives names such as "new-message-retro-dark-2x", different for each run so
                    // that no picture overwrites another.
                    const std::string name = std::string("new-message-") + (retro ? "retro-" : "") + look.name +
                                             (ratio == 2.0 ? "-2x" : "");
                    // No one chosen yet: Next is off.
                    if (!retro) {
                        settleNewMessage(shot.clock, 30);
                        shot.save(w.window, QString::fromStdString(name + "-none-chosen"));
                    }
                    w.choose(compose, QStringLiteral("ben"));
                    settleNewMessage(shot.clock, 30);
                    shot.save(w.window, QString::fromStdString(name));
                }
                QApplication::setLayoutDirection(Qt::LeftToRight);
            }
}

} // namespace
} // namespace stelvane::admin
