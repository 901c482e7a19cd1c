/*
 * Records a call as one raw PCM part per voice and turns the parts into an MP4 holding a mix and a
 * track for each voice. start opens the take, follow taps the microphone and the members who
 * agreed, and a timer reads levels and keeps a playable file growing. stop removes the taps, mixes
 * the parts in a background job and puts the result in the index. _take is set while a take runs
 * and _saving while it is being mixed, and start refuses during both. The notes written beside the
 * parts let recover finish a take whose process ended early.
 */
#include "quorvel_messaging/calls/call_recorder.h"

#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/worker.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/record/live_recording.h"
#include "stelvane_voice/record/pcm_mix.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/take_part.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace rec = stelvane::voice::record;
namespace gst = stelvane::voice::gst;

namespace {

// Eight random bytes give 16 hex digits, so an id has 19 characters with its prefix, the form
// takeId checks for.
QString newTakeId()
{
    QByteArray bytes(8, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QStringLiteral("rec") + QString::fromLatin1(bytes.toHex());
}

QString ownName(const VoiceSession &session)
{
    return session.myName.isEmpty() ? QStringLiteral("You") : session.myName;
}

// The sound a person's latest connection hears from them, or none.
std::shared_ptr<gst::MediaTrack> heardFrom(stelvane::voice::RtcMedia *media, const QString &person)
{
    auto *peer = media ? media->peer(person) : nullptr;
    if (!peer || peer->heardAudio().empty())
        return nullptr;
    return peer->heardAudio().back();
}

// Gives null when there is no media or no microphone stream, which tap takes as nothing to listen
// to.
std::shared_ptr<gst::MediaTrack> microphoneOf(stelvane::voice::RtcMedia *media)
{
    const gst::StreamRef mic = media ? media->micStream() : nullptr;
    return mic ? mic->first(QStringLiteral("audio")) : nullptr;
}

// Lies in the take's own folder beside the parts: noteTake writes it and recover reads it.
const QString kTakeNotes = QStringLiteral("take.json");

// Writes the take's file from its parts (padded with silence to the longest)
// and removes the parts, whether or not it could; the samples per track.
qint64 saveTakeFiles(const std::vector<std::shared_ptr<rec::TakePart>> &parts, const QStringList &pcmPaths,
                     const std::vector<std::optional<rec::GainCurve>> &curves, const std::vector<rec::TrackSource> &sources,
                     const QString &work, const QString &output, const QString &title)
{
    try {
        qint64 longest = 0;
        for (const auto &p : parts)
            longest = std::max(longest, p->samples());
        // A sample is two bytes, so a file of 96,001 bytes counts as 48,000 samples.
        for (const QString &path : pcmPaths)
            longest = std::max(longest, QFileInfo(path).size() / 2);
        // Even a take in which nothing was heard gets tracks of one sample.
        longest = std::max<qint64>(longest, 1);
        QStringList paths;
        for (const auto &p : parts) {
            // Each part is closed at the common length before its path is handed on, and a write
            // that failed during the take shows up here.
            p->finish(longest);
            if (p->failed())
                throw rec::RecordingError(QStringLiteral("A track of the recording could not be written."));
            paths << p->path();
        }
        for (const QString &path : pcmPaths) {
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite))
                throw rec::RecordingError(QStringLiteral("A track of the recording could not be read."));
            // A cut-off write leaves half a sample at most.
            const qint64 whole = f.size() / 2 * 2;
            if (!f.resize(whole) || !f.seek(whole))
                throw rec::RecordingError(QStringLiteral("A track of the recording could not be read."));
            // One zero block of at most 1 MiB is written repeatedly. With a longest track of
            // 48,000 samples and 90,000 bytes present, 6,000 bytes are added. The gap is never
            // negative, because longest covers each of these files.
            const QByteArray silence(int(std::min<qint64>(longest * 2 - whole, 1 << 20)), '\0');
            for (qint64 left = longest * 2 - whole; left > 0; left -= silence.size())
                if (f.write(silence.constData(), std::min<qint64>(left, silence.size())) < 0)
                    throw rec::RecordingError(QStringLiteral("A track of the recording could not be written."));
            paths << path;
        }
        const QString everyone = QDir(work).filePath(QStringLiteral("everyone.pcm"));
        // curves must be in the order of paths, parts first and then pcmPaths. They shape only
        // this mix; the single voice tracks below are written without them.
        rec::mixPcm(paths, everyone, curves);
        // The mix is the first track and the single voices follow it.
        std::vector<rec::TrackSource> all{{QString::fromUtf16(rec::kEveryone), everyone}};
        all.insert(all.end(), sources.begin(), sources.end());
        rec::writeRecordingMp4(output, all, title);
        QDir(work).removeRecursively();
        return longest;
    } catch (...) {
        // The folder goes on failure as well, so a take that can't be saved isn't tried again at
        // each start. The caller gets the error.
        QDir(work).removeRecursively();
        throw;
    }
}

