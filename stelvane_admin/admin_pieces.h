#pragma once

// The console's small pieces: caption and figure styles, the tag chip, the
// square icon disc, a label for assistive technology, the console's button
// and its note. Stateless; sizes and colours come from the tokens above.

#include "brisomar/src/tokens/text_style.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_view/text.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QEvent;

namespace brisomar {
class BrisomarFocusRing;
class BrisomarPressable;
class Tokens;
struct PressState;
}

namespace stelvane::admin {

using stelvane::icons::LucideIcon;

// Whether e asks a token reader to read its tokens again.
bool isRestyleEvent(const QEvent *e);

// Small monospaced capitals (callers upper-case the text).
// One of the console's fixed colours as ink on the ground of these tokens:
// as it is on the console's dark ground; darkened on a light one, where the
// pale blue and gold would hardly read.
QColor adminInk(const brisomar::Tokens &t, const QColor &color);

brisomar::TextStyle adminCaption(const brisomar::Tokens &t, std::optional<QColor> color = std::nullopt);
// Tabular figures at a font size token (without "brisomar-font-size-").
brisomar::TextStyle adminFigures(const brisomar::Tokens &t, std::optional<QColor> color = std::nullopt,
                                 const QString &size = QStringLiteral("sm"),
                                 const QString &weight = QStringLiteral("medium"));

// Text laid out at an exact line pitch from a token style, read again when
// the tokens or the text scale change.
class AdminText : public stelvane::view::Text {
    Q_OBJECT
public:
    using Style = std::function<brisomar::TextStyle(const brisomar::Tokens &)>;
    // maxLines 0: as many as the text needs.
    AdminText(const QString &text, Style style, int maxLines = 0, bool ellipsis = false, QWidget *parent = nullptr);
    void setStyleFn(Style style);
    // The text's own direction whatever the layout's (figures: left to right).
    void setOwnDirection(std::optional<Qt::LayoutDirection> direction);
    void restyle();
    // Set in tabular figures: the style asks for them and the face can draw
    // the line glyph by glyph (the font engine applies no "tnum" itself).
    bool tabular() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    struct Figures;
    const Figures *figures() const;

    Style _styleFn;
    int _maxLines;
    bool _ellipsis;
    std::optional<Qt::LayoutDirection> _direction;
    bool _wantsTabular = false;
    mutable std::shared_ptr<Figures> _figures; // the last tabular run, for the text and font it was made from
};

// A tag: the text upper-cased in the colour, on a faint box of it.
class AdminChip : public QWidget {
    Q_OBJECT
public:
    AdminChip(const QString &text, QColor color, QWidget *parent = nullptr);
    QString shownText() const { return _text.toUpper(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _text;
    QColor _color;
};

// A square with the icon in its centre, all in one colour.
class AdminDisc : public QWidget {
    Q_OBJECT
public:
    AdminDisc(const LucideIcon &icon, QColor color, double size, std::optional<double> iconSize = std::nullopt,
              QWidget *parent = nullptr);
    double side() const { return _size; }
    double iconSide() const { return _iconSize ? *_iconSize : 0.56 * _size; }
    QColor color() const { return _color; }
    // The side as shown: grown with the text size around it.
    double shownSide() const { return _size * _scale; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    LucideIcon _icon;
    QColor _color;
    double _size;
    std::optional<double> _iconSize;
    double _scale = 1;
};

// The child with a label for assistive technology; nothing shows on hover.
class Tooltipish : public QWidget {
    Q_OBJECT
public:
    Tooltipish(const QString &label, QWidget *child, QWidget *parent = nullptr);
    QString label() const { return accessibleName(); }
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

struct AdminButtonSpec {
    QString label;
    std::optional<LucideIcon> icon{};
    std::optional<QColor> color{};
    bool filled = false;
    std::function<void()> action{}; // none: disabled
    QString key{};
};

// The console's button: a flat box in one colour, filled or outlined.
class AdminButton : public QWidget {
    Q_OBJECT
public:
    explicit AdminButton(AdminButtonSpec shape, QWidget *parent = nullptr);
    const AdminButtonSpec &shape() const { return _spec; }
    void setAction(std::function<void()> action);
    void setLabel(const QString &label);
    bool enabledForTaps() const;
    double drawnOpacity() const { return _spec.action ? 1.0 : 0.45; }
    brisomar::BrisomarPressable *pressable() const { return _press; }
    // The colour and its contrast, from the tokens above.
    QColor colorNow() const;

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    void paintBox(QPainter &p, const QRectF &r, const brisomar::PressState &s);
    AdminButtonSpec _spec;
    brisomar::BrisomarPressable *_press;
    brisomar::BrisomarFocusRing *_ring;
};

// A small explanatory line: an optional icon, then wrapping text.
class AdminNote : public QWidget {
    Q_OBJECT
public:
    AdminNote(const QString &text, std::optional<LucideIcon> icon = std::nullopt,
              std::optional<QColor> iconColor = std::nullopt, QWidget *parent = nullptr);
    AdminText *textPiece() const { return _text; }
    bool hasIcon() const { return _icon != nullptr; }

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    std::optional<QColor> _iconColor;
    QWidget *_icon = nullptr;
    QWidget *_iconSpace = nullptr;
    AdminText *_text;
};

} // namespace stelvane::admin
