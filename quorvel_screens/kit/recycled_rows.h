#pragma once

#include "quorvel_screens/kit/settings_rows.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractScrollArea;

namespace quorvel::kit {

// A long column of rows inside a scroll area further up (a settings page's
// scroll frame): only the rows in the scroll area's view, and overscan
// pixels beyond each edge, are placed and shown. A row made once is kept by
// its key while the list lives, so a new set of items (a search keystroke)
// finds its rows again instead of making them; a row must therefore not
// change for its key (forget() drops one that did). Keys are asked for
// again while the items stand (only a small hash of each is kept), so
// keyOf must answer the same until the next setItems. Heights are measured
// once a row shows and remembered by key; rows not measured yet count
// estimate. Hairline rules between rows, as a pane section draws them; the
// whole column counts as one row of its section. The row holding the focus
// stays shown while it scrolls out of view.
class RecycledRows : public QWidget, public PaneRow {
    Q_OBJECT
public:
    struct Items {
        int count = 0;
        std::function<QString(int)> keyOf;
        std::function<QWidget *(int)> make;
    };
    explicit RecycledRows(QWidget *parent = nullptr);

    void setItems(Items items);
    int count() const { return _items.count; }
    void setEstimate(int px) { _estimate = px; }
    void setOverscan(int px) { _overscan = px; }
    // Without rules the rows stand edge to edge (a chat's column).
    void setRules(bool on) { _rules = on; }
    // Rows measured above the view keep the view's rows where they were on
    // screen (a column read from its foot up).
    void setHoldsView(bool on) { _holdsView = on; }
    // A column read from its foot: no row is made before the view first
    // stands at the foot, so opening makes no rows at the head.
    void setStartsAtEnd(bool on) { _startsAtEnd = on; }
    // Made rows out of view beyond this many are let go, the longest unseen
    // first (their heights are remembered); 0: all are kept.
    void setKeepMost(int rows) { _keepMost = rows; }
    // A made row by key, shown or not; none before it was made.
    QWidget *rowOf(const QString &key) const { return _made.value(key); }
    // The index of the item of that key; -1 when none has it.
    int indexOf(const QString &key) const;
    // The keys of the rows made now, shown or not.
    QStringList madeKeys() const { return _made.keys(); }
    // The rows placed now, in order.
    QList<QWidget *> shownRows() const;
    int madeCount() const { return int(_made.size()); }
    void forget(const QString &key);
    // Top of item index in this widget (estimated for rows not measured).
    int topOf(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void findArea();
    void place();
    void placeSoon();
    void computeTops();
    int heightOf(int index) const;
    void letGo();
    // Whether rows may be made: not before a column read from its foot
    // first stands there.
    bool atEndOnce(int viewHeight);
    void holdView(int anchor, int anchorTop);

    void measuredAgain();

    Items _items;
    std::vector<uint> _hashes; // of each item's key
    std::vector<int> _heights; // each item's measured height, -1 when not measured
    QHash<QString, QWidget *> _made;
    QHash<QString, int> _measured; // at _measuredWidth
    QSet<QString> _stale;          // shown rows that asked to be measured again
    int _measuredWidth = -1;
    std::vector<int> _tops; // count + 1 entries
    std::vector<QPointer<QWidget>> _shown;
    QPointer<QAbstractScrollArea> _area;
    int _estimate = 56;
    int _overscan = 240;
    bool _rules = true;
    bool _holdsView = false;
    bool _startsAtEnd = false;
    bool _reachedEnd = false;
    int _keepMost = 0;
    quint64 _turn = 0;
    QHash<QString, quint64> _seen; // the turn a made row was last shown
    bool _placing = false;
    bool _soon = false;
};

} // namespace quorvel::kit
