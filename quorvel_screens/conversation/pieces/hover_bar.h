#pragma once

// The hover bar: a small floating row of quick actions beside a message
// while the mouse rests on it (500 ms), gone 120 ms after the mouse left
// both the message and the bar. Touch and pens never show it.

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace stelvane {
class Timer;
}

namespace quorvel::conversation {

struct HoverBarSettings {
    std::function<void()> onMore; // required
    QStringList quick = {};
    std::function<void(const QString &emoji)> onReact = {}; // the emoji only when set
    std::function<void()> onReply = {};
    std::function<void()> onReplyInThread = {};
    std::function<void()> onEdit = {};
    bool enabled = true;
    bool mine = false; // the user's own message: the bar sits at its top left
    // The bubble's box in the wrapped child's coordinates; the child's when not given.
    std::function<QRect()> bubble = {};
};

namespace hover_bar {
// The bar's width for a number of buttons: × 1.75rem + one step + 2.
double barWidth(int buttons, double rem, double step);
// The painted paper's size of a card, the shadow's room around it left out.
QSizeF paperOf(const QWidget *card);
// Where the bar goes: at the bubble's top corner facing the list's middle,
// centred on its top edge, overlapping it by three steps; outward when it
// fits inside the row less two steps, else inward over the bubble.
QRectF place(const QRectF &bubble, const QRectF &row, QSizeF bar, bool mine, bool rtl, double step);
// The vertical shift that keeps the bar inside the visible area.
double keepInView(double anchorTop, double barHeight, std::optional<QRectF> area, double margin);
// The floating card with the settings' buttons, hidden, in parent; each
// button runs first, then its action. look: whose theme and scale it takes.
QWidget *makeCard(QWidget *parent, const QWidget *look, const HoverBarSettings &settings,
                  std::function<void()> first);
} // namespace hover_bar

class MessageHoverBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int showMs = 500;
    static constexpr int hideMs = 120;

    // overlay: where the bar floats (the window when none).
    MessageHoverBar(QWidget *child, HoverBarSettings settings, QWidget *overlay = nullptr, QWidget *parent = nullptr);
    ~MessageHoverBar() override;

    QWidget *child() const { return _child; }
    QWidget *bar() const { return _bar; }
    bool barShown() const;
    // The buttons' labels, in order.
    QStringList buttonLabels() const;
    void setSettings(HoverBarSettings settings);
    void hideBar();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void entered();
    void left();
    void showBar();
    void buildBar();
    void makeTimers();
    void follow();
    QWidget *overlay() const;

    QPointer<QWidget> _child;
    HoverBarSettings _settings;
    QPointer<QWidget> _overlay;
    QPointer<QWidget> _bar;
    QPointer<QAbstractScrollArea> _list;
    stelvane::Timer *_showTimer = nullptr;
    stelvane::Timer *_hideTimer = nullptr;
    bool _overChild = false;
    bool _overBar = false;
};

// The message under the pointer, as a list's hover layer sees it: its key,
// its bubble in the viewport's coordinates and what its bar offers.
struct HoverSpot {
    QString key;
    QRect bubble;
    HoverBarSettings settings;
};

// One hover bar for a whole list, floating over its viewport: it shows for
// the message the mouse rested on for 500 ms, goes 120 ms after the mouse
// left that message and the bar, and follows the bubble while the list
// scrolls. Touch and pens never show it.
class HoverLayer : public QObject {
    Q_OBJECT
public:
    struct Deps {
        // The message at a point of the viewport; none between messages.
        std::function<std::optional<HoverSpot>(QPoint)> spotAt;
        // A message's bubble now, in the viewport's coordinates; none once it is gone.
        std::function<std::optional<QRect>(const QString &key)> bubbleOf;
    };
    // overlay: the widget the bar floats in, over the list.
    HoverLayer(QAbstractScrollArea *list, QWidget *overlay, Deps deps);
    ~HoverLayer() override;

    bool barShown() const;
    QWidget *bar() const { return _bar; }
    // The message the bar shows for, or waits to show for.
    const QString &key() const { return _key; }
    QStringList buttonLabels() const;
    // Places the bar on its bubble again (after a scroll or a new layout);
    // hides it when the message is gone.
    void follow();
    void hideBar();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void pointerAt(QPoint at);
    void pointerOff();
    void showBar();
    void makeCard();
    void makeTimers();

    QPointer<QAbstractScrollArea> _list;
    QPointer<QWidget> _overlay;
    Deps _deps;
    QPointer<QWidget> _bar;
    std::optional<HoverSpot> _waiting; // resting on it, not shown yet
    QString _key;
    HoverBarSettings _shown; // the settings the bar was made with
    bool _mine = false;
    bool _overBar = false;
    stelvane::Timer *_showTimer = nullptr;
    stelvane::Timer *_hideTimer = nullptr;
};

} // namespace quorvel::conversation