// Tells a take's folder from others by name: "rec" and 16 lowercase hex digits. Uppercase digits
// don't pass, as newTakeId never makes them.
bool takeId(const QString &name)
{
    if (name.size() != 19 || !name.startsWith(u"rec"))
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// A take's index record, without its length.
Recording recordingOf(const Taking &take, const QString &path)
{
    Recording r;
    r.id = take.id;
    r.path = path;
    r.space = take.space;
    // Qt prints a local time without its offset. Fixing the offset first makes the text end in,
    // for instance, +02:00, so it still names one moment when read in another zone.
    r.at = take.startedAt.toOffsetFromUtc(take.startedAt.offsetFromUtc()).toString(Qt::ISODate);
    r.by = take.by;
    r.seed = take.seed;
    r.markers = take.markers;
    r.video = take.video;
    return r;
}

} // namespace

CallRecorder::CallRecorder(QObject *parent) : QObject(parent) {}

CallRecorder::~CallRecorder()
{
    // Each tap owns a share of its part and would go on recording if left in place. A take still
    // running is not saved here; its parts and notes stay on disk for recover.
    untapAll();
    _liveWrite.waitForFinished();
}

void CallRecorder::setFolder(const QString &folder)
{
    _folder = folder;
    // The list belongs to the old folder, so the next kept() has to read the index again.
    _loaded = false;
    _kept.clear();
}

QString CallRecorder::folder() const
{
    if (!_folder.isEmpty())
        return _folder;
    // An empty result means there is nowhere to record; start, recover and waitingTakes then do
    // nothing.
    return _places.keptDir(QStringLiteral("recordings")).value_or(QString());
}

QString CallRecorder::indexPath() const { return QDir(folder()).filePath(QStringLiteral("recordings.json")); }

// The index is read on first use, which also starts recover and so can emit changed() before this
// returns. The reference is to the live list, which keep and remove alter later, so don't hold
// iterators into it.
const std::vector<Recording> &CallRecorder::kept()
{
    if (!_loaded) {
        // Set before recover runs, because recover calls kept() again and would otherwise load
        // twice.
        _loaded = true;
        const QString dir = folder();
        if (!dir.isEmpty()) {
            _kept = rec::readRecordingIndex(indexPath());
            auto recovering = recover(); // runs on by itself
            Q_UNUSED(recovering);
        }
    }
    return _kept;
}

// Rewrites the whole notes file from _take. It is called when the take starts, when a voice joins
// and at each marker, so an early end of the process loses none of these.
void CallRecorder::noteTake()
{
    if (!_take)
        return;
    stelvane::Json voices = stelvane::Json::array();
    // Only the bare file name is noted; recover looks for it inside the take's folder, so the
    // notes stay valid if the recordings folder is moved.
    for (const TakeVoice &v : _take->voices)
        voices.push_back({{"key", stelvane::toStd(v.key)},
                          {"name", stelvane::toStd(v.name)},
                          {"file", stelvane::toStd(QFileInfo(v.part->path()).fileName())}});
    stelvane::Json markers = stelvane::Json::array();
    for (double m : _take->markers)
        markers.push_back(m);
    const QDateTime at = _take->startedAt;
    const stelvane::Json notes{{"id", stelvane::toStd(_take->id)},
                               {"at", stelvane::toStd(at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate))},
                               {"space", stelvane::toStd(_take->space)},
                               {"seed", stelvane::toStd(_take->seed)},
                               {"by", stelvane::toStd(_take->by)},
                               {"video", _take->video},
                               {"markers", markers},
                               {"voices", voices}};
    // The folder is taken from the first voice, which start always puts there, so voices is never
    // empty during a take.
    const QString work = QFileInfo(_take->voices.front().part->path()).path();
    // A failure is only logged: the take itself goes on, but recover can't use it without notes.
    if (!stelvane::durable::writeAtomic(QDir(work).filePath(kTakeNotes), stelvane::dumpJson(notes), stelvane::durable::Access::OwnerOnly))
        stelvane::devLog(u"recorder", QStringLiteral("the take's notes could not be written"));
}

