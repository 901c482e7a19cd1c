// The voice changer walked by three friends' clients in a circle on the
// project's relay on loopback, ElevenLabs answering over TLS on a loopback
// address of the test's own: the owner keeps a key and chooses a voice on the
// plug-in's settings page, sends a changed voice message in the circle's
// chat and keeps one that ElevenLabs refused, and in the circle's call is
// heard as a robot, then phrase by phrase in the chosen voice until
// ElevenLabs says it is busy.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "stelvane_admin/tests/admin/tls_fake.h"

#include "quorvel_messaging/net/app_http.h"
#include "quorvel_screens/settings/plugin_pages.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_screens/call_addons/voice_changer_screen.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_base/json.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/test_identity.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/voice_fx.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QtEndian>
#include <QUrlQuery>

#include <cmath>

namespace stelvane::admin::walk {
namespace {

namespace hs = quorvel::hangout_screen;

const QString kKey = QStringLiteral("sk_walk_0123456789abcdef");
const QString kAda = QStringLiteral("adaVoice01");

// ElevenLabs' API as it answers, on a loopback address of this process's
// own (walks side by side each have theirs), over TLS under the test's
// authority, on a port the system picks.
class FakeElevenLabs : public TlsFake {
public:
    static inline const QString host = ownLoopback(0x5a);
    FakeElevenLabs() : TlsFake(host, [this](const stelvane::web::HttpRequest &r) { return answer(r); }) {}
    bool listen() { return listenOn(0); }
    QString base() const { return QStringLiteral("https://%1:%2").arg(host).arg(port()); }
    // The requests for one output format, in order.
    std::vector<stelvane::web::HttpRequest> changes(const QString &format) const {
        std::vector<stelvane::web::HttpRequest> out;
        for (const auto &r : asked)
            if (r.method == "POST" && r.query().queryItemValue(QStringLiteral("output_format")) == format)
                out.push_back(r);
        return out;
    }

    // What a voice message's and a phrase's change answer with.
    int messageStatus = 200;
    int phraseStatus = 200;

private:
    static stelvane::web::HttpResponse bytes(int status, const QByteArray &body, const QByteArray &type) {
        stelvane::web::HttpResponse r;
        r.status = status;
        r.headers.set("content-type", type);
        r.body = body;
        return r;
    }
    stelvane::web::HttpResponse answer(const stelvane::web::HttpRequest &r) const {
        if (r.method == "GET" && r.path() == u"/v2/voices") {
            const Json voices = {
                {"voices", Json::array({Json{{"voice_id", kAda.toStdString()},
                                             {"name", "Ada"},
                                             {"labels", {{"gender", "female"}, {"age", "middle_aged"}}}},
                                        Json{{"voice_id", "bobVoice02"}, {"name", "Bob"}, {"labels", Json::object()}}})},
                {"has_more", false}};
            return stelvane::web::HttpResponse::json(200, QByteArray::fromStdString(voices.dump()));
        }
        const QString format = r.query().queryItemValue(QStringLiteral("output_format"));
        if (r.method == "POST" && format == u"mp3_44100_64") {
            if (messageStatus != 200)
                return stelvane::web::HttpResponse::json(messageStatus, R"({"detail":{"status":"server_error","message":"Busy"}})");
            return bytes(200, "ID3" + QByteArray(2048, '\x11'), "audio/mpeg");
        }
        if (r.method == "POST" && format == u"pcm_24000") {
            if (phraseStatus != 200)
                return stelvane::web::HttpResponse::json(phraseStatus, R"({"detail":"Too many requests"})");
            return bytes(200, QByteArray(48000, '\0'), "application/octet-stream");
        }
        return stelvane::web::HttpResponse::json(404, R"({"detail":"no such thing"})");
    }
};

// One part of a multipart form: its head lines and its value.
struct FormPart {
    QList<QByteArray> head;
    QByteArray value;
};

// The parts of a multipart body under its content type's boundary; none
// when the body does not close with that boundary.
std::vector<FormPart> formParts(const stelvane::web::HttpRequest &r, QByteArray *boundary) {
    const QByteArray type = r.header("content-type");
    const QByteArray lead = "multipart/form-data; boundary=";
    if (!type.startsWith(lead))
        return {};
    *boundary = type.mid(lead.size());
    const QByteArray open = "--" + *boundary + "\r\n";
    const QByteArray close = "--" + *boundary + "--\r\n";
    if (!r.body.startsWith(open) || !r.body.endsWith(close))
        return {};
    std::vector<FormPart> parts;
    qsizetype at = open.size();
    const QByteArray between = "\r\n--" + *boundary;
    while (at < r.body.size() - close.size()) {
        const qsizetype headEnd = r.body.indexOf("\r\n\r\n", at);
        const qsizetype valueEnd = r.body.indexOf(between, headEnd);
        if (headEnd < 0 || valueEnd < 0)
            return {};
        parts.push_back({r.body.mid(at, headEnd - at).split('\n'), r.body.mid(headEnd + 4, valueEnd - headEnd - 4)});
        for (QByteArray &line : parts.back().head)
            line = line.trimmed();
        at = valueEnd + 2 + open.size();
    }
    return parts;
}

// The method channel's calls on their way to the desktop's own side, written down.
class WrittenVoiceFx : public stelvane::voice::PlatformChannel {
public:
    explicit WrittenVoiceFx(std::shared_ptr<stelvane::voice::gst::VoiceFxNative> side) : _side(std::move(side)) {}
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override {
        if (method == u"feed")
            calls << QStringLiteral("feed %1 at %2")
                         .arg(arguments.value(QStringLiteral("pcm")).toByteArray().size())
                         .arg(arguments.value(QStringLiteral("rate")).toInt());
        else if (method != u"take")
            calls << method + u' ' +
                         QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact));
        auto asking = _side->invoke(method, arguments);
        co_return co_await std::move(asking);
    }
    QStringList calls;

private:
    std::shared_ptr<stelvane::voice::gst::VoiceFxNative> _side;
};

