// The people of one call on loopback, each a process of its own, against a
// plain webrtcbin mesh of as many processes in the same run, for 2, 4 and 8
// people: the CPU (utime + stime from /proc) and memory (resident set) of a
// person, side by side.
//
// A person of the call is the client's call stack as the app runs it: its
// own relay link (the project's relay, on loopback, in this process), the
// spaces service, the sealed room and the voice session with its media,
// a test tone for a microphone and silent playback. With its window (the
// default), the person also runs the client's window as the console opens
// it, shown at 1280 × 800 on the platform in QT_QPA_PLATFORM (offscreen
// when unset), on the space's page with "Join voice" pressed and the call
// on screen; without it, the call stack alone. A person of the plain mesh
// holds one pipeline per link, each with an encoder of its own (10 ms Opus
// frames at 510 kb/s with in-band correction) and plain decoding.
//
//   bench_call_people                      # 2, 4 and 8 people, 10 s each
//   STELVANE_BENCH_PEOPLE=4 STELVANE_BENCH_SECONDS=20 bench_call_people
//   STELVANE_BENCH_CALL=window bench_call_people   # or "bare": one of the two
//   STELVANE_BENCH_PAINTS=1 …              # each windowed person's paints a
//                                          # second by class, on stderr, and
//   STELVANE_BENCH_SHOTS=dir …             # its window's picture at the end
//
// Goal: a person of the call within 1.1× the plain mesh's CPU and 2× its
// memory.

#include "bench/common/plain_webrtc.h"
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/gst/peer_connection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvel;

bool turnUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void sleepLoop(int ms)
{
    QEventLoop idle;
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
}

std::mutex g_sayLock;

