/*
 * Turns a space's name and a recording's time into one file name and hands the copying to
 * FilePlatform::save(). recordingCopyName() builds the text and passes it through safeFileName().
 * saveRecordingCopy() then checks that the name resolves directly inside the downloads folder
 * before it calls save().
 */
#include "quorvel_screens/recordings/recording_copy.h"

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/files_error.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::recordings {

namespace {

constexpr qsizetype kMostChars = 120;

bool reservedChar(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"<>:\"/\\|?*").contains(c);
}

bool reservedName(const QString &stem)
{
    const QString s = stem.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (fixed.contains(s))
        return true;
    return s.size() == 4 && (s.startsWith(QLatin1String("COM")) || s.startsWith(QLatin1String("LPT"))) && s[3] >= QLatin1Char('0')
        && s[3] <= QLatin1Char('9');
}

} // namespace

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += reservedChar(c) ? QLatin1Char('_') : c;
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    // Device names are reserved with an ending too, so the stem runs to the first dot:
    // "nul.tar.gz" becomes "_nul.tar.gz".
    const qsizetype dot = out.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? out : out.left(dot);
    if (reservedName(stem.trimmed()))
        out.prepend(QLatin1Char('_'));
    if (out.size() > kMostChars) {
        const qsizetype ext = out.lastIndexOf(QLatin1Char('.'));
        // An ending of up to 10 characters, dot included, survives the cut: ".mp4" leaves 116 for
        // the head.
        const QString ending = ext > 0 && out.size() - ext <= 10 ? out.mid(ext) : QString();
        QString head = out.left(kMostChars - ending.size());
        // A cut inside a surrogate pair would leave half a character, so that half goes too.
        if (!head.isEmpty() && head.back().isHighSurrogate())
            head.chop(1);
        out = head + ending;
    }
    if (out.isEmpty() || out == QLatin1String("_"))
        out = QStringLiteral("_");
    return out;
}

QString recordingCopyName(const QString &spaceName, const QDateTime &localTime)
{
    QString when = localTime.toString(Qt::ISODate).left(16);
    when.replace(QLatin1Char(':'), QLatin1Char('.'));
    // The two-argument arg() fills both places in one pass, so a "%2" inside the space's name
    // stays as typed.
    const QString name = spaceName.isEmpty() ? QStringLiteral("Recording %1.mp4").arg(when)
                                             : QStringLiteral("Recording %1 %2.mp4").arg(spaceName, when);
    return safeFileName(name);
}

QString saveRecordingCopy(const QString &source, const QString &spaceName, const QDateTime &localTime)
{
    const QString name = recordingCopyName(spaceName, localTime);
    const QString folder = QDir::cleanPath(QFileInfo(FilePlatform::downloadsFolder()).absoluteFilePath());
    const QString target = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
    // The paths are compared as text, hence cleanPath() on both.
    if (QFileInfo(target).absolutePath() != folder)
        throw FilesError(QStringLiteral("That name can't be used in Downloads."), 0);
    return FilePlatform::save(source, name);
}

} // namespace quorvel::recordings
