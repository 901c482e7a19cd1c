/*
 * Shows a conversation's scheduled messages as rows and passes the choices made on them to the
 * store. The strip reads the store again on its changed signal, compares the result with what it
 * last showed, and then reuses, adds or drops rows by message id. A row edits nothing in itself:
 * sending, moving and cancelling go to the store, and the strip hands changed messages back
 * through setMessage. Rows can therefore go away while a menu, a page or a send is still open, so
 * the callbacks hold guarded pointers or copies.
 */
#include "quorvel_screens/chat_chrome/scheduled_strip.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/chat_chrome/schedule_times.h"
#include "quorvel_screens/chat_chrome/send_later.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quorvel::chat_chrome {

namespace lucide = stelvane::icons::lucide;

namespace {

// The size follows the text scale at the label itself, and the colour goes in through the
// palette's WindowText, which QLabel draws plain text with.
void styleStripLabel(QLabel *l, const brisomar::Tokens &t, const QColor &ink, const QString &weight) {
    const double scale = stelvane::view::textScaleAt(l);
    l->setFont(kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, std::nullopt, std::nullopt, false, 0, weight)
                   .font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
}

// The arguments are taken by value because they must outlive the caller across the co_await. The
// row may be deleted during the wait, so it is tested again before the toast is shown on it.
QCoro::Task<void> sendScheduledNow(QPointer<Scheduled> store, QString id, QPointer<QWidget> row) {
    if (!store)
        co_return;
    const bool sent = co_await store->sendNow(id);
    if (!sent && row && row->isVisible())
        kit::common::toast(row, QStringLiteral("Couldn't send it just now."), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

} // namespace

ScheduledRow::ScheduledRow(ScheduledMessage message, QPointer<Scheduled> store, QWidget *parent)
    : kit::Restyled<QAbstractButton>(parent), _message(std::move(message)), _store(std::move(store)) {
    // The name is set once from the id. The strip calls setMessage only with a message of the same
    // id, so it stays right.
    setObjectName(QStringLiteral("scheduled-") + _message.id);
    setFocusPolicy(Qt::StrongFocus);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    _icon = new brisomar::AppIcon(lucide::clock, 15);
    _icon->setStrokeWidth(2);
    // The icon and both labels let the mouse through, so a press on them reaches the button.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _when = new QLabel;
    _when->setObjectName(QStringLiteral("scheduled-when"));
    _when->setAttribute(Qt::WA_TransparentForMouseEvents);
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("scheduled-text"));
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _text->setMinimumWidth(1);
    // Ignored keeps the text's own width out of the layout: the label takes the space left over,
    // and elide() cuts the words to that. Otherwise a long message would ask for a wider row.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addWidget(_when, 0, Qt::AlignVCenter);
    row->addWidget(_text, 1, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, &ScheduledRow::openMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ScheduledRow::openMenu);
    // Comes last, since it writes to the icon and labels made above.
    fill();
}

void ScheduledRow::setMessage(ScheduledMessage message) {
    _message = std::move(message);
    fill();
}

// Brings the row in line with _message. The accessible name keeps the time and the uncut text even
// when the row shows "Not sent" and a shortened line.
void ScheduledRow::fill() {
    setAccessibleName(stelvane::words::t(QStringLiteral("Scheduled for {label}"), {{QStringLiteral("label"), whenText()}}) +
                      QStringLiteral(": ") + _message.text);
    _icon->setIcon(failed() ? lucide::circleAlert : lucide::clock);
    _when->setText(failed() ? stelvane::words::t(QStringLiteral("Not sent")) : whenText());
    restyle();
    // Cutting follows the styling because the words are measured in the label's font.
    elide();
}

// Worded against the moment of the call, so the same message can read "Tomorrow" at one fill and
// "Today" at a later one.
QString ScheduledRow::whenText() const { return scheduleWhen(_message.when(), QDateTime::currentDateTime()); }

// The height comes from the layout, so a larger text scale gives a taller row.
QSize ScheduledRow::sizeHint() const {
    const QSize s = QAbstractButton::sizeHint();
    return layout() ? QSize(s.width(), layout()->sizeHint().height()) : s;
}

void ScheduledRow::openMenu() {
    // The strip may delete this row while the menu is open; each choice then finds a null pointer
    // and does nothing.
    QPointer<ScheduledRow> self(this);
    kit::ChoicesOptions o;
    o.title = stelvane::words::t(QStringLiteral("Scheduled for {label}"), {{QStringLiteral("label"), whenText()}});
    kit::common::showChoices(this,
                             {kit::Choice{QStringLiteral("Send now"), lucide::send,
                                          [self] {
                                              if (self)
                                                  self->sendNow();
                                          }},
                              kit::Choice{QStringLiteral("Change the time"), lucide::clock,
                                          [self] {
                                              if (self)
                                                  self->changeTime();
                                          }},
                              kit::Choice{QStringLiteral("Cancel"), lucide::x,
                                          [self] {
                                              if (self)
                                                  self->cancel();
                                          },
                                          true}},
                             o);
}

void ScheduledRow::sendNow() {
    // A QCoro task starts at once and runs on after its handle is dropped, so the row doesn't wait
    // for the result.
    auto t = sendScheduledNow(_store, _message.id, this);
    Q_UNUSED(t);
}

void ScheduledRow::changeTime() {
    const ScheduledMessage m = _message;
    QPointer<Scheduled> store = _store;
    // The strip may rebuild (and this row go) while the page is open.
    pickScheduleTime(this, m.when(), [store, m](std::optional<QDateTime> at) {
        // Leaving the page gives no time, and the message stays as it was scheduled.
        if (!at || !store)
            return;
        // A move is a cancel followed by an add with the copied target and text. Both work on the
        // copies, because the cancel may already lead the strip to drop this row.
        store->cancel(m.id);
        store->add(ScheduleTarget{m.kind, m.thread, m.who}, m.text, *at);
    });
}

void ScheduledRow::cancel() {
    if (_store)
        _store->cancel(_message.id);
}

void ScheduledRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool lit = isDown() || underMouse();
    // Without a theme around the row the palette's button colour stands in.
    const QColor ground = t ? t->color(lit ? QStringLiteral("app-rule") : QStringLiteral("app-raised"))
                            : palette().color(QPalette::Button);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus())
        brisomar::paintFocusRing(p, QRectF(rect()), 12, -2, 2, brisomar::focusRingColorAt(this));
}

