#pragma once

// The record of one stored file of a space, as it travels in the space's
// log, in chat messages and in other records that carry a file.

#include "quorvel_messaging/kinds/file_kind.h"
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

} // namespace quorvel
