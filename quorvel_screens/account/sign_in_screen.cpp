/*
 * Runs signing in to and out of an account. Return in a field and the page's button both lead
 * through submit() to SignInRun::run, a coroutine that checks the fields, awaits the account and
 * reports back through setBusy() and setProblem(). The phone way takes two runs: the first texts
 * the code and sets _codeSent, the second sends the code. Widgets and account are held by QPointer
 * across the awaits, since either may be gone on resuming. Signing out goes from askSignOut to
 * signOutNow, then to askRestart when the app could not restart itself.
 */
#include "quorvel_screens/account/sign_in_screen.h"

#include "quorvel_screens/kit/choices.h"

#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/account_error.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/root_overlay.h"
#include "stelvane_view/text_scale.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <QCoro/QCoroTask>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The cast lets const methods such as sizeHint() look the theme up. The result may be null, so
// callers test it before use.
brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// Sizes are given in rem of 16 pixels and then scaled: 0.875 rem at a text scale of 1 is 14, at
// 1.5 it is 21. With no theme in reach the label keeps the font and colour it had.
void styleText(QLabel *label, double rem, const QString &ink, const QString &weight = QStringLiteral("regular")) {
    brisomar::tokenGuard([&] {
        if (const auto t = tokensAt(label)) {
            const double size = rem * 16 * stelvane::view::textScaleAt(label);
            label->setFont(kit::pageText(*t, size, std::nullopt, std::nullopt, false, 0, weight).font());
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, t->color(ink));
            label->setPalette(pal);
        }
    });
}

// Restyles a label whenever its tokens change.
class TokenLabel : public QLabel {
public:
    TokenLabel(const QString &text, double rem, QString ink, QString weight = QStringLiteral("regular"))
        : QLabel(text), _rem(rem), _ink(std::move(ink)), _weight(std::move(weight)) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText); // sentences from the relay are never markup
    }

protected:
    // The label is built without a parent, so its theme can't be looked up in the constructor.
    // Show is the first moment it is styled; later theme changes arrive as TokensChangedEvent.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
            styleText(this, _rem, _ink, _weight);
        return QLabel::event(e);
    }

private:
    double _rem;
    QString _ink;
    QString _weight;
};

// A line whose words take the look's size at the app's text size.
class SignInLine : public brisomar::StartSideLine {
protected:
    // Follows the same two moments as TokenLabel, but sets the font alone and leaves the colours
    // to the base class.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                if (const auto t = tokensAt(this)) {
                    const double size = t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this);
                    setFont(kit::pageText(*t, size).font());
                }
            });
        return brisomar::StartSideLine::event(e);
    }
};

// The key becomes the object name, and emptyWords() picks its sentence by that name. A key changed
// here must be changed there too, or the field gets the sentence about the code. The field has no
// parent until the caller adds it to a layout.
QLineEdit *field(const QString &placeholder, const QString &key, bool secret = false) {
    auto *e = new SignInLine;
    e->setPlaceholderText(placeholder);
    e->setObjectName(key);
    e->setAccessibleName(placeholder);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    e->setMinimumHeight(36);
    return e;
}

} // namespace

// PairButton

PairButton::PairButton(const QString &label, stelvane::icons::LucideIcon icon, std::function<void()> action,
                       bool secondary, QWidget *parent)
    : QWidget(parent), _label(label), _icon(icon), _action(std::move(action)), _secondary(secondary) {
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send HoverEnter and HoverLeave, which event() turns into repaints; the hover fill
    // in paintEvent() depends on them.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Mouse and keyboard both come through here, so this one test keeps a busy or disabled button from
// running its action.
void PairButton::click() {
    if (_action && isEnabled() && !_busy)
        _action();
}

// With an empty busyLabel, shownLabel() falls back to the usual label. The widget stays enabled
// while busy, because disabling it would make Qt move the focus away. The words may change length,
// hence updateGeometry().
void PairButton::setBusy(bool busy, const QString &busyLabel) {
    _busy = busy;
    _busyLabel = busyLabel;
    setAccessibleName(shownLabel());
    setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
    updateGeometry();
    update();
}

// While the button is busy with a label of its own, the new words are only stored; they appear
// once setBusy(false) is called.
void PairButton::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(shownLabel());
    updateGeometry();
    update();
}

