#pragma once

// One synced folder on a fake space: its files, its state, and a pass.

#include "quorvel_messaging/files/folder_sync_engine.h"
#include "quorvel_messaging/tests/folder_sync/sync_fake_space.h"

#include "stelvane_base/testing/wait.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace quorvel::sync_testing {

// Writes a file whose last change lies a minute back, so it is settled.
inline void putSettled(const QString &path, const QByteArray &bytes, qint64 agoMs = 60000) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(bytes);
    f.flush(); // a later flush would move the time again
    f.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-agoMs), QFileDevice::FileModificationTime);
}

// Lets time pass for files changed in the last seconds (downloads among
// them), so they count as settled.
inline void ageRecent(const QString &root) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-10);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).lastModified() < recent)
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime);
    }
}

inline QByteArray readAllOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SyncRig {
    explicit SyncRig(std::shared_ptr<FakeSpace> s, QString name = QStringLiteral("Team"))
        : space(std::move(s)), drive(space, name), state(meta.filePath(QStringLiteral("state.json"))),
          driveName(std::move(name)) {
        limits.settleMs = 0; // settling has its own test
        root = FolderSyncEngine::resolve(dir.path()).value_or(dir.path());
    }
    QString at(const QString &rel) const { return root + QLatin1Char('/') + rel; }
    void put(const QString &rel, const QByteArray &bytes, qint64 agoMs = 60000) { putSettled(at(rel), bytes, agoMs); }
    QByteArray read(const QString &rel) const { return readAllOf(at(rel)); }
    bool has(const QString &rel) const { return QFileInfo::exists(at(rel)); }

    SyncReport pass(std::function<bool()> stopped = {}) {
        SyncInputs in;
        in.root = root;
        in.drive = &drive;
        in.state = &state;
        in.driveName = driveName;
        in.removeAnswers = removeAnswers;
        in.keepAnswers = keepAnswers;
        in.stopped = std::move(stopped);
        in.limits = limits;
        FolderSyncEngine engine(std::move(in));
        SyncReport report = stelvane::testing::waitFor(engine.run());
        if (ageAfter)
            ageRecent(root);
        return report;
    }
    // Files under the folder, bin and temporary files left out.
    QStringList files() const {
        QStringList out;
        QDir base(root);
        std::function<void(const QString &)> walk = [&](const QString &rel) {
            QDir d(rel.isEmpty() ? root : at(rel));
            for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString r = rel.isEmpty() ? fi.fileName() : rel + QLatin1Char('/') + fi.fileName();
                if (fi.isDir())
                    walk(r);
                else
                    out << r;
            }
        };
        walk(QString());
        return out;
    }

    std::shared_ptr<FakeSpace> space;
    QTemporaryDir dir;
    QTemporaryDir meta;
    QString root;
    FakeDrive drive;
    SyncState state;
    QString driveName;
    QSet<QString> removeAnswers;
    QSet<QString> keepAnswers;
    SyncLimits limits;
    bool ageAfter = false;
};

} // namespace quorvel::sync_testing
