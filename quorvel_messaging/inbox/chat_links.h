#pragma once

// Which chats are one person: a Telegram chat, a WhatsApp chat and a text
// conversation with one friend, say, and which of them replies go to. The
// links are change entries kept in the settings under "chat_links"; for each
// key the newest entry wins, so entries from several devices merge.

#include "stelvane_base/notifier.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

class AppState;

class ChatLinks : public stelvane::Notifier {
    Q_OBJECT
public:
    struct Entry {
        qint64 at = 0; // µs since the epoch
        QString value;
    };
    using Clock = std::function<qint64()>; // µs since the epoch

    explicit ChatLinks(AppState *appState, Clock clock = {}, QObject *parent = nullptr);

    static QString chat(const QString &network, const QString &chatId) { return network + QLatin1Char(':') + chatId; }
    static QString text(const QString &address) { return QStringLiteral("text:") + address; }

    std::optional<QString> personOf(const QString &address) const;
    QStringList membersOf(const QString &person) const;
    QHash<QString, QStringList> people() const;
    std::optional<std::pair<QString, qint64>> chosen(const QString &person) const;

    QString link(const QString &a, const QString &b);
    void unlink(const QString &address);
    void separate(const QString &person);
    void choose(const QString &person, const QString &address);

    // Told after every saved change; it takes nothing from the change.
    void setKept(std::function<void()> touched) { _kept = std::move(touched); }

    // The winning entry of each key in a kept text.
    static QHash<QString, Entry> parse(const QString &text);

private:
    const QHash<QString, Entry> &now() const;
    void apply(const QList<std::pair<QString, QString>> &changes);
    static QString newId();

    QPointer<AppState> _appState;
    Clock _clock;
    std::function<void()> _kept;
    mutable QString _parsedText;
    mutable QHash<QString, Entry> _parsed;
};

} // namespace quorvel
