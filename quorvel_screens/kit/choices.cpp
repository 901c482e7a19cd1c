/*
 * Shows a list of choices as a sheet that slides up from the bottom over a scrim, as a rounded
 * card or a bevelled dial-up panel. showChoices pushes a ChoiceSheet on the root navigator; the
 * sheet builds its rows in fill() and sizes and slides itself in place(), which follows the
 * route's progress. A press leads to pick(), which either runs the action and refills the open
 * sheet, or closes it and then runs the action. Rows know their choice by index, so fill() must
 * follow whenever _choices is replaced.
 */
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_screens/kit/sheet_frame.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::kit {

namespace {

// Reads a value such as "24px" as 24. A missing name or text that is not a number gives 0, which
// place() takes as no inset.
double envPx(const brisomar::Tokens &t, const char *name) {
    bool ok = false;
    const double v = QString(t.env().value(QString::fromLatin1(name))).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? v : 0;
}

// The standard card: paper-2 with corners of radius xl.
class SheetCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        paintRoundedFill(this, QStringLiteral("app-paper-2"), QStringLiteral("xl"));
    }
};

// The standard card's rounding in w's coordinates, so a row pressed at a
// corner stays inside it; none in the dial-up sheet.
std::optional<QPainterPath> cardClipFor(const QWidget *w) {
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto *card = dynamic_cast<const SheetCard *>(p)) {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SheetCard *>(card));
            const double r = t ? t->radius(QStringLiteral("xl")) : 0;
            QPainterPath path;
            // Both origins are mapped to the window, and their difference moves the card's
            // rectangle into w's coordinates. With the card at (100, 300) and w at (100, 340), the
            // card's top lies at -40.
            path.addRoundedRect(QRectF(card->rect()).translated(card->mapTo(w->window(), QPoint()) - w->mapTo(w->window(), QPoint())), r, r);
            return path;
        }
    return std::nullopt;
}

// The dial-up sheet's etched rule: shadow over highlight.
class Etch : public QWidget {
public:
    // Two pixels hold the two one-pixel lines that paintEvent draws.
    Etch() { setFixedHeight(2); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), c.bevelShadow);
        p.fillRect(QRect(0, 1, width(), 1), c.bevelHi);
    }
};

// A thin rule between groups of rows.
class ChoiceRule : public QWidget {
public:
    ChoiceRule() { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        const int inset = int(std::round(t->space(4)));
        // In a height of 9 the line falls on row 4, which leaves 4 px free above and below it.
        p.fillRect(QRect(inset, height() / 2, width() - 2 * inset, 1), t->color(QStringLiteral("app-rule")));
    }
};

// Runs fn when the watched widget's layout is asked for again (its rows
// grew or shrank after the sheet was placed: a text size, a refill).
class OnRelayout : public QObject {
public:
    // The watched widget is the parent, so the filter goes away with it and fn is not called after
    // that.
    OnRelayout(QWidget *watched, std::function<void()> fn) : QObject(watched), _fn(std::move(fn)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest)
            _fn();
        // Returning false lets the request go on to the widget, whose own layout still has to
        // handle it.
        return false;
    }

private:
    std::function<void()> _fn;
};

