#pragma once

// Writes out what was said in a saved recording: each person's own track
// goes to the native scribe ("quorvel/scribe"), one after the other, and
// the timed lines, merged by time, are kept beside the recording. One per
// client, handed down through the view kit's scope.

#include "stelvane_voice/record/recording_index.h"
#include "stelvane_voice/scribe/transcript.h"

#include <QObject>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quorvel::recordings {

using stelvane::voice::scribe::Transcript;

class CallScribe : public QObject {
    Q_OBJECT
public:
    using Result = std::pair<std::optional<Transcript>, std::optional<QString>>;

    explicit CallScribe(QObject *parent = nullptr);

    // Whether this device can write out speech; asked once, then kept.
    QCoro::Task<bool> available();
    // The transcript, or why there is none (exactly one is set).
    QCoro::Task<Result> transcribe(stelvane::voice::record::Recording recording);
    // The stored transcript; none when missing or unreadable.
    static std::optional<Transcript> of(const stelvane::voice::record::Recording &recording);
    // Deletes the transcript's files, then notifies.
    void forget(const stelvane::voice::record::Recording &recording);
    // Recordings being written out now, and the share of their people done.
    const QList<std::pair<QString, double>> &jobs() const { return _jobs; }
    std::optional<double> job(const QString &id) const;

Q_SIGNALS:
    void changed();

private:
    void setJob(const QString &id, std::optional<double> share);
    std::optional<bool> _available;
    QList<std::pair<QString, double>> _jobs;
};

} // namespace quorvel::recordings
