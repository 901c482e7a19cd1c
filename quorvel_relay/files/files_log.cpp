/*
 * Keeps a space's list of operations as a file of JSON lines: it appends a line per accepted
 * operation, serves the lines after a given number, and cuts off a torn last line. The record's
 * seq and logBytes decide what counts: an append writes at logBytes and a read stops there,
 * whatever else the file holds. Sparse byte offsets, the marks, let a read begin near the line it
 * needs. Appends to one space must run one at a time, which _postLog arranges through
 * space->chain.
 */
#include "quorvel_relay/files/files.h"

#include "quorvel_relay/files/files_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/http_server.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrlQuery>

#include <unistd.h>

namespace quorvel::relay {

using stelvane::Json;
using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

constexpr int kLinesPerMark = 256;
constexpr int kMostLines = 500;
constexpr qint64 kMostChars = 1'048'576;

QString logFileOf(const Files &files, const QString &spaceId)
{
    return files._dirOf(spaceId) + QStringLiteral("/log.jsonl");
}

// None means the request set no condition. An after that is no number becomes the lowest qint64,
// which no seq matches, so _appendLine answers 409 rather than appending unconditionally.
std::optional<qint64> afterOf(const QByteArray &target)
{
    const int q = target.indexOf('?');
    if (q < 0)
        return std::nullopt;
    const QUrlQuery query(QString::fromUtf8(target.mid(q + 1)));
    if (!query.hasQueryItem(QStringLiteral("after")))
        return std::nullopt;
    bool ok = false;
    const qint64 v = query.queryItemValue(QStringLiteral("after")).toLongLong(&ok);
    return ok ? v : std::numeric_limits<qint64>::min();
}

} // namespace

// Steps back from the end in 64 KiB blocks until one holds a line feed, and keeps everything up to
// and including it: with 5 bytes and the feed at index 2, 3 bytes stay. With no feed at all the
// file is cut to nothing. ReadWrite creates a missing file, which then counts as 0 bytes.
qint64 filesCutTornLine(const QString &logFile)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    const qint64 size = file.size();
    if (size == 0)
        return 0;
    // Look back from the end for the last line feed.
    qint64 keep = 0;
    for (qint64 end = size; end > 0;) {
        const qint64 from = std::max<qint64>(0, end - 65'536);
        if (!file.seek(from))
            return -1;
        const QByteArray tail = file.read(end - from);
        const qsizetype nl = tail.lastIndexOf('\n');
        if (nl >= 0) {
            keep = from + nl + 1;
            break;
        }
        end = from;
    }
    if (keep == size)
        return size;
    if (!file.resize(keep))
        return -1;
    stelvane::devLog(u"files", QStringLiteral("%1: a torn last line was cut away").arg(logFile));
    return keep;
}

std::vector<qint64> Files::_marksOf(const QString &logFile)
{
    std::vector<qint64> marks{0};
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the log could not be read");
    qint64 offset = 0;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(65'536);
        if (block.isEmpty())
            break;
        for (qsizetype i = 0; i < block.size(); ++i)
            if (block[i] == '\n' && ++lines % kLinesPerMark == 0)
                marks.push_back(offset + i + 1);
        offset += block.size();
    }
    return marks;
}