// One entry: pressable, its ink from the press state.
class ChoiceRow : public Restyled<QWidget> {
public:
    ChoiceRow(const Choice &choice, bool dialup, std::function<void()> onPress) : _choice(choice), _dialup(dialup) {
        _press = new brisomar::BrisomarPressable(this);
        // Holds the caller's choice by reference, so it must stay inside this constructor; _choice
        // is the copy that lives on. Text marked asIs skips words::t.
        const auto shown = [&choice](const QString &text) { return choice.asIs ? text : brisomar::words::t(text); };
        _press->setSemanticLabel(choice.semantic.isEmpty() ? shown(choice.label) : choice.semantic);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setOnTap(std::move(onPress));
        // The painter is kept by the pressable, so it checks through a QPointer that the row still
        // exists before it draws.
        QPointer<ChoiceRow> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!t)
                return;
            if (s.pressed) {
                p.save();
                // The clip comes in the row's coordinates while the painter works in the
                // pressable's, hence the shift by its position. The save and restore around it
                // keep the clip off the focus ring drawn afterwards.
                if (const auto clip = cardClipFor(self))
                    p.setClipPath(clip->translated(-QPointF(self->_press->pos())), Qt::IntersectClip);
                p.fillRect(r, self->_dialup ? brisomar::DialupColors::of(*t).highlight
                                            : t->color(QStringLiteral("app-paper-3")));
                p.restore();
            }
            if (s.focused)
                brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(self));
        });
        auto *row = new QHBoxLayout(this);
        if (choice.leading) {
            // _icon stays null here, so applyTokens does not recolour or resize a widget the
            // choice brought itself.
            _lead = choice.leading();
        } else {
            _icon = new brisomar::AppIcon(choice.icon, dialup ? 18 : 20);
            _icon->setStrokeWidth(2);
            _icon->setWash(!dialup);
            _lead = _icon;
        }
        _lead->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_lead, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The full text is kept apart because elide() overwrites what the label holds. Cutting the
        // label's own text again would only ever shorten it, and a wider row could not bring the
        // words back.
        _labelText = shown(choice.label);
        _label = new QLabel(_labelText);
        _label->setTextFormat(Qt::PlainText);
        // A long name is cut with an ellipsis rather than widening the card.
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(_label);
        if (!choice.detail.isEmpty()) {
            _detailText = shown(choice.detail);
            _detail = new QLabel(_detailText);
            _detail->setTextFormat(Qt::PlainText);
            _detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            _detail->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(_detail);
        }
        row->addLayout(texts, 1);
        if (choice.trailing) {
            QWidget *end = choice.trailing();
            end->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(end, 0, Qt::AlignVCenter);
        }
        // Placed under the icon and the words, so that its pressed fill does not cover them. They
        // let the mouse through, so a tap on them still reaches it.
        _press->lower();
        // In the dial-up sheet the inks depend on the press state, so they have to be set again
        // whenever it changes.
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this] { restyle(); });
    }
    brisomar::BrisomarPressable *pressable() const { return _press; }
    QColor inkNow() const { return _ink; }

    void applyTokens(const brisomar::Tokens &t) override {
        const bool pressed = _press->pressState().pressed;
        const brisomar::DialupColors c = brisomar::DialupColors::of(t);
        // Relies on the constructor having given the row a QHBoxLayout; another kind of layout
        // there would break this cast.
        auto *row = static_cast<QHBoxLayout *>(layout());
        const int s3 = int(std::round(t.space(3))), s4 = int(std::round(t.space(4)));
        row->setContentsMargins(s4, s3, s4, s3);
        row->setSpacing(s3);
        QColor detailInk;
        double labelSize, detailSize;
        // The words grow with the app's text size, and the row with them.
        const double scale = stelvane::view::textScaleAt(this);
        if (_dialup) {
            // Pressed is asked before danger, so a danger row takes the highlight's ink while the
            // highlight lies behind it. The standard sheet below keeps the same ink when pressed.
            _ink = pressed ? c.onHighlight : _choice.danger ? app_colors::danger(t) : c.onChrome;
            detailInk = pressed ? c.onHighlight : t.color(QStringLiteral("app-ink-3"));
            labelSize = 16;
            detailSize = 13;
            setMinimumHeight(44);
        } else {
            _ink = _choice.danger ? app_colors::danger(t) : t.color(QStringLiteral("app-ink"));
            detailInk = t.color(QStringLiteral("app-ink-3"));
            labelSize = t.fontSize(QStringLiteral("md"));
            detailSize = t.fontSize(QStringLiteral("sm"));
        }
        if (_icon) {
            _icon->setColor(_ink);
            // The icon grows with the words but does not go under its base size: from 20, a text
            // scale of 1.5 gives 30 and 0.8 still gives 20.
            _icon->setIconSize((_dialup ? 18 : 20) * std::max(1.0, scale));
        }
        inkLabel(_label, pageText(t, labelSize * scale, _ink, std::nullopt, false, 0, QStringLiteral("medium")), _ink);
        if (_detail)
            inkLabel(_detail, pageText(t, detailSize * scale), detailInk);
        // The fonts were just set, so the place where the words are cut has to be measured again
        // even though the width is the same.
        elide();
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            // The pressable is not part of the row's layout, so its size has to follow the row by
            // hand.
            _press->setGeometry(rect());
            elide();
        }
        return Restyled::event(e);
    }

