/*
 * Plays short sounds in a voice call: the packaged ones and those a circle keeps in its manifest
 * under the "soundboard" plugin. followSession() ties the service to one call. press() sends a
 * sound's id to that call, and ids from others arrive through onSound in _heard(), which looks
 * them up in the list from soundsOf(). During a call both pass the rate limit in _allowed() and
 * end in _play(), which gets a path from fileOf() and hands it to the player. add(), rename() and
 * remove() each write the circle's whole list back through _keep().
 */
#include "quorvel_messaging/call_addons/soundboard.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

const QStringList &clipEndings()
{
    static const QStringList endings{".mp3", ".wav", ".ogg", ".m4a", ".aac", ".opus", ".flac"};
    return endings;
}

// The part of the path from its last full stop, lower-cased.
QString endingOfPath(const QString &path)
{
    // Without a full stop the result is empty, and a full stop in a folder name gives something
    // like ".d/clip"; neither is in clipEndings(), so add() refuses both.
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

QString faceOf(const Json &value)
{
    if (value.is_string()) {
        const QString face = stelvane::toQString(value.get<std::string>());
        // The size is in UTF-16 units, of which one emoji can take several. A longer face is
        // replaced rather than cut, since a cut could split a character.
        if (!face.isEmpty() && face.size() <= 16)
            return face;
    }
    return BoardSound::fallbackFace();
}

} // namespace

// ---- Sounds ----

Json BoardSound::toJson() const
{
    // Built-in sounds have no file and give a null value; _keep() leaves them out before it gets
    // that far.
    if (!file)
        return Json();
    return Json{{"n", name.toStdString()}, {"e", emoji.toStdString()}, {"f", file->withoutThumb().toJson()}};
}

