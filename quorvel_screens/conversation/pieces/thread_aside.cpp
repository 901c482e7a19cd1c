/*
 * Builds what the user sees of a reply thread, from the card that opens it to the pane with its
 * replies and their count. Sizes and colours are looked up in the theme from the widget itself,
 * with fixed fallbacks when there is none. A widget may be built before it can reach its theme, so
 * the styled ones run restyle() at the end of construction and again on style events. Several
 * place or paint parts by hand, and there the geometry and the painting must use the same numbers.
 * The text rules stand apart in thread_aside as plain functions that need no widget.
 */
#include "quorvel_screens/conversation/pieces/thread_aside.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

namespace lucide = stelvane::icons::lucide;

namespace {

// May be null, and callers must test for that. The cast is there because maybeOf() takes a widget
// that is not const.
brisomar::TokensPtr asideTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor asideColor(const QWidget *w, const QString &name, QColor fallback) {
    if (const brisomar::TokensPtr t = asideTokens(w))
        return t->color(name);
    return fallback;
}

// A step is 4 pixels without a theme, so 3 steps give 12.
double asideSpace(const QWidget *w, int n) {
    if (const brisomar::TokensPtr t = asideTokens(w))
        return t->space(n);
    return 4.0 * n;
}

// Asks whether the token exists before reading its length, and falls back to 1. The result may be
// a fraction, so callers that need whole pixels round it and keep at least 1.
double asideHairline(const QWidget *w) {
    const brisomar::TokensPtr t = asideTokens(w);
    return t && t->raw(QStringLiteral("brisomar-hairline")) ? t->len(QStringLiteral("brisomar-hairline")) : 1;
}

// Two message squares, the upper one at the end faded: a thread.
class ThreadMark : public QWidget {
public:
    // Rounded up so that the squares are not cut off: size 15 gives 19 by 18.
    explicit ThreadMark(double size) : _size(size) { setFixedSize(int(std::ceil(1.25 * size)), int(std::ceil(1.15 * size))); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = asideColor(this, QStringLiteral("app-accent"), QColor(0x3B6FF5));
        const double s = 0.85 * _size;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const auto square = [&](QPointF at, double opacity) {
            QColor c = accent;
            c.setAlphaF(opacity);
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::messageSquare, c, 2, false, false, rtl);
            p.save();
            p.translate(at);
            plan.painter.paint(p, QSizeF(s, s));
            p.restore();
        };
        const double w = width(), h = height();
        // The faded square goes first, because the two overlap and the full one must lie on top.
        // At size 15 a square is 12.75 wide; the faded one starts at (6.25, 0) and the full one at
        // (0, 5.25). Right to left swaps the sides.
        square(rtl ? QPointF(0, 0) : QPointF(w - s, 0), 0.55);
        square(rtl ? QPointF(w - s, h - s) : QPointF(0, h - s), 1);
    }

private:
    double _size;
};

} // namespace

namespace thread_aside {

// Whole units, rounded down: 90 seconds is "1m", 119 minutes "1h", 25 hours "1d". From 7 days on
// it is a day heading. A time ahead of now gives a negative span and reads "now", as does an
// invalid time, for which msecsTo() gives 0.
QString ago(const QDateTime &time, const QDateTime &now) {
    const qint64 ms = time.msecsTo(now);
    if (ms < 60'000)
        return QStringLiteral("now");
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QLatin1Char('h');
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QLatin1Char('d');
    return kit::common::dayHeading(time, now);
}

QString countText(int replies) {
    return replies == 1 ? stelvane::words::t(QStringLiteral("1 reply"))
                        : stelvane::words::t(QStringLiteral("{count} replies"), {{QStringLiteral("count"), QString::number(replies)}});
}

// Zero is taken out here, since countText() would say "0 replies".
QString ruleText(int replies) {
    return replies == 0 ? stelvane::words::t(QStringLiteral("No replies yet")) : countText(replies);
}

// The pair \r\n is replaced first, so that it becomes one space and not two. The last two
// characters are Unicode's line and paragraph separators, which would also break the line. Text of
// nothing but breaks comes out empty.
QString oneLine(const QString &text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QChar(0x2028), QLatin1Char(' '));
    t.replace(QChar(0x2029), QLatin1Char(' '));
    return t.trimmed();
}

// None means there is no room for both. 599 gives none, 600 gives 240 raised to 300, 900 gives
// 360, and 1200 gives 480 cut to 420.
std::optional<int> paneWidthBeside(int available) {
    if (available < 600)
        return std::nullopt;
    // As wide as a side pane of the shell: 40 %, within 300..420.
    return std::clamp(int(std::lround(0.4 * available)), 300, 420);
}

// The gap is measured from the reply just before, not from the group's first, so a long run of
// close replies stays one group. A gap of exactly 300,000 does not start a new one, nor does a
// reply dated before the previous one.
bool startsGroup(const HangoutMessage *previous, const HangoutMessage &reply) {
    return !previous || previous->from != reply.from || reply.at - previous->at > 300'000;
}

// One flag per reply, in the order given. The first is true, as it has no reply before it.
std::vector<bool> heads(const std::vector<HangoutMessage> &replies) {
    std::vector<bool> out;
    out.reserve(replies.size());
    for (size_t i = 0; i < replies.size(); ++i)
        out.push_back(startsGroup(i ? &replies[i - 1] : nullptr, replies[i]));
    return out;
}

} // namespace thread_aside

