// Three newcomers on the try-out network, through the screens only: ana and
// ben sign in and become friends as in the walk; cleo signs in, asks ana to be
// her friend and ana accepts. Then ana starts "New message" to ben and cleo:
// the console keeps one-to-one chats only, so the screen says so and opens
// nothing for the two; with cleo's chip taken away, Next opens ben's chat.
// There ana sends a picture alone, and her list reads "You: " and its line.
//
// Each console runs TryoutGroupConsole with its part of a step.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;

// Compared word for word with the compose screen's problem label, so a change of wording there has
// to be made here too.
const QString kGroupOneFriend = QStringLiteral("Only words to one friend can be sent from this computer yet");

// Returns the first visible match or null, so callers can poll it. A null QString as the name
// leaves the name out of the search: writeToTwo finds the ComposeScreen and the ThreadScreen by
// type alone that way.
template <typename T = QWidget>
T *groupShown(QWidget &in, const QString &name) {
    // A widget can count as visible while its layout still gives it no width. Such a one has no
    // place to click, so it is passed over until it has been laid out.
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// Shown anywhere: in a window or a popup over it.
QWidget *groupShownAnywhere(const QString &name) {
    // Qt promises no order for the top-level windows, so a name looked up here should belong to
    // one visible widget at a time.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *w = groupShown(*top, name))
            return w;
    return nullptr;
}

// Marks are files beside the codes file, whose path each console gets with its part, so two
// processes work out the same name. For codes.txt and "written" the mark is
// codes.txt.group-written.
QString groupMark(const Walker::Part &part, const QString &what) {
    return part.codes + QStringLiteral(".group-") + what;
}

// One of these lives in each console process and does that console's part once. In the "group"
// step ana's and cleo's run at the same time and meet through the network and one mark file. The
// ASSERT macros in these void methods return from the method they stand in, so a caller that must
// stop as well has to check for itself.
class GroupHands {
public:
    // The window and the flag are held by reference and must outlive this object. The flag has to
    // be a reference: signIn waits for a change that happens after construction, and a copy would
    // keep its first value.
    GroupHands(Walker::Part part, QWidget &window, const bool &restartAsked)
        : _part(std::move(part)), _window(window), _restartAsked(restartAsked) {}

    // The sign-in step has one console, so the step alone picks it; "group" has two and needs the
    // name as well. Any other pair, ben in "group" for example, ends in FAIL instead of passing
    // with nothing done.
    void run() {
        if (_part.step == u"cleo-sign-in")
            signIn();
        else if (_part.step == u"group" && _part.who == u"cleo")
            askAna();
        else if (_part.step == u"group" && _part.who == u"ana")
            writeToTwo();
        else
            FAIL() << "no part " << _part.who.toStdString() << " in " << _part.step.toStdString();
    }

private:
    // The welcome's "Sign in with your phone", with the code the network
    // prints for cleo's number.
    void signIn() {
        quorvel::PairButton *phone = nullptr;
        // The lambda stores what it finds and yields it as the condition, so once the wait
        // succeeds the pointer is set. The other waits for a widget work the same way.
        ASSERT_TRUE(pumpUntil([&] { return (phone = groupShown<quorvel::PairButton>(_window, "admin-sign-in-phone")); },
                              60000));
        clickOn(phone);
        quorvel::SignInScreen *page = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] { return (page = groupShown<quorvel::SignInScreen>(_window, "admin-sign-in-phone-page")); }));
        auto *number = page->findChild<QLineEdit *>(QStringLiteral("sign-in-number"));
        auto *go = page->findChild<quorvel::PairButton *>(QStringLiteral("sign-in-go"));
        // findChild gives null for a missing child, so all three are checked before they are typed
        // into or clicked.
        ASSERT_TRUE(page->usernameField() && number && go);
        typeInto(page->usernameField(), QStringLiteral("cleo"));
        // Typed with spaces, while the network prints the number without them; codes() looks for
        // the printed form.
        typeInto(number, QStringLiteral("+1 555 0102"));
        // Counted before the button is pressed. Counted afterwards, the new code could already be
        // included, and the wait for a higher count would run out.
        const int before = codes();
        QLineEdit *code = nullptr;
        // Tried again while the relay link is still coming up.
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (!page->busy() && (code = groupShown<QLineEdit>(*page, "sign-in-code")))
                    return true;
                // Pressed again when the page is idle and shows no code field. While a request is
                // under way the page is busy and is left alone. The inner wait then gives each
                // press up to 5000 before the next round.
                if (!page->busy())
                    clickOn(go);
                return pumpUntil([&] { return !page->busy() && groupShown<QLineEdit>(*page, "sign-in-code"); }, 5000);
            },
            90000))
            << page->problem().toStdString();
        // The wait may have ended through its inner lambda, which doesn't set the pointer, so the
        // field is looked up once more.
        code = groupShown<QLineEdit>(*page, "sign-in-code");
        QString printed;
        // The last code in the file is copied out on each try, even an old one. It counts as the
        // new one when the total has passed the earlier count: with one code before, the second
        // line's code is used.
        ASSERT_TRUE(pumpUntil([&] { return codes(&printed) > before; }, 60000));
        typeInto(code, printed);
        // The same button serves both stages: it asked for the code above and hands it in here.
        clickOn(go);
        // A finished sign-in shows as a request to restart the console, so the flag is the sign of
        // success.
        ASSERT_TRUE(pumpUntil([&] { return _restartAsked; }, 120000)) << page->problem().toStdString();
    }

    // How many codes the network printed for cleo's number; the latest.
    int codes(QString *latest = nullptr) const {
        QFile f(_part.codes);
        // No file yet reads as no codes, so the callers keep waiting instead of failing.
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // With the multiline option ^ matches at the start of each line. The space after the
        // number keeps a longer number with the same beginning from matching. The pattern is
        // static because this method is polled.
        static const QRegularExpression line(QStringLiteral("^code ([0-9]{6}) for \\+15550102 "),
                                             QRegularExpression::MultilineOption);
        int n = 0;
        // The count goes up after each body, and a later match overwrites an earlier one, so the
        // last line in the file wins.
        for (auto it = line.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext(); ++n) {
            const QString c = it.next().captured(1);
            if (latest)
                *latest = c;
        }
        return n;
    }

    // Gives null on failure because ASSERT can't be used in a method that returns a value; the
    // callers assert on the result.
    QWidget *openClient() {
        // Looked up once, so the root must already be in the window by now; its home may come
        // later and is waited for.
        auto *root = _window.findChild<AdminRoot *>();
        if (!pumpUntil([&] { return root && root->home(); }, 60000))
            return nullptr;
        QWidget *open = nullptr;
        if (!pumpUntil([&] { return (open = groupShown(*root->home(), "admin-open-client")); }))
            return nullptr;
        clickOn(open);
        QWidget *client = nullptr;
        // The client is told from the console's own window by its rail. The wait's result can be
        // dropped, since a null pointer already says that no such window came.
        pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
                    client = top;
            return client != nullptr;
        });
        return client;
    }

    // Contacts › "Add a friend": the name typed until the field shows
    // `until`, then its button pressed; done once they are friends.
    void befriend(QWidget &w, const QString &name, const QString &until) {
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = groupShown(w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *add = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (add = groupShown(w, "add-friend")); }));
        clickOn(add);
        brisomar::BrisomarFieldCore *find = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (find = groupShown<brisomar::BrisomarFieldCore>(w, "find-friend-field")); }));
        // Read afresh on each call. A hidden label gives an empty string, which matches none of
        // the awaited sentences.
        const auto status = [&] {
            QLabel *s = groupShown<QLabel>(w, "found-status");
            return s ? s->text() : QString();
        };
        ASSERT_TRUE(pumpUntil(
            [&] {
                // Both sides use this loop with a different sentence. cleo waits for ana to be
                // found; ana waits for cleo's request, which may not have arrived at her first
                // search, so the name is typed again every 5000 or so.
                if (status() == until)
                    return true;
                typeInto(find->lineEdit(), name);
                return pumpUntil([&] { return status() == until; }, 5000);
            },
            180000))
            << status().toStdString();
        // For cleo this press asks, for ana it accepts. Both then wait for the same sentence,
        // which cleo can't see before ana has pressed, so the two consoles have to run side by
        // side.
        clickOn(groupShown(w, "add-found"));
        EXPECT_TRUE(pumpUntil([&] { return status() == u"Friends already"; }, 120000)) << status().toStdString();
        // Done with it: Escape where the keys are closes the drawer.
        QWidget *keys = QApplication::focusWidget();
        // focusWidget is null when no window of this process has the keyboard, which can happen
        // with several consoles on one desktop; the search field gets the key then.
        QTest::keyClick(keys ? keys : find->lineEdit(), Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([&] { return groupShown(w, "find-friend-field") == nullptr; }, 10000));
    }

    void askAna() {
        QWidget *w = openClient();
        ASSERT_NE(w, nullptr);
        befriend(*w, QStringLiteral("ana"), QStringLiteral("On Stelvane"));
        // Open until ana has written, as a friend's console would be.
        EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(groupMark(_part, QStringLiteral("written"))); }, 300000));
    }

    // ben's console is not running in this step. His account and his friendship with ana come from
    // the walk's steps, and his chat is opened from ana's side alone.
    void writeToTwo() {
        // cleo's console waits for this, however ana's part ends.
        struct Written {
            QString path;
            // Runs on each way out of writeToTwo, a failed ASSERT's return included, because the
            // object is made before the first of them. Opening for writing creates an empty file,
            // and its existence is the whole signal.
            ~Written() {
                QFile mark(path);
                // EXPECT, since a fatal assertion returns a value-less return and can't be used in
                // a destructor.
                EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
            }
        } written{groupMark(_part, QStringLiteral("written"))};
        QWidget *w = openClient();
        ASSERT_NE(w, nullptr);
        befriend(*w, QStringLiteral("cleo"), QStringLiteral("Asked to be your friend"));
        // A fatal failure inside befriend ends befriend alone; without this check the part would
        // go on without cleo as a friend.
        if (::testing::Test::HasFatalFailure())
            return;
        QWidget *plus = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (plus = groupShown(*w, "rail-new")); }));
        clickOn(plus);
        QWidget *message = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (message = groupShownAnywhere(QStringLiteral("new-menu-message"))); }));
        clickOn(message);
        quorvel::conversation::ComposeScreen *compose = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            return (compose = groupShown<quorvel::conversation::ComposeScreen>(*w, QString())) != nullptr;
        }));
        QLineEdit *to = compose->toField()->lineEdit();
        ASSERT_NE(to, nullptr);
        // Each name is typed, its row clicked and its chip awaited before the next begins, so that
        // cleo's letters are not typed while ben's choice is still being taken. For ben the names
        // are compose-person-@ben and chip-@ben.
        for (const QString &name : {QStringLiteral("ben"), QStringLiteral("cleo")}) {
            QTest::mouseClick(to, Qt::LeftButton, {}, to->rect().center());
            QTest::keyClicks(to, name);
            QWidget *row = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (row = groupShown(*w, QStringLiteral("compose-person-@") + name)); }, 30000))
                << name.toStdString();
            clickOn(row);
            ASSERT_TRUE(pumpUntil([&] { return groupShown(*w, QStringLiteral("chip-@") + name) != nullptr; }))
                << name.toStdString();
        }
        // A hidden label and an empty one both give an empty string, and either counts below as
        // the problem being gone.
        const auto problem = [&] {
            QLabel *l = groupShown<QLabel>(*w, "compose-problem");
            return l ? l->text() : QString();
        };
        const auto opened = [&] { return groupShown<quorvel::ThreadScreen>(*w, QString()) != nullptr; };
        EXPECT_TRUE(pumpUntil([&] { return problem() == kGroupOneFriend; }, 10000)) << problem().toStdString();
        // Next, then Return in the field: the words stay, nothing opens.
        clickOn(groupShown(*w, "compose-next"));
        QTest::keyClick(to, Qt::Key_Return);
        // Passes when the wait runs out, so this line takes its full 2000 on a good run. It covers
        // both the button and the Return key.
        EXPECT_FALSE(pumpUntil(opened, 2000));
        EXPECT_EQ(problem(), kGroupOneFriend);
        std::printf("group: two friends chosen, the screen says \"%s\"\n", problem().toUtf8().constData());
        picture(*w, QStringLiteral("two-chosen"));

        // Without cleo's chip, Next opens ben's chat.
        clickOn(groupShown(*w, "chip-@cleo"));
        // Waited for before Next, so that the press meets the screen with one friend chosen and
        // not the refusal from before.
        EXPECT_TRUE(pumpUntil([&] { return problem().isEmpty(); }, 10000)) << problem().toStdString();
        clickOn(groupShown(*w, "compose-next"));
        EXPECT_TRUE(pumpUntil(opened, 30000));
        picture(*w, QStringLiteral("one-chosen"));
        sendPicture(*w);
    }

    // A picture alone to ben, from "+" › "Files" and Enter; ana's list then
    // reads "You: " and the picture's line.
    void sendPicture(QWidget &w) {
        // The folder lies beside the codes file, inside the run's temporary directory, and goes
        // away with it.
        const QString folder = QFileInfo(_part.codes).dir().filePath(QStringLiteral("group-to-send"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage tea(320, 200, QImage::Format_RGB32);
        // A new QImage of a given size has undefined pixels until it is filled.
        tea.fill(QColor(0x8a, 0x5a, 0x2b));
        const QString path = QDir(folder).filePath(QStringLiteral("tea.png"));
        ASSERT_TRUE(tea.save(path));
        QPlainTextEdit *field = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (field = groupShown<QPlainTextEdit>(w, "composer-field")); }));
        QWidget *plus = nullptr;
        // Visible is not enough here: a click on a disabled button does nothing, and the menu
        // below would not open.
        ASSERT_TRUE(pumpUntil([&] { return (plus = groupShown(w, "composer-plus")) && plus->isEnabled(); }));
        clickOn(plus);
        QWidget *files = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (files = choiceRow(QStringLiteral("Files"))) != nullptr; }, 10000));
        // The computer's file dialog gets the path typed into its name field.
        auto *answer = new QTimer(&w);
        answer->setInterval(50);
        // Pointer and path are captured by value because the timer can still tick after this
        // method has returned early from an ASSERT.
        QObject::connect(answer, &QTimer::timeout, answer, [answer, path] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(top);
                // Found by the object name Qt gives the field in its own file dialog, so this
                // relies on that dialog being used and not the platform's native one.
                auto *name = dialog && dialog->isVisible()
                                 ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                                 : nullptr;
                if (!name)
                    continue;
                // Stopped before Return is sent, since closing the dialog can run events and a
                // further tick would answer it twice. deleteLater is used because this code runs
                // inside the timer's own signal.
                answer->stop();
                name->setFocus();
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
                answer->deleteLater();
                return;
            }
        });
        // Started before the click: if the dialog runs an event loop of its own, clickOn doesn't
        // return until the dialog is answered, and the timer is what answers it.
        answer->start();
        clickOn(files);
        ASSERT_TRUE(pumpUntil([&] { return groupShown(w, "attached-tile") != nullptr; }, 20000));
        w.activateWindow();
        pumpUntil([&] { return QApplication::activeWindow() == &w; }, 10000);
        // A QPlainTextEdit takes its mouse events on the viewport, so the click goes there and the
        // key to the field itself. No words are typed, which makes the picture the whole message.
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
        QTest::keyClick(field, Qt::Key_Return);
        QWidget *messages = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (messages = groupShown(w, "rail-messages")); }));
        // The preview of the visible row whose title contains "ben", or an empty string while
        // there is none.
        const auto benRow = [&]() -> QString {
            for (auto *r : w.findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->isVisibleTo(&w) && r->props().title.contains(QStringLiteral("ben")))
                    return r->props().preview;
            return QString();
        };
        // Sent once the card stands in the chat; the list follows.
        EXPECT_TRUE(pumpUntil(
            [&] {
                clickOn(groupShown(w, "rail-messages"));
                // The comparison stops at the opening bracket, so what stands inside it may vary.
                return pumpUntil([&] { return benRow().startsWith(QStringLiteral("You: 📎 tea.png (")); }, 3000);
            },
            120000))
            << benRow().toStdString();
        // The check above covers the beginning of the line; this one looks at the rest of it too.
        EXPECT_FALSE(benRow().contains(QStringLiteral("Quorvel file"))) << benRow().toStdString();
        std::printf("group: ana's list shows \"%s\"\n", benRow().toUtf8().constData());
        picture(w, QStringLiteral("list"));
    }

    // Looks through all top-level windows, and accepts the text either as the "label" property or
    // as the semantic label.
    static QWidget *choiceRow(const QString &label) {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *p : top->findChildren<brisomar::BrisomarPressable *>())
                if (p->isVisible() && p->width() > 0 &&
                    (p->property("label").toString() == label || p->semanticLabel() == label))
                    return p;
        return nullptr;
    }

    void picture(QWidget &w, const QString &what) const {
        // Pictures are an extra: with the variable unset nothing is saved and the test runs the
        // same. ana's first one is named tryout-group-two-chosen-ana.png.
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (!out.isEmpty())
            w.grab().save(QStringLiteral("%1/tryout-group-%2-%3.png").arg(out, what, _part.who));
    }

    Walker::Part _part;
    QWidget &_window;
    const bool &_restartAsked;
};

