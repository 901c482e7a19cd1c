#include "quorvel_screens/account/app_lock_gate.h"

#include "stelvane_base/words.h"

#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"

#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>

#include <algorithm>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quorvel {

namespace {

// The page under the PIN's column, in the app's ground colour.
class LockPage : public kit::Restyled<QWidget> {
public:
    LockPage() { setAutoFillBackground(true); }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, t.color(QStringLiteral("brisomar-bg")));
        setPalette(pal);
    }
};

} // namespace

QString tooManyTriesWords(qint64 waitMs) {
    // Whole sentences, so a language may place the number anywhere.
    const AppLock::WaitSpan w = AppLock::waitSpan(waitMs);
    const QString count = QString::number(w.count);
    if (w.minutes)
        return w.count == 1 ? stelvane::words::t(QStringLiteral("Too many tries. Try again in 1 minute."))
                            : stelvane::words::t(QStringLiteral("Too many tries. Try again in {count} minutes."),
                                                 {{QStringLiteral("count"), count}});
    return w.count == 1 ? stelvane::words::t(QStringLiteral("Too many tries. Try again in 1 second."))
                        : stelvane::words::t(QStringLiteral("Too many tries. Try again in {count} seconds."),
                                             {{QStringLiteral("count"), count}});
}

struct LockGateRun {
    static QCoro::Task<void> run(QPointer<AppLockGate> self) {
        if (!self || !self->_lock)
            co_return;
        QPointer<AppLock> lock = self->_lock;
        QString typed = self->_pin->text();
        QString pin = stelvane::crypto::ownCopy(typed);
        stelvane::crypto::wipe(typed);
        self->_pin->clear();
        if (pin.isEmpty()) {
            self->_setProblem(stelvane::words::t(QStringLiteral("Type your PIN.")));
            co_return;
        }
        if (const qint64 wait = lock->wait(); wait > 0) {
            stelvane::crypto::wipe(pin);
            self->_setProblem(tooManyTriesWords(wait));
            co_return;
        }
        self->_setBusy(true);
        // The lock hashes it off the UI thread: it is handed over, not wiped
        // while a worker may still read it.
        auto trying = lock->unlockWith(std::move(pin));
        const bool open = co_await std::move(trying);
        if (!self)
            co_return;
        self->_setBusy(false);
        if (open || !lock)
            co_return; // the lock's change shows the app
        const qint64 wait = lock->wait();
        self->_setProblem(wait > 0 ? tooManyTriesWords(wait) : stelvane::words::t(QStringLiteral("That PIN isn't right.")));
        self->_pin->setFocus(Qt::OtherFocusReason);
    }
};

AppLockGate::AppLockGate(AppLock *lock, QWidget *child, QWidget *parent)
    : QWidget(parent), _lock(lock), _child(child), _page(new LockPage) {
    _page->setObjectName(QStringLiteral("app-lock"));
    auto *outer = new QVBoxLayout(_page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(360);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *title = new kit::ThemeText(stelvane::words::t(QStringLiteral("Stelvane is locked")), QStringLiteral("2xl"),
                                     QStringLiteral("app-ink"), 700);
    title->setObjectName(QStringLiteral("app-lock-title"));
    col->addWidget(title);
    col->addWidget(new kit::ThemeText(stelvane::words::t(QStringLiteral("Type your PIN to open it.")), QStringLiteral("sm"),
                                      QStringLiteral("app-ink-2")));
    auto *pin = new brisomar::StartSideLine;
    pin->setObjectName(QStringLiteral("app-lock-pin"));
    pin->setPlaceholderText(stelvane::words::t(QStringLiteral("PIN")));
    pin->setAccessibleName(stelvane::words::t(QStringLiteral("PIN")));
    pin->setEchoMode(QLineEdit::Password);
    pin->setMaxLength(8);
    pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), pin));
    pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    pin->setMinimumHeight(36);
    _pin = pin;
    col->addWidget(_pin);
    _problem = new kit::ThemeText({}, QStringLiteral("sm"), QStringLiteral("danger"));
    _problem->setObjectName(QStringLiteral("app-lock-problem"));
    _problem->setVisible(false);
    col->addWidget(_problem);
    _go = new PairButton(stelvane::words::t(QStringLiteral("Unlock")), stelvane::icons::lucide::lock, [this] { submit(); });
    _go->setObjectName(QStringLiteral("app-lock-go"));
    col->addWidget(_go);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    connect(_pin, &QLineEdit::returnPressed, this, &AppLockGate::submit);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    if (_child)
        _stack->addWidget(_child);
    _stack->addWidget(_page);
    // The lock page takes no room while the app shows: a stack is as large
    // as its largest page, and the hidden page's size, kept from the text
    // size it was last laid out at, would hold the window's minimum.
    _page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (_lock)
        connect(_lock, &AppLock::changed, this, &AppLockGate::_follow);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppLockGate::_lifeSeen);
    _follow();
}

// Behind another window the lock counts down (at least ten seconds); hidden
// or suspended the app is away; in front again the lock looks whether the
// time ran out meanwhile.
void AppLockGate::_lifeSeen(Qt::ApplicationState state) {
    if (!_lock)
        return;
    switch (state) {
    case Qt::ApplicationActive:
        _lock->back();
        break;
    case Qt::ApplicationInactive:
        _lock->away(true);
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        _lock->away(false);
        break;
    }
}

bool AppLockGate::showsLock() const { return _stack->currentWidget() == _page; }

QString AppLockGate::problem() const { return _problem->text(); }

void AppLockGate::submit() {
    if (_busy)
        return;
    auto run = LockGateRun::run(QPointer<AppLockGate>(this));
    Q_UNUSED(run);
}

void AppLockGate::_follow() {
    const bool shut = _lock && _lock->isLocked();
    if (shut == showsLock() && (shut || !_child || _stack->currentWidget() == _child))
        return;
    if (shut) {
        // The app stays built below; nothing of it shows or takes input.
        _page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        _stack->setCurrentWidget(_page);
        _setProblem({});
        _pin->setFocus(Qt::OtherFocusReason);
        return;
    }
    _pin->clear();
    _setProblem({});
    if (_child) {
        _stack->setCurrentWidget(_child);
        _page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
}

bool AppLockGate::event(QEvent *e) {
    if (e->type() == QEvent::Show && showsLock())
        _pin->setFocus(Qt::OtherFocusReason);
    return QWidget::event(e);
}

void AppLockGate::_setProblem(const QString &sentence) {
    _problem->setText(sentence);
    _problem->setVisible(!sentence.isEmpty());
}

void AppLockGate::_setBusy(bool busy) {
    _busy = busy;
    _go->setBusy(busy, stelvane::words::t(QStringLiteral("Checking…")));
}

} // namespace quorvel
