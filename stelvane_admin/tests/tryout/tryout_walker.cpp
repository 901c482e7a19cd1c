/*
 * Walks two newcomers, ana and ben, through the admin console with synthetic mouse and key events,
 * each in a process of their own. The test process starts the network, whose output goes to a
 * codes file, then one console process per person, and hands each its part through environment
 * variables. In a console process, runConsolePart brings the window up and lets a callback act on
 * it, while a Walker plays the one step its part names. The two consoles meet only through the
 * network and files: each polls its own screen, the codes file, or marker files beside it. Order
 * matters, as friends needs the account from sign-in, and talk and circle need the friendship.
 */
#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "stelvane_base/testing/env_scope.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/circles/new_circle.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/switch.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {

using stelvane::testing::pumpUntil;

namespace {

// The order is that of Part's fields: who, step, hub, codes, home. fromEnvironment and
// intoEnvironment pair names with fields by index alone, so a name moved here without its field
// hands a console the wrong value.
const char *const kEnv[] = {"STELVANE_TRYOUT_WHO", "STELVANE_TRYOUT_STEP", "STELVANE_TRYOUT_HUB",
                            "STELVANE_TRYOUT_CODES", "STELVANE_TRYOUT_HOME"};

// Shown and laid out, as a user could press it.
template <typename T>
T *shown(QWidget &in, const QString &name) {
    // Several widgets may carry the same name, such as a page left behind another, so the hidden
    // and the zero-width ones are passed over. Null means "not yet", which lets callers poll with
    // this.
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// As a user tries again while the relay link is still coming up: the
// action, then a few seconds for what it should show, again until the limit.
template <typename Act, typename Check>
bool triedUntil(Act act, Check check, int limitMs = 90000) {
    // The check runs before the action, so nothing is pressed again once the result is there. With
    // the default limit and 5 seconds of waiting after each action, that makes about 18 tries.
    return pumpUntil(
        [&] {
            if (check())
                return true;
            act();
            return pumpUntil(check, 5000);
        },
        limitMs);
}

} // namespace

void clickOn(QWidget *w) {
    // A failed ASSERT returns from this function only. The test is marked failed, but the caller
    // carries on, so callers that can't go on without the widget check it themselves first.
    ASSERT_NE(w, nullptr);
    // To what lies under the pointer there, as a real press goes.
    QPoint at = w->rect().center();
    // childAt gives the deepest visible child at that point, or null where the widget has none
    // there. The point is then put in the child's coordinates: (49, 19) in the outer widget is
    // (19, 9) in a child placed at (30, 10).
    QWidget *under = w->childAt(at);
    if (under)
        at = under->mapFrom(w, at);
    else
        under = w;
    QTest::mouseClick(under, Qt::LeftButton, {}, at);
}

void typeInto(QLineEdit *field, const QString &text) {
    ASSERT_NE(field, nullptr);
    // The click gives the field focus, and Ctrl+A with Backspace empties it. Retries depend on
    // that: typing "ben" a second time must leave "ben", not "benben".
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// codes is copied into _codes rather than moved, because _out is built from the same parameter
// afterwards.
TryoutNetworkRun::TryoutNetworkRun(QString state, QString codes)
    : _state(std::move(state)), _codes(codes), _out(codes) {}

// Stopping first gives the process a chance to end by itself; QProcess's own destructor would kill
// it.
TryoutNetworkRun::~TryoutNetworkRun() { stop(); }

bool TryoutNetworkRun::start() {
    // Both are cleared so that a second start waits for the new process. An address left in _hub
    // would satisfy the wait at the end at once.
    _said.clear();
    _hub.clear();
    // The file is opened once and appended to, so the lines of earlier starts stay and the number
    // of codes in it only grows. codeFor relies on that when it waits for more codes than were
    // seen before.
    if (!_out.isOpen() && !_out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    _process = std::make_unique<QProcess>();
    QProcess *p = _process.get();
    p->setProgram(QStringLiteral(STELVANE_TRYOUT_NETWORK));
    p->setArguments({QStringLiteral("--state"), _state});
    // Errors go straight to this process's own error output, so only standard output is searched
    // for the address and written to the codes file.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With p as the context object, the connection ends when the process object does, which
    // matters when start() replaces it.
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this, p] {
        const QByteArray more = p->readAllStandardOutput();
        _said += more;
        _out.write(more);
        // The consoles read this file from other processes while it is still open here, so a code
        // left in the buffer would not be seen by codeFor.
        _out.flush();
        // All output so far is split again on each read, because a line can arrive in pieces: "hub
        // ab" and then "cd" reads as "abcd" the second time. mid(4) drops "hub ", and the last
        // such line wins.
        for (const QByteArray &line : _said.split('\n'))
            if (line.startsWith("hub "))
                _hub = QString::fromUtf8(line.mid(4)).trimmed();
    });
    p->start();
    // Started is not yet ready: the address is what tells that the network is up. It is set by the
    // handler above, which needs the event loop, hence pumping rather than a plain wait.
    return p->waitForStarted(10000) && pumpUntil([&] { return !_hub.isEmpty(); }, 120000);
}

void TryoutNetworkRun::stop() {
    // Does nothing when the process was never started or has already ended, so the destructor may
    // follow an explicit stop().
    if (!_process || _process->state() == QProcess::NotRunning)
        return;
    // terminate() asks the process to end rather than killing it, and up to 10 seconds are left
    // for that.
    _process->terminate();
    _process->waitForFinished(10000);
}

std::vector<std::unique_ptr<QProcess>> startConsolesOf(const QStringList &who, const QString &filter,
                                                       const QString &step, const QString &hub, const QString &codes,
                                                       const QTemporaryDir &dir) {
    // The processes are returned while still running. The caller owns them, and destroying one
    // that hasn't ended kills it.
    std::vector<std::unique_ptr<QProcess>> out;
    for (const QString &one : who) {
        auto p = std::make_unique<QProcess>();
        // The child gets a copy of this process's environment with the part added, so settings
        // such as STELVANE_GALLERY_OUT reach it too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The home depends only on the name and the folder: ana gets "home-ana" at each step that
        // uses the same dir. That is how a later step finds the account an earlier one signed in
        // to. dir has to outlive the processes, since by default QTemporaryDir deletes its folder
        // when destroyed.
        Walker::Part{one, step, hub, codes, dir.filePath(QStringLiteral("home-") + one)}.intoEnvironment(env);
        p->setProcessEnvironment(env);
        // Runs this same test program again, narrowed to one test by the filter.
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments({QStringLiteral("--gtest_filter=") + filter});
        // Both channels are merged so that expectPassed gets errors and test results from one
        // read, in the order they came.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start();
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::unique_ptr<QProcess>> startConsoles(const QString &filter, const QString &step, const QString &hub,
                                                     const QString &codes, const QTemporaryDir &dir) {
    return startConsolesOf({QStringLiteral("ana"), QStringLiteral("ben")}, filter, step, hub, codes, dir);
}

void walkSteps(const QStringList &steps, const QString &hub, const QString &codes, const QTemporaryDir &dir) {
    for (const QString &step : steps) {
        auto consoles = startConsoles(QStringLiteral("TryoutConsole.OneStep"), step, hub, codes, dir);
        // One limit covers both consoles, as they run at the same time and wait on each other. On
        // a timeout the return destroys the list, which ends what still runs.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return allEnded(consoles); }, 400000)) << step.toStdString();
        expectPassed(consoles, step);
        // expectPassed only records failures and returns, so this check is what stops the walk.
        // Without it the next step would start on a home the failed one left half done.
        if (::testing::Test::HasFailure())
            return;
    }
}

void runConsolePart(const Walker::Part &part, bool pointFirst,
                    const std::function<void(QWidget &window, ClientCore &core, bool &restartAsked)> &hands) {
    const QString folder = part.home + QStringLiteral("/admin");
    // Only a new home is given the network's address. One that exists keeps its own prefs, with
    // whatever an earlier step stored there.
    if (pointFirst && !QFileInfo::exists(folder)) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/account")));
        QFile prefs(folder + QStringLiteral("/account/standalone.json"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when prefs leaves this block, which is before the
        // console starts.
        prefs.write(QStringLiteral("{\"prefs\":{\"net_hub\":\"%1\"}}\n").arg(part.hub).toUtf8());
    }
    // Set before core is built and adminMain runs, so that both see this folder. Locals are
    // destroyed in reverse order: the window goes first, then core, then this.
    stelvane::testing::EnvScope env("STELVANE_ADMIN_DIR", folder.toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 800);
    stelvane::testing::waitFor(adminMain(&window, {}, core));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.net->started(); }, 30000));
    // setRestart is called on the StandaloneCalls type, so a console running on another kind of
    // calls fails here.
    auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
    ASSERT_TRUE(calls);
    bool restartAsked = false;
    // A restart is only noted, and the process stays up so that the hands can see the flag. The
    // real new start is the next step's process on the same home.
    calls->setRestart([&restartAsked]() -> QCoro::Task<bool> {
        restartAsked = true;
        co_return true;
    });
    hands(window, core, restartAsked);
    // An ASSERT that fails inside hands returns only from there, so this closing part still runs.
    // Writes are waited for before the network is shut down, and the process must not end before
    // them, as the next step opens the same home.
    stelvane::testing::waitFor(calls->writesFinished());
    stelvane::testing::waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

bool allEnded(const std::vector<std::unique_ptr<QProcess>> &consoles) {
    // An empty list counts as ended, and so does a process that could not start, since both leave
    // nothing running. expectPassed catches the second case by its missing output. The state
    // changes through the event loop, so callers poll this while pumping.
    for (auto &p : consoles)
        if (p->state() != QProcess::NotRunning)
            return false;
    return true;
}

void expectPassed(std::vector<std::unique_ptr<QProcess>> &consoles, const QString &step) {
    const QByteArray said = step.toUtf8() + ": ";
    for (auto &p : consoles) {
        // Reading takes the output out of the process, so a second call for the same consoles
        // would find nothing and fail.
        const QByteArray all = p->readAllStandardOutput();
        // What each console saw on the way, for the record.
        for (const QByteArray &line : all.split('\n'))
            if (line.startsWith(said))
                std::printf("%s\n", line.constData());
        // Only the last 8000 bytes are kept, enough for the test summary at the end without
        // flooding the failure message.
        const QString out = QString::fromUtf8(all.right(8000));
        // Exit code 0 is not proof enough: by default a filter that matches no test also exits
        // with 0, but prints "0 tests" as passed. A skipped test exits with 0 too, hence the three
        // checks.
        EXPECT_EQ(p->exitCode(), 0) << step.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << step.toStdString() << "\n"
                                                                       << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << step.toStdString();
    }
}

Walker::Part Walker::Part::fromEnvironment() {
    QString v[5];
    // A variable that isn't set gives an empty string, so a process started by hand without them
    // ends in run()'s "no step" failure.
    for (int i = 0; i < 5; ++i)
        v[i] = qEnvironmentVariable(kEnv[i]);
    return Part{v[0], v[1], v[2], v[3], v[4]};
}

void Walker::Part::intoEnvironment(QProcessEnvironment &env) const {
    // Same order as kEnv and as the braces in fromEnvironment; a new field has to be added in all
    // three places and in both loop bounds.
    const QString v[5] = {who, step, hub, codes, home};
    for (int i = 0; i < 5; ++i)
        env.insert(QString::fromLatin1(kEnv[i]), v[i]);
}

// The window, the core and the flag are held by reference and must outlive the walker. The flag
// has to be a reference, because it turns true while a step is already running.
Walker::Walker(Part part, QWidget &window, ClientCore &core, const bool &restartAsked)
    : _part(std::move(part)), _window(window), _core(core), _restartAsked(restartAsked) {}

// Looked up afresh on each call and null until the console has built its root, so waits test
// root() before they use it.
AdminRoot *Walker::root() const { return _window.findChild<AdminRoot *>(); }

QString Walker::number() const {
    // Written without spaces, as the codes file has it; sign-in types the same number as "+1 555
    // 0100". A name other than "ana" gets ben's number.
    return _part.who == u"ana" ? QStringLiteral("+15550100") : QStringLiteral("+15550101");
}

QString Walker::otherName() const { return _part.who == u"ana" ? QStringLiteral("ben") : QStringLiteral("ana"); }

int Walker::codesFor(const QString &number) const {
    QFile f(_part.codes);
    // No file yet means no codes yet. In the count below, the space after the number keeps a
    // longer number with the same beginning from matching.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(f.readAll()).count(QStringLiteral(" for ") + number + u' '));
}

// Polls until the file holds more than seen codes for the number, and returns the last one. With
// seen at 1, the first line is not enough and the second line's code is returned. When time runs
// out, it returns the last match so far, or an empty string if there was none.
QString Walker::codeFor(const QString &number, int seen) const {
    QString code;
    pumpUntil(
        [&] {
            QFile f(_part.codes);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const QString all = QString::fromUtf8(f.readAll());
            // The multiline option lets ^ match at each line's start, and the escape keeps the
            // number's "+" from being read as a repeat sign. codesFor counts the same lines by
            // their " for <number> " part, so the two must change together or seen no longer
            // compares with n.
            const QRegularExpression line(QStringLiteral("^code ([0-9]{6}) for ") +
                                              QRegularExpression::escape(number) + u' ',
                                          QRegularExpression::MultilineOption);
            int n = 0;
            for (auto it = line.globalMatch(all); it.hasNext();) {
                code = it.next().captured(1);
                ++n;
            }
            return n > seen;
        },
        60000);
    return code;
}

void Walker::run() {
    // An unknown step has to fail: a test that did nothing would otherwise count as passed.
    if (_part.step == u"sign-in")
        signIn();
    else if (_part.step == u"friends")
        friends();
    else if (_part.step == u"talk")
        talk();
    else if (_part.step == u"circle")
        circle();
    else if (_part.step == u"fresh-home")
        freshHome();
    else
        FAIL() << "no step " << _part.step.toStdString();
}

// The welcome's "Sign in with your phone": the username and number, the
// code the network prints, refused first where the walk tries bad input.
void Walker::signIn() {
    ASSERT_TRUE(pumpUntil([&] { return root() && root()->welcome(); }, 60000));
    quorvel::PairButton *phone = nullptr;
    // The assignment inside the condition is intended here and in the waits below: the pointer
    // found by the successful poll is the one used after it.
    ASSERT_TRUE(pumpUntil([&] { return (phone = shown<quorvel::PairButton>(_window, "admin-sign-in-phone")); }));
    clickOn(phone);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (page = shown<quorvel::SignInScreen>(_window, "admin-sign-in-phone-page")); }));
    QLineEdit *user = page->usernameField();
    auto *numberField = page->findChild<QLineEdit *>(QStringLiteral("sign-in-number"));
    auto *go = page->findChild<quorvel::PairButton *>(QStringLiteral("sign-in-go"));
    ASSERT_TRUE(user && numberField && go);
    const auto asked = [&] { return pumpUntil([&] { return !page->busy(); }, 60000); };

    // Only ben tries a taken name, as ana's account is the one that comes first.
    if (_part.who == u"ben") {
        // A username someone holds: once ana's account is there, hers.
        ASSERT_TRUE(pumpUntil([&] { return codesFor(QStringLiteral("+15550100")) > 0; }, 120000));
        typeInto(user, QStringLiteral("ana"));
        typeInto(numberField, QStringLiteral("+1 555 0101"));
        const QString taken = QStringLiteral("That username is someone else's.");
        // A code printed for ana shows only that she asked for one, not that the name is hers yet,
        // so the press is repeated until the page says it is taken.
        EXPECT_TRUE(triedUntil([&] { clickOn(go); }, [&] { return !page->busy() && page->problem() == taken; }))
            << page->problem().toStdString();
    }
    typeInto(user, _part.who);
    typeInto(numberField, _part.who == u"ana" ? QStringLiteral("+1 555 0100") : QStringLiteral("+1 555 0101"));
    // Counted before the button is pressed, so a code already in the file for this number is not
    // mistaken for the one asked for now.
    const int before = codesFor(number());
    QLineEdit *code = nullptr;
    ASSERT_TRUE(triedUntil([&] { clickOn(go); },
                           [&] { return !page->busy() && (code = shown<QLineEdit>(*page, "sign-in-code")); }))
        << page->problem().toStdString();
    const QString printed = codeFor(number(), before);
    // codeFor may come back empty after its minute, and without a code there is nothing to sign in
    // with, so the step ends here.
    ASSERT_EQ(printed.size(), 6);
    // With the code asked for, the button signs in.
    EXPECT_EQ(go->shownLabel(), "Sign in");

    // A wrong code first: said as wrong, and the page stays.
    typeInto(code, printed == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000"));
    clickOn(go);
    // The page keeps its old state while it is busy, so the problem text is read only after the
    // answer is in.
    ASSERT_TRUE(asked());
    EXPECT_EQ(page->problem(), "That code isn't right.");
    // Had the wrong code set the flag, the wait at the end would pass without the right code
    // having done anything.
    EXPECT_FALSE(_restartAsked);

    typeInto(code, printed);
    clickOn(go);
    // Signed in, the console starts again on the account.
    ASSERT_TRUE(pumpUntil([&] { return _restartAsked; }, 120000)) << page->problem().toStdString();
}

