#pragma once

// Messages written now and sent later. One service for the process; linked
// to the settings store at start-up (key "scheduled_messages"), it keeps the
// list there and sends what is due on a 15-second timer.

#include "stelvane_base/json.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class AppState;
class Sms;

struct ScheduleTarget {
    QString kind;   // "text", "group", "inbox" or "space"
    QString thread; // addresses joined by ","; group id; "<network>:<chat>"; space seed
    QString who;    // shown names for the strip
};

struct ScheduledMessage {
    QString id;
    QString kind;
    QString thread;
    QString text;
    qint64 at = 0; // ms since the epoch
    QString who;
    int tries = 0;
    std::optional<QString> problem;

    QDateTime when() const { return QDateTime::fromMSecsSinceEpoch(at); }
    ScheduledMessage copyWith(int newTries, std::optional<std::optional<QString>> newProblem = std::nullopt) const;
    stelvane::Json toJson() const;
    static std::optional<ScheduledMessage> fromJson(const stelvane::Json &j);
};

class Scheduled : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKey = "scheduled_messages";
    static constexpr qint64 kTickMs = 15'000;
    static constexpr int kMaxTries = 3;

    using Sender = std::function<QCoro::Task<bool>(ScheduledMessage)>;
    // The routes of sendScheduled, given by the services that own them.
    using TextRoute = std::function<QCoro::Task<bool>(QString address, QString text)>;
    using ThreadRoute = std::function<QCoro::Task<bool>(QString thread, QString text)>;
    struct Routes {
        TextRoute friends; // Friends::sendText
        ThreadRoute group; // Groups::sendText
        ThreadRoute inbox; // "<network>:<chat>" → InboxNetwork::send; false when no such network
        ThreadRoute space; // space seed → HangoutRoom::send; false when no room
    };

    // Texts go out through the given phone link.
    explicit Scheduled(Sms &phone, QObject *parent = nullptr);
    ~Scheduled() override;

    // Links the settings store: reads the saved list back, then watches it.
    void link(std::function<std::optional<QString>(QString key)> read,
              std::function<void(QString key, QString value)> write);
    // The console's link: the settings store once it has loaded.
    void link(AppState &settings);
    void unlink();
    bool linked() const { return bool(_write); }

    ScheduledMessage add(const ScheduleTarget &target, const QString &text, const QDateTime &at);
    QList<ScheduledMessage> forConversation(const QString &kind, const QString &thread) const;
    const QList<ScheduledMessage> &items() const { return _items; }
    void cancel(const QString &id);
    QCoro::Task<bool> sendNow(QString id);
    QCoro::Task<void> sendDue();
    bool timerRunning() const;

    void setSender(Sender sender) { _sender = std::move(sender); }
    void setRoutes(Routes routes) { _routes = std::move(routes); }
    const Routes &routes() const { return _routes; }
    // The default sender: routes a message by its kind.
    QCoro::Task<bool> sendScheduled(ScheduledMessage message);

    static inline const QString kNotReached = QStringLiteral("Couldn't reach them just now.");

Q_SIGNALS:
    void changed();

private:
    void keep();
    void watch();
    QCoro::Task<bool> tryOne(ScheduledMessage message);

    QList<ScheduledMessage> _items;
    std::function<std::optional<QString>(QString)> _read;
    std::function<void(QString, QString)> _write;
    QPointer<stelvane::Timer> _timer;
    bool _busy = false;
    qint64 _counter = 0;
    Sender _sender;
    Routes _routes;
    QPointer<Sms> _phone;
};

} // namespace quorvel