void ScheduledRow::resizeEvent(QResizeEvent *e) {
    // The cut depends on the label's width, so each resize makes it again.
    QAbstractButton::resizeEvent(e);
    elide();
}

bool ScheduledRow::event(QEvent *e) {
    // paintEvent reads underMouse(), so entering and leaving must each ask for a repaint.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return Restyled::event(e);
}

// The words are cut again in the font they took.
void ScheduledRow::applyTokens(const brisomar::Tokens &t) {
    const QColor danger = kit::app_colors::danger(t);
    _icon->setColor(failed() ? danger : t.color(QStringLiteral("app-ink-2")));
    styleStripLabel(_when, t, failed() ? danger : t.color(QStringLiteral("app-ink")), QStringLiteral("semibold"));
    styleStripLabel(_text, t, t.color(QStringLiteral("app-ink-2")), QStringLiteral("regular"));
    // The new font may change the height that sizeHint() reports.
    updateGeometry();
    elide();
}

void ScheduledRow::elide() {
    // Starts from the full message, not from the label's cut text, so words come back when the row
    // widens. Line breaks become spaces to keep the label on one line.
    const QString line = QString(_message.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    _text->setText(_text->fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, _text->width())));
}

ScheduledStrip::ScheduledStrip(QPointer<Scheduled> store, std::optional<ScheduleTarget> target, QWidget *parent)
    : QWidget(parent), _store(std::move(store)), _target(std::move(target)) {
    setObjectName(QStringLiteral("scheduled-strip"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 4, 12, 0);
    _column->setSpacing(4);
    // Without a store there is nothing to follow, and rebuild() finds no messages.
    if (_store)
        connect(_store, &Scheduled::changed, this, &ScheduledStrip::rebuild);
    rebuild();
}

void ScheduledStrip::setTarget(std::optional<ScheduleTarget> target) {
    // Only kind and thread select the messages. A target that differs just in who is stored
    // without a rebuild. When both are empty, the !target test keeps the comparison from reading
    // them.
    const bool same = target.has_value() == _target.has_value() &&
                      (!target || (target->kind == _target->kind && target->thread == _target->thread));
    _target = std::move(target);
    if (!same)
        rebuild();
}

// Reads the layout, not the child widgets, so rows that rebuild() took out and that still await
// deletion are not listed.
QList<ScheduledRow *> ScheduledStrip::rows() const {
    QList<ScheduledRow *> out;
    for (int i = 0; i < _column->count(); ++i)
        if (auto *r = qobject_cast<ScheduledRow *>(_column->itemAt(i)->widget()))
            out << r;
    return out;
}

void ScheduledStrip::rebuild() {
    const QList<ScheduledMessage> messages =
        _store && _target ? _store->forConversation(_target->kind, _target->thread) : QList<ScheduledMessage>{};
    // A signature of the rows to show, in order: id "a" at time 500 with 1 try gives "a:500:1;".
    QString shown;
    for (const ScheduledMessage &m : messages)
        shown += m.id + QLatin1Char(':') + QString::number(m.at) + QLatin1Char(':') + QString::number(m.tries) +
                 QLatin1Char(';');
    // _built matters on the first run: with no messages the signature equals the initial empty
    // _shown, and returning here would skip the hide() below.
    if (_built && shown == _shown)
        return;
    _built = true;
    _shown = shown;
    // Rows of messages still here stay (a menu opened on one keeps its row).
    QHash<QString, ScheduledRow *> kept;
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (auto *r = qobject_cast<ScheduledRow *>(item->widget()))
            kept.insert(r->message().id, r);
        // Deletes only the layout's item; the row widget remains a child of the strip.
        delete item;
    }
    for (const ScheduledMessage &m : messages) {
        // take() also removes the row from kept, so what is left there after the loop are the rows
        // whose messages are gone.
        ScheduledRow *r = kept.take(m.id);
        if (r)
            r->setMessage(m);
        else
            r = new ScheduledRow(m, _store, this);
        _column->addWidget(r);
    }
    for (ScheduledRow *gone : std::as_const(kept)) {
        // Hidden at once but deleted later, since a row's own cancel() may be what led to this
        // rebuild and is then still running.
        gone->hide();
        gone->deleteLater();
    }
    // Shown only inside its parent: never as a window of its own.
    if (messages.isEmpty())
        hide();
    else if (parentWidget())
        show();
}

} // namespace quorvel::chat_chrome