// Started again: the home, under the username claimed at the sign-in.
// Then the client's window from its sidebar, Contacts, "Add a friend": a
// name no one holds, then the other's; ana asks, ben accepts.
void Walker::friends() {
    ASSERT_TRUE(pumpUntil([&] { return root() && root()->home(); }, 60000));
    AdminHome *home = root()->home();
    AdminText *name = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (name = home->findChild<AdminText *>(QStringLiteral("admin-account-name"))); }));
    // Shows that this process came up on the account the sign-in step left in the home, not merely
    // on some home.
    EXPECT_EQ(name->text(), u'@' + _part.who);

    QWidget *open = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (open = shown<QWidget>(*home, "admin-open-client")); }));
    clickOn(open);
    ASSERT_TRUE(pumpUntil([&] { return client() != nullptr; }));
    // The client is a window of its own, so the searches below start from it and not from _window.
    QWidget *w = client();
    QWidget *contacts = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (contacts = shown<QWidget>(*w, "rail-contacts")); }));
    clickOn(contacts);
    QWidget *add = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (add = shown<QWidget>(*w, "add-friend")); }));
    clickOn(add);
    brisomar::BrisomarFieldCore *find = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (find = shown<brisomar::BrisomarFieldCore>(*w, "find-friend-field")); }));
    // The label is looked up on each call, as the page may replace it. While none is shown the
    // text is empty and matches no expected status.
    const auto status = [&] {
        QLabel *s = shown<QLabel>(*w, "found-status");
        return s ? s->text() : QString();
    };

    const auto lookUp = [&](const QString &name, const QString &shows) {
        // The name is typed again every 5 seconds because the answer depends on the other console:
        // ben can't be found before he has signed in, nor does ana show as asking before she has
        // pressed the button.
        return triedUntil([&] { typeInto(find->lineEdit(), name); }, [&] { return status() == shows; });
    };
    if (_part.who == u"ana") {
        EXPECT_TRUE(lookUp(QStringLiteral("nobody_here"), QStringLiteral("Nobody has this username")))
            << status().toStdString();
        EXPECT_EQ(shown<QWidget>(*w, "add-found"), nullptr);
        // ben signs in meanwhile: his name is found once he has it.
        ASSERT_TRUE(lookUp(QStringLiteral("ben"), QStringLiteral("On Stelvane"))) << status().toStdString();
        // The same button serves both sides: here it sends the request, and in ben's branch it
        // accepts it.
        clickOn(shown<QWidget>(*w, "add-found"));
    } else {
        ASSERT_TRUE(lookUp(QStringLiteral("ana"), QStringLiteral("Asked to be your friend"))) << status().toStdString();
        clickOn(shown<QWidget>(*w, "add-found"));
    }
    // Both consoles wait here. For ana the status changes only once ben accepts, so she stays
    // running until he has.
    EXPECT_TRUE(pumpUntil([&] { return status() == u"Friends already"; }, 120000)) << status().toStdString();
}