std::optional<BoardSound> BoardSound::fromJson(const Json &value, const QString &signer)
{
    if (!value.is_object())
        return std::nullopt;
    const auto f = value.find("f");
    const auto n = value.find("n");
    if (f == value.end() || n == value.end() || !n->is_string())
        return std::nullopt;
    const auto file = SpaceFile::fromJson(*f, signer);
    if (!file || file->size > mostBytes)
        return std::nullopt;
    // Trimmed before the test, so a name made only of spaces is refused; one that is too long is
    // merely cut.
    QString name = stelvane::toQString(n->get<std::string>()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (name.size() > mostName)
        name = name.left(mostName);
    const auto e = value.find("e");
    // A circle's sound has no id of its own: it takes the file's, so two entries for one file
    // count as the same sound.
    return BoardSound{file->id, name, e == value.end() ? fallbackFace() : faceOf(*e), file};
}

size_t qHash(const BoardSound &sound, size_t seed)
{
    // The file is left out; for a circle's own sounds the id already comes from it.
    return qHashMulti(seed, sound.id, sound.name, sound.emoji);
}

const std::vector<BoardSound> &builtInSounds()
{
    // The id is what press() sends to the others and what _builtInPath() turns into a file name,
    // airhorn giving airhorn.wav. A changed id would not be found by a peer that still has the old
    // list.
    static const std::vector<BoardSound> sounds{
        {"airhorn", "Air horn", "📢", {}},   {"applause", "Applause", "👏", {}},
        {"tada", "Ta-da", "🎉", {}},         {"rimshot", "Rimshot", "🥁", {}},
        {"drumroll", "Drum roll", "🪘", {}}, {"trombone", "Sad trombone", "😢", {}},
        {"crickets", "Crickets", "🦗", {}},  {"ding", "Ding", "🔔", {}},
        {"buzzer", "Buzzer", "❌", {}},      {"boing", "Boing", "🤪", {}},
        {"pew", "Pew pew", "✨", {}},        {"whoosh", "Whoosh", "💨", {}},
    };
    return sounds;
}

std::vector<BoardSound> circleSounds(const Circle &circle)
{
    std::vector<BoardSound> out;
    const auto plugins = circle.manifest.plugins();
    const auto entry = plugins.find(QStringLiteral("soundboard"));
    if (entry == plugins.end() || !entry->second.is_object())
        return out;
    const auto list = entry->second.find("snd");
    if (list == entry->second.end() || !list->is_array())
        return out;
    const QString signer = circle.manifest.by.value_or(QString());
    for (const Json &item : *list) {
        // Counts the sounds accepted so far, so malformed or repeated items do not use up a place.
        if (out.size() >= size_t(BoardSound::mostOwn))
            break;
        auto sound = BoardSound::fromJson(item, signer);
        if (!sound)
            continue;
        // Of several items with the same id the first wins, which keeps a lookup by id unambiguous
        // within the circle.
        if (std::any_of(out.begin(), out.end(), [&](const BoardSound &s) { return s.id == sound->id; }))
            continue;
        out.push_back(std::move(*sound));
    }
    return out;
}

// ---- The service ----

Soundboard::Soundboard(SoundboardSetup setup, QObject *parent) : QObject(parent), _setup(std::move(setup))
{
    _parts = _setup.parts;
    // Without this part the plugin counts as off, and _heard() ignores what others press.
    if (!_parts.pluginOn)
        _parts.pluginOn = [] { return false; };
    if (!_parts.playClip)
        _parts.playClip = [engines = _setup.engines](QString source, double loudness) {
            return playClip(engines, std::move(source), loudness);
        };
    if (!_parts.uploadClip) {
        // The store is asked for at each upload, not at construction, so it may appear later or be
        // gone by then; the latter becomes an error that add() reports.
        _parts.uploadClip = [filesOf = _setup.files](Circle circle, QString path,
                                                     QString name) -> QCoro::Task<SpaceFile> {
            QPointer<FilesStore> files = filesOf ? filesOf() : nullptr;
            if (!files)
                throw stelvane::UserError(QStringLiteral("the files store is gone"));
            auto out = std::make_shared<OutgoingFile>();
            out->path = path;
            out->name = name;
            out->size = QFileInfo(path).size();
            out->mime = FileKind::mimeOf(name);
            auto uploading = files->uploadForChat(circle.bannerChannel(), out, circle.manifest.name, [] {}, 0);
            SpaceFile stored = co_await std::move(uploading);
            co_return stored;
        };
    }
}

Soundboard::~Soundboard()
{
    // Takes the handler off the call, which may live longer than this service.
    followSession(nullptr);
}

VoiceSession *Soundboard::session() const
{
    return _call;
}

AppState *Soundboard::_app() const
{
    return _setup.store ? _setup.store() : nullptr;
}

void Soundboard::follow()
{
    followSession(_setup.liveCall ? _setup.liveCall() : nullptr);
}

void Soundboard::followSession(VoiceSession *call)
{
    // Following the same call again changes nothing, so the rate limits and the sound on show are
    // kept.
    if (call == _call.data())
        return;
    if (_call)
        _call->onSound = nullptr;
    _call = call;
    // Press times belong to one call; a new one starts with empty limits for everyone.
    _rate.clear();
    _show(std::nullopt);
    if (!call)
        return;
    // The handler guards both ends and compares the call with the current one, so a sound from a
    // call no longer followed is ignored.
    call->onSound = [self = QPointer<Soundboard>(this), call = QPointer<VoiceSession>(call)](const QString &from,
                                                                                            const QString &id) {
        if (self && call && self->_call == call)
            self->_heard(from, id);
    };
    _warm(call->channel);
}

std::vector<BoardSound> Soundboard::soundsOf(const VoiceChannel &space) const
{
    // Built-in sounds come first, so a search from the front finds them before a circle's sound
    // with the same id.
    std::vector<BoardSound> out = builtInSounds();
    if (_setup.circles) {
        if (const Circle *circle = _setup.circles->circleOf(space)) {
            const auto own = circleSounds(*circle);
            out.insert(out.end(), own.begin(), own.end());
        }
    }
    return out;
}

QString Soundboard::_builtInPath(const BoardSound &sound) const
{
    return QDir(_setup.cacheFolder).filePath(sound.id + QStringLiteral(".wav"));
}

QCoro::Task<QString> Soundboard::fileOf(BoardSound sound, std::optional<VoiceChannel> space)
{
    // A finder given in the setup replaces the whole lookup, built-in sounds included. It is read
    // from _setup.parts because the constructor fills in no default for it.
    if (_setup.parts.fileOf) {
        auto finding = _setup.parts.fileOf(std::move(sound), std::move(space));
        QString path = co_await std::move(finding);
        co_return path;
    }
    auto finding = _ownFileOf(std::move(sound), std::move(space));
    QString path = co_await std::move(finding);
    co_return path;
}

QCoro::Task<QString> Soundboard::_ownFileOf(BoardSound sound, std::optional<VoiceChannel> space)
{
    if (sound.builtIn()) {
        // The user's own cache, never a shared temporary folder: a clip
        // another user could plant or link there would play as ours.
        const QString path = _builtInPath(sound);
        // size() is 0 for a missing file too, so a missing clip, an empty one and a link all lead
        // to a fresh write below.
        if (QFileInfo(path).size() > 0 && !QFileInfo(path).isSymLink())
            co_return path;
        if (_setup.cacheFolder.isEmpty() || !stelvane::durable::ensureOwnerOnlyDir(_setup.cacheFolder))
            throw stelvane::UserError(QStringLiteral("no cache folder for the soundboard"));
        QFile asset(QStringLiteral(":/") + sound.asset());
        if (!asset.open(QIODevice::ReadOnly))
            throw stelvane::UserError(QStringLiteral("no packaged clip ") + sound.id);
        const QByteArray bytes = asset.readAll();
        QString error;
        // The random part keeps two runs that write the same clip at once from using the same
        // temporary name.
        const QString suffix = QStringLiteral(".") +
                               QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(8).toHex()) +
                               QStringLiteral(".part");
        // The write has to be atomic because the test above accepts any file that is not empty: a
        // half-written clip would be taken for a whole one from then on.
        if (!stelvane::durable::writeAtomic(path, bytes, stelvane::durable::Access::OwnerOnly, &error, suffix))
            throw stelvane::UserError(QStringLiteral("the clip was not written: ") + error);
        co_return path;
    }
    // A circle's clip is fetched from the circle's files channel, so without a space, or in one
    // that belongs to no circle, it cannot be found.
    const Circle *circle = space && _setup.circles ? _setup.circles->circleOf(*space) : nullptr;
    if (!circle)
        throw std::logic_error("no circle");
    QPointer<FilesStore> files = _setup.files ? _setup.files() : nullptr;
    if (!files)
        throw stelvane::UserError(QStringLiteral("the files store is gone"));
    auto fetching = files->fetch(filesChannelOf(circle->bannerChannel()), *sound.file);
    QString path = co_await std::move(fetching);
    co_return path;
}

