#pragma once

// Threads of replies kept out of a chat's timeline: the card under a
// message with replies, the frame of a thread shown as a side pane, a
// conversation beside its open thread, the reply count rule, and the rules
// they follow (the age of the newest reply, which replies start a group).

#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quorvel::kit {
class ThemeText;
}

namespace quorvel::conversation {

// Where a thread opens: a side pane of the shell, inside the conversation's
// own pane next to the messages, or a page of its own.
enum class ThreadPlace { aside, beside, page };

namespace thread_aside {
// "now" under a minute (or in the future), then "5m", "3h", "6d", and from
// seven days the day heading of the time.
QString ago(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());
// "1 reply", "2 replies".
QString countText(int replies);
// The count rule's words: "No replies yet" for none.
QString ruleText(int replies);
// The newest reply's words on one line: line breaks become spaces, trimmed.
QString oneLine(const QString &text);
// The thread pane's width beside the conversation, or none when the width
// leaves room for the thread pane alone (under 600).
std::optional<int> paneWidthBeside(int available);
// Whether a reply starts a group: the first, another author than the one
// before, or more than 5 minutes after it.
bool startsGroup(const HangoutMessage *previous, const HangoutMessage &reply);
// Each reply's head flag, in order.
std::vector<bool> heads(const std::vector<HangoutMessage> &replies);
} // namespace thread_aside

struct ThreadLineInputs {
    int replyCount = 0;
    QString newestWho;
    QString newestWords;
    QDateTime newestAt;
    // The newest replier's face at a size; none: no face.
    std::function<QWidget *(double size)> faceOf = {};
    std::function<void()> onOpen = {};
    double indent = 0;
    bool isOpen = false;
    bool mine = false; // stands at the end side
};

// The thread card under a message that has replies: one press target.
class ThreadLine : public QWidget {
    Q_OBJECT
public:
    explicit ThreadLine(ThreadLineInputs inputs, QWidget *parent = nullptr);
    const ThreadLineInputs &inputs() const { return _in; }
    // The box the card draws (its pressable part), in this widget.
    QRect card() const;
    void open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    void place();
    ThreadLineInputs _in;
    QWidget *_box = nullptr;
    kit::ThemeText *_count = nullptr;
    kit::ThemeText *_age = nullptr;
    kit::ThemeText *_who = nullptr;
    kit::ThemeText *_words = nullptr;
    QWidget *_face = nullptr;
    QHBoxLayout *_bottom = nullptr;
    int _faceSide = 0; // the face's size it was made at
    QWidget *_mark = nullptr;
    bool _pressed = false;
};

// The frame of a thread in a side pane: the title bar with "Thread", the
// title and a close button, a rule, then the thread's view.
class ThreadAside : public QWidget {
    Q_OBJECT
public:
    ThreadAside(QString title, std::function<void()> onClose, QWidget *body, QWidget *parent = nullptr);
    // Another side pane in the same frame: its heading, icon and close label.
    struct Heading {
        QString text;
        const stelvane::icons::LucideIcon *icon = nullptr;
        QString closeLabel;
    };
    ThreadAside(Heading heading, QString title, std::function<void()> onClose, QWidget *body, QWidget *parent = nullptr);
    QWidget *body() const { return _body; }
    QString title() const { return _title; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void restyle();
    QString _title;
    std::function<void()> _onClose;
    QWidget *_body;
    QWidget *_bar = nullptr;
};

// A conversation with its open thread beside it; under 600 wide the thread
// alone, in the conversation's place.
class BesideThread : public QWidget {
    Q_OBJECT
public:
    BesideThread(QWidget *conversation, QWidget *thread, QWidget *parent = nullptr);
    QWidget *conversation() const { return _conversation; }
    QWidget *thread() const { return _thread; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void place();
    QPointer<QWidget> _conversation;
    QPointer<QWidget> _thread;
};

// "No replies yet", "1 reply", "3 replies", then a hairline to the end.
class ThreadCount : public QWidget {
    Q_OBJECT
public:
    explicit ThreadCount(int replies, QWidget *parent = nullptr);
    QString text() const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    kit::ThemeText *_label;
};

// The scrolling list of a thread: the root at the top, the newest line at
// the foot, a short thread standing at the top of its space. It stays at the
// newest end while the reader is there, and starts there.
class ThreadList : public QScrollArea {
    Q_OBJECT
public:
    explicit ThreadList(QMargins padding = {}, QWidget *parent = nullptr);
    // Replaces the lines, from the top; the old ones are deleted.
    void setLines(const QList<QWidget *> &lines);
    QList<QWidget *> lines() const;
    // Whether the newest end is in view.
    bool atFoot() const;
    // Brings the newest end into view and keeps it there.
    void follow();

private:
    QWidget *_inner;
    QVBoxLayout *_column;
    bool _follow = true;
};

} // namespace quorvel::conversation