// The client's window opened from the console's sidebar, once its home shows.
QWidget *Walker::openClient() {
    // Returns null instead of asserting, since ASSERT can only be used in functions that return
    // void. Callers check the result.
    if (!pumpUntil([&] { return root() && root()->home(); }, 60000))
        return nullptr;
    QWidget *open = nullptr;
    if (!pumpUntil([&] { return (open = shown<QWidget>(*root()->home(), "admin-open-client")); }))
        return nullptr;
    clickOn(open);
    pumpUntil([&] { return client() != nullptr; });
    return client();
}

// The shown bubble with these words.
QWidget *Walker::bubbleWith(QWidget &w, const QString &words) const {
    // The words must match the whole body. Visibility is judged relative to w, so a bubble
    // scrolled out of sight still counts.
    for (auto *row : w.findChildren<quorvel::conversation::bubbles::BubbleRow *>())
        if (row->input().message.body == words && row->isVisibleTo(&w) && row->width() > 0)
            return row;
    return nullptr;
}

// The shown bubble whose words hold these.
QWidget *Walker::bubbleHolding(QWidget &w, const QString &words) const {
    // Matches part of the body, so "good to meet you" is found even if the bubble's text holds
    // more than that.
    for (auto *row : w.findChildren<quorvel::conversation::bubbles::BubbleRow *>())
        if (row->input().message.body.contains(words) && row->isVisibleTo(&w) && row->width() > 0)
            return row;
    return nullptr;
}