QSize PairButton::sizeHint() const {
    // 44 high at the usual text size, taller as the words grow.
    int h = 44;
    int w = 240;
    // Without a theme the hint stays at 240 by 44. With one, text of size 16 gives 24 + 20 = 44,
    // so the height is unchanged, while size 24 gives 36 + 20 = 56.
    if (const auto t = tokensAt(this)) {
        const double size = t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this);
        h = std::max(h, int(std::ceil(size * 1.5)) + 20);
        // Never narrower than its icon and words with room at both ends.
        const QFont f = kit::pageText(*t, size, QColor(), std::nullopt, false, 0, QStringLiteral("semibold")).font();
        // 18 for the icon, 8 for the gap and 20 at each end come to 66, so the words widen the
        // button once they pass 174. The icon and gap must match the sums in paintEvent().
        w = std::max(w, int(std::ceil(18 + 8 + QFontMetricsF(f).horizontalAdvance(shownLabel()) + 2 * 20)));
    }
    return QSize(w, h);
}

bool PairButton::event(QEvent *e) {
    // Polish comes before the first show, when the button may have gained a theme since its hint
    // was last asked for. updateGeometry() makes the layout ask again.
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::Polish)
        updateGeometry(); // the words' size sets the height
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::HoverEnter ||
        e->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(e);
}

void PairButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const auto t = tokensAt(this);
        if (!t)
            return;
        // The app's own pair colours are taken first, with the accent colours as the fallback when
        // the theme does not set them.
        const QColor fill = t->colorOf(QStringLiteral("var(--app-pair-fill, var(--brisomar-accent-solid))"));
        const QColor on = t->colorOf(QStringLiteral("var(--app-on-pair-fill, var(--brisomar-accent-contrast))"));
        const double r = t->radius(QStringLiteral("md"));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        // A pen is centred on the path it draws, so the box is drawn in by half the hairline to
        // keep the whole border inside the widget.
        const QRectF box = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        QColor ink = _secondary ? t->color(QStringLiteral("brisomar-text")) : on;
        if (_secondary) {
            p.setPen(QPen(t->color(QStringLiteral("brisomar-border")), hair));
            p.setBrush(underMouse() ? t->color(QStringLiteral("brisomar-hover")) : QColor(Qt::transparent));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(underMouse() ? fill.lighter(108) : fill);
        }
        // Set before any drawing, so the box, the icon and the words are all dimmed alike.
        if (!isEnabled() || _busy)
            p.setOpacity(0.5);
        p.drawRoundedRect(box, r, r);
        const QString label = shownLabel();
        const QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this), ink,
                                      std::nullopt, false, 0, QStringLiteral("semibold"))
                            .font();
        const QFontMetricsF m(f);
        // Icon, gap and words are centred as one block. In a button 300 wide with words 74 wide,
        // the block is 100 wide and starts at 100, and the words start at 126.
        const double w = 18 + 8 + m.horizontalAdvance(label);
        const double x = (width() - w) / 2;
        const auto plan = brisomar::planAppIcon(_icon, ink, 2, true, false, false);
        // The shift that centres the icon is undone by restore(); the words and the focus ring are
        // placed in widget coordinates.
        p.save();
        p.translate(x, (height() - 18) / 2.0);
        plan.painter.paint(p, QSizeF(18, 18));
        p.restore();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x + 26, 0, m.horizontalAdvance(label) + 2, height()), Qt::AlignVCenter, label);
        // The ring shows only for focus that came by keyboard. It is drawn last and at full
        // opacity, so a dimmed, busy button still shows where the focus is.
        if (hasFocus() && _keyFocus) {
            p.setOpacity(1);
            p.setPen(QPen(t->color(QStringLiteral("brisomar-focus-ring")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
        }
    });
}

void PairButton::focusInEvent(QFocusEvent *e) {
    // Focus from a click or from setFocus() with another reason leaves this false, so no ring is
    // drawn for it.
    _keyFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(e);
}

void PairButton::mouseReleaseEvent(QMouseEvent *e) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it.
    // Dragging off the button before letting go therefore cancels the click.
    if (rect().contains(e->pos()))
        click();
}

// Other keys go to the base class, which ignores them, so they travel up to the parent. That is
// how Escape reaches SignInScreen while the button has the focus.
void PairButton::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        click();
    else
        QWidget::keyPressEvent(e);
}

