/*
 * Lays out and paints a bottom card over a scrim, with the caller's body in a scroll area. A show,
 * a token change or a change of direction restyles first and then places the card, since fonts and
 * margins decide its height; a resize or a layout request from the body only places it again. The
 * card widget paints nothing itself: the drawer draws the ground at the card's geometry. The close
 * button, Escape and a press outside the card all end in close(), which acts through the
 * navigator.
 */
#include "quorvel_screens/updates/notice_drawer.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::updates {

namespace {
constexpr int kMostCardWidth = 560;
}

// The body must not be null: it is used here without a check, and the scroll area takes ownership
// of it. The title goes through the word lookup, while the note is shown as it was passed.
NoticeDrawer::NoticeDrawer(QString title, QString note, std::optional<stelvane::icons::LucideIcon> face, QWidget *body,
                           QWidget *parent)
    : QWidget(parent), _body(body) {
    setObjectName(QStringLiteral("notice-drawer"));
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("notice-drawer-card"));
    auto *column = new QVBoxLayout(_card);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    if (face) {
        auto *icon = new brisomar::AppIcon(*face, 40);
        _face = icon;
        head->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    _title = new QLabel(brisomar::words::t(title));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setObjectName(QStringLiteral("notice-drawer-title"));
    words->addWidget(_title);
    _note = new QLabel(note);
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    _note->setObjectName(QStringLiteral("notice-drawer-note"));
    _note->setVisible(!note.isEmpty());
    words->addWidget(_note);
    head->addLayout(words, 1);
    _close = new brisomar::IconTap(stelvane::icons::lucide::x, QStringLiteral("Close"));
    _close->setWash(false);
    _close->setObjectName(QStringLiteral("notice-drawer-close"));
    connect(_close, &QAbstractButton::clicked, this, &NoticeDrawer::close);
    head->addWidget(_close, 0, Qt::AlignTop);
    column->addLayout(head);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the body stay unfilled so that the ground painted by the drawer shows
    // through them.
    _scroll->viewport()->setAutoFillBackground(false);
    // A thin bar in the look's ink rather than the platform's.
    _scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128,128,128,0.55); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->setWidget(body);
    // Has to come after setWidget(), which turns the body's background filling on.
    body->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    // The body grew or shrank (its words restyled after a turn of the look
    // or text size, which reaches the drawer first): the card follows.
    body->installEventFilter(this);
    // The close button first, then the body's own stops.
    setFocusProxy(_close);
}

// Pops only while this drawer's route is on top and not yet popped. A second press during the way
// out does nothing, and a route opened above the drawer is not popped in its place.
void NoticeDrawer::close() {
    if (auto *route = stelvane::view::Navigator::routeOf(this); route && !route->isPopped())
        if (auto *nav = stelvane::view::Navigator::of(this))
            if (nav->current() == route)
                nav->pop();
}

bool NoticeDrawer::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::LayoutDirectionChange) {
        _restyle();
        _place();
    }
    return QWidget::event(e);
}

// Without a theme in reach the old look stays. The words are scaled here by the text size at this
// place, so a change of size has to come through here again.
void NoticeDrawer::_restyle() {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const int pad = int(t->space(4));
        _card->layout()->setContentsMargins(pad, pad, pad, pad);
        _card->layout()->setSpacing(int(t->space(3)));
        brisomar::TextOptions o;
        o.weight = QStringLiteral("semibold");
        o.color = t->color(QStringLiteral("app-ink"));
        const double scale = stelvane::view::textScaleAt(this);
        _title->setFont(t->textAt(t->fontSize(QStringLiteral("lg")) * scale, o).font());
        QPalette tp = _title->palette();
        tp.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink")));
        _title->setPalette(tp);
        QFont noteFont = t->text(QStringLiteral("sm")).font();
        // A font set in points reports a pixel size of -1 and is left alone. Otherwise 13 px at a
        // scale of 1.5 gives 19.5, rounded to 20.
        if (scale != 1 && noteFont.pixelSize() > 0)
            noteFont.setPixelSize(std::max(1, int(std::lround(noteFont.pixelSize() * scale))));
        _note->setFont(noteFont);
        QPalette np = _note->palette();
        np.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-2")));
        _note->setPalette(np);
        // The side is picked by hand, so AlignAbsolute keeps Qt from mirroring it a second time in
        // a right-to-left layout.
        const Qt::Alignment side = Qt::AlignAbsolute | Qt::AlignTop |
                                   (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        _title->setAlignment(side);
        _note->setAlignment(side);
        if (auto *icon = qobject_cast<brisomar::AppIcon *>(_face))
            icon->setColor(t->color(QStringLiteral("app-accent")));
    });
}