class VoiceChangerWalk : public ThreeWalkers {
protected:
    VoiceChangerWalk() : ThreeWalkers(true) {
        ownDevices->voiceFx = native;
        for (Walker *w : {&owner, &admin, &member}) {
            w->voiceDevices = w == &owner ? ownDevices : tones.devices;
            w->addons = true;
            w->moreCore = [this, w](ClientCore &) {
                w->rc.state.set(QStringLiteral("elevenlabs_base"), elevenLabs.base());
            };
            // The space screens' phone link, files and voice changer, as start-up hands them over.
            w->moreSpaces = [this, w](hs::SpaceServices &s) {
                s.phone = w->phone.get();
                s.files = [this]() -> std::shared_ptr<quorvel::FilesStore> { return files; };
                s.voiceChanger = [w]() -> quorvel::VoiceChanger * { return w->core ? w->core->voiceChanger.get() : nullptr; };
            };
            // The plug-ins' pages among the settings, as start-up contributes them.
            w->moreSettings = [w](quorvel::settings_screens::SettingsServices &s) {
                s.contributed = [w] {
                    return quorvel::settings_screens::pluginSections(w->core->plugins.get(), w->core->pluginStore.get());
                };
            };
        }
        // This desktop's recorder: each voice message a short WAV of a tone.
        owner.calls->setDesktopMedia([this](QString method, QVariantMap) -> QCoro::Task<QVariant> {
            if (method == u"voiceStart")
                co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("seconds"), 60}};
            if (method == u"voiceFinish") {
                const QString path = recordings.filePath(QStringLiteral("note %1.m4a").arg(++recorded));
                stelvane::testing::writeFile(path, quorvel::LiveChanger::wav(tone()));
                co_return QVariantMap{{QStringLiteral("path"), path}};
            }
            co_return QVariant();
        });
    }
    void SetUp() override {
        ASSERT_TRUE(elevenLabs.listen()) << "no TLS door on " << FakeElevenLabs::host.toStdString();
        quorvel::appTls() = elevenLabs.trust();
        stelvane::voice::PlatformChannels::install(stelvane::voice::VoiceFx::channel, voiceFx);
        stelvane::voice::VoiceFx::forget();
        ThreeWalkers::SetUp();
    }
    void TearDown() override {
        ThreeWalkers::TearDown();
        stelvane::voice::PlatformChannels::uninstall(stelvane::voice::VoiceFx::channel);
        stelvane::voice::VoiceFx::forget();
        quorvel::appTls().reset();
    }

    // Half a second of a 440 Hz tone, 16 kHz mono.
    static QByteArray tone() {
        QByteArray pcm(16000, '\0');
        for (int i = 0; i < 8000; ++i)
            qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440 * i / 16000.0)), pcm.data() + 2 * i);
        return pcm;
    }

    bool until(const std::function<bool()> &pred) {
        return walkUntil(shot->clock, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }
    quorvel::VoiceChanger &changer() const { return *owner.core->voiceChanger; }

    // "Tea club" made by the owner and joined by the others from its link.
    void teaClub() {
        seed = teaClubByLink();
        ASSERT_FALSE(seed.isEmpty());
        for (const auto &sp : owner.held(seed)->manifest.spaces)
            if (sp.kind.id() == quorvel::SpaceKind::Voice && lounge.isEmpty())
                lounge = sp.name;
        ASSERT_FALSE(lounge.isEmpty());
    }

    // The owner's settings, the voice changer's page in the pane as the
    // plug-ins page will open it (the settings list routes "plugin-" ids
    // there), the plug-in switched on.
    void changerPage() {
        owner.host->shell()->settings();
        settle(shot->clock);
        const QString id = QStringLiteral("plugin-voicechanger");
        owner.host->shell()->show(
            new quorvel::settings_screens::SettingsSectionScreen(owner.host->settings(), id, std::nullopt),
            {.section = id, .showing = QStringLiteral("settings"), .thread = std::nullopt});
        ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("changer-key")) != nullptr; }))
            << "the voice changer's page shows no rows";
        if (!pluginOn()) {
            ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("plugin-voicechanger-switch")));
            ASSERT_TRUE(until([&] { return pluginOn(); }));
        }
    }
    bool pluginOn() const {
        return owner.core->plugins->isOn(*owner.core->plugins->byId(QStringLiteral("voicechanger")), *owner.core->pluginStore);
    }
    // A switch flipped by the pointer.
    void flip(brisomar::BrisomarSwitch *sw) {
        QWidget *press = sw->findChild<brisomar::BrisomarPressable *>();
        press = press ? press : sw;
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        settle(shot->clock);
    }
    // The key typed into the key page and submitted; the voices page follows.
    void keepKey() {
        ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("changer-key")));
        QWidget *field = nullptr;
        ASSERT_TRUE(until([&] { return (field = shownIn(owner.window, QStringLiteral("changer-key-field"))) != nullptr; }));
        auto *edit = field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, kKey);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        settle(shot->clock);
        stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("changer-walk-key-page"), owner.window);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(until([&] { return toastIn(owner.window) == u"Key kept. 2 voices to choose from."; }))
            << toastIn(owner.window).toStdString();
        ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("changer-voices-page")) != nullptr; }))
            << "no voices page after the key";
    }
    void chooseAda() {
        settle(shot->clock);
        stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("changer-walk-voices-page"), owner.window);
        ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("changer-voice-") + kAda));
        EXPECT_TRUE(until([&] { return toastIn(owner.window) == u"Your voice messages go out as Ada"; }))
            << toastIn(owner.window).toStdString();
        ASSERT_TRUE(until([&] { return changer().voice() && changer().voice()->id == kAda; }));
    }

    // The composer's microphone, then the recorder's send; note: the recorder's line meanwhile.
    void recordAndSend(hs::HangoutChat *chat, QString *note = nullptr) {
        ASSERT_TRUE(pressIn(chat, shot->clock, QStringLiteral("composer-mic")));
        quorvel::recordings::VoiceRecorder *recorder = nullptr;
        ASSERT_TRUE(until([&] {
            for (auto *r : chat->findChildren<quorvel::recordings::VoiceRecorder *>())
                if (r->isVisibleTo(chat))
                    recorder = r;
            return recorder != nullptr;
        })) << "no recorder after the microphone";
        if (note)
            *note = recorder->line().value_or(QString());
        // Assistive technology reads the running time while it records.
        EXPECT_TRUE(recorder->accessibleName().startsWith(QStringLiteral("Recording, 0:")))
            << recorder->accessibleName().toStdString();
        ASSERT_TRUE(pressIn(chat, shot->clock, QStringLiteral("voice-send")));
    }
    const quorvel::HangoutMessage *voiceIn(hs::HangoutChat *chat, const QString &name) const {
        for (const quorvel::HangoutMessage &m : chat->room()->messages())
            for (const auto &f : m.files)
                if (f.name == name)
                    return &m;
        return nullptr;
    }

    // The call's lounge row pressed: in the call, or back on its page.
    void toTheCall(Walker &w) {
        w.host->shell()->openCircle(seed);
        quorvel::CircleSpaceRow *row = nullptr;
        ASSERT_TRUE(until([&] { return (row = spaceRowIn(w.window, lounge)) != nullptr; }));
        QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
        QTest::mouseClick(press ? press : row, Qt::LeftButton, {}, (press ? press : row)->rect().center());
        ASSERT_TRUE(until([&] { return w.voice->liveCall() && w.voice->liveCall()->connected; }))
            << w.rc.me().name.toStdString() << " never got into the call";
    }
    quorvel::LiveChangerLine *banner() const {
        for (auto *line : owner.window->findChildren<quorvel::LiveChangerLine *>())
            if (line->isVisibleTo(owner.window))
                return line;
        return nullptr;
    }

    FakeElevenLabs elevenLabs;
    quorvel::call_testing::ToneDevicesScope tones;
    std::shared_ptr<quorvel::call_testing::ToneDevices> ownDevices = std::make_shared<quorvel::call_testing::ToneDevices>();
    std::shared_ptr<stelvane::voice::gst::VoiceFxNative> native = std::make_shared<stelvane::voice::gst::VoiceFxNative>();
    std::shared_ptr<WrittenVoiceFx> voiceFx = std::make_shared<WrittenVoiceFx>(native);
    std::shared_ptr<quorvel::spaces_testing::FakeChatFiles> files = std::make_shared<quorvel::spaces_testing::FakeChatFiles>();
    QTemporaryDir recordings;
    int recorded = 0;
    QString seed, lounge;
};

