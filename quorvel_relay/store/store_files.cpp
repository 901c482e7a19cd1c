/*
 * Does the stores' disk work through QFile, std::filesystem and the durable helpers, returning a
 * bool and writing error text through a pointer that may be null. Replacing a file takes two calls
 * in order: writeSyncedTemp puts the complete new content on the disk under the temporary name,
 * then renameSynced moves it over the target and syncs the folder. Appending, writing the
 * temporary and truncating ask FileFaults first, keyed by the path of the lasting file.
 */
#include "quorvel_relay/store/store_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace quorvel::relay::store {
namespace {

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

constexpr QFile::Permissions kOwnerRw = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

bool makeFolder(const QString &dir, QString *error) {
    std::error_code ec;
    // An existing folder makes this return false with no error set, so ec decides the outcome and
    // not the return value.
    std::filesystem::create_directories(std::filesystem::path(dir.toStdString()), ec);
    if (ec) {
        setError(error, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

bool appendSynced(const QString &path, const QByteArray &bytes, QString *error) {
    if (stelvane::FileFaults::check(stelvane::FileOp::Append, path)) {
        setError(error, QStringLiteral("append failed (injected)"));
        return false;
    }
    // Asked before the open, because opening for append creates a missing file and would hide the
    // difference.
    const bool fresh = !QFileInfo::exists(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        setError(error, f.errorString());
        return false;
    }
    if (fresh)
        f.setPermissions(kOwnerRw);
    // A short write counts as a failure too. Bytes that did get in are left there, so a false
    // return can mean a torn tail. The flush empties QFile's own buffer, which syncing by path
    // could not reach.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        setError(error, f.errorString());
        return false;
    }
    f.close();
    if (!stelvane::durable::syncFile(path)) {
        setError(error, QStringLiteral("could not sync"));
        return false;
    }
    // A new file's name is on the disk only once its folder is synced; when
    // that fails the file goes, so the next append makes it again.
    if (fresh && !stelvane::durable::syncDir(QFileInfo(path).absolutePath())) {
        QFile::remove(path);
        setError(error, QStringLiteral("could not sync the folder"));
        return false;
    }
    return true;
}

// The target serves only the fault check; the file touched is tmp. A failed write or sync removes
// tmp again, so a half-written one is not left for a rename.
bool writeSyncedTemp(const QString &tmp, const QString &target, const QByteArray &bytes, QString *error) {
    if (stelvane::FileFaults::check(stelvane::FileOp::Write, target)) {
        setError(error, QStringLiteral("write failed (injected)"));
        return false;
    }
    // A leftover temporary goes first, so the open creates a new file and does not reuse the old
    // one.
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, f.errorString());
        return false;
    }
    f.setPermissions(kOwnerRw);
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        setError(error, f.errorString());
        f.close();
        QFile::remove(tmp);
        return false;
    }
    f.close();
    if (!stelvane::durable::syncFile(tmp)) {
        setError(error, QStringLiteral("could not sync ") + tmp);
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// False does not prove the target is unchanged: when the folder sync fails, the new content
// already stands under the target's name.
bool renameSynced(const QString &tmp, const QString &target, QString *error) {
    if (!stelvane::durable::replaceFile(tmp, target, error))
        return false;
    if (!stelvane::durable::syncDir(QFileInfo(target).absolutePath())) {
        setError(error, QStringLiteral("could not sync the folder"));
        return false;
    }
    return true;
}

bool truncateTo(const QString &path, qint64 size, QString *error) {
    if (stelvane::FileFaults::check(stelvane::FileOp::Truncate, path)) {
        setError(error, QStringLiteral("truncate failed (injected)"));
        return false;
    }
    QFile f(path);
    // Works by name on the unopened file. A size beyond the end would lengthen the file, so the
    // caller has to pass an offset within it.
    if (!f.resize(size)) {
        setError(error, f.errorString());
        return false;
    }
    return stelvane::durable::syncFile(path);
}

QString firstLine(const QString &text) {
    const qsizetype at = text.indexOf(QLatin1Char('\n'));
    return at < 0 ? text : text.left(at);
}

// The decoded text is thrown away; the decoder's error state is the result.
bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace quorvel::relay::store
