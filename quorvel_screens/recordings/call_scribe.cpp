/*
 * Has the native side turn a recording into timed lines, one person's track at a time, then merges
 * them and writes the transcript files. Callers may destroy the object while a native call is
 * pending, so the coroutines check a QPointer before touching members again. A recording stays in
 * the job list from the start of its run to the end, and changed() reports each move in that list
 * as well as deleted files. Reading and deleting transcripts work from the recording's path alone.
 */
#include "quorvel_screens/recordings/call_scribe.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_voice/platform_channel.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QVariantList>

namespace quorvel::recordings {

namespace scribe = stelvane::voice::scribe;
using stelvane::voice::record::Recording;

namespace {

const QString kChannel = QStringLiteral("quorvel/scribe");

} // namespace

CallScribe::CallScribe(QObject *parent) : QObject(parent) {}

std::optional<double> CallScribe::job(const QString &id) const
{
    for (const auto &[key, share] : _jobs)
        if (key == id)
            return share;
    return std::nullopt;
}

// A number adds or updates the entry, and an empty share removes it. Removing an id that is not
// listed emits nothing.
void CallScribe::setJob(const QString &id, std::optional<double> share)
{
    for (qsizetype i = 0; i < _jobs.size(); ++i)
        if (_jobs[i].first == id) {
            if (share)
                _jobs[i].second = *share;
            else
                _jobs.removeAt(i);
            Q_EMIT changed();
            // Ids are unique, because the append below is reached only when the scan finds no
            // match. Returning also ends the loop once removeAt() has shifted the list.
            return;
        }
    if (share) {
        _jobs.append({id, *share});
        Q_EMIT changed();
    }
}

QCoro::Task<bool> CallScribe::available()
{
    if (_available)
        co_return *_available;
    QPointer<CallScribe> self(this);
    bool yes = false;
    try {
        auto asking = stelvane::voice::PlatformChannels::invoke(kChannel, QStringLiteral("available"));
        const QVariant answer = co_await std::move(asking);
        // An answer that is not a real bool counts as no.
        yes = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception &) {
        stelvane::logCaught(u"scribe", QStringLiteral("available"));
    }
    // A failed call is kept as "no" too, so this object does not ask again.
    if (self)
        self->_available = yes;
    co_return yes;
}

QCoro::Task<CallScribe::Result> CallScribe::transcribe(Recording recording)
{
    QPointer<CallScribe> self(this);
    auto asking = available();
    const bool can = co_await std::move(asking);
    if (!can)
        co_return Result{std::nullopt, QStringLiteral("This device can't write out speech yet.")};
    if (!self)
        co_return Result{std::nullopt, QStringLiteral("The words couldn't be written out.")};
    // This check follows the last suspension before setJob(), so on one thread two calls for the
    // same recording cannot both get past it.
    if (job(recording.id))
        co_return Result{std::nullopt, QStringLiteral("Already writing it out.")};
    setJob(recording.id, 0.0);
    // Turns a locale name such as "de_DE" into the tag form "de-DE".
    const QString language = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    Result result;
    try {
        QList<QList<scribe::SaidLine>> perPerson;
        const qsizetype people = recording.people.size();
        for (qsizetype i = 0; i < people; ++i) {
            // Tracks count from 1 while people count from 0, so the order of `people` must match
            // the order of the tracks.
            QVariantMap args{{QStringLiteral("path"), recording.path}, {QStringLiteral("track"), int(i + 1)},
                             {QStringLiteral("language"), language}};
            auto calling = stelvane::voice::PlatformChannels::invoke(kChannel, QStringLiteral("transcribe"), args);
            const QVariant answer = co_await std::move(calling);
            QList<scribe::SaidLine> lines;
            for (const QVariant &item : answer.toList()) {
                // Items that are not maps are skipped, whereas a bad time inside a map fails the
                // whole run.
                if (item.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap m = item.toMap();
                const QVariant start = m.value(QStringLiteral("start")), end = m.value(QStringLiteral("end"));
                bool okStart = false, okEnd = false;
                const double s = start.toDouble(&okStart), e = end.toDouble(&okEnd);
                if (!okStart || !okEnd || start.typeId() == QMetaType::QString || end.typeId() == QMetaType::QString)
                    throw std::runtime_error("a line's time is not a number");
                // The cast drops fractions of a millisecond: 1250.9 becomes 1250.
                lines << scribe::SaidLine{recording.people[i], scribe::Millis(qint64(s)), scribe::Millis(qint64(e)),
                                          m.value(QStringLiteral("text")).toString()};
            }
            perPerson << lines;
            // With four people the share goes 0.25, 0.5, 0.75, 1. With none the loop does not run,
            // so there is no division by zero.
            if (self)
                self->setJob(recording.id, double(i + 1) / double(people));
        }
        Transcript t{scribe::mergeLines(perPerson), std::nullopt};
        // Uses local data only, so the files are still written if the CallScribe has gone
        // meanwhile.
        scribe::writeTranscript(scribe::TranscriptPaths::of(recording.path), t);
        result = Result{t, std::nullopt};
    } catch (const stelvane::voice::PlatformFailure &e) {
        const QString why = e.sentence();
        result = Result{std::nullopt, why.isEmpty() ? QStringLiteral("The words couldn't be written out.") : why};
    } catch (const std::exception &e) {
        result = Result{std::nullopt, QStringLiteral("The words couldn't be written out: ") + QString::fromUtf8(e.what())};
    }
    // Runs after success and failure alike, otherwise the recording would stay listed and later
    // attempts would be turned away. On success the files have been written by the time changed()
    // fires.
    if (self)
        self->setJob(recording.id, std::nullopt);
    co_return result;
}

std::optional<Transcript> CallScribe::of(const Recording &recording)
{
    QFile f(scribe::TranscriptPaths::of(recording.path).json);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Transcript::fromJson(f.readAll());
}

void CallScribe::forget(const Recording &recording)
{
    const scribe::TranscriptPaths p = scribe::TranscriptPaths::of(recording.path);
    // Results of the removals are ignored, so a file that is already missing does not stop the
    // others.
    for (const QString &path : {p.json, p.text, p.srt})
        QFile::remove(path);
    Q_EMIT changed();
}

} // namespace quorvel::recordings
