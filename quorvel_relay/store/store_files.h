#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::relay::store {

// File steps shared by the relay's stores. Each one asks the fault layer
// before the real operation, so tests can fail any of them.

// Appends bytes and syncs the file; creates it owner-only when missing, and
// then syncs the folder too.
bool appendSynced(const QString &path, const QByteArray &bytes, QString *error);
// Writes bytes as the whole temporary file (owner-only) and syncs it.
bool writeSyncedTemp(const QString &tmp, const QString &target, const QByteArray &bytes, QString *error);
// Renames the temporary over the target, then syncs the folder.
bool renameSynced(const QString &tmp, const QString &target, QString *error);
// Cuts a file to size (drops a torn tail).
bool truncateTo(const QString &path, qint64 size, QString *error);
// The folder and its parents; an error text when they cannot be made.
bool makeFolder(const QString &dir, QString *error);

QString firstLine(const QString &text);
bool isValidUtf8(const QByteArray &bytes);

} // namespace quorvel::relay::store
