#pragma once

// The frame and head of the console's panes and pages.

#include "stelvane_admin/admin_kit.h"

namespace brisomar {
class BrisomarScope;
}

namespace stelvane::admin {

// A framed box on the ground colour; the child is clipped to it.
class AdminFrame : public AdminHolder {
    Q_OBJECT
public:
    explicit AdminFrame(QWidget *child = nullptr, QWidget *parent = nullptr);
    CornerMarker *marker() const { return _marker; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void restyle() override;

private:
    CornerMarker *_marker;
};

// A whole page framed, at most 560 by 720, centred on the blueprint ground,
// under the class "admin-stelvane" that shrinks a page's largest titles.
class AdminFramedPage : public QWidget {
    Q_OBJECT
public:
    explicit AdminFramedPage(QWidget *page, QWidget *parent = nullptr);
    AdminFrame *frame() const { return _frame; }
    brisomar::BrisomarScope *scope() const { return _scope; }

protected:
    bool event(QEvent *e) override;

private:
    AdminFrame *_frame;
    brisomar::BrisomarScope *_scope;
    QBoxLayout *_pad;
};

// The row inside a place head: leading piece, title over subtitle, button.
class AdminHeadRow : public QWidget {
    Q_OBJECT
public:
    AdminHeadRow(QWidget *leading, const QString &title, const QString &subtitle, AdminButton *button = nullptr,
                 QWidget *parent = nullptr);
    AdminText *titlePiece() const { return _title; }
    AdminText *subtitlePiece() const { return _subtitle; }
    QWidget *leading() const { return _leading; }

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    QBoxLayout *_row;
    QWidget *_leading;
    QWidget *_gap;
    QWidget *_buttonGap = nullptr;
    AdminText *_title;
    AdminText *_subtitle;
};

struct AdminPlaceHeadSpec {
    LucideIcon icon;
    QColor color;
    QString title;
    QString subtitle;
    QWidget *leading = nullptr;   // takes the disc's place
    AdminButton *button = nullptr;
};

// The card at the top of a place, with a gap below it.
class AdminPlaceHead : public QWidget {
    Q_OBJECT
public:
    explicit AdminPlaceHead(AdminPlaceHeadSpec shape, QWidget *parent = nullptr);
    AdminHeadRow *headRow() const { return _row; }
    AdminCard *card() const { return _card; }

protected:
    bool event(QEvent *e) override;

private:
    AdminHeadRow *_row;
    AdminCard *_card;
    QWidget *_below;
};

} // namespace stelvane::admin