// SignInScreen

QString emptyWords(const QString &field) {
    if (field == u"sign-in-username")
        return QStringLiteral("Type your username.");
    if (field == u"sign-in-password")
        return QStringLiteral("Type your password.");
    if (field == u"sign-in-number")
        return QStringLiteral("Type your phone's number.");
    // The fallback for any other name; of the fields built on the page, that is sign-in-code.
    return QStringLiteral("Type the code from the text.");
}

// One run of the page's button, as a static coroutine. It has no this to dangle: the page is
// reached through the QPointer kept in the coroutine's frame, which must be tested again after
// each co_await.
struct SignInRun {
    static QCoro::Task<void> run(QPointer<SignInScreen> self) {
        if (!self)
            co_return;
        // An empty field is said at once and asks nothing of the network.
        if (QLineEdit *empty = self->emptyField()) {
            self->setProblem(emptyWords(empty->objectName()));
            empty->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        if (!self->_account)
            co_return;
        // Copied into the frame because self->_account can't be read once the page is gone.
        QPointer<Account> account = self->_account;
        const QString user = self->_user->text().trimmed();
        // No await comes before this, so _busy is already set when submit() returns and a second
        // press finds it set.
        self->setBusy(true);
        self->setProblem({});
        try {
            // The first run on the phone way ends inside this block. The next one skips it,
            // because _codeSent is then true, and signs in with the code.
            if (self->_way == SignInWay::phone && !self->_codeSent) {
                auto texting = account->textCode(user, self->_number->text().trimmed());
                co_await std::move(texting);
                if (!self)
                    co_return;
                // Reached only when the texting did not throw. After a failure _codeSent stays
                // false, so the next press asks for a code again.
                self->_codeSent = true;
                self->_go->setLabel(QStringLiteral("Sign in")); // the code is what it sends now
                self->_code->setVisible(true);
                self->_code->setFocus();
                self->setBusy(false);
                co_return;
            }
            // The account wipes the copies it is handed; the field's own
            // text is wiped here, and it is typed again after a failure.
            QString password;
            // Two copies are needed: password is moved into signInWithPassword(), while kept has
            // to outlast that await for finish(). On the phone way there is no password field, so
            // kept stays empty.
            std::optional<QString> kept;
            if (self->_password) {
                QString typed = self->_password->text();
                password = stelvane::crypto::ownCopy(typed);
                if (!password.isEmpty())
                    kept = stelvane::crypto::ownCopy(typed);
                stelvane::crypto::wipe(typed);
                self->_password->clear();
            }
            // Both stay unset on the account way. The handler below relies on this to tell whether
            // a code was sent along.
            std::optional<QString> code, number;
            if (self->_way == SignInWay::phone) {
                code = self->_code->text().trimmed();
                number = self->_number->text().trimmed();
            }
            auto asking = account->signInWithPassword(user, std::move(password), code, number);
            std::optional<AccountRestore> answered;
            try {
                answered = co_await std::move(asking);
            } catch (const AccountNeedsCode &) {
                // With a code typed, the account still asking for one means
                // that code was not the one texted.
                if (!code)
                    throw;
                throw AccountError(QStringLiteral("That code isn't right."));
            }
            // Every path through the handler above throws, so answered holds a value here.
            AccountRestore restore = std::move(*answered);
            if (!self || !account) {
                stelvane::crypto::wipe(kept);
                co_return;
            }
            // The server's answer is not yet a signed-in computer: finish() has to succeed as
            // well. It can fail by returning false, handled below, or by throwing, handled by the
            // outer catch.
            auto finishing = account->finish(restore, std::move(kept));
            const bool done = co_await std::move(finishing);
            if (!self)
                co_return;
            // Cleared before the signal goes out, so whoever listens to signedIn() finds the page
            // idle.
            self->setBusy(false);
            if (!done) {
                self->setProblem(QStringLiteral("Couldn't sign in on this computer. Try again."));
                co_return;
            }
            Q_EMIT self->signedIn();
            if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Navigator::routeOf(self))
                nav->pop();
        } catch (const std::exception &e) {
            // The sentence is the user's; the log keeps the topic.
            stelvane::devLog(u"account", QStringLiteral("sign-in failed: %1").arg(QString::fromUtf8(e.what())));
            // Tested after the logging, so a failure that arrives once the page has closed is
            // still logged.
            if (self) {
                self->setBusy(false);
                self->setProblem(QString::fromUtf8(e.what()));
            }
        }
    }
};

