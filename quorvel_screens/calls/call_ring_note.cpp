#include "quorvel_screens/calls/call_ring_note.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/guarded_call.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>

#include <QCoro/QCoroTask>

#include <cmath>

namespace quorvel {

using brisomar::words::t;

namespace {

constexpr int kRingRem = 16;

QFont ringFont(const QWidget *w, double px, QFont::Weight weight) {
    QFont f = w->font();
    f.setPixelSize(std::max(8, int(std::lround(px * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

// The card's ground: paper with a hairline rim, fully rounded.
class RingCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto tokens = brisomar::tokensOf(this);
        p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
        p.setBrush(tokens->color(QStringLiteral("app-paper")));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// The card's words on one line, ended with "…" where the card is too
// narrow for them; the whole sentence stays the label's text and tip.
class RingWords : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override {
        QSize s = QLabel::minimumSizeHint();
        s.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4);
        return s;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRect box = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
        style()->drawItemText(&p, box, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

// A pill button of the card: its label on a solid ground, the focus ring
// when reached by Tab.
brisomar::BrisomarPressable *ringButton(QWidget *owner, const QString &key, const QString &label, bool danger) {
    auto *b = new brisomar::BrisomarPressable(owner);
    b->setObjectName(key);
    b->setButton(true);
    b->setFocusable(true);
    b->setHaptic(brisomar::HapticKind::light);
    b->setSemanticLabel(label);
    b->setAccessibleName(label);
    QPointer<QWidget> self(owner);
    b->setPainter([self, label, danger](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (!self)
            return;
        const auto tokens = brisomar::tokensOf(self);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = danger ? kit::app_colors::danger(*tokens) : kit::app_colors::online(*tokens);
        if (state.pressed)
            ground = ground.darker(115);
        else if (state.hovered)
            ground = ground.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (state.focused) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        }
        p.setPen(Qt::white);
        p.setFont(ringFont(self, 14, QFont::DemiBold));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
    });
    return b;
}

// The ring the card shows: a live one, or an invitation into a space (a
// friend's, or one kept from earlier).
const VoiceRing *shownRing(const Voice *voice) {
    if (!voice || !voice->ringing())
        return nullptr;
    return &*voice->ringing();
}

// Spaces without a call (text, files) are only told of: there is nothing to join.
bool hasCall(const VoiceChannel &space) {
    return space.kind == SpaceKind(SpaceKind::Voice) || space.kind == SpaceKind(SpaceKind::Open);
}

// Joins the ring's call; a refused join is said in the note's toast.
QCoro::Task<void> answerRing(QPointer<CallRingNote> note, QPointer<Voice> voice, VoiceChannel space, bool video,
                             std::function<void()> answered, bool *joining) {
    std::optional<QString> failure;
    try {
        auto t = joinWhileThere(voice, std::move(space), video);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
    }
    if (!note)
        co_return;
    *joining = false;
    if (failure) {
        kit::common::toast(note, t(QStringLiteral("Couldn't join: ")) + *failure);
        co_return;
    }
    if (answered)
        answered();
}

} // namespace

QString CallRingNote::wordsFor(const QString &from, const QString &space, bool friendCall, bool video) {
    const QString who = from.isEmpty() ? t(QStringLiteral("Someone")) : from;
    if (friendCall)
        return who + (video ? t(QStringLiteral(" is video calling")) : t(QStringLiteral(" is calling")));
    return who + t(QStringLiteral(" is calling")) + QStringLiteral(" · ") + space;
}

QString CallRingNote::inviteWordsFor(const QString &from, const QString &space) {
    // One template, so that a language may put the two names where it needs them.
    QString out = t(QStringLiteral("{who} invited you to {space}"));
    out.replace(QStringLiteral("{who}"), from.isEmpty() ? t(QStringLiteral("Someone")) : from);
    out.replace(QStringLiteral("{space}"), space.isEmpty() ? t(QStringLiteral("a space")) : space);
    return out;
}

CallRingNote::CallRingNote(QPointer<Voice> voice, std::function<void()> answered, QWidget *child, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _answered(std::move(answered)), _child(child) {
    setObjectName(QStringLiteral("call-ring-wrap"));
    _child->setParent(this);
    _card = new RingCard(this);
    _card->setObjectName(QStringLiteral("call-ring"));
    _words = new RingWords(_card);
    _words->setObjectName(QStringLiteral("call-ring-words"));
    _words->setTextFormat(Qt::PlainText);
    _decline = ringButton(_card, QStringLiteral("call-ring-decline"), t(QStringLiteral("Decline")), true);
    _answer = ringButton(_card, QStringLiteral("call-ring-answer"), t(QStringLiteral("Answer")), false);
    _notNow = ringButton(_card, QStringLiteral("call-ring-not-now"), t(QStringLiteral("Not now")), true);
    _join = ringButton(_card, QStringLiteral("call-ring-join"), t(QStringLiteral("Join")), false);
    auto *row = new QHBoxLayout(_card);
    row->setContentsMargins(kRingRem, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(_words, 1);
    row->addWidget(_decline);
    row->addWidget(_answer);
    row->addWidget(_notNow);
    row->addWidget(_join);
    QPointer<CallRingNote> self(this);
    for (brisomar::BrisomarPressable *yes : {_answer, _join})
        yes->setOnTap([self] {
            if (self)
                self->take();
        });
    for (brisomar::BrisomarPressable *no : {_decline, _notNow})
        no->setOnTap([self] {
            if (self)
                self->refuse();
        });
    // A soft shadow: black at 20 %, 6 down, blurred over 18.
    auto *shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(18);
    _card->setGraphicsEffect(shadow);
    _card->hide();
    restyle();
    if (_voice) {
        connect(_voice, &Voice::changed, this, &CallRingNote::rebuild);
        // How a call placed here ended without an answer: "<name> declined",
        // "<name> didn't answer".
        FriendCalls *calls = _voice->friendCalls();
        connect(calls, &FriendCalls::noticeChanged, this, [this, calls] {
            if (calls->notice())
                kit::common::toast(this, *calls->notice());
        });
    }
    rebuild();
}

QWidget *CallRingNote::card() const { return _card->isVisible() ? _card : nullptr; }

bool CallRingNote::event(QEvent *e) {
    // The text size changed, or the note stands under another scope now
    // (polished once the window holds it).
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType() || e->type() == QEvent::ParentChange ||
        e->type() == QEvent::Polish)
        restyle();
    return QWidget::event(e);
}

// The words and the buttons at the text size where the note stands; the
// next change of that size is heard.
void CallRingNote::restyle() {
    Q_UNUSED(TextScaler::of(this));
    _words->setFont(ringFont(this, 14, QFont::Medium));
    const QFontMetrics fm(ringFont(this, 14, QFont::DemiBold));
    const int h = std::max(2 * kRingRem, fm.height() + 12);
    for (brisomar::BrisomarPressable *b : {_decline, _answer, _notNow, _join})
        b->setFixedSize(fm.horizontalAdvance(b->semanticLabel()) + 2 * kRingRem, h);
    if (_card->isVisible()) {
        _card->layout()->activate();
        place();
    }
}

void CallRingNote::rebuild() {
    const VoiceRing *ring = shownRing(_voice);
    if (!ring) {
        _card->hide();
        return;
    }
    // The words and buttons at the text size of now: the size may have
    // changed while nothing rang.
    restyle();
    const bool invite = ring->invite;
    _words->setText(invite ? inviteWordsFor(ring->from, ring->channel.name)
                           : wordsFor(ring->from, ring->channel.name, ring->call.has_value(), ring->video));
    _words->setToolTip(_words->text());
    _decline->setVisible(!invite);
    _answer->setVisible(!invite);
    _notNow->setVisible(invite);
    _join->setVisible(invite && hasCall(ring->channel));
    _answer->setEnabled(!_joining);
    _join->setEnabled(!_joining);
    // Laid out and placed, then shown.
    _card->ensurePolished();
    _card->layout()->activate();
    place();
    _card->show();
    _card->raise();
}

void CallRingNote::place() {
    _child->setGeometry(rect());
    const int side = kRingRem;
    const int top = int(4.5 * kRingRem); // below a chat's head and the pill of a call on another device
    const QSize hint = _card->sizeHint();
    const int w = std::min(std::max(hint.width(), 20 * kRingRem), std::max(0, width() - 2 * side));
    const int h = std::max(hint.height(), _answer->height() + 12);
    _card->setGeometry((width() - w) / 2, top, w, h);
}

void CallRingNote::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void CallRingNote::take() {
    const VoiceRing *ring = shownRing(_voice);
    if (!ring || _joining || (ring->invite && !hasCall(ring->channel)))
        return;
    _joining = true;
    _answer->setEnabled(false);
    _join->setEnabled(false);
    auto t = answerRing(this, _voice, ring->channel, ring->video, _answered, &_joining);
    Q_UNUSED(t);
}

void CallRingNote::refuse() {
    if (shownRing(_voice))
        _voice->dismissRing();
}

} // namespace quorvel
