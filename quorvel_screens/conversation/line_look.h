#pragma once

// The line look of a conversation, a chat-room transcript: each message a
// line of its time, its sender's name and its text, notices as "Host:"
// lines and days as "*** Today ***"; used under the bevelled retro chrome.

#include "brisomar/src/tokens/exact_lines.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/thread_timeline.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class Tokens;
}

namespace quorvel::conversation {

class MessageLine;

// A message the line look writes as other words (a card as one line): the
// words as they stand, and what stays beside the row while its signature
// does (what goes on looking the card's state up). With a card, the row is
// the sender's name over it instead of a line; the words are then what the
// row reads as.
struct RowLine {
    QString signature;
    std::function<QString()> text;
    std::function<QObject *(QWidget *row)> keep;
    std::function<QWidget *()> card;
};
using LineCard = std::function<std::optional<RowLine>(const Message &, const ThreadState &)>;

// A message line's state beyond its words: ink still hidden, the reactions,
// the edited or jumped-to mark, a row going up in its puff, and its presses.
struct LineState {
    bool hidden = false;
    bool chosen = false;
    bool faded = false;
    QStringList reactions;
    std::function<void()> onReveal;
    std::function<void()> onRetry;
    std::function<void()> onReactions;
    std::function<void()> onEdited;
    LinkOpenDeps links;
    // Makes the view of one of the message's parts (LineActs::part).
    std::function<QWidget *(const Attachment &, QWidget *row)> part;
};

// One row of the line look. Its "bubble" is the message's line.
class LineRow : public QWidget {
    Q_OBJECT
public:
    explicit LineRow(QWidget *parent = nullptr);
    // name: the line name of the message's writer; title: the thread's;
    // plate: the one the writer wears, put on by nameTag.
    // press: what a press on a notice line does; none: it does not press.
    void setRow(const TimelineRow &row, const QString &name, const QString &title, bool sealed,
                const QString &plate = {}, const LineNameTag &nameTag = {}, const std::optional<RowLine> &card = {},
                std::function<void()> press = {}, const LineState &live = {});
    MessageLine *line() const { return _line; }
    QStringList texts() const; // what the row's lines read, top first

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void keepBubble();
    QRect bubbleRect() const;
    // A notice's line: "Host: " in bold, then the words; a link when it presses.
    QLabel *leadLine(const QString &words, bool press);
    // Sets a lead line's pitch in pixels (0: the font's own).
    static void setLeadPitch(QLabel *l, int pitch);
    // The card of a message that stands as one, kept while its signature is.
    void keepCard(const TimelineRow &row, const std::optional<RowLine> &card);
    void styleCardName(const brisomar::Tokens &t);
    // The views of the message's parts under its line, made again only when
    // the parts or the look change (a playing voice message goes on).
    void keepParts(const TimelineRow &row, const LineState &live);
    TimelineRow _row;
    QList<QLabel *> _hosts; // above the line: day, notices
    MessageLine *_line = nullptr;
    QLabel *_cardName = nullptr; // "{name}:" over a card
    QWidget *_cardBox = nullptr;
    QString _cardFor;
    std::optional<QString> _cardText;
    QString _keptFor;
    QPointer<QObject> _kept;
    QList<QPointer<QWidget>> _parts; // each in its holder, under the line
    QString _partsFor;
};

// Others' names stand on the plates they wear when given a nameTag.
class LineRowPainter : public RowPainter {
public:
    explicit LineRowPainter(LineNameTag nameTag = {}, LineCard card = {}, NoticePress press = {}, LineActs acts = {})
        : _nameTag(std::move(nameTag)), _card(std::move(card)), _press(std::move(press)), _acts(std::move(acts)) {}
    stelvane::view::Element row(const TimelineRow &row, const ThreadState &state) override;

private:
    LineNameTag _nameTag;
    LineCard _card;
    NoticePress _press;
    LineActs _acts;
};

namespace line_look {
// "*** " and the day's words and " ***".
QString dayLine(const QDateTime &day);
// "Host: " and the words.
QString hostLine(const QString &words);

// How the app's own lines of a transcript read under w: italics at the line
// size for 15, a line every 1.35 of it (pitch, in pixels), in the host ink.
struct HostLook {
    QFont font;
    int pitch = 0;
    QColor ink;
};
std::optional<HostLook> hostLookOf(const QWidget *w);
} // namespace line_look

// A line the app writes into a transcript, in the host look, restyled with
// the look above it. A day line is centred, 6 above and 4 below; any other
// stands at the start, 8 at its ends and 2 above and below.
class HostLineText : public brisomar::ExactLinesText {
    Q_OBJECT
public:
    HostLineText(const QString &words, bool centred, QWidget *parent = nullptr);
    void restyle();

protected:
    bool event(QEvent *e) override;
};

} // namespace quorvel::conversation
