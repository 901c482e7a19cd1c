#pragma once

// Small pieces the people screens share: a label styled from the theme, a
// pressable row, and the round icon button.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace brisomar {
class BrisomarPressable;
struct PressState;
} // namespace brisomar
namespace stelvane::view {
class AnimationController;
class Route;
} // namespace stelvane::view

namespace quorvel::people_parts {

using PeopleText = kit::ThemeText;
using kit::PressRow;
using kit::RoundButton;

// A pill-shaped button: filled with "app-ink" and labelled in "app-paper"
// (primary), or outlined in "app-rule"; half opacity and not pressable
// without an action, 0.8 while pressed.
class PillButton : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    PillButton(QString label, std::function<void()> action, bool primary = true,
               std::optional<stelvane::icons::LucideIcon> icon = std::nullopt, double heightRem = 2.5,
               QWidget *parent = nullptr);
    void setAction(std::function<void()> action);
    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    const std::optional<stelvane::icons::LucideIcon> &icon() const { return _icon; }
    bool enabled() const { return bool(_action); }
    brisomar::BrisomarPressable *pressable() const { return _press; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // One of the invite sheet's ways: an outlined pill on "app-paper" that
    // fills with "app-paper-3" while pressed or active, a 15 icon and a
    // medium label in "app-ink"; under the retro chrome a button bevel,
    // pressed while pressed or active.
    void setWayLook(bool active);
    bool wayLook() const { return _way; }
    bool active() const { return _active; }
    // The way's fill and ink in a press state (the bevel's face under the chrome).
    std::pair<QColor, QColor> wayInks(bool pressed) const;
    // Off, a primary pill is filled with the pale "app-paper-3" and written
    // in "app-ink-3" instead of the ink at half opacity.
    void setPaleWhenOff(bool pale);
    // The opacity drawn now: 0.8 while pressed, reached over 120 ms.
    double pressFade() const;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void paintWay(QPainter &p, const QRectF &r, const brisomar::PressState &s);

    QString _label;
    std::function<void()> _action;
    bool _primary;
    bool _way = false;
    bool _active = false;
    bool _paleOff = false;
    stelvane::view::AnimationController *_fade = nullptr;
    double _fadeFrom = 1;
    double _fadeTo = 1;
    std::optional<stelvane::icons::LucideIcon> _icon;
    double _heightRem;
    brisomar::BrisomarPressable *_press = nullptr;
};

// A filter chip: a pill in "app-ink" while chosen, "app-paper-3" while
// pressed or hovered and "app-paper-2" otherwise (moving over 140 ms), its
// small semibold label in "app-paper" when chosen, else "app-ink"; a 15 icon
// in the label's ink, or a mark widget of 16 in its place. Under the
// bevelled chrome a retro button, pressed while chosen, its label bold when
// chosen. A light haptic on press.
class FilterChip : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr int kMoveMs = 140;
    FilterChip(QString label, std::function<void()> action, bool chosen,
               std::optional<stelvane::icons::LucideIcon> icon = std::nullopt, QWidget *mark = nullptr,
               QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    bool chosen() const { return _chosen; }
    brisomar::BrisomarPressable *pressable() const { return _press; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The pill's fill now (the bevel's face under the chrome).
    QColor fillNow() const;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void placeMark();
    QColor fillFor(bool down) const;
    void paintChip(QPainter &p, const QRectF &r, const brisomar::PressState &s);
    QRectF markBox(const QRectF &r) const;

    QString _label;
    std::function<void()> _action;
    bool _chosen;
    std::optional<stelvane::icons::LucideIcon> _icon;
    QPointer<QWidget> _mark;
    brisomar::BrisomarPressable *_press = nullptr;
    stelvane::view::AnimationController *_move = nullptr;
    QColor _from;
    QColor _to;
};

// A see-through page over the root navigator: the sheet scrim and a card
// at the bottom centre, at most 30 rem wide, with extra-large corners and a
// small gap from the sides and the bottom. A tap on the scrim, Escape or the
// back gesture closes it.
// Rows that shrink to their content, up to the room the card leaves.
class FittedScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // As high as the rows at its width, so a card grows with them. Not a
    // height for width, which a column could not squeeze: when the card
    // reaches the window's height, the rows give up the room and scroll.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 80}; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    // The rows grew or shrank (a text size turned): the card follows them.
    bool eventFilter(QObject *watched, QEvent *e) override;
};

class DrawerPage : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit DrawerPage(QWidget *content, QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    QWidget *content() const { return _content; }
    // The card is at most this wide (a design length, "30rem" unless set).
    void setMostWidth(const QString &length);
    void dismiss();
    // Pushes it on the root navigator above context (240 ms in, 180 out).
    // Slides in over `inMs` (240 ms unless given) and out over 180 ms.
    static stelvane::view::Route *push(QWidget *context, DrawerPage *page, int inMs = 240);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    QWidget *_card = nullptr;
    QWidget *_content = nullptr;
    QString _mostWidth = QStringLiteral("30rem");
};

// The translated words.
QString t(const char *text);
QString tf(const char *text, const QString &name);

} // namespace quorvel::people_parts