// A line to the bench that started this person.
void say(const QByteArray &line)
{
    std::lock_guard guard(g_sayLock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Lines from the bench, each handed to the event loop; its end quits.
void readLines(std::function<void(QByteArray)> take)
{
    std::thread([take = std::move(take)] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QByteArray bytes = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(qApp, [take, bytes] { take(bytes); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }).detach();
}

// ---- A person of the call.

// Not a lambda: its captures would go with the closure before the join ends.
QCoro::Task<void> joinCall(Voice *voice, VoiceChannel space, bool *joined)
{
    co_await voice->join(std::move(space));
    *joined = true;
}

// The first shown widget of type T named name in window; none while none is.
template <typename T>
T *shownIn(QWidget *window, const QString &name = {})
{
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisible() && !w->visibleRegion().isEmpty())
            return w;
    return nullptr;
}

// Paints by class over the measured seconds, for STELVANE_BENCH_PAINTS.
struct PaintCount : QObject {
    std::map<QByteArray, int> byClass;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++byClass[o->metaObject()->className()];
        return false;
    }
};

int runClient(const QString &url, const QByteArray &spaceJson, int index, int people, bool windowed)
{
    call_testing::ToneDevicesScope tones;
    stelvane::voice::gst::PeerConnection::setPlaybackSinks({QStringLiteral("fakesink"), QStringLiteral("fakesink")});
    spaces_testing::SpacesPrefsScope phone;
    call_testing::LiveCallApp app(QStringLiteral("P%1").arg(index), tones.devices);
    app.net.connect(url);
    if (!app.net.carrier || !app.net.carrier->signedIn()) {
        std::fprintf(stderr, "person %d: no relay link\n", index);
        return 1;
    }
    const std::optional<stelvane::Json> json = stelvane::parseJson(spaceJson);
    std::optional<VoiceChannel> space = json ? VoiceChannel::fromJson(*json) : std::nullopt;
    if (!space) {
        std::fprintf(stderr, "person %d: no space\n", index);
        return 1;
    }
    // The space among this person's spaces, as an invitation to it left it.
    app.settings.set(QStringLiteral("voice_channels"), QStringLiteral("[%1]").arg(QString::fromUtf8(spaceJson)));
    Voice &voice = app.start();
    quorvel::shell::Keys keys;
    std::unique_ptr<stelvane::admin::ClientHost> host;
    QPointer<QWidget> window;
    // The window's picture, for STELVANE_BENCH_SHOTS.
    const auto shot = [&](const QString &what) {
        const QString shots = qEnvironmentVariable("STELVANE_BENCH_SHOTS");
        if (window && !shots.isEmpty())
            window->grab().save(QStringLiteral("%1/person-%2-of-%3%4.png").arg(shots).arg(index).arg(people).arg(what));
    };
    PaintCount paints;
    QElapsedTimer counting;
    // "count" starts the paint count; "paints" says it, a second.
    readLines([&](QByteArray line) {
        if (line == "count") {
            paints.byClass.clear();
            counting.start();
        } else if (line == "paints" && counting.isValid()) {
            const double seconds = double(counting.elapsed()) / 1000.0;
            std::vector<std::pair<int, QByteArray>> most;
            for (const auto &[name, n] : paints.byClass)
                most.emplace_back(n, name);
            std::sort(most.rbegin(), most.rend());
            QByteArray said = "person " + QByteArray::number(index) + " paints a second:";
            for (const auto &[n, name] : most)
                said += ' ' + name + '=' + QByteArray::number(double(n) / seconds, 'f', 1);
            std::fprintf(stderr, "%s\n", said.constData());
            shot(QString());
        }
    });

    // The client's window as the console opens it, on this person's
    // settings and spaces service.
    if (windowed) {
        quorvel::settings_screens::SettingsServices settings;
        settings.state = &app.settings;
        settings.keys = &keys;
        stelvane::admin::ClientServices services;
        services.voice = &voice;
        host = std::make_unique<stelvane::admin::ClientHost>(settings, nullptr, services);
        host->useVoice(&voice);
        // The space pages, as start-up hands them over.
        quorvel::hangout_screen::SpaceServices spaces;
        spaces.voice = &voice;
        spaces.settings = &app.settings;
        spaces.sidePane = stelvane::admin::startup::shellSidePane();
        host->useBlends(spaces, {}, {});
        window = host->open();
        window->resize(1280, 800);
        if (!turnUntil([&] { return window && window->isVisible() && host->shell(); }, 60000)) {
            std::fprintf(stderr, "person %d: the window did not open\n", index);
            return 1;
        }
        if (qEnvironmentVariableIsSet("STELVANE_BENCH_PAINTS"))
            qApp->installEventFilter(&paints);
    }

    bool joined = false;
    std::optional<QCoro::Task<void>> joining;
    if (windowed) {
        // The space's page, as its row in the list opens it, and its
        // "Join voice" pressed.
        voice.view(*space);
        host->shell()->go(QStringLiteral("voice"));
        QWidget *join = nullptr;
        if (!turnUntil([&] { return (join = shownIn<QWidget>(window, QStringLiteral("join-voice"))) != nullptr; }, 60000)) {
            std::fprintf(stderr, "person %d: no \"Join voice\" on the space's page\n", index);
            shot(QStringLiteral("-no-join"));
            return 1;
        }
        QTest::mouseClick(join, Qt::LeftButton, {}, join->rect().center());
        QObject::connect(&voice, &Voice::callChanged, &voice, [&] { joined = voice.liveCall() != nullptr; });
        joined = voice.liveCall() != nullptr;
    } else {
        joining.emplace(joinCall(&voice, *space, &joined));
    }
    const auto linked = [&] {
        if (!joined || !voice.media())
            return false;
        int up = 0;
        for (stelvane::voice::PeerLink link : voice.media()->links())
            up += link == stelvane::voice::PeerLink::connected;
        return up == people - 1;
    };
    if (!turnUntil(linked, 180000)) {
        std::fprintf(stderr, "person %d: not linked to everyone\n", index);
        return 1;
    }
    if (windowed && !turnUntil([&] { return shownIn<space_design::TelegramCall>(window) != nullptr; }, 60000)) {
        std::fprintf(stderr, "person %d: the call is not on screen\n", index);
        shot(QStringLiteral("-no-call"));
        return 1;
    }
    say("ready");
    const int code = QCoreApplication::exec();
    qApp->removeEventFilter(&paints);
    return code;
}

// ---- A person of the plain mesh.

struct PlainEnd {
    int person = 0; // the far end's
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
};

using bench_common::plainDescribe;
using bench_common::plainSet;

QByteArray textOf(GstWebRTCSessionDescription *desc)
{
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    QByteArray out(text);
    g_free(text);
    return out.toBase64();
}

GstWebRTCSessionDescription *descriptionOf(const QByteArray &base64, GstWebRTCSDPType type)
{
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new_from_text(QByteArray::fromBase64(base64).constData(), &sdp);
    return gst_webrtc_session_description_new(type, sdp);
}

void plainMake(PlainEnd &end)
{
    const char *description =
        "webrtcbin name=w bundle-policy=max-bundle latency=60 "
        "audiotestsrc is-live=true volume=0.4 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 "
        "! opusenc bitrate=510000 bitrate-type=cbr frame-size=10 inband-fec=true ! rtpopuspay pt=96 "
        "! application/x-rtp,media=audio,encoding-name=OPUS,payload=96 ! w. ";
    GError *error = nullptr;
    end.pipeline = gst_parse_launch(description, &error);
    if (error)
        g_error_free(error);
    end.webrtc = bench_common::plainLoopbackWebrtc(end.pipeline);
    g_signal_connect(end.webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint mline, gchar *c, gpointer data) {
                         say(QByteArrayLiteral("send ") + QByteArray::number(static_cast<PlainEnd *>(data)->person) +
                             " cand " + QByteArray::number(mline) + ' ' + QByteArray(c).toBase64());
                     }), &end);
    g_signal_connect(end.webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer data) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
                             return;
                         GstElement *bin = gst_parse_bin_from_description(
                             "rtpopusdepay ! opusdec plc=true ! audioconvert ! audio/x-raw,format=S16LE ! fakesink sync=true", TRUE,
                             nullptr);
                         gst_bin_add(GST_BIN(static_cast<PlainEnd *>(data)->pipeline), bin);
                         gst_element_sync_state_with_parent(bin);
                         GstPad *sink = gst_element_get_static_pad(bin, "sink");
                         gst_pad_link(pad, sink);
                         gst_object_unref(sink);
                     }), &end);
    gst_element_set_state(end.pipeline, GST_STATE_PLAYING);
}

