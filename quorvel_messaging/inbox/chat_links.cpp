#include "quorvel_messaging/inbox/chat_links.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/clock.h"

#include <QRandomGenerator>

#include <algorithm>

namespace quorvel {

namespace {

const QString kLinksKey = QStringLiteral("chat_links");

} // namespace

ChatLinks::ChatLinks(AppState *appState, Clock clock, QObject *parent)
    : stelvane::Notifier(parent), _appState(appState), _clock(std::move(clock)) {
    if (!_clock)
        _clock = [] { return stelvane::nowMs() * 1000; };
    if (_appState)
        connect(_appState, &AppState::changed, this, [this] {
            if (_appState && _appState->choice(kLinksKey, QString()) != _parsedText)
                notify();
        });
}

QHash<QString, ChatLinks::Entry> ChatLinks::parse(const QString &text) {
    QHash<QString, Entry> map;
    for (const QString &entry : text.split(kInboxListSep, Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(kInboxKeySep);
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const qint64 at = parts[0].toLongLong(&ok);
        if (!ok)
            continue;
        const auto it = map.constFind(parts[1]);
        if (it != map.cend() && (it->at > at || (it->at == at && it->value >= parts[2])))
            continue;
        map.insert(parts[1], Entry{at, parts[2]});
    }
    return map;
}

const QHash<QString, ChatLinks::Entry> &ChatLinks::now() const {
    const QString text = _appState ? _appState->choice(kLinksKey, QString()) : QString();
    if (text != _parsedText) {
        _parsed = parse(text);
        _parsedText = text;
    }
    return _parsed;
}

std::optional<QString> ChatLinks::personOf(const QString &address) const {
    const auto &map = now();
    const auto it = map.constFind(QStringLiteral("m:") + address);
    if (it == map.cend() || it->value.isEmpty())
        return std::nullopt;
    return it->value;
}

QStringList ChatLinks::membersOf(const QString &person) const {
    QList<std::pair<qint64, QString>> found;
    const auto &map = now();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().startsWith(QLatin1String("m:")) && !it->value.isEmpty() && it->value == person)
            found.append({it->at, it.key().mid(2)});
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto &[at, address] : found)
        out.append(address);
    return out;
}

QHash<QString, QStringList> ChatLinks::people() const {
    QHash<QString, QStringList> out;
    const auto &map = now();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().startsWith(QLatin1String("m:")) && !it->value.isEmpty() && !out.contains(it->value))
            out.insert(it->value, membersOf(it->value));
    return out;
}

std::optional<std::pair<QString, qint64>> ChatLinks::chosen(const QString &person) const {
    const auto &map = now();
    const auto it = map.constFind(QStringLiteral("v:") + person);
    if (it == map.cend() || it->value.isEmpty())
        return std::nullopt;
    return std::pair{it->value, it->at};
}

QString ChatLinks::newId() {
    static const char hex[] = "0123456789abcdef";
    QString id;
    for (int i = 0; i < 12; ++i)
        id.append(QLatin1Char(hex[QRandomGenerator::system()->bounded(16)]));
    return id;
}

QString ChatLinks::link(const QString &a, const QString &b) {
    const auto pa = personOf(a);
    const auto pb = personOf(b);
    const QString person = pa ? *pa : pb ? *pb : newId();
    QList<std::pair<QString, QString>> changes;
    QStringList marked{a};
    if (b != a)
        marked.append(b);
    if (pb && *pb != person)
        for (const QString &m : membersOf(*pb))
            if (!marked.contains(m))
                marked.append(m);
    for (const QString &m : marked)
        changes.append({QStringLiteral("m:") + m, person});
    apply(changes);
    return person;
}

void ChatLinks::unlink(const QString &address) {
    const auto person = personOf(address);
    if (!person)
        return;
    QList<std::pair<QString, QString>> changes{{QStringLiteral("m:") + address, QString()}};
    QStringList rest = membersOf(*person);
    rest.removeAll(address);
    if (rest.size() < 2) {
        for (const QString &m : rest)
            changes.append({QStringLiteral("m:") + m, QString()});
        changes.append({QStringLiteral("v:") + *person, QString()});
    }
    apply(changes);
}

void ChatLinks::separate(const QString &person) {
    QList<std::pair<QString, QString>> changes;
    for (const QString &m : membersOf(person))
        changes.append({QStringLiteral("m:") + m, QString()});
    changes.append({QStringLiteral("v:") + person, QString()});
    apply(changes);
}

void ChatLinks::choose(const QString &person, const QString &address) {
    apply({{QStringLiteral("v:") + person, address}});
}

void ChatLinks::apply(const QList<std::pair<QString, QString>> &changes) {
    if (!_appState || changes.isEmpty())
        return;
    // Kept compact: the winner of each key, then the new entries. Entries of
    // the same key merge by time, so the text reads the same either way.
    const QHash<QString, Entry> current = now();
    qint64 at = _clock();
    for (const auto &[key, value] : changes) {
        const auto it = current.constFind(key);
        if (it != current.cend() && it->at >= at)
            at = it->at + 1;
    }
    QHash<QString, Entry> next = current;
    for (const auto &[key, value] : changes)
        next.insert(key, Entry{at, value});
    QStringList keys = next.keys();
    std::sort(keys.begin(), keys.end());
    QStringList entries;
    for (const QString &key : keys) {
        const Entry &e = next[key];
        entries.append(QString::number(e.at) + kInboxKeySep + key + kInboxKeySep + e.value);
    }
    _appState->set(kLinksKey, entries.join(kInboxListSep));
    if (_kept)
        _kept();
    notify();
}

} // namespace quorvel
