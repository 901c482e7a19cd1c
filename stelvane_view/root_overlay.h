#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace stelvane::view {

class RootOverlay;

// One layer of the root overlay: it always covers the whole window, and
// catches pointers only on its visible child widgets (its panels), or on all
// of it when it catchesAll (a modal scrim). Elsewhere presses go through to
// the page below. Place panels inside it with setGeometry.
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    explicit OverlayEntry(QWidget *parent = nullptr);
    ~OverlayEntry() override;

    void setCatchesAll(bool all);
    bool catchesAll() const { return _all; }
    // Where the entry takes pointers, in the overlay's coordinates.
    QRegion hitRegion() const;
    RootOverlay *overlay() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool _all = false;
};

// The window's overlay, above every page of the window and inside it (no
// top-level popups, which would swallow the press outside). Entries shown
// later are above entries shown before.
class RootOverlay : public QWidget {
    Q_OBJECT
public:
    // The overlay of w's window, made on first use.
    static RootOverlay *of(QWidget *w);
    // The overlay of w's window, or none.
    static RootOverlay *find(const QWidget *w);

    // Adds entry (taking it) or moves it above every other entry, shown.
    void show(OverlayEntry *entry);
    // Hides entry and keeps it for a later show.
    void hide(OverlayEntry *entry);
    // Hides and deletes entry.
    void remove(OverlayEntry *entry);

    std::vector<OverlayEntry *> entries() const; // bottom to top

    // Recomputes where the overlay catches pointers (done on every change
    // of an entry's panels on the next turn of the event loop).
    void updateHits();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    explicit RootOverlay(QWidget *window);
    friend class OverlayEntry;
    void scheduleHits();
    bool _hitsPending = false;
};

} // namespace stelvane::view
