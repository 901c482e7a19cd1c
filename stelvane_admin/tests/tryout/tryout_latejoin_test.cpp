// A third newcomer joins a circle late, on the try-out network, through the
// screens only: ana and ben talk in Book club's General and quit; the
// network is started again; cal signs in, becomes ana's friend, is invited
// from the circle's menu, joins from the invite card while ana and ben are
// back in General, and reads both others' words there.
//
// The walk's own sign-in, friends and circle steps come first; then each
// console runs TryoutLateJoinConsole with its part of the later steps.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/client_core.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;
namespace hs = quorvel::hangout_screen;

template <typename T = QWidget>
T *lateShown(QWidget &in, const QString &name) {
    // Width is checked beside visibility because a widget not yet laid out can be visible and
    // still have no place to click.
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// For names that end in an id this test doesn't know, such as those beginning with "rail-circle-".
// The first match wins, so the run counts on a single circle in the rail.
template <typename T = QWidget>
T *lateShownStarting(QWidget &in, const QString &prefix) {
    // findChildren matches whole names, so all children of the type are fetched and the prefix is
    // checked here.
    for (T *w : in.findChildren<T *>())
        if (w->objectName().startsWith(prefix) && w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// Has to be the name the walk's circle step gives its circle; cal's join is recognised by the
// window title becoming exactly this.
const QString kLateCircle = QStringLiteral("Book club");
// The two lines are how messages are recognised later: has, rowShown and benAs compare the whole
// text. They must therefore differ from each other and arrive as typed.
const QString kAnaWords = QStringLiteral("ana opens the book club in General");
const QString kBenWords = QStringLiteral("ben has read the first chapter");

// Without spaces, as the network prints the numbers in the codes file. Whoever is neither ana nor
// ben gets the third number, so another newcomer would need a line here.
QString lateNumber(const QString &who) {
    if (who == u"ana")
        return QStringLiteral("+15550100");
    if (who == u"ben")
        return QStringLiteral("+15550101");
    return QStringLiteral("+15550102");
}

// One of these lives in each console process. Consoles of the same step wait for each other
// through mark files: cal leaves "befriended", "invited" and "read", and ana leaves "talked". A
// mark tells the waiting side that it may stop pressing or may close, so moving one changes how
// long another console stays open.
class LateJoinHands {
public:
    // Window and flag are references and must outlive this object; signIn watches the flag for a
    // change made after construction.
    LateJoinHands(Walker::Part part, QWidget &window, const bool &restartAsked)
        : _part(std::move(part)), _window(window), _restartAsked(restartAsked) {}

    // The step alone picks the method. Inside friends, talk and join the name then picks the side,
    // so consoles of one step run the same method.
    void run() {
        if (_part.step == u"late-sign-in")
            signIn();
        else if (_part.step == u"late-friends")
            friends();
        else if (_part.step == u"late-talk")
            talk();
        else if (_part.step == u"late-join")
            join();
        else
            FAIL() << "no step " << _part.step.toStdString();
    }

private:
    // The welcome's "Sign in with your phone", the printed code, as the
    // walk's first two did.
    void signIn() {
        ASSERT_TRUE(pumpUntil([&] { return root() && root()->welcome(); }, 60000));
        quorvel::PairButton *phone = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (phone = lateShown<quorvel::PairButton>(_window, "admin-sign-in-phone")); }));
        clickOn(phone);
        quorvel::SignInScreen *page = nullptr;
        ASSERT_TRUE(
            pumpUntil([&] { return (page = lateShown<quorvel::SignInScreen>(_window, "admin-sign-in-phone-page")); }));
        auto *numberField = page->findChild<QLineEdit *>(QStringLiteral("sign-in-number"));
        auto *go = page->findChild<quorvel::PairButton *>(QStringLiteral("sign-in-go"));
        ASSERT_TRUE(page->usernameField() && numberField && go);
        typeInto(page->usernameField(), _part.who);
        typeInto(numberField, QStringLiteral("+1 555 0102"));
        // Taken before the first press, so that a code printed right after it counts as new.
        const int before = codesFor();
        QLineEdit *code = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                // Idle with the code field showing is the end. Idle without it means that the
                // request hasn't gone through, and the button is pressed again; a busy page is
                // just waited for.
                if (!page->busy() && (code = lateShown<QLineEdit>(*page, "sign-in-code")))
                    return true;
                if (!page->busy())
                    clickOn(go);
                return pumpUntil([&] { return !page->busy() && lateShown<QLineEdit>(*page, "sign-in-code"); }, 5000);
            },
            90000))
            << page->problem().toStdString();
        // The inner wait can end the loop without setting the pointer, so the field is fetched
        // again.
        code = lateShown<QLineEdit>(*page, "sign-in-code");
        ASSERT_NE(code, nullptr);
        QString printed;
        // codeAfter stays empty until the file holds more codes for this number than before, so an
        // older code is not typed by mistake.
        ASSERT_TRUE(pumpUntil([&] { return !(printed = codeAfter(before)).isEmpty(); }, 60000));
        typeInto(code, printed);
        clickOn(go);
        ASSERT_TRUE(pumpUntil([&] { return _restartAsked; }, 120000)) << page->problem().toStdString();
    }

    // Contacts, "Add a friend": ana asks cal, cal accepts.
    void friends() {
        QWidget *w = openClient();
        ASSERT_NE(w, nullptr);
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = lateShown(*w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *add = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (add = lateShown(*w, "add-friend")); }));
        clickOn(add);
        brisomar::BrisomarFieldCore *find = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (find = lateShown<brisomar::BrisomarFieldCore>(*w, "find-friend-field")); }));
        const auto status = [&] {
            QLabel *s = lateShown<QLabel>(*w, "found-status");
            return s ? s->text() : QString();
        };
        // ana asks first, so she waits to find cal as a plain user; cal waits until ana's request
        // shows beside her name.
        const QString other = _part.who == u"ana" ? QStringLiteral("cal") : QStringLiteral("ana");
        const QString shows = _part.who == u"ana" ? QStringLiteral("On Stelvane") : QStringLiteral("Asked to be your friend");
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (status() == shows)
                    return true;
                // Typed again on each round: cal's search may come before ana's request has
                // reached the network, and then shows a different status.
                typeInto(find->lineEdit(), other);
                return pumpUntil([&] { return status() == shows; }, 5000);
            },
            90000))
            << status().toStdString();
        clickOn(lateShown(*w, "add-found"));
        // The press asks on ana's side and accepts on cal's, and both end at this sentence. EXPECT
        // lets cal go on to leave the mark even when it doesn't come, so ana isn't held up for the
        // full wait.
        EXPECT_TRUE(pumpUntil([&] { return status() == u"Friends already"; }, 120000)) << status().toStdString();
        if (_part.who == u"ana")
            EXPECT_TRUE(waitMark(QStringLiteral("befriended")));
        else
            leaveMark(QStringLiteral("befriended"));
    }

    // ana and ben in Book club's General, each saying a line and reading
    // the other's.
    void talk() {
        QWidget *w = openClient();
        ASSERT_NE(w, nullptr);
        hs::HangoutChat *chat = openGeneral(*w);
        ASSERT_NE(chat, nullptr);
        // The turns are fixed: ana writes, ben answers once her line is drawn on his screen, and
        // ana leaves the mark after looking for his answer. ben closes last, because his console
        // has to be up while his words travel to hers.
        if (_part.who == u"ana") {
            ASSERT_TRUE(say(*chat, kAnaWords));
            EXPECT_TRUE(pumpUntil([&] { return rowShown(*w, *chat, kBenWords); }, 90000)) << seen(*chat);
            picture(*w, QStringLiteral("general"));
            leaveMark(QStringLiteral("talked"));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return rowShown(*w, *chat, kAnaWords); }, 90000)) << seen(*chat);
            ASSERT_TRUE(say(*chat, kBenWords));
            // Open until ana has it, as a friend still talking would be.
            EXPECT_TRUE(waitMark(QStringLiteral("talked")));
        }
    }

    // ana invites cal from the circle's menu; cal joins from the card in
    // their conversation and opens General.
    void join() {
        QWidget *w = openClient();
        ASSERT_NE(w, nullptr);
        // ben opens General and stays there. He and ana hold the earlier words, so neither may
        // close before cal has read them.
        if (_part.who == u"ben") {
            // In General while cal comes, as a friend still talking would be.
            ASSERT_NE(openGeneral(*w), nullptr);
            EXPECT_TRUE(waitMark(QStringLiteral("read")));
            return;
        }
        if (_part.who == u"ana") {
            QWidget *railCircle = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (railCircle = lateShownStarting(*w, QStringLiteral("rail-circle-"))); }));
            clickOn(railCircle);
            quorvel::CircleTitle *title = nullptr;
            // The loop doesn't stop at the first match, so with several visible titles the last
            // one is taken.
            ASSERT_TRUE(pumpUntil([&] {
                for (auto *t : w->findChildren<quorvel::CircleTitle *>())
                    if (t->isVisible() && t->width() > 0)
                        title = t;
                return title != nullptr;
            }));
            clickOn(title->pressable());
            brisomar::BrisomarPressable *invite = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (invite = sheetRow(*w, QStringLiteral("Invite people"))); }));
            clickOn(invite);
            brisomar::BrisomarPressable *cal = nullptr;
            ASSERT_TRUE(pumpUntil([&] {
                // The rows are named by an id not known here, so the person is picked by the label
                // of the pressable inside the row, which begins with "cal".
                for (auto *row : w->findChildren<QWidget *>())
                    if (row->objectName().startsWith(QStringLiteral("invite-b:")) && row->isVisible())
                        for (auto *p : row->findChildren<brisomar::BrisomarPressable *>())
                            if (p->semanticLabel().startsWith(QStringLiteral("cal")))
                                cal = p;
                return cal != nullptr;
            }));
            clickOn(cal);
            // Sent again a moment later while cal cannot be reached yet, as
            // the sheet's sentence asks, until cal has the card.
            EXPECT_TRUE(pumpUntil(
                [&] {
                    // cal's mark ends the loop, not anything on ana's screen. Each round presses
                    // Send if it is still shown and then gives the card up to 5000 to arrive.
                    if (QFileInfo::exists(markPath(QStringLiteral("invited"))))
                        return true;
                    if (QWidget *send = lateShown(*w, "invite-send"))
                        clickOn(send);
                    return pumpUntil([&] { return QFileInfo::exists(markPath(QStringLiteral("invited"))); }, 5000);
                },
                90000));
            picture(*w, QStringLiteral("invited"));
            // Open until cal has read General, as the maker's console would be.
            EXPECT_TRUE(waitMark(QStringLiteral("read")));
            return;
        }
        // Both others have returned by now, so the rest is cal's part.
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = lateShown(*w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (person = lateShown(*w, QStringLiteral("person-@ana"))); }, 30000));
        clickOn(person);
        quorvel::circle_invite_card::CircleInviteButton *joinButton = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                return (joinButton = lateShownStarting<quorvel::circle_invite_card::CircleInviteButton>(
                            *w, QStringLiteral("circle-invite-join-")));
            },
            120000));
        // Left before joining: it tells ana that the card has come, and she stops pressing Send.
        leaveMark(QStringLiteral("invited"));
        clickOn(joinButton->press());
        // The window takes the circle's name as its title once cal is in, so this wait tells a
        // finished join from a mere press.
        ASSERT_TRUE(pumpUntil([&] { return w->windowTitle() == kLateCircle; }, 60000)) << w->windowTitle().toStdString();
        hs::HangoutChat *chat = openGeneral(*w);
        ASSERT_NE(chat, nullptr);
        // Both rows have to be drawn in the same look at the chat, not one after the other.
        EXPECT_TRUE(pumpUntil([&] { return rowShown(*w, *chat, kAnaWords) && rowShown(*w, *chat, kBenWords); }, 90000))
            << seen(*chat);
        // ben, no friend of cal's, goes by the name his console says in the
        // room, not as someone unknown.
        const auto benAs = [&] {
            // Goes from the text to the message, and from its sender to the person the room knows.
            // An empty string means that the message or the person isn't there yet, so the wait
            // below goes on.
            for (const quorvel::HangoutMessage &m : chat->room()->messages())
                if (m.text == kBenWords)
                    if (const quorvel::HangoutPerson *p = chat->room()->person(m.from))
                        return p->name;
            return QString();
        };
        EXPECT_TRUE(pumpUntil([&] { return benAs() == u"ben"; }, 60000)) << benAs().toStdString();
        picture(*w, QStringLiteral("general"));
        // Comes last, after the name check and the picture, since ana and ben close their consoles
        // on it.
        leaveMark(QStringLiteral("read"));
    }

    // The circle from the rail, then its General by its row.
    hs::HangoutChat *openGeneral(QWidget &w) {
        // Gives null when the circle or its row doesn't come, and the chat pointer stays null when
        // the chat doesn't; callers assert on the result.
        QWidget *railCircle = nullptr;
        if (!pumpUntil([&] { return (railCircle = lateShownStarting(w, QStringLiteral("rail-circle-"))); }, 60000))
            return nullptr;
        clickOn(railCircle);
        quorvel::CircleSpaceRow *row = nullptr;
        if (!pumpUntil(
                [&] {
                    // Chosen by the space's name in the row's data and not by an object name, so
                    // the walk's circle must have a space called General.
                    for (auto *r : w.findChildren<quorvel::CircleSpaceRow *>())
                        if (r->isVisible() && r->width() > 0 && r->view().space.name == u"General")
                            row = r;
                    return row != nullptr;
                },
                60000))
            return nullptr;
        // The click goes to the pressable inside the row where there is one, otherwise to the row
        // itself.
        QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
        clickOn(press ? press : row);
        hs::HangoutChat *chat = nullptr;
        pumpUntil(
            [&] {
                // The channel's name is checked because another space's chat could be the one on
                // screen. A chat counts once it has both room and composer: say uses the composer
                // without checking it, and benAs does the same with the room.
                for (auto *c : w.findChildren<hs::HangoutChat *>())
                    if (c->isVisible() && c->room() && c->room()->channel().name == u"General" && c->composer())
                        chat = c;
                return chat != nullptr;
            },
            60000);
        return chat;
    }

    // Typed and Enter, again while the relay link is not up yet.
    bool say(hs::HangoutChat &chat, const QString &words) {
        // Needs a chat whose composer exists, as openGeneral's result has.
        QPlainTextEdit *field = chat.composer()->findChild<QPlainTextEdit *>();
        if (!field)
            return false;
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
        // Typed once, outside the loop; what gets repeated is the Return key.
        QTest::keyClicks(field, words);
        return pumpUntil(
            [&] {
                if (has(chat, words))
                    return true;
                // Words gone from the field mean that Return has taken them, so it isn't pressed
                // again and the loop waits for the message to show up in the room. Words still
                // there after 2000 mean that the press had no effect, and the next round repeats
                // it.
                if (field->toPlainText() != words)
                    return false;
                QTest::keyClick(field, Qt::Key_Return);
                return pumpUntil([&] { return has(chat, words); }, 2000);
            },
            60000);
    }
    // Asks the room's list of messages and not the screen; rowShown is the check for what is
    // drawn.
    static bool has(hs::HangoutChat &chat, const QString &words) {
        if (chat.room())
            for (const quorvel::HangoutMessage &m : chat.room()->messages())
                if (m.text == words)
                    return true;
        return false;
    }
    // The message's row stands in the chat and its words are drawn there,
    // standing out from the ground (not while the chat still fades in).
    static bool rowShown(QWidget &w, hs::HangoutChat &chat, const QString &words) {
        if (!chat.room())
            return false;
        // Three things are checked in turn: the message is in the room, its row has a size in this
        // window, and its pixels show something. The first message with these words decides.
        for (const quorvel::HangoutMessage &m : chat.room()->messages())
            if (m.text == words) {
                QWidget *row = chat.rowOf(m.id);
                if (!row || !row->isVisibleTo(&w) || row->width() < 1 || row->height() < 1)
                    return false;
                // The whole window is the source of the grab and the row just the cut-out, so a
                // fade on the chat around the row shows in the pixels. mapTo turns the row's
                // corner into window coordinates.
                const QImage drawn = w.grab(QRect(row->mapTo(&w, QPoint()), row->size())).toImage();
                // The row's top left pixel stands for the ground, so nothing may be drawn in that
                // corner.
                const int ground = QColor(drawn.pixel(0, 0)).lightness();
                int most = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x)
                        most = std::max(most, std::abs(QColor(drawn.pixel(x, y)).lightness() - ground));
                // Lightness runs from 0 to 255, and the distance is taken without its sign, so
                // light and dark looks both work. Ground 30 with letters at 220 gives 190 and
                // passes; the same letters at 90 halfway through a fade give 60, and the caller's
                // wait looks again.
                return most > 100;
            }
        return false;
    }
    // For the messages of failed checks: the texts in the room, joined by " | ", or an empty
    // string without a room.
    static std::string seen(hs::HangoutChat &chat) {
        QStringList out;
        if (chat.room())
            for (const quorvel::HangoutMessage &m : chat.room()->messages())
                out << m.text;
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    // Rows of a visible choice sheet alone are looked at, and the label has to match at its
    // beginning, so a row may say more after it. Null while no sheet is open, which lets callers
    // poll.
    brisomar::BrisomarPressable *sheetRow(QWidget &w, const QString &label) const {
        for (auto *sheet : w.findChildren<quorvel::kit::ChoiceSheet *>())
            if (sheet->isVisible())
                for (auto *row : sheet->rows())
                    if (row->isVisible() && row->width() > 0 && row->semanticLabel().startsWith(label))
                        return row;
        return nullptr;
    }

    // Looked up on each call, so a wait can begin before the root exists.
    AdminRoot *root() const { return _window.findChild<AdminRoot *>(); }
    // Each link may be missing while the console is starting; the answer is then an empty string,
    // which doesn't equal the awaited sentence.
    QString relayState() const {
        AdminHome *h = root() ? root()->home() : nullptr;
        auto *dot = h ? h->findChild<Tooltipish *>(QStringLiteral("admin-relay-state")) : nullptr;
        return dot ? dot->label() : QString();
    }
    // The client's window from the console's sidebar, once the console is
    // on the relay.
    QWidget *openClient() {
        if (!pumpUntil([&] { return root() && root()->home(); }, 60000))
            return nullptr;
        // EXPECT can stand in a method with a return value where ASSERT can't. A relay that
        // doesn't come up is recorded as a failure, and the client is still opened.
        EXPECT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 180000))
            << relayState().toStdString();
        QWidget *open = nullptr;
        if (!pumpUntil([&] { return (open = lateShown(*root()->home(), "admin-open-client")); }))
            return nullptr;
        clickOn(open);
        QWidget *found = nullptr;
        // The console's own window is left out and the rail marks the client. The caller sees a
        // failure as null.
        pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
                    found = top;
            return found != nullptr;
        });
        return found;
    }
    int codesFor() const {
        QFile f(_part.codes);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // Counts the number between " for " and a space, the same piece of the line codeAfter
        // matches, so that its count can be compared with this one.
        return int(QString::fromUtf8(f.readAll()).count(QStringLiteral(" for ") + lateNumber(_part.who) + u' '));
    }
    // The newest code printed for the number, once more than `seen` were.
    QString codeAfter(int seen) const {
        QFile f(_part.codes);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The number is escaped because its plus sign would otherwise be read as a repeat of what
        // stands before it.
        const QRegularExpression line(QStringLiteral("^code ([0-9]{6}) for ") +
                                          QRegularExpression::escape(lateNumber(_part.who)) + u' ',
                                      QRegularExpression::MultilineOption);
        QString code;
        int n = 0;
        for (auto it = line.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
            code = it.next().captured(1);
            ++n;
        }
        // The loop has kept the last code and the total. With one seen before, a file of two gives
        // the second code and a file of one gives an empty string.
        return n > seen ? code : QString();
    }
    // Built on the codes path, which the consoles of a run share: "read" becomes
    // codes.txt.late-read.
    QString markPath(const QString &what) const { return _part.codes + QStringLiteral(".late-") + what; }
    // The file stays empty, as its existence is the message. Marks are not removed during a run,
    // so each name can be used for one event.
    void leaveMark(const QString &what) const {
        QFile mark(markPath(what));
        EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    bool waitMark(const QString &what) const {
        return pumpUntil([&] { return QFileInfo::exists(markPath(what)); }, 300000);
    }
    void picture(QWidget &w, const QString &what) const {
        // Without the variable no picture is saved. With it, cal's last one is named
        // tryout-latejoin-cal-general.png.
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (!out.isEmpty())
            w.grab().save(QStringLiteral("%1/tryout-latejoin-%2-%3.png").arg(out, _part.who, what));
    }

    Walker::Part _part;
    QWidget &_window;
    const bool &_restartAsked;
};

