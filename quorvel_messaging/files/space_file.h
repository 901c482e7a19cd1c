#pragma once

// The record of one stored file of a space, as it travels in the space's
// log, in chat messages and in other records that carry a file.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
    // when nothing clean is left.
    static std::optional<QString> cleanFolder(const QString &path);

    bool operator==(const SpaceFile &o) const = default;
};

// File kinds by name.
class FileKind {
public:
    // The lower-case text after the last "."; empty when there is no dot or
    // the dot is the first or last character.
    static QString endingOf(const QString &name);
    // The MIME type of a name's ending; "application/octet-stream" when unknown.
    static QString mimeOf(const QString &name);
};

} // namespace quorvel
