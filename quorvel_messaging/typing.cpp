#include "quorvel_messaging/typing.h"

#include "stelvane_base/clock.h"

namespace quorvel {

void Typing::heard(const QString &chat, const QString &person, bool on) {
    const QString key = chat + QLatin1Char('|') + person;
    const bool was = typing(chat, person);
    if (on)
        _until.insert(key, stelvane::nowMs() + markMs);
    else
        _until.remove(key);
    if (on != was)
        Q_EMIT changed();
}

bool Typing::typing(const QString &chat, const QString &person) const {
    return _until.value(chat + QLatin1Char('|') + person, 0) > stelvane::nowMs();
}

} // namespace quorvel
