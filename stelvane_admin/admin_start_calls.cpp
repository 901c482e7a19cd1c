// The calls' own services: the recordings' scribe with the live captions'
// recogniser, the captions, and the call's add-ons with the shared music,
// each following the live call from when it is made.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/desktop_music.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/channel_sink.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/music_lookup.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/captions.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/calls/call_notes.h"

#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "stelvane_voice/sound/clip_player.h"
#include "stelvane_voice/sound/music_host.h"
#include "stelvane_voice/sound/spotify_host.h"

#include "stelvane_base/dev_log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace stelvane::admin {

// Runs once, since a later call returns at the first check. It needs `recorder` to exist already,
// because the last steps hang the saving and forgetting hooks on it.
void ClientCore::makeScribe() {
    if (scribe)
        return;
    makeSpaces();
    scribe = std::make_unique<quorvel::recordings::CallScribe>();
    // This can come back null, in which case no captions host is made here, but the recorder's
    // hooks below are still set.
    scribeHost = stelvane::voice::scribe::ScribeHost::installFound();
    // The live captions hear the microphone of the call the spaces service
    // holds, through the scribe's recogniser (its model loaded once).
    if (scribeHost && !captionsHost)
        captionsHost = stelvane::voice::CaptionsHost::installWith(
            scribeHost->recogniser(), [alive = alive(), this]() -> stelvane::voice::gst::TrackRef {
                // The weak token is tested before any member is read: once the core is gone,
                // `voice` may not be touched. No call media or no microphone stream gives a null
                // track.
                stelvane::voice::RtcMedia *media = !alive.expired() && voice ? voice->media() : nullptr;
                const stelvane::voice::gst::StreamRef mic = media ? media->micStream() : nullptr;
                return mic ? mic->first(QStringLiteral("audio")) : nullptr;
            });
    // A saved recording goes to its circle's files space, and is written out
    // at once where the scribe plug-in asks so; a deleted one takes its words
    // with it.
    recorder->saved = [this, s = QPointer<quorvel::recordings::CallScribe>(scribe.get())](const quorvel::Recording &r) {
        // Comes before the scribe check, so the circle's copy is uploaded even where the scribe is
        // switched off. Its false result is ignored, as most recordings need no upload to be
        // complete.
        keepForCircle(r);
        if (!s || !scribeFor(r, true))
            return;
        // The lambda captures nothing and takes its arguments by value, so they live in the
        // coroutine's own frame and last until transcription ends, after this hook has returned.
        auto body = [](QPointer<quorvel::recordings::CallScribe> scribe, quorvel::Recording r) -> QCoro::Task<void> {
            auto t = scribe->transcribe(r);
            const quorvel::recordings::CallScribe::Result result = co_await std::move(t);
            if (result.second)
                devLog(u"recordings", QStringLiteral("writing out %1 failed: %2").arg(r.id, *result.second));
        };
        // A QCoro task starts at once and keeps running when its handle is dropped, so the hook
        // does not wait for the transcription; a failure shows only in the log.
        auto running = body(s, r);
        Q_UNUSED(running);
    };
    // The plug-in's switch is not asked here: words written while it was on must still go when it
    // has since been turned off.
    recorder->forgetting = [s = QPointer<quorvel::recordings::CallScribe>(scribe.get())](const quorvel::Recording &r) {
        if (s)
            s->forget(r);
    };
}

// Gathers what the plug-in needs to know about the recording's space, then asks one of two
// questions: `automatic` asks whether to transcribe unprompted, otherwise whether the scribe may
// be used at all.
bool ClientCore::scribeFor(const quorvel::Recording &recording, bool automatic) {
    quorvel::PluginCall scope;
    scope.live = true;
    // Without a seed or a matching space the scope names no circle, and the plug-in decides on the
    // registry and its store alone.
    if (voice && !recording.seed.isEmpty())
        for (const quorvel::VoiceChannel &space : voice->channels())
            if (space.seed == recording.seed) {
                // A blended space counts as in a circle even when no circle is found for it.
                // `circleOn` stays unset without the circles service, which is different from a
                // circle saying no.
                scope.inCircle = space.blended || (circles && circles->circleOf(space));
                scope.circleOn = circles ? circles->pluginOnIn(space, QStringLiteral("scribe")) : std::nullopt;
                break;
            }
    return automatic ? quorvel::ScribePlugin::autoFor(plugins.get(), pluginStore.get(), scope)
                     : quorvel::ScribePlugin::onFor(plugins.get(), pluginStore.get(), scope);
}

