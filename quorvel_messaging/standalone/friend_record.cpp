/*
 * Turns the stored JSON friend list into records and tidies names. listFrom hands each array item
 * to fromJson and skips the ones it refuses, so one bad item doesn't cost the rest. Merging
 * duplicates is a separate step, onePerUsername, which works on records already read.
 */
#include "quorvel_messaging/standalone/friend_record.h"

#include <QHash>

namespace quorvel {

using stelvane::Json;

std::optional<FriendRecord> FriendRecord::fromJson(const Json &j) {
    if (!j.is_object())
        return std::nullopt;
    // A missing or null key reads as empty text, but a value of another type gives none, and that
    // refuses the whole record below.
    auto textAt = [&](const char *key) -> std::optional<QString> {
        auto it = j.find(key);
        if (it == j.end() || it->is_null())
            return QString();
        if (!it->is_string())
            return std::nullopt;
        return stelvane::toQString(it->get<std::string>());
    };
    FriendRecord r;
    auto u = textAt("u");
    auto i = textAt("i");
    auto k = textAt("k");
    auto n = textAt("n");
    auto s = textAt("s");
    auto p = textAt("p");
    if (!u || !i || !k || !n || !s || !p || u->isEmpty())
        return std::nullopt;
    r.username = *u;
    r.id = *i;
    r.key = *k;
    r.nickname = *n;
    r.state = s->isEmpty() ? QStringLiteral("yes") : *s;
    r.picture = *p;
    auto a = j.find("a");
    // Unlike the text keys, an a that isn't a number leaves 0 and the record stays.
    if (a != j.end() && a->is_number())
        r.a = a->get<double>();
    return r;
}

QString FriendRecord::shown() const {
    QString name = nickname.isEmpty() ? username : nickname;
    while (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    return name;
}

QList<FriendRecord> FriendRecord::onePerUsername(const QList<FriendRecord> &all) {
    QList<FriendRecord> out;
    // Username to index in out, so a newer record replaces the older one in place: Ann (a 1), bob
    // (5), ann (3) gives ann, bob.
    QHash<QString, int> at;
    for (const FriendRecord &r : all) {
        const QString key = r.username.toLower();
        auto it = at.find(key);
        if (it == at.end()) {
            at.insert(key, int(out.size()));
            out.append(r);
        } else if (r.a > out[*it].a) {
            out[*it] = r;
        }
    }
    return out;
}

QList<FriendRecord> FriendRecord::listFrom(const QString &jsonText) {
    QList<FriendRecord> out;
    auto parsed = stelvane::parseJson(jsonText.toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &item : *parsed)
        if (auto r = fromJson(item))
            out.append(*r);
    return out;
}

QString bareName(const QString &text) {
    QString t = text.trimmed();
    while (t.startsWith(QLatin1Char('@')))
        t.remove(0, 1);
    return t.trimmed();
}

} // namespace quorvel
