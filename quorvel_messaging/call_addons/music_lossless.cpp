/*
 * Decides which listeners the DJ sends lossless music to, packs and paces that music, and works
 * out on the listening side what stands in its way. On the DJ's side chunks are pushed into one
 * LosslessWay per listener, whose byte and drop counters come back to the desk as LosslessSeen.
 * The desk keeps its own record per listener; offers, wishes and slow reports only change that
 * record, and a look turns it into decisions to begin, end or tell. A look therefore has to be
 * repeated for rests to end, slots to grow and waiting listeners to be let in. Times are in
 * milliseconds from the clock given to the desk.
 */
#include "quorvel_messaging/call_addons/music_lossless.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

struct LosslessEntry {
    LosslessWhy why;
    const char *word;
    const char *words;
};

// Each word is matched exactly by losslessSaid, so changing one breaks understanding with devices
// that use the old word. The first row also serves as the fallback for a reason that has no row.
const LosslessEntry kLosslessEntries[] = {
    {LosslessWhy::off, "off", "Lossless music is off on this device."},
    {LosslessWhy::old, "old", "The DJ's version of Stelvane doesn't send it."},
    {LosslessWhy::device, "device", "This device can't play it without loss: it hears the high quality stream."},
    {LosslessWhy::speakers, "speakers",
     "On speakers your microphone would send the music back to the call. Wear headphones for lossless."},
    {LosslessWhy::unknown, "unknown",
     "This device can't tell whether you wear headphones. On speakers your microphone would send the music back to "
     "the call."},
    {LosslessWhy::callHeadset, "call",
     "Your Bluetooth headset is in a call, and plays everything at a call's quality until its microphone is let go "
     "of. Choose another microphone, or wired headphones."},
    {LosslessWhy::relay, "relay", "Your connection to the DJ goes through the relay, which isn't sent lossless music."},
    {LosslessWhy::slow, "slow",
     "The connection to the DJ can't keep up with lossless right now. It is tried again by itself."},
    {LosslessWhy::full, "full", "As many people as the DJ's connection can send lossless to have it already."},
    {LosslessWhy::sink, "sink", "The player on this device couldn't be opened."},
    {LosslessWhy::version, "version",
     "The DJ's version sends lossless in a way this one doesn't know. Update Stelvane."},
};

const LosslessEntry &losslessEntry(LosslessWhy why)
{
    for (const LosslessEntry &e : kLosslessEntries)
        if (e.why == why)
            return e;
    return kLosslessEntries[0];
}

// Rests in a row: 60, 120, 240, then 480 seconds.
constexpr qint64 kRestMs[] = {60000, 120000, 240000, 480000};

} // namespace

QString losslessWord(LosslessWhy why)
{
    return QString::fromLatin1(losslessEntry(why).word);
}

// An empty or unknown word gives none, so a caller can't tell those two apart.
std::optional<LosslessWhy> losslessSaid(const QString &word)
{
    if (word.isEmpty())
        return std::nullopt;
    for (const LosslessEntry &e : kLosslessEntries)
        if (word == QLatin1String(e.word))
            return e.why;
    return std::nullopt;
}

QString losslessWords(LosslessWhy why)
{
    return QString::fromUtf8(losslessEntry(why).words);
}

// ---- The chunk ----