private:
    void elide() {
        _label->setText(_label->fontMetrics().elidedText(_labelText, Qt::ElideRight, _label->width()));
        if (_detail)
            _detail->setText(_detail->fontMetrics().elidedText(_detailText, Qt::ElideRight, _detail->width()));
    }
    Choice _choice;
    bool _dialup;
    brisomar::BrisomarPressable *_press;
    QWidget *_lead = nullptr;
    brisomar::AppIcon *_icon = nullptr;
    QLabel *_label;
    QString _labelText;
    QLabel *_detail = nullptr;
    QString _detailText;
    QColor _ink;
};

} // namespace

// The layout makes the child belong to this wrapper, so deleting the wrapper in fill() deletes the
// row with it. With no margins a wrapped row lines up with the widgets added directly to the
// column.
UsageName::UsageName(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("usage-name"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
}

ChoiceSheet::ChoiceSheet(QList<Choice> choices, ChoicesOptions options, bool dialup, QWidget *parent)
    : Restyled<QWidget>(parent), _choices(std::move(choices)), _options(std::move(options)), _dialup(dialup) {
    setObjectName(QStringLiteral("choice-sheet"));
    _list = new QWidget;
    auto *col = new QVBoxLayout(_list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!_options.title.isEmpty()) {
        _title = new QLabel(_options.titleAsIs ? _options.title : brisomar::words::t(_options.title));
        _title->setObjectName(QStringLiteral("choice-sheet-title"));
        _title->setTextFormat(Qt::PlainText);
        _title->setWordWrap(true);
        col->addWidget(_title);
        if (_dialup)
            col->addWidget(new Etch);
    }
    if (_options.header)
        col->addWidget(_options.header);
    // The rows have a layout of their own so that fill() can empty it while the title, header,
    // footer and gap stay in place.
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(0);
    col->addLayout(_rowsColumn);
    fill();
    if (_options.footer)
        col->addWidget(_options.footer);
    if (!_dialup) {
        _gap = new QWidget;
        col->addWidget(_gap);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(_list);
    // QScrollArea::setWidget turns background filling on for its widget, so it is switched off
    // after that call. A filled viewport or list would cover the card's painted corners.
    scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _scroll = scroll;
    if (_dialup) {
        auto *panel = new Bevel(brisomar::BevelStyle::raised, scroll, 2, 2);
        _card = panel;
    } else {
        _card = new SheetCard;
        auto *lay = new QVBoxLayout(_card);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(scroll);
    }
    // place() moves and sizes _placed, which is the frame around the card or, without a frame, the
    // card itself.
    _placed = _options.frame ? _options.frame(_card) : _card;
    _placed->setParent(this);
    new OnRelayout(_list, [this] { place(); });
}

// The rows of the choices, with the cancel row last.
void ChoiceSheet::fill() {
    // Wholes stay where a choice of their key comes again; the rest goes.
    QSet<QString> again;
    // A whole without a key is not entered here, so nothing asks for it to be kept and fill()
    // makes it anew.
    for (const Choice &c : std::as_const(_choices))
        if (c.whole && !c.key.isEmpty())
            again.insert(c.key);
    QSet<QWidget *> kept;
    // Entries whose widget has already been destroyed are dropped too, so the loop further down
    // asks the choice for a new one.
    for (auto it = _wholes.begin(); it != _wholes.end();) {
        if (it.value() && again.contains(it.key())) {
            kept.insert(it.value());
            ++it;
        } else {
            it = _wholes.erase(it);
        }
    }
    // Taking an item out hands it to this loop, which must delete it; the widget is separate and
    // needs its own handling. Kept wholes remain children of the list and are added again below.
    while (QLayoutItem *item = _rowsColumn->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !kept.contains(w)) {
            // fill() can run inside the press of one of these very rows, through pick(), so they
            // are deleted later and not at once. Hiding them first keeps the old rows from showing
            // until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _rows.clear();
    _rowChoice.clear();
    // The cancel row joins _choices itself, so it is built and picked like the others, and having
    // no action it just closes the sheet. Calling fill() twice without renewing _choices would add
    // it twice.
    if (!_options.cancel.isEmpty())
        _choices.append(Choice{_options.cancel, stelvane::icons::lucide::x});
    for (int i = 0; i < _choices.size(); ++i) {
        const Choice &c = _choices[i];
        if (c.ruleBefore) {
            QWidget *rule = _dialup ? static_cast<QWidget *>(new Etch) : new ChoiceRule;
            rule->setObjectName(QStringLiteral("choice-rule-%1").arg(i));
            _rowsColumn->addWidget(rule);
        }
        if (c.whole) {
            // A keyless whole is filed under its place in the list. The reference writes the new
            // widget straight into _wholes, where the next fill() looks for it.
            QPointer<QWidget> &whole = _wholes[c.key.isEmpty() ? QStringLiteral("choice-%1").arg(i) : c.key];
            if (!whole) {
                whole = c.whole();
                if (!c.key.isEmpty())
                    whole->setObjectName(c.key);
            }
            _rowsColumn->addWidget(whole);
            continue;
        }
        // The row remembers the index and not the choice, so a press reads whatever _choices holds
        // at that moment.
        auto *row = new ChoiceRow(c, _dialup, [this, i] { pick(i); });
        row->setObjectName(c.key.isEmpty() ? QStringLiteral("choice-%1").arg(i) : c.key);
        if (c.opacity < 1) {
            // Dimming changes only the look: the row still takes presses and runs its action.
            auto *dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(c.opacity);
            row->setGraphicsEffect(dim);
        }
        _rows.append(row);
        // Wholes get no entry, so row numbers and choice numbers can differ: with a whole as
        // choice 1 between two rows, _rowChoice is {0, 2}.
        _rowChoice.append(i);
        _rowsColumn->addWidget(new UsageName(row));
    }
}

QString ChoiceSheet::usagePage() const {
    if (!_options.usage.isEmpty())
        return _options.usage;
    // A title shown as given carries a name, never an analytics word.
    if (_options.titleAsIs)
        return QStringLiteral("menu");
    return brisomar::words::analyticsName(QStringLiteral("menu"), _options.title);
}

QList<brisomar::BrisomarPressable *> ChoiceSheet::rows() const {
    QList<brisomar::BrisomarPressable *> out;
    // The cast holds because fill() puts nothing but ChoiceRow objects into _rows.
    for (QWidget *r : _rows)
        out.append(static_cast<ChoiceRow *>(r)->pressable());
    return out;
}

int ChoiceSheet::bottomGap() const { return _gap ? _gap->height() : 0; }

// The index counts pressable rows, not choices: with _rowChoice {0, 2}, choose(1) picks choice 2.
// An index out of range is passed on as -1.
void ChoiceSheet::choose(int index) { pick(index >= 0 && index < _rowChoice.size() ? _rowChoice[index] : -1); }

void ChoiceSheet::pick(int index) {
    // A copy, because the action or the refill below may replace _choices. value() gives a default
    // Choice for an index such as -1 instead of failing.
    const Choice chosen = _choices.value(index);
    if (chosen.staysOpen) {
        if (chosen.action)
            chosen.action();
        if (!_options.refill)
            return;
        // The rows again, the focus kept on the row chosen.
        const bool focused = isAncestorOf(QApplication::focusWidget());
        // Taken before fill() replaces the rows and their numbering. The focus goes to the same
        // place in the new list, which may hold another choice, and nowhere if the list has become
        // too short.
        const int row = _rowChoice.indexOf(index);
        _choices = _options.refill();
        fill();
        restyle();
        if (focused && row >= 0 && row < _rows.size())
            static_cast<ChoiceRow *>(_rows[row])->pressable()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Closed first, so the action may open another sheet or page at once.
    const std::function<void()> action = chosen.action;
    // Pops only while the sheet's own route is on top, so a pick that comes when another page
    // covers it does not close that page.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
    // Only locals are used from here on, since the sheet may not outlast its pop.
    if (action)
        action();
}

void ChoiceSheet::refill() {
    if (!_options.refill)
        return;
    // Unlike pick(), this looks for the row that holds the focus, as no row was pressed. When it
    // stays -1 the focus is left alone.
    int at = -1;
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i]->isAncestorOf(QApplication::focusWidget()))
            at = i;
    _choices = _options.refill();
    fill();
    restyle();
    if (at >= 0 && at < _rows.size())
        static_cast<ChoiceRow *>(_rows[at])->pressable()->setFocus(Qt::OtherFocusReason);
}

bool ChoiceSheet::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The route can be found only once the sheet has a place below it, which either event may
    // bring. Both can come several times, and the unique connection keeps place() from running
    // more than once for each move.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &ChoiceSheet::place, Qt::UniqueConnection);
    // Keys go to the sheet while it stands (Escape, Tab into its rows),
    // not to the page under it; the sheet itself is no Tab stop.
    if (e->type() == QEvent::Show && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    return handled;
}

void ChoiceSheet::applyTokens(const brisomar::Tokens &t) {
    if (_title) {
        const int s3 = int(std::round(t.space(3))), s4 = int(std::round(t.space(4)));
        const QColor ink = _dialup ? brisomar::DialupColors::of(t).onChrome : t.color(QStringLiteral("app-ink-3"));
        const double size = (_dialup ? 14 : t.fontSize(QStringLiteral("sm"))) * stelvane::view::textScaleAt(this);
        inkLabel(_title, pageText(t, size, ink, _dialup ? 1.35 : 1.4), ink);
        _title->setContentsMargins(s4, s3, s4, s3);
        // At most 14 lines.
        _title->setMaximumHeight(int(std::ceil(14 * size * (_dialup ? 1.35 : 1.4) + 2 * s3)));
    }
    if (_gap)
        _gap->setFixedHeight(int(std::round(t.space(_options.frame ? 5 : 2))));
    for (QWidget *r : _rows)
        static_cast<ChoiceRow *>(r)->restyle();
    // Comes last because the title, the gap and the rows may all have changed the height of the
    // list.
    place();
}

void ChoiceSheet::resizeEvent(QResizeEvent *) { place(); }

void ChoiceSheet::place() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme there are no lengths to work with, so the sheet keeps its geometry until a
    // later call.
    if (!t || !_placed)
        return;
    const double top = envPx(*t, "safe-area-inset-top"), bottom = envPx(*t, "safe-area-inset-bottom");
    const double w = std::min<double>(width(), t->lenOf(QStringLiteral("30rem")));
    // Keeps a strip free above the sheet, so there is always some scrim to tap in a window of
    // usual height. In a very low window the limit stops at 0 and does not go negative.
    const double maxH = std::max(0.0, height() - top - bottom - t->space(8));
    // The list's own height, plus the bevel's rings and inset, plus what a
    // frame adds around the card.
    double extra = 0;
    // Counted for top and bottom alike: two rings of 1 px add 2 * (2 + 2) = 8.
    if (auto *panel = qobject_cast<Bevel *>(_card))
        extra += 2 * (2 + panel->ring() * panel->rings());
    // What the frame adds is the difference between the two size hints, and a frame that reports
    // less than its card adds nothing.
    if (_placed != _card)
        extra += std::max(0, _placed->sizeHint().height() - _card->sizeHint().height());
    // Wrapping words (a long name in the head) are as tall as they are at
    // the card's width, not at their hint's.
    const int across = int(std::floor(w - (qobject_cast<Bevel *>(_card) ? extra : 0)));
    const int listH = _list->hasHeightForWidth() ? _list->heightForWidth(across) : _list->sizeHint().height();
    // The sheet is as tall as its content up to the limit, and beyond that the list scrolls. In a
    // height of 800 without insets and with 32 kept free, a list of 900 gets 768.
    const double h = std::min(maxH, listH + extra);
    const auto *route = stelvane::view::Route::of(this);
    const double in = route ? route->progress() : 1;
    // With a height of 800, no inset and h at 400, progress 0 puts the top at 800, 0.25 at 700 and
    // 1 at 400. Without a route the sheet stands in its final place.
    const double y = height() - bottom - h + (1 - in) * h; // slid from one full height below
    _placed->setGeometry(QRectF((width() - w) / 2, y, w, h).toRect());
    // The scrim's opacity follows the same progress, so it has to be painted again even when the
    // card's geometry has not changed.
    update();
}

void ChoiceSheet::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    QPainter p(this);
    p.setOpacity(route ? route->progress() : 1);
    p.fillRect(rect(), app_colors::sheetScrim(*t));
}