// A key typed and kept on the plug-in's page, a voice chosen; a voice
// message goes to ElevenLabs as a three-part form and reaches the others
// changed; one ElevenLabs refuses stays on this device and nothing goes out.
TEST_F(VoiceChangerWalk, AKeptKeyAndAChosenVoiceChangeAMessageAndARefusedOneIsKept) {
    ASSERT_NO_FATAL_FAILURE(teaClub());
    ASSERT_NO_FATAL_FAILURE(changerPage());
    // The effect row wears the wand with sparkles.
    auto *effect = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("changer-effect")));
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->row().icon);
    EXPECT_EQ(effect->row().icon->nameText(), stelvane::icons::lucide::wandSparkles.nameText());
    ASSERT_NO_FATAL_FAILURE(keepKey());
    ASSERT_FALSE(elevenLabs.asked.empty());
    EXPECT_EQ(elevenLabs.asked.front().method, QByteArray("GET"));
    EXPECT_EQ(elevenLabs.asked.front().target, QByteArray("/v2/voices?page_size=100"));
    EXPECT_EQ(elevenLabs.asked.front().header("xi-api-key"), kKey.toUtf8());
    ASSERT_NO_FATAL_FAILURE(chooseAda());

    // The key is in the secret store, never in the settings file.
    QFile settings(owner.folder.tmp.filePath(QStringLiteral("voicechanger/elevenlabs.json")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const auto kept = stelvane::parseJson(settings.readAll());
    ASSERT_TRUE(kept && kept->is_object());
    EXPECT_FALSE(kept->contains("key"));
    EXPECT_EQ(kept->value("voice", Json::object()).value("id", ""), kAda.toStdString());
    EXPECT_EQ(owner.calls->secretReadHere(QStringLiteral("elevenlabs_key")).value_or(QString()), kKey);

    // A voice message in General, changed on its way.
    std::vector<hs::HangoutChat *> chats;
    for (Walker *w : {&owner, &admin, &member}) {
        chats.push_back(openSpaceIn(*w, shot->clock, seed, QStringLiteral("General")));
        ASSERT_NE(chats.back(), nullptr) << w->rc.me().name.toStdString() << ": no General";
    }
    ASSERT_TRUE(until([&] {
        for (hs::HangoutChat *c : chats)
            if (!c->room() || !c->room()->joined())
                return false;
        return true;
    }));
    QString note;
    ASSERT_NO_FATAL_FAILURE(recordAndSend(chats[0], &note));
    EXPECT_EQ(note, QStringLiteral("Sent in Ada's voice, changed by ElevenLabs."));
    for (size_t i = 1; i < chats.size(); ++i)
        ASSERT_TRUE(until([&] { return voiceIn(chats[i], QStringLiteral("note 1-changed.mp3")) != nullptr; }))
            << "no changed voice message at " << i;
    const auto messages = elevenLabs.changes(QStringLiteral("mp3_44100_64"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].path(), QStringLiteral("/v1/voice-changer/") + kAda);
    EXPECT_EQ(messages[0].header("xi-api-key"), kKey.toUtf8());
    EXPECT_EQ(messages[0].header("content-length"), QByteArray::number(messages[0].body.size()));
    QByteArray boundary;
    const auto parts = formParts(messages[0], &boundary);
    EXPECT_TRUE(boundary.startsWith("quorvel-")) << boundary.toStdString();
    bool hex = false;
    boundary.mid(8).toULongLong(&hex, 16);
    EXPECT_TRUE(hex && boundary.mid(8) == boundary.mid(8).toLower()) << boundary.toStdString();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].head, QList<QByteArray>{"Content-Disposition: form-data; name=\"model_id\""});
    EXPECT_EQ(parts[0].value, "eleven_multilingual_sts_v2");
    EXPECT_EQ(parts[1].head, QList<QByteArray>{"Content-Disposition: form-data; name=\"remove_background_noise\""});
    EXPECT_EQ(parts[1].value, "true");
    EXPECT_EQ(parts[2].head, (QList<QByteArray>{"Content-Disposition: form-data; name=\"audio\"; filename=\"note_1.m4a\"",
                                                "Content-Type: application/octet-stream"}));
    EXPECT_EQ(parts[2].value, quorvel::LiveChanger::wav(tone()));
    EXPECT_FALSE(QFile::exists(recordings.filePath(QStringLiteral("note 1.m4a")))) << "a sent recording stays";

    // ElevenLabs fails the next one: it stays here, nothing goes out.
    elevenLabs.messageStatus = 500;
    ASSERT_NO_FATAL_FAILURE(recordAndSend(chats[0]));
    // The composer says why and asks.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return sheetTitled(owner.window, QStringLiteral("Couldn't send the voice message: ElevenLabs: Busy"));
    })) << toastIn(owner.window).toStdString();
    auto *toasts = owner.window->findChild<brisomar::BrisomarToastProvider *>();
    EXPECT_TRUE(toasts && !toasts->current()) << "a toast over the sheet";
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("changer-walk-kept-voice"), owner.window);
    EXPECT_EQ(elevenLabs.changes(QStringLiteral("mp3_44100_64")).size(), 2u);
    EXPECT_TRUE(QFile::exists(recordings.filePath(QStringLiteral("note 2.m4a")))) << "the refused recording is gone";
    EXPECT_FALSE(QFile::exists(recordings.filePath(QStringLiteral("note 2-changed.mp3"))));
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] {
        return voiceIn(chats[1], QStringLiteral("note 2.m4a")) || voiceIn(chats[1], QStringLiteral("note 2-changed.mp3"));
    }, 1000)) << "a refused voice message went out";

    // "Try again" once ElevenLabs answers sends it changed.
    elevenLabs.messageStatus = 200;
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Try again")));
    EXPECT_TRUE(until([&] { return voiceIn(chats[1], QStringLiteral("note 2-changed.mp3")) != nullptr; }));
    EXPECT_EQ(elevenLabs.changes(QStringLiteral("mp3_44100_64")).size(), 3u);
    EXPECT_FALSE(QFile::exists(recordings.filePath(QStringLiteral("note 2.m4a")))) << "a sent recording stays";
    EXPECT_FALSE(voiceIn(chats[1], QStringLiteral("note 2.m4a"))) << "the own voice went out";
}

