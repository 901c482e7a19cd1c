#pragma once

// The record of one stored file of a space, as it travels in the space's
// log, in chat messages and in other records that carry a file.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class SpaceFile {
public:
    static constexpr qint64 mostSize = 1099511627776LL; // 2^40
    static constexpr int mostThumb = 18432;
    static constexpr int mostSide = 16384;
    static constexpr qint64 usualPiece = 262144;

    bool verified = false;
    QString id;
    QString name;
    qint64 size = 0;
    QString mime;
    QString sha256;
    QByteArray key;
    QByteArray noncePrefix;
    qint64 pieceSize = usualPiece;
    QString by;
    QString uploader;
    qint64 at = 0;
    std::optional<QString> folder;
    std::optional<QByteArray> thumb;
    int width = 0;
    int height = 0;

    stelvane::Json toJson() const;
    // None for a record that fails any check; `at` stands in for a missing time.
    static std::optional<SpaceFile> fromJson(const stelvane::Json &value, const QString &by,
                                             std::optional<qint64> at = std::nullopt, bool verified = false);
    QDateTime when() const { return QDateTime::fromMSecsSinceEpoch(at); }
    SpaceFile withoutThumb() const {
        SpaceFile f = *this;
        f.thumb.reset();
        return f;
    }

    // A name safe on every file system; never empty.
    static QString cleanName(const QString &name);
    // One to 8 clean names joined by "/", each at most 80 characters; none
    // when nothing clean is left (or, for JSON, when the value is no text).
    static std::optional<QString> cleanFolder(const QString &path);
    static std::optional<QString> cleanFolder(const stelvane::Json &value);

    // Folder paths: names joined by "/", no leading or trailing "/".
    static std::optional<QString> folderParent(const QString &path);
    static QString folderName(const QString &path);
    static QStringList folderNames(const std::optional<QString> &path);
    // a/b/c gives a, a/b, a/b/c.
    static QStringList folderLine(const QString &path);
    // The path is the folder or lies under it.
    static bool inFolder(const std::optional<QString> &path, const QString &folder);
    static std::optional<QString> joinFolder(const std::optional<QString> &parent, const QString &name);

    bool operator==(const SpaceFile &o) const = default;

private:
    static std::optional<SpaceFile> readRecord(const stelvane::Json &value, const QString &by,
                                               std::optional<qint64> at, bool verified);
};

// The kind of a file, from its name's ending and, where that says nothing,
// its MIME type. The order of the kinds is the order of the sort by type.
class FileKind {
public:
    enum Value : quint8 { image, video, audio, pdf, doc, sheet, slides, archive, code, text, other };
    static constexpr int count = 11;

    constexpr FileKind(Value value = other) : _value(value) {}
    constexpr operator Value() const { return _value; }

    static FileKind of(const QString &name, const QString &mime = {});
    // "Picture", "Video", … "File".
    QString label() const;
    // The icon's name and the palette hue the kind is drawn in.
    QString icon() const;
    QString hue() const;

    // The lower-case text after the last "."; empty when there is no dot or
    // the dot is the first or last character.
    static QString endingOf(const QString &name);
    // The MIME type of a name's ending; "application/octet-stream" when unknown.
    static QString mimeOf(const QString &name);
    // A picture the decoder here can draw (no SVG; HEIC only where readable).
    static bool drawsAsPicture(const QString &name, const QString &mime = {});

private:
    Value _value;
};

} // namespace quorvel
