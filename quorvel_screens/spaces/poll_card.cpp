/*
 * Draws a poll message in a space chat and sends the user's choices to the room. PollCard keeps
 * the message's id, and on each change of the room it looks the message up, takes a fresh tally
 * and builds its rows anew. The answer rows are buttons that paint the values of one such build. A
 * click works out the full new set of choices with pollChoicesAfter and hands it to the room; new
 * numbers come back through the room's change signal, not from the row.
 */
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/kit/token_icon.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::hangout_screen {

// The number is of people, not of ticks, so in a poll with several choices it can be less than the
// answers' counts together. Zero and anything below it give the line for no votes.
QString pollVotersLine(int voters) {
    if (voters <= 0)
        return stelvane::words::t(QStringLiteral("No votes yet"));
    const QList<std::pair<QString, QString>> n{{QStringLiteral("n"), QString::number(voters)}};
    return voters == 1 ? stelvane::words::t(QStringLiteral("{n} vote"), n)
                       : stelvane::words::t(QStringLiteral("{n} votes"), n);
}

// The clamp keeps the result within 0 and 100. Each answer is rounded by itself, so three equal
// thirds show 33% each and add up to 99.
int pollPercent(double share) { return int(std::lround(std::clamp(share, 0.0, 1.0) * 100)); }

// Choosing an answer again takes it back in both kinds of poll. With one choice allowed, {0} and a
// click on 2 give {2}, and a click on 0 gives an empty set. With several allowed, {0, 2} and a
// click on 0 give {2}, while a click on 1 gives {0, 2, 1}: the result isn't sorted.
std::vector<int> pollChoicesAfter(const std::vector<int> &mine, int i, bool multi) {
    const bool chosen = std::find(mine.begin(), mine.end(), i) != mine.end();
    if (!multi)
        return chosen ? std::vector<int>{} : std::vector<int>{i};
    std::vector<int> next = mine;
    if (chosen)
        std::erase(next, i);
    else
        next.push_back(i);
    return next;
}

PollAnswer::PollAnswer(QString text, int count, double share, bool chosen, bool multi, QWidget *parent)
    : QAbstractButton(parent), _words(std::move(text)), _count(count), _share(share), _chosen(chosen), _multi(multi) {
    // Told to assistive technology as selected when the user chose it.
    setCheckable(true);
    setChecked(_chosen);
    setFocusPolicy(Qt::StrongFocus);
    brisomar::setHapticMark(this, brisomar::HapticKind::light); // a touch on it taps
    const QList<std::pair<QString, QString>> values{{QStringLiteral("answer"), stelvane::words::ownWords(_words)},
                                                    {QStringLiteral("n"), QString::number(_count)}};
    // The row paints its words itself and doesn't set the button's text, so assistive technology
    // gets the answer and its count from this name.
    setAccessibleName(_count == 1 ? stelvane::words::t(QStringLiteral("{answer}, {n} vote"), values)
                                  : stelvane::words::t(QStringLiteral("{answer}, {n} votes"), values));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _mark = new kit::PollMark(_chosen, _multi, this);
    _mark->setObjectName(QStringLiteral("poll-mark"));
    placeMark();
}

// The mark 12 in from the start edge, centred on the row.
void PollAnswer::placeMark() {
    // These numbers repeat the mark's rectangle in paintEvent, which sets the words beside it, so
    // both must change together. In a 200 by 40 row the 18 px mark goes to x = 13, y = 11, or to x
    // = 169 right to left.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = 12;
    _mark->move(int(std::round(rtl ? box.right() - pad - 18 : box.left() + pad)), int(std::round(box.center().y() - 9)));
}

void PollAnswer::resizeEvent(QResizeEvent *e) {
    QAbstractButton::resizeEvent(e);
    placeMark();
}

void PollAnswer::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        placeMark();
    QAbstractButton::changeEvent(e);
}

void PollAnswer::focusInEvent(QFocusEvent *e) {
    // The old value goes in with the event, so what the row knew before can count. paintEvent
    // draws the ring when this flag is set and the row has the focus.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusInEvent(e);
}