std::optional<MusicChunk> MusicChunk::read(const QByteArray &message)
{
    // A bare header is refused as well, so a chunk that was read has at least one byte of payload.
    if (message.size() <= headerBytes || message.size() > mostBytes)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(message.constData());
    // Byte 0 must be 1 and byte 1 is the FLAC flag. Then come, in little endian, the frame count
    // in bytes 2 to 3, the position's low 32 bits in 4 to 7 and high 16 bits in 8 to 9, and the
    // payload length in 10 to 11.
    if (b[0] != 1 || b[1] > 1)
        return std::nullopt;
    const int frames = qFromLittleEndian<quint16>(b + 2);
    if (frames < fewestFrames || frames > mostFrames)
        return std::nullopt;
    const quint32 low = qFromLittleEndian<quint32>(b + 4);
    const quint16 high = qFromLittleEndian<quint16>(b + 8);
    const int length = qFromLittleEndian<quint16>(b + 10);
    if (length != message.size() - headerBytes)
        return std::nullopt;
    const bool flac = b[1] == 1;
    // Uncompressed audio takes 4 bytes a frame, so 1024 frames must bring exactly 4096 bytes. A
    // FLAC payload has no such fixed size and is passed on unchecked.
    if (!flac && length != frames * 4)
        return std::nullopt;
    MusicChunk c;
    c.position = (qint64(high) << 32) | qint64(low);
    c.frames = frames;
    c.flac = flac;
    c.payload = message.mid(headerBytes);
    return c;
}

// Mirrors read() field by field, so a change to the layout has to be made in both. Position
// 0x100000005 is written as low part 5 and high part 1; bits above the 48th are cut off. Frame
// count and size aren't checked here, so the caller must keep them within what read() accepts.
QByteArray MusicChunk::write() const
{
    QByteArray out(headerBytes, '\0');
    auto *b = reinterpret_cast<uchar *>(out.data());
    b[0] = 1;
    b[1] = flac ? 1 : 0;
    qToLittleEndian<quint16>(quint16(frames), b + 2);
    qToLittleEndian<quint32>(quint32(position & 0xffffffffLL), b + 4);
    qToLittleEndian<quint16>(quint16((position >> 32) & 0xffff), b + 8);
    qToLittleEndian<quint16>(quint16(payload.size()), b + 10);
    out.append(payload);
    return out;
}

// ---- One way ----

void LosslessWay::push(const QByteArray &chunk)
{
    // Chunks for a closed or relayed way are thrown away without counting as dropped, so they
    // don't make the listener look crowded to the desk.
    if (!open || !direct) {
        queue.clear();
        return;
    }
    queue.push_back(chunk);
    drain();
    // Trimming comes after draining, so only chunks that really can't go out are lost. The oldest
    // goes first, which keeps the stream near the present: with a full buffer, a sixth waiting
    // chunk pushes out the first.
    while (queue.size() > size_t(mostWaiting)) {
        queue.pop_front();
        ++dropped;
    }
    // The task starts at once and runs on after this handle is gone; it sends more by itself when
    // the reading shows room.
    auto asking = ask();
    Q_UNUSED(asking);
}

void LosslessWay::drain()
{
    while (!queue.empty()) {
        const QByteArray &first = queue.front();
        // With an empty buffer and chunks of 16396 bytes, two go out (32792 bytes); a third would
        // make 49188, over 49152, and waits.
        if (inBuffer + first.size() > mostInBuffer)
            return;
        // A copy is needed because the reference ends with pop_front.
        const QByteArray chunk = first;
        queue.pop_front();
        // Between readings inBuffer is an estimate that only grows; ask() replaces it with the
        // channel's real amount. The counters go up before sending, so a chunk whose send throws
        // counts as sent.
        inBuffer += chunk.size();
        bytes += chunk.size();
        ++sent;
        if (send) {
            try {
                send(chunk);
            } catch (const std::exception &) {
                // A closing channel; the way ends with it.
                continue;
            }
        }
    }
}

// One reading runs at a time, guarded by asking. The way may be destroyed during the wait, so the
// weak pointer is checked before a member is touched. A failed reading keeps the old estimate and
// clears the flag, so the next push asks again.
QCoro::Task<void> LosslessWay::ask()
{
    if (asking || !buffered)
        co_return;
    const std::weak_ptr<bool> alive = _alive;
    asking = true;
    try {
        auto reading = buffered();
        const qint64 amount = co_await std::move(reading);
        if (alive.expired())
            co_return;
        inBuffer = amount;
        // Both flags may have changed during the wait, so they are read again.
        if (open && direct)
            drain();
    } catch (const std::exception &) {
        if (alive.expired())
            co_return;
    }
    asking = false;
}

