/*
 * Writes raw parts as an MP4 with one Opus track each, reads back which tracks such a file holds,
 * and decodes one of them to raw sound. writeRecordingMp4 lets a GStreamer pipeline fill a file
 * beside the output, corrects that file's movie box, first the timing and then the names, and only
 * then moves it into place. The box helpers work on a copy of the movie box in memory and hand
 * positions in it to each other. Nothing here loads the sound data itself; GStreamer streams it.
 */
#include "stelvane_voice/record/recording_file.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/mp4_box.h"
#include "stelvane_voice/record/pcm_mix.h"

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace stelvane::voice::record {

using namespace mp4;

namespace {

// A movie box larger than this is not a recording's.
constexpr qint64 kMostMovieBytes = 64ll << 20;

// Checks no bounds: the caller makes sure that four bytes stand at the position.
quint32 be32(const QByteArray &d, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 be64(const QByteArray &d, qint64 at) { return (quint64(be32(d, at)) << 32) | be32(d, at + 4); }

// Positions count from the start of the whole byte array, not of the parent, so they can be passed
// on to boxesIn or be32 as they are. A 20-byte box at 100 has start 100, from 108 and to 120.
struct Box {
    QByteArray type;
    qint64 from = 0; // payload
    qint64 to = 0;
    qint64 start = 0; // header
};

// The boxes laid one after another in [from, to); a box that overruns its
// parent ends the list.
std::vector<Box> boxesIn(const QByteArray &d, qint64 from, qint64 to)
{
    std::vector<Box> out;
    qint64 at = from;
    while (at + 8 <= to) {
        qint64 size = be32(d, at);
        qint64 header = 8;
        // A size of 1 means that the real one follows the type as 64 bits; 0 means that the box
        // runs to the end of its parent.
        if (size == 1) {
            if (at + 16 > to)
                break;
            size = qint64(be64(d, at + 8));
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        // Every box must be at least as long as its header, or the walk would not get past it. A
        // 64-bit size too large for qint64 turns negative and ends the list here as well.
        // Comparing with to - at avoids the overflow that at + size could have.
        if (size < header || size > to - at)
            break;
        out.push_back({d.mid(at + 4, 4), at + header, at + size, at});
        at += size;
    }
    return out;
}

// Gives the first child of that type. skip passes over fixed fields ahead of the children, such as
// the 8 bytes of version, flags and entry count in stsd.
std::optional<Box> child(const QByteArray &d, const Box &parent, const QByteArray &type, qint64 skip = 0)
{
    if (parent.from + skip > parent.to)
        return std::nullopt;
    for (const Box &b : boxesIn(d, parent.from + skip, parent.to))
        if (b.type == type)
            return b;
    return std::nullopt;
}

// Text up to its end or a NUL.
QString textOf(const QByteArray &d, qint64 from, qint64 to)
{
    QByteArray bytes = d.mid(from, std::max<qint64>(0, to - from));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

// The title of a track: udta/meta/ilst/©nam/data, else udta/name.
QString titleOf(const QByteArray &d, const Box &trak)
{
    const auto udta = child(d, trak, "udta");
    if (!udta)
        return {};
    if (auto meta = child(d, *udta, "meta")) {
        // An ISO meta box carries a version and flags first; QuickTime's does not.
        const qint64 skip = meta->to - meta->from >= 12 && d.mid(meta->from + 8, 4) == "hdlr" ? 4 : 0;
        // "hdlr" found 8 bytes into meta, rather than 4, shows that version and flags come ahead
        // of the first child, hence the skip of 4. In the data box, 8 bytes of type and locale
        // precede the text.
        if (auto ilst = child(d, *meta, "ilst", skip))
            if (auto nam = child(d, *ilst, QByteArray("\xa9nam")))
                if (auto data = child(d, *nam, "data"); data && data->to - data->from >= 8)
                    return textOf(d, data->from + 8, data->to);
    }
    if (auto name = child(d, *udta, "name"))
        return textOf(d, name->from, name->to);
    return {};
}

// In hdlr the handler type stands 8 bytes into the payload and the name 24 bytes in. A title wins
// over that name. Boxes that are absent or too short leave their field empty.
Mp4Track trackOf(const QByteArray &d, const Box &trak)
{
    Mp4Track track;
    if (auto mdia = child(d, trak, "mdia"))
        if (auto hdlr = child(d, *mdia, "hdlr"); hdlr && hdlr->to - hdlr->from >= 24) {
            track.handler = QString::fromLatin1(d.mid(hdlr->from + 8, 4));
            track.name = textOf(d, hdlr->from + 24, hdlr->to);
        }
    if (const QString title = titleOf(d, trak); !title.isEmpty())
        track.name = title;
    return track;
}

// Version 1 headers have 64-bit times, which moves the scale from byte 12 to 20 and the duration
// from 16 to 24. A scale of 1000 with a duration of 90500 gives 90.5 seconds. A header that is too
// short, or a scale of 0, gives 0.
double secondsOf(const QByteArray &d, const Box &mvhd)
{
    const qint64 n = mvhd.to - mvhd.from;
    if (n < 20)
        return 0;
    const bool v1 = uchar(d[mvhd.from]) == 1;
    if (v1 && n < 32)
        return 0;
    const quint32 scale = be32(d, mvhd.from + (v1 ? 20 : 12));
    const quint64 duration = v1 ? be64(d, mvhd.from + 24) : be32(d, mvhd.from + 16);
    return scale ? double(duration) / scale : 0;
}

// Where the movie box stands among a file's top-level boxes.
struct MovieAt {
    // The offset of the box's header in the file; size counts that header too.
    qint64 at = 0;
    qint64 size = 0;
    bool wide = false; // a 64-bit size after the type
};

// Reads at most 16 bytes of each top-level box and jumps to the next, so sound ahead of the movie
// box is passed over unread. Gives none when a box overruns the file or the movie box is over the
// limit, which also bounds what callers then load in one go.
std::optional<MovieAt> findMovie(QFile &file)
{
    const qint64 length = file.size();
    qint64 at = 0;
    while (at + 8 <= length) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        qint64 size = be32(head, 0);
        const bool wide = size == 1 && head.size() == 16;
        if (wide)
            size = qint64(be64(head, 8));
        else if (size == 0)
            size = length - at;
        if (size < (wide ? 16 : 8) || size > length - at)
            break;
        if (head.mid(4, 4) == "moov") {
            if (size > kMostMovieBytes)
                break;
            return MovieAt{at, size, wide};
        }
        at += size;
    }
    return std::nullopt;
}

// The bytes start with the box's own header, so boxesIn over all of them gives the movie box as
// its first entry.
QByteArray movieBox(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecordingError(QStringLiteral("The recording could not be read (%1).").arg(file.errorString()));
    const auto movie = findMovie(file);
    if (!movie)
        throw RecordingError(QStringLiteral("The file is not an MP4 recording."));
    file.seek(movie->at);
    return file.read(movie->size);
}

quint16 le16(const QByteArray &d, qint64 at) { return quint16(uchar(d[at]) | (uchar(d[at + 1]) << 8)); }
quint32 le32(const QByteArray &d, qint64 at) { return quint32(le16(d, at)) | (quint32(le16(d, at + 2)) << 16); }

// The Opus timing of one sound track as the ISO mapping of Opus has it:
// the decoder configuration's numbers big-endian (the muxer writes them
// little-endian), and an edit list that starts after the encoder's
// pre-skip and ends with the sound, which the track's header follows.
// The track's length in the movie's time scale, or none when the track is
// no Opus track of the expected shape.
std::optional<quint64> fixOpusTrack(QByteArray &d, const Box &trak, quint32 movieScale)
{
    const auto tkhd = child(d, trak, "tkhd");
    const auto edts = child(d, trak, "edts");
    const auto mdia = child(d, trak, "mdia");
    const auto elst = edts ? child(d, *edts, "elst") : std::nullopt;
    const auto mdhd = mdia ? child(d, *mdia, "mdhd") : std::nullopt;
    const auto minf = mdia ? child(d, *mdia, "minf") : std::nullopt;
    const auto stbl = minf ? child(d, *minf, "stbl") : std::nullopt;
    const auto stsd = stbl ? child(d, *stbl, "stsd") : std::nullopt;
    // The sample entry follows 8 bytes of version, flags and entry count, and its own children
    // follow 28 bytes of sound fields. dOps needs 11 bytes: version, channels, pre-skip at 2, rate
    // at 4, gain at 8 and the mapping family.
    const auto opus = stsd ? child(d, *stsd, "Opus", 8) : std::nullopt;
    const auto dops = opus ? child(d, *opus, "dOps", 28) : std::nullopt;
    if (!tkhd || !elst || !mdhd || !dops || dops->to - dops->from < 11 || movieScale == 0)
        return std::nullopt;
    const bool mdhdLong = uchar(d[mdhd->from]) == 1;
    if (mdhd->to - mdhd->from < (mdhdLong ? 32 : 20))
        return std::nullopt;
    const quint32 mediaScale = be32(d, mdhd->from + (mdhdLong ? 20 : 12));
    const quint64 mediaLength = mdhdLong ? be64(d, mdhd->from + 24) : be32(d, mdhd->from + 16);
    if (mediaScale == 0)
        return std::nullopt;

    const qint64 o = dops->from;
    // Written little-endian unless the rate already reads as one big-endian.
    const bool little = be32(d, o + 4) == 0 || be32(d, o + 4) > 768000;
    // A rate of 48000 written little-endian reads as 2159738880 big-endian, far above the limit,
    // so the numbers are taken as little-endian. Once rewritten it reads as 48000, and another
    // pass leaves it alone. All three are read before the first is overwritten.
    const quint16 preSkip = little ? le16(d, o + 2) : quint16(be32(d, o + 2) >> 16);
    const quint32 rate = little ? le32(d, o + 4) : be32(d, o + 4);
    const quint16 gain = little ? le16(d, o + 8) : quint16(be32(d, o + 8) >> 16);
    put16(d, o + 2, preSkip);
    put32(d, o + 4, rate);
    put16(d, o + 8, gain);

    // Pre-skip counts 48 kHz samples.
    const quint64 skip = quint64(preSkip) * mediaScale / 48000;
    // With a pre-skip of 312, a media scale of 48000 and a media length of 480312, 480000 units
    // are heard, which is 10000 at a movie scale of 1000. Half the media scale is added to round
    // to the nearest unit. A track shorter than its pre-skip gets length 0.
    const quint64 heard = mediaLength > skip ? mediaLength - skip : 0;
    const quint64 length = (heard * movieScale + mediaScale / 2) / mediaScale;
    const bool elstLong = uchar(d[elst->from]) == 1;
    // Only an edit list with a single entry is changed. The decoder's numbers above have been
    // rewritten in d by now and stay so even when none is returned here.
    if (elst->to - elst->from < (elstLong ? 28 : 20) || be32(d, elst->from + 4) != 1)
        return std::nullopt;
    // The two fields use different clocks: the entry's length is in the movie's time scale, its
    // start in the track's media scale.
    if (elstLong) {
        put64(d, elst->from + 8, length);
        put64(d, elst->from + 16, skip);
    } else {
        put32(d, elst->from + 8, quint32(std::min<quint64>(length, 0xffffffffu)));
        put32(d, elst->from + 12, quint32(skip));
    }
    // The header's duration stands at byte 28 in version 1 and at 20 in version 0, and must agree
    // with the edit list's length.
    const bool tkhdLong = uchar(d[tkhd->from]) == 1;
    if (tkhdLong && tkhd->to - tkhd->from >= 36)
        put64(d, tkhd->from + 28, length);
    else if (!tkhdLong && tkhd->to - tkhd->from >= 24)
        put32(d, tkhd->from + 20, quint32(std::min<quint64>(length, 0xffffffffu)));
    return length;
}

// Rewrites the movie box of a written recording in place (same size).
void fixOpusTiming(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw RecordingError(QStringLiteral("The recording could not be finished (it would not open)."));
    const auto noMovie = [] { return RecordingError(QStringLiteral("The recording could not be finished (no movie box).")); };
    const auto movie = findMovie(file);
    if (!movie)
        throw noMovie();
    file.seek(movie->at);
    // Every change to d overwrites a field without altering its size. That keeps the positions
    // found by boxesIn valid throughout, and lets the box go back to the same place without moving
    // the sound data, whose file offsets the tracks hold.
    QByteArray d = file.read(movie->size);
    const auto top = boxesIn(d, 0, d.size());
    if (top.empty())
        throw noMovie();
    std::optional<Box> mvhd;
    quint64 longest = 0;
    for (const Box &b : boxesIn(d, top.front().from, top.front().to))
        if (b.type == "mvhd")
            mvhd = b;
    // Only a version 0 movie header is accepted, since the scale and duration below are read and
    // written at its 32-bit places.
    if (!mvhd || mvhd->to - mvhd->from < 20 || uchar(d[mvhd->from]) != 0)
        throw noMovie();
    const quint32 movieScale = be32(d, mvhd->from + 12);
    for (const Box &b : boxesIn(d, top.front().from, top.front().to))
        if (b.type == "trak")
            if (const auto length = fixOpusTrack(d, b, movieScale))
                longest = std::max(longest, *length);
    // The movie lasts as long as its longest track. When no track was corrected, the muxer's
    // duration stays.
    if (longest > 0)
        put32(d, mvhd->from + 16, quint32(std::min<quint64>(longest, 0xffffffffu)));
    file.seek(movie->at);
    if (file.write(d) != d.size() || !file.flush())
        throw RecordingError(QStringLiteral("The recording could not be finished (it could not be written)."));
}

// A track with its handler's name set to its title: players built on
// FFmpeg show a track's handler name as its name, GStreamer its title.
QByteArray namedTrak(const QByteArray &d, const Box &trak)
{
    const QString title = titleOf(d, trak);
    const QByteArray raw = d.mid(trak.start, trak.to - trak.start);
    if (title.isEmpty())
        return raw;
    QByteArray payload;
    for (const Box &b : boxesIn(d, trak.from, trak.to)) {
        if (b.type != "mdia") {
            payload += d.mid(b.start, b.to - b.start);
            continue;
        }
        QByteArray media;
        for (const Box &m : boxesIn(d, b.from, b.to)) {
            if (m.type == "hdlr" && m.to - m.from >= 24)
                media += boxOf("hdlr", d.mid(m.from, 24) + title.toUtf8() + '\0');
            else
                media += d.mid(m.start, m.to - m.start);
        }
        payload += boxOf("mdia", media);
    }
    return boxOf("trak", payload);
}

// Gives every titled track of a written recording its title as its
// handler's name too, and the file its own title (the muxer leaves it the
// last track's). The movie box is rewritten where it stands when it is
// last in the file; otherwise the old one becomes free space and the new
// one follows the end, so no sample moves.
void nameHandlers(const QString &path, const QString &title)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw RecordingError(QStringLiteral("The recording could not be finished (it would not open)."));
    const auto movie = findMovie(file);
    // A movie box with a 64-bit size is refused, because the walk below starts 8 bytes in, after a
    // plain header.
    if (!movie || movie->wide)
        throw RecordingError(QStringLiteral("The recording could not be finished (no movie box)."));
    const qint64 total = file.size();
    file.seek(movie->at);
    const QByteArray d = file.read(movie->size);
    QByteArray payload;
    // The file-level udta is left out and a new one with the file's title put at the end; the
    // other boxes keep their order.
    for (const Box &b : boxesIn(d, 8, d.size())) {
        if (b.type == "trak")
            payload += namedTrak(d, b);
        else if (b.type != "udta")
            payload += d.mid(b.start, b.to - b.start);
    }
    payload += titleBox(title);
    const QByteArray moov = boxOf("moov", payload);
    bool written = false;
    // With nothing behind the box it may grow or shrink freely; resize cuts off what is left of a
    // longer old one.
    if (movie->at + movie->size == total) {
        file.seek(movie->at);
        written = file.write(moov) == moov.size() && file.resize(movie->at + moov.size());
    } else {
        // Only the type changes, four bytes after the size, so a later walk by findMovie still
        // steps over the old box by its size and reaches the new one at the end.
        file.seek(movie->at + 4);
        written = file.write("free", 4) == 4;
        file.seek(total);
        written = written && file.write(moov) == moov.size();
    }
    if (!written || !file.flush())
        throw RecordingError(QStringLiteral("The recording could not be finished (it could not be written)."));
}

} // namespace

// Lists the tracks in file order, whatever their handler, and leaves the judgement to
// isRecordingLayout. Only the movie box is loaded, so the cost does not depend on how long the
// sound is.
Mp4Layout readMp4Layout(const QString &path)
{
    const QByteArray d = movieBox(path);
    const auto top = boxesIn(d, 0, d.size());
    if (top.empty())
        throw RecordingError(QStringLiteral("The file is not an MP4 recording."));
    Mp4Layout layout;
    for (const Box &b : boxesIn(d, top.front().from, top.front().to)) {
        if (b.type == "mvhd")
            layout.seconds = secondsOf(d, b);
        else if (b.type == "trak")
            layout.tracks.push_back(trackOf(d, b));
    }
    return layout;
}

// At least two tracks are needed: the mix, which must come first under its fixed name, and one
// voice. A single track of another kind, such as video, rules the file out.
bool isRecordingLayout(const Mp4Layout &layout)
{
    if (layout.tracks.size() < 2 || layout.tracks.front().name != QStringView(kEveryone))
        return false;
    return std::all_of(layout.tracks.begin(), layout.tracks.end(), [](const Mp4Track &t) { return t.handler == u"soun"; });
}

namespace {

// A track's title travels as a tag event ahead of its first buffer.
GstPadProbeReturn tagFirstBuffer(GstPad *pad, GstPadProbeInfo *, gpointer data)
{
    // Runs on a streaming thread and reads a name owned by writeRecordingMp4, which must stay in
    // place until the pipeline has stopped.
    const auto *name = static_cast<const QByteArray *>(data);
    GstTagList *tags = gst_tag_list_new(GST_TAG_TITLE, name->constData(), nullptr);
    // Stream scope ties the title to this track. The event takes over the tag list and the push
    // takes over the event, so neither is released here. Removing the probe makes this happen once
    // per track.
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
    gst_pad_push_event(pad, gst_event_new_tag(tags));
    return GST_PAD_PROBE_REMOVE;
}

// Releases the pipeline on every way out, including a throw while it is being built. An element
// must be in the NULL state before its last reference goes, hence the order.
struct Pipeline {
    GstElement *bin = nullptr;
    ~Pipeline()
    {
        if (bin) {
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_object_unref(bin);
        }
    }
};

void link(GstElement *a, GstElement *b)
{
    if (!gst_element_link(a, b))
        throw RecordingError(QStringLiteral("The recording could not be written (a step of its encoder would not link)."));
}

} // namespace

namespace {

// Runs a pipeline to its end; the failure's words, or empty.
QString runToEnd(GstElement *bin, qint64 seconds)
{
    if (gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("it would not start");
    GstBus *bus = gst_element_get_bus(bin);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, GstClockTime(seconds) * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    QString failure;
    if (!message) {
        failure = QStringLiteral("it stopped answering");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        failure = error ? gst::fromGChar(error->message) : QStringLiteral("unknown error");
        if (error)
            g_error_free(error);
    }
    if (message)
        gst_message_unref(message);
    // Stops the streaming threads and closes the files before the caller reads, changes or removes
    // the output.
    gst_element_set_state(bin, GST_STATE_NULL);
    return failure;
}

} // namespace

// Index 0 is the first sound track, the mix in a file that isRecordingLayout accepts; a negative
// index counts as 0. The output has no header and is in the form that mixPcm and pcmTenths read:
// 16-bit little-endian mono at 48 kHz. Blocks until the whole track is decoded.
void extractSoundTrack(const QString &mp4, int index, const QString &pcmOutput)
{
    gst::ensureGst();
    gst::requireElements({QStringLiteral("filesrc"), QStringLiteral("qtdemux"), QStringLiteral("decodebin"),
                          QStringLiteral("audioconvert"), QStringLiteral("audioresample"), QStringLiteral("filesink")});
    // Only the track number enters the description; the paths are set on
    // the elements.
    const QString description = QStringLiteral(
        "filesrc name=src ! qtdemux name=demux demux.audio_%1 ! queue ! decodebin ! audioconvert ! audioresample "
        "! audio/x-raw,format=S16LE,rate=48000,channels=1 ! filesink name=out").arg(std::max(index, 0));
    Pipeline p;
    QString why;
    p.bin = gst::parsePipeline(description, why);
    if (!p.bin)
        throw RecordingError(QStringLiteral("The recording couldn't be opened (%1).").arg(why));
    GstElement *src = gst_bin_get_by_name(GST_BIN(p.bin), "src");
    GstElement *out = gst_bin_get_by_name(GST_BIN(p.bin), "out");
    g_object_set(src, "location", QFile::encodeName(mp4).constData(), nullptr);
    g_object_set(out, "location", QFile::encodeName(pcmOutput).constData(), nullptr);
    // gst_bin_get_by_name hands out a reference of its own; the pipeline still holds the elements
    // after these are released.
    gst_object_unref(src);
    gst_object_unref(out);
    // In seconds: two minutes plus one for each 4,000 bytes, so a file of 40,000,000 bytes may
    // take 10,120.
    const qint64 bound = 120 + QFileInfo(mp4).size() / 4000; // far beyond any decoding speed
    const QString failure = runToEnd(p.bin, bound);
    if (!failure.isEmpty()) {
        // What was decoded before the failure is removed, so that a cut-off part is not left
        // looking like a whole one.
        QFile::remove(pcmOutput);
        throw RecordingError(QStringLiteral("The recording couldn't be opened (%1).").arg(failure));
    }
}

// Tracks keep the order of the vector, and isRecordingLayout expects the mix first, so the caller
// must put it there. Blocks until the file is finished. An existing output stays as it was until
// the new file is complete.
void writeRecordingMp4(const QString &output, const std::vector<TrackSource> &tracks, const QString &title)
{
    gst::ensureGst();
    gst::requireElements({QStringLiteral("filesrc"), QStringLiteral("rawaudioparse"), QStringLiteral("audioconvert"),
                          QStringLiteral("opusenc"), QStringLiteral("mp4mux"), QStringLiteral("filesink")});
    if (tracks.empty())
        throw RecordingError(QStringLiteral("The recording has no tracks."));
    qint64 longest = 0;
    for (const TrackSource &t : tracks) {
        const qint64 size = QFileInfo(t.pcmPath).size();
        // Fewer than two bytes do not hold even one 16-bit sample.
        if (size < 2)
            throw RecordingError(QStringLiteral("A track of the recording is empty."));
        longest = std::max(longest, size);
    }
    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);

    Pipeline p;
    p.bin = gst_pipeline_new("recording-writer");
    GstElement *mux = gst::makeElement("mp4mux");
    GstElement *sink = gst::makeElement("filesink");
    g_object_set(sink, "location", QFile::encodeName(partial).constData(), nullptr);
    gst_bin_add_many(GST_BIN(p.bin), mux, sink, nullptr);
    link(mux, sink);

    // Names outlive the pipeline's streaming threads: the pipeline stops first.
    std::vector<QByteArray> names;
    // The probes keep pointers to the entries of names. Without the reserve a later push_back
    // could move the entries and leave earlier probes with dangling pointers.
    names.reserve(tracks.size());
    for (const TrackSource &t : tracks) {
        names.push_back(t.name.toUtf8());
        GstElement *src = gst::makeElement("filesrc");
        GstElement *parse = gst::makeElement("rawaudioparse");
        GstElement *convert = gst::makeElement("audioconvert");
        GstElement *encode = gst::makeElement("opusenc");
        // The queue gives the muxer's side a thread of its own, so a track can encode ahead while
        // the muxer waits for another.
        GstElement *queue = gst::makeElement("queue");
        g_object_set(src, "location", QFile::encodeName(t.pcmPath).constData(), nullptr);
        // These properties are enumerations, which gst_util_set_object_arg sets from their names.
        // The files have no header, so format, rate and channels must all be given.
        gst_util_set_object_arg(G_OBJECT(parse), "format", "pcm");
        gst_util_set_object_arg(G_OBJECT(parse), "pcm-format", "s16le");
        g_object_set(parse, "sample-rate", kRecordingRate, "num-channels", 1, nullptr);
        g_object_set(encode, "bitrate", 64000, nullptr);
        gst_bin_add_many(GST_BIN(p.bin), src, parse, convert, encode, queue, nullptr);
        link(src, parse);
        link(parse, convert);
        link(convert, encode);
        link(encode, queue);
        GstPad *muxPad = gst_element_request_pad_simple(mux, "audio_%u");
        GstPad *queuePad = gst_element_get_static_pad(queue, "src");
        const bool linked = muxPad && gst_pad_link(queuePad, muxPad) == GST_PAD_LINK_OK;
        // Both references are dropped before the check, so the throw below leaks neither.
        gst_object_unref(queuePad);
        if (muxPad)
            gst_object_unref(muxPad);
        if (!linked)
            throw RecordingError(QStringLiteral("The recording could not be written (the muxer took no sound track)."));
        // The probe sits ahead of the encoder, so the title travels through it and the queue and
        // reaches the muxer before the track's sound.
        GstPad *parsed = gst_element_get_static_pad(parse, "src");
        gst_pad_add_probe(parsed, GST_PAD_PROBE_TYPE_BUFFER, tagFirstBuffer, &names.back(), nullptr);
        gst_object_unref(parsed);
    }

    // Encoding runs far faster than real time; the bound only keeps a stuck
    // pipeline from holding the worker for ever.
    const QString failure = runToEnd(p.bin, 120 + longest / 2 / kRecordingRate);
    if (!failure.isEmpty()) {
        QFile::remove(partial);
        throw RecordingError(QStringLiteral("The recording could not be written (%1).").arg(failure));
    }
    // Both steps change only the partial file. If either throws, that file is removed and the same
    // exception goes on to the caller.
    try {
        fixOpusTiming(partial);
        nameHandlers(partial, title);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    QString why;
    if (!durable::replaceFile(partial, output, &why)) {
        QFile::remove(partial);
        throw RecordingError(QStringLiteral("The recording could not be moved into place (%1).").arg(why));
    }
}

} // namespace stelvane::voice::record
