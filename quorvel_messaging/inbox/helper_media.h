#pragma once

// Names of the files an account helper sends and downloads. Names come from
// remote services, so only plain extensions reach a path, a media id names
// one pointer among millions, and a "local" copy is served only from the
// helper's own "files" folder.

#include "stelvane_base/json.h"

#include <QString>

#include <optional>

namespace quorvel::helper_media {

// A non-negative 63-bit id from the SHA-256 of the pointer's JSON text; the
// same in every run (it names downloaded files).
qint64 mediaIdOf(const stelvane::Json &pointer);
// The text after the last "." of a name, lower-cased, when it is 1 to 10
// letters or digits; none otherwise.
std::optional<QString> extensionOf(const QString &name);
// For sending: the MIME type of a path by its extension.
QString mimeOfPath(const QString &path);
// For a network's own sends (Matrix, Signal): by the file name's extension,
// any voice note as "audio/mp4".
QString sentMimeOf(const QString &path, bool voice);
// For downloads: ".jpg" and the like by MIME type, else the name's own
// plain extension, else nothing.
QString extensionFor(const QString &mime, const QString &name);
// The file name alone, without any folder (either slash).
QString bareName(const QString &path);
// A copy of a file the user sent, as "<filesFolder>/sent-<ts>-<position>"
// with the name's plain extension; the path itself when no copy can be made.
QString keepSent(const QString &filesFolder, const QString &path, qint64 ts, int position, const QString &name);
// The path when it lies inside the files folder and is a file; none else.
std::optional<QString> insideFiles(const QString &filesFolder, const QString &path);

} // namespace quorvel::helper_media