int CallRecorder::waitingTakes() const
{
    const QString dir = folder();
    if (dir.isEmpty())
        return 0;
    const QDir takes(QDir(dir).filePath(QStringLiteral("takes")));
    int n = 0;
    // The running take has a folder here too and is not counted as waiting.
    for (const QString &name : takes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!(_take && _take->id == name) && takeId(name))
            ++n;
    return n;
}

// Saves the leftover takes one after another and gives the number saved. It suspends while each is
// mixed, so the recorder may change or be destroyed in between; self is checked after each wait
// before a member is touched.
QCoro::Task<int> CallRecorder::recover()
{
    const QString dir = folder();
    if (_recovering || dir.isEmpty())
        co_return 0;
    QPointer<CallRecorder> self(this);
    // Set before kept(), since a first load there calls recover again, and that inner call must
    // return at once.
    _recovering = true;
    kept();
    Q_EMIT changed();
    int saved = 0;
    const QDir takes(QDir(dir).filePath(QStringLiteral("takes")));
    for (const QString &name : takes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!self)
            co_return saved;
        // The parts of the running take are still being written.
        if (_take && _take->id == name)
            continue;
        const QString work = takes.filePath(name);
        const auto bytes = stelvane::durable::readAll(QDir(work).filePath(kTakeNotes));
        const auto notes = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
        // A take already in the index was saved before, so only its leftover parts remain to be
        // removed.
        const bool known = std::any_of(_kept.begin(), _kept.end(), [&](const Recording &r) { return r.id == name; });
        if (!takeId(name) || known || !notes || !notes->is_object() || !notes->contains("voices") || !(*notes)["voices"].is_array()) {
            // Nothing that can be saved: the parts go.
            stelvane::devLog(u"recorder", QStringLiteral("an unfinished take without its notes was removed"));
            QDir(work).removeRecursively();
            continue;
        }
        QStringList pcm, people;
        std::vector<rec::TrackSource> sources;
        std::vector<std::optional<rec::GainCurve>> curves;
        for (const stelvane::Json &v : (*notes)["voices"]) {
            const QString file = v.is_object() ? stelvane::jsonString(v, "file") : QString();
            const QString path = QDir(work).filePath(file);
            // Only the part files of this folder, by their own names.
            if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || !file.endsWith(u".pcm") || !QFileInfo(path).isFile())
                continue;
            const QString voiceName = stelvane::jsonString(v, "name", QStringLiteral("You"));
            pcm << path;
            people << voiceName;
            sources.push_back({voiceName, path});
            // Fader, mute and solo changes are not in the notes, so a recovered mix has no gain
            // curves.
            curves.push_back(std::nullopt);
        }
        // The same path the growing file had during the take, so the complete file takes its
        // place.
        const QString output = QDir(dir).filePath(name + QStringLiteral(".mp4"));
        Recording r;
        r.id = name;
        r.path = output;
        r.space = stelvane::jsonString(*notes, "space");
        r.at = stelvane::jsonString(*notes, "at");
        r.by = stelvane::jsonString(*notes, "by");
        r.seed = stelvane::jsonString(*notes, "seed");
        r.video = notes->value("video", false) == true;
        if (notes->contains("markers") && (*notes)["markers"].is_array())
            for (const stelvane::Json &m : (*notes)["markers"])
                if (m.is_number())
                    r.markers.push_back(m.get<double>());
        r.people = people;
        // The notes named no part that still exists, so there is nothing to mix.
        if (pcm.isEmpty()) {
            QDir(work).removeRecursively();
            continue;
        }
        // A file half written afresh when the process ended goes.
        QFile::remove(output + QStringLiteral(".live"));
        const QString title = rec::recordingTitle(r);
        // The job takes copies and no pointer to the recorder, which may be gone before it ends.
        auto job = [pcm, curves, sources, work, output, title]() -> qint64 {
            return saveTakeFiles({}, pcm, curves, sources, work, output, title);
        };
        try {
            auto running = stelvane::runAside(job);
            const qint64 samples = co_await std::move(running);
            if (!self)
                co_return saved;
            r.seconds = samples / rec::kRecordingRate;
            keep(r);
            ++saved;
        } catch (const std::exception &e) {
            // One failed take doesn't end the loop. Its parts are already removed by
            // saveTakeFiles, so it won't come up again.
            stelvane::devLog(u"recorder", QStringLiteral("an unfinished take was not saved: ") + stelvane::errorText(e));
        }
    }
    if (!self)
        co_return saved;
    _recovering = false;
    Q_EMIT changed();
    co_return saved;
}

