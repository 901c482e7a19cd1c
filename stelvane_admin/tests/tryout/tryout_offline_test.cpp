// The try-out network stopped while two friends talk: both consoles say they
// are offline, what ana types meanwhile is kept and marked, the network comes
// back on its folder (the accounts are still there), the consoles reach it by
// themselves and ben gets the words.
//
// The walk's own sign-in and friends steps come first; then each console runs
// TryoutOfflineConsole with the "offline" step while the test stops and
// starts the network between the marks the consoles leave.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;
using quorvel::conversation::bubbles::BubbleRow;

// Shown and laid out, as a user could press it.
template <typename T>
T *visibleNamed(QWidget &in, const QString &name) {
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// Where one console leaves a mark for the test, and the test for it.
QString offlineMark(const Walker::Part &part, const QString &what) { return part.codes + QStringLiteral(".off-") + what; }

void leaveMark(const Walker::Part &part, const QString &what) {
    QFile mark(offlineMark(part, what));
    EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
}

bool markLeft(const Walker::Part &part, const QString &what, int limitMs) {
    return pumpUntil([&] { return QFileInfo::exists(offlineMark(part, what)); }, limitMs);
}

// One console's part of the "offline" step.
class OfflineHands {
public:
    OfflineHands(Walker::Part part, QWidget &window) : _part(std::move(part)), _window(window) {}

    void run() {
        ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 60000));
        ASSERT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 180000))
            << relayState().toStdString();
        QWidget *open = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (open = visibleNamed<QWidget>(*home(), "admin-open-client")); }));
        clickOn(open);
        ASSERT_TRUE(pumpUntil([&] { return client() != nullptr; }));
        QWidget *w = client();
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = visibleNamed<QWidget>(*w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        const QString other = _part.who == u"ana" ? QStringLiteral("ben") : QStringLiteral("ana");
        ASSERT_TRUE(pumpUntil([&] { return (person = visibleNamed<QWidget>(*w, QStringLiteral("person-@") + other)); },
                              30000));
        clickOn(person);
        QPlainTextEdit *field = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (field = visibleNamed<QPlainTextEdit>(*w, "composer-field")); }));
        leaveMark(_part, QStringLiteral("ready-") + _part.who);

        // The test stops the network: the console's card says so, and the
        // open chat says it in words over its top.
        EXPECT_TRUE(pumpUntil([&] { return relayState() == u"Not connected"; }, 120000)) << relayState().toStdString();
        EXPECT_TRUE(pumpUntil(
            [&] {
                auto *pill = visibleNamed<quorvel::ConnectingPill>(*w, QStringLiteral("relay-wait-pill"));
                return pill && pill->wait() && pill->wait()->stage == u"Not connected";
            },
            60000))
            << "the chat says nothing of the lost relay";
        const QString words = QStringLiteral("typed while the network was down");
        if (_part.who == u"ana") {
            QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
            QTest::keyClicks(field, words);
            QTest::keyClick(field, Qt::Key_Return);
            // Kept and marked: in the field again with the reason said, or
            // on screen as not sent yet.
            const bool kept = pumpUntil(
                [&] {
                    if (field->toPlainText() == words && !toasts(*w).isEmpty())
                        return true;
                    auto *row = bubble(*w, words);
                    return row && row->input().message.state != u"delivered" &&
                           row->input().message.state != u"read";
                },
                20000);
            std::printf("offline: field \"%s\" toasts \"%s\" rows %s\n", field->toPlainText().toUtf8().constData(),
                        toasts(*w).join(QStringLiteral(" | ")).toUtf8().constData(), rows(*w).c_str());
            EXPECT_TRUE(kept) << rows(*w);
            picture(*w, QStringLiteral("offline"));
            picture(_window, QStringLiteral("offline-console"));
            leaveMark(_part, QStringLiteral("typed"));
        }
        // The network is back: both consoles reach it by themselves.
        EXPECT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 240000))
            << relayState().toStdString();
        if (_part.who == u"ana") {
            // What was kept goes: the words kept in the field are sent as
            // the user sends them; the bubble stands as sent, no longer
            // refused.
            QElapsedTimer since;
            since.start();
            const auto gone = [&] {
                auto *row = bubble(*w, words);
                return row && (row->input().message.state == u"sent" || row->input().message.state == u"delivered" ||
                               row->input().message.state == u"read");
            };
            const bool went = pumpUntil(
                [&] {
                    if (field->toPlainText() == words && !bubble(*w, words))
                        QTest::keyClick(field, Qt::Key_Return);
                    return gone();
                },
                240000);
            std::printf("offline: sent %d after %lld ms\n", int(went), since.elapsed());
            EXPECT_TRUE(went) << rows(*w) << " field: " << field->toPlainText().toStdString();
            EXPECT_TRUE(field->toPlainText().isEmpty());
            // ben has them on his screen.
            EXPECT_TRUE(markLeft(_part, QStringLiteral("got"), 300000));
            // ben's console acknowledged them: the row shows the double tick.
            const bool ticked = pumpUntil(
                [&] {
                    auto *row = bubble(*w, words);
                    return row && (row->input().message.state == u"delivered" || row->input().message.state == u"read");
                },
                60000);
            picture(*w, QStringLiteral("back"));
            auto *row = bubble(*w, words);
            std::printf("offline: ana's row %s after %lld ms\n",
                        row ? row->input().message.state.toUtf8().constData() : "gone", since.elapsed());
            EXPECT_TRUE(ticked) << rows(*w);
        } else {
            QElapsedTimer since;
            since.start();
            EXPECT_TRUE(pumpUntil([&] { return bubble(*w, words) != nullptr; }, 300000)) << rows(*w);
            std::printf("offline: ben got it after %lld ms\n", since.elapsed());
            picture(*w, QStringLiteral("back"));
            leaveMark(_part, QStringLiteral("got"));
        }
    }