// True means the upload was handed to the files store, not that it has finished. Each missing
// piece, from the seed to the file on disk, ends in false with nothing sent.
bool ClientCore::keepForCircle(const quorvel::Recording &recording) {
    if (!voice || !circles || recording.seed.isEmpty() || !QFileInfo::exists(recording.path))
        return false;
    const quorvel::Circle *circle = nullptr;
    // Neither loop stops at a match, so if two circles held a space with this seed, the later one
    // would be taken.
    for (const quorvel::Circle &c : circles->circles())
        for (const quorvel::VoiceChannel &space : c.channels())
            if (space.seed == recording.seed)
                circle = &c;
    // Anything but a plain true ends here, so a circle that has not decided about recording gets
    // no upload.
    if (!circle || circle->manifest.pluginOn(QStringLiteral("recordcall")) != true)
        return false;
    const std::optional<quorvel::RecordingsPlace> place = quorvel::RecordCallPlugin::saveToIn(*circle);
    // The place names a space by id, which the circle may not have; both that and an unset place
    // leave `target` null. Past the next check `place` is therefore known to be set.
    const quorvel::CircleSpace *target = place ? circle->space(place->space) : nullptr;
    if (!target)
        return false;
    makeFiles(*voice).upload(quorvel::filesChannelOf(circle->channelOf(*target)), {recording.path}, place->folder);
    return true;
}

// Can be called any number of times: the add-ons, the ask and the panel all do. Without `voice` it
// makes nothing, so callers check `captions` afterwards.
void ClientCore::makeCaptions() {
    if (captions || !voice)
        return;
    captions = std::make_unique<quorvel::CallCaptions>();
    // The follower stays registered with `voice` and may be called after the captions are
    // destroyed; the guarded pointer then turns it into a no-op.
    QPointer<quorvel::CallCaptions> captioning = captions.get();
    voice->addCallFollower([captioning](quorvel::VoiceSession *call) {
        if (captioning)
            captioning->followSession(call);
    });
}

// "Show captions" asks for them in the running call; its banner then holds
// the panel, which installs the captions' translator whenever it is built.
void ClientCore::useCaptions(quorvel::BuiltInDeps &deps) {
    // Reads the wish from the call itself, so asking does not create the captions.
    deps.captions.asked = [core = this] {
        quorvel::VoiceSession *call = core->voice ? core->voice->liveCall() : nullptr;
        return call && call->wantsCaptions;
    };
    deps.captions.ask = [core = this](bool on) {
        core->makeCaptions();
        if (core->captions)
            core->captions->setOn(on);
    };
    deps.captions.panel = [core = this](QWidget *) {
        core->makeCaptions();
        if (quorvel::CallCaptions *c = core->captions.get())
            c->translator = [core](QString text) {
                return quorvel::LiveCaptionsPlugin::translate(std::move(text), core->plugins.get(), core->pluginStore.get(),
                                                             nullptr, false);
            };
        return stelvane::view::widgetFrom<quorvel::CaptionsPanel>(QStringLiteral("captions-panel"), [core] {
            return new quorvel::CaptionsPanel(core->captions.get(), core->voice);
        });
    };
}

