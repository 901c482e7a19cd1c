#pragma once

// One message as a line of a chat log, the compact layout of the retro
// look: the sender's name in bold and a colon, the text run on after it,
// small grey notes (edited, time or status) at its end, then a pill that
// counts the reactions. Own lines carry a bar on their start edge; a failed
// line is tinted and shows its status between asterisks; a hidden
// invisible-ink line shows blocks until tapped.

#include "quorvel_screens/conversation/pieces/linked_text.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextCharFormat>
#include <QWidget>

#include <functional>
#include <vector>
#include <optional>

namespace quorvel::conversation {

namespace message_line {
// The trimmed name whole under 17 user-perceived characters, else its
// first 15 and "…".
QString lineName(const QString &name);
// A hidden text's blocks: one "▒" per user-perceived character, 3 to 48.
QString hiddenBlocks(const QString &text);
// The notes after the text: " (edited)" and, unless failed, two spaces and
// the status with no-break spaces.
QString trailingNotes(const std::optional<QString> &edited, const std::optional<QString> &status, bool failed);
// The line under a failed message: "*** " + status + " ***".
QString failedLine(const QString &status);
// The reactions pill, one emoji per reaction: the first four distinct ones,
// then the total when some repeat; read as "3 reactions: ❤️ 👍".
struct ReactionPill {
    QString shown;
    QString label;
    bool operator==(const ReactionPill &) const = default;
};
std::optional<ReactionPill> reactionPill(const QStringList &reactions);
// The format ranges of the words from..from+length in `format`, with each
// hex figure in them ("0x" and hex digits, as a word of its own) drawn as
// typed: without the font's contextual forms, which turn the "x" of
// "0x3C44" into a times sign.
QList<QTextLayout::FormatRange> wordRanges(const QString &text, int from, int length, const QTextCharFormat &format);
} // namespace message_line

// Makes a name on the plate it names in a font and colour; nothing when it
// makes none (the name is then drawn in bold).
using LineNameTag = std::function<QWidget *(const QString &name, const QString &plate, const QFont &font, const QColor &ink)>;

struct MessageLineFields {
    QString name;
    std::optional<QColor> nameColor = {}; // none: the ink
    bool mine = false;
    QString text;
    bool italic = false;
    bool hidden = false;
    std::function<void()> onReveal = {};
    std::optional<QString> status = {};
    bool failed = false;
    std::function<void()> onRetry = {};
    QStringList reactions = {};
    std::function<void()> onReactions = {};
    std::optional<QString> edited = {};
    std::function<void()> onEdited = {};
    bool chosen = false;
    bool faded = false;
    std::function<void(QRect)> onMenu = {}; // the line's box in its window
    // The plate the writer wears, and what puts the name on it: the line
    // then starts with the plated name instead of the bold one.
    QString plate = {};
    LineNameTag nameTag = {};
    // Mentions in the words (offsets into text), drawn in their format; a
    // tap on one gives its id and the words it covers.
    struct Mention {
        int offset = 0;
        int length = 0;
        QString id;
    };
    std::vector<Mention> mentions = {};
    QTextCharFormat mentionFormat = {};
    std::function<void(const QString &id, const QString &words)> onMention = {};
    // A tap on the speaker's name; none: the name is plain.
    std::function<void()> onName = {};
    // How a tapped link in the words opens; none: links are drawn, not opened.
    LinkOpenDeps links = {};
};

class MessageLine : public QWidget {
    Q_OBJECT
public:
    explicit MessageLine(MessageLineFields fields, QWidget *parent = nullptr);
    // A plain line: the time as its status.
    MessageLine(QString name, QDateTime at, QString text, bool mine, QWidget *parent = nullptr);
    ~MessageLine() override;

    void setFields(MessageLineFields fields);
    const MessageLineFields &fields() const { return _f; }
    // What the first element reads (name, colon, the words with their markup
    // characters left out or the blocks, notes).
    QString shownText() const;
    // The words' spoilers uncovered so far (by their number in the text).
    const QSet<int> &revealed() const { return _revealed; }
    QRect pillRect() const;
    // What a click at a point of the line would press in its words.
    enum class Target { none, link, mention, spoiler };
    Target targetAt(QPointF at) const;
    // The plated name at the line's start; none when the name is in bold.
    QWidget *namePlate() const { return _tag; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;
    double layLines(Layout &l, double inner, bool rtl) const;
    QFont sized(double size, bool bold = false) const;
    QColor inkOfLine() const;
    // Makes the plated name again when the name, the plate or the look
    // changed, and places it.
    void syncTag();
    void placeTag();
    // The offset into the laid-out first element under a point, or -1.
    int cursorAt(const Layout &l, QPointF at) const;
    // The piece of the words at an offset of the laid-out first element.
    const ShownPiece *wordsPieceAt(const Layout &l, int cursor) const;
    void readAloud();
    void pointAt(QPointF at);

    MessageLineFields _f;
    // The words as read (their markup, links, mentions and spoilers).
    ShownReading _read;
    QSet<int> _revealed;
    QPointer<QWidget> _tag;
    QString _tagKey;
};

} // namespace quorvel::conversation
