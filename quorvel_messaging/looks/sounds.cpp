/*
 * Plays the interface sounds through a clip player, reading the on switch, the quiet level and the
 * output from the settings at each use. play() and loop() turn a sound into a file name and a
 * loudness; _play() then loads the clip on first use, caches it and passes the player a scaled
 * version. One looping sound at a time is remembered in _looping, which decides whether stopLoop()
 * does anything. Without a store the sounds are on with a quiet level of 33, and without a player
 * nothing is heard.
 */
#include "quorvel_messaging/looks/sounds.h"

#include "quorvel_messaging/app_state.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_voice/sound/clip_player.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

struct SoundName {
    UiSound sound;
    const char *name;
    const char *file;
};

// Both lookups go through this table. A sound without a row here would get an empty file name from
// fileOf() and be unknown to named().
const SoundName kSounds[] = {
    {UiSound::connected, "connected", "connected"},
    {UiSound::deafen, "deafen", "deafen"},
    {UiSound::disconnected, "disconnected", "disconnected"},
    {UiSound::messageFailed, "messageFailed", "message_failed"},
    {UiSound::messageIn, "messageIn", "message_in"},
    {UiSound::mute, "mute", "mute"},
    {UiSound::ringIn, "ringIn", "ring_in"},
    {UiSound::ringOut, "ringOut", "ring_out"},
    {UiSound::streamEnded, "streamEnded", "stream_ended"},
    {UiSound::streamStarted, "streamStarted", "stream_started"},
    {UiSound::undeafen, "undeafen", "undeafen"},
    {UiSound::unmute, "unmute", "unmute"},
    {UiSound::userJoined, "userJoined", "user_joined"},
    {UiSound::userMoved, "userMoved", "user_moved"},
};

QByteArray packagedClip(const QString &file) {
    QFile f(QStringLiteral(":/assets/sounds/") + file + QStringLiteral(".wav"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

quint32 le32(const char *p) {
    // Each byte passes through quint8 first, since a negative char would otherwise spread its sign
    // over the higher bytes.
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

} // namespace

Sounds::Sounds(AppState *store, std::shared_ptr<stelvane::voice::ClipPlayer> player,
               std::function<QByteArray(const QString &)> clips, QObject *parent)
    : QObject(parent), _store(store), _player(std::move(player)), _load(clips ? std::move(clips) : packagedClip) {}

Sounds::~Sounds() = default;

QString Sounds::fileOf(UiSound sound) {
    for (const SoundName &s : kSounds)
        if (s.sound == sound)
            return QString::fromLatin1(s.file);
    return {};
}

std::optional<UiSound> Sounds::named(const QString &name) {
    for (const SoundName &s : kSounds)
        if (name == QLatin1String(s.name))
            return s.sound;
    return std::nullopt;
}

bool Sounds::on() const { return !_store || _store->flag(QStringLiteral("sounds"), true); }

int Sounds::quiet() const {
    if (!_store)
        return 33;
    bool ok = false;
    const int n = _store->choice(QStringLiteral("sound_quiet"), QStringLiteral("33")).trimmed().toInt(&ok);
    // Text that isn't a whole number falls back to 33. The range 0 to 100 is kept by setQuiet(),
    // not on reading.
    return ok ? n : 33;
}

QString Sounds::output() const { return _store ? _store->choice(QStringLiteral("voice_output"), QString()) : QString(); }

void Sounds::setQuiet(int percent) {
    if (_store)
        _store->set(QStringLiteral("sound_quiet"), QString::number(std::clamp(percent, 0, 100)));
}

void Sounds::setOn(bool on) {
    if (_store)
        _store->setFlag(QStringLiteral("sounds"), on);
}

double Sounds::loudnessOf(UiSound sound) const {
    // Incoming messages and incoming rings ignore the quiet level and play in full; at the default
    // of 33 the others play at 0.33.
    return sound == UiSound::messageIn || sound == UiSound::ringIn ? 1.0 : quiet() / 100.0;
}

void Sounds::play(UiSound sound) {
    if (!on())
        return;
    _play(fileOf(sound), false, loudnessOf(sound));
}

void Sounds::loop(UiSound sound) {
    // Asking again for the sound that is already looping must not restart it. A different sound
    // takes over _looping, and a later stopLoop() for the first one then does nothing.
    if (!on() || _looping == sound)
        return;
    _looping = sound;
    _play(fileOf(sound), true, loudnessOf(sound));
}

void Sounds::stopLoop(UiSound sound) {
    // Doesn't ask on(), so a loop begun before the sounds were switched off can still be stopped.
    if (_looping != sound)
        return;
    _looping.reset();
    if (_player)
        _player->stop();
}

void Sounds::playNamed(const QString &name) {
    if (const auto s = named(name))
        play(*s);
}

void Sounds::loopNamed(const QString &name, bool on) {
    if (const auto s = named(name))
        on ? loop(*s) : stopLoop(*s);
}

void Sounds::_play(const QString &file, bool loop, double loudness) {
    // Written as a negation so that a value that is not a number is turned away along with zero
    // and below.
    if (!(loudness > 0) || !_player)
        return;
    auto it = _clips.constFind(file);
    if (it == _clips.constEnd()) {
        const QByteArray clip = _load(file);
        // A failed load isn't cached, so the next play tries again.
        if (clip.isEmpty()) {
            stelvane::devLog(u"sounds", QStringLiteral("no clip %1").arg(file));
            return;
        }
        // The cache holds the clip unscaled, so a changed quiet level takes effect at the next
        // play.
        it = _clips.insert(file, clip);
    }
    _player->play(scaled(*it, loudness), loop, output());
}

QByteArray Sounds::scaled(const QByteArray &wav, double loudness) {
    if (loudness >= 0.999)
        return wav;
    QByteArray out = wav;
    // Skips the 12-byte RIFF header, then walks the chunks, each an id of 4 bytes and a length of
    // 4, until "data". A file that ends first is returned unchanged. The samples are taken as
    // 16-bit little-endian; the format chunk isn't consulted.
    qsizetype at = 12;
    while (true) {
        if (out.size() - at < 8)
            return out;
        const QByteArray id = out.mid(at, 4);
        const quint32 length = le32(out.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "data") {
            // The stated length may exceed what is there, so the end is held to the buffer. A lone
            // last byte is left untouched.
            const qsizetype end = std::min<qsizetype>(out.size(), body + qsizetype(length));
            char *p = out.data();
            for (qsizetype i = body; i + 1 < end; i += 2) {
                // Bytes E8 03 make 1000; at 0.33 that becomes 330, written back as 4A 01.
                const qint16 sample = qint16(quint16(quint8(p[i])) | quint16(quint8(p[i + 1])) << 8);
                const long v = std::clamp(std::lround(sample * loudness), -32768L, 32767L);
                p[i] = char(v & 0xFF);
                p[i + 1] = char((v >> 8) & 0xFF);
            }
            return out;
        }
        // RIFF chunks are padded to an even length: a body of 5 bytes starting at 20 puts the next
        // chunk at 26.
        at = body + qsizetype(length) + (length & 1);
    }
}

} // namespace quorvel