QCoro::Task<std::pair<int, Json>> Files::_appendLine(QByteArray target, FilesSpacePtr space, FilesWho who,
                                                     QByteArray op)
{
    if (space->gone)
        co_return std::pair<int, Json>{404, Json{{"err", "No such space."}}};
    if (const auto after = afterOf(target); after && *after != space->seq) {
        // _postLog has already counted this request against the signer's minute; a client that was
        // merely behind gets that back.
        _refund(who.by);
        co_return std::pair<int, Json>{409, Json{{"err", "The list has moved on. Read it again."}, {"seq", space->seq}}};
    }
    if (space->seq >= _config.maxLines)
        co_return std::pair<int, Json>{507, Json{{"err", "This space's list is full."}}};
    Json line = Json::object();
    line["s"] = space->seq + 1;
    line["by"] = stelvane::toStd(who.by);
    line["at"] = stelvane::nowMs();
    if (space->rosterVersion > 0)
        line["rv"] = space->rosterVersion;
    line["c"] = 1;
    line["o"] = op.toBase64().toStdString();
    const QByteArray bytes = stelvane::dumpJson(line) + '\n';
    const qint64 c = bytes.size();
    if (space->logBytes + c > _config.maxLogBytes)
        co_return std::pair<int, Json>{507, Json{{"err", "This space's list is full."}}};
    if (_quotaOf(*space) < space->used + c)
        co_return std::pair<int, Json>{507, Json{{"err", "This space is full."}}};
    if (_stored + c > _config.totalBytes)
        co_return std::pair<int, Json>{507, Json{{"err", "The files server is full."}}};

    const QString path = logFileOf(*this, space->id);
    QFile file(path);
    const qint64 before = space->logBytes;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(before)) {
        throw std::runtime_error("the log could not be opened");
    }
    // Appends go where the counted lines end, so a torn write is overwritten.
    if (file.write(bytes) != c || !file.flush() || ::fdatasync(file.handle()) != 0) {
        if (!file.resize(before))
            stelvane::devLog(u"files", QStringLiteral("%1 could not be cut back").arg(path));
        throw std::runtime_error("the log could not be written");
    }
    // A longer torn write can stick out past the new line: 300 old bytes under a line of 120 leave
    // 180, which must not follow it.
    if (file.size() > before + c && !file.resize(before + c))
        throw std::runtime_error("the log could not be cut");
    file.close();
    if (space->gone)
        co_return std::pair<int, Json>{404, Json{{"err", "No such space."}}};
    if (space->seq % kLinesPerMark == 0 && space->marks
        && qint64(space->marks->size()) == space->seq / kLinesPerMark)
        space->marks->push_back(before);
    space->seq += 1;
    space->logBytes += c;
    space->used += c;
    _stored += c;
    co_return std::pair<int, Json>{200, Json{{"seq", space->seq}}};
}

QCoro::Task<> Files::_readLog(QPointer<HttpExchange> exchange, FilesSpacePtr space)
{
    const QString afterText = exchange->request().query().queryItemValue(QStringLiteral("after"));
    bool ok = false;
    const qint64 after = afterText.toLongLong(&ok);
    const qint64 n = std::max<qint64>(ok ? after : 0, 0);
    const QString path = logFileOf(*this, space->id);
    if (n >= space->seq || !QFileInfo::exists(path)) {
        _answer(exchange, 200, Json{{"ops", Json::array()}, {"seq", space->seq}, {"more", false}});
        co_return;
    }
    if (_logReads > 3) {
        HttpResponse r = HttpResponse::json(503, stelvane::dumpJson(Json{{"err", "Busy. Try again in a moment."}}));
        r.headers.set("Content-Type", "application/json; charset=utf-8");
        r.headers.set("Cache-Control", "no-store");
        r.headers.set("Retry-After", "2");
        exchange->respond(r);
        co_return;
    }
    ++_logReads;
    struct CountOut {
        int &reads;
        ~CountOut() { --reads; }
    } countOut{_logReads};
    if (!space->marks)
        space->marks = _marksOf(path);
    const auto &marks = *space->marks;
    const std::size_t k = std::min<std::size_t>(std::size_t(n / kLinesPerMark), marks.size() - 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(marks[k]))
        throw std::runtime_error("the log could not be read");
    // Only what counted appends wrote is read: a torn tail is never served.
    const QByteArray raw = file.read(std::max<qint64>(0, space->logBytes - marks[k]));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    if (utf8.hasError())
        throw std::runtime_error("the log is not UTF-8");
    qint64 number = qint64(k) * kLinesPerMark;
    QString out = QStringLiteral("{\"ops\":[");
    int taken = 0;
    qint64 chars = 0;
    bool more = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.isEmpty())
            continue;
        ++number;
        if (number <= n)
            continue;
        // The first line is taken whatever its size, so a reader that asks again after the last
        // line it got moves forward each time.
        if (taken >= kMostLines || (taken > 0 && chars + line.size() > kMostChars)) {
            more = true;
            break;
        }
        if (taken > 0)
            out += QLatin1Char(',');
        // Stored lines are JSON objects already and go out as they are; arg below works on the
        // closing text only, so a percent sign in a line is left alone.
        out += line;
        chars += line.size();
        ++taken;
    }
    out += QStringLiteral("],\"seq\":%1,\"more\":%2}").arg(space->seq).arg(more ? QStringLiteral("true") : QStringLiteral("false"));
    if (!exchange)
        co_return;
    HttpResponse r = HttpResponse::json(200, out.toUtf8());
    r.headers.set("Content-Type", "application/json; charset=utf-8");
    r.headers.set("Cache-Control", "no-store");
    exchange->respond(r);
    co_return;
}

} // namespace quorvel::relay