// ---- the thread card ----

ThreadLine::ThreadLine(ThreadLineInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("thread-line"));
    setAttribute(Qt::WA_Hover);
    // Focus comes by Tab and not by a click, so pressing the card with the mouse does not leave a
    // focus ring on it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("thread-card"));
    // The mouse passes through the card to this widget, which tests the place against card()
    // itself. The texts and the face get the same attribute.
    _box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(_box);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    _mark = new ThreadMark(15);
    top->addWidget(_mark);
    const QString count = thread_aside::countText(_in.replyCount);
    _count = new kit::ThemeText(count, QStringLiteral("xs"), QStringLiteral("app-accent"), 700);
    _count->setObjectName(QStringLiteral("thread-count"));
    top->addWidget(_count);
    _age = new kit::ThemeText(thread_aside::ago(_in.newestAt), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _age->setObjectName(QStringLiteral("thread-age"));
    top->addWidget(_age);
    top->addStretch(1);
    col->addLayout(top);
    auto *bottom = new QHBoxLayout;
    // Kept because restyle() puts the face in at the front of this row later.
    _bottom = bottom;
    bottom->setSpacing(6);
    // The face is made at its size once the look is known (restyle).
    // Names and words come from other people: plain text, one line.
    _who = new kit::ThemeText(_in.newestWho, QStringLiteral("sm"), QStringLiteral("app-ink"), 700);
    _who->setTextFormat(Qt::PlainText);
    _who->setElided(true);
    // Elided, yet given its width while there is room.
    _who->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _who->setObjectName(QStringLiteral("thread-who"));
    bottom->addWidget(_who);
    const QString words = thread_aside::oneLine(_in.newestWords);
    // Without words there is no label, and a stretch takes its room so that the name stays at the
    // start. Later code must test _words for null.
    if (!words.isEmpty()) {
        _words = new kit::ThemeText(words, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        _words->setTextFormat(Qt::PlainText);
        _words->setElided(true);
        _words->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        _words->setObjectName(QStringLiteral("thread-words"));
        bottom->addWidget(_words, 1);
    } else {
        bottom->addStretch(1);
    }
    col->addLayout(bottom);
    for (QWidget *w : _box->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(stelvane::words::t(QStringLiteral("Open the thread, {count}, the newest from {who}"),
                                         {{QStringLiteral("count"), count}, {QStringLiteral("who"), _in.newestWho}}));
    // Last, because it uses the card's layout, the name and the words made above.
    restyle();
}

void ThreadLine::open() {
    if (_in.onOpen)
        _in.onOpen();
}

// Sets margins, face and text widths from the theme, then asks for a new size and places the card.
// It may run many times, so each step must bear repeating. Without a theme no face is made and the
// width limits are left alone.
void ThreadLine::restyle() {
    auto *col = qobject_cast<QVBoxLayout *>(_box->layout());
    const int across = int(std::round(asideSpace(this, 3)));
    const int upDown = int(std::round(asideSpace(this, 2)));
    // Room for the accent bar along the start edge (margins are not mirrored).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The extra 4 goes to the side with the accent bar. With 12 across, the bar covers 6 to 8 from
    // the edge and the text starts at 16.
    col->setContentsMargins(rtl ? across : across + 4, upDown, rtl ? across + 4 : across, upDown);
    col->setSpacing(2);
    if (const brisomar::TokensPtr t = asideTokens(this)) {
        // The face follows the text size: it is made again at the new size,
        // and keeps the room its marks hang into.
        const int side = int(std::lround(t->lenOf(QStringLiteral("1.25rem"))));
        // Style events may come without a change of size, so the face is made again only when its
        // side differs from the last one.
        if (_in.faceOf && side != _faceSide) {
            _faceSide = side;
            if (_face) {
                _bottom->removeWidget(_face);
                // deleteLater() waits for the event loop, so the old face is hidden now and does
                // not show beside the new one.
                _face->hide();
                _face->deleteLater();
            }
            // The maker may return null, which leaves the row without a face. Inserting the face
            // into the layout gives it to the card as a child.
            _face = _in.faceOf(side);
            if (_face) {
                _face->setAttribute(Qt::WA_TransparentForMouseEvents);
                for (QWidget *w : _face->findChildren<QWidget *>())
                    w->setAttribute(Qt::WA_TransparentForMouseEvents);
                _bottom->insertWidget(0, _face, 0, Qt::AlignVCenter);
            }
        }
        // The name keeps some room beside long words.
        const int natural = _who->fontMetrics().horizontalAdvance(_in.newestWho) + 2;
        const double rem = t->lenOf(QStringLiteral("1rem"));
        // With a rem of 16, a name 200 wide may shrink to 96 and, beside words, grow to 160. A
        // name 50 wide is held at 50. Without words the upper limit is its natural width.
        _who->setMinimumWidth(std::min(natural, int(6 * rem)));
        // and leaves the words theirs.
        _who->setMaximumWidth(_words ? std::min(natural, int(10 * rem)) : natural);
        if (_words)
            _words->setMinimumWidth(std::min(_words->fontMetrics().horizontalAdvance(_words->text()) + 2, int(6 * rem)));
    }
    updateGeometry();
    place();
}

QRect ThreadLine::card() const { return _box->geometry(); }

// The card's width is capped at 420 as in place(), plus the indent. The height has one step of
// space above and below, which place() takes off again.
QSize ThreadLine::sizeHint() const {
    const int step1 = int(std::round(asideSpace(this, 1)));
    const QSize box = _box->layout()->sizeHint();
    return {int(_in.indent) + std::min(420, box.width()), box.height() + 2 * step1};
}

void ThreadLine::place() {
    const int step1 = int(std::round(asideSpace(this, 1)));
    // Takes the least of the cap, the room after the indent and the content's own width. It does
    // not go below 0 when the widget is narrower than the indent.
    const int w = std::max(0, std::min({420, width() - int(_in.indent), _box->layout()->sizeHint().width()}));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The card stands at the start side, or the end side for the user's own.
    const bool atEnd = _in.mine != rtl;
    // atEnd stands for the right side. At width 500, indent 40 and a card 300 wide, x is 160 on
    // the right and 40 on the left. In right to left the user's own cards go left, as both flags
    // are then true and cancel out.
    const int x = atEnd ? width() - int(_in.indent) - w : int(_in.indent);
    _box->setGeometry(x, step1, w, height() - 2 * step1);
    update();
}

void ThreadLine::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

// Handles what changes the look or size, then passes the event on to QWidget in every case.
bool ThreadLine::event(QEvent *e) {
    switch (e->type()) {
    // paintEvent() reads hover and focus straight from the widget, so a repaint is enough and no
    // state is stored.
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::LayoutDirectionChange:
        restyle();
        break;
    // This widget has no layout of its own to move the card, so it must place it again when the
    // card's contents ask for another size.
    case QEvent::LayoutRequest:
        // The card's texts took their size (the text scale, the theme).
        updateGeometry();
        place();
        break;
    // A new parent may bring a theme that was out of reach when the card was built.
    case QEvent::Polish:
    case QEvent::ParentChange:
        restyle();
        break;
    default:
        if (kit::isStyleEvent(e))
            restyle();
        break;
    }
    return QWidget::event(e);
}

// A press in the space beside the card is ignored, so it goes on to the parent.
void ThreadLine::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && card().contains(e->position().toPoint())) {
        _pressed = true;
        update();
        e->accept();
        return;
    }
    e->ignore();
}