void PollAnswer::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusOutEvent(e);
}

// The vertical policy is fixed, so this height is the one the row gets. At a text scale of 1.5 it
// is at least 60 px, and more if the font's height plus 16 is larger.
QSize PollAnswer::sizeHint() const {
    const double scale = stelvane::view::textScaleAt(this);
    return QSize(200, int(std::ceil(std::max(40.0 * scale, fontMetrics().height() + 16.0))));
}

void PollAnswer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    auto color = [&](const char *name, QColor fallback) {
        return t ? t->color(QString::fromLatin1(name)) : fallback;
    };
    const QColor accent = color("app-accent", QColor(0x0a6fe0));
    const QColor paper = color("app-paper", Qt::white);
    const QColor rule = color("app-rule", QColor(0xd0d0d0));
    const QColor ink = color("app-ink", Qt::black);
    const QColor ink2 = color("app-ink-2", QColor(0x505050));
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = t ? t->radius(QStringLiteral("md")) : 8;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, paper);
    // The share as a bar from the start side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a 200 px row the box is 198 wide, so a share of 0.25 makes a bar of 49.5 px, which right
    // to left starts at 149.5. The clip below keeps its square corners inside the rounded shape.
    const double w = box.width() * std::clamp(_share, 0.0, 1.0);
    QColor bar = accent;
    bar.setAlphaF(_chosen ? 0.22 : 0.12);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(rtl ? box.right() - w : box.left(), box.top(), w, box.height()), bar);
    p.restore();
    p.setPen(QPen(_chosen ? accent : rule, _chosen ? 1.5 : 1));
    p.drawPath(shape);
    if (hasFocus() && _keyFocus) {
        p.setPen(QPen(accent, 2));
        p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 1, radius + 1);
    }
    // Mark, words and percentage.
    const double pad = 12;
    const QRectF mark(rtl ? box.right() - pad - 18 : box.left() + pad, box.center().y() - 9, 18, 18);
    // The words and the share at the look's small size, as the text size has it.
    QFont f = t ? kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)).font() : font();
    f.setWeight(_chosen ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    const QString percent = QStringLiteral("%1%").arg(pollPercent(_share));
    QFont strong = f;
    strong.setWeight(QFont::DemiBold);
    // Measured in the bolder font that draws it, since the words get what is left. In a 200 px row
    // with a percentWidth of 34 they run from 39 to 145, 8 px clear of the mark and of the
    // percentage, and are elided there.
    const int percentWidth = QFontMetrics(strong).horizontalAdvance(percent) + 4;
    const QRectF words = rtl ? QRectF(box.left() + pad + percentWidth + 8, box.top(), mark.left() - 8 - (box.left() + pad + percentWidth + 8), box.height())
                             : QRectF(mark.right() + 8, box.top(), box.right() - pad - percentWidth - 8 - (mark.right() + 8), box.height());
    p.setPen(ink);
    p.drawText(words, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
               QFontMetrics(f).elidedText(_words, Qt::ElideRight, int(words.width())));
    p.setFont(strong);
    p.setPen(ink2);
    const QRectF share = rtl ? QRectF(box.left() + pad, box.top(), percentWidth, box.height())
                             : QRectF(box.right() - pad - percentWidth, box.top(), percentWidth, box.height());
    p.drawText(share, int(Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight)), percent);
}

PollCard::PollCard(HangoutRoom *room, const HangoutMessage &message, QWidget *parent)
    : Restyled(parent), _room(room), _id(message.id) {
    setObjectName(QStringLiteral("poll-") + message.id);
    _column = new QVBoxLayout(this);
    // Spacing step 3 inside the frame.
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(8);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &PollCard::_rebuild);
    _rebuild();
}

// In applyTokens the smaller of the limit and 24 rem counts: at a rem of 16 that is 384, so a
// limit of 300 holds and one of 500 doesn't. Without a theme there are no tokens to go by, so the
// limit is set directly.
void PollCard::setWidthLimit(int px) {
    _limit = px;
    restyle();
    if (!brisomar::BrisomarTheme::maybeOf(this))
        setMaximumWidth(px);
}