void Soundboard::_warm(const VoiceChannel &space)
{
    for (const BoardSound &sound : soundsOf(space)) {
        if (sound.builtIn())
            continue;
        // The coroutine takes parameters instead of captures: parameters are copied into its
        // frame, while captures would vanish with the lambda at the end of each round, before a
        // suspended fetch resumes.
        auto body = [](QPointer<Soundboard> self, BoardSound s, VoiceChannel where) -> QCoro::Task<void> {
            if (!self)
                co_return;
            try {
                auto finding = self->fileOf(std::move(s), std::move(where));
                co_await std::move(finding);
            } catch (const std::exception &) {
                // A failure here costs nothing but the head start; _play() looks for the clip
                // again.
                stelvane::logCaught(u"soundboard", QStringLiteral("a clip was not warmed"));
            }
        };
        body(QPointer<Soundboard>(this), sound, space);
    }
}

bool Soundboard::_allowed(const QString &who)
{
    // Monotonic time, so a change of the system clock neither frees nor blocks anyone.
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    auto &times = _rate[who];
    // A sliding window: times older than rateWindowMs drop off the front, and what is left is the
    // number of recent presses.
    while (!times.empty() && now - times.front() > rateWindowMs)
        times.pop_front();
    // A refused press is not recorded, so pressing on while blocked does not lengthen the wait.
    if (times.size() >= size_t(ratePresses))
        return false;
    times.push_back(now);
    return true;
}

