#pragma once

// The written-out speech of one call recording, and its three files beside
// the recording: JSON (read back by the screens), plain text and SRT.

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace stelvane::voice::scribe {

using Millis = std::chrono::milliseconds;

struct SaidLine {
    QString who; // as in the recording's people
    Millis start{0};
    Millis end{0};
    QString text;
    bool operator==(const SaidLine &) const = default;
};

struct Transcript {
    QList<SaidLine> lines;
    std::optional<QString> summary; // carried through the JSON, never made here

    bool operator==(const Transcript &) const = default;

    // {"lines":[{"who":…,"start":ms,"end":ms,"text":…}],"summary":…|null}, compact.
    QByteArray toJson() const;
    // None unless the top level is an object with a "lines" array and a
    // "summary" that is text or null; malformed lines are left out.
    static std::optional<Transcript> fromJson(const QByteArray &json);
    // "[1:05] Ana: Hello", after the summary and an empty line.
    QString text() const;
    QString srt() const;
};

// All people's lines by start, then person, then received order.
QList<SaidLine> mergeLines(const QList<QList<SaidLine>> &perPerson);

// "0:05", "12:30", "1:02:03": whole seconds.
QString spokenClock(Millis d);
// "00:02:05,250", "100:00:00,000".
QString srtTime(Millis d);

// Where a recording's transcript files lie: its path with the final ".mp4"
// replaced by ".transcript.json", ".txt" and ".srt"; a path that does not end
// so gets them after the whole path, so they never land on the recording.
struct TranscriptPaths {
    QString json, text, srt;
    static TranscriptPaths of(const QString &recordingPath);
};

// Writes the three files, each to a temporary file renamed into place, the
// JSON last (the screens take a transcript by its JSON). On any failure the
// files this call wrote are removed again, so no half set is left; throws
// the file system's reason.
void writeTranscript(const TranscriptPaths &paths, const Transcript &transcript);

} // namespace stelvane::voice::scribe
