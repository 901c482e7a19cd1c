#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace quorvel::relay {

// How large a drive is and how much of it is free.
struct DriveSpace {
    QString root;     // "C:\" for a lettered Windows drive; the mount point elsewhere
    qint64 total = 0; // used plus free
    qint64 free = 0;

    // "<root>: <free> of <total> free"
    QString text() const;
    bool operator==(const DriveSpace &) const = default;

    // The drive that holds path, or none; never fails.
    static QCoro::Task<std::optional<DriveSpace>> of(QString path);
    // Every file-system drive; empty on any failure.
    static QCoro::Task<std::vector<DriveSpace>> all();

    // The drive list as the Windows shell reports it; failures pass on.
    static QCoro::Task<std::vector<DriveSpace>> _windows();
    // Reads "root|used|free" lines; other lines are skipped.
    static std::vector<DriveSpace> readList(const QString &output);
    // The drive letter that starts an absolute Windows path ("d:\x" gives 'D').
    static std::optional<QChar> letterOf(const QString &path);
    // The first drive whose root begins with the path's letter.
    static std::optional<DriveSpace> pick(const std::vector<DriveSpace> &drives, const QString &path);
};

} // namespace quorvel::relay