void Soundboard::_show(std::optional<BoardShown> shown)
{
    // The old timer goes first; left running, it would clear the new sound before its own shownMs
    // were over.
    if (_shownTimer) {
        _shownTimer->stop();
        _shownTimer->deleteLater();
        _shownTimer = nullptr;
    }
    _shown = std::move(shown);
    if (_shown) {
        stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
        timer->setSingleShot(true);
        connect(timer, &stelvane::Timer::timeout, this, [this, timer] {
            // A timeout from a timer that has since been replaced must not clear what is on show
            // now.
            if (_shownTimer != timer)
                return;
            _shownTimer = nullptr;
            timer->deleteLater();
            _shown.reset();
            Q_EMIT changed();
        });
        _shownTimer = timer;
        timer->start(shownMs);
    }
    Q_EMIT changed();
}

std::optional<QString> Soundboard::press(const BoardSound &sound)
{
    // Outside a call the press is only a preview: nothing is sent or shown, and no limit applies.
    if (!_call) {
        preview(sound);
        return std::nullopt;
    }
    if (!_allowed(QStringLiteral("me")))
        return QStringLiteral("Give it a moment.");
    // Sending the sound and emitting changed() can run code that ends the call, so the pointer is
    // guarded and tested again before playing.
    QPointer<VoiceSession> call = _call;
    call->saySound(sound.id);
    _show(BoardShown{stelvane::Clock::instance().now(), QStringLiteral("me"), sound});
    // Being deafened stops only the local playback; the press has already been sent and shown. The
    // quiet setting is not asked here, as it concerns other people's sounds.
    if (call && !call->deafened)
        _play(sound, call->channel);
    return std::nullopt;
}

void Soundboard::preview(const BoardSound &sound, std::optional<VoiceChannel> space)
{
    // A circle's own clip can only be found through a channel, so the current call's is used when
    // none is given.
    if (!space && _call)
        space = _call->channel;
    _play(sound, std::move(space));
}

void Soundboard::_heard(const QString &from, const QString &id)
{
    // The order matters: with the plugin off nothing is counted against the sender, while an id
    // that turns out to be unknown below still uses up one of the sender's presses.
    if (!_call || !_parts.pluginOn() || !_allowed(from))
        return;
    const auto sounds = soundsOf(_call->channel);
    const auto it = std::find_if(sounds.begin(), sounds.end(), [&](const BoardSound &s) { return s.id == id; });
    if (it == sounds.end())
        return;
    const BoardSound sound = *it;
    QPointer<VoiceSession> call = _call;
    _show(BoardShown{stelvane::Clock::instance().now(), from, sound});
    // The sound is shown in any case; quiet and deafened only keep it from being heard.
    if (call && !quiet() && !call->deafened)
        _play(sound, call->channel);
}

QCoro::Task<void> Soundboard::_play(BoardSound sound, std::optional<VoiceChannel> space)
{
    const double loudness = volume() / 100.0;
    // At volume 0 nothing is even fetched, and sounds beyond mostPlaying are dropped rather than
    // queued.
    if (loudness <= 0 || _playing >= mostPlaying)
        co_return;
    QPointer<Soundboard> self(this);
    const std::weak_ptr<int> alive = _alive;
    ++_playing;
    // The player and finder live in copies: the service may go while a clip plays.
    const auto play = _parts.playClip;
    try {
        auto finding = fileOf(std::move(sound), std::move(space));
        // A clip not found within 4 seconds leaves the path empty and is skipped instead of being
        // played late.
        auto found = stelvane::within(4000, std::move(finding));
        const std::optional<QString> path = co_await std::move(found);
        if (path && !alive.expired()) {
            auto playing = play(*path, loudness);
            co_await std::move(playing);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"soundboard", QStringLiteral("a clip did not play: %1").arg(stelvane::errorText(e)));
    }
    // Undoes the increment above after success, timeout or a caught exception alike, but only if
    // the service still exists. Without it the limit would fill up and playback would stop.
    if (self && !alive.expired())
        --self->_playing;
}

