/*
 * Sends a reaction as a text and finds the names shown for those who reacted. react() asks
 * takesBack() which way the tap goes, words the text, awaits the send, then reports a failure and
 * reloads. The naming functions share one convention: an empty address is the user and "?" is
 * someone without a name; other addresses go through ThreadPeople::labelOf().
 */
#include "quorvel_messaging/conversation/pieces/reactions.h"

#include "stelvane_base/words.h"

#include <QCoreApplication>

namespace quorvel::conversation {

std::optional<QString> ThreadPeople::labelOf(const QString &address) const {
    // An exact hit among the senders wins; the slower walk through the people can also match a
    // differently written address through same.
    if (auto found = senders.constFind(address); found != senders.constEnd())
        return found->label();
    for (const Person &p : people)
        if (same ? same(p.address, address) : p.address == address)
            return p.label();
    return std::nullopt;
}

namespace reactions {

bool takesBack(const QList<Reaction> &on, const QString &emoji) {
    for (const Reaction &r : on)
        if (r.from.isEmpty() && r.emoji == emoji)
            return true;
    return false;
}

QString effectEmoji(effects::ScreenEffect effect) { return effects::reactionEmoji(effect); }

QString failureWords(const std::exception &e) {
    QString words = QString::fromUtf8(e.what());
    // Each lead is tried once, in this order: "Bad state: Exception: x" loses both, "Exception:
    // Bad state: x" only the first.
    for (const char *lead : {"Bad state: ", "Exception: "})
        if (words.startsWith(QLatin1String(lead)))
            words = words.mid(int(qstrlen(lead)));
    return words;
}

// The parameters are taken by value because the coroutine can outlive the caller's variables while
// it waits. Usage and haptic run before the send, so they do not depend on its outcome.
QCoro::Task<void> react(ReactDeps deps, Message message, QList<Reaction> on, QString emoji, QPointer<QObject> alive) {
    const bool back = takesBack(on, emoji);
    if (deps.usage)
        deps.usage(!back);
    if (deps.haptic)
        deps.haptic();
    const QString text = reactionText(emoji, message, back);
    std::optional<QString> problem;
    try {
        // Thrown inside the try so that a missing sender takes the same path as a failed send.
        if (!deps.send)
            throw std::runtime_error("no way to send");
        auto sending = deps.send(text);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        problem = failureWords(e);
    }
    // The screen may have been destroyed during the wait, so neither failed nor reload may run
    // after that.
    if (!alive)
        co_return;
    if (problem && deps.failed)
        deps.failed(stelvane::words::t(QStringLiteral("Couldn't send the reaction: {error}"))
                        .replace(QStringLiteral("{error}"), *problem));
    // Runs after a failed send as well.
    if (deps.reload)
        deps.reload();
}

std::optional<QString> stickerName(const QString &address, const ThreadPeople &who) {
    if (address == u"?")
        return std::nullopt;
    if (address.isEmpty())
        return QCoreApplication::translate("Reactions", "You");
    if (auto label = who.labelOf(address))
        return label;
    if (who.people.size() == 1)
        return who.people.front().label(); // in a one-to-one chat every other reactor is them
    return address;
}

QString sheetName(const QString &address, const ThreadPeople &who) {
    if (address.isEmpty())
        return QCoreApplication::translate("Reactions", "You");
    if (address == u"?")
        return QCoreApplication::translate("Reactions", "Someone");
    return who.labelOf(address).value_or(address);
}

QStringList whoReacted(const QList<Reaction> &reactions, const ThreadPeople &who) {
    QStringList rows;
    // Walks backwards because the list holds the oldest reaction first.
    for (auto it = reactions.crbegin(); it != reactions.crend(); ++it)
        rows.append(it->emoji + QStringLiteral("   ") + sheetName(it->from, who));
    return rows;
}

} // namespace reactions

} // namespace quorvel::conversation