void ThreadLine::mouseReleaseEvent(QMouseEvent *e) {
    // The flag is cleared before any test, so a release off the card or of another button does not
    // leave it looking pressed.
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && e->button() == Qt::LeftButton && card().contains(e->position().toPoint())) {
        brisomar::haptics::fireMotor(brisomar::HapticKind::light);
        // Nothing of this widget is touched after the callback has run.
        open();
        return;
    }
    e->ignore();
}

// With a modifier held, the key goes on to QWidget instead, so a chord such as Ctrl+Return does
// not open the thread.
void ThreadLine::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
        e->modifiers() == Qt::NoModifier) {
        open();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ThreadLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = asideTokens(this);
    const QRectF box = QRectF(card());
    const double radius = t ? t->radius(QStringLiteral("md")) : 8;
    const bool lit = _in.isOpen || _pressed || underMouse();
    const QColor ground = asideColor(this, lit ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2"),
                                     lit ? QColor(0xE6E8EC) : QColor(0xF1F2F4));
    const double rimWidth = _in.isOpen ? 1 : asideHairline(this);
    const QColor rim = asideColor(this, _in.isOpen ? QStringLiteral("app-accent") : QStringLiteral("app-rule"),
                                  QColor(0xD9DCE1));
    p.setPen(QPen(rim, rimWidth));
    p.setBrush(ground);
    // The pen is centred on the outline, so moving in by half its width keeps the whole rim inside
    // the card. A rim of 1 moves each edge by 0.5.
    p.drawRoundedRect(box.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2), radius, radius);
    // The accent bar along the start edge, rounded at its ends.
    const double across = asideSpace(this, 3);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The same distance from the start edge both ways: with 12 across, the bar covers left + 6 to
    // left + 8, or right - 8 to right - 6. restyle() leaves room for it in the margins.
    const double barX = rtl ? box.right() - across / 2 - 2 : box.left() + across / 2;
    const double inset = asideSpace(this, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(asideColor(this, QStringLiteral("app-accent"), QColor(0x3B6FF5)));
    p.drawRoundedRect(QRectF(barX, box.top() + inset, 2, box.height() - 2 * inset), 1, 1);
    if (hasFocus())
        brisomar::paintFocusRing(p, box, radius, 2, 2, brisomar::focusRingColorAt(this));
}

