#include "quorvel_messaging/typing.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"

namespace quorvel {

Typing::Typing(QObject *parent) : QObject(parent) {}

Typing::~Typing() = default;

void Typing::heard(const QString &chat, const QString &who, bool on, std::optional<qint64> at) {
    const qint64 now = stelvane::nowMs();
    if (on && at) {
        const qint64 d = now - *at;
        if (d > skewMs || d < -skewMs)
            return;
    }
    auto chatIt = std::find_if(_chats.begin(), _chats.end(), [&](const auto &c) { return c.first == chat; });
    if (chatIt == _chats.end()) {
        _chats.append({chat, {}});
        chatIt = _chats.end() - 1;
    }
    Typists &typists = chatIt->second;
    auto whoIt = std::find_if(typists.begin(), typists.end(), [&](const auto &t) { return t.first == who; });
    const bool was = whoIt != typists.end();
    if (on) {
        if (was)
            whoIt->second = now + markMs;
        else
            typists.append({who, now + markMs});
    } else if (was) {
        typists.erase(whoIt);
    }
    if (typists.isEmpty())
        _chats.erase(chatIt);
    if (!(on && was))
        Q_EMIT changed();
    plan();
}

QStringList Typing::inChat(const QString &chat) const {
    const qint64 now = stelvane::nowMs();
    QStringList out;
    for (const auto &c : _chats) {
        if (c.first != chat)
            continue;
        for (const auto &t : c.second)
            if (t.second > now)
                out.append(t.first);
    }
    return out;
}

void Typing::plan() {
    delete _timer; // never the one firing: expire lets that go first
    _timer = nullptr;
    std::optional<qint64> earliest;
    for (const auto &c : _chats)
        for (const auto &t : c.second)
            if (!earliest || t.second < *earliest)
                earliest = t.second;
    if (!earliest)
        return;
    qint64 delay = *earliest - stelvane::nowMs();
    delay = delay < 0 ? 0 : delay + slackMs;
    // Made on the clock of the moment, so a test's clock can come and go.
    _timer = stelvane::Clock::instance().createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &stelvane::Timer::timeout, this, &Typing::expire);
    _timer->start(delay);
}

void Typing::expire() {
    if (_timer) {
        _timer->deleteLater();
        _timer = nullptr;
    }
    const qint64 now = stelvane::nowMs();
    bool removed = false;
    for (auto &c : _chats) {
        const auto before = c.second.size();
        c.second.removeIf([&](const auto &t) { return t.second <= now; });
        removed = removed || c.second.size() != before;
    }
    _chats.removeIf([](const auto &c) { return c.second.isEmpty(); });
    if (removed)
        Q_EMIT changed();
    plan();
}

namespace typing {

namespace {
// The translated template with each {key} filled in one pass, so a name
// holding "{b}" stays as written.
QString filled(const QString &english, const QList<std::pair<QString, QString>> &with) {
    const QString tpl = stelvane::words::t(english);
    QString out;
    for (qsizetype i = 0; i < tpl.size();) {
        bool hit = false;
        for (const auto &[key, value] : with) {
            const QString mark = QLatin1Char('{') + key + QLatin1Char('}');
            if (QStringView(tpl).mid(i).startsWith(mark)) {
                out += value;
                i += mark.size();
                hit = true;
                break;
            }
        }
        if (!hit)
            out += tpl[i++];
    }
    return out;
}
} // namespace

QString typingWords(const QStringList &names) {
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        return filled(QStringLiteral("{name} is typing\u2026"), {{QStringLiteral("name"), names[0]}});
    case 2:
        return filled(QStringLiteral("{a} and {b} are typing\u2026"),
                      {{QStringLiteral("a"), names[0]}, {QStringLiteral("b"), names[1]}});
    default:
        return stelvane::words::t(QStringLiteral("Several people are typing\u2026"));
    }
}

} // namespace typing

} // namespace quorvel
