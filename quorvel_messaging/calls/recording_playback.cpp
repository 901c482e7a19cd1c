/*
 * Plays a recording voice by voice with its own mix, and can save that mix as a new recording.
 * open() decodes each voice into a PCM file in a work folder and makes one player for each; until
 * it has finished, playing, seeking and saving are refused. Fader, mute and solo changes go into
 * _mix, and applyGains passes the resulting gains to the players. Positions and lengths are
 * counted in samples. Slow work runs on a worker, and since this object may go meanwhile, it is
 * checked after each wait before its members are used.
 */
#include "quorvel_messaging/calls/recording_playback.h"

#include "quorvel_messaging/calls/call_recorder.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/worker.h"
#include "stelvane_voice/record/pcm_mix.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/track_player.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace quorvel {

namespace rec = stelvane::voice::record;

RecordingPlayback::RecordingPlayback(CallRecorder &recorder, rec::Recording recording, bool passing, QObject *parent)
    : QObject(parent), _recorder(&recorder), _recordings(recorder.folder()), _recording(std::move(recording)),
      _passing(passing),
      _mix(std::make_unique<rec::RecordingMix>()), _meter(std::make_unique<rec::RecordingMeter>())
{
}

RecordingPlayback::~RecordingPlayback() { dispose(); }

// The folder noted at construction stands in once the recorder is gone.
QString RecordingPlayback::recordingsFolder() const { return _recorder ? _recorder->folder() : _recordings; }

// Named by the recording's id, so a later open() finds the copies decoded before and need not
// decode them again.
QString RecordingPlayback::workFolder() const
{
    return QDir(recordingsFolder()).filePath(QStringLiteral("opened/") + _recording.id);
}

QStringList RecordingPlayback::keys() const
{
    QStringList out;
    // Keys are track numbers in the file, where track 0 is the mix, so two voices give "1" and
    // "2". The list is empty until open() has its copies.
    for (qsizetype i = 1; i <= _copies.size(); ++i)
        out << QString::number(i);
    return out;
}

std::vector<rec::DeskTrack> RecordingPlayback::tracks() const
{
    std::vector<rec::DeskTrack> out;
    const QStringList k = keys();
    // A voice without a noted name still gets its lane, with an empty name.
    for (qsizetype i = 0; i < k.size(); ++i)
        out.push_back({k[i], true, i < _recording.people.size() ? _recording.people[i] : QString()});
    return out;
}

QCoro::Task<void> RecordingPlayback::open()
{
    // A second call while opening returns at once and does not wait for the first.
    if (_open || _opening || _disposed)
        co_return;
    _opening = true;
    _progress = 0;
    _error.reset();
    Q_EMIT changed();
    QPointer<RecordingPlayback> self(this);
    // Copied out so that the worker never reads this object's members.
    const QString path = _recording.path;
    const QString work = workFolder();
    try {
        auto read = [path] { return rec::readMp4Layout(path); };
        auto reading = stelvane::runAside(read);
        const rec::Mp4Layout layout = co_await std::move(reading);
        if (!self)
            co_return;
        if (!rec::isRecordingLayout(layout))
            throw stelvane::UserError(QStringLiteral("This recording has no voices of its own to mix."));
        if (!stelvane::durable::ensureOwnerOnlyDir(work))
            throw rec::RecordingError(QStringLiteral("This recording couldn't be opened (no room for its tracks)."));
        const int people = int(layout.tracks.size()) - 1;
        QStringList copies;
        for (int i = 1; i <= people; ++i) {
            const QString copy = QDir(work).filePath(QStringLiteral("t%1.pcm").arg(i));
            if (!QFileInfo::exists(copy)) {
                auto decode = [path, i, copy] { rec::extractSoundTrack(path, i, copy); };
                auto decoding = stelvane::runAside(decode);
                co_await std::move(decoding);
                if (!self)
                    co_return;
            }
            copies << copy;
            // Decoding fills the first 0.8 of the progress and leaves the rest for measuring: with
            // two people it goes to 0.4, then 0.8.
            _progress = 0.8 * i / people;
            Q_EMIT changed();
        }
        // The tracks' level steps, for the lanes' waveforms.
        auto measure = [copies] {
            std::vector<std::vector<double>> all;
            for (const QString &c : copies)
                all.push_back(rec::pcmTenths(c));
            return all;
        };
        auto measuring = stelvane::runAside(measure);
        const std::vector<std::vector<double>> tenths = co_await std::move(measuring);
        if (!self)
            co_return;
        // Nothing is awaited from here on, so the copies, meter, players and length are all in
        // place before open() gives control back to the event loop.
        _copies = copies;
        // The same meter, so whoever listens to it already hears of them.
        _meter->clear();
        for (qsizetype i = 0; i < copies.size(); ++i)
            _meter->add(QString::number(i + 1), tenths[size_t(i)], {});
        _meter->publish();
        _length = 0;
        for (const QString &c : copies) {
            _players.push_back(std::make_unique<rec::TrackPlayer>(c));
            // Two bytes make a sample, so 96000 bytes count as 48000. The longest voice sets the
            // length.
            _length = std::max(_length, QFileInfo(c).size() / 2);
        }
        // Each opening begins with an untouched mix.
        _mix = std::make_unique<rec::RecordingMix>();
        _open = true;
        _progress.reset();
        applyGains();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _players.clear();
        _progress.reset();
        const QString why = stelvane::errorText(e);
        // Errors that already begin this way are whole sentences for the user; others are wrapped
        // in one.
        if (why.startsWith(QStringLiteral("This recording")))
            _error = why;
        else
            _error = QStringLiteral("This recording couldn't be opened (%1).").arg(why);
        stelvane::devLog(u"recorder", QStringLiteral("a recording was not opened: ") + why);
    }
    // Reached after success and failure alike, so a failed opening can be tried again.
    _opening = false;
    Q_EMIT changed();
}