// Uses no Soundboard, so a clip can play to its end after the service has gone. Opening may take 5
// seconds and playing 10, and the engine is paused and released whichever way those stages end.
QCoro::Task<void> Soundboard::playClip(stelvane::voice::video::VideoEngines engines, QString source, double loudness)
{
    using stelvane::voice::video::VideoEngine;
    if (!engines.make)
        co_return;
    std::unique_ptr<VideoEngine> owned = engines.make();
    if (!owned)
        co_return;
    QPointer<VideoEngine> player = owned.get();
    auto ends = std::make_shared<stelvane::Pending<bool>>();
    QMetaObject::Connection watch;
    try {
        // What the open needs is passed as parameters, which live in its own frame, so it does not
        // depend on this lambda object.
        auto openIt = [](QPointer<VideoEngine> engine, QString what) -> QCoro::Task<bool> {
            if (!engine)
                co_return false;
            auto opening = engine->open(std::move(what));
            co_await std::move(opening);
            co_return true;
        };
        auto bounded = stelvane::within(5000, openIt(player, source));
        const auto opened = co_await std::move(bounded);
        if (player && opened && player->now().ready) {
            player->setVolume(std::clamp(loudness, 0.0, 1.0));
            auto started = std::make_shared<bool>(false);
            // The engine can report a change before playback begins, and started keeps that from
            // counting as the end. If playing goes false, true, false, only the third report
            // completes the wait.
            watch = QObject::connect(player, &VideoEngine::changed, player, [player, ends, started] {
                if (!player)
                    return;
                const auto &now = player->now();
                if (now.playing)
                    *started = true;
                if (now.error || now.ended() || (*started && !now.playing))
                    ends->complete(true);
            });
            player->play();
            auto waiting = stelvane::outcome<bool>(ends);
            // A longer clip is cut off after 10 seconds; the limit also ends the wait if the
            // engine never reports an end.
            auto atMost = stelvane::within(10000, std::move(waiting));
            co_await std::move(atMost);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"soundboard", QStringLiteral("the clip player failed: %1").arg(stelvane::errorText(e)));
    }
    // Disconnected before pause(), whose own change would otherwise run the handler again. If
    // playback never began, the connection is empty and this does nothing.
    QObject::disconnect(watch);
    if (player) {
        try {
            player->pause();
            auto releasing = player->release();
            co_await std::move(releasing);
        } catch (const std::exception &) {
            stelvane::logCaught(u"soundboard", QStringLiteral("the clip player was not released"));
        }
    }
    if (player)
        player->dispose();
}

// ---- Settings ----

int Soundboard::volume() const
{
    const AppState *app = _app();
    const QString text = app ? app->choice(QStringLiteral("soundboard_volume"), QStringLiteral("70"))
                             : QStringLiteral("70");
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Stored text may be anything: " 40 " gives 40, "150" gives 100, and "loud" falls back to 70.
    return std::clamp(ok ? n : 70, 0, 100);
}

bool Soundboard::quiet() const
{
    const AppState *app = _app();
    // Only the exact text "on" means quiet; a missing store or any other value does not.
    return app && app->choice(QStringLiteral("soundboard_quiet"), QString()) == u"on";
}

void Soundboard::setVolume(int volume)
{
    if (AppState *app = _app())
        app->keep(QStringLiteral("soundboard_volume"), QString::number(std::clamp(volume, 0, 100)));
    // Emitted even when there is no store to keep the value, so a view reads volume() again and
    // shows what really applies.
    Q_EMIT changed();
}

void Soundboard::setQuiet(bool quiet)
{
    if (AppState *app = _app())
        app->keep(QStringLiteral("soundboard_quiet"), quiet ? QStringLiteral("on") : QString());
    Q_EMIT changed();
}

// ---- A circle's own sounds ----

const Circle *Soundboard::_newest(const Circle &circle) const
{
    // Null when the circle is not known here; callers then fall back to the copy they hold.
    return _setup.circles ? _setup.circles->bySeed(circle.seed) : nullptr;
}

