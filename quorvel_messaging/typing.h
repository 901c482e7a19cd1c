#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace stelvane {
class Timer;
}

namespace quorvel {

// Who is typing in which chat. A chat is named by a typing key (roomChat,
// friendChat, groupChat); each typist's mark lasts 6 s after the last "on"
// and goes at an "off" or when it runs out. One timer stands for the earliest
// expiry of all chats. Nothing is stored.
class Typing : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 markMs = 6000;
    // An "on" whose sender time lies further than this from now is dropped.
    static constexpr qint64 skewMs = 30000;
    static constexpr qint64 slackMs = 20;

    explicit Typing(QObject *parent = nullptr);
    ~Typing() override;

    static QString roomChat(const QString &room) { return QStringLiteral("room:") + room; }
    static QString friendChat(const QString &address) { return QStringLiteral("friend:") + address; }
    static QString groupChat(const QString &group) { return QStringLiteral("group:") + group; }

    // One signal. at: the sender's time, ms since the epoch, when it carries one.
    void heard(const QString &chat, const QString &who, bool on, std::optional<qint64> at = std::nullopt);
    // The typists of a chat whose mark has not run out, in the order they
    // came in (one who left and came back is at the end).
    QStringList inChat(const QString &chat) const;
    bool typing(const QString &chat, const QString &who) const { return inChat(chat).contains(who); }

Q_SIGNALS:
    // Listeners read inChat again.
    void changed();

private:
    using Typists = QList<std::pair<QString, qint64>>; // who -> expiry, wall ms
    void plan();
    void expire();

    QList<std::pair<QString, Typists>> _chats;
    stelvane::Timer *_timer = nullptr;
};

namespace typing {
// The typing line's text for the display names of the typists.
QString typingWords(const QStringList &names);
} // namespace typing

} // namespace quorvel
