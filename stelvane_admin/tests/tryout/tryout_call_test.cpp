// A call between two friends on the try-out network, through the screens
// only: ana calls ben from their chat's head, ben's window rings and he
// answers, each hears the other's tone on the other's own sound server,
// and each hangs up. Then ana calls again and ben declines.
//
// The walk's own sign-in and friends steps come first; then each console
// runs TryoutCallConsole with the "call" step.

#include "tryout_walker.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_admin/client_core.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace stelvane::admin::tryout_walk {
namespace {

using stelvane::testing::pumpUntil;

template <typename T>
T *callVisible(QWidget &in, const QString &name) {
    for (T *w : in.findChildren<T *>(name))
        if (w->isVisible() && w->width() > 0)
            return w;
    return nullptr;
}

// Each console's microphone is a steady tone of its own on its own sound
// server; what the call plays there goes to that server's sink.
double toneOf(const QString &who) { return who == u"ana" ? 440 : 660; }
constexpr int kHeardRate = 16000;

QString callMark(const Walker::Part &part, const QString &what) { return part.codes + QStringLiteral(".call-") + what; }

// The sound server's answer to pactl, true when it took the command.
bool pactl(const QString &server, const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), server} + args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A second of what the sink plays, as 16-bit mono samples.
QByteArray secondPlayed(const QString &server) {
    QProcess rec;
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("-s"), server, QStringLiteral("-d"), stelvane::testing::SoundServer::sink + QStringLiteral(".monitor"),
               QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kHeardRate),
               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
    QByteArray got;
    if (!rec.waitForStarted(10000))
        return got;
    pumpUntil(
        [&] {
            got += rec.readAllStandardOutput();
            return got.size() >= 2 * kHeardRate;
        },
        10000);
    rec.kill();
    rec.waitForFinished(5000);
    return got.left(2 * kHeardRate);
}

// The amplitudes (Goertzel, out of 1) of one second at the tone listened
// for, at the listener's own tone and at a frequency between the two, where
// neither tone nor its harmonics lie.
struct Heard {
    double at = 0;
    double own = 0;
    double between = 0;
};
constexpr double kBetween = 550;
Heard heardIn(const QByteArray &pcm, double freq, double ownFreq) {
    const int n = int(pcm.size() / 2);
    Heard h;
    if (n == 0)
        return h;
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const auto amplitude = [&](double f) {
        const double coeff = 2 * std::cos(2 * std::numbers::pi * f / kHeardRate);
        double s1 = 0, s2 = 0;
        for (int i = 0; i < n; ++i) {
            const double s = samples[i] / 32768.0 + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / n;
    };
    h.at = amplitude(freq);
    h.own = amplitude(ownFreq);
    h.between = amplitude(kBetween);
    return h;
}

class CallHands {
public:
    CallHands(Walker::Part part, QWidget &window, ClientCore &core, QString sound)
        : _part(std::move(part)), _window(window), _core(core), _sound(std::move(sound)) {}

    void run() {
        ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 60000));
        ASSERT_TRUE(pumpUntil([&] { return relayState() == u"Connected to the relay"; }, 180000))
            << relayState().toStdString();
        QWidget *open = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (open = callVisible<QWidget>(*home(), "admin-open-client")); }));
        clickOn(open);
        ASSERT_TRUE(pumpUntil([&] { return client() != nullptr; }));
        _client = client();
        openChat();
        if (::testing::Test::HasFatalFailure())
            return;
        if (_part.who == u"ana")
            calls();
        else
            answers();
    }

