#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace stelvane::durable {

enum class Access {
    Normal,    // the user's default permissions
    OwnerOnly, // 0600 (an owner-only ACL on Windows): anything holding keys
};

// Writes the whole file or nothing: a temporary beside it (path + tempSuffix),
// flushed and synced, renamed over the old file, then the folder synced.
// On failure the old file is whole, the temporary is removed, error is set;
// when only the folder sync fails the new file is in place but may not
// survive a power cut, and the write still fails.
bool writeAtomic(const QString &path, const QByteArray &bytes, Access access = Access::Normal,
                 QString *error = nullptr, const QString &tempSuffix = QStringLiteral(".tmp"));

// The file's bytes; none when it is missing or cannot be read.
std::optional<QByteArray> readAll(const QString &path);

// Sets an unreadable or damaged file aside as "<name>.bad-<ms>" (never
// deletes): moved there, or with Aside::Copy copied there while the file
// stays in place (for a store that rewrites it whole soon, or holds back its
// writes). The new path, or empty when nothing was there or it failed. The
// developer log says what was set aside, why (when given) and what was kept.
enum class Aside { Move, Copy };
QString setAside(const QString &path, const QString &why = {}, const QString &kept = {}, Aside how = Aside::Move);

// A check over a JSON object's text, kept in it as its last member "ck": 16
// lower-case hex digits of the SHA-256 of the text before that member. To
// readers that do not look for it, it is one more member; text without it
// (written before checks were kept) reads as it did.
QByteArray sealed(const QByteArray &objectText);
enum class Seal {
    Absent,  // no check at the end: older text, or one whose check was hit
    Whole,   // the check matches
    Damaged, // the check does not match the text
};
Seal sealOf(QByteArrayView objectText);

// Restricts an existing file to its owner.
bool makeOwnerOnly(const QString &path);
// Creates the folder (and parents) when missing and restricts it to its owner (0700).
bool ensureOwnerOnlyDir(const QString &dir);
// Creates the folder and its parents when missing.
bool ensureDir(const QString &dir);

// Syncs a file's data, or a folder's entries, to the drive.
bool syncFile(const QString &path);
bool syncDir(const QString &dir);

// Renames over an existing file (atomic on one volume), through the fault layer.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);

} // namespace stelvane::durable