void PollCard::applyTokens(const brisomar::Tokens &t) {
    const int most = int(std::ceil(24 * kit::settings_kit::rem(t)));
    setMaximumWidth(_limit ? std::min(most, *_limit) : most);
    const int inset = int(std::round(t.space(3)));
    _column->setContentsMargins(inset, inset, inset, inset);
    update();
}

void PollCard::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = t->radius(QStringLiteral("lg"));
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(t->color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void PollCard::_rebuild() {
    // The old rows go after this event (one of them may be the one pressed).
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden at once and loses its
            // name. Otherwise a search by name could find it beside its replacement.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    if (!_room)
        return;
    const HangoutMessage *message = nullptr;
    for (const HangoutMessage &m : _room->messages())
        if (m.id == _id)
            message = &m;
    // A message that has left the room, or that has no poll, leaves the card empty.
    if (!message || !message->poll)
        return;
    // Copied, because the click handlers below keep it after this call has ended.
    const HangoutMessage poll = *message;
    const PollTally tally = _room->tally(poll);
    // The head: a column chart, then which kind of poll it is.
    auto *headRow = new QWidget;
    headRow->setObjectName(QStringLiteral("poll-%1-head-row").arg(poll.id));
    auto *headLine = new QHBoxLayout(headRow);
    headLine->setContentsMargins(0, 0, 0, 0);
    headLine->setSpacing(6);
    auto *chart = new kit::TokenIcon(stelvane::icons::lucide::chartColumn, 14, QStringLiteral("app-ink-3"));
    chart->setObjectName(QStringLiteral("poll-%1-chart").arg(poll.id));
    headLine->addWidget(chart, 0, Qt::AlignVCenter);
    auto *head = new SpaceText(stelvane::words::t(poll.poll->multi ? QStringLiteral("Poll · choose any")
                                                                   : QStringLiteral("Poll · choose one")),
                               QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    head->setObjectName(QStringLiteral("poll-%1-head").arg(poll.id));
    headLine->addWidget(head, 1);
    _column->addWidget(headRow);
    auto *question = new SpaceText(poll.text, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    question->setWordWrap(true);
    question->setObjectName(QStringLiteral("poll-question"));
    _column->addWidget(question);
    const bool mayVote = _room->mayComment();
    QPointer<HangoutRoom> room = _room;
    for (int i = 0; i < int(poll.poll->options.size()); ++i) {
        // The tally may hold fewer counts than the poll has answers; an answer beyond them counts
        // as 0.
        const int count = i < int(tally.counts.size()) ? tally.counts[size_t(i)] : 0;
        // Divided by the voters, not by the votes: with 4 voters and counts of 3 and 2 the rows
        // show 75% and 50%. Without voters the share is 0, which avoids a division by zero.
        const double share = tally.voters > 0 ? double(count) / tally.voters : 0;
        const bool chosen = std::find(tally.mine.begin(), tally.mine.end(), i) != tally.mine.end();
        auto *row = new PollAnswer(poll.poll->options[i], count, share, chosen, poll.poll->multi);
        row->setObjectName(QStringLiteral("poll-%1-option-%2").arg(poll.id).arg(i));
        row->setEnabled(mayVote);
        const std::vector<int> mine = tally.mine;
        const bool multi = poll.poll->multi;
        // The room may be gone by the time of the click, so it is held through a QPointer and
        // tested. The choices in mine are those of this build, and a change of the room replaces
        // the row together with its handler.
        connect(row, &QAbstractButton::clicked, this, [room, poll, mine, i, multi] {
            if (!room)
                return;
            brisomar::haptic(brisomar::HapticKind::selection);
            room->vote(poll, pollChoicesAfter(mine, i, multi));
        });
        _column->addWidget(row);
    }
    auto *foot = new SpaceText(pollVotersLine(tally.voters), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    foot->setObjectName(QStringLiteral("poll-%1-voters").arg(poll.id));
    _column->addWidget(foot);
}

} // namespace hangout_screen
