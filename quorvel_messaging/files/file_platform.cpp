/*
 * Gives the desktop its file operations: choosing files, copying one into Downloads, opening one
 * with the system's program and marking one as downloaded. Picking and launching go through the
 * callbacks in FilePlatformHost, while saving and marking touch the disk directly. The methods
 * keep no state between calls. A name given to save() is first cut down by savedName(), and a name
 * given to open() is first checked by runsCode().
 */
#include "quorvel_messaging/files/file_platform.h"

#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/space_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

// Entries are lower case and have no leading dot, because runsCode() looks up the lowered text
// after the last dot. An entry written any other way would never match.
const QSet<QString> &codeKinds() {
    static const QSet<QString> kinds{
        QStringLiteral("app"), QStringLiteral("command"), QStringLiteral("terminal"), QStringLiteral("tool"),
        QStringLiteral("webloc"), QStringLiteral("fileloc"), QStringLiteral("inetloc"), QStringLiteral("jar"),
        QStringLiteral("pkg"), QStringLiteral("mpkg"), QStringLiteral("workflow"), QStringLiteral("scpt"),
        QStringLiteral("scptd"), QStringLiteral("applescript"), QStringLiteral("action"), QStringLiteral("dmg"),
        QStringLiteral("kext"), QStringLiteral("prefpane"), QStringLiteral("mobileconfig"), QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("lnk"),
        QStringLiteral("url"), QStringLiteral("hta"), QStringLiteral("js"), QStringLiteral("jse"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("wsf"), QStringLiteral("wsh"),
        QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("scr"), QStringLiteral("cpl"),
        QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("msc"), QStringLiteral("reg"),
        QStringLiteral("pif"), QStringLiteral("appref-ms"), QStringLiteral("gadget"), QStringLiteral("chm"),
        QStringLiteral("iso"), QStringLiteral("img"), QStringLiteral("vhd"), QStringLiteral("vhdx"),
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("csh"),
        QStringLiteral("ksh"), QStringLiteral("desktop"), QStringLiteral("run"), QStringLiteral("bin"),
        QStringLiteral("appimage"), QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("py"),
        QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("apk"), QStringLiteral("xapk"),
        QStringLiteral("apks"), QStringLiteral("apkm"),
        // Installers, shortcuts and script hosts that Windows also runs when opened.
        QStringLiteral("msix"), QStringLiteral("appx"), QStringLiteral("appinstaller"),
        QStringLiteral("application"), QStringLiteral("wsc"), QStringLiteral("sct"), QStringLiteral("scf"),
        QStringLiteral("inf"), QStringLiteral("library-ms"), QStringLiteral("search-ms"),
        QStringLiteral("settingcontent-ms"), QStringLiteral("diagcab"), QStringLiteral("xll"),
    };
    return kinds;
}

} // namespace

// Only the last extension counts: "Report.EXE" gives "exe" and is refused, "a.tar.gz" gives "gz",
// and "README" has no dot and passes. A leading dot counts too, so ".bat" is a kind that runs
// code.
bool FilePlatform::runsCode(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return codeKinds().contains(name.mid(dot + 1).toLower());
}

QCoro::Task<QStringList> FilePlatform::pickPaths(FilePlatformHost host, int most) {
    try {
        std::optional<QStringList> picked;
        if (host.pickFiles) {
            auto asking = host.pickFiles(most);
            picked = co_await std::move(asking);
        }
        // An empty list is still an answer and is returned as it is. Only a missing value, or no
        // pickFiles at all, leads on to the picture picker.
        if (picked)
            co_return *picked;
        if (!host.pickPictures)
            co_return QStringList{};
        auto pictures = host.pickPictures(most);
        co_return co_await std::move(pictures);
    } catch (const std::exception &) {
        co_return QStringList{}; // picking never fails: nothing was picked
    }
}

QCoro::Task<std::vector<PickedFile>> FilePlatform::pick(FilePlatformHost host) {
    auto asking = pickPaths(std::move(host), 50);
    const QStringList paths = co_await std::move(asking);
    std::vector<PickedFile> out;
    for (const QString &p : paths)
        out.push_back(PickedFile{false, p});
    co_return out;
}

// Only works out the path; save() is what creates the folder. The temporary folder stands in when
// neither variable is set.
QString FilePlatform::downloadsFolder() {
    QString home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::tempPath();
    return QDir(home).filePath(QStringLiteral("Downloads"));
}

QString FilePlatform::savedName(const QString &name) {
    // Names come from peers and outside networks: only the last piece, made
    // safe for a file name, so the copy lands in Downloads and nowhere else.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // With no separator both searches give -1, so mid(0) keeps the whole name. For "a/b\c.txt" the
    // later cut is at 3 and "c.txt" remains.
    return SpaceFile::cleanName(name.mid(cut + 1));
}

QString FilePlatform::save(const QString &source, const QString &given) {
    const QString folder = downloadsFolder();
    if (!QDir().mkpath(folder))
        throw FilesError(QStringLiteral("The Downloads folder couldn't be made."), 0);
    const QDir downloads(folder);
    const QString name = savedName(given);
    QString target = downloads.filePath(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Counts up until a name is free: "photo.jpg", then "photo (2).jpg", then "photo (3).jpg".
    // With dot at 0, as in ".env", there is no stem to number, so the number goes at the end:
    // ".env (2)".
    for (int n = 2; QFileInfo::exists(target); ++n) {
        const QString numbered = dot > 0 ? name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot)
                                         : name + QStringLiteral(" (%1)").arg(n);
        target = downloads.filePath(numbered);
    }
    QFile from(source);
    // QFile::copy refuses to replace an existing file, so a target that appears after the loop
    // makes this fail instead of being overwritten.
    if (!from.copy(target))
        throw FilesError(from.errorString(), 0);
    return QStringLiteral("Saved to Downloads");
}

QString FilePlatform::opener() {
#ifdef Q_OS_WIN
    return QStringLiteral("explorer");
#else
    return QStringLiteral("xdg-open");
#endif
}

QCoro::Task<void> FilePlatform::open(FilePlatformHost host, QString path, QString name) {
    // An empty std::function throws when called, so a host without run makes this a quiet no-op.
    if (runsCode(name) || !host.run)
        co_return;
    auto running = host.run(opener(), QStringList{path});
    co_await std::move(running);
}

void FilePlatform::markFromInternet(const QString &path) {
#ifdef Q_OS_WIN
    // The mark is an NTFS alternate stream next to the file's data, and zone 3 is the Internet
    // zone. If the stream can't be opened, the file simply stays unmarked.
    QFile mark(path + QStringLiteral(":Zone.Identifier"));
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        mark.write("[ZoneTransfer]\r\nZoneId=3\r\n");
#else
    Q_UNUSED(path);
#endif
}

} // namespace quorvel