// The message's menu, as a right click on its bubble opens it; then the
// popover's row or reaction of that label pressed.
bool Walker::fromMenuOf(QWidget &w, const QString &words, const QString &label) {
    QWidget *bubble = bubbleWith(w, words);
    if (!bubble)
        return false;
    const QPoint at = bubble->rect().center();
    // The event is sent to the innermost child, as a real right click would be; Qt passes it on to
    // the parents while it is ignored. It is handled before sendEvent returns, so it can live on
    // the stack.
    QWidget *under = bubble->childAt(at) ? bubble->childAt(at) : bubble;
    const QPoint local = under->mapFrom(bubble, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
    QApplication::sendEvent(under, &menu);
    brisomar::BrisomarPressable *row = nullptr;
    const bool found = pumpUntil(
        [&] {
            // The menu need not lie inside w, so all top-level windows are searched. Rows and
            // reactions may carry their label in either of two places, and both are tried. If
            // several match, the last one found is pressed.
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<brisomar::BrisomarPressable *>())
                    if (p->isVisible() && p->width() > 0 &&
                        (p->property("label").toString() == label || p->semanticLabel() == label))
                        row = p;
            return row != nullptr;
        },
        10000);
    if (!found)
        return false;
    clickOn(row);
    return true;
}

// The labels the message's menu offers, as a right click on its bubble
// opens it; then a tap beside it, to close it.
QStringList Walker::menuOf(QWidget &w, const QString &words) {
    QWidget *bubble = bubbleWith(w, words);
    // Returns a text in place of labels, so that the caller's failure message says which part was
    // missing.
    if (!bubble)
        return {QStringLiteral("(no bubble)")};
    const QPoint at = bubble->rect().center();
    QWidget *under = bubble->childAt(at) ? bubble->childAt(at) : bubble;
    const QPoint local = under->mapFrom(bubble, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
    QApplication::sendEvent(under, &menu);
    QStringList labels;
    // A menu that is closing can still be visible, so cards whose route is already popped are left
    // out; otherwise the labels of an earlier menu could be mixed in.
    const auto shownLabels = [&] {
        QStringList out;
        // The rows of the menu's card, beside the reactions' pill.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *card : top->findChildren<QWidget *>(QStringLiteral("menuCard")))
                if (const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(card);
                    card->isVisible() && card->width() > 0 && !(route && route->isPopped()))
                    for (auto *q : card->findChildren<brisomar::BrisomarPressable *>())
                        if (q->isVisible())
                            out << q->semanticLabel();
        return out;
    };
    if (!pumpUntil([&] { return !(labels = shownLabels()).isEmpty(); }, 10000))
        return {QStringLiteral("(no menu)")};
    // A tap beside the menu, on the dimmed screen, closes it.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *card : top->findChildren<QWidget *>(QStringLiteral("menuCard")))
            if (card->isVisible() && card->window() == w.window()) {
                // Climbs from the card to the widget directly under the Navigator, or to the
                // window if there is none. The corner point (4, 4) of that page lies beside the
                // card, where a tap closes the menu.
                QWidget *page = card->parentWidget();
                while (page->parentWidget() && !qobject_cast<stelvane::view::Navigator *>(page->parentWidget()))
                    page = page->parentWidget();
                QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, 4));
            }
    return labels;
}