// ---- Relayed ----

std::optional<bool> musicRelayed(const std::vector<QVariantMap> &reports)
{
    // The map points into reports, which must stay unchanged while it is used.
    std::map<QString, const QVariantMap *> byId;
    for (const QVariantMap &r : reports)
        byId[r.value(QStringLiteral("id")).toString()] = &r;
    const QVariantMap *pair = nullptr;
    for (const QVariantMap &r : reports) {
        if (r.value(QStringLiteral("type")) != QStringLiteral("transport"))
            continue;
        const QVariant selected = r.value(QStringLiteral("selectedCandidatePairId"));
        if (selected.typeId() != QMetaType::QString)
            continue;
        const auto it = byId.find(selected.toString());
        pair = it == byId.end() ? nullptr : it->second;
        // The first transport that names a selected pair settles it, even if that pair has no
        // report; later transports aren't looked at.
        break;
    }
    if (!pair)
        return std::nullopt;
    const auto typeOf = [&](const char *key) -> std::optional<QString> {
        const auto it = byId.find(pair->value(QString::fromLatin1(key)).toString());
        if (it == byId.end())
            return std::nullopt;
        const QVariant t = it->second->value(QStringLiteral("candidateType"));
        return t.typeId() == QMetaType::QString ? std::optional<QString>(t.toString()) : std::nullopt;
    };
    const auto local = typeOf("localCandidateId");
    const auto remote = typeOf("remoteCandidateId");
    // One relayed end is enough for yes, but no needs both ends known: a local "host" with an
    // unknown remote type gives none.
    if ((local && *local == u"relay") || (remote && *remote == u"relay"))
        return true;
    if (local && remote)
        return false;
    return std::nullopt;
}

// ---- The desk ----

const LosslessDesk::Desked *LosslessDesk::entry(const QString &id) const
{
    const auto it = _desks.find(id);
    return it == _desks.end() ? nullptr : &it->second;
}

void LosslessDesk::asked(const QString &id, bool wants)
{
    _desks[id].wants = wants;
}

// Starts a listener's record over for a new connection but keeps its wish and its rests, so
// connecting again doesn't cut a rest short. A capable listener is active at once, even past the
// slots; the next look ends whoever doesn't fit.
void LosslessDesk::offered(const QString &id, bool capable)
{
    Desked &d = _desks[id];
    d.capable = d.active = capable;
    d.open = d.full = d.relayTold = false;
    d.bytes = d.dropped = 0;
    d.since = _clock();
    d.relayedSince.reset();
    d.drops.clear();
}

void LosslessDesk::said(const QString &id, bool slow, bool wants)
{
    const auto it = _desks.find(id);
    if (it == _desks.end())
        return;
    // A slow report counts as still wanting lossless, so the listener is tried again after the
    // rest. The way itself is ended by the next look.
    it->second.wants = wants || slow;
    if (slow && it->second.active)
        _rest(it->second);
}

void LosslessDesk::_rest(Desked &d)
{
    const qint64 now = _clock();
    // A way that held for more than ten minutes starts the row again at 60 seconds. Otherwise each
    // rest is longer than the last, and from the fourth on it stays at 480.
    if (d.since && now - *d.since > restResetMs)
        d.rests = 0;
    d.restUntil = now + kRestMs[std::clamp(d.rests, 0, 3)];
    ++d.rests;
}

int LosslessDesk::having() const
{
    return int(std::count_if(_desks.begin(), _desks.end(), [](const auto &kv) {
        return kv.second.active && kv.second.open && !kv.second.relayedSince;
    }));
}

void LosslessDesk::clear()
{
    _desks.clear();
    _slots = mostSlots;
    _lookedAt.reset();
    _grownAt.reset();
    bits = 0;
}

