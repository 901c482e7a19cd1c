// Nothing typed is lost unseen, on the try-out network through the screens:
// words typed in a space while the network goes away and comes back all go,
// whole, to the other member; a paste longer than a space message holds is
// said before it is sent; a text too big for the relay is refused with that
// reason; a circle's name field stops where the name does.
//
// The walk's sign-in, friends and circle steps come first; then each console
// runs TryoutTextlossConsole with the "textloss" step while the test stops
// and starts the network between the marks the consoles leave.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/client_core.h"

#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_row.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;

// The search by name also finds widgets that are hidden or have no width yet, so the first match
// that is visible and has a width is taken. Null means "not there yet": callers ask again through
// pumpUntil until it comes.
template <typename T>
T *shownNamed(QWidget &in, const QString &name) {
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// For names whose ending the test can't know, such as "rail-circle-" with something after it. The
// first match in the order of the widget tree wins.
QWidget *shownStartingWith(QWidget &in, const QString &prefix) {
    for (QWidget *w : in.findChildren<QWidget *>())
        if (w->objectName().startsWith(prefix) && w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// The path is the codes file's own with an ending: codes.txt and "got" give codes.txt.loss-got.
// The test and both consoles hold the same codes path, so they meet at the same file. The path
// doesn't say who left it, so a mark's name must belong to one console.
QString lossMark(const Walker::Part &part, const QString &what) { return part.codes + QStringLiteral(".loss-") + what; }

// That the file exists is the whole signal, so opening it for writing is enough and nothing is put
// in it.
void markLoss(const Walker::Part &part, const QString &what) {
    QFile mark(lossMark(part, what));
    EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
}

// Gives false when the time is up rather than failing the test, so the caller chooses what a
// missing mark means.
bool lossMarked(const Walker::Part &part, const QString &what, int limitMs) {
    return pumpUntil([&] { return QFileInfo::exists(lossMark(part, what)); }, limitMs);
}

// About a megabyte of words in lines, as a long paste brings them.
QString longPaste() {
    // The line is 75 characters with its line break, so 13,334 of them are added and the paste is
    // 1,000,050 characters long. It ends in a line break, which matters where the text is compared
    // later.
    const QString line = QStringLiteral("a long paste of words that goes on and on, line after line, past any limit\n");
    QString out;
    while (out.size() < 1'000'000)
        out += line;
    return out;
}

// Keys go where the window's focus is, as a user's keyboard sends them.
class LossHands {
public:
    // The window is the console's own, held by reference, so it must outlive this object. The
    // client is a second window, found by client() and handed to the other methods as w.
    LossHands(Walker::Part part, QWidget &window) : _part(std::move(part)), _window(window) {}

    void run() {
        ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 60000));
        // An absent dot gives an empty state, so this wait can't pass before the state is really
        // on the screen. The limit is long because the console has to reach the network by itself.
        ASSERT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 180000))
            << relayState().toStdString();
        QWidget *open = nullptr;
        // The pointer is set inside the condition, so the widget clicked next is the one found by
        // the last, successful try.
        ASSERT_TRUE(pumpUntil([&] { return (open = shownNamed<QWidget>(*home(), "admin-open-client")); }));
        clickOn(open);
        ASSERT_TRUE(pumpUntil([&] { return client() != nullptr; }));
        QWidget *w = client();
        // A failed ASSERT inside openGeneral returns from openGeneral alone. The wrapper ends
        // run() too, so neither part goes on without the space open.
        ASSERT_NO_FATAL_FAILURE(openGeneral(*w));
        if (_part.who == u"ana")
            anaWrites(*w);
        else
            benReads(*w);
    }