// Builds the add-ons in order of need: the spaces first, as everything after them does nothing
// while `voice` is null.
void ClientCore::makeCallAddons() {
    makeSpaces();
    makeCaptions();
    // Has its own guard, apart from the soundboard's below, so sounds made earlier are kept and
    // not registered twice.
    if (!sounds && voice) {
        sounds = std::make_unique<quorvel::Sounds>(state, std::make_shared<stelvane::voice::GstClipPlayer>());
        QPointer<quorvel::Sounds> playing = sounds.get();
        voice->useSounds(
            [playing](const QString &sound) {
                if (playing)
                    playing->playNamed(sound);
            },
            [playing](const QString &sound, bool on) {
                if (playing)
                    playing->loopNamed(sound, on);
            });
    }
    // The soundboard stands for all that follows: once it exists, the watching, the voice changer
    // and the music are not built again, and no follower is added a second time.
    if (soundboard || !voice)
        return;
    QPointer<quorvel::Voice> spaces = voice;
    quorvel::SoundboardSetup board;
    board.store = [spaces]() -> quorvel::AppState * { return spaces ? spaces->store() : nullptr; };
    board.liveCall = [spaces]() -> quorvel::VoiceSession * { return spaces ? spaces->liveCall() : nullptr; };
    board.circles = circles;
    // Looked up at each use, so a files store made after the soundboard is still found.
    board.files = [this]() -> quorvel::FilesStore * { return files.get(); };
    board.cacheFolder = QDir(folder).filePath(QStringLiteral("cache/soundboard"));
    board.engines = videos.make ? videos : stelvane::voice::video::VideoEngines::mediaPlayer();
    // The plug-in's switch for the followed call: the circle's in a circle, else the user's.
    board.parts.pluginOn = [core = this] {
        quorvel::VoiceSession *call = core->voice ? core->voice->liveCall() : nullptr;
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && core->circles) {
            scope.inCircle = call->channel.blended || core->circles->circleOf(call->channel) != nullptr;
            scope.circleOn = core->circles->pluginOnIn(call->channel, QStringLiteral("soundboard"));
        }
        return quorvel::SoundboardPlugin::onInCall(core->plugins.get(), core->pluginStore.get(), scope);
    };
    // Copied before `board` is moved away on the next line; the watching and the live changer use
    // this same function.
    const auto liveCall = board.liveCall;
    soundboard = std::make_unique<quorvel::Soundboard>(std::move(board));
    // Only a joined call is handed on; leaving hands on none.
    QPointer<quorvel::Soundboard> followsCalls = soundboard.get();
    voice->addCallFollower([followsCalls](quorvel::VoiceSession *call) {
        if (followsCalls)
            followsCalls->followSession(call);
    });
    quorvel::WatchSetup watching;
    watching.liveCall = liveCall;
    watch = std::make_unique<quorvel::WatchTogether>(std::move(watching));
    QPointer<quorvel::WatchTogether> watchesCalls = watch.get();
    voice->addCallFollower([watchesCalls](quorvel::VoiceSession *call) {
        if (watchesCalls)
            watchesCalls->followSession(call);
    });
    quorvel::VoiceChangerSetup changing;
    changing.folder = folder;
    QPointer<quorvel::Sms> link = phone;
    // With the phone link gone, reading gives no value instead of an error. `link` belongs to the
    // lambda, not to the coroutine's frame, so it is used only before the first wait.
    changing.secretRead = [link](QString name) -> QCoro::Task<std::optional<QString>> {
        if (!link)
            co_return std::nullopt;
        auto reading = link->secretRead(std::move(name));
        auto kept = co_await std::move(reading);
        co_return kept;
    };
    // With the link gone the value is dropped without an error.
    changing.secretKeep = [link](QString name, QString value) -> QCoro::Task<void> {
        if (!link)
            co_return;
        auto keeping = link->secretKeep(std::move(name), std::move(value));
        co_await std::move(keeping);
    };
    // The user's switch of the voice changer plug-in.
    changing.pluginOn = [core = this] {
        // Only the user's own switch counts, with no look at the call or its circle, unlike the
        // soundboard. A missing registry, store or plug-in reads as off.
        const auto plugin = core->plugins && core->pluginStore ? core->plugins->byId(QStringLiteral("voicechanger")) : nullptr;
        return plugin && core->plugins->isOn(*plugin, *core->pluginStore);
    };
    // ElevenLabs' address is a setting; left empty it is theirs.
    if (const QString base = state ? state->choice(QStringLiteral("elevenlabs_base"), QString()).trimmed() : QString();
        !base.isEmpty())
        changing.base = QUrl(base);
    // The address was read once just above, so a changed setting counts only when the voice
    // changer is next made. A setting of blanks alone is trimmed to empty and leaves the default.
    voiceChanger = std::make_unique<quorvel::VoiceChanger>(std::move(changing));
    quorvel::LiveChangerParts live;
    live.liveCall = liveCall;
    // Holds a plain pointer to the voice changer, which must therefore be made first and outlive
    // it.
    liveChanger = std::make_unique<quorvel::LiveChanger>(voiceChanger.get(), std::move(live));
    QPointer<quorvel::LiveChanger> changesCalls = liveChanger.get();
    // The session handed over is not used: `follow` takes no argument, and the changer has
    // `liveCall` to find the call. The dropped task goes on by itself.
    voice->addCallFollower([changesCalls](quorvel::VoiceSession *) {
        if (!changesCalls)
            return;
        auto following = changesCalls->follow();
        Q_UNUSED(following);
    });
    makeCallMusic();
}