private:
    QString other() const { return _part.who == u"ana" ? QStringLiteral("ben") : QStringLiteral("ana"); }

    // Contacts, the friend's row: their chat.
    void openChat() {
        QWidget &w = *_client;
        QWidget *contacts = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (contacts = callVisible<QWidget>(w, "rail-contacts")); }));
        clickOn(contacts);
        QWidget *person = nullptr;
        ASSERT_TRUE(
            pumpUntil([&] { return (person = callVisible<QWidget>(w, QStringLiteral("person-@") + other())); }, 30000));
        clickOn(person);
        ASSERT_TRUE(pumpUntil([&] { return callVisible<QPlainTextEdit>(w, "composer-field") != nullptr; }));
    }

    // ana: the chat head's call button; ben answers; each hears the other;
    // she hangs up first. Then she calls again and he declines.
    void calls() {
        QWidget &w = *_client;
        ASSERT_TRUE(waitMark(QStringLiteral("listening")));
        QWidget *call = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (call = callVisible<QWidget>(w, "call-friend")) != nullptr; }));
        clickOn(call);
        // The call's page, with its Leave, while ben's window rings.
        QWidget *leave = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (leave = callVisible<QWidget>(w, "call-leave")) != nullptr; }, 60000))
            << toastOf(w).toStdString();
        ASSERT_TRUE(inCallWithOther()) << toastOf(w).toStdString();
        expectHeard();
        picture(QStringLiteral("in-call"));
        leaveMark(QStringLiteral("heard-ana"));
        ASSERT_TRUE(waitMark(QStringLiteral("heard-ben")));
        // Her hang-up.
        ASSERT_TRUE(pumpUntil([&] { return (leave = callVisible<QWidget>(w, "call-leave")) != nullptr; }));
        clickOn(leave);
        EXPECT_TRUE(pumpUntil([&] { return !_core.voice->liveCall(); }, 30000));
        leaveMark(QStringLiteral("left-ana"));
        ASSERT_TRUE(waitMark(QStringLiteral("left-ben")));

        // Called again, from the chat: ben declines, and she is told.
        openChat();
        ASSERT_TRUE(pumpUntil([&] { return (call = callVisible<QWidget>(w, "call-friend")) != nullptr; }));
        clickOn(call);
        ASSERT_TRUE(waitMark(QStringLiteral("declined")));
        EXPECT_TRUE(pumpUntil([&] { return toastOf(w) == u"ben declined"; }, 60000)) << toastOf(w).toStdString();
        EXPECT_TRUE(pumpUntil([&] { return !_core.voice->liveCall(); }, 30000));
        // Their chat keeps the note of it.
        openChat();
        EXPECT_TRUE(pumpUntil([&] { return shownNote(w, QStringLiteral("Declined · call")); }, 30000)) << texts(w);
        picture(QStringLiteral("declined"));
        leaveMark(QStringLiteral("done"));
    }

    // ben: the ring over his window, Answer; each hears the other; he hangs
    // up once she has. Then her second ring, Decline.
    void answers() {
        QWidget &w = *_client;
        leaveMark(QStringLiteral("listening"));
        QWidget *ring = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (ring = callVisible<QWidget>(w, "call-ring")) != nullptr; }, 60000));
        auto *words = ring->findChild<QLabel *>(QStringLiteral("call-ring-words"));
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->text(), QStringLiteral("ana is calling"));
        picture(QStringLiteral("ringing"));
        ringLooks();
        clickOn(ring->findChild<QWidget *>(QStringLiteral("call-ring-answer")));
        EXPECT_TRUE(pumpUntil([&] { return callVisible<QWidget>(w, "call-ring") == nullptr; }, 10000));
        QWidget *leave = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (leave = callVisible<QWidget>(w, "call-leave")) != nullptr; }, 60000))
            << toastOf(w).toStdString();
        ASSERT_TRUE(inCallWithOther()) << toastOf(w).toStdString();
        expectHeard();
        picture(QStringLiteral("in-call"));
        leaveMark(QStringLiteral("heard-ben"));
        ASSERT_TRUE(waitMark(QStringLiteral("left-ana")));
        // She is gone from the call; then his hang-up.
        EXPECT_TRUE(pumpUntil([&] { return _core.voice->liveCall() && othersInCall() == 0; }, 60000));
        ASSERT_TRUE(pumpUntil([&] { return (leave = callVisible<QWidget>(w, "call-leave")) != nullptr; }));
        clickOn(leave);
        EXPECT_TRUE(pumpUntil([&] { return !_core.voice->liveCall(); }, 30000));
        leaveMark(QStringLiteral("left-ben"));

        ASSERT_TRUE(pumpUntil([&] { return (ring = callVisible<QWidget>(w, "call-ring")) != nullptr; }, 60000));
        clickOn(ring->findChild<QWidget *>(QStringLiteral("call-ring-decline")));
        EXPECT_TRUE(pumpUntil([&] { return callVisible<QWidget>(w, "call-ring") == nullptr; }, 10000));
        EXPECT_FALSE(_core.voice->liveCall());
        leaveMark(QStringLiteral("declined"));
        ASSERT_TRUE(waitMark(QStringLiteral("done")));
    }

    int othersInCall() const {
        const quorvel::VoiceSession *live = _core.voice ? _core.voice->liveCall() : nullptr;
        if (!live)
            return 0;
        const std::optional<QString> me = _core.net->me();
        int n = 0;
        for (const auto &[id, member] : live->members)
            n += !me || id != *me;
        return n;
    }
    bool inCallWithOther() const { return pumpUntil([&] { return othersInCall() > 0; }, 60000); }

    // The other's tone on this console's own sound server, well above its
    // own tone and above what lies between.
    void expectHeard() {
        const double theirs = toneOf(other());
        const double mine = toneOf(_part.who);
        Heard last;
        const bool heard = pumpUntil(
            [&] {
                last = heardIn(secondPlayed(_sound), theirs, mine);
                return last.at > 0.002 && last.at > 8 * last.own && last.at > 8 * last.between;
            },
            90000);
        std::printf("call: %s hears %.0f Hz at %.4f (own %.0f Hz at %.4f, %.0f Hz at %.4f)\n",
                    _part.who.toUtf8().constData(), theirs, last.at, mine, last.own, kBetween, last.between);
        EXPECT_TRUE(heard);
    }

    // A row of the chat, or any words on screen, holding these.
    static bool shownNote(QWidget &w, const QString &words) {
        for (auto *row : w.findChildren<quorvel::conversation::bubbles::BubbleRow *>())
            if (row->input().message.body.contains(words) && row->isVisible() && !row->visibleRegion().isEmpty())
                return true;
        for (auto *label : w.findChildren<QLabel *>())
            if (label->text().contains(words) && label->isVisible() && !label->visibleRegion().isEmpty())
                return true;
        return false;
    }
    // What the window's rows and labels say, for a failure's message.
    static std::string texts(QWidget &w) {
        QStringList out;
        for (auto *row : w.findChildren<quorvel::conversation::bubbles::BubbleRow *>())
            out << row->input().message.body + (row->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    static QString toastOf(QWidget &w) {
        for (auto *provider : w.findChildren<brisomar::BrisomarToastProvider *>())
            if (provider->current())
                return provider->current()->message;
        return {};
    }
    void leaveMark(const QString &what) const {
        QFile mark(callMark(_part, what));
        EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    bool waitMark(const QString &what) const {
        return pumpUntil([&] { return QFileInfo::exists(callMark(_part, what)); }, 240000);
    }
    // The ringing window in each look, through the running client, when
    // pictures are asked for: light and dark, 2x, 150 % text, right to left.
    void ringLooks() {
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        quorvel::AppState *state = _core.state;
        if (out.isEmpty() || !state || !_client)
            return;
        struct Look {
            const char *name;
            const char *theme;
            double ratio;
            int text;
            bool rtl;
        };
        const Look looks[] = {{"light-1x", "light", 1, 100, false},
                              {"dark-2x", "dark", 2, 100, false},
                              {"light-2x-text150", "light", 2, 150, false},
                              {"dark-1x-rtl", "dark", 1, 100, true}};
        QWidget &w = *_client;
        const QString theme = state->theme();
        const int text = state->textPercent();
        for (const Look &look : looks) {
            brisomar::ViewData view;
            view.pixelRatio = look.ratio;
            view.size = QSizeF(w.size());
            brisomar::BrisomarTheme::setViewDataSource([view](const QWidget *) { return view; });
            state->setTheme(QString::fromLatin1(look.theme));
            state->setTextPercent(look.text);
            w.setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            for (int i = 0; i < 4; ++i) {
                stelvane::view::pumpFrames();
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            QImage shot(w.size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(look.ratio);
            shot.fill(Qt::black);
            w.render(&shot);
            stelvane::testing::saveShot(shot, QStringLiteral("tryout-call-ringing-%1").arg(QString::fromLatin1(look.name)), &w);
        }
        brisomar::BrisomarTheme::setViewDataSource({});
        state->setTheme(theme);
        state->setTextPercent(text);
        w.setLayoutDirection(Qt::LeftToRight);
    }
    void picture(const QString &what) const {
        const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT");
        if (out.isEmpty() || !_client)
            return;
        // Pages that slide in have come to rest.
        rest::awaitRest(_client, what);
        stelvane::testing::saveShot(_client->grab().toImage(), QStringLiteral("tryout-call-%1-%2").arg(what, _part.who), _client);
    }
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

    Walker::Part _part;
    QWidget &_window;
    ClientCore &_core;
    QString _sound;
    QPointer<QWidget> _client;
};

TEST(TryoutCallConsole, OneStep) {
    const Walker::Part part = Walker::Part::fromEnvironment();
    if (part.who.isEmpty())
        GTEST_SKIP() << "run by TryoutCall with its part of the step";
    // The console's own sound server: its microphone a tone, its speaker a
    // sink the test listens to; call links on loopback only.
    stelvane::testing::SoundServer sound;
    const QString server = sound.start();
    ASSERT_FALSE(server.isEmpty()) << sound.why().toStdString();
    ASSERT_TRUE(pactl(server, {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                               QStringLiteral("source_name=tone"), QStringLiteral("rate=48000"),
                               QStringLiteral("frequency=%1").arg(toneOf(part.who))}));
    ASSERT_TRUE(pactl(server, {QStringLiteral("set-default-source"), QStringLiteral("tone")}));
    ASSERT_TRUE(pactl(server, {QStringLiteral("set-default-sink"), stelvane::testing::SoundServer::sink}));
    stelvane::testing::EnvScope pulse("PULSE_SERVER", server.toUtf8());
    stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    runConsolePart(part, false, [&](QWidget &window, ClientCore &core, bool &restartAsked) {
        Q_UNUSED(restartAsked);
        CallHands hands(part, window, core, server);
        hands.run();
    });
}

TEST(TryoutCall, FriendsCallAnswerHearEachOtherAndHangUpThenADecline) {
    QTemporaryDir dir;
    const QString codes = dir.filePath(QStringLiteral("codes.txt"));
    TryoutNetworkRun network(dir.filePath(QStringLiteral("network")), codes);
    ASSERT_TRUE(network.start()) << network.said();
    const QString hub = network.hub();
    walkSteps({QStringLiteral("sign-in"), QStringLiteral("friends")}, hub, codes, dir);
    if (::testing::Test::HasFailure())
        return;
    const QString step = QStringLiteral("call");
    auto consoles = startConsoles(QStringLiteral("TryoutCallConsole.OneStep"), step, hub, codes, dir);
    EXPECT_TRUE(pumpUntil([&] { return allEnded(consoles); }, 600000));
    expectPassed(consoles, step);
}

} // namespace
} // namespace stelvane::admin::tryout_walk
