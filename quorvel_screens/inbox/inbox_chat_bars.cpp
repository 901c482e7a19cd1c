/*
 * Draws a chat's filter chips, busy line and pick chips from the state its InboxNetwork reports,
 * and hands taps back to that network. Both bars work the same way: the network's changed signal
 * runs refresh(), which joins the state into one signature string and returns early when it equals
 * the last one. Otherwise the pills are thrown away and made anew, so a pill is not updated in
 * place. The network is held through a QPointer and checked before use, since it may go before the
 * bars do.
 */
#include "quorvel_screens/inbox/inbox_chat_bars.h"

#include "quorvel_screens/effects/typing_line.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/spinner.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::inbox_screens {

namespace {

// May be null, which is why the drawing code carries fallback colours and a fallback text size.
brisomar::TokensPtr barTokens(const QWidget *w) {
    return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
}

// Both sizeHint() and paintEvent() measure with this font, so the words fit the box made for them.
// Without a theme, a text scale of 1.25 gives 13 * 1.25 = 16.25, rounded to 16 pixels; the floor
// of 1 is there because Qt refuses a pixel size of 0 or less.
QFont pillFont(const QWidget *w) {
    const brisomar::TokensPtr t = barTokens(w);
    QFont f = w->font();
    const double px = (t ? t->fontSize(QStringLiteral("sm")) : 13) * stelvane::view::textScaleAt(w);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Medium);
    return f;
}