// These consoles of a step, each in a process of its own on its home.
std::vector<std::unique_ptr<QProcess>> groupConsoles(const QStringList &who, const QString &step, const QString &hub,
                                                     const QString &codes, const QTemporaryDir &dir) {
    // The string names the test below by suite and name, so renaming that test means changing it
    // here.
    return startConsolesOf(who, QStringLiteral("TryoutGroupConsole.OneStep"), step, hub, codes, dir);
}

TEST(TryoutGroupConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    // In a plain run of the whole test program there is no part in the environment, and the test
    // skips itself.
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutGroup with its part of a step";
    runConsolePart(part, true, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(core);
        GroupHands hands(part, window, restartAsked);
        hands.run();
    });
}

TEST(TryoutGroup, AGroupOfThreeFromNewMessageSaysTheConsoleWritesToOneFriend) {
    // Declared first and so destroyed last, after the network that keeps its files in it.
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    const QString hub = network.hub();
    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends")}, hub, codes, dir);
    if (::testing::Test::HasFailure())
        return;
    // The order matters: cleo needs an account before "group" can make her ana's friend. The names
    // within one step run at the same time.
    const struct {
        const char *step;
        QStringList who;
    } steps[] = {{"cleo-sign-in", {QStringLiteral("cleo")}}, {"group", {QStringLiteral("ana"), QStringLiteral("cleo")}}};
    for (const auto &s : steps) {
        const QString step = QString::fromLatin1(s.step);
        auto consoles = groupConsoles(s.who, step, hub, codes, dir);
        // On a timeout the ASSERT returns and the vector is destroyed, and QProcess kills a
        // process that is still running when it goes.
        ASSERT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 600000)) << s.step;
        expectPassed(consoles, step);
        // Each step builds on the one before, so the first failure ends the run.
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
} // namespace stelvane::admin::tryout_walk
