#pragma once

// Snoozed chats and messages. A snoozed chat leaves the conversation list
// until its time; a snoozed message comes back as a reminder at the top of its
// chat. Kept under the settings key "snoozed" once a store is attached, and
// woken by a 30 s watch that runs while something waits and a store is there.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace stelvane {
class Timer;
}

namespace quorvel {

class AppState;

struct SnoozeChoice {
    QDateTime at;
    QString label;
};

struct SnoozeReminder {
    QDateTime at; // when the message woke
    QString id;   // the message id
    QString words;
};

class Snoozed : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 watchMs = 30000;

    explicit Snoozed(QObject *parent = nullptr);
    ~Snoozed() override;

    // The snooze times offered at a local time, in the menu's order.
    static QList<SnoozeChoice> choices(const QDateTime &now);

    static QString text(qint64 thread) { return QStringLiteral("text:") + QString::number(thread); }
    static QString space(const QString &room) { return QStringLiteral("space:") + room; }
    static QString message(const QString &chat, const QString &id) { return chat + QLatin1Char('#') + id; }
    // The chat of a message key; a chat key itself.
    static QString chatOf(const QString &key);

    // Reads "snoozed" back from the store, keeps every change there and starts
    // the watch. A value that does not read is set aside under
    // "snoozed_unreadable", not lost.
    void attach(AppState &settings);
    bool watching() const;

    void snooze(const QString &chat, const QDateTime &until, const QString &title);
    void unsnooze(const QString &chat);
    std::optional<QDateTime> until(const QString &chat) const;
    bool hides(const QString &chat) const { return until(chat).has_value(); }
    int count() const { return int(_chats.size()); }
    bool woken(const QString &chat) const { return _woken.contains(chat); }
    void opened(const QString &chat);

    void snoozeMessage(const QString &chat, const QString &id, const QDateTime &until, const QString &title,
                       const QString &words);
    void unsnoozeMessage(const QString &chat, const QString &id);
    std::optional<QDateTime> messageUntil(const QString &chat, const QString &id) const;
    // Earliest first.
    QList<SnoozeReminder> remindersIn(const QString &chat) const;
    void dismiss(const QString &chat, const QString &id);

    // A message to bring into view when its chat opens.
    void showLater(const QString &messageKey) { _show = messageKey; }
    std::optional<QString> takeShow(const QString &chat);

    // Wakes every snooze whose time has come.
    void wakeDue();

    // Called as a chat wakes (chat, title) and as a message wakes (chat, id,
    // title, words); nothing by default.
    std::function<void(const QString &, const QString &)> woke;
    std::function<void(const QString &, const QString &, const QString &, const QString &)> wokeMessage;

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QString title;
        qint64 until = 0;
        QString words;
    };
    using Entries = QList<std::pair<QString, Entry>>;

    void save();
    void watch();
    void read(const QString &value);
    static const Entry *find(const Entries &in, const QString &key);
    static bool drop(Entries &in, const QString &key);

    Entries _chats;
    QList<QString> _woken;
    Entries _messages;
    Entries _reminders;
    QPointer<AppState> _settings;
    QPointer<stelvane::Timer> _timer;
    std::optional<QString> _show;
};

// The day and clock a snooze wakes at, as the lists and menus say it:
// "Tomorrow 9:00 AM", a weekday two to six days ahead, else "Mar 11"; and
// "Until " before it. Both in the language in use.
QString snoozeWakeDay(const QDateTime &at, const QDateTime &now);
QString snoozeWakeText(const QDateTime &at, const QDateTime &now);

} // namespace quorvel
