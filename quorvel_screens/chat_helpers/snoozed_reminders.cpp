/*
 * Keeps a column of cards in step with the Snoozed store by throwing the cards away and building
 * new ones each time the store signals a change. A card never removes itself: its tap and its
 * close button call dismiss() on the store, and the card goes when a rebuild no longer finds its
 * reminder. Inside a card the pressable takes the whole area and calls back into the card to be
 * painted, while the close button lies on top. The callbacks hold guarded pointers, since a
 * dismissal can lead to the removal of the card or strip they came from.
 */
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace {

// The plan paints from the origin, so the painter is moved to the box first. save() and restore()
// keep that shift from reaching the text drawn afterwards.
void paintIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box, bool rtl) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, rtl);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// One card: the pressable fills it and draws it; the close button sits at
// its end.
class ReminderCard : public QWidget {
public:
    ReminderCard(const SnoozeReminder &reminder, std::function<void()> onTap, std::function<void()> onClose)
        : _words(reminder.words) {
        setObjectName(QStringLiteral("snoozed-") + reminder.id);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("snoozed-show"));
        _press->setSemanticLabel(brisomar::words::t(QStringLiteral("Show the snoozed message")));
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setOnTap(std::move(onTap));
        // The painter is stored in the pressable, so it holds a guarded pointer instead of this
        // and draws nothing once the card is gone.
        QPointer<ReminderCard> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self)
                self->paintCard(p, r, s);
        });
        _close = new brisomar::IconTap(stelvane::icons::lucide::x, brisomar::words::t(QStringLiteral("Put the reminder away")), this);
        _close->setObjectName(QStringLiteral("snoozed-put-away"));
        _close->setWash(false);
        _close->setIconSize(16);
        _close->setBox(32); // a small target inside the card, its focus ring clear of the edges
        connect(_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        });
    }

    // Height is padding plus the taller of the two text lines and the close button. With a pad of
    // 9.6, two line heights of 17 and a button of 32, the text needs 36, which gives ceil(19.2 +
    // 36) = 56. Without a theme there are no fonts to measure, hence the fixed size.
    QSize sizeHint() const override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ReminderCard *>(this));
        if (!t)
            return {240, 56};
        const QFontMetricsF small(fontOf(*t, true)), body(fontOf(*t, false));
        const double pad = t->lenOf(QStringLiteral("0.6rem"));
        const double lines = small.height() + body.height() + 2;
        return {240, int(std::ceil(2 * pad + std::max<double>(lines, _close->sizeHint().height())))};
    }

protected:
    bool event(QEvent *e) override {
        // Placed, shown under its theme, or the look or text size changed
        // above it.
        if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || kit::isStyleEvent(e)) {
            // The constructor sets the unscaled sizes; here they follow the text scale, so 1.5
            // gives an icon of 24 in a box of 48. updateGeometry() then makes the layout ask for
            // sizeHint() again.
            const double scale = stelvane::view::textScaleAt(this);
            _close->setIconSize(16 * scale);
            _close->setBox(32 * scale);
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *) override {
        _press->setGeometry(rect());
        const QSize c = _close->sizeHint();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const int pad = t ? int(t->lenOf(QStringLiteral("0.3rem"))) : 4;
        // The end side depends on the reading direction. In a card 300 wide, with a pad of 4 and a
        // button of 32, x is 264 from left to right and 4 from right to left.
        const int x = layoutDirection() == Qt::RightToLeft ? pad : width() - pad - c.width();
        _close->setGeometry(x, (height() - c.height()) / 2, c.width(), c.height());
        // The pressable covers the whole card, so the button has to lie above it to get its own
        // clicks.
        _close->raise();
    }

