#pragma once

// Text selection across the rows of a chat list, with the mouse: a drag
// from words in one row to words in another selects everything between,
// the copy key copies it. The selection is held by row identity (the list's
// rowKey), so a row recycled for another message shows none of it and a
// selected row that comes back into view shows its part again. No handles
// and no toolbar.

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

class QWidget;
class QMouseEvent;

namespace stelvane::view {

class ChatListView;

// Words inside a chat row that the list's selection reaches. Offsets count
// in the shown text.
class SelectableWords {
public:
    virtual ~SelectableWords() = default;
    virtual QString selectableText() const = 0;
    // The offset nearest a point in the widget's own coordinates, clamped
    // to the text (a point above the words is 0, below them the end).
    virtual int selectableOffsetAt(QPointF at) const = 0;
    // Shows [from, to) selected in colour; from == to shows none.
    virtual void showSelection(int from, int to, const QColor &colour) = 0;
};

class ChatSelection : public QObject {
    Q_OBJECT
public:
    explicit ChatSelection(ChatListView &list);
    ~ChatSelection() override;

    // The selection around a list's rows (every chat list has one).
    static ChatSelection *of(const ChatListView *list);

    bool hasSelection() const;
    // The selected words, oldest row first, rows joined by line breaks.
    QString selectedText() const;
    // Puts the selected words on the clipboard; false when none are selected.
    bool copy();
    void clear();
    // Shows the selection again on the rows in view (after rows were built
    // or recycled).
    void reshow();

    // The colour of selected words: the design's token colour or, invalid,
    // the list's fallback.
    void setTokenColour(const QColor &colour);
    QColor colour() const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct End {
        QVariant row; // the row's key
        int index = 0; // the row's index when the end was set
        int piece = 0; // which words of the row, in reading order
        int offset = 0;
    };
    struct Words {
        SelectableWords *words = nullptr;
        QWidget *widget = nullptr;
    };
    std::vector<Words> wordsOf(QWidget *row) const;
    std::optional<End> endAt(const QPoint &globalPos) const;
    std::optional<int> indexOf(const End &end) const;
    // Whether a is older than (above) b.
    bool before(const End &a, int aIndex, const End &b, int bIndex) const;
    std::pair<int, int> rangeIn(int index, int piece, int length) const;
    void remember();
    bool press(QMouseEvent *e);
    bool move(QMouseEvent *e);
    bool release(QMouseEvent *e);
    bool ownsEvent(QObject *watched) const;

    QPointer<ChatListView> _list;
    QColor _token;
    std::optional<End> _anchor;
    std::optional<End> _focus;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
    // The words of selected rows as last seen, for rows no longer built.
    std::map<QString, std::vector<QString>> _seen;
    std::vector<QPointer<QWidget>> _shown; // words showing a selection now
};

} // namespace stelvane::view
