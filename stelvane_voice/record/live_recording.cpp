#include "stelvane_voice/record/live_recording.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_voice/record/mp4_box.h"
#include "stelvane_voice/record/pcm_mix.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace stelvane::voice::record {

using namespace mp4;

namespace {

constexpr quint32 kMovieScale = 1000;
// Fragments are cut at ten seconds when a file is written afresh.
constexpr qint64 kMostFramesAFragment = 500;

QByteArray zeros(int n) { return QByteArray(n, '\0'); }

QByteArray unityMatrix()
{
    return u32(0x00010000) + u32(0) + u32(0) + u32(0) + u32(0x00010000) + u32(0) + u32(0) + u32(0) + u32(0x40000000);
}

QByteArray soundTrack(quint32 id, const QString &name)
{
    const QByteArray tkhd = fullBoxOf("tkhd", 0, 3,
                                      u32(0) + u32(0) + u32(id) + u32(0) + u32(0) + zeros(8) + u16(0) + u16(0) + u16(0x0100) + u16(0)
                                          + unityMatrix() + u32(0) + u32(0));
    const QByteArray mdhd = fullBoxOf("mdhd", 0, 0, u32(0) + u32(0) + u32(kRecordingRate) + u32(0) + u16(0x55c4) + u16(0));
    const QByteArray hdlr = fullBoxOf("hdlr", 0, 0, u32(0) + "soun" + zeros(12) + name.toUtf8() + '\0');
    // Raw 16-bit little-endian mono sound.
    const QByteArray entry = boxOf("sowt", zeros(6) + u16(1) + zeros(8) + u16(1) + u16(16) + u16(0) + u16(0)
                                               + u32(quint32(kRecordingRate) << 16));
    const QByteArray stbl = boxOf("stbl", fullBoxOf("stsd", 0, 0, u32(1) + entry) + fullBoxOf("stts", 0, 0, u32(0))
                                              + fullBoxOf("stsc", 0, 0, u32(0)) + fullBoxOf("stsz", 0, 0, u32(0) + u32(0))
                                              + fullBoxOf("stco", 0, 0, u32(0)));
    const QByteArray dinf = boxOf("dinf", fullBoxOf("dref", 0, 0, u32(1) + fullBoxOf("url ", 0, 1, {})));
    const QByteArray minf = boxOf("minf", fullBoxOf("smhd", 0, 0, u16(0) + u16(0)) + dinf + stbl);
    return boxOf("trak", tkhd + boxOf("mdia", mdhd + hdlr + minf) + titleBox(name));
}

// Samples [from, to) of a part, silence past its end.
std::vector<qint16> readPart(QFile &file, qint64 from, qint64 to)
{
    std::vector<qint16> out(size_t(to - from), 0);
    const qint64 have = std::clamp<qint64>(file.size() / 2 - from, 0, to - from);
    if (have > 0) {
        if (!file.seek(from * 2))
            throw RecordingError(QStringLiteral("A track of the recording could not be read."));
        if (file.read(reinterpret_cast<char *>(out.data()), have * 2) != have * 2)
            throw RecordingError(QStringLiteral("A track of the recording could not be read."));
    }
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        for (qint16 &s : out)
            s = qint16(qFromLittleEndian(quint16(s)));
    return out;
}

QByteArray littleBytes(const std::vector<qint16> &samples)
{
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) {
        out[qsizetype(2 * i)] = char(quint16(samples[i]) & 0xff);
        out[qsizetype(2 * i + 1)] = char(quint16(samples[i]) >> 8);
    }
    return out;
}

} // namespace

LiveRecordingFile::LiveRecordingFile(QString path, QString title) : _path(std::move(path)), _title(std::move(title)) {}

QByteArray LiveRecordingFile::header()
{
    const quint32 tracks = quint32(_voices.size() + 1);
    const QByteArray ftyp = boxOf("ftyp", QByteArray("isom") + u32(0x200) + "isom" + "iso6" + "mp41");
    const QByteArray mvhd = fullBoxOf("mvhd", 0, 0,
                                      u32(0) + u32(0) + u32(kMovieScale) + u32(0) + u32(0x00010000) + u16(0x0100) + zeros(10)
                                          + unityMatrix() + zeros(24) + u32(tracks + 1));
    QByteArray traks = soundTrack(1, QString::fromUtf16(kEveryone));
    QByteArray trex;
    for (quint32 id = 1; id <= tracks; ++id) {
        if (id > 1)
            traks += soundTrack(id, _voices[id - 2].name);
        trex += fullBoxOf("trex", 0, 0, u32(id) + u32(1) + u32(quint32(kFrame)) + u32(quint32(kFrame * 2)) + u32(0));
    }
    // The whole length of the fragments, kept up to date as each is added:
    // without it some readers take the first fragment's for the file's.
    const QByteArray mehd = fullBoxOf("mehd", 1, 0, u64(quint64(lengthMs())));
    _lengthAt = ftyp.size() + 8 + mvhd.size() + traks.size() + 8 + 12;
    // The file's title after the tracks': readers that take a track's title
    // for the file's keep the last one they meet.
    return ftyp + boxOf("moov", mvhd + traks + boxOf("mvex", mehd + trex) + titleBox(_title));
}

qint64 LiveRecordingFile::lengthMs() const
{
    const qint64 frames = _frames.empty() ? 0 : *std::max_element(_frames.begin(), _frames.end());
    return frames * kFrame * kMovieScale / kRecordingRate;
}

