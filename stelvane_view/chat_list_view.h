#pragma once

#include "stelvane_view/chat_rows.h"
#include "stelvane_view/element.h"
#include "stelvane_view/ready_ahead.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace stelvane::view {

class ChatSelection;

// What a chat's message list shows. Row 0 is the newest message, at the
// bottom; rows are built by index from item and laid out by the chat rows
// engine on the chat's height table (heights.named(chatKey)), so two lists
// on one chat share what was measured.
struct ChatListOptions {
    QString chatKey;
    std::shared_ptr<RowHeightCache> heights;
    // Identity of a row (a message key or id); invalid for rows without one
    // (a "Say hello." line, a loading row).
    std::function<QVariant(int)> rowKey;
    std::function<Element(int)> item;
    int count = 0;
    // Start, top, end, bottom; chat screens give an end of 38, the rail's width.
    Insets padding;
    double cacheExtent = 250; // pixels built beyond each edge of the view
    // The design's text-selection colour; invalid: the list's own.
    QColor selectionColour;
};

// The scrolling message list of every chat screen: always reversed, its
// position in pixels from the newest end (0) to maxPixels(). Rows built
// beyond the view are made ready ahead (ReadyAhead), a step a frame.
class ChatListView : public QAbstractScrollArea, private ChatRowsChildren, public ChatScrollPosition {
    Q_OBJECT
public:
    explicit ChatListView(QWidget *parent = nullptr);
    ~ChatListView() override;

    void setOptions(ChatListOptions options);
    const ChatListOptions &options() const { return _options; }

    // The extent that follows the last row: the padding on the far side of
    // the scroll axis (the top, for this reversed vertical list).
    static double afterOf(const Insets &padding) { return padding.top; }

    double pixels() const override { return _pixels; }
    double maxPixels() const;
    std::optional<std::pair<double, double>> range() const override;
    void jumpTo(double pixels) override;
    // Scrolls by delta pixels (positive: towards older rows), as the wheel does.
    void scrollBy(double delta);
    bool isScrolling() const { return _scrolling; }

    ChatRows &rows() { return *_rows; }
    const ChatRows &rows() const { return *_rows; }
    // The engine of the chat list inside a widget (the list itself or any
    // ancestor of it), or none.
    static ChatListView *under(QWidget *w);

    QWidget *rowWidget(int index) const;
    int builtCount() const { return int(_live.size()); }
    // Steps of work done ahead in rows out of sight.
    int readyAheadSteps() const { return _ahead.steps(); }
    // Where row index lies in the viewport, when it is built.
    std::optional<QRectF> rowRect(int index) const;

    // Colour of selected text in the rows.
    static QColor selectionColour(const QColor &tokenColour);
    // The text selection across the rows.
    ChatSelection &selection() const { return *_selection; }

    void relayout();

Q_SIGNALS:
    void pixelsChanged(double pixels);
    void metricsChanged();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Cell {
        Slot slot;
        int generation = -1;
    };
    std::optional<int> rowCount() const override;
    bool make(int index) override;
    double measure(int index, double crossExtent) override;
    void drop(int index) override;
    Cell *cellAt(int index);
    void place();
    std::vector<QWidget *> rowsNearestFirst() const; // built, by distance from the view

    ChatListOptions _options;
    std::shared_ptr<RowHeightCache> _ownCache;
    std::unique_ptr<ChatRows> _rows;
    double _pixels = 0;
    double _extent = 0;
    bool _laying = false;
    bool _configuring = false;
    bool _again = false;
    bool _scrolling = false;
    bool _afterQueued = false;
    int _generation = 0;
    std::unordered_map<int, Cell> _live;
    std::unordered_map<std::type_index, std::vector<Slot>> _pool;
    ChatSelection *_selection = nullptr;
    ReadyAheadRows _ahead{*viewport(), [this] { return rowsNearestFirst(); }};
};

Element chatListView(QString key, ChatListOptions options);

} // namespace stelvane::view
