/*
 * Builds the framed surfaces of the console from nested widgets and sizes them from the theme's
 * tokens. Constructors only put the pieces together; paddings and gaps are set when a restyle
 * event arrives, because the theme is looked up through the widget tree. A framed page nests
 * scope, frame, centring box and ground, while a place head wraps a head row in a card. Drawing
 * and measuring go through one token helper that does nothing while no theme is found.
 */
#include "stelvane_admin/admin_frame.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace stelvane::admin {

using brisomar::BrisomarTheme;
using brisomar::Tokens;
using brisomar::TokensPtr;

namespace {

int px(double v) { return int(std::lround(v)); }

template <typename F>
void withTokens(const QWidget *w, F &&fn) {
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
            fn(*t);
    });
}

double fontSizeOf(const Tokens &t, const QString &name) {
    return t.fontSize(name);
}

AdminInsets hairlineInsets() {
    // Rounded up so the child leaves the whole border uncovered: a hairline of 0.5 gives an inset
    // of 1, where rounding down would give 0.
    return [](const Tokens &t) { return Insets::all(int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))))); };
}

// Places one child at most 560 by 720, centred inside a padding; it shrinks
// with a smaller box.
class CentredBox : public QWidget {
public:
    explicit CentredBox(QWidget *child) : _child(child) { child->setParent(this); }
    int pad = 24;

    QSize sizeHint() const override { return QSize(560 + 2 * pad, 720 + 2 * pad); }
    QSize minimumSizeHint() const override { return QSize(2 * pad, 2 * pad); }
    // With a pad of 24, a box 1000 wide gives the child 560 at x 220, and one 500 wide gives 452
    // at x 24. Below 48 the width stops at 0 instead of going negative.
    void place() {
        const int w = std::max(0, std::min(560, width() - 2 * pad));
        const int h = std::max(0, std::min(720, height() - 2 * pad));
        _child->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    QWidget *_child;
};

} // namespace

// AdminFrame

AdminFrame::AdminFrame(QWidget *child, QWidget *parent)
    : AdminHolder(child, hairlineInsets(), parent), _marker(new CornerMarker(this)) {}

void AdminFrame::restyle() {
    AdminHolder::restyle();
    _marker->restyle();
    update();
}

void AdminFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    withTokens(this, [&](const Tokens &t) {
        const double hair = t.len(QStringLiteral("brisomar-hairline"));
        const QRectF box(rect());
        p.fillRect(box, t.color(QStringLiteral("brisomar-bg")));
        p.setPen(QPen(t.color(QStringLiteral("brisomar-border-subtle")), hair));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle moves in by half the hairline; otherwise
        // the outer half of the border would be cut off at the widget's edge.
        p.drawRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
    });
}

// AdminFramedPage

AdminFramedPage::AdminFramedPage(QWidget *page, QWidget *parent) : QWidget(parent) {
    _scope = new brisomar::BrisomarScope({QStringLiteral("admin-stelvane")}, {});
    _scope->setContent(page);
    _frame = new AdminFrame(_scope);
    _frame->setObjectName(QStringLiteral("admin-framed-page"));
    auto *centred = new CentredBox(_frame);
    auto *ground = new BlueprintGround(centred);
    _pad = new QVBoxLayout(this);
    _pad->setContentsMargins(0, 0, 0, 0);
    _pad->addWidget(ground);
}

bool AdminFramedPage::event(QEvent *e) {
    if (isRestyleEvent(e)) {
        withTokens(this, [&](const Tokens &t) {
            // The cast holds because the constructor hands the frame straight to a CentredBox,
            // which makes itself the parent. Putting another widget between the two would break
            // it.
            auto *centred = static_cast<CentredBox *>(_frame->parentWidget());
            centred->pad = px(t.space(6));
            // A new pad does not resize the box, so no resizeEvent would move the child; it is
            // placed by hand.
            centred->place();
        });
    }
    return QWidget::event(e);
}

// AdminHeadRow

AdminHeadRow::AdminHeadRow(QWidget *leading, const QString &title, const QString &subtitle, AdminButton *button,
                           QWidget *parent)
    : QWidget(parent), _leading(leading) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _row->addWidget(leading, 0, Qt::AlignVCenter);
    _gap = new QWidget;
    _row->addWidget(_gap);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    _title = new AdminText(title, [](const Tokens &t) {
        return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("lg")), std::nullopt, 1.2, false, 0,
                                      QStringLiteral("bold"));
    }, 1, true);
    _subtitle = new AdminText(subtitle, [](const Tokens &t) {
        return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("xs")), t.color(QStringLiteral("app-ink-3")),
                                      1.35);
    }, 2, true);
    _title->setObjectName(QStringLiteral("admin-head-title"));
    _subtitle->setObjectName(QStringLiteral("admin-head-subtitle"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _row->addLayout(texts, 1);
    if (button) {
        _buttonGap = new QWidget;
        _row->addWidget(_buttonGap);
        _row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Without a theme in reach this leaves the gaps as they are, and the restyle event sets them
    // later.
    restyle();
}

bool AdminHeadRow::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminHeadRow::restyle() {
    withTokens(this, [&](const Tokens &t) {
        _gap->setFixedWidth(px(t.space(2) + 2));
        // The button's gap exists only when a button was given, hence the test.
        if (_buttonGap)
            _buttonGap->setFixedWidth(px(t.space(3)));
    });
}

// AdminPlaceHead

AdminPlaceHead::AdminPlaceHead(AdminPlaceHeadSpec shape, QWidget *parent) : QWidget(parent) {
    // A given leading piece replaces the disc, and the spec's icon and colour then go unread.
    QWidget *leading = shape.leading ? shape.leading : new AdminDisc(shape.icon, shape.color, 30);
    _row = new AdminHeadRow(leading, shape.title, shape.subtitle, shape.button);
    _card = new AdminCard(_row, [](const Tokens &t) {
        const int side = px(t.space(3)), v = px(t.space(2) + 2);
        return Insets{side, v, side, v};
    });
    // An empty widget serves as the gap, so its height can follow the tokens in event().
    _below = new QWidget;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(_card);
    lay->addWidget(_below);
}

bool AdminPlaceHead::event(QEvent *e) {
    if (isRestyleEvent(e))
        withTokens(this, [&](const Tokens &t) { _below->setFixedHeight(px(t.space(3))); });
    return QWidget::event(e);
}

} // namespace stelvane::admin