// Empties the row, its stretch included. A pill's own click can lead to this through the network's
// changed signal, so the pill is hidden now and deleted only once control is back in the event
// loop. The layout item is ours after takeAt() and is deleted at once.
void clearRow(QHBoxLayout *row) {
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The chosen state is fixed here and the button is not checkable, so a click does not flip its
// look; the owner makes a new pill instead.
InboxPill::InboxPill(const QString &text, bool chosen, QWidget *parent) : QAbstractButton(parent), _chosen(chosen) {
    setText(text);
    setCheckable(false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize InboxPill::sizeHint() const {
    const QFontMetrics m(pillFont(this));
    const int h = m.height() + 10;
    // The 24 is the 12 pixels of room that paintEvent() leaves on each side of the words.
    return {m.horizontalAdvance(text()) + 24, h};
}

bool InboxPill::event(QEvent *e) {
    // The font depends on the theme and text scale around the pill, so its size is asked again
    // whenever either may have changed.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::StyleChange ||
        e->type() == QEvent::Show)
        updateGeometry();
    // The border drawn in paintEvent() depends on underMouse(), so coming and going needs a
    // repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(e);
}

void InboxPill::paintEvent(QPaintEvent *) {
    // A size asked for before the theme's text size reached it is asked again.
    if (sizeHint() != size())
        QMetaObject::invokeMethod(this, &QWidget::updateGeometry, Qt::QueuedConnection);
    const brisomar::TokensPtr t = barTokens(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.2 wide pen, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    const double radius = box.height() / 2;
    QColor ink = t ? t->color(QStringLiteral("app-ink-2")) : QColor(0x44, 0x44, 0x4C);
    // A chosen pill without a theme takes the plain branch, as the chosen colours come only from
    // the tokens.
    if (_chosen && t) {
        p.setBrush(kit::app_colors::chosenWash(*t));
        p.setPen(QPen(kit::app_colors::chosen(*t), 1.2));
        ink = kit::app_colors::chosen(*t);
    } else {
        p.setBrush(t ? t->color(QStringLiteral("app-paper-3")) : QColor(0xE4E4EA));
        p.setPen(underMouse() && t ? QPen(t->color(QStringLiteral("app-ink-4")), 1.2) : QPen(Qt::transparent, 1.2));
    }
    p.drawRoundedRect(box, radius, radius);
    if (hasFocus())
        brisomar::paintFocusRing(p, box, radius, 1, 2, brisomar::focusRingColorAt(this));
    p.setFont(pillFont(this));
    p.setPen(ink);
    p.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- filters -----------------------------------------------------------------

InboxFilterRow::InboxFilterRow(InboxNetwork *network, QString chatId, QWidget *parent)
    : QWidget(parent), _network(network), _chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("inbox-filters"));
    // One line that scrolls sideways when the chips are wider than the chat.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new kit::SidewaysScroll;
    _scroll->setObjectName(QStringLiteral("inbox-filters-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("background: transparent"));
    _strip = new QWidget;
    _strip->setAutoFillBackground(false);
    _row = new QHBoxLayout(_strip);
    _row->setContentsMargins(12, 6, 12, 6);
    _row->setSpacing(6);
    _scroll->setWidget(_strip);
    outer->addWidget(_scroll);
    // The strip gets its own LayoutRequest when chips come, go or resize; the filter passes that
    // news on to this row's height.
    _strip->installEventFilter(this);
    if (_network)
        connect(_network, &stelvane::Notifier::changed, this, &InboxFilterRow::refresh);
    // Runs last because it fills _row and measures _strip, which must exist by now.
    refresh();
}

QList<InboxPill *> InboxFilterRow::pills() const {
    return _strip->findChildren<InboxPill *>(QString(), Qt::FindDirectChildrenOnly);
}

// The height is the strip's, not the scroll area's own hint, so the row is just as tall as its
// chips.
QSize InboxFilterRow::sizeHint() const {
    return {QWidget::sizeHint().width(), _strip->sizeHint().height()};
}

// A width of 0 lets the chat get narrower than the chips, which then scroll instead of holding it
// open.
QSize InboxFilterRow::minimumSizeHint() const {
    return {0, _strip->sizeHint().height()};
}

bool InboxFilterRow::eventFilter(QObject *watched, QEvent *e) {
    // The chips grew or shrank (the text size): the row follows their height.
    if (watched == _strip && e->type() == QEvent::LayoutRequest)
        setFixedHeight(_strip->sizeHint().height());
    return QWidget::eventFilter(watched, e);
}

bool InboxFilterRow::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange || e->type() == QEvent::LayoutRequest)
        setFixedHeight(_strip->sizeHint().height());
    return QWidget::event(e);
}

void InboxFilterRow::refresh() {
    const QList<InboxFilter> filters = _network ? _network->filtersIn(_chatId) : QList<InboxFilter>();
    const QString current = _network ? _network->filterIn(_chatId) : QString();
    // Everything a chip shows goes in, the current filter first. With "all" current and one filter
    // "needs", "Needs you", 2, the parts are all, needs, Needs you, 2; the 0x1F between them keeps
    // neighbouring parts from running together.
    QStringList sig{current};
    for (const InboxFilter &f : filters)
        sig << f.id << f.label << QString::number(f.count);
    const QString signature = sig.join(QChar(0x1F));
    if (signature == _signature)
        return;
    _signature = signature;
    clearRow(_row);
    setVisible(!filters.isEmpty());
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _chatId;
    for (const InboxFilter &f : filters) {
        // A count of 2 gives "Needs you 2"; a count of 0 leaves the label alone.
        const QString words = f.count > 0 ? f.label + QStringLiteral(" ") + QString::number(f.count) : f.label;
        auto *pill = new InboxPill(words, f.id == current, _strip);
        pill->setObjectName(QStringLiteral("inbox-filter-") + f.id);
        const QString id = f.id;
        // The tap only tells the network. The chosen look follows when the network's changed
        // signal brings refresh() round again.
        connect(pill, &QAbstractButton::clicked, this, [network, chatId, id] {
            if (network)
                network->setFilterIn(chatId, id);
        });
        _row->addWidget(pill);
    }
    // Keeps the chips to the left. clearRow() took the former stretch away, so each rebuild adds
    // one.
    _row->addStretch(1);
    setFixedHeight(_strip->sizeHint().height());
}

// ---- busy line and picks -------------------------------------------------------

InboxTaskFoot::InboxTaskFoot(InboxNetwork *network, QString chatId, std::optional<QString> thread, QWidget *parent)
    : QWidget(parent), _network(network), _chatId(std::move(chatId)), _thread(std::move(thread)) {
    setObjectName(QStringLiteral("inbox-task-foot"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The shared busy line, made again when its words' kind or its stop change.
    _busy = new QWidget;
    _busy->setObjectName(QStringLiteral("inbox-busy"));
    auto *busyRow = new QVBoxLayout(_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_busy);
    _pickRow = new QWidget;
    _pickRow->setObjectName(QStringLiteral("inbox-picks"));
    _picks = new QHBoxLayout(_pickRow);
    _picks->setContentsMargins(0, 0, 0, 0);
    _picks->setSpacing(6);
    col->addWidget(_pickRow);
    // The busy words are asked again every 15 seconds while work goes on.
    _again = stelvane::Clock::instance().createTimer(this);
    _again->setSingleShot(true);
    // Clearing the signature gets refresh() past its early return even when the words are the
    // same. The timer is single-shot, and refresh() decides whether it starts again.
    connect(_again, &stelvane::Timer::timeout, this, [this] {
        _signature.clear();
        refresh();
    });
    if (_network)
        connect(_network, &stelvane::Notifier::changed, this, &InboxTaskFoot::refresh);
    refresh();
}

QList<InboxPill *> InboxTaskFoot::picks() const {
    return _pickRow->findChildren<InboxPill *>(QString(), Qt::FindDirectChildrenOnly);
}

// Asks for visibility relative to this widget, so the answer is right even while the foot's own
// parents are hidden.
QString InboxTaskFoot::busyWords() const { return _busy->isVisibleTo(this) ? _busyText : QString(); }

QWidget *InboxTaskFoot::stop() const { return _line ? _line->stop() : nullptr; }

void InboxTaskFoot::refresh() {
    const auto busy = _network ? _network->busyIn(_chatId, _thread) : std::nullopt;
    const bool canStop = _network && _network->canStopIn(_chatId, _thread);
    const QList<InboxPick> picks = _network ? _network->picksIn(_chatId) : QList<InboxPick>();
    // The first part is never empty ("-" when idle, "1" or "0" plus the words when busy), so a
    // cleared signature always counts as a change. Picks count by id and value; choose() reads
    // their options afresh.
    QStringList sig{busy ? (busy->first ? QStringLiteral("1") : QStringLiteral("0")) + busy->second : QStringLiteral("-"),
                    canStop ? QStringLiteral("stop") : QString()};
    for (const InboxPick &p : picks)
        sig << p.id << p.value;
    const QString signature = sig.join(QChar(0x1F));
    // Stands before the early return, so an unchanged state still keeps the timer going. A running
    // timer is left alone, or frequent changes would keep pushing its 15 seconds back.
    if (busy && busy->first && !_again->isActive())
        _again->start(15000);
    if (signature == _signature)
        return;
    _signature = signature;
    _busy->setVisible(busy.has_value());
    _busyText = busy ? busy->second : QString();
    // "1s" is busy with the flag set and a stop, "0-" busy without either, and empty means idle.
    // New words of the same kind go into the existing line; going from "1-" to "1s" needs a new
    // one, as flag and stop are given at construction.
    const QString lineKind = busy ? QString::number(int(busy->first)) + (canStop ? u's' : u'-') : QString();
    if (_line && lineKind == _lineKind) {
        _line->setText(_busyText);
    } else {
        // Let go after this event: its own "Stop" may be what brought it.
        if (_line) {
            _line->hide();
            _line->deleteLater();
        }
        _line = nullptr;
        _lineKind = lineKind;
        if (busy) {
            // Stays empty when the work cannot be stopped.
            std::function<void()> onStop;
            if (canStop)
                onStop = [self = QPointer<InboxTaskFoot>(this)] {
                    if (self && self->_network)
                        self->_network->stopIn(self->_chatId, self->_thread);
                };
            _line = new effects::BusyLine(_busyText, busy->first, std::move(onStop));
            _busy->layout()->addWidget(_line);
        }
    }
    clearRow(_picks);
    _pickRow->setVisible(!picks.isEmpty());
    for (int i = 0; i < picks.size(); ++i) {
        const InboxPick &p = picks[i];
        // The raw value shows when no option matches it. With value "fast" and an option "fast"
        // labelled "Quick", the pill reads "Quick"; if two options share the value, the later
        // label wins.
        QString shown = p.value;
        for (const auto &[value, label] : p.options)
            if (value == p.value)
                shown = label;
        auto *pill = new InboxPill(shown, false, _pickRow);
        pill->setObjectName(QStringLiteral("inbox-pick-") + p.id);
        // Replaces the name the pill's constructor set, so a screen reader hears the title too,
        // which the pill does not draw.
        pill->setAccessibleName(p.title + QStringLiteral(": ") + shown);
        // Only the index is kept; choose() looks the pick up again at the tap.
        connect(pill, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        _picks->addWidget(pill);
    }
    _picks->addStretch(1);
    setVisible(busy.has_value() || !picks.isEmpty());
}

void InboxTaskFoot::choose(int index) {
    if (!_network)
        return;
    // The list may have changed since the pill was made, so the index is checked against the fresh
    // one.
    const QList<InboxPick> picks = _network->picksIn(_chatId);
    if (index < 0 || index >= picks.size())
        return;
    const InboxPick pick = picks[index];
    QList<kit::Choice> choices;
    // The current option has the check; the others keep its width empty.
    const int checkWidth = kit::dialup::isDialup(this) ? 18 : 20;
    for (const auto &[value, label] : pick.options) {
        // Action and value are copied into the choice, so it does not lean on the local pick,
        // which is gone when this method returns.
        auto act = pick.action;
        const QString v = value;
        kit::Choice c{label, stelvane::icons::lucide::check, [act, v] {
                          if (act)
                              act(v);
                      }};
        // Without this blank square the other labels would start further left than the checked
        // one.
        if (value != pick.value)
            c.leading = [checkWidth] {
                auto *room = new QWidget;
                room->setObjectName(QStringLiteral("pick-unchecked"));
                room->setFixedSize(checkWidth, checkWidth);
                return room;
            };
        choices.append(std::move(c));
    }
    kit::ChoicesOptions o;
    o.title = pick.title;
    kit::common::showChoices(this, choices, o);
}

} // namespace quorvel::inbox_screens