TEST(TryoutLateJoinConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    // Started without a part, as in a plain run of the test program, this has nothing to do and
    // skips.
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutLateJoin with its part of a step";
    runConsolePart(part, true, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(core);
        LateJoinHands hands(part, window, restartAsked);
        hands.run();
    });
}

// The consoles named, each in a process of its own on its home.
std::vector<std::unique_ptr<QProcess>> lateConsoles(const QStringList &who, const QString &step, const QString &hub,
                                                     const QString &codes, const QTemporaryDir &dir) {
    // Names the console test above by suite and name, so the two have to be renamed together.
    return startConsolesOf(who, QStringLiteral("TryoutLateJoinConsole.OneStep"), step, hub, codes, dir);
}

TEST(TryoutLateJoin, AThirdNewcomerJoinsLaterAndReadsBothOthersEarlierWordsInGeneral) {
    // Destroyed after the network declared below it, whose files lie inside.
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    const QString hub = network.hub();
    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends"), QStringLiteral("circle")}, hub, codes, dir);
    if (::testing::Test::HasFailure())
        return;
    // The order carries the test: the talk has to be over before cal has an account, and cal has
    // to be ana's friend before she can pick him in the invite sheet. The names in one step run at
    // the same time.
    const std::pair<const char *, QStringList> later[] = {
        {"late-talk", {QStringLiteral("ana"), QStringLiteral("ben")}},
        {"late-sign-in", {QStringLiteral("cal")}},
        {"late-friends", {QStringLiteral("ana"), QStringLiteral("cal")}},
        {"late-join", {QStringLiteral("ana"), QStringLiteral("ben"), QStringLiteral("cal")}},
    };
    for (const auto &[step, who] : later) {
        // The network is stopped and started again before cal comes, as the
        // walk's offline step does: it keeps nothing of General for later
        // joiners, and ana and ben hand on what they wrote.
        if (QString::fromLatin1(step) == u"late-sign-in") {
            network.stop();
            ASSERT_TRUE(network.start()) << network.said();
            // The address was read once and goes to each later step, so a network that came back
            // on another one would leave them calling the old place.
            ASSERT_EQ(network.hub(), hub);
        }
        auto consoles = lateConsoles(who, QString::fromLatin1(step), hub, codes, dir);
        // Longer than the longest single wait inside a console, the 300000 of waitMark, so a
        // console can report its own missed mark before this gives up.
        ASSERT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 400000)) << step;
        // Each console's whole output, where asked for.
        if (const QString logs = qEnvironmentVariable("STELVANE_TRYOUT_LOGS"); !logs.isEmpty())
            for (size_t i = 0; i < consoles.size(); ++i) {
                // Pairs the console with the name at the same index, so it relies on the consoles
                // coming back in the order of the names. cal's last log is late-join-cal.log.
                QFile f(QStringLiteral("%1/%2-%3.log").arg(logs, QString::fromLatin1(step), who[qsizetype(i)]));
                // peek leaves the output in the process's buffer, so expectPassed below can still
                // read it.
                if (f.open(QIODevice::WriteOnly))
                    f.write(consoles[i]->peek(consoles[i]->bytesAvailable()));
            }
        expectPassed(consoles, QString::fromLatin1(step));
        // A later step needs what this one left behind, so the run ends at the first failure.
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
} // namespace stelvane::admin::tryout_walk
