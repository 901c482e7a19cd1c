/*
 * Runs the phone's side of pairing with a computer: it asks the link how the pairing stands, keeps
 * the last answer and shows the step that its phase calls for. Requests from the timer, the field
 * and the buttons go through one static coroutine, ask(), and the states it gets reach
 * heardState(), which calls build() only when something changed. The code field is kept across
 * builds, so build() and the destructor both look after its ownership. SmsPairing is a link that
 * hands each request on to Sms. Leaving the screen may send a last message, chosen by the last
 * phase heard.
 */
#include "quorvel_screens/pairing/pair_computer.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_messaging/account/handover.h"
#include "quorvel_messaging/net/net.h" // the handover room guards a pointer to it
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::pairing {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {
QString pw(const char *english) { return t(QString::fromUtf8(english)); }
// Passed to ask() as a plain int. There the first four are tested in turn and whatever is left
// counts as a cancel, so a new value needs its own branch.
enum Ask { kLook, kBegin, kMode, kConfirm, kCancel };
} // namespace

// The QPointer turns null when the Sms is destroyed, so each method below tests it first. Without
// an Sms the state methods answer a default PairingState and the others simply finish; none of
// them throws for it.
SmsPairing::SmsPairing(Sms *sms, QObject *parent) : PairingLink(parent), _sms(sms) {}

QCoro::Task<PairingState> SmsPairing::pairing() {
    if (!_sms)
        co_return PairingState{};
    // The local lives in the coroutine's frame, so the task lasts through the wait.
    auto asked = _sms->pairing();
    co_return co_await std::move(asked);
}
QCoro::Task<PairingState> SmsPairing::beginPairing(QString code) {
    if (!_sms)
        co_return PairingState{};
    auto asked = _sms->beginPairing(std::move(code));
    co_return co_await std::move(asked);
}
QCoro::Task<PairingState> SmsPairing::setPairingMode(QString mode) {
    if (!_sms)
        co_return PairingState{};
    auto asked = _sms->setPairingMode(std::move(mode));
    co_return co_await std::move(asked);
}
QCoro::Task<void> SmsPairing::confirmPairing() {
    if (!_sms)
        co_return;
    auto asked = _sms->confirmPairing();
    co_await std::move(asked);
}
QCoro::Task<void> SmsPairing::cancelPairing() {
    if (!_sms)
        co_return;
    auto asked = _sms->cancelPairing();
    co_await std::move(asked);
}
QCoro::Task<void> SmsPairing::pairingShown() {
    if (!_sms)
        co_return;
    auto asked = _sms->pairingShown();
    co_await std::move(asked);
}

// Makes the scrolling column and the code field once. build() comes before look() because
// heardState() builds only on a change: a first answer equal to the default state would otherwise
// leave the page empty.
PairComputerScreen::PairComputerScreen(PairingLink *link, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _link(link) {
    setObjectName(QStringLiteral("pair-computer"));
    // The steps scroll: at a large text size they are taller than the window.
    auto *inner = new QWidget;
    _column = new QVBoxLayout(inner);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(12);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pair-computer-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the steps' controls are the Tab stops
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Made without a parent. build() places it only in the entry form and takes it out again at
    // the start of the next build.
    _code = new brisomar::BrisomarInput;
    _code->setObjectName(QStringLiteral("pair-code-field"));
    _code->setPlaceholder(pw("The code on the computer"));
    _code->lineEdit()->setAccessibleName(pw("The pairing code"));
    connect(_code->lineEdit(), &QLineEdit::returnPressed, this, [this] { begin(); });
    _timer = stelvane::Clock::instance().createTimer(this);
    connect(_timer, &stelvane::Timer::timeout, this, [this] { look(); });
    _timer->start(kLookMs);
    build();
    look();
}

// Goes by the last state heard, not a fresh one. Closing during "code" calls cancelPairing(),
// closing after "done" calls pairingShown(), and closing on the entry form calls neither.
PairComputerScreen::~PairComputerScreen() {
    _timer->stop();
    // Outside the entry form the field has no parent that would delete it.
    if (!_code->parentWidget())
        delete _code;
    QPointer<PairingLink> link = _link;
    if (!link)
        return;
    // The phone hears what became of the pairing shown here.
    switch (pairingLeave(_state.phase)) {
    case PairingLeave::cancel: {
        // A QCoro task starts on the call and runs on after its handle is dropped, so nothing here
        // waits for it.
        auto told = link->cancelPairing();
        Q_UNUSED(told);
        break;
    }
    case PairingLeave::shown: {
        auto told = link->pairingShown();
        Q_UNUSED(told);
        break;
    }
    case PairingLeave::nothing: break;
    }
}

// Skips while an earlier look is still waiting, so the timer's ticks don't pile up requests on a
// slow link. The other requests don't set _asking and may run beside a look.
void PairComputerScreen::look() {
    if (_asking)
        return;
    ask(this, _link, kLook, {});
}

// Return in the field and the Pair button both lead here. Spaces around the code are dropped, and
// a blank field sends nothing.
void PairComputerScreen::begin() {
    const QString code = _code->lineEdit()->text().trimmed();
    if (code.isEmpty())
        return;
    // A new device's sign-in code pasted here by mistake goes nowhere.
    if (HandoverCode::isOne(code)) {
        kit::common::toast(this,
                           pw("That code signs in a new device, not a computer. Paste it under Sign in a new device "
                              "in your profile."),
                           std::nullopt, brisomar::BrisomarToastTone::danger);
        return;
    }
    _started = true;
    ask(this, _link, kBegin, code);
}

void PairComputerScreen::_mode(const QString &mode) { ask(this, _link, kMode, mode); }
void PairComputerScreen::confirm() { ask(this, _link, kConfirm, {}); }
void PairComputerScreen::cancel() { ask(this, _link, kCancel, {}); }

// Static and given guarded pointers, because the screen or the link may be destroyed during a
// wait; self is tested again before each use after one. The arguments are taken by value so that
// the coroutine's frame owns them, where a reference could dangle once the caller returns.
QCoro::Task<void> PairComputerScreen::ask(QPointer<PairComputerScreen> self, QPointer<PairingLink> link, int what,
                                          QString arg) {
    if (!self || !link)
        co_return;
    const bool looking = what == kLook;
    // Cleared below after a failed look too; left set, it would stop all later looks.
    if (looking)
        self->_asking = true;
    // Stays empty after a confirm, a cancel or a request that threw.
    std::optional<PairingState> state;
    try {
        if (what == kLook) {
            auto t = link->pairing();
            state = co_await std::move(t);
        } else if (what == kBegin) {
            auto t = link->beginPairing(arg);
            state = co_await std::move(t);
        } else if (what == kMode) {
            auto t = link->setPairingMode(arg);
            state = co_await std::move(t);
        } else if (what == kConfirm) {
            auto t = link->confirmPairing();
            co_await std::move(t);
        } else {
            auto t = link->cancelPairing();
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        if (self)
            kit::common::toast(self, QString::fromUtf8(e.what()), std::nullopt, brisomar::BrisomarToastTone::danger);
    }
    if (!self)
        co_return;
    if (looking)
        self->_asking = false;
    // Without a state, a confirm, a cancel or a failed request looks at once to learn where the
    // pairing stands. A failed look waits for the next tick instead, or a dead link would make it
    // repeat without pause.
    if (state)
        self->heardState(*state);
    else if (!looking && link)
        self->look();
}

// Compares before _state is overwritten. An unchanged answer still counts in _heard but leaves the
// widgets alone; a rebuild at each look would reparent the code field and take its focus while
// someone types.
void PairComputerScreen::heardState(PairingState state) {
    ++_heard;
    const bool same = state.phase == _state.phase && state.mode == _state.mode && state.code == _state.code &&
                      state.name == _state.name && state.relay == _state.relay && state.error == _state.error;
    _state = std::move(state);
    if (!same)
        build();
}

// Replaces the shown step with the one for _state.phase; a phase outside the four tested gives the
// entry form. The field is unparented first, since as a child of the old body it would be deleted
// with it and leave _code dangling.
void PairComputerScreen::build() {
    // The code field outlives each build; the rest is made again.
    _code->setParent(nullptr);
    if (_body) {
        // Taken out now, deleted once the event that led here is over.
        _column->removeWidget(_body);
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const QString &phase = _state.phase;
    // Names come from the other device: shown as plain text.
    const QString name = _state.name.isEmpty() ? pw("the computer") : _state.name;
    // The taps hold a guarded pointer because an old body, cut loose from the screen, lives until
    // its deferred deletion and could outlast it.
    QPointer<PairComputerScreen> self = this;
    auto button = [&](const char *label, std::function<void()> tap, bool subtle, const QString &key) {
        auto *b = new relay_host::InkButton(pw(label), std::move(tap), std::nullopt, subtle);
        b->setObjectName(key);
        return b;
    };
    if (phase == u"waiting") {
        col->addWidget(new PairingLead(QStringLiteral("laptop"), pw("Waiting for the computer"),
                                       pw("Keep Stelvane open on both until they find each other."), true));
        col->addWidget(new ConnectionChoice(_state.mode, [self](QString m) { if (self) self->_mode(m); }, _state.relay));
        col->addWidget(button("Cancel", [self] { if (self) self->cancel(); }, true, QStringLiteral("pair-cancel")));
    } else if (phase == u"code") {
        col->addWidget(new PairingLead(QStringLiteral("shield-check"), pw("Check the code"),
                                       pw("The computer shows the same code if it is the one you mean to pair."), false));
        auto *code = new QLabel(_state.code.value_or(QString()));
        code->setObjectName(QStringLiteral("pair-code"));
        code->setTextFormat(Qt::PlainText);
        code->setAlignment(Qt::AlignCenter);
        // Set on the label itself, so it doesn't inherit a right-to-left direction from the page.
        code->setLayoutDirection(Qt::LeftToRight);
        col->addWidget(code);
        col->addWidget(new ConnectionChoice(_state.mode, [self](QString m) { if (self) self->_mode(m); }, _state.relay));
        auto *row = new QHBoxLayout;
        row->addWidget(button("They match", [self] { if (self) self->confirm(); }, false, QStringLiteral("pair-confirm")));
        row->addWidget(button("Cancel", [self] { if (self) self->cancel(); }, true, QStringLiteral("pair-cancel")));
        row->addStretch(1);
        col->addLayout(row);
    } else if (phase == u"done") {
        col->addWidget(new PairingLead(QStringLiteral("circle-check"), pw("Paired with ") + name,
                                       pw("It shows your conversations and sends through this phone from now on."), false));
    } else if (phase == u"failed") {
        col->addWidget(new PairingLead(QStringLiteral("triangle-alert"), pw("Pairing didn't finish"),
                                       _state.error.value_or(pw("Start again on the computer.")), false));
    } else {
        col->addWidget(new PairingLead(QStringLiteral("laptop"), pw("Pair a computer"),
                                       pw("Open Stelvane on the computer, choose to pair a phone and type the code it "
                                          "shows here."),
                                       false));
        col->addWidget(_code);
        col->addWidget(button("Pair", [self] { if (self) self->begin(); }, false, QStringLiteral("pair-begin")));
    }
    col->addStretch(1);
    _column->addWidget(_body);
    // A new pair-code label has no font or ink from the theme yet, so the styling is run after
    // every build.
    restyle();
}

// The label exists only in the "code" phase, so it is searched for by name in the current body
// instead of being kept in a pointer that a rebuild would leave dangling. Its size follows the
// text scale: 24 at a scale of 1.5 becomes 36.
void PairComputerScreen::applyTokens(const brisomar::Tokens &tk) {
    auto *code = _body ? _body->findChild<QLabel *>(QStringLiteral("pair-code")) : nullptr;
    if (!code)
        return;
    const QColor ink = tk.color(QStringLiteral("app-ink"));
    kit::inkLabel(code, kit::pageText(tk, tk.fontSize(QStringLiteral("2xl")) * stelvane::view::textScaleAt(this), ink,
                                      std::nullopt, true, 2,
                                      QStringLiteral("semibold")),
                  ink);
}

} // namespace quorvel::pairing