int runPlain(int index, int people)
{
    gst_init(nullptr, nullptr);
    std::vector<std::unique_ptr<PlainEnd>> ends;
    for (int j = 0; j < people; ++j) {
        if (j == index)
            continue;
        auto end = std::make_unique<PlainEnd>();
        end->person = j;
        plainMake(*end);
        ends.push_back(std::move(end));
    }
    const auto endTo = [&](int person) -> PlainEnd * {
        for (auto &e : ends)
            if (e->person == person)
                return e.get();
        return nullptr;
    };
    // "from <person> <offer|answer|cand> …"
    readLines([&](QByteArray line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 4 || words[0] != "from")
            return;
        PlainEnd *end = endTo(words[1].toInt());
        if (!end)
            return;
        if (words[2] == "offer") {
            GstWebRTCSessionDescription *offer = descriptionOf(words[3], GST_WEBRTC_SDP_TYPE_OFFER);
            plainSet(end->webrtc, "set-remote-description", offer);
            gst_webrtc_session_description_free(offer);
            GstWebRTCSessionDescription *answer = plainDescribe(end->webrtc, "create-answer");
            plainSet(end->webrtc, "set-local-description", answer);
            say(QByteArrayLiteral("send ") + QByteArray::number(end->person) + " answer " + textOf(answer));
            gst_webrtc_session_description_free(answer);
        } else if (words[2] == "answer") {
            GstWebRTCSessionDescription *answer = descriptionOf(words[3], GST_WEBRTC_SDP_TYPE_ANSWER);
            plainSet(end->webrtc, "set-remote-description", answer);
            gst_webrtc_session_description_free(answer);
        } else if (words[2] == "cand" && words.size() >= 5) {
            g_signal_emit_by_name(end->webrtc, "add-ice-candidate", guint(words[3].toUInt()),
                                  QByteArray::fromBase64(words[4]).constData());
        }
    });
    // The lower of each pair offers.
    for (auto &e : ends)
        if (index < e->person) {
            GstWebRTCSessionDescription *offer = plainDescribe(e->webrtc, "create-offer");
            plainSet(e->webrtc, "set-local-description", offer);
            say(QByteArrayLiteral("send ") + QByteArray::number(e->person) + " offer " + textOf(offer));
            gst_webrtc_session_description_free(offer);
        }
    const auto connected = [&] {
        for (auto &e : ends) {
            GstWebRTCPeerConnectionState state{};
            g_object_get(e->webrtc, "connection-state", &state, nullptr);
            if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
                return false;
        }
        return true;
    };
    if (!turnUntil(connected, 180000)) {
        std::fprintf(stderr, "plain person %d: not linked to everyone\n", index);
        return 1;
    }
    say("ready");
    const int code = QCoreApplication::exec();
    for (auto &e : ends) {
        gst_element_set_state(e->pipeline, GST_STATE_NULL);
        gst_object_unref(e->webrtc);
        gst_object_unref(e->pipeline);
    }
    return code;
}