// Fills every part before the music is made, because the parts are moved into it, then ties it to
// calls, circles, visibility and the room's music line.
void ClientCore::makeCallMusic() {
    if (music || !voice)
        return;
    QPointer<quorvel::Voice> spaces = voice;
    QPointer<quorvel::AppState> settings = state;
    QPointer<quorvel::Circles> known = circles;
    quorvel::MusicParts parts;
    parts.liveCall = [spaces]() -> quorvel::VoiceSession * { return spaces ? spaces->liveCall() : nullptr; };
    // The registry's pointer is taken now, not at each question, so `plugins` must be made before
    // this runs and must outlive the music.
    parts.pluginOn = [known, registry = plugins.get()](quorvel::VoiceSession *call) {
        quorvel::PluginCall scope;
        scope.live = call != nullptr;
        if (call && known) {
            scope.inCircle = call->channel.blended || known->circleOf(call->channel) != nullptr;
            scope.circleOn = known->pluginOnIn(call->channel, QStringLiteral("spotify"));
        }
        return quorvel::SpotifyPlugin::onInCall(registry, scope);
    };
    // The space's open room decides who is heard; without one, everyone is.
    parts.roomSays = [spaces](quorvel::VoiceSession *call, const QString &id) {
        const quorvel::HangoutRoom *room = spaces && call ? spaces->heldHangout(call->channel) : nullptr;
        if (!room)
            return true;
        // The user can have one id in the call and another in the room. If the call knows them as
        // "a" and the room as "b", asking about "a" asks the room about "b"; other ids pass
        // unchanged.
        return room->heard(call->me && id == call->me() ? room->me() : id);
    };
    // The app and its sound through this desktop's host on "quorvel/spotify";
    // "spotify_host" names a host on loopback HTTP instead.
    const auto choice = [settings](const char *key) {
        return settings ? settings->choice(QLatin1String(key), QString()) : QString();
    };
    desktopMusic = std::make_unique<DesktopMusic>(stelvane::voice::SpotifyHost::install(
        {choice("music_server"), choice("spotify_bus"), QStringLiteral("spotify")}));
    // The parts below keep this plain pointer, so `desktopMusic` has to outlive the music.
    DesktopMusic *desktop = desktopMusic.get();
    parts.app = [settings, desktop]() -> std::shared_ptr<quorvel::SpotifyApp> {
        // Read at each request, so a changed host is used the next time the app is asked for.
        const QString host = settings ? settings->choice(QStringLiteral("spotify_host"), QString()) : QString();
        if (host.isEmpty())
            return desktop->app();
        return std::make_shared<quorvel::DesktopSpotify>(std::make_shared<quorvel::HttpMusicHost>(host));
    };
    // The DJ's capture: this desktop's host, unless a part was set before.
    parts.source = musicSource ? musicSource : [spaces, desktop]() -> std::shared_ptr<quorvel::MusicSource> {
        // Outside a call, or in one without media, the capture gets default voice settings.
        quorvel::VoiceSession *call = spaces ? spaces->liveCall() : nullptr;
        return desktop->source(call && call->media ? call->media->settings : stelvane::voice::VoiceSettings{});
    };
    // The music service's hosts are settings; each left empty is the service's own.
    const quorvel::MusicHosts service;
    const auto hostIn = [settings](const char *key, const QString &fallback) {
        const QString set = settings ? settings->choice(QString::fromLatin1(key), QString()).trimmed() : QString();
        return set.isEmpty() ? fallback : set;
    };
    parts.hosts = {hostIn("spotify_share_host", service.share), hostIn("spotify_image_host", service.image),
                   hostIn("spotify_image_domain", service.imageDomain)};
    // Copies the hosts, so `parts.hosts` must be filled before this line. The lookup object sits
    // in the coroutine's frame and lasts until the answer is in.
    parts.lookup = [hosts = parts.hosts](QString track) -> QCoro::Task<quorvel::Song> {
        quorvel::MusicLookup lookup(hosts);
        auto looking = lookup.of(std::move(track));
        co_return co_await std::move(looking);
    };
    parts.setting = [settings](const QString &key, const QString &fallback) {
        return settings ? settings->choice(key, fallback) : fallback;
    };
    parts.keep = [settings](const QString &key, const QString &value) {
        if (settings)
            settings->keep(key, value);
    };
    parts.nameOf = [spaces](const QString &id) { return spaces ? spaces->nameOf(id) : QString(); };
    // The levels are read only while the application can be seen.
    const QPointer<quorvel::AppSeen> shown = seen;
    // Without an `AppSeen` the app counts as seen, so the levels are still read.
    parts.seen = [shown] { return !shown || shown->now(); };
    // The lossless stream plays on the sound server's player; "music_server" names
    // another server than the user's own.
    musicHost = stelvane::voice::MusicHost::install(
        settings ? settings->choice(QStringLiteral("music_server"), QString()) : QString());
    parts.link.way = [spaces]() -> QCoro::Task<quorvel::MusicWay> {
        quorvel::VoiceSession *call = spaces ? spaces->liveCall() : nullptr;
        // Taken from the call's settings at each question, so a change of speaker is followed;
        // without call media the name is empty.
        const QString speaker = call && call->media ? call->media->settings.output : QString();
        quorvel::ChannelSink sink;
        auto reading = sink.way(speaker);
        co_return co_await std::move(reading);
    };
    music = std::make_unique<quorvel::SpotifyMusic>(std::move(parts));
    QPointer<quorvel::SpotifyMusic> playsCalls = music.get();
    voice->addCallFollower([playsCalls](quorvel::VoiceSession *call) {
        if (playsCalls)
            playsCalls->followSession(call);
    });
    // The music is the receiver, so Qt drops the connection when the music is destroyed.
    if (circles)
        QObject::connect(circles, &quorvel::Circles::changed, music.get(), &quorvel::SpotifyMusic::callChanged);
    if (seen)
        QObject::connect(seen, &quorvel::AppSeen::nowChanged, music.get(), &quorvel::SpotifyMusic::seenChanged);
    // Keeps a plain pointer to the music, so it is made after it and must not outlive it.
    musicLink = std::make_unique<quorvel::MusicLink>(music.get());
    musicLink->makeSink = []() -> std::shared_ptr<quorvel::MusicSink> { return std::make_shared<quorvel::ChannelSink>(); };
    // The room hears of the music line whenever it changes.
    voice->useMusicLine([playsCalls] { return playsCalls ? playsCalls->line() : QString(); });
    // The last line told to the room, shared across runs of the handler. `changed` can fire with
    // the line as it was: "A", "A", "B" tells the room twice, not three times.
    auto said = std::make_shared<QString>();
    QObject::connect(music.get(), &quorvel::SpotifyMusic::changed, voice, [spaces, playsCalls, said] {
        if (!spaces || !playsCalls || playsCalls->line() == *said)
            return;
        *said = playsCalls->line();
        // Comes after the line is stored, so a `changed` set off by this call with the same line
        // stops at the check above.
        spaces->musicChanged();
    });
}

} // namespace stelvane::admin