private:
    AdminHome *home() const {
        auto *root = _window.findChild<AdminRoot *>();
        return root ? root->home() : nullptr;
    }
    QString relayState() const {
        AdminHome *h = home();
        auto *dot = h ? h->findChild<Tooltipish *>(QStringLiteral("admin-relay-state")) : nullptr;
        return dot ? dot->label() : QString();
    }
    QWidget *client() const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != &_window && top->isVisible() && top->findChild<QWidget *>(QStringLiteral("shell-rail")))
                return top;
        return nullptr;
    }
    static BubbleRow *bubble(QWidget &w, const QString &words) {
        for (auto *row : w.findChildren<BubbleRow *>())
            if (row->input().message.body == words && row->isVisibleTo(&w) && row->width() > 0)
                return row;
        return nullptr;
    }
    static QStringList toasts(QWidget &w) {
        QStringList out;
        for (auto *l : w.findChildren<QLabel *>())
            if (l->isVisibleTo(&w) && l->text().startsWith(QStringLiteral("Couldn't send")))
                out << l->text();
        return out;
    }
    static std::string rows(QWidget &w) {
        QStringList out;
        for (auto *row : w.findChildren<BubbleRow *>())
            out << row->input().message.body + QStringLiteral(" [") + row->input().message.state + u']';
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    void picture(QWidget &w, const QString &what) const {
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (!out.isEmpty())
            w.grab().save(QStringLiteral("%1/tryout-%2-%3.png").arg(out, what, _part.who));
    }

    Walker::Part _part;
    QWidget &_window;
};

TEST(TryoutOfflineConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutOffline with its part of the step";
    runConsolePart(part, false, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(core);
        Q_UNUSED(restartAsked);
        OfflineHands hands(part, window);
        hands.run();
    });
}

TEST(TryoutOffline, TheNetworkStopsMidWayAndTheConsolesComeBackWithWhatWasTyped) {
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    const QString hub = network.hub();

    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends")}, hub, codes, dir);
    if (::testing::Test::HasFailure())
        return;

    const QString step = QStringLiteral("offline");
    auto consoles = startConsoles(QStringLiteral("TryoutOfflineConsole.OneStep"), step, hub, codes, dir);
    const Walker::Part marks{QString(), step, hub, codes, QString()};
    const auto alive = [&] { return !allEnded(consoles); };
    const auto ready = [&] {
        return QFileInfo::exists(offlineMark(marks, QStringLiteral("ready-ana"))) &&
               QFileInfo::exists(offlineMark(marks, QStringLiteral("ready-ben")));
    };
    EXPECT_TRUE(pumpUntil([&] { return ready() || !alive(); }, 400000));
    network.stop();
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(offlineMark(marks, QStringLiteral("typed"))) || !alive(); },
                          300000));
    // Started again on the same folder: the same port, the same accounts.
    EXPECT_TRUE(network.start()) << network.said();
    EXPECT_EQ(network.hub(), hub);
    EXPECT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 600000));
    expectPassed(consoles, step);
}

} // namespace
} // namespace stelvane::admin::tryout_walk