// ---- The bench: starts the people, passes the plain mesh's signalling
// between them, and reads /proc.

struct Sample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

std::optional<Sample> sampleOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd,
    // utime the 14th and stime the 15th of the whole line.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return std::nullopt;
    Sample s;
    s.cpuSeconds = double(rest[11].toLongLong() + rest[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            s.rssMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return s;
}

struct Figures {
    double cpuPercent = 0; // of one core, a person
    double rssMb = 0;      // a person
};

enum class Kind { plain, bare, window };

std::optional<Figures> runPeople(Kind kind, int people, int seconds)
{
    const bool plain = kind == Kind::plain;
    QTemporaryDir homes;
    relay_testing::LoopbackRelay relay;
    QByteArray space;
    if (!plain) {
        if (!relay.start())
            return std::nullopt;
        const stelvane::crypto::KeysSigner owner(stelvane::crypto::NetKeys::generate());
        VoiceChannel channel = VoiceChannel::make(QStringLiteral("Bench"), SpaceKind(SpaceKind::Voice),
                                                  stelvane::crypto::NetCrypto::hex(owner.publicKey()));
        channel.mine = false;
        space = stelvane::dumpJson(channel.toJson());
    }
    std::vector<std::unique_ptr<QProcess>> procs;
    std::vector<QByteArray> pending(static_cast<size_t>(people));
    int ready = 0;
    bool failed = false;
    for (int i = 0; i < people; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = homes.filePath(QStringLiteral("p%1").arg(i));
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcess *raw = p.get();
        QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [&, raw, i] {
            while (raw->canReadLine()) {
                const QByteArray line = raw->readLine().trimmed();
                if (line == "ready") {
                    ++ready;
                } else if (line.startsWith("send ")) {
                    // "send <to> <what>…" goes to <to> as "from <i> <what>…".
                    const int space1 = line.indexOf(' ', 5);
                    const int to = line.mid(5, space1 - 5).toInt();
                    const QByteArray passed = "from " + QByteArray::number(i) + line.mid(space1) + '\n';
                    if (to >= 0 && size_t(to) < procs.size())
                        procs[size_t(to)]->write(passed);
                    else if (to >= 0 && to < people)
                        pending[size_t(to)] += passed; // not started yet
                } else if (!line.isEmpty()) {
                    std::fprintf(stderr, "person %d: %s\n", i, line.constData());
                }
            }
        });
        QObject::connect(raw, &QProcess::finished, raw, [&, i](int exitCode, QProcess::ExitStatus status) {
            std::fprintf(stderr, "person %d ended early (%s %d)\n", i, status == QProcess::CrashExit ? "crashed" : "exit", exitCode);
            failed = true;
        });
        QStringList args;
        if (plain)
            args << QStringLiteral("--plain") << QString::number(i) << QString::number(people);
        else
            args << QStringLiteral("--client") << QString::number(i) << QString::number(people) << relay.url
                 << QString::fromUtf8(space) << QString::fromLatin1(kind == Kind::window ? "window" : "bare");
        p->start(QCoreApplication::applicationFilePath(), args);
        procs.push_back(std::move(p));
        raw->write(pending[size_t(i)]);
        if (!plain)
            sleepLoop(300); // as people join one after another
    }
    std::optional<Figures> out;
    if (turnUntil([&] { return ready == people || failed; }, 240000) && !failed) {
        sleepLoop(3000); // the links' checks and the encoders' start settle
        const bool paints = kind == Kind::window && qEnvironmentVariableIsSet("STELVANE_BENCH_PAINTS");
        if (paints)
            for (auto &p : procs)
                p->write("count\n");
        std::vector<Sample> before;
        for (auto &p : procs)
            before.push_back(sampleOf(p->processId()).value_or(Sample{}));
        QElapsedTimer wall;
        wall.start();
        sleepLoop(seconds * 1000);
        const double elapsed = double(wall.elapsed()) / 1000.0;
        Figures f;
        bool read = !failed;
        for (size_t i = 0; i < procs.size(); ++i) {
            const std::optional<Sample> after = sampleOf(procs[i]->processId());
            if (!after) {
                read = false;
                break;
            }
            f.cpuPercent += 100.0 * (after->cpuSeconds - before[i].cpuSeconds) / elapsed / people;
            f.rssMb += after->rssMb / people;
        }
        if (read)
            out = f;
        if (paints) {
            for (auto &p : procs)
                p->write("paints\n");
            sleepLoop(500);
        }
    } else {
        std::fprintf(stderr, "%s, %d people: %d of them ready\n", plain ? "plain mesh" : "call", people, ready);
    }
    for (auto &p : procs) {
        QObject::disconnect(p.get(), nullptr, nullptr, nullptr);
        p->closeWriteChannel();
    }
    for (auto &p : procs)
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    if (!plain)
        relay.stop();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // A person with the client's window runs a widgets application; the
    // rest need none.
    const bool windowed = argc >= 7 && std::string(argv[1]) == "--client" && std::string(argv[6]) == "window";
    std::unique_ptr<QCoreApplication> app;
    if (windowed)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    if (args.size() >= 4 && args[1] == u"--plain")
        return runPlain(args[2].toInt(), args[3].toInt());
    if (args.size() >= 7 && args[1] == u"--client")
        return runClient(args[4], args[5].toUtf8(), args[2].toInt(), args[3].toInt(), windowed);

    const int seconds = qEnvironmentVariableIsSet("STELVANE_BENCH_SECONDS") ? qEnvironmentVariableIntValue("STELVANE_BENCH_SECONDS") : 10;
    QList<int> counts{2, 4, 8};
    if (qEnvironmentVariableIsSet("STELVANE_BENCH_PEOPLE"))
        counts = {qEnvironmentVariableIntValue("STELVANE_BENCH_PEOPLE")};
    // Both calls by default: with the client's window, and the call stack alone.
    const QString only = qEnvironmentVariable("STELVANE_BENCH_CALL");
    const bool withWindow = only.isEmpty() || only == u"window";
    const bool bare = only.isEmpty() || only == u"bare";
    std::printf("CPU in %% of one core a person, memory in MB a person; ratios to the plain mesh\n");
    std::printf("%-7s %9s %9s %6s %9s %6s %9s %9s %6s %9s %6s\n", "people", "plain cpu", "bare cpu", "ratio", "win cpu",
                "ratio", "plain MB", "bare MB", "ratio", "win MB", "ratio");
    int code = 0;
    for (int n : counts) {
        const std::optional<Figures> plain = runPeople(Kind::plain, n, seconds);
        const std::optional<Figures> alone = bare ? runPeople(Kind::bare, n, seconds) : std::nullopt;
        const std::optional<Figures> window = withWindow ? runPeople(Kind::window, n, seconds) : std::nullopt;
        if (!plain || (bare && !alone) || (withWindow && !window)) {
            std::printf("%-7d %s\n", n, !plain ? "the plain mesh did not connect" : "the call did not connect");
            code = 1;
            continue;
        }
        const auto cell = [](const std::optional<Figures> &f, double Figures::*what, double reference, int width) {
            if (!f)
                return QByteArray(size_t(width + 7), ' ');
            const double v = (*f).*what;
            return QByteArray::number(v, 'f', 2).rightJustified(width) + ' ' +
                   QByteArray::number(v / reference, 'f', 2).rightJustified(6);
        };
        std::printf("%-7d %9.2f %s %s %9.1f %s %s\n", n, plain->cpuPercent,
                    cell(alone, &Figures::cpuPercent, plain->cpuPercent, 9).constData(),
                    cell(window, &Figures::cpuPercent, plain->cpuPercent, 9).constData(), plain->rssMb,
                    cell(alone, &Figures::rssMb, plain->rssMb, 9).constData(),
                    cell(window, &Figures::rssMb, plain->rssMb, 9).constData());
        std::fflush(stdout);
    }
    return code;
}