private:
    // The card's two fonts, both in the small size grown with the app's
    // text size: the heading bold, the words regular.
    QFont fontOf(const brisomar::Tokens &t, bool heading) const {
        const double scale = stelvane::view::textScaleAt(this);
        QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, std::nullopt, std::nullopt, false, 0,
                                heading ? QStringLiteral("bold") : QStringLiteral("regular"))
                      .font();
        if (heading)
            f.setWeight(QFont::Bold);
        return f;
    }

    void paintCard(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = t->radius(QStringLiteral("lg"));
        QColor ground = t->color(QStringLiteral("app-paper-2"));
        if (s.pressed || s.hovered)
            ground = t->color(QStringLiteral("app-paper-3"));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(r, radius, radius);
        const QColor accent = t->color(QStringLiteral("app-accent"));
        if (s.focused) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 wide runs 1 to each side of its path, so the inset by 1 keeps the whole ring
            // inside the card.
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double pad = t->lenOf(QStringLiteral("0.6rem"));
        const double icon = t->lenOf(QStringLiteral("1.25rem")) * stelvane::view::textScaleAt(this);
        const double closeRoom = _close->width() + t->lenOf(QStringLiteral("0.3rem"));
        const QRectF iconBox(rtl ? r.right() - pad - icon : r.left() + pad, r.center().y() - icon / 2, icon, icon);
        paintIcon(p, stelvane::icons::lucide::alarmClock, accent, iconBox, rtl);
        const double textStart = pad + icon + pad;
        // Text gets what the icon and the close button leave, never less than zero. With a width
        // of 300, pad 10, icon 20 and closeRoom 37, it starts at 40 and is 223 wide. From right to
        // left x is 300 - 40 - 223 = 37, just past the button.
        const double textWidth = std::max(0.0, r.width() - textStart - closeRoom);
        const QFont smallFont = fontOf(*t, true), bodyFont = fontOf(*t, false);
        const QFontMetricsF small(smallFont), body(bodyFont);
        const double top = r.center().y() - (small.height() + body.height()) / 2;
        const double x = rtl ? r.right() - textStart - textWidth : r.left() + textStart;
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // Plain text only: the words are the user's, never markup.
        p.setFont(smallFont);
        p.setPen(accent);
        p.drawText(QRectF(x, top, textWidth, small.height()), align,
                   small.elidedText(brisomar::words::t(QStringLiteral("Back from snooze")), Qt::ElideRight, textWidth));
        p.setFont(bodyFont);
        p.setPen(t->color(QStringLiteral("app-ink")));
        // Line breaks become spaces so the words fit the single line they are cut to. replace()
        // changes its string in place, hence the copy of _words.
        const QString words = _words.isEmpty() ? brisomar::words::t(QStringLiteral("A message"))
                                               : QString(_words).replace(u'\n', u' ');
        p.drawText(QRectF(x, top + small.height(), textWidth, body.height()), align,
                   body.elidedText(words, Qt::ElideRight, textWidth));
    }

    QString _words;
    brisomar::BrisomarPressable *_press;
    brisomar::IconTap *_close;
};

} // namespace

SnoozedReminders::SnoozedReminders(Snoozed &store, QString chat, std::function<void(const QString &)> onShow,
                                   QWidget *parent)
    : QWidget(parent), _store(&store), _chat(std::move(chat)), _onShow(std::move(onShow)), _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("snoozed-reminders"));
    _column->setContentsMargins(0, 0, 0, 0);
    connect(&store, &Snoozed::changed, this, &SnoozedReminders::rebuild);
    rebuild();
}

// Runs once from the constructor, possibly before a theme can be found, and then the spacing falls
// back to 6.
void SnoozedReminders::rebuild() {
    while (QLayoutItem *item = _column->takeAt(0)) {
        // takeAt() hands the item over, so it is deleted here. The widget is deleted later,
        // because this may run inside a callback of that very card.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Checked after the clearing, so a store that has gone leaves an empty strip, not stale cards.
    if (!_store)
        return;
    const QList<SnoozeReminder> reminders = _store->remindersIn(_chat);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    _column->setSpacing(t ? int(t->lenOf(QStringLiteral("0.4rem"))) : 6);
    for (const SnoozeReminder &r : reminders) {
        QPointer<SnoozedReminders> self(this);
        const QString id = r.id;
        auto *card = new ReminderCard(
            r,
            [self, id] {
                if (!self || !self->_store)
                    return;
                // The id is a copy, so it outlives the card. self is checked again afterwards
                // because dismissing may have taken the strip down.
                self->_store->dismiss(self->_chat, id);
                if (self && self->_onShow)
                    self->_onShow(id);
            },
            [self, id] {
                if (self && self->_store)
                    self->_store->dismiss(self->_chat, id);
            });
        _column->addWidget(card);
        // Shows the card at once when the strip is already on screen; under a strip not yet shown
        // it appears along with it.
        card->show();
    }
    // The strip's height depends on the number of cards, so the layout around it has to ask again.
    updateGeometry();
}

} // namespace quorvel
