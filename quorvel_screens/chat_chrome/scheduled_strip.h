#pragma once

// The chat's messages scheduled for later, listed over its composer.

#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/restyle.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace brisomar {
class AppIcon;
}

namespace quorvel::chat_chrome {

// One scheduled message: its time (or "Not sent" after more than 2 tries)
// and its text on one line; a tap or the menu gesture opens its menu.
class ScheduledRow : public kit::Restyled<QAbstractButton> {
    Q_OBJECT
public:
    ScheduledRow(ScheduledMessage message, QPointer<Scheduled> store, QWidget *parent = nullptr);

    const ScheduledMessage &message() const { return _message; }
    // The same message again, its tries or time changed.
    void setMessage(ScheduledMessage message);
    bool failed() const { return _message.tries > 2; }
    QString whenText() const;
    // "Send now", "Change the time", "Cancel".
    void openMenu();
    void sendNow();
    void changeTime();
    void cancel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    void elide();
    void fill();

    ScheduledMessage _message;
    QPointer<Scheduled> _store;
    brisomar::AppIcon *_icon = nullptr;
    QLabel *_when = nullptr;
    QLabel *_text = nullptr;
};

// Over the composer: the target's scheduled messages in the store's order,
// rebuilt whenever the store changes; hidden without a target or messages.
class ScheduledStrip : public QWidget {
    Q_OBJECT
public:
    ScheduledStrip(QPointer<Scheduled> store, std::optional<ScheduleTarget> target, QWidget *parent = nullptr);

    void setTarget(std::optional<ScheduleTarget> target);
    QList<ScheduledRow *> rows() const;

private:
    void rebuild();

    QPointer<Scheduled> _store;
    std::optional<ScheduleTarget> _target;
    QVBoxLayout *_column = nullptr;
    QString _shown; // ids, times and tries of the rows shown
    bool _built = false;
};

} // namespace quorvel::chat_chrome
