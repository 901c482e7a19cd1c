/*
 * Builds three account pages on HandoverPage: one starts the account over with new recovery words,
 * one changes the password, and one lists the account's devices and removes them. Each page makes
 * its widgets in its constructor and leaves the slow work to coroutines in a struct of its own.
 * These hold the page by QPointer, set _busy so that a second press does nothing, and check that
 * the page still exists after a wait before they touch it. Typed secrets are taken out of their
 * fields at the start of an attempt, so a failed one has to be typed again. closeHandover() clears
 * what a page still holds, and each destructor calls it.
 */
#include "stelvane_admin/start_over_page.h"

#include "stelvane_admin/admin_pieces.h"

#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_icons/src/icon_data.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace stelvane::admin {

namespace lucide = stelvane::icons::lucide;

namespace {

AdminText *startOverLine(const QString &text, const QString &size, const QString &ink,
                         const QString &weight = QStringLiteral("regular")) {
    // The style is worked out from tokens handed in later, after this call has returned, so the
    // names are captured by value.
    return new AdminText(text, [=](const brisomar::Tokens &t) {
        return quorvel::kit::pageText(t, t.fontSize(size), t.color(ink), 1.5, false, 0, weight);
    });
}

QLineEdit *startOverField(const QString &placeholder, const QString &key) {
    auto *e = new brisomar::StartSideLine;
    e->setPlaceholderText(stelvane::words::t(placeholder));
    // The placeholder is the field's only caption, so it is also what a screen reader gets.
    e->setAccessibleName(stelvane::words::t(placeholder));
    e->setObjectName(key);
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumHeight(36);
    return e;
}

// The field's text, taken out and wiped where it lay.
QString takeTyped(QLineEdit *field) {
    // The copy must be made before the wipe and have characters of its own, or the text handed out
    // could be lost with the one that is wiped.
    QString typed = field->text();
    QString out = stelvane::crypto::ownCopy(typed);
    stelvane::crypto::wipe(typed);
    field->clear();
    return out;
}

} // namespace

// The start-over page's coroutines. They are static and take a QPointer because the page can be
// closed during a wait, when a plain this would dangle.
struct StartOverRun {
    // The app lock's PIN opens the page while the account has no password
    // of the user's.
    static QCoro::Task<void> unlockWithPin(QPointer<StartOverPage> self) {
        // Without a PIN field this route doesn't apply; unlock() comes here only when there is
        // one.
        if (!self || self->_busy || !self->_pin)
            co_return;
        QPointer<quorvel::AppLock> lock = self->_lock;
        QString pin = takeTyped(self->_pin);
        self->setProblem({});
        if (pin.isEmpty()) {
            self->setProblem(QStringLiteral("Type your PIN."));
            co_return;
        }
        // Nobody takes the PIN over in this case, so it is wiped here.
        if (!lock) {
            stelvane::crypto::wipe(pin);
            co_return;
        }
        // Set before the wait, so pressing Enter again during the check doesn't start a second
        // one.
        self->_busy = true;
        self->_unlock->setBusy(true, stelvane::words::t(QStringLiteral("Checking…")));
        // The lock hashes it off the UI thread: handed over, not wiped here.
        auto checking = lock->check(std::move(pin));
        const bool open = co_await std::move(checking);
        // The page may have gone while the lock was checking; nothing of it may be touched then.
        if (!self)
            co_return;
        self->_busy = false;
        self->_unlock->setBusy(false);
        if (open) {
            self->showDraft();
            co_return;
        }
        self->setProblem(QStringLiteral("That PIN isn't right."));
        self->_pin->setFocus(Qt::OtherFocusReason);
    }