bool CallRecorder::start(VoiceSession *session, bool video)
{
    // Refused during saving too: stop clears _mix after its wait, which would wipe the curves of a
    // new take.
    if (_take || _saving || !session || !session->media)
        return false;
    const QString dir = folder();
    if (dir.isEmpty())
        return false;
    Taking take;
    take.id = newTakeId();
    const QString work = QDir(dir).filePath(QStringLiteral("takes/") + take.id);
    if (!stelvane::durable::ensureOwnerOnlyDir(work)) {
        stelvane::devLog(u"recorder", QStringLiteral("no folder for the take's parts"));
        return false;
    }
    auto &clock = stelvane::Clock::instance();
    // Three times for one moment: the wall clock for labels, milliseconds for position() and
    // markers, and microseconds on the clock that stamps the sound given to the parts.
    take.startedAt = clock.now().toLocalTime();
    take.startMs = clock.monotonicMs();
    take.startUs = rec::steadyMicros();
    take.video = video;
    take.space = session->channel.name;
    take.seed = session->channel.seed;
    take.by = ownName(*session);
    // The user's own voice goes in first and stays there; noteTake, follow and stop all rely on
    // the front entry.
    take.voices.push_back({QStringLiteral("me"), ownName(*session),
                           std::make_shared<rec::TakePart>(QDir(work).filePath(QStringLiteral("me.pcm")), take.startUs), nullptr});
    _take = std::move(take);
    _session = session;
    _mix.clear();
    // The id has to be set before _sayState. follow later looks for this same id among the takes a
    // member consented to.
    session->recordingId = _take->id;
    session->recordingVideo = video;
    session->_sayState();
    Q_EMIT session->changed();
    // Connected only after the changed() above, so follow first runs below, once the notes exist.
    // The connections are kept so untapAll can drop them.
    _following.push_back(connect(session, &VoiceSession::changed, this, [this] { follow(); }));
    _following.push_back(connect(session->media, &stelvane::voice::RtcMedia::voiceTracksChanged, this, [this] { follow(); }));
    _following.push_back(connect(session, &QObject::destroyed, this, [this] {
        // The call is gone: the take ends with what it has.
        _session = nullptr;
        auto stopping = stop();
        Q_UNUSED(stopping);
    }));
    noteTake();
    follow();
    _live = std::make_shared<rec::LiveRecordingFile>(QDir(dir).filePath(_take->id + QStringLiteral(".mp4")),
                                                     rec::recordingTitle(recordingOf(*_take, {})));
    _liveNames.clear();
    // Drops the result of the previous take, so its error isn't reported for this one.
    _liveWrite = {};
    writeLive();
    _meter.clear();
    // The timer is made and connected once and reused by later takes; connecting again would read
    // the levels twice per tick.
    if (!_levelTimer) {
        _levelTimer = stelvane::Clock::instance().createTimer(this);
        connect(_levelTimer, &stelvane::Timer::timeout, this, [this] {
            readLevels();
            // Ten ticks of 100 ms make one live write a second.
            if (++_ticks % 10 == 0)
                writeLive();
        });
    }
    _levelTimer->start(100);
    Q_EMIT changed();
    return true;
}

