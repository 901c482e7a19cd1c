#pragma once

// Small controls of the hosting screens: the ink button, the figure chip and
// a box that wraps its children into lines.

#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/animation.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>

class QBoxLayout;
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::relay_host {

// Children side by side from the start edge, wrapped into lines.
class HostWrap : public QWidget {
    Q_OBJECT
public:
    HostWrap(std::vector<QWidget *> children, int gap, int lineGap, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    std::vector<QWidget *> _children;
    int _gap, _lineGap;
};

// A pressable with a label and an optional icon: solid ink, or subtle on
// paper with a hairline. Without a handler it is disabled.
class InkButton : public kit::Restyled<brisomar::BrisomarPressable> {
    Q_OBJECT
public:
    InkButton(const QString &label, std::function<void()> onTap, std::optional<stelvane::icons::LucideIcon> icon = std::nullopt,
              bool subtle = false, QWidget *parent = nullptr);
    QString label() const { return _label; }
    bool subtle() const { return _subtle; }
    bool disabled() const { return !_enabled; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void paintButton(QPainter &p, const QRectF &box, const brisomar::PressState &state) const;
    // To 0.45 disabled, 0.8 pressed, else 1, over the look's fast duration.
    void fadeTo(const brisomar::PressState &state);
    QString _label;
    std::optional<stelvane::icons::LucideIcon> _icon;
    bool _subtle;
    bool _enabled;
    stelvane::view::AnimationController *_fade;
};

// An icon, a label, a value and, with a fill, a short bar filled that far.
class KindChip : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    KindChip(const stelvane::icons::LucideIcon &icon, const QString &label, const QString &value,
             std::optional<double> fill = std::nullopt, QWidget *parent = nullptr);
    const stelvane::icons::LucideIcon &icon() const { return _icon; }
    QString value() const { return _value; }
    std::optional<double> fill() const { return _fill; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    stelvane::icons::LucideIcon _icon;
    QString _label, _value;
    std::optional<double> _fill;
};

// Lets a screen's replaced page go: out of the tree at once, so nothing finds
// its parts before it is deleted, then deleted later.
void retirePage(QPointer<QWidget> &page);

// Puts a screen's new page into its column. Its parts take their fonts when
// they are first shown, after the page's layouts were first worked out; once
// shown, the page's layouts are worked out again from the styled parts, so
// no part keeps the height it had unstyled.
void placePage(QBoxLayout *column, QWidget *page);

} // namespace quorvel::relay_host
