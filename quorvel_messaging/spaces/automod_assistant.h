#pragma once

// The automod assistant's place in the spaces service: it is handed the
// settings store's read and write when the service starts, and hears the new
// messages of every space room the service opens. What it does with them
// beyond hearing belongs to moderation; on this desktop no local reviewer
// answers, so it only listens.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace quorvel {

class HangoutMessage;
class HangoutRoom;

class AutomodAssistant : public QObject {
    Q_OBJECT
public:
    using Read = std::function<QString(const QString &key, const QString &fallback)>;
    using Write = std::function<void(const QString &key, const QString &value)>;

    explicit AutomodAssistant(QObject *parent = nullptr);

    // The first call keeps the store's functions and notifies; later ones do nothing.
    void start(Read read, Write write);
    bool started() const { return bool(_read); }
    // Listens to the room's new messages, once per room, for as long as it lives.
    void watch(HangoutRoom &room);
    // The rooms heard now, gone ones left out.
    QStringList watching() const;

Q_SIGNALS:
    void changed();
    void heard(const QString &roomId, int count);

private:
    Read _read;
    Write _write;
    QList<QPointer<HangoutRoom>> _rooms;
};

} // namespace quorvel