// A listener missing from state is marked closed and keeps its old counters. A counter that went
// down, say from 900 to 200 bytes, adds nothing and becomes the new base.
std::vector<QString> LosslessDesk::_see(const std::map<QString, LosslessSeen> &state, qint64 now, qint64 &byteSum)
{
    std::vector<QString> crowded;
    for (auto &[id, d] : _desks) {
        const auto s = state.find(id);
        d.open = s != state.end() && s->second.open;
        if (s == state.end())
            continue;
        const LosslessSeen &seen = s->second;
        if (seen.bytes > d.bytes)
            byteSum += seen.bytes - d.bytes;
        d.bytes = seen.bytes;
        if (seen.dropped > d.dropped)
            d.drops.push_back({now, seen.dropped - d.dropped});
        d.dropped = seen.dropped;
        // Losses count for ten seconds, so 6 drops now and 4 three seconds later reach the limit
        // of 10, while the same drops twelve seconds apart don't.
        std::erase_if(d.drops, [now](const auto &r) { return now - r.first >= dropWindowMs; });
        qint64 lost = 0;
        for (const auto &r : d.drops)
            lost += r.second;
        if (d.active && lost >= crowdedDrops)
            crowded.push_back(id);
        // An unknown relay state changes nothing, so a gap in the statistics doesn't restart the
        // ten seconds before the listener is told.
        if (seen.relay == true) {
            if (!d.relayedSince)
                d.relayedSince = now;
        } else if (seen.relay == false) {
            d.relayedSince.reset();
        }
    }
    return crowded;
}

std::vector<LosslessDo> LosslessDesk::look(const std::map<QString, LosslessSeen> &state)
{
    const qint64 now = _clock();
    const double seconds = _lookedAt ? double(now - *_lookedAt) / 1000.0 : 0.0;
    _lookedAt = now;
    qint64 byteSum = 0;
    const std::vector<QString> crowded = _see(state, now, byteSum);
    // The first look has no earlier one to measure from and leaves bits alone. Later, 1,250,000
    // bytes in 10 seconds give 1,000,000 bits a second.
    if (seconds > 0)
        bits = double(byteSum) * 8 / seconds;

    // One crowded listener is taken as a trouble of its own way and rests. Two or more at once are
    // taken as the DJ's connection being short, so slots shrink instead.
    if (crowded.size() == 1) {
        _rest(_desks[crowded[0]]);
    } else if (crowded.size() >= 2) {
        const int active = int(std::count_if(_desks.begin(), _desks.end(), [](const auto &kv) { return kv.second.active; }));
        // Counts from the ways in use, so the cut is felt at once: with 6 slots and 4 active, 3
        // remain. One slot is always kept.
        _slots = std::max(1, std::min(_slots, active) - 1);
        _grownAt = now;
        // Forgets the losses already acted on, or the next look would take another slot for them.
        for (const QString &id : crowded)
            _desks[id].drops.clear();
    } else if (_slots < mostSlots && (!_grownAt || now - *_grownAt >= growMs)) {
        ++_slots;
        _grownAt = now;
    }

    std::vector<LosslessDo> decisions;
    for (auto &[id, d] : _desks) {
        if (!d.active)
            continue;
        // Ending comes before _fit, so a slot freed here can go to a waiting listener in the same
        // look.
        if (!d.wants || (d.restUntil && *d.restUntil > now)) {
            d.active = false;
            d.since = now;
            decisions.push_back(LosslessEnd{id, d.wants ? LosslessWhy::slow : LosslessWhy::off});
            continue;
        }
        // Told only after ten seconds on the relay, but taken back, with an empty reason, at the
        // first look that sees a direct connection.
        const bool relayed = d.relayedSince && now - *d.relayedSince >= relayToldMs;
        if (relayed != d.relayTold) {
            d.relayTold = relayed;
            decisions.push_back(
                LosslessTell{id, relayed ? std::optional<LosslessWhy>(LosslessWhy::relay) : std::nullopt});
        }
    }

    _fit(now, decisions);
    return decisions;
}