// Keeps the take's file growing with its parts, each second on a worker,
// so that what was recorded plays even when the process ends before the
// take does.
void CallRecorder::writeLive()
{
    // A tick that finds the last write still running is skipped and not queued; the next one picks
    // up what was missed.
    if (!_take || !_live || _liveWrite.isRunning())
        return;
    // A future that never ran has no result, so the count is checked before result() is read. A
    // non-empty text is the error of the last write.
    if (_liveWrite.isFinished() && _liveWrite.resultCount() > 0 && !_liveWrite.result().isEmpty()) {
        // The parts still hold everything; the file is written afresh.
        stelvane::devLog(u"recorder", QStringLiteral("the take's file could not be written as it runs: ") + _liveWrite.result());
        _liveNames.clear();
    }
    std::vector<rec::TrackSource> voices;
    std::vector<std::optional<rec::GainCurve>> curves;
    QStringList names;
    for (const TakeVoice &v : _take->voices) {
        voices.push_back({v.name, v.part->path()});
        names << v.name;
        // The curve is copied here, since the faders can move while the worker writes.
        const auto curve = _mix.curves().find(v.key);
        curves.push_back(curve == _mix.curves().end() ? std::nullopt : std::optional<rec::GainCurve>(*curve));
    }
    // A new voice or name: its track goes into the file's header.
    const bool afresh = names != _liveNames;
    _liveNames = names;
    // The worker holds its own share of the live file, because stop may reset _live in the
    // meantime. Errors come back as text and are read at the next write.
    _liveWrite = QtConcurrent::run([live = _live, voices, curves, afresh]() -> QString {
        try {
            if (afresh)
                live->restart(voices, curves);
            else
                live->append(curves);
            return {};
        } catch (const std::exception &e) {
            return stelvane::errorText(e);
        }
    });
}

void CallRecorder::readLevels()
{
    if (!_take)
        return;
    // Each voice's level goes in first, followed by one publish for the whole tick.
    for (const TakeVoice &v : _take->voices) {
        const auto [peak, rms] = v.part->recentLevel();
        _meter.add(v.key, v.part->takeTenths(), {peak, rms});
    }
    _meter.publish();
}

// Null when no take runs or the key has no voice yet, which follow uses to decide whether to add
// one. Don't keep the pointer across follow or stop: one can add voices and the other moves the
// take away.
TakeVoice *CallRecorder::voice(const QString &key)
{
    if (!_take)
        return nullptr;
    for (TakeVoice &v : _take->voices)
        if (v.key == key)
            return &v;
    return nullptr;
}

void CallRecorder::tap(TakeVoice &voice, std::shared_ptr<gst::MediaTrack> track)
{
    // follow runs at every change of the call, so an unchanged track must keep its tap without a
    // break.
    if (voice.tapped == track)
        return;
    // The old tap goes first, otherwise two tracks would feed one part.
    if (voice.tapped)
        voice.tapped->setSoundTap({});
    voice.tapped = std::move(track);
    if (voice.tapped) {
        auto part = voice.part;
        // The tap holds the part and not the voice, so it doesn't depend on where the voice lies
        // in the list. Sound is stamped on arrival, on the same clock as startUs.
        voice.tapped->setSoundTap([part](const qint16 *samples, qsizetype count) { part->append(samples, count, rec::steadyMicros()); });
    }
}

