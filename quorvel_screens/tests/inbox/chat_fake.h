/*
 * Plays a network without any connection: calls are written as plain strings to asked, and the
 * messages sit in the map that the base class holds. A test sets the public fields to choose what
 * the network can do, drives a screen, then reads asked, pagesAsked or filesAsked. send and
 * setFilterIn change the state and then notify the listeners, which is how a screen learns of it.
 * Replies, reactions, edits and deletions leave a record but change no message. Two helpers build
 * the messages and photos that tests feed in.
 */
#pragma once

// An outside network held in memory for the inbox screens: it keeps the
// messages a test gives it, records what it is asked, and shows sends as
// new messages the way a real network reports them.

#include "quorvel_messaging/tests/inbox/fake_network.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quorvel::inbox_screens_testing {

class ChatFake : public inbox_testing::FakeNetwork {
public:
    ChatFake(QString id = QStringLiteral("bluesky"), QString name = QStringLiteral("Bluesky"))
        : FakeNetwork(std::move(id), std::move(name)) {
        // A test about another state overwrites this before it opens the screen.
        shownState = InboxState::ready;
    }
    bool canSendFiles() const override { return files; }
    bool canEdit(const InboxMessage &m) const override { return m.mine; }
    bool canDeleteForEveryone(const QString &, const InboxMessage &m) const override { return m.mine; }
    bool hasOlder(const QString &) const override { return older; }
    bool listsMembers() const override { return members; }
    bool canBlock() const override { return blocks; }
    bool hasProfiles() const override { return profiles; }
    QStringList reactionChoices() const override { return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😮")}; }
    // The messages are in place already, so loading just ends, at once or when its hold flag is
    // cleared. A waiting load reads the flag again after each 5 ms sleep and touches this object
    // to do so, so the fake has to outlive a held page.
    QCoro::Task<void> load(QString chatId, bool olderPage) override {
        asked.append(QStringLiteral("load %1 %2").arg(chatId, olderPage ? QStringLiteral("older") : QStringLiteral("newest")));
        if (olderPage) {
            // Counted before the wait, so a page still in flight is included.
            ++pagesAsked;
            while (holdOlder)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        while (!olderPage && holdNewest)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return;
    }
    QCoro::Task<void> send(QString chatId, QString text) override {
        asked.append(QStringLiteral("send %1 %2").arg(chatId, text));
        InboxMessage m;
        // The counter runs across chats: the ids are sent-1, sent-2 and so on, distinct within one
        // fake.
        m.id = QStringLiteral("sent-%1").arg(++_made);
        m.text = text;
        m.mine = true;
        m.at = QDateTime::currentDateTime();
        m.state = QStringLiteral("sent");
        messages[chatId].append(m);
        // Notified after the append, so a listener that reads the messages finds the new one.
        notifyListeners();
        co_return;
    }
    QCoro::Task<void> reply(QString chatId, QString to, QString text) override {
        asked.append(QStringLiteral("reply %1 %2 %3").arg(chatId, to, text));
        co_return;
    }
    QCoro::Task<void> react(QString chatId, QString id, QString emoji, bool remove) override {
        asked.append(QStringLiteral("react %1 %2 %3 %4").arg(chatId, id, emoji, remove ? QStringLiteral("off") : QStringLiteral("on")));
        co_return;
    }
    QCoro::Task<void> editMessage(QString chatId, QString id, QString text) override {
        asked.append(QStringLiteral("edit %1 %2 %3").arg(chatId, id, text));
        co_return;
    }
    QCoro::Task<void> deleteMessage(QString chatId, QString id, bool everyone) override {
        asked.append(QStringLiteral("delete %1 %2 %3").arg(chatId, id, everyone ? QStringLiteral("everyone") : QStringLiteral("me")));
        co_return;
    }
    QCoro::Task<void> deleteChat(QString chatId) override {
        asked.append(QStringLiteral("deleteChat ") + chatId);
        co_return;
    }
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool, bool) override {
        asked.append(QStringLiteral("sendFiles %1 %2 %3").arg(chatId).arg(paths.size()).arg(caption));
        while (holdFiles)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return;
    }
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override {
        filesAsked.append(mediaId);
        co_return std::nullopt;
    }
    bool files = true;
    bool older = true;
    QList<qint64> filesAsked; // the media ids fileOf was asked for
    std::optional<QString> failure; // the network's error sentence
    std::optional<QString> error() const override { return failure; }
    QList<InboxFilter> filtersIn(const QString &) const override { return filters; }
    QString filterIn(const QString &) const override { return filter; }
    // There is one filter for the whole fake; the chat id is ignored.
    void setFilterIn(const QString &, const QString &id) override {
        filter = id;
        notifyListeners();
    }
    QList<InboxFilter> filters; // the chat's filter chips, none by default
    QString filter = QStringLiteral("all");
    bool members = false, blocks = false, profiles = false;
    bool holdOlder = false; // older pages stay in flight while set
    bool holdNewest = false; // the newest page stays in flight while set
    bool holdFiles = false; // files sends stay in flight while set
    int pagesAsked = 0;

private:
    int _made = 0;
};

// from and name apply to incoming messages; for the user's own they are dropped, whatever was
// passed.
inline InboxMessage chatMessage(const QString &id, const QString &text, const QDateTime &at, bool mine,
                                const QString &from = QStringLiteral("ann"), const QString &name = QStringLiteral("Ann")) {
    InboxMessage m;
    m.id = id;
    m.text = text;
    m.at = at;
    m.mine = mine;
    if (!mine) {
        m.from = from;
        m.sender = name;
    }
    return m;
}

// A photo of width × height kept at path.
inline InboxMedia chatPhoto(qint64 id, int width, int height, const QString &path) {
    InboxMedia media;
    media.kind = QStringLiteral("photo");
    media.id = id;
    // The size is what the message declares and need not match the file: one test declares 3000 ×
    // 1000 for a picture of 600 × 200.
    media.width = width;
    media.height = height;
    media.path = path;
    return media;
}

} // namespace quorvel::inbox_screens_testing