void LosslessDesk::_fit(qint64 now, std::vector<LosslessDo> &decisions)
{
    const auto bySince = [this](std::vector<QString> &ids) {
        std::stable_sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
            return _desks[a].since.value_or(0) < _desks[b].since.value_or(0);
        });
    };
    std::vector<QString> direct;
    // Relayed listeners take up no slot, though they stay active.
    for (const auto &[id, d] : _desks)
        if (d.active && !d.relayedSince)
            direct.push_back(id);
    bySince(direct);
    // The newest lose their place first. Those ended here also join the waiting list below, but
    // the slots are full by then; setting full keeps them from being told a second time.
    while (int(direct.size()) > _slots) {
        Desked &d = _desks[direct.back()];
        d.active = false;
        d.full = true;
        d.since = now;
        decisions.push_back(LosslessEnd{direct.back(), LosslessWhy::full});
        direct.pop_back();
    }

    std::vector<QString> waiting;
    for (const auto &[id, d] : _desks)
        if (!d.active && d.capable && d.wants && (!d.restUntil || *d.restUntil <= now))
            waiting.push_back(id);
    // Whoever has waited longest comes first, since an ended way has its time set to the moment it
    // ended.
    bySince(waiting);
    int count = int(direct.size());
    for (const QString &id : waiting) {
        Desked &d = _desks[id];
        if (count < _slots) {
            d.active = true;
            d.full = false;
            d.since = now;
            d.bytes = d.dropped = 0;
            d.drops.clear();
            ++count;
            decisions.push_back(LosslessBegin{id});
        } else {
            if (!d.full)
                decisions.push_back(LosslessTell{id, LosslessWhy::full});
            d.full = true;
        }
    }
}

// ---- The way and the bar ----

MusicWay MusicWay::of(const QVariantMap &answer)
{
    MusicWay way;
    const QVariant to = answer.value(QStringLiteral("to"));
    const QString text = to.typeId() == QMetaType::QString ? to.toString() : QString();
    // A missing "to" means no output, while a word not known here, or a value that is no text,
    // counts as speakers, which losslessBar refuses.
    if (!to.isValid() || text == u"none")
        way.to = MusicTo::none;
    else if (text == u"headphones")
        way.to = MusicTo::headphones;
    else if (text == u"call")
        way.to = MusicTo::callHeadset;
    else if (text == u"unknown")
        way.to = MusicTo::unknown;
    else
        way.to = MusicTo::speakers;
    const QVariant rate = answer.value(QStringLiteral("rate"));
    bool ok = false;
    const double r = rate.toDouble(&ok);
    const auto type = rate.typeId();
    const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                        type == QMetaType::UInt || type == QMetaType::ULongLong;
    way.rate = number && ok && std::isfinite(r) && r > 0 && r < 1e7 ? int(std::trunc(r)) : 0;
    if (answer.contains(QStringLiteral("id")))
        way.id = answer.value(QStringLiteral("id")).toString();
    return way;
}

std::optional<LosslessWhy> losslessBar(const MusicWay &way, bool losslessOn, bool saidHeadphones)
{
    if (!losslessOn)
        return LosslessWhy::off;
    switch (way.to) {
    case MusicTo::none:
        return LosslessWhy::sink;
    case MusicTo::callHeadset:
        return LosslessWhy::callHeadset;
    case MusicTo::speakers:
        return LosslessWhy::speakers;
    case MusicTo::unknown:
        // The user's word settles only an unknown output; it doesn't override one reported as
        // speakers.
        if (!saidHeadphones)
            return LosslessWhy::unknown;
        break;
    case MusicTo::headphones:
        break;
    }
    // Even headphones are refused at a low rate: 16000 counts as a headset in a call. An unknown
    // rate of 0 passes.
    if (way.rate >= 1 && way.rate < 44100)
        return LosslessWhy::callHeadset;
    return std::nullopt;
}

double musicLevelShown(double level)
{
    // Written as a negation so that NaN gives 0 too. A level of 0.5 shows as 0.25, and from 2 up
    // it stays at 1.
    if (!(level >= 0.01))
        return 0;
    return std::min(1.0, level * 0.5);
}

} // namespace quorvel
