#pragma once

// The strip of reminders at the top of a chat: one card per message that
// came back from snooze, earliest first. A tap puts the reminder away and
// shows the message; the close button only puts it away.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel {

class Snoozed;

class SnoozedReminders : public QWidget {
    Q_OBJECT
public:
    SnoozedReminders(Snoozed &store, QString chat, std::function<void(const QString &id)> onShow,
                     QWidget *parent = nullptr);

private:
    void rebuild();

    QPointer<Snoozed> _store;
    QString _chat;
    std::function<void(const QString &)> _onShow;
    QVBoxLayout *_column;
};

} // namespace quorvel