    static QCoro::Task<void> unlock(QPointer<StartOverPage> self) {
        // The constructor makes a PIN field or a password field but not both, so a PIN field
        // settles which check applies.
        if (self && self->_pin) {
            auto withPin = unlockWithPin(self);
            co_await std::move(withPin);
            co_return;
        }
        if (!self || !self->_account || self->_busy || !self->_password)
            co_return;
        QString password = takeTyped(self->_password);
        // Declared before the first early return, so the text is wiped on each way out from here.
        const stelvane::crypto::WipeOnExit forgetPassword(password);
        self->setProblem({});
        if (password.isEmpty()) {
            self->setProblem(QStringLiteral("Type your account password."));
            co_return;
        }
        self->_busy = true;
        self->_unlock->setBusy(true, stelvane::words::t(QStringLiteral("Checking…")));
        bool open = false;
        // The keys are opened only to prove the password. A wrong one is expected to arrive as an
        // exception, whose text goes on the page; open turns true only when nothing was thrown.
        try {
            auto checking = self->_account->keysWith(std::move(password));
            quorvel::AccountKeys keys = co_await std::move(checking);
            stelvane::crypto::wipe(keys.words);
            open = true;
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        // Reset after success and failure alike, or the page would refuse each later press.
        self->_busy = false;
        self->_unlock->setBusy(false);
        if (open)
            self->showDraft();
        else
            self->_password->setFocus(Qt::OtherFocusReason);
    }

    static QCoro::Task<void> go(QPointer<StartOverPage> self) {
        // The draft exists only after showDraft(), so nothing can begin before the page has been
        // unlocked.
        if (!self || !self->_recovery || self->_busy || !self->_draft)
            co_return;
        QString password = takeTyped(self->_newPassword);
        QString again = takeTyped(self->_again);
        const stelvane::crypto::WipeOnExit forgetPassword(password);
        const stelvane::crypto::WipeOnExit forgetAgain(again);
        self->setProblem({});
        // Only equality is tested here; a password that begin() refuses comes back as its
        // exception text. Both fields are already empty by now, so the focus goes to the first.
        if (password != again) {
            self->setProblem(QStringLiteral("The two passwords aren't the same."));
            self->_newPassword->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        self->_busy = true;
        self->_go->setBusy(true, stelvane::words::t(QStringLiteral("Starting over…")));
        QPointer<quorvel::Recovery> recovery = self->_recovery;
        // Has three states: none when begin() threw, true when the app starts again by itself, and
        // false when the user has to restart it.
        std::optional<bool> restarting;
        try {
            auto beginning = recovery->begin(*self->_draft, std::move(password));
            restarting = co_await std::move(beginning);
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        self->_busy = false;
        self->_go->setBusy(false);
        // After a failure the words, the fields and the draft stay, so the user can try again with
        // the same words already written down.
        if (!restarting)
            co_return;
        self->setStatus(*restarting ? QStringLiteral("This device has its new keys. The app starts again.")
                                    : QStringLiteral("This device has its new keys. Start the app again to use them."));
        // The words stay on show after success, because they count from now on; only the line
        // about choosing a password is replaced.
        self->_writeDown->setText(
            stelvane::words::t(QStringLiteral("Write them down in order: they are your recovery words now.")));
        // The focus stays on the page (Escape leaves it) as the fields go.
        self->setFocus(Qt::OtherFocusReason);
        for (QWidget *w : {static_cast<QWidget *>(self->_newPassword), static_cast<QWidget *>(self->_again),
                           static_cast<QWidget *>(self->_go)})
            w->setVisible(false);
    }
};

StartOverPage::StartOverPage(quorvel::Account *account, quorvel::Recovery *recovery, quorvel::AppLock *lock,
                             QWidget *parent)
    : HandoverPage(account, QStringLiteral("Start over with new keys"),
                   QStringLiteral("When you think a device of yours was copied: your account gets new recovery words, "
                                  "a new address and key, and a new password, and your old identity is recorded as "
                                  "moved to the new one."),
                   parent),
      _recovery(recovery), _lock(lock) {
    setObjectName(QStringLiteral("start-over"));
    _status->setVisible(false);
    // A reason here closes the whole page: no unlock field is made, the new words stay hidden, and
    // the reason is shown as the problem.
    const std::optional<QString> why =
        _recovery ? _recovery->whyNot() : std::optional<QString>(QStringLiteral("Sign in to your account first."));
    // Built in full but hidden; showDraft() fills in the words and reveals it, so no words are on
    // the page before the unlock.
    _fresh = new QWidget;
    auto *fresh = new QVBoxLayout(_fresh);
    fresh->setContentsMargins(0, 0, 0, 0);
    fresh->setSpacing(12);
    fresh->addWidget(startOverLine(stelvane::words::t(QStringLiteral("Your new recovery words")), QStringLiteral("sm"),
                                   QStringLiteral("app-ink"), QStringLiteral("semibold")));
    // Two columns of six, numbered, read down each column.
    _grid = new QWidget;
    _grid->setObjectName(QStringLiteral("start-over-words"));
    auto *grid = new QGridLayout(_grid);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < 12; ++i) {
        auto *word = new AdminText({}, [](const brisomar::Tokens &t) {
            return adminFigures(t, std::nullopt, QStringLiteral("md"), QStringLiteral("semibold"));
        });
        word->setObjectName(QStringLiteral("start-over-word-%1").arg(i + 1));
        // Keeps the number before its word when the app's own language runs right to left.
        word->setOwnDirection(Qt::LeftToRight);
        _words << word;
        // The row is the remainder and the column the quotient of six: the eighth word has i = 7
        // and lands in row 1, column 1, beside the second word.
        grid->addWidget(word, i % 6, i / 6);
    }
    fresh->addWidget(_grid);
    _writeDown = startOverLine(stelvane::words::t(QStringLiteral("Write them down in order. Then choose a new "
                                                                 "password of at least 10 characters.")),
                               QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    fresh->addWidget(_writeDown);
    _newPassword = startOverField(QStringLiteral("New password"), QStringLiteral("start-over-new-password"));
    _again = startOverField(QStringLiteral("New password again"), QStringLiteral("start-over-again"));
    fresh->addWidget(_newPassword);
    fresh->addWidget(_again);
    connect(_again, &QLineEdit::returnPressed, this, &StartOverPage::go);
    _go = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Start over")), lucide::rotateCcw, [this] { go(); });
    _go->setObjectName(QStringLiteral("start-over-go"));
    fresh->addWidget(_go);
    _fresh->setVisible(false);
    // Chooses how the page is unlocked: the account password if the user has set one, else the
    // app's PIN if the lock has a record, else nothing, and the words are shown at once.
    if (!why && _account && !_account->noPasswordYet()) {
        _password = startOverField(QStringLiteral("Your account password"), QStringLiteral("start-over-password"));
        _col->addWidget(_password);
        connect(_password, &QLineEdit::returnPressed, this, &StartOverPage::unlock);
        _unlock = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Continue")), lucide::keyRound, [this] { unlock(); });
        _unlock->setObjectName(QStringLiteral("start-over-unlock"));
        _col->addWidget(_unlock);
    } else if (!why && _lock && _lock->lockRecord()) {
        _pin = startOverField(QStringLiteral("Your app PIN"), QStringLiteral("start-over-pin"));
        // Only a hint for on-screen keyboards; letters typed on a real keyboard still reach the
        // field.
        _pin->setInputMethodHints(Qt::ImhDigitsOnly);
        _col->addWidget(_pin);
        connect(_pin, &QLineEdit::returnPressed, this, &StartOverPage::unlock);
        _unlock = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Continue")), lucide::keyRound, [this] { unlock(); });
        _unlock->setObjectName(QStringLiteral("start-over-unlock"));
        _col->addWidget(_unlock);
    }
    _col->addWidget(_fresh);
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _col->addStretch();
    if (why)
        setProblem(*why);
    else if (!_password && !_pin)
        showDraft();
}

// Covers a page that is destroyed without having been closed. After an earlier close it finds the
// draft gone and only clears empty texts again.
StartOverPage::~StartOverPage() { closeHandover(); }

QStringList StartOverPage::shownWords() const {
    QStringList out;
    // Asks whether the part would show if the page did, so the answer holds even while the page
    // itself isn't on screen. Before the unlock the list is empty.
    if (!_fresh->isVisibleTo(this))
        return out;
    // Drops the number from each label by cutting at the first space: "3. apple" gives "apple".
    for (const AdminText *w : _words)
        out << QString(w->text()).section(u' ', 1);
    return out;
}

// Starts the coroutine and returns; the result arrives through the page's own texts and widgets.
void StartOverPage::unlock() { StartOverRun::unlock(QPointer<StartOverPage>(this)); }

void StartOverPage::go() { StartOverRun::go(QPointer<StartOverPage>(this)); }

void StartOverPage::showDraft() {
    // Drafted anew on each call. The words are only a proposal until go() hands this same draft to
    // the recovery.
    _draft = quorvel::Account::draft();
    // Stops at the shorter of the two lists, so a draft of another length can't run past the
    // labels.
    for (int i = 0; i < _words.size() && i < _draft->words.size(); ++i)
        _words[i]->setText(QStringLiteral("%1. ").arg(i + 1) + _draft->words[i]);
    // Only the widgets of the chosen unlock way exist; the others are null and are skipped.
    for (QWidget *w : {static_cast<QWidget *>(_password), static_cast<QWidget *>(_pin),
                       static_cast<QWidget *>(_unlock)})
        if (w)
            w->setVisible(false);
    _fresh->setVisible(true);
    _newPassword->setFocus(Qt::OtherFocusReason);
}

// The words and the passwords leave with the page.
void StartOverPage::closeHandover() {
    // The labels hold strings of their own, number and word joined, so wiping the draft alone
    // would leave the words here.
    for (AdminText *w : _words)
        w->setText({});
    // Wiped before the reset, which would only free the memory and leave its content. With the
    // draft gone, go() does nothing any more.
    if (_draft)
        stelvane::crypto::wipe(_draft->words);
    _draft.reset();
    for (QLineEdit *f : {_password, _pin, _newPassword, _again})
        if (f)
            f->clear();
}

namespace {

// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// counts as two.
constexpr qsizetype kLeastPassword = 10;

QLineEdit *changePasswordField(const QString &placeholder, const QString &key) {
    auto *e = new brisomar::StartSideLine;
    e->setPlaceholderText(stelvane::words::t(placeholder));
    e->setAccessibleName(stelvane::words::t(placeholder));
    e->setObjectName(key);
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumHeight(36);
    return e;
}

// The field's text, taken out and wiped where it lay.
QString takeChangePasswordTyped(QLineEdit *field) {
    // The current-password field is missing when the account has no password of the user's; that
    // reads as empty text.
    if (!field)
        return {};
    QString typed = field->text();
    QString out = stelvane::crypto::ownCopy(typed);
    stelvane::crypto::wipe(typed);
    field->clear();
    return out;
}

} // namespace

// The password page's coroutine, kept outside the page class so that it holds the page by QPointer
// and not by this.
struct ChangePasswordRun {
    static QCoro::Task<void> go(QPointer<ChangePasswordPage> self) {
        if (!self || self->_busy)
            co_return;
        // All three are taken before anything is checked, so a refused attempt empties each field
        // and none keeps a secret.
        QString now = takeChangePasswordTyped(self->_now);
        QString fresh = takeChangePasswordTyped(self->_new);
        QString again = takeChangePasswordTyped(self->_again);
        const stelvane::crypto::WipeOnExit forgetNow(now);
        const stelvane::crypto::WipeOnExit forgetFresh(fresh);
        const stelvane::crypto::WipeOnExit forgetAgain(again);
        self->setProblem({});
        self->setStatus({});
        QString refused;
        // The first rule broken gives the sentence. Two empty new passwords are equal, so they
        // pass the second test and fail on length; nine matching letters fail there too, ten pass.
        if (self->_now && now.isEmpty())
            refused = QStringLiteral("Type your account password.");
        else if (fresh != again)
            refused = QStringLiteral("The two passwords aren't the same.");
        else if (fresh.size() < kLeastPassword)
            refused = QStringLiteral("A password is at least 10 characters.");
        // Reached with no refusal only when there is no account, which is why an empty text turns
        // into the sign-in sentence.
        if (!refused.isEmpty() || !self->_account) {
            self->setProblem(refused.isEmpty() ? QStringLiteral("Sign in to your account first.") : refused);
            (self->_now ? self->_now : self->_new)->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        self->_busy = true;
        self->_go->setBusy(true, stelvane::words::t(QStringLiteral("Sealing your backup…")));
        QPointer<quorvel::Account> account = self->_account;
        bool changed = false;
        try {
            // With a password set, the old one is needed to change it; without one the new
            // password is simply set. The calls get copies with their own characters, so the
            // guards above can wipe the originals whatever the account does with its share.
            if (self->_now) {
                auto changing = account->changePassword(stelvane::crypto::ownCopy(now), stelvane::crypto::ownCopy(fresh));
                co_await std::move(changing);
            } else {
                auto setting = account->setPassword(stelvane::crypto::ownCopy(fresh));
                co_await std::move(setting);
            }
            // Reached only if the awaited call didn't throw, so it alone tells success from
            // failure below.
            changed = true;
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        self->_busy = false;
        self->_go->setBusy(false);
        // The reason was put on the page in the catch. The fields are still there but empty, so
        // the focus goes to the first that exists.
        if (!changed) {
            (self->_now ? self->_now : self->_new)->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        self->setStatus(QStringLiteral("Your password is changed. Sign in with it on your other devices."));
        // The focus stays on the page (Escape leaves it) as the fields go.
        self->setFocus(Qt::OtherFocusReason);
        // The current-password field can be null, hence the check in the loop.
        for (QWidget *w : {static_cast<QWidget *>(self->_now), static_cast<QWidget *>(self->_new),
                           static_cast<QWidget *>(self->_again), static_cast<QWidget *>(self->_go)})
            if (w)
                w->setVisible(false);
    }
};

ChangePasswordPage::ChangePasswordPage(quorvel::Account *account, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Change your password"),
                   QStringLiteral("Your backup on the relay is sealed again with the new password. Choose one of at "
                                  "least 10 characters."),
                   parent) {
    setObjectName(QStringLiteral("change-password"));
    _status->setVisible(false);
    // Also asked for when there is no account: the page then looks as usual, and go() answers with
    // the sign-in sentence.
    if (!_account || !_account->noPasswordYet()) {
        _now = changePasswordField(QStringLiteral("Your account password"), QStringLiteral("change-password-now"));
        _col->addWidget(_now);
    }
    _new = changePasswordField(QStringLiteral("New password"), QStringLiteral("change-password-new"));
    _again = changePasswordField(QStringLiteral("New password again"), QStringLiteral("change-password-again"));
    _col->addWidget(_new);
    _col->addWidget(_again);
    // Enter in the last field does the same as the button; go() itself turns down a second press
    // while it is busy.
    connect(_again, &QLineEdit::returnPressed, this, &ChangePasswordPage::go);
    _go = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Change password")), stelvane::icons::lucide::keyRound, [this] { go(); });
    _go->setObjectName(QStringLiteral("change-password-go"));
    _col->addWidget(_go);
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _col->addStretch();
}

ChangePasswordPage::~ChangePasswordPage() { closeHandover(); }

void ChangePasswordPage::go() { ChangePasswordRun::go(QPointer<ChangePasswordPage>(this)); }

// The passwords leave with the page.
void ChangePasswordPage::closeHandover() {
    // The fields are the only place where this page holds a secret between attempts; the rest
    // lives in the coroutine and is wiped there.
    for (QLineEdit *f : {_now, _new, _again})
        if (f)
            f->clear();
}

namespace {

// The keys' secrets leave with the page.
void forgetAccountKeys(std::optional<quorvel::AccountKeys> &keys) {
    if (!keys)
        return;
    // The wipes come before the reset, because destroying a string or buffer frees its memory
    // without overwriting it.
    stelvane::crypto::wipe(keys->words);
    stelvane::crypto::wipe(keys->keys.key);
    stelvane::crypto::wipe(keys->keys.seed);
    keys.reset();
}

// Gives the small line under a device's name: "windows" on this device becomes "Windows · this
// device", on another just "Windows". It is empty for another device with no platform, and
// showDevices() then leaves the line out.
QString deviceAbout(const quorvel::AccountDevice &d) {
    static const QHash<QString, QString> platforms{{QStringLiteral("windows"), QStringLiteral("Windows")},
                                                   {QStringLiteral("android"), QStringLiteral("Android")},
                                                   {QStringLiteral("ios"), QStringLiteral("iPhone")},
                                                   {QStringLiteral("web"), QStringLiteral("Web")}};
    // A platform not in the table is shown as it came, since the lookup falls back to the key
    // itself.
    const QString platform = platforms.value(d.platform, d.platform);
    if (!d.here)
        return platform;
    return platform.isEmpty() ? stelvane::words::t(QStringLiteral("This device"))
                              : stelvane::words::t(QStringLiteral("{platform} · this device"),
                                                   {{QStringLiteral("platform"), platform}});
}

} // namespace

// The device page's coroutines. Both end in showDevices() on success, so the list on show comes
// from the account's latest answer.
struct AccountDevicesRun {
    static QCoro::Task<void> unlock(QPointer<AccountDevicesPage> self) {
        if (!self || self->_busy)
            co_return;
        QString password = takeChangePasswordTyped(self->_password);
        const stelvane::crypto::WipeOnExit forgetPassword(password);
        self->setProblem({});
        // An empty password is a mistake only where there is a field for it; without one the page
        // goes on with no password at all.
        if (self->_password && password.isEmpty()) {
            self->setProblem(QStringLiteral("Type your account password."));
            co_return;
        }
        if (!self->_account) {
            self->setProblem(QStringLiteral("Sign in to your account first."));
            co_return;
        }
        self->_busy = true;
        if (self->_unlock)
            self->_unlock->setBusy(true, stelvane::words::t(QStringLiteral("Checking…")));
        QPointer<quorvel::Account> account = self->_account;
        // None means the call failed; an empty list is a proper answer and is shown as such.
        std::optional<std::vector<quorvel::AccountDevice>> shown;
        try {
            // Stays none for an account without a password of the user's, and devices() is then
            // asked without keys.
            std::optional<quorvel::AccountKeys> keys;
            if (self->_password) {
                auto opening = account->keysWith(stelvane::crypto::ownCopy(password));
                keys = co_await std::move(opening);
            }
            auto asking = account->devices(keys);
            shown = co_await std::move(asking);
            // The page keeps the keys so that remove() needn't ask for the password again. If the
            // page went during the wait, no closeHandover() is left to wipe them, so it is done
            // here.
            if (self)
                self->_keys = std::move(keys);
            else
                forgetAccountKeys(keys);
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        self->_busy = false;
        if (self->_unlock)
            self->_unlock->setBusy(false);
        // After a failure the problem is already on the page. With no password field there is
        // nothing to focus.
        if (shown)
            self->showDevices(std::move(*shown));
        else if (self->_password)
            self->_password->setFocus(Qt::OtherFocusReason);
    }

    // The id is taken by value and so lives in the coroutine, whatever becomes of the row and
    // button it came from.
    static QCoro::Task<void> remove(QPointer<AccountDevicesPage> self, QString id) {
        if (!self || self->_busy || !self->_account)
            co_return;
        self->_busy = true;
        self->setProblem({});
        self->setStatus({});
        QPointer<quorvel::Account> account = self->_account;
        std::optional<std::vector<quorvel::AccountDevice>> left;
        try {
            // Uses the keys kept by unlock(), none if there was no password. The answer is the
            // list that is left, so the devices needn't be asked for again.
            auto removing = account->removeDevice(id, self->_keys);
            left = co_await std::move(removing);
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        self->_busy = false;
        // On failure the rows stay as they were, with the problem below them.
        if (!left)
            co_return;
        self->showDevices(std::move(*left));
        self->setStatus(QStringLiteral("Removed. That device is signed out when it next checks in."));
    }
};

AccountDevicesPage::AccountDevicesPage(quorvel::Account *account, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Your devices"),
                   QStringLiteral("The devices signed in to your account. A device you remove is signed out when it "
                                  "next checks in."),
                   parent) {
    setObjectName(QStringLiteral("account-devices"));
    _status->setVisible(false);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("account-devices-list"));
    auto *rows = new QVBoxLayout(_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    _list->setVisible(false);
    // True without an account too: the field is shown, and unlock() answers that the user must
    // sign in first.
    const bool typed = !_account || !_account->noPasswordYet();
    if (typed) {
        _password = changePasswordField(QStringLiteral("Your account password"), QStringLiteral("account-devices-password"));
        _col->addWidget(_password);
        connect(_password, &QLineEdit::returnPressed, this, &AccountDevicesPage::unlock);
        _unlock = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Show devices")), lucide::keyRound, [this] { unlock(); });
        _unlock->setObjectName(QStringLiteral("account-devices-unlock"));
        _col->addWidget(_unlock);
    }
    _col->addWidget(_list);
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _col->addStretch();
    // Must be last: unlock() writes to the problem line and later fills the list, so all the
    // widgets have to exist. With no password to type, the devices are fetched as soon as the page
    // is made.
    if (!typed)
        unlock();
}

AccountDevicesPage::~AccountDevicesPage() { closeHandover(); }

void AccountDevicesPage::unlock() { AccountDevicesRun::unlock(QPointer<AccountDevicesPage>(this)); }

void AccountDevicesPage::remove(const QString &id) { AccountDevicesRun::remove(QPointer<AccountDevicesPage>(this), id); }

void AccountDevicesPage::showDevices(std::vector<quorvel::AccountDevice> devices) {
    // Replaces the old list whole; the rows below are built from this copy, not from the argument,
    // which is empty after the move.
    _listed = std::move(devices);
    auto *rows = static_cast<QVBoxLayout *>(_list->layout());
    // takeAt() hands the layout item over, so it is deleted here. The widget goes by
    // deleteLater(), because the row may hold the very button whose click led here.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const quorvel::AccountDevice &d : _listed) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("account-device-") + d.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(startOverLine(d.name.isEmpty() ? stelvane::words::t(QStringLiteral("A device")) : d.name, QStringLiteral("sm"),
                                       QStringLiteral("app-ink"), QStringLiteral("semibold")));
        const QString about = deviceAbout(d);
        if (!about.isEmpty())
            words->addWidget(startOverLine(about, QStringLiteral("xs"), QStringLiteral("app-ink-2")));
        // The stretch gives the words all the spare width and pushes the button to the far side.
        line->addLayout(words, 1);
        // The device in use gets no button, so it can't be removed from its own list.
        if (!d.here) {
            // Copied for the button's function: d belongs to _listed, which the next showDevices()
            // replaces.
            const QString id = d.id;
            auto *out = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Remove")), lucide::trash, [this, id] { remove(id); }, true);
            out->setObjectName(QStringLiteral("account-device-remove"));
            // As wide as its word, not the page's full-width button.
            out->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            // Room for twice the word plus 72 pixels: a translation 50 pixels wide gives at most
            // 172, so the button grows with the language.
            out->setMaximumWidth(out->fontMetrics().horizontalAdvance(stelvane::words::t(QStringLiteral("Remove"))) * 2 + 72);
            line->addWidget(out, 0, Qt::AlignVCenter);
        }
        rows->addWidget(row);
    }
    if (_listed.empty())
        rows->addWidget(startOverLine(stelvane::words::t(QStringLiteral("No devices are signed in.")), QStringLiteral("sm"),
                                      QStringLiteral("app-ink-2")));
    // The button is made together with the field, so one check covers both. They aren't needed
    // again, as the keys are kept for removing.
    if (_password) {
        _password->setVisible(false);
        _unlock->setVisible(false);
    }
    _list->setVisible(true);
}

void AccountDevicesPage::closeHandover() {
    // Wipes the keys kept since the unlock. When the destructor calls this a second time they are
    // gone, and nothing happens.
    forgetAccountKeys(_keys);
    if (_password)
        _password->clear();
}

} // namespace stelvane::admin
