#pragma once

// The bars a chat with tasks draws around its messages: the filter chips over
// them, and over the composer the busy line (with its stop button) and the
// pick chips. Each follows its network and hides while it has nothing to show.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace stelvane {
class Timer;
}

namespace quorvel {
class InboxNetwork;
}

namespace quorvel::effects {
class BusyLine;
}

namespace quorvel::inbox_screens {

class InboxText;

// A round-ended chip with one line of plain text; chosen ones are washed.
class InboxPill : public QAbstractButton {
    Q_OBJECT
public:
    InboxPill(const QString &text, bool chosen, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool chosen() const { return _chosen; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool _chosen;
};

// "All", "Needs you 2", ...: the chat's filters; a tap picks one.
class InboxFilterRow : public QWidget {
    Q_OBJECT
public:
    InboxFilterRow(InboxNetwork *network, QString chatId, QWidget *parent = nullptr);
    QList<InboxPill *> pills() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void refresh();
    QPointer<InboxNetwork> _network;
    QString _chatId;
    QScrollArea *_scroll = nullptr;
    QWidget *_strip = nullptr;
    QHBoxLayout *_row = nullptr;
    QString _signature;
};

// The busy line and the picks of a chat, or of one of its threads.
class InboxTaskFoot : public QWidget {
    Q_OBJECT
public:
    InboxTaskFoot(InboxNetwork *network, QString chatId, std::optional<QString> thread, QWidget *parent = nullptr);
    QList<InboxPill *> picks() const;
    QString busyWords() const;
    // The busy line's "Stop", while the work can be stopped.
    QWidget *stop() const;

private:
    void refresh();
    void choose(int pick);
    QPointer<InboxNetwork> _network;
    QString _chatId;
    std::optional<QString> _thread;
    QWidget *_busy = nullptr;
    QPointer<effects::BusyLine> _line;
    QString _lineKind; // busy or not, and whether it stops
    QString _busyText;
    QWidget *_pickRow = nullptr;
    QHBoxLayout *_picks = nullptr;
    stelvane::Timer *_again = nullptr;
    QString _signature;
};

} // namespace quorvel::inbox_screens