// In the circle's call "robot" reaches the native side; switched to
// ElevenLabs during the call, each phrase goes as "phrase.wav" for PCM at
// 24 kHz and is fed back; a 429 turns the call's banner red until a phrase
// goes out again, and "My own voice" ends the change.
TEST_F(VoiceChangerWalk, RobotReachesTheNativeSideThenPhrasesGoToElevenLabsUntilA429TurnsTheBannerRed) {
    ASSERT_NO_FATAL_FAILURE(teaClub());
    ASSERT_NO_FATAL_FAILURE(changerPage());
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("changer-effect")));
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Robot")));
    settle(shot->clock);
    QWidget *liveRow = shownIn(owner.window, QStringLiteral("changer-live"));
    ASSERT_NE(liveRow, nullptr);
    auto *liveSwitch = liveRow->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_NE(liveSwitch, nullptr);
    flip(liveSwitch);
    ASSERT_TRUE(until([&] { return changer().live() && changer().effect().name == u"robot"; }));

    for (Walker *w : {&owner, &admin, &member})
        ASSERT_NO_FATAL_FAILURE(toTheCall(*w));
    ASSERT_TRUE(until([&] { return owner.core->liveChanger->on(); }))
        << "the native side offers " << stelvane::voice::VoiceFx::offers(QStringLiteral("effects"));
    EXPECT_TRUE(voiceFx->calls.contains(QStringLiteral(R"(effect {"name":"robot"})"))) << voiceFx->calls.join(u'|').toStdString();
    EXPECT_TRUE(voiceFx->calls.contains(QStringLiteral(R"(live {"on":false})"))) << voiceFx->calls.join(u'|').toStdString();
    ASSERT_TRUE(until([&] { return banner() != nullptr; })) << "no voice changer line over the call";
    EXPECT_EQ(banner()->text(), QStringLiteral("Everyone hears your voice as robot"));

    // A key and a voice, then ElevenLabs for calls, on the same page.
    ASSERT_NO_FATAL_FAILURE(changerPage());
    ASSERT_NO_FATAL_FAILURE(keepKey());
    ASSERT_NO_FATAL_FAILURE(chooseAda());
    voiceFx->calls.clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("changer-way")));
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("By ElevenLabs")));
    ASSERT_TRUE(until([&] { return owner.core->liveChanger->feeding(); }));
    EXPECT_TRUE(voiceFx->calls.contains(QStringLiteral(R"(effect {"name":"none"})"))) << voiceFx->calls.join(u'|').toStdString();
    EXPECT_TRUE(voiceFx->calls.contains(QStringLiteral(R"(live {"on":true})"))) << voiceFx->calls.join(u'|').toStdString();

    // The tone on the microphone ends a phrase at its length limit; it goes as a WAV.
    ASSERT_TRUE(until([&] { return !elevenLabs.changes(QStringLiteral("pcm_24000")).empty(); })) << "no phrase went out";
    const auto phrase = elevenLabs.changes(QStringLiteral("pcm_24000")).front();
    EXPECT_EQ(phrase.path(), QStringLiteral("/v1/voice-changer/") + kAda);
    QByteArray boundary;
    const auto parts = formParts(phrase, &boundary);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].value, "false");
    EXPECT_EQ(parts[2].head, (QList<QByteArray>{"Content-Disposition: form-data; name=\"audio\"; filename=\"phrase.wav\"",
                                                "Content-Type: audio/wav"}));
    const QByteArray wav = parts[2].value;
    ASSERT_GT(wav.size(), 44);
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const quint32 pcm = quint32(wav.size() - 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(4), pcm + 36);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ((std::vector<quint32>{u32(16), u16(20), u16(22), u32(24), u32(28), u16(32), u16(34)}),
              (std::vector<quint32>{16, 1, 1, 16000, 32000, 2, 16}));
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), pcm);
    ASSERT_TRUE(until([&] { return !voiceFx->calls.filter(u"feed ").isEmpty(); })) << "the changed phrase was not fed";
    EXPECT_EQ(voiceFx->calls.filter(u"feed ").front(), QStringLiteral("feed 48000 at 24000"));

    // ElevenLabs busy: the banner says so, in red.
    elevenLabs.phraseStatus = 429;
    ASSERT_NO_FATAL_FAILURE(toTheCall(owner));
    const QString busy = QStringLiteral("Your voice isn't going out: ElevenLabs is busy or you've asked too often. Try "
                                        "again in a moment.");
    ASSERT_TRUE(until([&] { return banner() && banner()->text() == busy; }))
        << (banner() ? banner()->text().toStdString() : std::string("no banner"));
    settle(shot->clock);
    const QImage strip = banner()->grab().toImage();
    EXPECT_EQ(strip.pixelColor(strip.width() / 2, 3).rgb(), quorvel::LiveChangerLine::red().rgb());
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("changer-walk-call-banner"), owner.window);

    // The next phrase that goes out turns it back; "My own voice" ends the change.
    elevenLabs.phraseStatus = 200;
    ASSERT_TRUE(until([&] { return banner() && banner()->text().startsWith(u"You sound like Ada · about "); }))
        << (banner() ? banner()->text().toStdString() : std::string("no banner"));
    EXPECT_TRUE(banner()->text().endsWith(u" s behind")) << banner()->text().toStdString();
    EXPECT_FALSE(banner()->warning());
    voiceFx->calls.clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("live-changer-own")));
    ASSERT_TRUE(until([&] { return !owner.core->liveChanger->on() && banner() == nullptr; }));
    EXPECT_FALSE(changer().live()) << "\"Change my voice in calls\" stays on";
    EXPECT_TRUE(voiceFx->calls.contains(QStringLiteral(R"(live {"on":false})"))) << voiceFx->calls.join(u'|').toStdString();
}

} // namespace
} // namespace stelvane::admin::walk
