#pragma once

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/chat_chrome/schedule_times.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quorvel::chat_chrome {

// A pill of the time page's day choice.
class ScheduleChip : public QAbstractButton {
    Q_OBJECT
public:
    ScheduleChip(const QString &text, QWidget *parent = nullptr);
    void setChosen(bool chosen);
    bool chosen() const { return _chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _chosen = false;
};

// The "Pick a time" page: a day among the next eight, the hour and the
// minutes by steppers, and "Schedule" while the time lies ahead. done runs
// once: with the time, or with none when the page is left (Escape, back).
class ScheduleTimePage : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QDateTime>)>;
    ScheduleTimePage(std::optional<QDateTime> from, Done done, QWidget *parent = nullptr);

    const ScheduleTime &state() const { return _state; }
    void leave();
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void build();
    void applyTokens(const brisomar::Tokens &t) override;
    void finish(std::optional<QDateTime> at);

    ScheduleTime _state;
    Done _done;
    QWidget *_body = nullptr;
    std::vector<QPointer<ScheduleChip>> _days;
    QPointer<QLabel> _hour, _minute, _status, _note;
    QPointer<QWidget> _confirm;
    std::vector<QPointer<QLabel>> _headings;
};

} // namespace quorvel::chat_chrome