// ---- the side pane's frame ----

ThreadAside::ThreadAside(QString title, std::function<void()> onClose, QWidget *body, QWidget *parent)
    : ThreadAside(Heading{QStringLiteral("Thread"), &lucide::messageSquare, QStringLiteral("Close the thread")},
                  std::move(title), std::move(onClose), body, parent) {}

// The title, the close callback and the body may each be empty or null. A body that is given
// becomes a child of this widget through the layout and takes the height left under the bar and
// the rule.
ThreadAside::ThreadAside(Heading head, QString title, std::function<void()> onClose, QWidget *body, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _onClose(std::move(onClose)), _body(body) {
    setObjectName(QStringLiteral("thread-aside"));
    setAccessibleName(head.text);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _bar = new QWidget;
    _bar->setObjectName(QStringLiteral("thread-bar"));
    auto *row = new QHBoxLayout(_bar);
    // Without an icon in the heading, the message square stands in. restyle() finds this icon and
    // the rule below by object name, so a renamed one would no longer get its colour.
    auto *icon = new brisomar::AppIcon(head.icon ? *head.icon : lucide::messageSquare, 16);
    icon->setObjectName(QStringLiteral("thread-icon"));
    row->addWidget(icon);
    auto *heading = new kit::ThemeText(head.text, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    heading->setObjectName(QStringLiteral("thread-heading"));
    row->addWidget(heading);
    auto *named = new kit::ThemeText(_title, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    // The title is shown as it is written: as plain text, markup in it is not interpreted.
    named->setTextFormat(Qt::PlainText);
    named->setElided(true);
    named->setObjectName(QStringLiteral("thread-title"));
    row->addWidget(named, 1);
    auto *close = new brisomar::IconTap(lucide::x, head.closeLabel);
    close->setIconSize(20);
    close->setWash(false);
    close->setObjectName(QStringLiteral("thread-panel-close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    row->addWidget(close);
    col->addWidget(_bar);
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("thread-rule"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    col->addWidget(rule);
    if (_body)
        col->addWidget(_body, 1);
    restyle();
}

void ThreadAside::restyle() {
    const brisomar::TokensPtr t = asideTokens(this);
    auto *row = qobject_cast<QHBoxLayout *>(_bar->layout());
    // The start's wider margin, on the right in right to left.
    const int start = int(std::round(asideSpace(this, 4))), end = int(std::round(asideSpace(this, 1)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    row->setContentsMargins(rtl ? end : start, 0, rtl ? start : end, 0);
    row->setSpacing(int(std::round(asideSpace(this, 2))));
    // Without a theme the bar is 52 high.
    _bar->setFixedHeight(t ? int(std::round(brisomar::QuorvelPage::barOf(*t))) : 52);
    if (auto *icon = findChild<brisomar::AppIcon *>(QStringLiteral("thread-icon")))
        icon->setColor(asideColor(this, QStringLiteral("app-ink-3"), QColor(0x8A8F98)));
    if (auto *rule = findChild<QWidget *>(QStringLiteral("thread-rule"))) {
        // At least one pixel, since a thin hairline such as 0.4 would round to 0 and the rule
        // would vanish.
        rule->setFixedHeight(std::max(1, int(std::round(asideHairline(this)))));
        // The rule fills its own background, which uses the palette's Window colour, so that is
        // the role to change.
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, asideColor(this, QStringLiteral("app-rule"), QColor(0xD9DCE1)));
        rule->setPalette(pal);
    }
    update();
}

bool ThreadAside::event(QEvent *e) {
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::LayoutDirectionChange)
        restyle();
    return QWidget::event(e);
}

void ThreadAside::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), asideColor(this, QStringLiteral("brisomar-bg"), palette().color(QPalette::Window)));
}

// Escape does the same as the close button. Without a callback it goes on to QWidget, so that a
// parent may use it.
void ThreadAside::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && _onClose) {
        _onClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- beside ----

BesideThread::BesideThread(QWidget *conversation, QWidget *thread, QWidget *parent)
    : QWidget(parent), _conversation(conversation), _thread(thread) {
    // Either widget may be null, and place() tests for that. Setting a parent hides a widget, so
    // the two stay unseen until place() shows them.
    setObjectName(QStringLiteral("beside-thread"));
    if (_conversation)
        _conversation->setParent(this);
    if (_thread)
        _thread->setParent(this);
}

// Chooses between two arrangements by width. When there is no room for both, the conversation is
// hidden, not removed, and the thread takes the whole area; a later resize to a greater width
// shows both again.
void BesideThread::place() {
    const auto pane = thread_aside::paneWidthBeside(width());
    if (!pane) {
        if (_conversation)
            _conversation->hide();
        if (_thread) {
            _thread->setGeometry(rect());
            _thread->show();
        }
        update();
        return;
    }
    const int rule = std::max(1, int(std::round(asideHairline(this))));
    // At width 1000 with a rule of 1, the pane is 400 and the conversation 599. Left to right, the
    // conversation covers 0 to 599, the rule starts at 599 and the thread at 600. Right to left,
    // the thread starts at 0, the rule at 400 and the conversation at 401.
    const int conv = width() - *pane - rule;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_conversation) {
        _conversation->setGeometry(rtl ? *pane + rule : 0, 0, conv, height());
        _conversation->show();
    }
    if (_thread) {
        _thread->setGeometry(rtl ? 0 : conv + rule, 0, *pane, height());
        _thread->show();
    }
    update();
}

void BesideThread::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void BesideThread::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The thread stands at the end side: it changes sides with the direction.
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
}

// Paints the rule in the gap that place() leaves between the two widgets. It works out the pane
// and rule widths again by the same formulas, so a change to one must be made in both, or the line
// ends up behind a widget.
void BesideThread::paintEvent(QPaintEvent *) {
    const auto pane = thread_aside::paneWidthBeside(width());
    // The thread covers everything in this case, so there is no gap to fill.
    if (!pane)
        return;
    QPainter p(this);
    const int rule = std::max(1, int(std::round(asideHairline(this))));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? *pane : width() - *pane - rule;
    p.fillRect(QRect(x, 0, rule, height()), asideColor(this, QStringLiteral("app-rule"), QColor(0xD9DCE1)));
}

// ---- the count rule ----

ThreadCount::ThreadCount(int replies, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thread-count-rule"));
    _label = new kit::ThemeText(thread_aside::ruleText(replies), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 700);
    // The stretch after the label keeps the room free where paintEvent() draws the line.
    auto *row = new QHBoxLayout(this);
    row->addWidget(_label);
    row->addStretch(1);
    restyle();
}

QString ThreadCount::text() const { return _label->text(); }

void ThreadCount::restyle() {
    const int step3 = int(std::round(asideSpace(this, 3)));
    layout()->setContentsMargins(0, step3, 0, step3);
    // The spacing also serves paintEvent() as the gap between the label and the line.
    layout()->setSpacing(step3);
    update();
}

bool ThreadCount::event(QEvent *e) {
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
        restyle();
    return QWidget::event(e);
}

void ThreadCount::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const int rule = std::max(1, int(std::round(asideHairline(this))));
    const int gap = layout()->spacing();
    const QRect label = _label->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, one less than x plus width. A label 60 wide at 0
    // has right 59; with a gap of 12 and a width of 300, the line starts at 71 and is 229 long,
    // which ends exactly at the edge.
    const QRect line = rtl ? QRect(0, label.center().y(), label.left() - gap, rule)
                           : QRect(label.right() + gap, label.center().y(), width() - label.right() - gap, rule);
    p.fillRect(line, asideColor(this, QStringLiteral("app-rule"), QColor(0xD9DCE1)));
}