void RecordingPlayback::applyGains()
{
    const QStringList k = keys();
    for (size_t i = 0; i < _players.size() && qsizetype(i) < k.size(); ++i)
        _players[i]->setGain(_mix->gain(k[qsizetype(i)]));
}

void RecordingPlayback::setFader(const QString &key, double gain)
{
    // The change is noted at the current position, then the gains are read back from the mix for
    // the players.
    _mix->setFader(key, _position, gain);
    applyGains();
}

void RecordingPlayback::setMuted(const QString &key, bool on)
{
    _mix->setMuted(key, on, _position, keys());
    applyGains();
}

void RecordingPlayback::setSolo(const QString &key, bool on)
{
    // All the keys go along and each player is refreshed, because a solo can change the gain of
    // the other voices.
    _mix->setSolo(key, on, _position, keys());
    applyGains();
}

void RecordingPlayback::toggle()
{
    if (!_open)
        return;
    if (_playing) {
        pause();
        return;
    }
    // Pressing play at the end starts over from the beginning.
    if (_position >= _length)
        seek(0);
    for (auto &p : _players)
        p->play();
    _playing = true;
    // The timer is made at the first play and reused, so its signal is connected only once.
    if (!_timer) {
        _timer = stelvane::Clock::instance().createTimer(this);
        connect(_timer, &stelvane::Timer::timeout, this, [this] { tick(); });
    }
    _timer->start(100);
    Q_EMIT changed();
}

void RecordingPlayback::tick()
{
    if (!_playing || _players.empty())
        return;
    // The first player's position stands for all of them, held to the length of the longest voice.
    _position = std::min(_players.front()->position(), _length);
    // pause() tells of the change itself, so one tick does not signal twice.
    if (_position >= _length)
        pause();
    else
        Q_EMIT changed();
}

void RecordingPlayback::pause()
{
    if (_timer)
        _timer->stop();
    for (auto &p : _players)
        p->pause();
    // Read again after pausing, since the last tick's value can be out of date.
    if (!_players.empty())
        _position = std::min(_players.front()->position(), _length);
    _playing = false;
    Q_EMIT changed();
}

void RecordingPlayback::seek(double seconds)
{
    if (!_open)
        return;
    // Times before the start or past the end land on the nearest end.
    const qint64 at = std::clamp<qint64>(qint64(seconds * rec::kRecordingRate), 0, _length);
    for (auto &p : _players)
        p->seek(at);
    _position = at;
    Q_EMIT changed();
}

QCoro::Task<rec::Recording> RecordingPlayback::save()
{
    if (!_open)
        throw stelvane::UserError(QStringLiteral("The recording isn't open yet."));
    QPointer<RecordingPlayback> self(this);
    _saving = true;
    // One gain per voice, as it stands now, is used for the whole length of the new recording.
    std::vector<double> gains;
    for (const QString &k : keys())
        gains.push_back(_mix->gain(k));
    // Eight random bytes give the 16 hex digits after "rec", the form a take's id has.
    QByteArray bytes(8, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    rec::Recording made = _recording;
    made.id = QStringLiteral("rec") + QString::fromLatin1(bytes.toHex());
    made.path = QDir(recordingsFolder()).filePath(made.id + QStringLiteral(".mp4"));
    made.from = _recording.id;
    const QStringList copies = _copies;
    const QString work = workFolder();
    const QString output = made.path;
    const QStringList names = _recording.people;
    const QString title = rec::recordingTitle(made);
    // Holds copies of all it needs, so it can finish even if this object is gone by then.
    auto job = [copies, gains, work, output, names, title]() -> qint64 {
        const QString everyone = QDir(work).filePath(QStringLiteral("remix.pcm"));
        rec::mixPcmAt(copies, everyone, gains);
        // The mix has to be the first track, since a recording is recognised by that order.
        std::vector<rec::TrackSource> all{{QString::fromUtf16(rec::kEveryone), everyone}};
        for (qsizetype i = 0; i < copies.size(); ++i)
            all.push_back({i < names.size() ? names[i] : QString(), copies[i]});
        // Counted before the temporary mix is deleted below.
        qint64 samples = QFileInfo(everyone).size() / 2;
        try {
            rec::writeRecordingMp4(output, all, title);
        } catch (...) {
            // The temporary mix goes on failure too, before the error is passed on.
            QFile::remove(everyone);
            throw;
        }
        QFile::remove(everyone);
        return samples;
    };
    try {
        auto running = stelvane::runAside(job);
        const qint64 samples = co_await std::move(running);
        made.seconds = samples / rec::kRecordingRate;
    } catch (...) {
        if (self)
            self->_saving = false;
        throw;
    }
    if (self)
        _saving = false;
    // The recorder may have gone on its own; the new recording is then returned without being
    // listed.
    if (self && self->_recorder)
        self->_recorder->keep(made);
    co_return made;
}

void RecordingPlayback::dispose()
{
    // The destructor calls this again after an explicit dispose(), and the second run does
    // nothing.
    if (_disposed)
        return;
    _disposed = true;
    if (_timer)
        _timer->stop();
    // The players go first, as they were made on files in the folder that may be removed below.
    _players.clear();
    _playing = false;
    // A save under way still reads the copies, so the folder is not removed then.
    if (_passing && !_saving)
        QDir(workFolder()).removeRecursively();
    // Replaced with empty ones instead of being dropped, so that the pointers stay usable after
    // disposal.
    _meter = std::make_unique<rec::RecordingMeter>();
    _mix = std::make_unique<rec::RecordingMix>();
}

} // namespace quorvel
