/*
 * Answers the InboxNetwork calls from public fields that a test fills beforehand. The presence
 * lookups and the coroutine calls each append a line to asked, such as "markRead 5", so a test can
 * check both which calls came and in what order. The plain getters leave no line there. Only start
 * and signOut move shownState; send and markRead record the call but change neither messages nor
 * chatList.
 */
#pragma once

// A network that holds what a test gives it and records what it is asked.

#include "quorvel_messaging/inbox/inbox.h"

#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace quorvel::inbox_testing {

class FakeNetwork : public InboxNetwork {
public:
    FakeNetwork(QString id, QString name) : _id(std::move(id)), _name(std::move(name)) {}

    QString id() const override { return _id; }
    QString name() const override { return _name; }
    InboxState state() const override { return shownState; }
    QList<InboxChat> chats() const override { return chatList; }
    // An unknown chat gives an empty list, since QHash::value falls back to a default-made one.
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return messages.value(chatId); }
    // The question is recorded even when nobody is found. The contains check keeps an unknown
    // person (nullopt) apart from one whose stored presence is default-made.
    std::optional<InboxPresence> presenceOf(const QString &who) const override {
        asked.append(QStringLiteral("presenceOf ") + who);
        return byPerson.contains(who) ? std::optional(byPerson.value(who)) : std::nullopt;
    }
    std::optional<InboxPresence> presenceOfNumber(const QString &digits) const override {
        asked.append(QStringLiteral("presenceOfNumber ") + digits);
        return byNumber.contains(digits) ? std::optional(byNumber.value(digits)) : std::nullopt;
    }
    std::optional<QString> helperName() const override { return helper; }
    QCoro::Task<void> send(QString chatId, QString text) override {
        // Passing both texts in one arg call fills the places in a single pass, so a "%2" inside
        // chatId is not replaced.
        asked.append(QStringLiteral("send %1 %2").arg(chatId, text));
        co_return;
    }
    QCoro::Task<void> start(AppState *appState) override {
        useState(appState);
        asked.append(QStringLiteral("start"));
        // With startFails set, the state object is already handed over and "start" recorded, but
        // shownState keeps its old value. The exception reaches whoever awaits the task.
        if (startFails)
            throw std::runtime_error("no helper");
        shownState = InboxState::ready;
        co_return;
    }
    QCoro::Task<void> signOut() override {
        asked.append(QStringLiteral("signOut"));
        shownState = InboxState::signedOut;
        co_return;
    }
    QCoro::Task<void> markRead(QString chatId) override {
        asked.append(QStringLiteral("markRead ") + chatId);
        co_return;
    }

    InboxState shownState = InboxState::signedOut;
    QList<InboxChat> chatList;
    QHash<QString, QList<InboxMessage>> messages;
    QHash<QString, InboxPresence> byPerson;
    QHash<QString, InboxPresence> byNumber;
    std::optional<QString> helper;
    bool startFails = false;
    // Mutable because the const presence lookups append to it as well.
    mutable QStringList asked;

private:
    QString _id;
    QString _name;
};

inline InboxChat chatOf(const char *network, const char *id, const char *title = "") {
    InboxChat c;
    c.network = QString::fromUtf8(network);
    c.id = QString::fromUtf8(id);
    c.title = QString::fromUtf8(title);
    return c;
}

} // namespace quorvel::inbox_testing