private:
    // The circle on the rail, then its General space.
    void openGeneral(QWidget &w) {
        QWidget *circle = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (circle = shownStartingWith(w, QStringLiteral("rail-circle-"))); }, 60000));
        clickOn(circle);
        quorvel::CircleSpaceRow *general = nullptr;
        // The loop has no break, so of several visible rows with "General" in their accessible
        // name the last is taken.
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (auto *row : w.findChildren<quorvel::CircleSpaceRow *>())
                    if (row->isVisible() && row->width() > 0 && row->accessibleName().contains(QStringLiteral("General")))
                        general = row;
                return general != nullptr;
            },
            60000));
        clickOn(general);
        // Open means a visible screen, a room behind it and a composer field on show. anaWrites
        // takes the field at once without a wait of its own, so it relies on all three.
        ASSERT_TRUE(pumpUntil([&] { return screen(w) && screen(w)->room() && field(w); }, 120000));
    }

    void anaWrites(QWidget &w) {
        // The one field all along: made anew, it would have lost the words.
        const QPointer<QPlainTextEdit> box = field(w);
        // The QPointer turns null if the field is destroyed. Each later check of it therefore
        // tells the same field from a new one under the same name, which a fresh search could not.
        ASSERT_TRUE(box);
        // In a scrolling text field the mouse belongs to the viewport, while the focus lands on
        // the field itself, so the click and the focus check name different widgets.
        clickOn(box->viewport());
        ASSERT_TRUE(pumpUntil([&] { return w.focusWidget() == box; }));
        const QString before = QStringLiteral("Typed before the drop, ");
        const QString down = QStringLiteral("typed while the network was away, ");
        const QString back = QStringLiteral("and typed once it was back.");
        keys(w, before);
        // Ben has the space open before the drop, so his room goes through it as well.
        lossMarked(_part, QStringLiteral("ready-ben"), 300000);
        // The test stops the network on this mark, so it may be left only once the first words are
        // in the field.
        markLoss(_part, QStringLiteral("typed-before"));

        // The test stops the network: the room goes empty, the page is
        // made again around the chat; the keys still reach the field.
        EXPECT_TRUE(pumpUntil([&] { return relayState() == u"Not connected"; }, 120000)) << relayState().toStdString();
        // An empty room shows that the drop has reached the page, so the next words are typed
        // after that change and not before it. The result is printed for the log; the checks are
        // on the field and its focus.
        const bool emptied = pumpUntil([&] { return screen(w) && screen(w)->room() && screen(w)->room()->people().empty(); }, 60000);
        std::printf("textloss: room emptied %d, focus on %s\n", int(emptied),
                    w.focusWidget() ? w.focusWidget()->objectName().toUtf8().constData() : "nothing");
        ASSERT_TRUE(box);
        EXPECT_EQ(w.focusWidget(), box.data());
        keys(w, down);
        // The field must hold both pieces in order: the first kept through the drop, the second
        // typed during it.
        EXPECT_EQ(box->toPlainText().toStdString(), (before + down).toStdString());
        picture(w, QStringLiteral("textloss-down"));
        // The test starts the network again on this mark. Left any earlier, the words meant for
        // the time away could be typed with the network already back.
        markLoss(_part, QStringLiteral("typed-down"));

        // Back: the consoles reach it by themselves; the room fills again.
        EXPECT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 240000))
            << relayState().toStdString();
        // One person in the room is enough to end this wait, so it doesn't show that Ben is back.
        // His "got" mark does that later.
        const bool refilled = pumpUntil(
            [&] { return screen(w) && screen(w)->room() && !screen(w)->room()->people().empty(); }, 120000);
        std::printf("textloss: room again %d, focus on %s\n", int(refilled),
                    w.focusWidget() ? w.focusWidget()->objectName().toUtf8().constData() : "nothing");
        ASSERT_TRUE(box);
        EXPECT_EQ(w.focusWidget(), box.data());
        keys(w, back);
        // Joined, the three pieces must match the sentence benReads waits for, letter by letter.
        // Change one and the other must follow.
        const QString whole = before + down + back;
        EXPECT_EQ(box->toPlainText().toStdString(), whole.toStdString());
        press(w, Qt::Key_Return);
        // Her own row comes first, then Ben's mark: a failure at this wait is on her side, one at
        // the next is on the way to him.
        EXPECT_TRUE(pumpUntil([&] { return row(w, whole) != nullptr; }, 60000));
        EXPECT_TRUE(lossMarked(_part, QStringLiteral("got"), 300000));

        // A paste longer than a message holds: the composer says so before
        // anything is sent, and Enter sends nothing and keeps it.
        QGuiApplication::clipboard()->setText(longPaste());
        press(w, Qt::Key_V, Qt::ControlModifier);
        // The field takes the paste instead of cutting it, so the limit is told to the user and
        // not applied unseen.
        EXPECT_TRUE(box->toPlainText().size() >= 1'000'000);
        QLabel *said = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (said = shownNamed<QLabel>(w, "space-too-long")); }));
        if (said) {
            std::printf("textloss: the composer says \"%s\"\n", said->text().toUtf8().constData());
            EXPECT_TRUE(said->text().contains(QStringLiteral("4,000"))) << said->text().toStdString();
        }
        picture(w, QStringLiteral("textloss-too-long"));
        // Counted just before Enter, so the comparison below would notice a new row whatever its
        // text.
        const int rowsBefore = int(rows(w).size());
        press(w, Qt::Key_Return);
        // toastWith passes over the "space-too-long" label, which holds "4,000" too, so this wait
        // needs another label to appear. The rows are counted only after it, when Enter has been
        // dealt with.
        EXPECT_TRUE(pumpUntil([&] { return !toastWith(w, QStringLiteral("4,000")).isEmpty(); }, 10000));
        EXPECT_EQ(int(rows(w).size()), rowsBefore);
        EXPECT_TRUE(box->toPlainText().size() >= 1'000'000);
        press(w, Qt::Key_A, Qt::ControlModifier);
        press(w, Qt::Key_Backspace);
        // The warning must go when the text does. Pasting again in the friend chat then starts
        // from a cleared space.
        EXPECT_TRUE(pumpUntil([&] { return !shownNamed<QLabel>(w, "space-too-long"); }));

        friendTooLong(w);
        circleName(w);
    }

    // The same paste to a friend, with the relay up: refused as too long,
    // and back in the field.
    void friendTooLong(QWidget &w) {
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = shownNamed<QWidget>(w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (person = shownNamed<QWidget>(w, "person-@ben")); }, 30000));
        clickOn(person);
        QPlainTextEdit *box = nullptr;
        // The space's composer has the same object name, so screenIn rules out a field inside a
        // space's screen. The pointer is cleared on each try so that one found earlier isn't kept
        // after it has gone from view.
        ASSERT_TRUE(pumpUntil([&] {
            box = nullptr;
            for (auto *f : w.findChildren<QPlainTextEdit *>(QStringLiteral("composer-field")))
                if (f->isVisible() && f->width() > 0 && !screenIn(*f))
                    box = f;
            return box != nullptr;
        }));
        clickOn(box->viewport());
        ASSERT_TRUE(pumpUntil([&] { return w.focusWidget() == box; }));
        const QString paste = longPaste();
        QGuiApplication::clipboard()->setText(paste);
        press(w, Qt::Key_V, Qt::ControlModifier);
        press(w, Qt::Key_Return);
        QString toast;
        // Unlike in the space, the refusal here comes after the sending was tried, hence the
        // longer wait. The two checks below then tell the right reason from a lost connection,
        // which would also be a failure to send.
        EXPECT_TRUE(pumpUntil([&] { return !(toast = toastWith(w, QStringLiteral("Couldn't send"))).isEmpty(); }, 120000));
        std::printf("textloss: the friend chat says \"%s\"\n", toast.toUtf8().constData());
        EXPECT_FALSE(toast.contains(QStringLiteral("no connection"))) << toast.toStdString();
        EXPECT_TRUE(toast.contains(QStringLiteral("too long"))) << toast.toStdString();
        // The text may come back a little after the toast, so this waits. Both sides are trimmed
        // because the paste ends in a line break.
        EXPECT_TRUE(pumpUntil([&] { return box->toPlainText().trimmed() == paste.trimmed(); }, 30000));
        picture(w, QStringLiteral("textloss-friend"));
        // Sent to the field itself and not through press(), so clearing it doesn't depend on where
        // the refusal left the focus.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
    }

    // A 300-character name in the new circle's field stops at 100.
    void circleName(QWidget &w) {
        QWidget *plus = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (plus = shownNamed<QWidget>(w, "rail-new")); }));
        clickOn(plus);
        QWidget *newCircle = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (newCircle = shownNamed<QWidget>(w, "new-menu-circle")); }));
        clickOn(newCircle);
        quorvel::NewCircleScreen *form = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *f : w.findChildren<quorvel::NewCircleScreen *>())
                if (f->isVisible())
                    form = f;
            return form != nullptr;
        }));
        // "Tea and cake " is 13 characters, so the loop stops at 24 rounds with 312, cut to 300.
        // The first 100 are seven whole rounds, 91, and then "Tea and c": they end in a letter, so
        // trimming spaces could not change the result.
        QString name;
        while (name.size() < 300)
            name += QStringLiteral("Tea and cake ");
        name.truncate(300);
        typeInto(form->nameField()->lineEdit(), name);
        EXPECT_EQ(form->nameField()->lineEdit()->text().toStdString(), name.left(100).toStdString());
        picture(w, QStringLiteral("textloss-circle-name"));

        // So too the circle's own name, from its settings.
        QWidget *circle = nullptr;
        // The form was filled in but never sent, so no circle was added to the rail by it.
        ASSERT_TRUE(pumpUntil([&] { return (circle = shownStartingWith(w, QStringLiteral("rail-circle-"))); }));
        clickOn(circle);
        quorvel::CircleTitle *title = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *t : w.findChildren<quorvel::CircleTitle *>())
                if (t->isVisible() && t->width() > 0)
                    title = t;
            return title != nullptr;
        }));
        clickOn(title->pressable());
        brisomar::BrisomarPressable *settings = nullptr;
        // The sheet's rows are told apart by their spoken label, so the wording "Circle settings"
        // has to match exactly.
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *sheet : w.findChildren<quorvel::kit::ChoiceSheet *>())
                if (sheet->isVisible())
                    for (auto *row : sheet->rows())
                        if (row->semanticLabel() == u"Circle settings")
                            settings = row;
            return settings != nullptr;
        }));
        clickOn(settings);
        quorvel::kit::SettingRow *rename = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (rename = shownNamed<quorvel::kit::SettingRow>(w, "circle-rename")); }));
        clickOn(rename->pressable());
        brisomar::BrisomarInput *words = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (words = shownNamed<brisomar::BrisomarInput>(w, "circle-words-field")); }));
        typeInto(words->lineEdit(), name);
        // The same 300 characters and the same first 100 as in the new circle's form, so both ways
        // to name a circle are held to one limit.
        EXPECT_EQ(words->lineEdit()->text().toStdString(), name.left(100).toStdString());
        picture(w, QStringLiteral("textloss-circle-rename"));
        QTest::keyClick(words->lineEdit(), Qt::Key_Escape);
    }

    // The first mark lets ana go on to the drop. The wait after it has to span the network's stop,
    // its return and her sending, hence its length. It is an EXPECT, so "got" is left even when
    // the words never come and ana isn't kept waiting for it.
    void benReads(QWidget &w) {
        markLoss(_part, QStringLiteral("ready-ben"));
        const QString whole = QStringLiteral(
            "Typed before the drop, typed while the network was away, and typed once it was back.");
        EXPECT_TRUE(pumpUntil([&] { return row(w, whole) != nullptr; }, 400000)) << texts(w);
        picture(w, QStringLiteral("textloss-got"));
        markLoss(_part, QStringLiteral("got"));
    }

    // A key pressed where the focus is.
    static void press(QWidget &w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        // A window remembers its focus widget even when it isn't the active window, so this works
        // with the console's window beside it.
        QWidget *to = w.focusWidget();
        ASSERT_NE(to, nullptr) << "no focus for the key";
        QTest::keyClick(to, key, mods);
    }

    // The focus is looked up again for each character. If it moves in the middle of a text, the
    // rest goes where a user's keys would go, and the field's text comes out short in the check.
    void keys(QWidget &w, const QString &text) {
        for (const QChar c : text) {
            QWidget *to = w.focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClicks(to, QString(c));
        }
    }

    static quorvel::hangout_screen::HangoutScreen *screen(QWidget &w) {
        for (auto *s : w.findChildren<quorvel::hangout_screen::HangoutScreen *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    static bool screenIn(QWidget &piece) {
        for (QWidget *p = piece.parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<quorvel::hangout_screen::HangoutScreen *>(p))
                return true;
        return false;
    }
    // Searched inside the space's screen and not the whole window, so a friend chat's composer of
    // the same name can't be returned.
    static QPlainTextEdit *field(QWidget &w) {
        quorvel::hangout_screen::HangoutScreen *s = screen(w);
        return s ? shownNamed<QPlainTextEdit>(*s, "composer-field") : nullptr;
    }
    // A row scrolled out of sight still counts, since scrolling doesn't hide it. This keeps the
    // count before and after Enter comparable.
    static QList<quorvel::hangout_screen::SpaceRow *> rows(QWidget &w) {
        QList<quorvel::hangout_screen::SpaceRow *> out;
        for (auto *r : w.findChildren<quorvel::hangout_screen::SpaceRow *>())
            if (r->isVisibleTo(&w))
                out << r;
        return out;
    }
    // The whole text must be equal, so a message that arrived with a piece missing is not found.
    static quorvel::hangout_screen::SpaceRow *row(QWidget &w, const QString &text) {
        for (auto *r : rows(w))
            if (r->message().text == text)
                return r;
        return nullptr;
    }
    // Put into the failure message, so a wrong or cut text can be read there beside the others.
    static std::string texts(QWidget &w) {
        QStringList out;
        for (auto *r : rows(w))
            out << r->message().text;
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    // Looks through the labels on show and gives the full text of the first with these words.
    // Empty means none yet, which is what the waits test for.
    static QString toastWith(QWidget &w, const QString &words) {
        for (auto *l : w.findChildren<QLabel *>())
            if (l->isVisibleTo(&w) && l->text().contains(words) && l->objectName() != u"space-too-long")
                return l->text();
        return {};
    }
    // Looked up anew on each call and never stored, so it is null until the home is there and
    // follows it if it is made again.
    AdminHome *home() const {
        auto *root = _window.findChild<AdminRoot *>();
        return root ? root->home() : nullptr;
    }
    QString relayState() const {
        AdminHome *h = home();
        auto *dot = h ? h->findChild<Tooltipish *>(QStringLiteral("admin-relay-state")) : nullptr;
        return dot ? dot->label() : QString();
    }
    // The client is known by its rail: a visible top-level window, other than the console's own,
    // with a "shell-rail" inside.
    QWidget *client() const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
                return top;
        return nullptr;
    }
    // Does nothing unless the variable names a folder. With /tmp/out there, ana's "textloss-down"
    // goes to /tmp/out/tryout-textloss-down-ana.png.
    void picture(QWidget &w, const QString &what) const {
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (!out.isEmpty())
            w.grab().save(QStringLiteral("%1/tryout-%2-%3.png").arg(out, what, _part.who));
    }

    Walker::Part _part;
    QWidget &_window;
};

TEST(TryoutTextlossConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutTextloss with its part of the step";
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // its lines kept whatever ends it
    // This part works through the widgets alone, so the core and the restart flag it is handed go
    // unused.
    runConsolePart(part, false, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(core);
        Q_UNUSED(restartAsked);
        LossHands hands(part, window);
        hands.run();
    });
}