// Sets the card at the bottom, centred, as tall as its content up to 85 % of the drawer. In a
// drawer of 1000 by 800 with 300 wanted, the card is 560 wide at x 220 and y 500; with 900 wanted
// it stops at 680 and the body scrolls.
void NoticeDrawer::_place() {
    const int w = std::min(width(), kMostCardWidth);
    // Brings the layout up to date before its margins, hints and least size are read.
    _card->layout()->activate();
    const QMargins m = _card->layout()->contentsMargins();
    // Measured as if the scroll bar were there, so a body that fits never shows one.
    const int bodyW = w - m.left() - m.right() - _scroll->verticalScrollBar()->sizeHint().width();
    const int bodyH = (_body->hasHeightForWidth() ? _body->heightForWidth(bodyW) : _body->sizeHint().height()) + 4;
    const int headH = _card->layout()->itemAt(0)->sizeHint().height();
    const int wanted = m.top() + headH + _card->layout()->spacing() + bodyH + m.bottom();
    const int most = int(height() * 0.85);
    // Never below what the head and the scroll area need, or the title is
    // squeezed (an empty body is shorter than the scroll area's least).
    const int least = std::min(_card->layout()->minimumSize().height(), height());
    int h = std::max(std::min(wanted, most), least);
    _card->setGeometry((width() - w) / 2, height() - h, w, h);
    // What the laid-out viewport still lacks, while there is room.
    _card->layout()->activate();
    // The first height was an estimate from a guessed width. The real viewport width is known only
    // now, so a body still cut short by 10 px gets 10 px more, up to the limit.
    if (_body->hasHeightForWidth()) {
        const int lack = _body->heightForWidth(_scroll->viewport()->width()) - _scroll->viewport()->height();
        if (lack > 0 && h < most) {
            h = std::min(most, h + lack);
            _card->setGeometry((width() - w) / 2, height() - h, w, h);
        }
    }
}

// Queued, so the card is measured after the body has dealt with its own layout request. The event
// is passed on, as the body still needs it.
bool NoticeDrawer::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _body && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &NoticeDrawer::_place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

void NoticeDrawer::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

void NoticeDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const QRectF box = QRectF(_card->geometry());
        const double r = t->radius(QStringLiteral("xl"));
        QPainterPath path;
        // The outline runs on below the card by one radius and is clipped to the card, so only the
        // top corners look round and no line is drawn along the bottom.
        path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
        p.setClipRect(box);
        p.fillPath(path, t->color(QStringLiteral("brisomar-bg")));
        p.setPen(QPen(t->color(QStringLiteral("app-rule")), t->len(QStringLiteral("brisomar-hairline"))));
        p.drawPath(path);
    });
}

void NoticeDrawer::mousePressEvent(QMouseEvent *e) {
    if (!_card->geometry().contains(e->position().toPoint()))
        close();
    QWidget::mousePressEvent(e);
}

void NoticeDrawer::keyPressEvent(QKeyEvent *e) {
    // Only a bare Escape closes and is used up here; with a modifier held it goes on to the base
    // class like other keys.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorvel::updates