// Keeps every tap on the right track: the user's microphone, and each
// member who says yes to this take (and only while they do).
void CallRecorder::follow()
{
    if (!_take || !_session)
        return;
    VoiceSession &session = *_session;
    stelvane::voice::RtcMedia *media = session.media;
    tap(_take->voices.front(), microphoneOf(media));
    bool grew = false;
    for (const auto &[person, member] : session.members) {
        // Consent is tied to this take's id, so a yes to an earlier one doesn't count.
        const bool yes = member.consented.contains(_take->id);
        TakeVoice *v = voice(person);
        // A voice is added at the first yes and stays in the take. If the person withdraws, only
        // the tap goes and what was recorded until then is kept.
        if (!v && yes) {
            // Numbered by the voices already there: with only the user the next file is p1.pcm,
            // then p2.pcm. Voices are only added during a take, so no number comes twice.
            const QString path = QDir(QFileInfo(_take->voices.front().part->path()).path())
                                     .filePath(QStringLiteral("p%1.pcm").arg(_take->voices.size()));
            // The part gets the start of the take, not the moment of joining, so a late voice
            // shares one timeline with the others.
            _take->voices.push_back({person, member.name.isEmpty() ? person : member.name,
                                     std::make_shared<rec::TakePart>(path, _take->startUs), nullptr});
            v = &_take->voices.back();
            grew = true;
        }
        if (v) {
            if (!member.name.isEmpty())
                v->name = member.name;
            tap(*v, yes ? heardFrom(media, person) : nullptr);
        }
    }
    // Someone who left is no longer heard.
    for (TakeVoice &v : _take->voices)
        if (v.key != u"me" && !session.member(v.key))
            tap(v, nullptr);
    // The notes need rewriting only for a new voice, whose file recover couldn't find otherwise.
    if (grew) {
        noteTake();
        Q_EMIT changed();
    }
}

void CallRecorder::untapAll()
{
    if (_levelTimer)
        _levelTimer->stop();
    // The connections go before the taps, so no change of the call can make follow set them again.
    for (const auto &c : _following)
        disconnect(c);
    _following.clear();
    if (_take)
        for (TakeVoice &v : _take->voices)
            tap(v, nullptr);
}

QStringList CallRecorder::recordedNames() const
{
    QStringList names;
    if (!_take)
        return names;
    for (const TakeVoice &v : _take->voices) {
        // Names only those being recorded now: someone who withdrew consent is left out here
        // though their voice stays in the take.
        const VoiceMember *m = _session ? _session->member(v.key) : nullptr;
        if (v.key == u"me" || (m && m->consented.contains(_take->id)))
            names << v.name;
    }
    return names;
}

qint64 CallRecorder::position() const
{
    if (!_take)
        return 0;
    // Elapsed time in samples at 48 per millisecond: 2,500 ms gives 120,000.
    return (stelvane::Clock::instance().monotonicMs() - _take->startMs) * 48;
}

std::optional<double> CallRecorder::mark()
{
    if (!_take)
        return std::nullopt;
    // Markers are seconds from the start, unlike position(), which counts samples.
    const double at = double(stelvane::Clock::instance().monotonicMs() - _take->startMs) / 1000.0;
    _take->markers.push_back(at);
    noteTake();
    Q_EMIT changed();
    return at;
}

std::vector<rec::DeskTrack> CallRecorder::tracks() const
{
    std::vector<rec::DeskTrack> out;
    if (!_take)
        return out;
    for (const TakeVoice &v : _take->voices) {
        // Being in the call is enough to count as live here, even without consent. Someone who
        // left is listed only if sound of theirs was recorded.
        const bool live = v.key == u"me" || (_session && _session->member(v.key));
        if (!live && v.part->samples() == 0)
            continue;
        out.push_back({v.key, live, v.name});
    }
    return out;
}

std::vector<double> CallRecorder::markers() const { return _take ? _take->markers : std::vector<double>{}; }

QStringList CallRecorder::keys() const
{
    QStringList out;
    if (_take)
        for (const TakeVoice &v : _take->voices)
            out << v.key;
    return out;
}

// Each change carries the sample position of this moment and so becomes part of a curve over time.
// The parts stay as recorded; the curves are handed over when files are written.
void CallRecorder::setFader(const QString &key, double gain) { _mix.setFader(key, position(), gain); }
void CallRecorder::setMuted(const QString &key, bool on) { _mix.setMuted(key, on, position(), keys()); }
void CallRecorder::setSolo(const QString &key, bool on) { _mix.setSolo(key, on, position(), keys()); }