QByteArray LiveRecordingFile::fragment(const std::vector<std::optional<GainCurve>> &curves, qint64 most)
{
    std::vector<QFile> parts(_voices.size());
    std::vector<qint64> ready(_voices.size() + 1, 0); // whole frames each track could have
    for (size_t i = 0; i < _voices.size(); ++i) {
        parts[i].setFileName(_voices[i].pcmPath);
        if (parts[i].open(QIODevice::ReadOnly))
            ready[i + 1] = parts[i].size() / 2 / kFrame;
        ready[0] = std::max(ready[0], ready[i + 1]);
    }
    std::vector<QByteArray> data(ready.size());
    for (size_t t = 0; t < ready.size(); ++t) {
        const qint64 frames = std::min(ready[t] - _frames[t], most);
        if (frames <= 0)
            continue;
        const qint64 from = _frames[t] * kFrame, to = from + frames * kFrame;
        if (t > 0) {
            data[t] = littleBytes(readPart(parts[t - 1], from, to));
            continue;
        }
        // "Everyone": the voices summed, each at its gain of the moment.
        std::vector<double> sum(size_t(to - from), 0.0);
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::vector<qint16> samples = readPart(parts[i], from, to);
            const GainCurve *curve = i < curves.size() && curves[i] ? &*curves[i] : nullptr;
            for (size_t s = 0; s < samples.size(); ++s)
                sum[s] += samples[s] * (curve ? gainAt(*curve, from + qint64(s)) : 1.0);
        }
        std::vector<qint16> mixed(sum.size());
        for (size_t s = 0; s < sum.size(); ++s)
            mixed[s] = qint16(std::clamp(std::lround(sum[s]), -32768l, 32767l));
        data[0] = littleBytes(mixed);
    }

    // Every track's run points into the one data box after the fragment's
    // header; the header's size does not depend on the offsets.
    auto moofWith = [&](qint64 moofSize) {
        QByteArray trafs;
        qint64 offset = moofSize + 8;
        for (size_t t = 0; t < data.size(); ++t) {
            if (data[t].isEmpty())
                continue;
            const quint32 id = quint32(t + 1);
            const QByteArray tfhd = fullBoxOf("tfhd", 0, 0x020000 | 0x08 | 0x10, u32(id) + u32(quint32(kFrame)) + u32(quint32(kFrame * 2)));
            const QByteArray tfdt = fullBoxOf("tfdt", 1, 0, u64(quint64(_frames[t] * kFrame)));
            const QByteArray trun = fullBoxOf("trun", 0, 0x01, u32(quint32(data[t].size() / (kFrame * 2))) + u32(quint32(offset)));
            trafs += boxOf("traf", tfhd + tfdt + trun);
            offset += data[t].size();
        }
        return boxOf("moof", fullBoxOf("mfhd", 0, 0, u32(_sequence + 1)) + trafs);
    };
    if (std::all_of(data.begin(), data.end(), [](const QByteArray &d) { return d.isEmpty(); }))
        return {};
    const QByteArray moof = moofWith(moofWith(0).size());
    QByteArray mdat;
    for (size_t t = 0; t < data.size(); ++t) {
        mdat += data[t];
        _frames[t] += data[t].size() / (kFrame * 2);
    }
    ++_sequence;
    return moof + boxOf("mdat", mdat);
}

namespace {

// Writes a fragment at the file's end as free space, then names it: a file
// cut before the name is written holds no fragment whose sound is missing.
// Then the file's length is brought up to it: cut between the two, the
// file says it is shorter than it plays, never longer.
bool writeFragment(QFile &out, const QByteArray &fragment, qint64 lengthAt, qint64 lengthMs)
{
    const qint64 at = out.size();
    QByteArray hidden = fragment;
    hidden.replace(4, 4, "free");
    return out.seek(at) && out.write(hidden) == hidden.size() && out.flush() && out.seek(at + 4) && out.write("moof", 4) == 4
        && out.flush() && out.seek(lengthAt) && out.write(u64(quint64(lengthMs))) == 8 && out.flush();
}

} // namespace

void LiveRecordingFile::restart(const std::vector<TrackSource> &voices, const std::vector<std::optional<GainCurve>> &curves)
{
    _voices = voices;
    _frames.assign(voices.size() + 1, 0);
    _sequence = 0;
    const QString fresh = _path + QStringLiteral(".live");
    {
        QFile out(fresh);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw RecordingError(QStringLiteral("The recording could not be written (%1).").arg(out.errorString()));
        bool written = out.write(header()) >= 0;
        for (QByteArray next = fragment(curves, kMostFramesAFragment); written && !next.isEmpty();
             next = fragment(curves, kMostFramesAFragment))
            written = out.write(next) == next.size();
        written = written && out.seek(_lengthAt) && out.write(u64(quint64(lengthMs()))) == 8;
        // Whole before it is moved into place: no fragment needs hiding.
        if (!written || !out.flush()) {
            out.remove();
            throw RecordingError(QStringLiteral("The recording could not be written (%1).").arg(out.errorString()));
        }
    }
    QString why;
    if (!durable::replaceFile(fresh, _path, &why)) {
        QFile::remove(fresh);
        throw RecordingError(QStringLiteral("The recording could not be moved into place (%1).").arg(why));
    }
}

void LiveRecordingFile::append(const std::vector<std::optional<GainCurve>> &curves)
{
    if (_frames.empty())
        throw RecordingError(QStringLiteral("The recording has no tracks."));
    QFile out(_path);
    if (!out.open(QIODevice::ReadWrite))
        throw RecordingError(QStringLiteral("The recording could not be written (%1).").arg(out.errorString()));
    // Frames beyond ten seconds wait for the next append.
    const QByteArray next = fragment(curves, kMostFramesAFragment);
    if (!next.isEmpty() && !writeFragment(out, next, _lengthAt, lengthMs()))
        throw RecordingError(QStringLiteral("The recording could not be written (%1).").arg(out.errorString()));
}

} // namespace stelvane::voice::record
