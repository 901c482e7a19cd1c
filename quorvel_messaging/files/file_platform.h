#pragma once

// What the desktop asks of the system for files: picking files, saving a
// copy into Downloads without overwriting anything, opening a file with the
// system's program for it, and the kinds that run code (never opened).

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

struct PickedFile {
    bool owned = false;
    QString path;
};

// The host's ways of picking and launching; tests fake them.
struct FilePlatformHost {
    // "pickFiles" on the host's system channel; none when it has no such method.
    std::function<QCoro::Task<std::optional<QStringList>>(int most)> pickFiles = {};
    std::function<QCoro::Task<QStringList>(int most)> pickPictures = {};
    // Runs the program with the arguments and waits for it to end.
    std::function<QCoro::Task<void>(QString program, QStringList arguments)> run = {};
};

class FilePlatform {
public:
    static QCoro::Task<QStringList> pickPaths(FilePlatformHost host, int most = 50);
    static QCoro::Task<std::vector<PickedFile>> pick(FilePlatformHost host);
    // "Saved to Downloads"; throws FilesError with the file system's reason.
    // The copy takes savedName(name), never a path outside Downloads.
    static QString save(const QString &source, const QString &name);
    static QString savedName(const QString &name);
    // Nothing for a kind that runs code.
    static QCoro::Task<void> open(FilePlatformHost host, QString path, QString name);
    static bool runsCode(const QString &name);
    // The program that opens a file with the system's choice.
    static QString opener();
    static QString downloadsFolder();
    // Marks a file as come from the internet, where the system keeps such a
    // mark (an alternate stream on Windows); nothing elsewhere.
    static void markFromInternet(const QString &path);
};

} // namespace quorvel
