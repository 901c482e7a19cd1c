/*
 * Turns the spoken lines of a call into JSON, plain text and SRT, reads the JSON back, and writes
 * the three files as one set. mergeLines() puts several people's lists into one order,
 * TranscriptPaths names the files, and writeTranscript() renders and saves them. Only the JSON is
 * read back, so toJson() and fromJson() have to agree on keys and types.
 */
#include "stelvane_voice/scribe/transcript.h"

#include "stelvane_base/user_error.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>

namespace stelvane::voice::scribe {

using json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace

QByteArray Transcript::toJson() const
{
    json lines = json::array();
    // The local array hides the member of the same name, hence this->.
    for (const SaidLine &l : this->lines)
        lines.push_back(json{{"who", utf8(l.who)}, {"start", qint64(l.start.count())}, {"end", qint64(l.end.count())}, {"text", utf8(l.text)}});
    json top = json::object();
    top["lines"] = std::move(lines);
    top["summary"] = summary ? json(utf8(*summary)) : json(nullptr);
    return QByteArray::fromStdString(top.dump());
}

std::optional<Transcript> Transcript::fromJson(const QByteArray &bytes)
{
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    const json top = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (top.is_discarded() || !top.is_object())
        return std::nullopt;
    const auto lines = top.find("lines");
    if (lines == top.end() || !lines->is_array())
        return std::nullopt;
    Transcript t;
    // A missing summary counts as none, but one of another type, such as a number, rejects the
    // whole transcript.
    if (const auto s = top.find("summary"); s != top.end()) {
        if (s->is_string())
            t.summary = QString::fromStdString(s->get<std::string>());
        else if (!s->is_null())
            return std::nullopt;
    }
    for (const json &l : *lines) {
        if (!l.is_object())
            continue;
        // A line needs all four keys with the right types. A start of 1.5 is no integer, so that
        // line is dropped and the others stay.
        const auto who = l.find("who"), text = l.find("text"), start = l.find("start"), end = l.find("end");
        if (who == l.end() || text == l.end() || start == l.end() || end == l.end() || !who->is_string() || !text->is_string()
            || !start->is_number_integer() || !end->is_number_integer())
            continue;
        t.lines << SaidLine{QString::fromStdString(who->get<std::string>()), Millis(start->get<qint64>()), Millis(end->get<qint64>()),
                            QString::fromStdString(text->get<std::string>())};
    }
    return t;
}

QString spokenClock(Millis d)
{
    // Part seconds are cut off and negative times become 0. For 3,725,900 ms, s is 3725, which
    // gives 1 hour, 2 minutes and 5 seconds: "1:02:05".
    const qint64 s = std::max<qint64>(0, d.count() / 1000);
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

QString srtTime(Millis d)
{
    // Negative times become 0. 3,661,007 ms gives "01:01:01,007"; hours are not wrapped, and their
    // width of 2 is only a minimum.
    const qint64 ms = std::max<qint64>(0, d.count());
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3'600'000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60'000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString Transcript::text() const
{
    QStringList out;
    if (summary) {
        out << *summary;
        out << QString();
    }
    // All three values go in with one arg() call, so a "%1" in someone's words stays as spoken.
    for (const SaidLine &l : lines)
        out << QStringLiteral("[%1] %2: %3").arg(spokenClock(l.start), l.who, l.text);
    return out.join(QLatin1Char('\n'));
}

QString Transcript::srt() const
{
    QStringList entries;
    int n = 0;
    // Numbers start at 1. Each entry ends in a newline and the join adds another, which makes the
    // blank line SRT needs between entries. The spoken text goes in with the last arg() call, so
    // place markers in it are not filled.
    for (const SaidLine &l : lines)
        entries << QStringLiteral("%1\n%2 --> %3\n%4: %5\n").arg(++n).arg(srtTime(l.start), srtTime(l.end), l.who, l.text);
    return entries.join(QLatin1Char('\n'));
}

QList<SaidLine> mergeLines(const QList<QList<SaidLine>> &perPerson)
{
    struct Placed {
        qsizetype person, own;
        const SaidLine *line;
    };
    // Holds pointers into perPerson, so lines are copied only once, when the order is settled.
    std::vector<Placed> all;
    for (qsizetype p = 0; p < perPerson.size(); ++p)
        for (qsizetype i = 0; i < perPerson[p].size(); ++i)
            all.push_back({p, i, &perPerson[p][i]});
    // std::sort does not keep equal items in order, so person and own position settle ties: of two
    // lines starting at 1000 ms, the earlier person's comes first.
    std::sort(all.begin(), all.end(), [](const Placed &a, const Placed &b) {
        if (a.line->start != b.line->start)
            return a.line->start < b.line->start;
        if (a.person != b.person)
            return a.person < b.person;
        return a.own < b.own;
    });
    QList<SaidLine> out;
    for (const Placed &p : all)
        out << *p.line;
    return out;
}

TranscriptPaths TranscriptPaths::of(const QString &recordingPath)
{
    // The match is case-sensitive: "call.mp4" gives "call.txt", but "call.MP4" gives
    // "call.MP4.txt".
    const QString base = recordingPath.endsWith(QLatin1String(".mp4")) ? recordingPath.chopped(4) : recordingPath;
    return {base + QStringLiteral(".transcript.json"), base + QStringLiteral(".txt"), base + QStringLiteral(".srt")};
}

void writeTranscript(const TranscriptPaths &paths, const Transcript &transcript)
{
    // All three are rendered to bytes before the first file is opened.
    const std::pair<QString, QByteArray> files[] = {
        {paths.text, transcript.text().toUtf8()},
        {paths.srt, transcript.srt().toUtf8()},
        {paths.json, transcript.toJson()},
    };
    QStringList written;
    for (const auto &[path, bytes] : files) {
        QSaveFile f(path); // a temporary file beside it, renamed on commit
        // Where no temporary file can be made, opening fails instead of writing straight over the
        // target.
        f.setDirectWriteFallback(false);
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
        if (!ok) {
            // Read first, because cancelWriting() sets an error text of its own.
            const QString why = f.errorString();
            f.cancelWriting();
            for (const QString &w : std::as_const(written))
                QFile::remove(w);
            throw UserError(why);
        }
        written << path;
    }
}

} // namespace stelvane::voice::scribe