// The friend's conversation from Contacts; ana says hello, ben answers.
void Walker::talk() {
    const auto sealed = [&] {
        return _core.account->store().choice(QStringLiteral("acct_sealed"), QString());
    };
    // Taken before the client opens, so that a backup written at any time during the step shows as
    // a change against it.
    const QString sealedBefore = sealed();
    QWidget *w = openClient();
    ASSERT_NE(w, nullptr);
    QWidget *contacts = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (contacts = shown<QWidget>(*w, "rail-contacts")); }));
    clickOn(contacts);
    QWidget *person = nullptr;
    const QString friendRow = QStringLiteral("person-@") + otherName();
    ASSERT_TRUE(pumpUntil([&] { return (person = shown<QWidget>(*w, friendRow)); }, 30000));
    clickOn(person);
    QPlainTextEdit *field = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (auto *f : w->findChildren<QPlainTextEdit *>(QStringLiteral("composer-field")))
            if (f->isVisible() && f->width() > 0)
                field = f;
        return field != nullptr;
    }));
    // Said as a user does: typed, Enter. Refused while the relay link is not
    // up yet ("Couldn't send: no connection"), the words stay in the field
    // and Enter is pressed again a moment later.
    const auto say = [&](const QString &words) {
        // A text edit takes its mouse events on its viewport, so the click that gives it focus
        // goes there. The words are typed once; only Enter is repeated.
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
        QTest::keyClicks(field, words);
        return pumpUntil(
            [&] {
                // Looking for the bubble first keeps a message from being sent twice. It also
                // means the words must be new to the conversation, or this would report success
                // without sending them.
                if (bubbleHolding(*w, words))
                    return true;
                // The field no longer holds just these words, as when they were taken for sending,
                // so it waits for the bubble instead of pressing Enter.
                if (field->toPlainText() != words)
                    return false;
                QTest::keyClick(field, Qt::Key_Return);
                return pumpUntil([&] { return bubbleHolding(*w, words) != nullptr; }, 2000);
            },
            60000);
    };
    // Only for failure messages: all bubbles, hidden ones marked, and what is left in the field.
    const auto seen = [&] {
        QStringList out;
        for (auto *row : w->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
            out << row->input().message.body + (row->isVisibleTo(w) ? QString() : QStringLiteral(" (hidden)"));
        return (out.join(QStringLiteral(" | ")) + QStringLiteral(" / field: ") + field->toPlainText()).toStdString();
    };
    const QString hello = QStringLiteral("hello ben, it's ana");
    const QString answer = QStringLiteral("hi ana, ben here");
    const QString reply = QStringLiteral("good to meet you");
    // The sender's own words show the double tick once the other's console has them.
    const auto delivered = [&](const QString &words) {
        return pumpUntil(
            [&] {
                // bubbleWith returns nothing but BubbleRows, which makes the static cast valid.
                // "read" counts as well, since the state can pass "delivered" between two polls.
                auto *row = static_cast<quorvel::conversation::bubbles::BubbleRow *>(bubbleWith(*w, words));
                return row && (row->input().message.state == u"delivered" || row->input().message.state == u"read");
            },
            60000);
    };
    if (_part.who == u"ana") {
        ASSERT_TRUE(say(hello)) << seen();
        EXPECT_TRUE(field->toPlainText().isEmpty());
        EXPECT_TRUE(delivered(hello)) << seen();
        EXPECT_TRUE(pumpUntil([&] { return bubbleWith(*w, answer) != nullptr; }, 90000)) << seen();
        // ben's reaction on her words, and his reply to them.
        EXPECT_TRUE(pumpUntil(
            [&] {
                auto *row = static_cast<quorvel::conversation::bubbles::BubbleRow *>(bubbleWith(*w, hello));
                return row && row->reactionsText().contains(QStringLiteral("👍"));
            },
            90000))
            << seen();
        EXPECT_TRUE(pumpUntil([&] { return bubbleHolding(*w, reply) != nullptr; }, 90000)) << seen();
        // Her own words' menu: a reply and a copy; the console, on no phone
        // of its own, offers no edit and no delete. Escape closes it.
        const QStringList offered = menuOf(*w, hello);
        EXPECT_TRUE(offered.contains(QStringLiteral("Reply")) && offered.contains(QStringLiteral("Copy text")))
            << offered.join(u',').toStdString();
        EXPECT_FALSE(offered.contains(QStringLiteral("Edit")) || offered.contains(QStringLiteral("Delete message")))
            << offered.join(u',').toStdString();
        picture(*w, QStringLiteral("talk"));
        // Nothing on screen says so: the friend list reaches the account's
        // backup within seconds of a start, before ana's console quits.
        EXPECT_TRUE(pumpUntil([&] { return sealed() != sealedBefore; }, 30000));
        EXPECT_TRUE(waitDone(QStringLiteral("talked")));
    } else {
        // ben waits for ana's words before he writes, which fixes the order for both: hello,
        // answer, reaction, reply.
        ASSERT_TRUE(pumpUntil([&] { return bubbleWith(*w, hello) != nullptr; }, 90000)) << seen();
        ASSERT_TRUE(say(answer)) << seen();
        EXPECT_TRUE(delivered(answer)) << seen();
        // A reaction on ana's words, then a reply to them, from the message's menu.
        ASSERT_TRUE(fromMenuOf(*w, hello, QStringLiteral("React 👍"))) << seen();
        // Waits until the reaction shows before the message's menu is opened again for the reply.
        EXPECT_TRUE(pumpUntil(
            [&] {
                auto *row = static_cast<quorvel::conversation::bubbles::BubbleRow *>(bubbleWith(*w, hello));
                return row && row->reactionsText().contains(QStringLiteral("👍"));
            },
            30000))
            << seen();
        ASSERT_TRUE(fromMenuOf(*w, hello, QStringLiteral("Reply"))) << seen();
        ASSERT_TRUE(say(reply)) << seen();
        EXPECT_TRUE(pumpUntil(
            [&] {
                auto *row = static_cast<quorvel::conversation::bubbles::BubbleRow *>(bubbleHolding(*w, reply));
                return row && (row->input().message.state == u"delivered" || row->input().message.state == u"read");
            },
            60000))
            << seen();
        picture(*w, QStringLiteral("talk"));
        // Comes after the wait for delivery, so ana doesn't quit before the reply has reached her.
        // Failed EXPECTs still get here, but a failed ASSERT returns earlier, and then ana's
        // waitDone runs into its limit.
        sayDone(QStringLiteral("talked"));
    }
}

