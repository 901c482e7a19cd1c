/*
 * Makes a playable Recording out of a local MP4, or gives none when the file does not hold one.
 * The file's layout is read on a worker; a matching kept recording is preferred, and otherwise a
 * new one is filled in from the track names without being listed with the recorder.
 */
#include "quorvel_messaging/calls/recording_in.h"

#include "quorvel_messaging/calls/call_recorder.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/worker.h"
#include "stelvane_voice/record/recording_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel::recording_playback {

namespace rec = stelvane::voice::record;

bool namedAsRecording(const QString &fileName)
{
    // "\z" accepts only the very end, where "$" would also match before a closing line break.
    static const QRegularExpression named(QStringLiteral("^rec[0-9a-f]+\\.mp4\\z"), QRegularExpression::CaseInsensitiveOption);
    return named.match(fileName).hasMatch();
}

QCoro::Task<std::optional<rec::Recording>> recordingIn(QPointer<CallRecorder> recorder, QString path, QString id,
                                                       QString space)
{
    try {
        auto read = [path] { return rec::readMp4Layout(path); };
        auto reading = stelvane::runAside(read);
        const rec::Mp4Layout layout = co_await std::move(reading);
        if (!rec::isRecordingLayout(layout))
            co_return std::nullopt;
        const QFileInfo file(path);
        // The first track is the mix of everyone, so three tracks mean two voices.
        const qsizetype voices = qsizetype(layout.tracks.size()) - 1;
        // Drops the suffix and its dot: "rec1f.mp4" becomes "rec1f".
        const QString stem = file.fileName().chopped(file.suffix().size() + (file.suffix().isEmpty() ? 0 : 1));
        std::vector<rec::Recording> kept;
        // The recorder may have gone while the layout was read.
        if (recorder)
            kept = recorder->kept();
        for (const rec::Recording &r : kept)
            if (r.id == stem && r.people.size() == voices && QFileInfo(r.path).size() == file.size())
                co_return r;
        rec::Recording r;
        r.id = id;
        // The id later names a folder, so "a/b.c" becomes "a_b_c".
        for (QChar &ch : r.id)
            if (!ch.isLetter() && !ch.isDigit() && ch != u'_' && ch != u'-')
                ch = u'_';
        r.path = path;
        r.space = space;
        const QDateTime modified = file.lastModified().toLocalTime();
        // Given as an offset from UTC, the time is written with that offset, which Qt leaves out
        // for plain local times.
        r.at = modified.toOffsetFromUtc(modified.offsetFromUtc()).toString(Qt::ISODate);
        r.seconds = qint64(layout.seconds);
        for (size_t i = 1; i < layout.tracks.size(); ++i)
            r.people << layout.tracks[i].name;
        co_return r;
    } catch (const std::exception &e) {
        stelvane::devLog(u"recorder", QStringLiteral("recording in a file: ") + stelvane::errorText(e));
    }
    co_return std::nullopt;
}

} // namespace quorvel::recording_playback
