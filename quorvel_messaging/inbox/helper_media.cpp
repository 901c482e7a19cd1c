/*
 * Works out ids, extensions and MIME types for media files, keeps copies of sent ones and checks
 * that a path lies in the files folder. Types come from a file's name or declared type, without
 * opening the file. extensionOf() and bareName() are the ground the others build on, and only
 * keepSent() changes the disk.
 */
#include "quorvel_messaging/inbox/helper_media.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel::helper_media {

// Takes the first 8 bytes of the SHA-256 of the JSON text, high byte first, and clears the sign
// bit so the id is never negative: FF 00 00 00 00 00 00 01 gives 0x7F00000000000001. The id hangs
// on the exact text, so a change in how dumpJson() writes changes it.
qint64 mediaIdOf(const stelvane::Json &pointer) {
    const QByteArray digest = QCryptographicHash::hash(stelvane::dumpJson(pointer), QCryptographicHash::Sha256);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(digest[i]);
    return qint64(v & 0x7FFFFFFFFFFFFFFFull);
}

std::optional<QString> extensionOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString ext = name.mid(dot + 1).toLower();
    // \z rather than $, which would let a trailing line break through. "photo.JPG" gives "jpg",
    // while "a." and "a.b c" give none.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}\\z"));
    if (!plain.match(ext).hasMatch())
        return std::nullopt;
    return ext;
}

QString mimeOfPath(const QString &path) {
    static const QHash<QString, QString> byExt{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")}, {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},   {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},   {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},   {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    return byExt.value(extensionOf(bareName(path)).value_or(QString()), QStringLiteral("application/octet-stream"));
}

QString sentMimeOf(const QString &path, bool voice) {
    const QString name = bareName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    // The order matters: an mp3 stays audio/mpeg even as a voice message, while other voice files
    // are audio/mp4 whatever their extension.
    if (ext == QLatin1String("mp3"))
        return QStringLiteral("audio/mpeg");
    if (voice || ext == QLatin1String("m4a"))
        return QStringLiteral("audio/mp4");
    static const QHash<QString, QString> byExt{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")}, {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},   {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")}};
    return byExt.value(ext, QStringLiteral("application/octet-stream"));
}

QString extensionFor(const QString &mime, const QString &name) {
    static const QHash<QString, QString> byMime{
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")}, {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")}, {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("video/mp4"), QStringLiteral(".mp4")},  {QStringLiteral("audio/ogg"), QStringLiteral(".ogg")},
        {QStringLiteral("audio/mp4"), QStringLiteral(".m4a")},  {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
    };
    // Parameters are dropped, so "audio/ogg; codecs=opus" is looked up as "audio/ogg". The result
    // carries its dot, unlike that of extensionOf().
    const QString type = mime.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (const auto it = byMime.constFind(type); it != byMime.cend())
        return *it;
    if (const auto ext = extensionOf(name))
        return QLatin1Char('.') + *ext;
    return {};
}

QString bareName(const QString &path) {
    // Without a separator both searches give -1, and mid(0) returns the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Gives back the original path when the folder or the copy can't be made. With ts 1700, position 2
// and name "a.PNG" the copy is "sent-1700-2.png".
QString keepSent(const QString &filesFolder, const QString &path, qint64 ts, int position, const QString &name) {
    if (!QDir().mkpath(filesFolder))
        return path;
    const auto ext = extensionOf(name);
    const QString copy = QDir(filesFolder).filePath(QStringLiteral("sent-%1-%2").arg(ts).arg(position) +
                                                    (ext ? QLatin1Char('.') + *ext : QString()));
    // QFile::copy() doesn't overwrite, so an earlier copy of that name has to go.
    QFile::remove(copy);
    return QFile::copy(path, copy) ? copy : path;
}

// Links and ".." are resolved on both sides before comparing, and a path that doesn't exist
// resolves to an empty one. The resolved path is returned, so the caller gets the one that was
// compared.
std::optional<QString> insideFiles(const QString &filesFolder, const QString &path) {
    const QString root = QFileInfo(filesFolder).canonicalFilePath();
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !file.isFile())
        return std::nullopt;
    // The added slash keeps out siblings: with root /x/files, /x/files2/a doesn't match.
    if (!real.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return real;
}

} // namespace quorvel::helper_media