// Ends the take at once and then suspends while the file is made. Gives none when no take runs,
// when saving fails or when the recorder is destroyed during the wait.
QCoro::Task<std::optional<Recording>> CallRecorder::stop()
{
    if (!_take)
        co_return std::nullopt;
    // Must come before _take is moved away, since untapAll finds the taps through it.
    untapAll();
    _live.reset();
    Taking take = std::move(*_take);
    // From here a second stop, a timer tick or follow finds no take and returns.
    _take.reset();
    if (_session) {
        // The session is cleared before _sayState, so the state it tells no longer has this take.
        _session->recordingId.reset();
        _session->recordingVideo = false;
        _session->_sayState();
        Q_EMIT _session->changed();
    }
    _session = nullptr;
    _saving = true;
    Q_EMIT changed();

    // The mixing job gets its own copy of every curve.
    std::vector<std::shared_ptr<rec::TakePart>> parts;
    std::vector<std::optional<rec::GainCurve>> curves;
    std::vector<rec::TrackSource> sources;
    QStringList people;
    // One loop fills the parts, curves and sources, because saveTakeFiles matches them by
    // position.
    for (const TakeVoice &v : take.voices) {
        parts.push_back(v.part);
        const auto curve = _mix.curves().find(v.key);
        if (curve == _mix.curves().end())
            curves.push_back(std::nullopt);
        else
            curves.push_back(*curve);
        sources.push_back({v.name, v.part->path()});
        people << v.name;
    }
    const QString dir = folder();
    const QString work = QFileInfo(take.voices.front().part->path()).path();
    const QString output = QDir(dir).filePath(take.id + QStringLiteral(".mp4"));
    Recording r = recordingOf(take, output);
    r.people = people;
    const QString title = rec::recordingTitle(r);
    // The parts go once the file is written, or could not be; the file
    // written as the take ran is done growing first.
    auto job = [parts, curves, sources, work, output, title, growing = _liveWrite]() mutable -> qint64 {
        // The growing file has the same path as the output, so the two writes must not overlap.
        // The wait is inside the job so that stop itself doesn't block.
        growing.waitForFinished();
        return saveTakeFiles(parts, {}, curves, sources, work, output, title);
    };

    std::optional<Recording> result;
    // Made before the wait, to tell afterwards whether the recorder still exists.
    QPointer<CallRecorder> self(this);
    try {
        auto running = stelvane::runAside(job);
        const qint64 samples = co_await std::move(running);
        if (!self)
            co_return std::nullopt;
        r.seconds = samples / rec::kRecordingRate;
        result = r;
    } catch (const std::exception &e) {
        // The error ends here and result stays empty, so the steps below still clear _saving and a
        // new take can start.
        stelvane::devLog(u"recorder", QStringLiteral("the recording was not saved: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return std::nullopt;
    if (result) {
        keep(*result);
        _savedTo = QStringLiteral("Saved in %1").arg(QDir::toNativeSeparators(dir));
    } else {
        _savedTo.reset();
    }
    _saving = false;
    // Cleared only now; until _saving went off, start could not begin a take that needs the mixer.
    _mix.clear();
    Q_EMIT changed();
    // Called last, when the index holds the recording and _saving is off, so the callback may
    // begin another take.
    if (result && saved)
        saved(*result);
    co_return result;
}

void CallRecorder::keep(const Recording &recording)
{
    // The index must be loaded before the insert; otherwise writing it back would leave just this
    // recording, and the others would be lost.
    kept();
    // The newest recording comes first.
    _kept.insert(_kept.begin(), recording);
    // If the write fails, the recording stays in the list in memory for this run, and the next
    // write of the index includes it.
    if (!rec::writeRecordingIndex(indexPath(), _kept))
        stelvane::devLog(u"recorder", QStringLiteral("the recordings index could not be written"));
    Q_EMIT changed();
}

void CallRecorder::remove(const Recording &recording)
{
    // Told before the removal, while the recording's file and index entry are still there.
    if (forgetting)
        forgetting(recording);
    kept();
    std::erase_if(_kept, [&](const Recording &r) { return r.id == recording.id; });
    QFile::remove(recording.path);
    // What was unpacked or stored under this recording's id in the opened folder goes with it.
    QDir(QDir(folder()).filePath(QStringLiteral("opened/") + recording.id)).removeRecursively();
    if (!rec::writeRecordingIndex(indexPath(), _kept))
        stelvane::devLog(u"recorder", QStringLiteral("the recordings index could not be written"));
    Q_EMIT changed();
}

} // namespace quorvel
