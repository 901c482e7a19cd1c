#include "quorvel_messaging/files/sync_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include <cmath>
#include <stdexcept>

namespace quorvel {

namespace {

qint64 syncNumber(const stelvane::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end())
        return -1;
    if (!it->is_number())
        throw std::runtime_error("not a number");
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18)
        throw std::runtime_error("not a number");
    return qint64(std::trunc(d));
}

QString syncText(const stelvane::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end())
        return {};
    if (!it->is_string())
        throw std::runtime_error("not a text");
    return stelvane::toQString(it->get_ref<const std::string &>());
}

} // namespace

SyncEntry SyncEntry::fromJson(const stelvane::Json &value) {
    SyncEntry e;
    e.z = syncNumber(value, "z");
    e.m = syncNumber(value, "m");
    e.a = syncNumber(value, "a");
    e.id = syncText(value, "id");
    e.h = syncText(value, "h");
    if (value.contains("k"))
        e.k = syncText(value, "k");
    return e;
}

stelvane::Json SyncEntry::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["z"] = z;
    j["m"] = m;
    j["id"] = stelvane::toStd(id);
    j["h"] = stelvane::toStd(h);
    if (k)
        j["k"] = stelvane::toStd(*k);
    if (a >= 0)
        j["a"] = a;
    return j;
}

SyncEntry SyncEntry::tombstone(qint64 at) {
    SyncEntry e;
    e.a = at;
    return e;
}

void SyncState::load() {
    _entries.clear();
    _index.clear();
    QFile f(_file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const auto top = stelvane::parseJson(f.readAll());
    if (!top || !top->is_object())
        return;
    auto files = top->find("files");
    if (files == top->end() || !files->is_object())
        return;
    try {
        for (auto it = files->begin(); it != files->end(); ++it) {
            if (!it.value().is_object())
                continue;
            put(stelvane::toQString(it.key()), SyncEntry::fromJson(it.value()));
        }
    } catch (const std::exception &) {
        // A field of the wrong type: start as if nothing had been synced.
        _entries.clear();
        _index.clear();
    }
}

bool SyncState::save(const QString &root) const {
    if (!QDir().mkpath(QFileInfo(_file).absolutePath()))
        return false;
    stelvane::Json files = stelvane::Json::object();
    for (const auto &[path, entry] : _entries)
        files[stelvane::toStd(path)] = entry.toJson();
    stelvane::Json top = stelvane::Json::object();
    top["v"] = 1;
    top["root"] = stelvane::toStd(root);
    top["files"] = std::move(files);
    const QString tmp = _file + QStringLiteral(".tmp");
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = stelvane::dumpJson(top);
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        QFile::remove(tmp);
        return false;
    }
    out.close();
    // rename(2) replaces the old file in one step
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(_file).constData()) != 0) {
        QFile::remove(_file);
        if (!QFile::rename(tmp, _file)) {
            QFile::remove(tmp);
            return false;
        }
    }
    return true;
}

SyncEntry *SyncState::find(const QString &path) {
    auto it = _index.constFind(path);
    return it == _index.cend() ? nullptr : &_entries[size_t(*it)].second;
}

const SyncEntry *SyncState::find(const QString &path) const {
    auto it = _index.constFind(path);
    return it == _index.cend() ? nullptr : &_entries[size_t(*it)].second;
}

void SyncState::put(const QString &path, const SyncEntry &entry) {
    if (SyncEntry *e = find(path)) {
        *e = entry;
        return;
    }
    _index.insert(path, qsizetype(_entries.size()));
    _entries.emplace_back(path, entry);
}

void SyncState::remove(const QString &path) {
    if (!_index.contains(path))
        return;
    _entries.erase(_entries.begin() + _index.value(path));
    _reindex();
}

QStringList SyncState::paths() const {
    QStringList out;
    out.reserve(qsizetype(_entries.size()));
    for (const auto &[path, entry] : _entries)
        out << path;
    return out;
}

void SyncState::_reindex() {
    _index.clear();
    for (size_t i = 0; i < _entries.size(); ++i)
        _index.insert(_entries[i].first, qsizetype(i));
}

int SyncReport::skip(const QString &reason) {
    for (auto &[r, n] : skips)
        if (r == reason)
            return ++n;
    skips.emplace_back(reason, 1);
    return 1;
}

int SyncReport::skipped(const QString &reason) const {
    for (const auto &[r, n] : skips)
        if (r == reason)
            return n;
    return 0;
}

QString SyncReport::line() const {
    if (stop)
        return QStringLiteral("Stopped: ") + *stop;
    const qsizetype gone = goneHere.size() + goneThere.size();
    if (gone > 0)
        return QStringLiteral("Waiting for you: %1 %2 gone.")
            .arg(gone)
            .arg(gone == 1 ? QStringLiteral("file is") : QStringLiteral("files are"));
    const QString tail = more ? QStringLiteral(" More next time.") : QString();
    if (skips.empty())
        return QStringLiteral("In step.") + tail;
    QStringList parts;
    int sum = 0;
    for (const auto &[reason, n] : skips) {
        parts << QStringLiteral("%1 %2").arg(n).arg(reason);
        sum += n;
    }
    return QStringLiteral("In step, but for %1 left out (%2).").arg(sum).arg(parts.join(QStringLiteral(", "))) + tail;
}

} // namespace quorvel
