/*
 * Draws a page for picking a day, hour and minutes at which something is to be sent, and reports
 * the result through a callback. The choice lives in one state object. Each click on a day chip or
 * stepper button changes that state and then calls build(), which renews the clock, copies the
 * state onto the widgets and asks for restyling. Confirming passes on the chosen time and leaving
 * passes an empty optional; both end in finish(), which calls the callback at most once.
 */
#include "quorvel_screens/chat_chrome/schedule_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel::chat_chrome {

namespace {

// Can be null when no theme is found above the widget, so both paint methods here carry plain
// fallback colours.
brisomar::TokensPtr tokensAbove(QWidget *w) { return brisomar::BrisomarTheme::maybeOf(w); }

// Sets font and ink together. The scale is read at the label itself, and only the WindowText role
// changes, so the rest of the label's palette stays.
void styleLabel(QLabel *l, const brisomar::Tokens &t, const char *size, const char *ink, const QString &weight) {
    // The app's text size grows the page's text with it.
    const double scale = stelvane::view::textScaleAt(l);
    l->setFont(kit::pageText(t, t.fontSize(QString::fromUtf8(size)) * scale, std::nullopt, std::nullopt, false, 0, weight)
                   .font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, t.color(QString::fromUtf8(ink)));
    l->setPalette(pal);
}

// A round stepper button: "−" or "+", labelled for the screen reader.
class StepButton : public QToolButton {
public:
    StepButton(const QString &key, const QString &glyph, const QString &label, QWidget *parent) : QToolButton(parent) {
        setObjectName(key);
        // The glyph is not drawn as text: paintEvent compares it with "+" to decide which strokes
        // to draw.
        setText(glyph);
        setAccessibleName(label);
        setToolTip(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = tokensAbove(this);
        const QColor ink = t ? t->color(QStringLiteral("app-ink")) : QColor(Qt::black);
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::gray);
        p.setPen(QPen(hasFocus() ? ink : rule, hasFocus() ? 2 : 1));
        p.setBrush(underMouse() || isDown() ? rule : QColor(Qt::transparent));
        // The inset keeps the thicker focus outline inside the widget: at 40 px the circle runs
        // from 1.5 to 38.5, and half of the 2 px pen takes it to 0.5 and 39.5.
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        p.drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 7, c.y()));
        // Both buttons share the horizontal stroke; any text other than "+" leaves it as a minus.
        if (text() == QStringLiteral("+"))
            p.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 7));
    }
};

} // namespace

ScheduleChip::ScheduleChip(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A click must not flip the chip by itself. The mark is kept in _chosen and set from the
    // page's state through setChosen().
    setCheckable(false);
}

void ScheduleChip::setChosen(bool chosen) {
    // build() calls this for every chip after each change, so only chips whose mark really changed
    // are repainted.
    if (_chosen == chosen)
        return;
    _chosen = chosen;
    update();
}

QSize ScheduleChip::sizeHint() const {
    const QFontMetrics fm(font());
    // Room of 12 px at each side and 8 px above and below, plus 2 px of width for the outline.
    // Text 30 wide and 16 high gives 56 by 32.
    return QSize(fm.horizontalAdvance(text()) + 2 * 12 + 2, fm.height() + 2 * 8);
}

void ScheduleChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = tokensAbove(this);
    const QColor ink = t ? t->color(QStringLiteral("app-ink")) : QColor(Qt::black);
    const QColor ground = t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white);
    const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::gray);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = box.height() / 2;
    p.setPen(QPen(_chosen ? ink : rule, 1));
    p.setBrush(_chosen ? ink : QColor(Qt::transparent));
    p.drawRoundedRect(box, r, r);
    if (hasFocus()) {
        QColor ring = t ? t->color(QStringLiteral("app-accent")) : QColor(0x4F5BD5);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
    }
    // A chosen chip is filled with the ink colour, so its text takes the ground colour to stay
    // readable.
    p.setPen(_chosen ? ground : ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ScheduleTimePage::ScheduleTimePage(std::optional<QDateTime> from, Done done, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _state(QDateTime::currentDateTime(), from), _done(std::move(done)) {
    setObjectName(QStringLiteral("schedule-time-page"));
    setFocusPolicy(Qt::StrongFocus);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("schedule-time-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(16, 12, 16, 32);
    col->setSpacing(0);

    auto heading = [&](const QString &text) {
        auto *l = new QLabel(text);
        // The order matters to applyTokens(): the first entry, "Day", gets the small heading style
        // and the later ones the stepper title style.
        _headings.push_back(l);
        return l;
    };
    col->addWidget(heading(tr("Day")));
    col->addSpacing(8);
    auto *dayRow = new QWidget;
    auto *dayGrid = new QGridLayout(dayRow);
    dayGrid->setContentsMargins(0, 0, 0, 0);
    dayGrid->setSpacing(8);
    const auto days = _state.days();
    for (int i = 0; i < int(days.size()); ++i) {
        auto *chip = new ScheduleChip(days[size_t(i)].label);
        chip->setObjectName(days[size_t(i)].key);
        // The index is captured by value and is what the state understands, so chips must be made
        // in the order of days().
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            _state.chooseDay(i);
            build();
        });
        // Four chips to a row: index 5 lands in row 1, column 1.
        dayGrid->addWidget(chip, i / 4, i % 4);
        _days.push_back(chip);
    }
    col->addWidget(dayRow);
    col->addSpacing(24);

    // `value` refers to the page's own pointer, so each call fills in _hour or _minute for build()
    // to write to later.
    auto stepper = [&](const QString &title, const QString &key, QPointer<QLabel> &value, std::function<void()> less,
                       std::function<void()> more) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(heading(title), 1);
        auto *minus = new StepButton(key + QStringLiteral("-less"), QStringLiteral("-"), tr("Earlier"), _body);
        auto *plus = new StepButton(key + QStringLiteral("-more"), QStringLiteral("+"), tr("Later"), _body);
        value = new QLabel;
        value->setObjectName(key);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(88);
        // `less` is copied into the connection because the parameter is gone once this helper
        // returns.
        connect(minus, &QToolButton::clicked, this, [this, less] {
            less();
            build();
        });
        connect(plus, &QToolButton::clicked, this, [this, more] {
            more();
            build();
        });
        row->addWidget(minus);
        row->addWidget(value);
        row->addWidget(plus);
        col->addLayout(row);
    };
    stepper(tr("Hour"), QStringLiteral("schedule-hour"), _hour, [this] { _state.earlierHour(); },
            [this] { _state.laterHour(); });
    col->addSpacing(8);
    stepper(tr("Minutes"), QStringLiteral("schedule-minute"), _minute, [this] { _state.earlierMinutes(); },
            [this] { _state.laterMinutes(); });
    col->addSpacing(24);
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("schedule-status"));
    _status->setWordWrap(true);
    col->addWidget(_status);
    col->addSpacing(8);
    _note = new QLabel(tr("Stelvane sends it then if it's open, or as soon as it opens."));
    _note->setWordWrap(true);
    col->addWidget(_note);
    col->addSpacing(24);
    auto *confirmButton = new PairButton(tr("Schedule"), stelvane::icons::lucide::clock, [this] { confirm(); });
    confirmButton->setObjectName(QStringLiteral("schedule-confirm"));
    _confirm = confirmButton;
    col->addWidget(confirmButton);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(_body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns background filling on for the widget it is given.
    _body->setAutoFillBackground(false);

    brisomar::QuorvelPageOptions o;
    o.heading = tr("Pick a time");
    o.body = scroll;
    o.showBack = true;
    o.onBack = [this] { leave(); };
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    // Comes last because it writes to the labels and the confirm button made above.
    build();
}

void ScheduleTimePage::build() {
    // The clock is renewed first, so that the days, the status and canSchedule() below are all
    // read against the same moment.
    _state.setNow(QDateTime::currentDateTime());
    const auto days = _state.days();
    // Chips are made only in the constructor, so the loop stops at the shorter of the two lists.
    for (size_t i = 0; i < _days.size() && i < days.size(); ++i)
        if (_days[i])
            _days[i]->setChosen(days[i].chosen);
    _hour->setText(_state.hourText());
    _minute->setText(_state.minuteText());
    _status->setText(_state.status());
    _confirm->setEnabled(_state.canSchedule());
    // The status colour depends on canSchedule(), which may just have changed.
    restyle();
}

void ScheduleTimePage::applyTokens(const brisomar::Tokens &t) {
    const QString semibold = QStringLiteral("semibold");
    if (!_headings.empty() && _headings[0])
        styleLabel(_headings[0], t, "sm", "app-ink-3", semibold);
    for (size_t i = 1; i < _headings.size(); ++i)
        if (_headings[i])
            styleLabel(_headings[i], t, "md", "app-ink-2", QStringLiteral("regular"));
    styleLabel(_hour, t, "lg", "app-ink", semibold);
    styleLabel(_minute, t, "lg", "app-ink", semibold);
    styleLabel(_status, t, "md", "app-ink", QStringLiteral("medium"));
    // Must follow the status label's styleLabel() call, which would otherwise put the normal ink
    // back over the danger colour.
    if (!_state.canSchedule()) {
        QPalette pal = _status->palette();
        pal.setColor(QPalette::WindowText, kit::app_colors::danger(t));
        _status->setPalette(pal);
    }
    styleLabel(_note, t, "sm", "app-ink-3", QStringLiteral("regular"));
    const QFont chipFont =
        kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, false, 0, QStringLiteral("medium"))
            .font();
    for (auto &chip : _days)
        if (chip) {
            chip->setFont(chipFont);
            // The chip's size hint is measured from its font, so the layout has to ask for it
            // again.
            chip->updateGeometry();
        }
}


void ScheduleTimePage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ScheduleTimePage::leave() { finish(std::nullopt); }

void ScheduleTimePage::confirm() {
    // The button's enabled state dates from the last build(), and time has passed since. The
    // choice is checked again at the press; if it no longer holds, the page stays open and build()
    // shows the new status.
    _state.setNow(QDateTime::currentDateTime());
    if (_state.canSchedule())
        finish(_state.at());
    else
        build();
}

// The callback is moved to a local and the member cleared before the call, so a second press or a
// re-entrant call finds it empty and returns. No member is touched afterwards, so the callback may
// delete the page. Without a callback, nothing happens.
void ScheduleTimePage::finish(std::optional<QDateTime> at) {
    if (!_done)
        return;
    auto done = std::move(_done);
    _done = nullptr;
    done(at);
}

} // namespace quorvel::chat_chrome
