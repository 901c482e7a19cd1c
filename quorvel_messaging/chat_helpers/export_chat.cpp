/*
 * Turns a list of export messages into Markdown or JSON text and writes it to a new temporary
 * folder, alone or in a zip with the chat's files. spaceLines() makes that list from a space's
 * messages. For a zip, the files are added first, and the caller's build function then makes the
 * text from a Link that tells which files got in and where. Messages and files are matched by
 * their indices in the unsorted list, so these must stay the same from the list to the links. Disk
 * writing runs on a worker, and failures reach the awaiter as std::runtime_error.
 */
#include "quorvel_messaging/chat_helpers/export_chat.h"

#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace quorvel::export_chat {

namespace {

using stelvane::Json;

// Pads with a zero, so 7 becomes 07 and days and times keep a fixed width.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString dayOf(const QDateTime &t) {
    const QDate d = t.date();
    return QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day());
}
QString clockOf(const QDateTime &t) { return two(t.time().hour()) + u':' + two(t.time().minute()); }
QString isoOf(const QDateTime &t) {
    // Milliseconds are the finest a local time holds here: no microseconds follow.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Puts a backslash before characters that Markdown would read as markup: a_b becomes a\_b.
QString escaped(const QString &name) {
    QString out;
    for (QChar c : name) {
        if (QStringView(u"*_`[]#").contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// Each piece is encoded by itself so that the slashes between them stay: "files/my photo.jpg"
// becomes "files/my%20photo.jpg".
QString linkPath(const QString &link) {
    QStringList pieces;
    for (const QString &piece : link.split(u'/'))
        pieces << QString::fromLatin1(QUrl::toPercentEncoding(piece, "!*'()"));
    return pieces.join(u'/');
}

// Indices in the given list, oldest first; equal times keep their order.
std::vector<int> oldestFirst(const QList<ExportMessage> &messages) {
    // Indices are sorted instead of messages because a Link is asked with the original index.
    // Times 30, 10, 20 give the order 1, 2, 0.
    std::vector<int> order(size_t(messages.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return messages[a].at < messages[b].at; });
    return order;
}

// Control characters and those that file systems refuse become spaces, then runs of spaces shrink
// to one: "a/b: c" gives "a b c". The result can be empty, so callers supply a fallback.
QString cleanName(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u' ';
    return out.simplified();
}

QString exportFolder() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-export-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error(("can't make a folder for the export: " + dir.errorString()).toStdString());
    // The folder must outlive this object, which would otherwise delete it on return.
    dir.setAutoRemove(false);
    return dir.path();
}

std::string zipProblem(zip_t *zip) { return zip_strerror(zip); }

// A worker's exception reaches its awaiter without its words, so jobs hand
// their failure back as text and the awaiter throws it.
QString problemOf(const std::exception &e) {
    const QString words = QString::fromUtf8(e.what());
    // An empty text means success to the awaiter, so a failure without words gets some here.
    return words.isEmpty() ? QStringLiteral("the export couldn't be written") : words;
}

// An open zip; discarded unless it was written.
struct OpenZip {
    // Frees the archive on every way out, including an exception halfway through adding files;
    // nothing is written then.
    zip_t *zip = nullptr;
    bool closed = false;
    ~OpenZip() {
        if (zip && !closed)
            zip_discard(zip);
    }
};

// A source over a copy of the bytes, which libzip frees.
zip_source_t *bytesSource(zip_t *zip, const QByteArray &bytes) {
    // At least one byte is asked for, because malloc(0) may return null and an empty file would
    // look like a failed allocation.
    void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
    // libzip takes over the copy only when the source was made, so on failure it is freed here.
    if (!source)
        std::free(copy);
    return source;
}

} // namespace

// Without a link the files are only named. Names are escaped, but the title and the message text
// go in as they are, so Markdown typed in a message keeps its effect.
QString chatMarkdown(const QString &title, const QList<ExportMessage> &messages, const Link &link,
                     const std::optional<QString> &where) {
    const QDateTime now = stelvane::Clock::instance().now();
    QString out = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    out += QStringLiteral("Exported from Stelvane on ") + dayOf(now) + QStringLiteral(" at ") + clockOf(now);
    if (where)
        out += QStringLiteral(" · ") + *where;
    out += QStringLiteral(" · ") +
           (messages.size() == 1 ? QStringLiteral("1 message") : QString::number(messages.size()) + QStringLiteral(" messages"));
    out += u'\n';
    std::optional<QString> lastDay;
    for (int i : oldestFirst(messages)) {
        const ExportMessage &m = messages[i];
        const QString day = dayOf(m.at);
        // lastDay starts out empty and so differs from any day, which gives the first message its
        // heading too. Later headings appear only where the day changes.
        if (day != lastDay)
            out += QStringLiteral("\n## ") + day + u'\n';
        lastDay = day;
        out += QStringLiteral("\n**") + escaped(m.who) + QStringLiteral("** ") + clockOf(m.at);
        if (m.edited)
            out += QStringLiteral(" (edited)");
        out += u'\n';
        // A quote takes a single line, so its line breaks become spaces.
        if (m.replyTo && !m.replyTo->isEmpty())
            out += QStringLiteral("> ") + QString(*m.replyTo).replace(u'\n', u' ') + u'\n';
        const QString text = m.text.trimmed();
        // Two spaces before a line break make Markdown keep it; without them the lines would run
        // together into one paragraph.
        if (!text.isEmpty())
            out += QString(text).replace(QStringLiteral("\n"), QStringLiteral("  \n")) + u'\n';
        for (int j = 0; j < m.files.size(); ++j) {
            // i is the index in the given list, not the place in the sorted output; the links are
            // stored under the same number.
            const std::optional<QString> path = link ? link(i, j) : std::nullopt;
            if (path)
                out += QStringLiteral("- \U0001F4CE [") + escaped(m.files[j]) + QStringLiteral("](") + linkPath(*path) +
                       QStringLiteral(")\n");
            else
                out += QStringLiteral("- \U0001F4CE ") + escaped(m.files[j]) + u'\n';
        }
    }
    return out;
}

// Uses the same order and links as the Markdown, but keeps the text untrimmed and unescaped. The
// keys where, replyTo, edited, files and path are left out when there is nothing to say, so a
// reader must not expect them.
QString chatJson(const QString &title, const QList<ExportMessage> &messages, const Link &link,
                 const std::optional<QString> &where) {
    using stelvane::toStd;
    Json doc = Json::object();
    doc["app"] = "Stelvane";
    doc["format"] = 1;
    doc["title"] = toStd(title);
    if (where)
        doc["where"] = toStd(*where);
    doc["exported"] = toStd(isoOf(stelvane::Clock::instance().now()));
    Json list = Json::array();
    for (int i : oldestFirst(messages)) {
        const ExportMessage &m = messages[i];
        Json item = {{"at", toStd(isoOf(m.at))}, {"who", toStd(m.who)}, {"text", toStd(m.text)}};
        if (m.replyTo && !m.replyTo->isEmpty())
            item["replyTo"] = toStd(*m.replyTo);
        if (m.edited)
            item["edited"] = true;
        if (!m.files.isEmpty()) {
            Json files = Json::array();
            for (int j = 0; j < m.files.size(); ++j) {
                Json f = {{"name", toStd(m.files[j])}};
                if (const std::optional<QString> path = link ? link(i, j) : std::nullopt)
                    f["path"] = toStd(*path);
                files.push_back(std::move(f));
            }
            item["files"] = std::move(files);
        }
        list.push_back(std::move(item));
    }
    doc["messages"] = std::move(list);
    return QString::fromUtf8(stelvane::dumpJson(doc, 2));
}

// The title "Ann/Bob" gives "Ann Bob", the current day and the extension. A title made only of
// refused characters becomes "Conversation".
QString exportName(const QString &title, const QString &extension) {
    QString name = cleanName(title);
    if (name.isEmpty())
        name = QStringLiteral("Conversation");
    if (name.size() > Limits::nameChars) {
        // A letter written in two code units is never cut in half.
        qsizetype cut = Limits::nameChars;
        // If the 60th code unit is the first half of a pair, the cut moves to 59. The trim then
        // removes a space left at the end.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name = name.left(cut).trimmed();
    }
    return name + u' ' + dayOf(stelvane::Clock::instance().now()) + u'.' + extension;
}

QString exportFileName(const QString &name, QSet<QString> &taken) {
    QString clean = cleanName(name);
    // "." and ".." mean folders, so they can't name a file.
    if (clean.isEmpty() || clean == u"." || clean == u"..")
        clean = QStringLiteral("file");
    // A dot at the very start doesn't begin an extension: a second "a.jpg" becomes "a (2).jpg",
    // but a second ".env" becomes ".env (2)".
    const qsizetype dot = clean.lastIndexOf(u'.');
    const QString stem = dot >= 1 ? clean.left(dot) : clean;
    const QString ext = dot >= 1 ? clean.mid(dot) : QString();
    QString candidate = clean;
    // Names that differ only in case would collide when unpacked on a file system that ignores
    // case, so after "Photo.jpg" comes "photo (2).jpg".
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = stem + QStringLiteral(" (%1)").arg(n) + ext;
    taken.insert(candidate.toLower());
    return candidate;
}

QCoro::Task<QString> writeExport(QString text, QString fileName) {
    // The job holds its own copies because it runs on another thread. It returns the path or the
    // problem, never both.
    auto job = [text, fileName]() -> std::pair<QString, QString> {
        try {
            const QString path = exportFolder() + u'/' + fileName;
            QFile file(path);
            // The flush brings out errors that buffered writing would hide until the file is
            // closed, when nobody checks.
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush())
                throw std::runtime_error(("can't write " + path + ": " + file.errorString()).toStdString());
            return {path, QString()};
        } catch (const std::exception &e) {
            return {QString(), problemOf(e)};
        }
    };
    auto writing = stelvane::runAside(std::move(job));
    const std::pair<QString, QString> written = co_await std::move(writing);
    if (!written.second.isEmpty())
        throw std::runtime_error(written.second.toStdString());
    const QString path = written.first;
    co_return path;
}

// The parameters are taken by value because the coroutine still uses them after its waits, when a
// caller's references could be gone.
QCoro::Task<ZipResult> writeExportZip(QString zipName, QString textName, std::vector<ExportFile> files,
                                      std::function<QString(const Link &)> build) {
    const QString path = exportFolder() + u'/' + zipName;
    int error = 0;
    // Shared with the closing job, so the archive lives until that job is done with it.
    auto open = std::make_shared<OpenZip>();
    // Creates a new archive and fails if the path exists. On failure there is no archive to ask
    // for the reason, so the text is made from the error code.
    open->zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    zip_t *const zip = open->zip;
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error("can't make the zip: " + why);
    }
    auto addEntry = [&](const QString &name, zip_source_t *source) {
        if (!source)
            throw std::runtime_error("can't add " + name.toStdString() + ": " + zipProblem(zip));
        // The archive owns the source once it is added; after a failed add it still belongs to
        // this code and must be freed.
        if (zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            throw std::runtime_error("can't add " + name.toStdString() + ": " + zipProblem(zip));
        }
    };
    qint64 total = 0;
    int named = 0;
    QHash<QPair<int, int>, QString> links;
    QSet<QString> taken;
    for (ExportFile &f : files) {
        // The stated size spares fetching a file that can't fit. With 1,000,000,000 bytes packed,
        // one of 100,000,000 would pass the limit of 1,073,741,824 and is only named; a smaller
        // one after it can still go in.
        if (f.size < 0 || total + f.size > Limits::zipBytes || !f.read) {
            ++named;
            continue;
        }
        std::optional<ReadFile> got;
        // A file that can't be fetched is left out and counted as named; the export goes on.
        try {
            auto reading = f.read();
            got = co_await std::move(reading);
        } catch (const std::exception &e) {
            stelvane::devLog(u"export", QStringLiteral("left out %1: %2").arg(f.name, QString::fromUtf8(e.what())));
        }
        // Measured again because the stated size may differ from what arrived. It stays -1 if
        // nothing was read or the path isn't a regular file.
        qint64 size = -1;
        if (got && std::holds_alternative<QString>(*got)) {
            const QFileInfo info(std::get<QString>(*got));
            if (info.isFile())
                size = info.size();
        } else if (got) {
            size = std::get<QByteArray>(*got).size();
        }
        if (size < 0 || total + size > Limits::zipBytes) {
            ++named;
            continue;
        }
        // The name is claimed only after both size checks, so a file left out uses up no name.
        // From here on got holds a value, since size would be -1 otherwise.
        const QString entry = QStringLiteral("files/") + exportFileName(f.name, taken);
        zip_source_t *source = nullptr;
        if (std::holds_alternative<QString>(*got)) {
            // Takes the whole file, from 0 to its end. libzip reads it when the archive is closed,
            // so it must stay on disk until then.
            source = zip_source_file(zip, QFile::encodeName(std::get<QString>(*got)).constData(), 0, -1);
        } else {
            source = bytesSource(zip, std::get<QByteArray>(*got));
        }
        addEntry(entry, source);
        links.insert({f.line, f.file}, entry);
        total += size;
    }
    // Holds its own copy of the links, so build may keep it after this coroutine ends. A file that
    // was left out gives none.
    const Link link = [links](int line, int file) -> std::optional<QString> {
        const auto it = links.constFind({line, file});
        return it == links.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    // The text goes in last because it can name only the files that were packed. Without a build
    // function it is empty.
    addEntry(textName, bytesSource(zip, (build ? build(link) : QString()).toUtf8()));
    // The files are read and compressed as the zip is written: off the UI thread.
    auto closing = stelvane::runAside([open]() -> QString {
        // A successful close frees the archive, so closed must be set to stop the destructor from
        // discarding it again. After a failed close it is still open: its error can be read, and
        // the destructor discards it.
        if (zip_close(open->zip) < 0)
            return QString::fromStdString("can't write the zip: " + zipProblem(open->zip));
        open->closed = true;
        return QString();
    });
    const QString problem = co_await std::move(closing);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    co_return ZipResult{named, int(links.size()), path};
}

// Gives exactly one line per message in the same order, so an index in the result is also the
// index of the message, as ExportFile::line needs.
QList<ExportMessage> spaceLines(const std::vector<HangoutMessage> &messages, const QString &me,
                                const std::function<QString(const QString &)> &nameOf) {
    QList<ExportMessage> out;
    for (const HangoutMessage &m : messages) {
        ExportMessage e;
        e.at = QDateTime::fromMSecsSinceEpoch(m.at);
        if (m.from == me)
            e.who = QStringLiteral("You");
        else
            e.who = !m.name.isEmpty() ? m.name : nameOf ? nameOf(m.from) : m.from;
        // A poll is marked with a chart sign before its text. A sticker gets the word "Sticker"
        // only if it has no text of its own.
        if (m.poll)
            e.text = QStringLiteral("\U0001F4CA ") + m.text;
        else if (m.sticker && m.text.isEmpty())
            e.text = QStringLiteral("Sticker");
        else
            e.text = m.text;
        for (const SpaceFile &f : m.files)
            e.files << f.name;
        // Worded here because the writers print it as it is, for example "Replying to Ann: hello".
        if (m.reply)
            e.replyTo = (m.thread ? QStringLiteral("In the thread on") : QStringLiteral("Replying to")) + u' ' + m.reply->name +
                        QStringLiteral(": ") + m.reply->text;
        e.edited = m.edited.has_value();
        out.append(std::move(e));
    }
    return out;
}

QList<ExportMessage> spaceLines(const HangoutRoom &room, const std::function<QString(const QString &)> &nameOf) {
    return spaceLines(room.messages(), room.me(), nameOf);
}

} // namespace quorvel::export_chat
