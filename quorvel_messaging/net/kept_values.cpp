/*
 * Keeps named texts, either in the settings store or as one file per key. The file store finds its
 * folder on first use, maps the key to a file name and then reads, replaces or removes that file;
 * with no folder, reads give nothing and writes do nothing. None of the coroutines suspends, so a
 * write is finished when the call returns.
 */
#include "quorvel_messaging/net/kept_values.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/places.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

QCoro::Task<std::optional<QString>> ChoiceFsStore::read(QString key)
{
    // A settings store that is already gone reads as an empty text, not as nullopt.
    co_return _state ? _state->choice(key, QString()) : QString();
}

QCoro::Task<void> ChoiceFsStore::write(QString key, QString text)
{
    if (_state)
        _state->keep(key, text);
    co_return;
}

FilesFsStore::FilesFsStore(std::function<std::optional<QString>()> folder) : _find(std::move(folder)) {}

std::shared_ptr<FilesFsStore> FilesFsStore::ofKind(const Places &places, const QString &kind)
{
    return std::make_shared<FilesFsStore>([places, kind] { return places.keptDir(kind); });
}

std::optional<QString> FilesFsStore::folder()
{
    // The outer optional records that the lookup was made and the inner one its result, so finding
    // no folder is remembered too and not looked up again.
    if (!_folder)
        _folder = _find ? _find() : std::nullopt;
    return *_folder;
}

QString FilesFsStore::fileName(const QString &key)
{
    QString name;
    name.reserve(key.size() + 1);
    // "a/b" becomes "a_b" and ".." becomes "_..", so a key can't name a parent folder. An empty
    // key leaves this flag true and becomes "_".
    bool onlyDots = true;
    for (QChar c : key) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '_' || u == '-';
        name += ok ? c : QLatin1Char('_');
        if (u != '.' || !ok)
            onlyDots = false;
    }
    if (onlyDots)
        name.prepend(QLatin1Char('_'));
    return name;
}

QCoro::Task<std::optional<QString>> FilesFsStore::read(QString key)
{
    auto dir = folder();
    if (!dir)
        co_return std::nullopt;
    auto bytes = stelvane::durable::readAll(QDir(*dir).filePath(fileName(key)));
    if (!bytes)
        co_return std::nullopt;
    co_return QString::fromUtf8(*bytes);
}

QCoro::Task<void> FilesFsStore::write(QString key, QString text)
{
    auto dir = folder();
    if (!dir)
        co_return;
    const QString path = QDir(*dir).filePath(fileName(key));
    if (text.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw stelvane::UserError(QStringLiteral("The kept file could not be removed."));
        // The folder is synced as after a write, or the file may come back
        // after a power cut; a retry syncs again, the file being gone already.
        if (QFileInfo::exists(*dir) && !stelvane::durable::syncDir(*dir))
            throw stelvane::UserError(QStringLiteral("The kept file could not be removed."));
        co_return;
    }
    QDir().mkpath(*dir);
    if (!stelvane::durable::writeAtomic(path, text.toUtf8()))
        throw stelvane::UserError(QStringLiteral("The kept file could not be written."));
}

} // namespace quorvel