// ---- the thread list ----

ThreadList::ThreadList(QMargins padding, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("thread-list"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inner = new QWidget;
    _inner->setObjectName(QStringLiteral("thread-lines"));
    _inner->setAutoFillBackground(false);
    _column = new QVBoxLayout(_inner);
    _column->setContentsMargins(padding);
    _column->setSpacing(0);
    // The stretch stays the last item and holds a short list at the top. setLines() and lines()
    // count on it: both leave the last item out.
    _column->addStretch(1);
    setWidget(_inner);
    viewport()->setAutoFillBackground(false);
    QScrollBar *bar = verticalScrollBar();
    // Within 4 pixels of the end counts as being at the foot, and scrolling further up stops the
    // following.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { _follow = v >= bar->maximum() - 4; });
    // When the list grows the range changes but the value does not, so _follow still tells where
    // the reader was before the growth. If that was the foot, the view moves to the new one;
    // otherwise it stays put.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_follow)
            bar->setValue(max);
    });
}

// Replaces the lines and deletes the old ones, so the new list must not hold a widget that is
// already shown here. The new ones become children of the inner widget through the layout.
void ThreadList::setLines(const QList<QWidget *> &lines) {
    // Emptying the column may move the bar and so change _follow. The reader's state is kept here
    // and put back at the end, ready for the range change that follows the new layout.
    const bool follow = _follow;
    while (_column->count() > 1) {
        QLayoutItem *item = _column->takeAt(0);
        if (QWidget *w = item->widget()) {
            // Hidden at once, because the deletion waits for the event loop and the widget is no
            // longer laid out.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete its
        // widget.
        delete item;
    }
    int at = 0;
    for (QWidget *line : lines)
        _column->insertWidget(at++, line);
    _follow = follow;
}

QList<QWidget *> ThreadList::lines() const {
    QList<QWidget *> out;
    for (int i = 0; i + 1 < _column->count(); ++i)
        if (QWidget *w = _column->itemAt(i)->widget())
            out << w;
    return out;
}

// True as well when everything fits, since the value and the maximum are then both 0.
bool ThreadList::atFoot() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4; }

// Lines just added may not be laid out yet, so the maximum used here can be the old one. Setting
// _follow first lets the range handler finish the move when the new range arrives.
void ThreadList::follow() {
    _follow = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace quorvel::conversation