TEST(TryoutTextloss, NothingTypedIsLostUnseenThroughADropAPasteAndALongName) {
    // Declared first so that it is destroyed last: the network's state, the codes and the marks
    // all lie in this folder.
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    // Kept from the first start because the consoles are given this address once and go on using
    // it after the network returns.
    const QString hub = network.hub();

    // These steps leave the accounts, the friendship and the circle that the next consoles need,
    // so a failure here ends the test.
    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends"), QStringLiteral("circle")}, hub, codes, dir);
    if (::testing::Test::HasFailure())
        return;

    const QString step = QStringLiteral("textloss");
    auto consoles = startConsoles(QStringLiteral("TryoutTextlossConsole.OneStep"), step, hub, codes, dir);
    // lossMark reads only the codes path, so who and the home can stay empty here.
    const Walker::Part marks{QString(), step, hub, codes, QString()};
    // True while at least one console still runs. The waits below also end when both have stopped,
    // so an early failure doesn't use up the full limit. Such a wait passes here, and expectPassed
    // at the end judges the consoles.
    const auto alive = [&] { return !allEnded(consoles); };
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(lossMark(marks, QStringLiteral("typed-before"))) || !alive(); },
                          400000));
    // Stopped only after "typed-before", so the first words are typed with the relay up and the
    // next with it down.
    network.stop();
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(lossMark(marks, QStringLiteral("typed-down"))) || !alive(); },
                          300000));
    // Started again on the same folder: the same port, the same accounts.
    EXPECT_TRUE(network.start()) << network.said();
    // With another address the consoles could not find their way back by themselves, and the
    // second half of ana's part would have nothing to reach.
    EXPECT_EQ(network.hub(), hub);
    EXPECT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 600000));
    // Each console's whole output, where asked for.
    if (const QString logs = qEnvironmentVariable("STELVANE_TRYOUT_LOGS"); !logs.isEmpty())
        for (size_t i = 0; i < consoles.size(); ++i) {
            // Numbered by the console's place in the list, as textloss-0.log. The output is peeked
            // at and not read, so it is still there for expectPassed.
            QFile f(QStringLiteral("%1/textloss-%2.log").arg(logs).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(consoles[i]->peek(consoles[i]->bytesAvailable()));
        }
    expectPassed(consoles, step);
}

} // namespace
} // namespace stelvane::admin::tryout_walk
