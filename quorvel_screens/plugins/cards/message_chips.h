#pragma once

// Chips a conversation's plug-ins add: the action chips under a message,
// the stranger line, reply chips and the promise chip above the composer.
// Every text draws as plain text.

#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/plugins/message_sense.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace quorvel::plugin_cards {

class WrapText;

// A pill of an icon and a short label; a light haptic on press.
class IconChip : public kit::KeyRinged<kit::Restyled<QAbstractButton>> {
    Q_OBJECT
public:
    IconChip(const QString &icon, const QString &label, const QString &semantic, QString size = QStringLiteral("xs"),
             QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The icon's name; empty when none.
    const QString &icon() const { return _icon; }
    // A reply chip: its words in the medium weight, and under the bevelled
    // chrome a bevelled button in place of the pill.
    void setReply(bool reply);
    // Drawn as a bevelled button now (a reply chip under the bevelled chrome).
    bool bevelled() const;
    QFont textFont() const;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void paintBevelled(QPainter &p);
    QString _icon;
    QString _size;
    bool _reply = false;
};

// What the chips ask of the phone link and the screen. Unset ones answer no.
struct ChipServices {
    std::function<QCoro::Task<void>(QString)> copy;
    std::function<QCoro::Task<bool>(QString)> openLink;
    std::function<QCoro::Task<bool>(bool allDay, qint64 beginMs, QString notes, QString title)> addEvent;
    std::function<QCoro::Task<bool>(QString)> openMap;
    std::function<QCoro::Task<void>(QString)> dial;
    std::function<QCoro::Task<bool>(QString)> addContact;
    std::function<QCoro::Task<void>(QString, bool)> setBlocked;
    std::function<QCoro::Task<bool>(qint64 atMs, QString body, qint64 thread, QString title)> remind;
    std::function<void(const QString &text, bool danger)> toast;
    // Puts a reply into the composer (nothing is sent); none: chips disabled.
    std::function<void(const QString &)> write;
};

// The chips of one message's actions, flowing in lines.
class ActionChips : public QWidget {
    Q_OBJECT
public:
    ActionChips(QList<MessageAction> actions, ChipServices services, QWidget *parent = nullptr);
    // The calendar title of an event: newlines as blanks, trimmed, at most 60 characters and "…".
    static QString eventTitle(const QString &value);
    QCoro::Task<void> run(MessageAction action);
    QList<IconChip *> chips() const { return _chips; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int place(int width, bool move) const;
    QList<MessageAction> _actions;
    ChipServices _services;
    QList<IconChip *> _chips;
};

// Someone not in the contacts: the guess, and Save, Block and Not now.
class StrangerLine : public QWidget {
    Q_OBJECT
public:
    StrangerLine(QString address, QString guess, std::function<void()> notNow, ChipServices services,
                 QWidget *parent = nullptr);
    static QString wordsFor(const QString &guess);
    static QString iconFor(const QString &guess);
    QAbstractButton *button(const QString &word) const;
    QCoro::Task<void> save();
    QCoro::Task<void> block();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _address;
    QString _guess;
    ChipServices _services;
    WrapText *_words = nullptr;
    QList<QAbstractButton *> _buttons;
};

// One-tap replies, in a row; disabled where nothing can write them.
class ReplyChips : public QWidget {
    Q_OBJECT
public:
    ReplyChips(QStringList replies, ChipServices services, QList<QWidget *> extras = {}, QWidget *parent = nullptr);
    static QString semanticOf(const QString &reply) { return QStringLiteral("Reply: ") + reply; }
    QList<IconChip *> chips() const { return _chips; }
    // The sideways-scrolling row the chips stand in.
    QScrollArea *row() const { return _row; }

private:
    QList<IconChip *> _chips;
    QScrollArea *_row = nullptr;
};

// "You promised something · remind me <when>"; a tap sets the reminder.
class PromiseChip : public QWidget {
    Q_OBJECT
public:
    PromiseChip(qint64 thread, QString name, QString text, replies::Promise promise, ChipServices services,
                QWidget *parent = nullptr);
    static QString labelFor(const replies::Promise &promise);
    static QString titleFor(const QString &name);
    IconChip *chip() const { return _chip; }
    QCoro::Task<void> remind();

private:
    qint64 _thread;
    QString _name;
    QString _text;
    replies::Promise _promise;
    ChipServices _services;
    IconChip *_chip = nullptr;
};

} // namespace quorvel::plugin_cards
