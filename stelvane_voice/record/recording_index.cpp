/*
 * Converts recordings to and from a JSON list on disk, and words their dates and titles. Reading
 * passes each entry through one lenient parser that drops what it cannot use, so a bad entry does
 * not cost the others. Writing keeps the order it is given, so newest first is up to the caller. A
 * title takes its date from the stored start time, not from the file.
 */
#include "stelvane_voice/record/recording_index.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"

#include <QFileInfo>

#include <algorithm>

namespace stelvane::voice::record {

namespace {

Json toJson(const Recording &r)
{
    Json people = Json::array();
    for (const QString &p : r.people)
        people.push_back(toStd(p));
    Json out{{"id", toStd(r.id)},     {"path", toStd(r.path)},       {"space", toStd(r.space)},
             {"at", toStd(r.at)},     {"seconds", r.seconds},        {"people", people},
             {"by", toStd(r.by)},     {"seed", toStd(r.seed)},       {"markers", r.markers},
             {"from", nullptr},       {"video", r.video}};
    // The key is already there as null; a recording mixed again replaces it with the id of its
    // source.
    if (r.from)
        out["from"] = toStd(*r.from);
    return out;
}

std::optional<Recording> fromJson(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    Recording r;
    r.id = jsonString(j, "id");
    r.path = jsonString(j, "path");
    // An entry needs an id and a path ending in ".mp4". The match is case-sensitive, so "a.MP4" is
    // dropped too.
    if (r.id.isEmpty() || !r.path.endsWith(QStringLiteral(".mp4")))
        return std::nullopt;
    r.space = jsonString(j, "space");
    r.at = jsonString(j, "at");
    r.seconds = jsonInt(j, "seconds");
    // A missing or non-array value leaves the list empty, and elements that are not strings are
    // skipped.
    if (const auto it = j.find("people"); it != j.end() && it->is_array())
        for (const Json &p : *it)
            if (p.is_string())
                r.people << toQString(p.get<std::string>());
    r.by = jsonString(j, "by");
    r.seed = jsonString(j, "seed");
    if (const auto it = j.find("markers"); it != j.end() && it->is_array())
        for (const Json &m : *it)
            if (m.is_number())
                r.markers.push_back(m.get<double>());
    r.from = jsonText(j, "from");
    r.video = jsonBool(j, "video");
    return r;
}

} // namespace

std::vector<Recording> readRecordingIndex(const QString &indexPath)
{
    std::vector<Recording> out;
    // Checked first so that a missing index simply reads as empty, with nothing set aside or
    // logged.
    if (!QFileInfo::exists(indexPath))
        return out;
    const auto bytes = durable::readAll(indexPath);
    const auto json = bytes ? parseJson(*bytes) : std::nullopt;
    // A failed read, broken JSON and valid JSON that is not a list, such as {}, all end here.
    if (!json || !json->is_array()) {
        const QString aside = durable::setAside(indexPath);
        devLog(u"recorder", QStringLiteral("the recordings index was unreadable and is set aside as ") + aside);
        return out;
    }
    // Dropped entries leave the returned list only; the file keeps them until that list is written
    // back.
    for (const Json &entry : *json)
        if (auto r = fromJson(entry); r && QFileInfo::exists(r->path))
            out.push_back(std::move(*r));
    return out;
}

bool writeRecordingIndex(const QString &indexPath, const std::vector<Recording> &recordings)
{
    Json list = Json::array();
    for (const Recording &r : recordings)
        list.push_back(toJson(r));
    return durable::writeAtomic(indexPath, dumpJson(list, 1));
}

QString recordingDate(const QDateTime &time)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const QTime t = time.time();
    // Hours 0 and 12 both show as 12: 0:05 gives "12:05 am", 12:05 gives "12:05 pm", and 15 gives
    // 3.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    // An invalid date has month 0; the clamp turns it into index 0 instead of reading before the
    // array.
    return QStringLiteral("%1 %2, %3:%4 %5")
        .arg(d.day())
        .arg(QLatin1String(months[std::clamp(d.month(), 1, 12) - 1]))
        .arg(hour)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("am") : QLatin1String("pm"));
}

QDateTime recordingTime(const Recording &recording)
{
    // Read as written: the wall time of the place it was made in.
    return QDateTime::fromString(recording.at, Qt::ISODateWithMs);
}

QString recordingTitle(const Recording &recording)
{
    QString out = recording.space.isEmpty() ? QStringLiteral("A call") : recording.space;
    out += QStringLiteral(" · ") + recordingDate(recordingTime(recording));
    if (recording.from)
        out += QStringLiteral(" · mixed again");
    if (recording.video)
        out += QStringLiteral(" · with video");
    return out;
}

} // namespace stelvane::voice::record
