#pragma once

// The conversation screen of one phone thread. This build shows what it is
// given: the thread's name (its people's, or the phone link's name for it),
// its number and, from a chat-bubble window, the action that opens the
// thread elsewhere. The timeline and the composer come later.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quorvel {

class Sms;

class ThreadScreen : public QWidget {
    Q_OBJECT
public:
    // The phone link names the thread; openElsewhere: shown as "Open in
    // Stelvane" when given.
    ThreadScreen(qint64 thread, QList<Person> people, Sms &phone, std::function<void()> openElsewhere = {},
                 QWidget *parent = nullptr);
    qint64 thread() const { return _thread; }
    const QList<Person> &people() const { return _people; }
    // The people's labels, else the phone link's name for the thread, else "".
    QString title() const;

private:
    void load();
    void showTitle();
    qint64 _thread;
    QList<Person> _people;
    std::optional<QString> _name;
    QPointer<Sms> _phone;
    QLabel *_title;
};

} // namespace quorvel