// Only the fields of the chosen way are created; the pointers of the other way stay null, and the
// code that walks the fields skips nulls. The way is fixed for the page's life.
SignInScreen::SignInScreen(SignInWay way, Account *account, QWidget *parent)
    : QWidget(parent), _way(way), _account(account) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    // Back to the page it was opened from, when it was pushed on one.
    auto *back = new brisomar::IconTap(lucide::arrowLeft, QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("sign-in-back"));
    back->setBox(32);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Navigator::routeOf(this))
            nav->maybePop();
    });
    col->addWidget(back, 0, Qt::AlignLeading);
    auto *title = new TokenLabel(way == SignInWay::account ? QStringLiteral("Sign in to your account")
                                                           : QStringLiteral("Sign in with your phone"),
                                 1.5, QStringLiteral("app-ink"), QStringLiteral("bold"));
    col->addWidget(title);
    col->addWidget(new TokenLabel(way == SignInWay::account
                                      ? QStringLiteral("Your username and the password you chose for your account.")
                                      : QStringLiteral("Your username and your phone's number: a code comes to it "
                                                       "by text."),
                                  0.875, QStringLiteral("app-ink-2")));
    _user = field(QStringLiteral("Username"), QStringLiteral("sign-in-username"));
    col->addWidget(_user);
    if (way == SignInWay::account) {
        _password = field(QStringLiteral("Password"), QStringLiteral("sign-in-password"), true);
        col->addWidget(_password);
    } else {
        _number = field(QStringLiteral("Phone number"), QStringLiteral("sign-in-number"));
        _code = field(QStringLiteral("Code"), QStringLiteral("sign-in-code"));
        // Hidden until the first run has had a code texted; run() then shows it and moves the
        // focus to it.
        _code->setVisible(false);
        col->addWidget(_number);
        col->addWidget(_code);
    }
    _problem = new TokenLabel({}, 0.8125, QStringLiteral("brisomar-danger-text"));
    _problem->setObjectName(QStringLiteral("sign-in-problem"));
    _problem->setVisible(false);
    col->addWidget(_problem);
    _go = new PairButton(way == SignInWay::account ? QStringLiteral("Sign in") : QStringLiteral("Text me a code"),
                         lucide::keyRound, [this] { submit(); });
    _go->setObjectName(QStringLiteral("sign-in-go"));
    col->addWidget(_go);
    col->addStretch();
    // textEdited comes from the user's typing and not from changes made in code, so clearing the
    // password field in run() does not count as an edit.
    for (QLineEdit *e : {_user, _password, _number, _code})
        if (e) {
            connect(e, &QLineEdit::returnPressed, this, &SignInScreen::submit);
            // A refusal speaks of what was sent; an edit makes it old.
            connect(e, &QLineEdit::textEdited, this, [this] { setProblem({}); });
        }
}

void SignInScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!_user->hasFocus())
        _user->setFocus(Qt::OtherFocusReason); // typing starts at the username
}

// Escape clicks the back button instead of popping the page itself, so both ways out share the
// same check for a route.
void SignInScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape)
        if (auto *back = findChild<QAbstractButton *>(QStringLiteral("sign-in-back"))) {
            back->click();
            return;
        }
    QWidget::keyPressEvent(e);
}

void SignInScreen::submit() {
    // Return in a field does not pass through the button, so the button's own busy check would not
    // stop it.
    if (_busy)
        return;
    // A QCoro task starts running when it is called, and dropping the returned object does not
    // cancel it. The run goes on by itself after submit() returns.
    auto run = SignInRun::run(QPointer<SignInScreen>(this));
    Q_UNUSED(run);
}

// Fields are tried in the order they stand on the page. Three spaces count as empty for a username
// but not for a password. On the phone way the number is asked for before the code is texted, and
// the code afterwards.
QLineEdit *SignInScreen::emptyField() const {
    QList<QLineEdit *> asked{_user};
    if (_way == SignInWay::account)
        asked << _password;
    else
        asked << (_codeSent ? _code : _number);
    for (QLineEdit *e : asked)
        if (e && (e == _password ? e->text() : e->text().trimmed()).isEmpty()) // a password is as typed
            return e;
    return nullptr;
}

