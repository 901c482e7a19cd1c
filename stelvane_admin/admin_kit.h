#pragma once

// The blueprint kit: the squared ground, corner marks, a dashed outline,
// and the card family every pane is built from. Stateless; values come
// from the tokens above each time they are read.

#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_view/element.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;

namespace brisomar {
class AppIcon;
class BrisomarFocusRing;
class BrisomarPressable;
}

namespace stelvane::admin {

using stelvane::view::Insets;
// Insets read from the tokens (space-N and the like).
using AdminInsets = std::function<Insets(const brisomar::Tokens &)>;
// space-n on every side.
AdminInsets spaceInsets(int n);

// Empty room of a token length along a column (or a row).
class AdminGap : public QWidget {
    Q_OBJECT
public:
    using Length = std::function<double(const brisomar::Tokens &)>;
    explicit AdminGap(Length length, Qt::Orientation along = Qt::Vertical, QWidget *parent = nullptr);
    // space-n, plus extra pixels.
    static AdminGap *space(int n, double extra = 0, Qt::Orientation along = Qt::Vertical);

protected:
    bool event(QEvent *e) override;

private:
    Length _length;
    Qt::Orientation _along;
};

// One child filling the box inside token insets.
class AdminHolder : public QWidget {
    Q_OBJECT
public:
    explicit AdminHolder(QWidget *child = nullptr, AdminInsets insets = {}, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    void setChild(QWidget *child); // takes it; the old one is deleted
    void setInsets(AdminInsets insets);

protected:
    bool event(QEvent *e) override;
    virtual void restyle();

private:
    QBoxLayout *_layout;
    QPointer<QWidget> _child;
    AdminInsets _insets;
};

// The faint squared grid behind the child, filling its box.
class BlueprintGround : public AdminHolder {
    Q_OBJECT
public:
    explicit BlueprintGround(QWidget *child = nullptr, QWidget *parent = nullptr);
    const AdminLines &lines() const { return _lines; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void restyle() override;

private:
    AdminLines _lines;
    QPixmap _cache; // one tile of five steps, at the last look and pixel ratio
};

// Paints the corner marks of target over it, reaching outside its box.
// The painter lives beside target in target's parent and follows it; none
// is made while the mark length is not positive.
class CornerMarker : public QObject {
    Q_OBJECT
public:
    CornerMarker(QWidget *target, std::optional<QColor> color = std::nullopt);
    // Reads the tokens again (the look may have changed).
    void restyle();
    bool painting() const { return _painter != nullptr; }
    QWidget *painterWidget() const { return _painter; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class CornerPainter;
    void follow();
    QWidget *_target;
    std::optional<QColor> _color;
    QPointer<QWidget> _painter;
    AdminLines _lines;
    int _reach = 0;
};

// A dashed outline over the child in admin-line, a hairline wide.
class BlueprintDashed : public AdminHolder {
    Q_OBJECT
public:
    explicit BlueprintDashed(QWidget *child = nullptr, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void restyle() override;

private:
    QWidget *_over;
};

// The flat card: surface fill, hairline border, corner marks.
class AdminCard : public AdminHolder {
    Q_OBJECT
public:
    explicit AdminCard(QWidget *child = nullptr, AdminInsets inset = {}, QWidget *parent = nullptr);
    CornerMarker *marker() const { return _marker; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void restyle() override;

private:
    CornerMarker *_marker;
};

// A card's head: disc, title over a line of text, and an optional button.
class AdminCardHead : public QWidget {
    Q_OBJECT
public:
    AdminCardHead(const LucideIcon &icon, QColor color, const QString &title, const QString &text,
                  AdminButton *button = nullptr, QWidget *parent = nullptr);
    AdminText *titlePiece() const { return _title; }
    AdminText *textPiece() const { return _text; }

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    QBoxLayout *_row;
    QWidget *_band;
    AdminText *_title;
    AdminText *_text;
};

// A card with a captioned head band (and an optional trailing piece) over a
// body.
class AdminPanel : public AdminCard {
    Q_OBJECT
public:
    AdminPanel(const QString &title, QWidget *body, AdminInsets bodyInset = {}, QWidget *trailing = nullptr,
               QWidget *parent = nullptr);
    // A plain text as the trailing piece, in the caption style.
    static AdminText *trailingText(const QString &text);
    QWidget *head() const { return _head; }
    QWidget *body() const { return _body; }

private:
    QWidget *_head;
    AdminHolder *_body;
};

// A figure with its captioned label and an optional note.
class AdminStat : public QWidget {
    Q_OBJECT
public:
    AdminStat(const LucideIcon &icon, QColor color, const QString &figure, const QString &label,
              const QString &note = {}, QWidget *parent = nullptr);
    AdminText *figurePiece() const { return _figure; }

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    QBoxLayout *_column;
    QBoxLayout *_top;
    QBoxLayout *_bottom;
    QWidget *_topGap;
    QWidget *_noteGap = nullptr;
    AdminText *_figure;
    brisomar::AppIcon *_glyph;
    QColor _color;
};

// A pressable row of a card: hover fill, a rule below unless last.
class AdminRow : public QWidget {
    Q_OBJECT
public:
    AdminRow(QWidget *child, std::function<void()> onTap, const QString &label = {}, bool last = false,
             QWidget *parent = nullptr);
    brisomar::BrisomarPressable *pressable() const { return _press; }
    bool last() const { return _last; }
    bool ruled() const { return !_last; }

private:
    brisomar::BrisomarPressable *_press;
    brisomar::BrisomarFocusRing *_ring;
    bool _last;
};

// A centred card holding a note, for empty places.
class AdminEmpty : public QWidget {
    Q_OBJECT
public:
    explicit AdminEmpty(const QString &text, std::optional<LucideIcon> icon = std::nullopt,
                        QWidget *parent = nullptr);
    AdminNote *note() const { return _note; }

private:
    AdminHolder *_outer;
    AdminNote *_note;
};

// A line of the people pane's person detail: cells in a row.
class AdminLine : public QWidget {
    Q_OBJECT
public:
    AdminLine(std::vector<QWidget *> cells, bool last = false, QWidget *parent = nullptr);
    bool ruled() const { return !_last; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    QBoxLayout *_row;
    bool _last;
};

} // namespace stelvane::admin
