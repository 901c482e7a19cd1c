/*
 * Normalises usernames and checks them against the network's rule; goodName runs tidy itself, so
 * raw text such as " @@Alice " is judged as "alice".
 */
#include "quorvel_relay/federation/handles.h"

#include <QRegularExpression>
#include <QSet>

namespace quorvel::relay::fed {

QString Handles::tidy(const QString &text)
{
    QString t = text.trimmed().toLower();
    qsizetype at = 0;
    while (at < t.size() && t[at] == QLatin1Char('@'))
        ++at;
    return t.mid(at);
}

bool Handles::goodName(const QString &text)
{
    // Three to twenty characters in all, and \z, unlike $, does not let a trailing newline
    // through.
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9][a-z0-9._]{2,19}\\z"));
    static const QSet<QString> reserved = {
        "admin", "administrator", "stelvane", "quorvel", "rovoriradezizari", "quorvel_messaging", "support",
        "help", "official", "staff", "moderator", "mod", "system", "root", "security", "team", "everyone",
        "here", "null", "undefined"};
    const QString t = tidy(text);
    return rule.match(t).hasMatch() && !t.contains(QLatin1String("..")) && !reserved.contains(t);
}

} // namespace quorvel::relay::fed