QString SignInScreen::problem() const { return _problem->text(); }

// The wording depends on _codeSent at the time of the call: the first phone run says a code is
// being texted, the second says it is signing in. _busy is also what submit() tests.
void SignInScreen::setBusy(bool busy) {
    _busy = busy;
    // The button says what runs; the focus stays where the user was, so a
    // failure leaves it there (disabling the button would move it on).
    const bool texting = _way == SignInWay::phone && !_codeSent;
    _go->setBusy(busy, texting ? QStringLiteral("Texting a code…") : QStringLiteral("Signing in…"));
}

// An empty sentence hides the label, so the layout leaves no gap for it.
void SignInScreen::setProblem(const QString &sentence) {
    _problem->setText(sentence);
    _problem->setVisible(!sentence.isEmpty());
}

// The sign-out question

namespace {

// Speaks up only when the restart did not happen and the widget it was asked from still exists.
QCoro::Task<void> restartNow(QPointer<Account> account, QPointer<QWidget> context) {
    if (!account)
        co_return;
    auto restarting = account->restart();
    const bool done = co_await std::move(restarting);
    if (!done && context)
        kit::common::toast(context,
                           stelvane::words::t(QStringLiteral("Stelvane couldn't restart itself. Close it and open it again.")));
}

// The sign-out went through, but the app could not start itself again: it
// says so and offers the restart once more.
void askRestart(QWidget *context, Account *account) {
    if (!context || !account)
        return;
    // A wipe that could not restart the app is on record for the run.
    const bool everything = account->wipedAwaitingRestart();
    // The choice is made after this function has returned, when either object may be gone, so the
    // callback holds QPointers instead of the raw pointers.
    QPointer<QWidget> where(context);
    QPointer<Account> who(account);
    kit::ChoicesOptions options;
    options.title = everything ? QStringLiteral("Everything here is deleted. Restart Stelvane to finish.")
                               : QStringLiteral("You're signed out. Restart Stelvane to finish.");
    options.cancel = QStringLiteral("Later");
    kit::common::showChoices(context,
                             {{QStringLiteral("Restart Stelvane"), lucide::rotateCcw,
                               [where, who] {
                                   auto run = restartNow(who, where);
                                   Q_UNUSED(run);
                               }}},
                             options);
}

// The account reports in two ways. An exception becomes a toast with its text; a false result
// means the sign-out went through but the restart did not, which leads to askRestart().
QCoro::Task<void> signOutNow(QPointer<Account> account, QPointer<QWidget> context, bool everything) {
    if (!account)
        co_return;
    // Signing out may build the place it was asked from again: the window stays.
    const QPointer<QWidget> window = context ? context->window() : nullptr;
    try {
        auto leaving = account->signOut(everything);
        const bool done = co_await std::move(leaving);
        // Prefers the widget the question came from. If that was rebuilt meanwhile, the navigator
        // found in the surviving window takes its place; with neither, nothing is asked.
        QWidget *place = context ? context.data()
                         : window  ? window->findChild<stelvane::view::Navigator *>()
                                   : nullptr;
        if (!done && place)
            askRestart(place, account);
    } catch (const std::exception &e) {
        stelvane::devLog(u"account", QStringLiteral("sign-out failed: %1").arg(QString::fromUtf8(e.what())));
        if (context)
            kit::common::toast(context, QString::fromUtf8(e.what()));
    }
}

// A small modal panel over a scrim, closed by a press outside it.
} // namespace

void askSignOut(QWidget *context, Account *account) {
    if (!context)
        return;
    QPointer<QWidget> where(context);
    QPointer<Account> who(account);
    // Builds the callback for one choice with its everything flag fixed, so both choices share
    // signOutNow(). The weak pointers matter because the question can stay open after its
    // surroundings have gone.
    const auto out = [where, who](bool everything) {
        return [where, who, everything] {
            auto run = signOutNow(who, where, everything);
            Q_UNUSED(run);
        };
    };
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Sign out of this computer?");
    options.cancel = QStringLiteral("Cancel");
    kit::common::showChoices(context,
                             {{QStringLiteral("Sign out"), lucide::logOut, out(false)},
                              {QStringLiteral("Sign out and delete everything here"), lucide::trash, out(true), true}},
                             options);
}

} // namespace quorvel