// The first widget shown whose name starts so.
template <typename T = QWidget>
T *shownStarting(QWidget &in, const QString &prefix) {
    // For names that end in something the walk can't know beforehand, such as "new-circle-friend-"
    // and what follows it. The first match is returned.
    for (T *w : in.findChildren<T *>())
        if (w->objectName().startsWith(prefix) && w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// Where ben says he is done with a step, for ana's console to wait on
// before it quits (a console that quits early takes what it owes with it).
QString Walker::doneMark(const QString &what) const { return _part.codes + u'.' + what; }

void Walker::sayDone(const QString &what) const {
    // Opening for writing creates the file, and its existence is the whole message. Both consoles
    // have the same codes path, so "codes.txt" with "talked" gives "codes.txt.talked" for both.
    QFile mark(doneMark(what));
    EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
}

bool Walker::waitDone(const QString &what) const {
    // Marks are not removed here, so a step repeated with the same codes file finds the old mark
    // and returns at once.
    return pumpUntil([&] { return QFileInfo::exists(doneMark(what)); }, 120000);
}

// ana makes a circle with ben in it from the rail's "New"; ben joins from
// the invite in their conversation; the circle shows in ana's console
// sidebar.
void Walker::circle() {
    QWidget *w = openClient();
    ASSERT_NE(w, nullptr);
    const QString name = QStringLiteral("Book club");
    if (_part.who == u"ana") {
        QWidget *plus = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (plus = shown<QWidget>(*w, "rail-new")); }));
        clickOn(plus);
        QWidget *newCircle = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (newCircle = shown<QWidget>(*w, "new-menu-circle")); }));
        clickOn(newCircle);
        quorvel::NewCircleScreen *form = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (auto *f : w->findChildren<quorvel::NewCircleScreen *>())
                if (f->isVisible())
                    form = f;
            // The form alone is not enough: its friend rows may come later, so at least one has to
            // be shown.
            return form && shownStarting(*form, QStringLiteral("new-circle-friend-"));
        }));
        typeInto(form->nameField()->lineEdit(), name);
        // The form makes its rows again for the name: press the ones it shows then.
        ASSERT_TRUE(pumpUntil([&] {
            auto *heading = shown<QLabel>(*form, QStringLiteral("new-circle-heading"));
            return heading && heading->text() == name;
        }));
        // Looked up only after the heading shows the name, since a row found earlier may have been
        // replaced. It takes the first friend, whoever that is, and so relies on ben being ana's
        // only one.
        QWidget *friendRow = shownStarting(*form, QStringLiteral("new-circle-friend-"));
        ASSERT_NE(friendRow, nullptr);
        auto *toggle = friendRow->findChild<brisomar::BrisomarSwitch *>();
        ASSERT_NE(toggle, nullptr);
        clickOn(toggle);
        EXPECT_TRUE(toggle->value());
        auto *make = form->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-make"));
        ASSERT_TRUE(make && make->pressable());
        clickOn(make->pressable());
        // The console's sidebar shows it, under its name.
        AdminHome *home = root()->home();
        EXPECT_TRUE(pumpUntil(
            [&] {
                // Row and label are found anew on each poll, as the sidebar may make its rows
                // again while the circle arrives.
                QWidget *row = shownStarting(*home, QStringLiteral("admin-place-circle-"));
                auto *label = row ? row->findChild<AdminText *>(QStringLiteral("admin-place-label")) : nullptr;
                return label && label->text() == name;
            },
            60000));
        picture(_window, QStringLiteral("circle-console"));
        // Open until ben has joined, as the maker's console would be.
        EXPECT_TRUE(waitDone(QStringLiteral("joined")));
    } else {
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = shown<QWidget>(*w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (person = shown<QWidget>(*w, QStringLiteral("person-@ana"))); }, 30000));
        clickOn(person);
        quorvel::circle_invite_card::CircleInviteButton *join = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                // The longer limit leaves ana time to open the client, fill in the form and make
                // the circle before the invite can appear here.
                return (join = shownStarting<quorvel::circle_invite_card::CircleInviteButton>(
                            *w, QStringLiteral("circle-invite-join-")));
            },
            120000));
        picture(*w, QStringLiteral("circle-invite"));
        clickOn(join->press());
        // The window takes the circle's name as its title once ben is in it, so this stands for
        // having joined. The mark follows it, and ana's console stays open until then.
        EXPECT_TRUE(pumpUntil([&] { return w->windowTitle() == name; }, 60000)) << w->windowTitle().toStdString();
        picture(*w, QStringLiteral("circle-joined"));
        sayDone(QStringLiteral("joined"));
    }
}