void ChoiceSheet::dismiss() {
    // The same test as in pick(): when another route is on top, nothing is popped.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
}

// The press is compared with _placed and not with _card, so a press on a frame around the card
// counts as inside the sheet.
void ChoiceSheet::mousePressEvent(QMouseEvent *e) {
    // A tap on the scrim closes the sheet without a choice.
    closeOnPressBeside(e, _placed->geometry(), [this] { dismiss(); });
}

void ChoiceSheet::keyPressEvent(QKeyEvent *e) {
    if (!closeOnEscape(e, [this] { dismiss(); }))
        QWidget::keyPressEvent(e);
}

namespace common {

stelvane::view::Transition sheetTransition(const brisomar::Tokens &t) {
    // Under the bevelled chrome the sheet appears and goes without a slide, as both times are 0.
    if (settings_kit::bevel(t)) {
        auto instant = stelvane::view::Transition::selfAnimated(0, 0);
        return instant;
    }
    // The sheet moves itself, sliding in place() and fading its scrim in paintEvent(), so the
    // transition only has to supply times and curve.
    auto sheet = stelvane::view::Transition::selfAnimated(220, 180);
    sheet.outCurve = QEasingCurve(QEasingCurve::OutCubic);
    return sheet;
}

stelvane::view::Transition pageTransition(const brisomar::Tokens &t) {
    if (settings_kit::bevel(t))
        return stelvane::view::Transition::instant();
    return stelvane::view::Transition::page(260, 220);
}

stelvane::view::Route *showChoices(QWidget *context, QList<Choice> choices, ChoicesOptions options) {
    // The root navigator is used and not the nearest one, so the sheet covers the whole root and
    // not just a nested pane.
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    // Nothing is shown in this case, so callers have to expect a nullptr route.
    if (!nav || !t) {
        stelvane::devLog(u"kit", QStringLiteral("choices: no navigator or theme above the caller"));
        return nullptr;
    }
    stelvane::view::Transition motion = sheetTransition(*t);
    // timedInBevel gives the bevelled sheet the same times and curve as the standard one, in place
    // of its instant appearance.
    if (options.timedInBevel && settings_kit::bevel(*t)) {
        motion = stelvane::view::Transition::selfAnimated(220, 180);
        motion.outCurve = QEasingCurve(QEasingCurve::OutCubic);
    }
    // The kind of sheet is decided here, once. A later change of theme restyles its colours and
    // sizes but does not turn a card into a bevelled panel.
    auto *sheet = new ChoiceSheet(std::move(choices), std::move(options), settings_kit::bevel(*t));
    return nav->push(sheet, motion);
}

// The navigator must not be null, as it is used unchecked; push() tests it before calling. The
// theme comes from context, and without one the standard page motion is used.
stelvane::view::Route *pushOn(stelvane::view::Navigator *navigator, QWidget *context, QWidget *page) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    return navigator->push(page, t ? pageTransition(*t) : stelvane::view::Transition::page(260, 220));
}

stelvane::view::Route *push(QWidget *context, QWidget *page) {
    auto *nav = stelvane::view::Navigator::of(context);
    if (!nav) {
        stelvane::devLog(u"kit", QStringLiteral("push: no navigator above the caller"));
        // push() takes over the page even when it fails, so after a nullptr result the caller must
        // not use or delete the page.
        delete page;
        return nullptr;
    }
    return pushOn(nav, context, page);
}

} // namespace common

} // namespace quorvel::kit
