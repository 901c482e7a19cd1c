#pragma once

// A chat written out as Markdown or JSON, or as a zip that holds the text
// with the chat's pictures and files. Works on a neutral list of export
// messages; each kind of chat turns its messages into that list.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

class HangoutMessage;
class HangoutRoom;

namespace export_chat {

struct ExportMessage {
    QDateTime at; // local
    bool edited = false;
    QStringList files; // names of its pictures and files, in order
    std::optional<QString> replyTo; // the quoted message, already worded
    QString text;
    QString who;
};

// A file as read: a path on disk, or the bytes themselves.
using ReadFile = std::variant<QString, QByteArray>;

struct ExportFile {
    int line = 0; // the message's index in the export list
    int file = 0; // the file's index in that message's files
    QString name;
    qint64 size = 0; // as the chat states it
    // Fetches it; may throw.
    std::function<QCoro::Task<ReadFile>()> read;
};

struct ZipResult {
    int named = 0;  // left out, only named in the text
    int packed = 0; // packed into the zip
    QString path;
};

// (message index, file index) → a path inside the zip, or none.
using Link = std::function<std::optional<QString>(int line, int file)>;

struct Limits {
    static constexpr qint64 zipBytes = 1073741824; // all packed files of one zip
    static constexpr int nameChars = 60;           // of the chat's name in a file name
};

QString chatMarkdown(const QString &title, const QList<ExportMessage> &messages, const Link &link = {},
                     const std::optional<QString> &where = std::nullopt);
QString chatJson(const QString &title, const QList<ExportMessage> &messages, const Link &link = {},
                 const std::optional<QString> &where = std::nullopt);

// "<title> YYYY-MM-DD.<extension>" with the title made safe for a file name.
QString exportName(const QString &title, const QString &extension);
// A name no file of the zip has yet (compared lower-cased); taken gets it.
QString exportFileName(const QString &name, QSet<QString> &taken);

// Writes the text as UTF-8 into a new folder "quorvel-export…" in the system's
// temporary folder; the file's full path. Throws std::runtime_error.
QCoro::Task<QString> writeExport(QString text, QString fileName);
// Packs the files that can be read and stay within 1 GiB, then the text that
// build gives for the links of the packed ones. Throws std::runtime_error
// when the folder or the zip cannot be made.
QCoro::Task<ZipResult> writeExportZip(QString zipName, QString textName, std::vector<ExportFile> files,
                                      std::function<QString(const Link &)> build);

// A space's messages; nameOf names a sender id the message does not name.
QList<ExportMessage> spaceLines(const HangoutRoom &room, const std::function<QString(const QString &)> &nameOf);
QList<ExportMessage> spaceLines(const std::vector<HangoutMessage> &messages, const QString &me,
                                const std::function<QString(const QString &)> &nameOf);

} // namespace export_chat
} // namespace quorvel
