/*
 * Lets two programs share one relay folder by means of an advisory file lock and small JSON
 * records. The lock is the authority on who runs the relay: take() writes the runner record after
 * winning it, and runner() believes that record only while the lock is held. A handover is a
 * one-time message, written by give() for the opposite side and removed by receive() on the side
 * it names. With no folder there is nothing to contend for, so take() succeeds at once and the
 * records are neither read nor written.
 */
#include "quorvel_messaging/relay_host/relay_handover.h"

#include "quorvel_messaging/standalone/secret_seal.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/file.h>

#include <cmath>

namespace quorvel::relay_host {

using stelvane::Json;

namespace {

const QString kTopic = QStringLiteral("relay-handover");
const QString kPassLabel = QStringLiteral("relay_host_pass");

// Lock files held in this process, by absolute path.
QHash<QString, QFile *> &heldLocks()
{
    // The table owns the open QFile objects. A flock lives as long as its open file, so the object
    // has to stay here until release() or the lock would drop.
    static QHash<QString, QFile *> table;
    return table;
}

// A missing file, broken JSON, a non-object and a "v" other than 1 all come back as nullopt, so
// callers need one fallback for all of them. "v" is compared as a double, so 1.0 passes as well as
// 1.
std::optional<Json> readJsonFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const auto bytes = stelvane::durable::readAll(path);
    if (!bytes)
        return std::nullopt;
    auto json = stelvane::parseJson(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    auto v = json->find("v");
    if (v == json->end() || !v->is_number() || v->get<double>() != 1.0)
        return std::nullopt;
    return json;
}

// An absent key and a value that isn't a string both read as empty text, which sideOf() then turns
// into no side.
QString textOf(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? stelvane::toQString(it->get<std::string>()) : QString();
}

// Fractions are cut towards zero, so 12.7 gives 12 and -3.9 gives -3. A missing, non-numeric or
// non-finite value gives 0.
qint64 wholeOf(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return 0;
    const double d = it->get<double>();
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
}

std::optional<RelaySide> sideOf(const QString &name)
{
    if (name == QLatin1String("app"))
        return RelaySide::app;
    if (name == QLatin1String("window"))
        return RelaySide::window;
    return std::nullopt;
}

// LOCK_NB makes this answer at once instead of blocking while another program holds the lock.
bool tryLock(QFile &file)
{
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace

QString sideName(RelaySide side)
{
    return side == RelaySide::app ? QStringLiteral("app") : QStringLiteral("window");
}

QString sideProgram(RelaySide side)
{
    return side == RelaySide::app ? QStringLiteral("Stelvane") : QStringLiteral("Stelvane Relay");
}

RelayHandover::RelayHandover(FolderOf folder, SealOf seal, RelaySide side)
    : _folderOf(std::move(folder)), _sealOf(std::move(seal)), _side(side)
{
}

RelayHandover::~RelayHandover()
{
    release();
}

// Only a found folder is remembered. While _folderOf gives none, it is asked again on the next
// call.
std::optional<QString> RelayHandover::folder()
{
    if (!_folder && _folderOf)
        _folder = _folderOf();
    return _folder;
}

// An empty result stands for no folder, and readJsonFile() and _writeJson() both check for it.
QString RelayHandover::fileOf(const QString &name)
{
    const auto dir = folder();
    return dir ? QDir(*dir).filePath(name) : QString();
}

bool RelayHandover::_writeJson(const QString &name, const QByteArray &bytes, bool ownerOnly)
{
    const QString path = fileOf(name);
    if (path.isEmpty())
        return false;
    stelvane::durable::ensureOwnerOnlyDir(QFileInfo(path).absolutePath());
    // The process id and a rising counter keep temporary names apart between the two programs and
    // between writes here: process 4242 uses ".4242.0.tmp", then ".4242.1.tmp".
    const QString suffix =
        QStringLiteral(".%1.%2.tmp").arg(QCoreApplication::applicationPid()).arg(_counter++);
    QString error;
    const bool ok = stelvane::durable::writeAtomic(
        path, bytes, ownerOnly ? stelvane::durable::Access::OwnerOnly : stelvane::durable::Access::Normal, &error,
        suffix);
    if (!ok)
        stelvane::devLog(kTopic, QStringLiteral("%1 not written: %2").arg(name, error));
    return ok;
}

// Calling this while already holding the lock is harmless and gives true. False means another
// holder, in this process or elsewhere, or a lock file that couldn't be opened.
bool RelayHandover::take()
{
    if (_held)
        return true;
    const auto dir = folder();
    if (!dir) {
        _held = true;
        return true;
    }
    stelvane::durable::ensureOwnerOnlyDir(*dir);
    const QString path = QFileInfo(QDir(*dir).filePath(QStringLiteral("run.lock"))).absoluteFilePath();
    if (heldLocks().contains(path))
        return false;
    auto file = std::make_unique<QFile>(path);
    // Append creates the file when it is missing and leaves existing content alone. On failure the
    // unique_ptr closes the file again.
    if (!file->open(QIODevice::Append) || !tryLock(*file))
        return false;
    // Ownership moves to the table here; release() takes the pointer back and deletes it.
    heldLocks().insert(path, file.release());
    _held = true;
    const Json runner{{"v", 1},
                      {"by", stelvane::toStd(sideName(_side))},
                      {"pid", qint64(QCoreApplication::applicationPid())},
                      {"at", stelvane::nowMs()}};
    // Written only after the lock is won, so a losing program can't overwrite the holder's record.
    // A failed write doesn't undo the take, because the lock alone decides.
    _writeJson(QStringLiteral("runner.json"), stelvane::dumpJson(runner), false);
    return true;
}

QCoro::Task<bool> RelayHandover::takeWithin(qint64 ms)
{
    // The first try comes before the deadline check, so ms of 0 still tries once. With 600 ms the
    // tries fall at about 0, 250, 500 and 750 ms, the last one past the deadline.
    const qint64 until = stelvane::Clock::instance().monotonicMs() + ms;
    for (;;) {
        if (take())
            co_return true;
        if (stelvane::Clock::instance().monotonicMs() >= until)
            co_return false;
        co_await stelvane::sleepFor(kTakeEveryMs);
    }
}

void RelayHandover::release()
{
    if (!_held)
        return;
    _held = false;
    const auto dir = folder();
    if (!dir)
        return;
    // The record goes while the lock is still held. Removed after unlocking, it could be the one
    // the next holder has just written.
    QFile::remove(QDir(*dir).filePath(QStringLiteral("runner.json")));
    const QString path = QFileInfo(QDir(*dir).filePath(QStringLiteral("run.lock"))).absoluteFilePath();
    if (QFile *file = heldLocks().take(path)) {
        ::flock(file->handle(), LOCK_UN);
        file->close();
        delete file;
    }
}

// Probes by taking the lock and letting it go again. A lock held by this object or elsewhere in
// this process counts as not free.
bool RelayHandover::free()
{
    if (_held)
        return false;
    const auto dir = folder();
    if (!dir)
        return true;
    const QString path = QFileInfo(QDir(*dir).filePath(QStringLiteral("run.lock"))).absoluteFilePath();
    if (heldLocks().contains(path))
        return false;
    // Answered before opening, since opening for append would create the lock file.
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return false;
    const bool locked = tryLock(file);
    if (locked)
        ::flock(file.handle(), LOCK_UN);
    return locked;
}

std::optional<RelaySide> RelayHandover::runner()
{
    if (_held)
        return _side;
    // A runner.json left behind by a program that crashed is ignored, because the system dropped
    // that program's lock.
    if (free())
        return std::nullopt;
    const auto json = readJsonFile(fileOf(QStringLiteral("runner.json")));
    const auto side = json ? sideOf(textOf(*json, "by")) : std::nullopt;
    // The lock is held but the record names no known side, so the other program is assumed.
    return side.value_or(RelaySide::window);
}

RelaySide RelayHandover::home()
{
    const auto json = readJsonFile(fileOf(QStringLiteral("home.json")));
    return (json ? sideOf(textOf(*json, "home")) : std::nullopt).value_or(RelaySide::app);
}

// 0 means that no readable home record exists; otherwise it is the time setHome() stored.
qint64 RelayHandover::homeAt()
{
    const auto json = readJsonFile(fileOf(QStringLiteral("home.json")));
    return json ? wholeOf(*json, "at") : 0;
}

void RelayHandover::setHome(RelaySide side)
{
    const Json home{{"v", 1}, {"home", stelvane::toStd(sideName(side))}, {"at", stelvane::nowMs()}};
    _writeJson(QStringLiteral("home.json"), stelvane::dumpJson(home), false);
}

// Addresses the record to the opposite side and replaces an earlier handover.json whole. The
// settings still go out when the pass phrase can't be sealed; the record then has no "pass" entry.
QCoro::Task<void> RelayHandover::give(QMap<QString, QString> settings, std::optional<QString> pass)
{
    if (!folder())
        co_return;
    Json moved = Json::object();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        moved[stelvane::toStd(it.key())] = stelvane::toStd(it.value());
    const RelaySide to = _side == RelaySide::app ? RelaySide::window : RelaySide::app;
    Json record{{"v", 1},
                {"from", stelvane::toStd(sideName(_side))},
                {"to", stelvane::toStd(sideName(to))},
                {"at", stelvane::nowMs()},
                {"settings", moved}};
    if (pass && !pass->isEmpty()) {
        // The pass phrase goes sealed for this user, never in clear.
        std::shared_ptr<SecretSeal> seal;
        if (_sealOf) {
            try {
                auto made = _sealOf();
                seal = co_await std::move(made);
            } catch (const std::exception &) {
                stelvane::logCaught(kTopic, QStringLiteral("no seal for the pass phrase"));
            }
        }
        if (seal)
            record["pass"] = seal->seal(pass->toUtf8(), kPassLabel).toBase64().toStdString();
        else
            stelvane::devLog(kTopic, QStringLiteral("pass phrase not handed over: nothing to seal it with"));
    }
    _writeJson(QStringLiteral("handover.json"), stelvane::dumpJson(record), true);
}

QCoro::Task<std::optional<Handed>> RelayHandover::receive()
{
    const QString path = fileOf(QStringLiteral("handover.json"));
    if (path.isEmpty())
        co_return std::nullopt;
    const auto json = readJsonFile(path);
    if (!json)
        co_return std::nullopt;
    // A record meant for the other side stays in place for it to collect.
    if (textOf(*json, "to") != sideName(_side))
        co_return std::nullopt;
    const bool fromGood = sideOf(textOf(*json, "from")).has_value();
    // Removed before the settings are used and before waiting on the seal, so one record is taken
    // once even if its sender is unknown or its pass phrase won't open.
    QFile::remove(path);
    if (!fromGood)
        co_return std::nullopt;
    Handed handed;
    auto settings = json->find("settings");
    if (settings != json->end() && settings->is_object()) {
        for (auto it = settings->begin(); it != settings->end(); ++it)
            if (it.value().is_string())
                handed.settings.insert(stelvane::toQString(it.key()), stelvane::toQString(it.value().get<std::string>()));
    }
    auto pass = json->find("pass");
    if (pass != json->end() && pass->is_string()) {
        const QByteArray raw = QByteArray::fromStdString(pass->get<std::string>());
        const QByteArray bytes = QByteArray::fromBase64(raw);
        if (SecretSeal::looksSealed(bytes)) {
            std::shared_ptr<SecretSeal> seal;
            if (_sealOf) {
                try {
                    auto made = _sealOf();
                    seal = co_await std::move(made);
                } catch (const std::exception &) {
                    stelvane::logCaught(kTopic, QStringLiteral("no seal for the pass phrase"));
                }
            }
            const UnsealResult opened = seal ? seal->unseal(bytes, kPassLabel) : UnsealResult{};
            if (opened.kind == Unsealed::Opened)
                handed.pass = QString::fromUtf8(opened.text);
            else
                stelvane::devLog(kTopic, QStringLiteral("a handed pass phrase could not be opened"));
        } else {
            // An older writer's clear text.
            handed.pass = QString::fromUtf8(raw);
        }
    }
    co_return handed;
}

} // namespace quorvel::relay_host
