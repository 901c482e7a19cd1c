#pragma once

// One-line summaries of unread conversations for the conversation list,
// made one at a time by the device's summariser and kept with the time of
// the conversation's last message, so each is made once per new message.
// Works only with a settings store attached and the summary model
// "available"; until then of() gives nothing and want() does nothing.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <optional>

namespace quorvel {

class AppState;
class Sms;

class Summaries : public QObject {
    Q_OBJECT
public:
    static constexpr int mostMessages = 20;
    static constexpr int shortText = 180; // a single text shorter than this needs none

    // What a summary is made of.
    struct Conversation {
        qint64 id = 0;
        qint64 lastMs = 0; // the last message's time
        bool unread = false;
        QList<Person> people;
        static Conversation fromMap(const QVariantMap &m);
    };
    struct Deps {
        // The thread's messages, newest first, at most limit.
        std::function<QCoro::Task<QList<Message>>(qint64 thread, qint64 limit)> messages;
        // The summary of a text, or none; may throw.
        std::function<QCoro::Task<std::optional<QString>>(QString text)> summarize;
        static Deps of(Sms &phone);
    };

    explicit Summaries(Deps deps, QObject *parent = nullptr);
    ~Summaries() override;

    void attach(AppState &settings) { _settings = &settings; }
    const QString &status() const { return _status; }
    void setStatus(const QString &status) { _status = status; }

    static bool chosen(const AppState &settings);
    std::optional<QString> of(const Conversation &c);
    void want(const Conversation &c);
    static std::optional<QString> conversationFor(const QList<Message> &newestFirst, const QList<Person> &people);
    // A summariser's answer of nothing, for one that cannot ask.
    static QCoro::Task<std::optional<QString>> none();
    bool working() const { return _working; }

Q_SIGNALS:
    // A summary was made.
    void changed();

private:
    struct Record {
        qint64 at = 0;
        std::optional<QString> text;
    };
    std::optional<Record> kept(qint64 id);
    QCoro::Task<void> work();
    QCoro::Task<std::optional<QString>> make(Conversation c);

    Deps _deps;
    QString _status = QStringLiteral("unknown");
    QPointer<AppState> _settings;
    QHash<qint64, Record> _summaries;
    std::deque<Conversation> _queue;
    QSet<qint64> _queued;
    bool _working = false;
};

} // namespace quorvel