// The returned text is a message for the user. No text means the sound was added, or that the
// service went away during the upload and there is nobody left to tell.
QCoro::Task<std::optional<QString>> Soundboard::add(Circle circle, QString face, QString name, QString path)
{
    QPointer<Soundboard> self(this);
    const QString circleName = circle.manifest.name;
    if (!_setup.circles || !_setup.circles->can(circle, CirclePerm::circle))
        co_return QStringLiteral("Only whoever may change ") + circleName + QStringLiteral(" adds its sounds.");
    // The limit and the file are checked before the upload, so a sound that would be refused is
    // not sent first.
    if (circleSounds(circle).size() >= size_t(BoardSound::mostOwn))
        co_return QStringLiteral("A circle has at most 16 sounds of its own. Take one away first.");
    const QFileInfo info(path);
    if (!info.exists())
        co_return QStringLiteral("That file isn't there any more.");
    if (info.size() == 0)
        co_return QStringLiteral("That file is empty.");
    if (info.size() > BoardSound::mostBytes)
        co_return QStringLiteral("That clip is too big: a sound is at most 1 MB. A few seconds is plenty.");
    const QString ending = endingOfPath(path);
    if (!clipEndings().contains(ending))
        co_return QStringLiteral("A sound is an audio file: mp3, wav, ogg, m4a, aac, opus, flac.");
    std::optional<SpaceFile> stored;
    try {
        // The upload is named after the ending alone, such as sound.mp3, whatever the user's file
        // is called.
        auto uploading = _parts.uploadClip(circle, path, QStringLiteral("sound") + ending);
        stored = co_await std::move(uploading);
    } catch (const std::exception &e) {
        co_return QStringLiteral("Couldn't upload it: ") + stelvane::errorText(e);
    }
    if (!self)
        co_return std::nullopt;
    const QString trimmed = name.trimmed();
    const BoardSound sound{stored->id, trimmed.isEmpty() ? QStringLiteral("Sound") : trimmed.left(BoardSound::mostName),
                           face, stored};
    // The circle may have changed during the upload, so the new sound is added to the newest list
    // known, not to the one passed in.
    const Circle *newest = _newest(circle);
    const Circle base = newest ? *newest : circle;
    std::vector<BoardSound> sounds = circleSounds(base);
    sounds.push_back(sound);
    auto keeping = _keep(base, sounds);
    const bool kept = co_await std::move(keeping);
    if (!kept)
        co_return QStringLiteral("Couldn't add it: the circle has no room left for another.");
    co_return std::nullopt;
}

QCoro::Task<bool> Soundboard::rename(Circle circle, BoardSound sound, QString face, QString name)
{
    std::vector<BoardSound> sounds = circleSounds(circle);
    const QString trimmed = name.trimmed();
    for (BoardSound &s : sounds) {
        if (s.id != sound.id)
            continue;
        s.emoji = face;
        // A blank name keeps the old one while the face still changes, so the face can be altered
        // by itself.
        if (!trimmed.isEmpty())
            s.name = trimmed.left(BoardSound::mostName);
    }
    auto keeping = _keep(circle, sounds);
    const bool kept = co_await std::move(keeping);
    co_return kept;
}

QCoro::Task<bool> Soundboard::remove(Circle circle, BoardSound sound)
{
    std::vector<BoardSound> sounds = circleSounds(circle);
    // Takes the entry out of the circle's list by id; the stored file itself is not touched here.
    std::erase_if(sounds, [&](const BoardSound &s) { return s.id == sound.id; });
    auto keeping = _keep(circle, sounds);
    const bool kept = co_await std::move(keeping);
    co_return kept;
}

QCoro::Task<bool> Soundboard::_keep(Circle circle, std::vector<BoardSound> sounds)
{
    QPointer<Soundboard> self(this);
    QPointer<Circles> circles = _setup.circles;
    if (!circles)
        co_return false;
    const Circle *newest = circles->bySeed(circle.seed);
    // The caller's copy may be older than the one the service holds, so the newest manifest is the
    // base for the change.
    const Circle base = newest ? *newest : circle;
    // The plugin's switch is passed on as it stands, with unset counting as off, so editing sounds
    // does not turn the soundboard on.
    const bool on = base.manifest.pluginOn(QStringLiteral("soundboard")).value_or(false);
    Json list = Json::array();
    for (const BoardSound &s : sounds) {
        if (s.file)
            list.push_back(s.toJson());
    }
    // The list goes in whole under "snd", where circleSounds() reads it, so a sound missing from
    // the argument is a sound removed.
    auto setting = circles->setPlugin(base, QStringLiteral("soundboard"), on, Json{{"snd", std::move(list)}});
    const bool done = co_await std::move(setting);
    // The service may have gone during the wait, and after a failure nothing has changed to
    // announce.
    if (done && self)
        Q_EMIT self->changed();
    co_return done;
}

} // namespace quorvel
