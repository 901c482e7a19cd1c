#pragma once

#include "brisomar/src/components/anchored_layer.h"
#include "brisomar/src/components/panel_glass.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace brisomar {

enum class PopoverOpenOn { press, hover };
QString toString(PopoverOpenOn v); // "PopoverOpenOn.press"

class BrisomarPopover;

// The popover's panel: the content in the panel text style, padded, on
// arrow glass (painted around it by the layer's chrome); holds focus while
// open and closes on Escape.
class BrisomarPopoverPanel : public QWidget {
    Q_OBJECT
public:
    BrisomarPopoverPanel(BrisomarPopover *popover, QWidget *parent);
    void setContent(QWidget *content, QMarginsF padding);
    QWidget *content() const { return _content; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void restyle();
    QPointer<BrisomarPopover> _popover;
    QPointer<QWidget> _content;
};

// A panel of free content next to its trigger, on frosted glass with an
// arrow pointing at the trigger. Controlled when an open value is given
// (then it shows exactly that and only asks through onOpenChange);
// otherwise it keeps its own open state.
class BrisomarPopover : public QWidget {
    Q_OBJECT
public:
    using TriggerBuilder = std::function<QWidget *(const BrisomarTrigger &)>;
    using ContentBuilder = std::function<QWidget *(QWidget *parent)>;

    BrisomarPopover(TriggerBuilder trigger, ContentBuilder content, QWidget *parent = nullptr);
    ~BrisomarPopover() override;

    void setPlacement(Placement placement);
    void setOpen(std::optional<bool> open);
    void setOnOpenChange(std::function<void(bool)> fn) { _onOpenChange = std::move(fn); }
    void setOpenOn(PopoverOpenOn on) { _openOn = on; }
    PopoverOpenOn openOn() const { return _openOn; }
    void setLabel(const QString &label);
    void setMinWidth(std::optional<double> w);
    void setMaxWidth(std::optional<double> w);
    void setPadding(QMarginsF padding) { _padding = padding; }

    bool isOpen() const;
    // Asks for an open state: nothing when it is the current one; an
    // uncontrolled popover takes it; onOpenChange hears it.
    void requestOpen(bool open);
    // Closes and gives focus back to the trigger (Escape).
    void dismiss();

    QWidget *trigger() const { return _trigger; }
    BrisomarAnchoredLayer *layer() const { return _layer; }
    BrisomarPopoverPanel *panel() const;
    QString panelId() const;
    QString label() const { return _label; }
    PanelConstraints constraints() const;

    // Hover mode: the panel holds the popover open while the pointer is on it.
    void holdOpen();
    void hideSoon();

private:
    void apply();
    void paintChrome(QPainter &p, const QRectF &body);

    TriggerBuilder _triggerBuilder;
    ContentBuilder _contentBuilder;
    BrisomarAnchoredLayer *_layer;
    QPointer<QWidget> _trigger;
    std::optional<bool> _controlled;
    bool _own = false;
    std::function<void(bool)> _onOpenChange;
    PopoverOpenOn _openOn = PopoverOpenOn::press;
    QString _label;
    std::optional<double> _minWidth, _maxWidth;
    QMarginsF _padding{12, 12, 12, 12};
    stelvane::Timer *_hideTimer = nullptr;
    GlassBackdropCache _backdrop;
    std::weak_ptr<const Tokens> _backdropTokens; // the look the backdrop was blurred in
};

} // namespace brisomar