// A fresh home signed in to the account: the friend made on the first
// home is in Contacts, brought by the account's backup.
void Walker::freshHome() {
    QWidget *w = openClient();
    // Nothing in this step signs in. A home that isn't signed in never shows the admin home, so
    // openClient gives null and the step fails here.
    ASSERT_NE(w, nullptr);
    QWidget *contacts = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (contacts = shown<QWidget>(*w, "rail-contacts")); }));
    clickOn(contacts);
    const QString friendRow = QStringLiteral("person-@") + otherName();
    EXPECT_TRUE(pumpUntil([&] { return shown<QWidget>(*w, friendRow) != nullptr; }, 30000));
}

// The window as it is, when pictures are asked for (STELVANE_GALLERY_OUT).
void Walker::picture(QWidget &w, const QString &what) const {
    const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
    // For "talk" and ana this writes tryout-talk-ana.png in that folder. The result of save() is
    // not looked at, so a picture that can't be written doesn't fail the walk.
    if (!out.isEmpty())
        w.grab().save(QStringLiteral("%1/tryout-%2-%3.png").arg(out, what, _part.who));
}

QWidget *Walker::client() const {
    // The client is known by its "shell-rail" child. The console's own window is ruled out, and so
    // are popups and other windows without a rail.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
            return top;
    return nullptr;
}

} // namespace stelvane::admin::tryout_walk
