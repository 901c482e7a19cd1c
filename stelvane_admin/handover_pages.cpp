/*
 * Provides the pages that move an account between devices, show its recovery words, or sign up
 * through Discord. HandoverPage supplies the shared frame, the digits, status and problem lines,
 * and the way out; the other pages add their own widgets and state to it. Longer work runs in
 * static coroutines that hold the page by QPointer and check it after each wait before touching
 * it. On the pages with a follow() method, that method redraws everything from the current state,
 * so code changes the state first and then calls it. The two handover pages meet in a room on the
 * hub: one shows a code, the other reads it, both show check digits, and the words are sent after
 * a yes.
 */
#include "stelvane_admin/handover_pages.h"

#include "stelvane_admin/admin_pieces.h"

#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace stelvane::admin {

using brisomar::Tokens;
using quorvel::HandoverPhase;
namespace lucide = stelvane::icons::lucide;

namespace {

// The style is a function of the tokens, so size and colour are worked out from whichever theme is
// passed in. An empty text skips the word lookup, and an empty ink leaves the colour unset.
AdminText *line(const QString &text, const QString &size, const QString &ink,
                const QString &weight = QStringLiteral("regular")) {
    return new AdminText(text.isEmpty() ? text : stelvane::words::t(text), [=](const Tokens &t) {
        std::optional<QColor> color;
        if (!ink.isEmpty())
            color = t.color(ink);
        return quorvel::kit::pageText(t, t.fontSize(size), color, 1.5, false, 0, weight);
    });
}

// Takes the untranslated placeholder and looks it up here, so callers must not translate it first.
// The same words serve as the accessible name.
QLineEdit *field(const QString &placeholder, const QString &key, bool secret = false) {
    auto *e = new brisomar::StartSideLine;
    e->setPlaceholderText(stelvane::words::t(placeholder));
    e->setAccessibleName(stelvane::words::t(placeholder));
    e->setObjectName(key);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    e->setMinimumHeight(36);
    return e;
}

// "123456" as "123 456", read more easily aloud.
QString spaced(const QString &digits) { return digits.left(3) + u' ' + digits.mid(3); }

// The account's words, read after the password typed in field (wiped where
// it lay) when there is one, else by withoutPassword.
QCoro::Task<std::optional<QStringList>> wordsAfterPassword(
    QPointer<quorvel::Account> account, QLineEdit *field,
    std::function<QCoro::Task<std::optional<QStringList>>(quorvel::Account &)> withoutPassword) {
    // A missing account returns nullopt rather than throwing; the callers turn that into their own
    // sentence about words that couldn't be read.
    if (!account)
        co_return std::nullopt;
    if (field) {
        // The copy has to be taken before the wipe, because password is still needed after typed
        // and the field are emptied. The field is cleared even when the attempt later fails, so a
        // retry means typing again.
        QString typed = field->text();
        QString password = stelvane::crypto::ownCopy(typed);
        stelvane::crypto::wipe(typed);
        field->clear();
        // Thrown before the account is asked anything. The callers catch it and show its text as
        // the problem.
        if (password.isEmpty())
            throw stelvane::UserError(QStringLiteral("Type your account password."));
        auto revealing = account->revealWords(std::move(password));
        co_return std::optional<QStringList>(co_await std::move(revealing));
    }
    // Reached when the page has no password field; the caller chooses which reading of the account
    // applies.
    auto reading = withoutPassword(*account);
    co_return co_await std::move(reading);
}

} // namespace

// HandoverPage

HandoverPage::HandoverPage(quorvel::Account *account, const QString &title, const QString &lead, QWidget *parent)
    : QWidget(parent), _account(account) {
    // Only the back button, title and lead are placed in the column here. The digits box, status
    // and problem lines are created but left for the subclass constructor to place, since their
    // position differs between pages.
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(24, 24, 24, 24);
    _col->setSpacing(12);
    auto *back = new brisomar::IconTap(lucide::arrowLeft, QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("handover-back"));
    back->setBox(32);
    connect(back, &QAbstractButton::clicked, this, &HandoverPage::leave);
    _col->addWidget(back, 0, Qt::AlignLeading);
    _col->addWidget(line(title, QStringLiteral("2xl"), QStringLiteral("app-ink"), QStringLiteral("bold")));
    _col->addWidget(line(lead, QStringLiteral("sm"), QStringLiteral("app-ink-2")));
    _digitsBox = new QWidget;
    auto *dv = new QVBoxLayout(_digitsBox);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(4);
    dv->addWidget(line(QStringLiteral("Check digits"), QStringLiteral("xs"), QStringLiteral("app-ink-3"),
                       QStringLiteral("semibold")));
    _digits = new AdminText({}, [](const Tokens &t) {
        return adminFigures(t, std::nullopt, QStringLiteral("3xl"), QStringLiteral("bold"));
    });
    _digits->setObjectName(QStringLiteral("handover-digits"));
    // Digits keep their left-to-right order even when the interface language runs the other way.
    _digits->setOwnDirection(Qt::LeftToRight);
    dv->addWidget(_digits);
    _digitsBox->setVisible(false);
    // It has no parent until a page adds it to the column, and a parentless widget opens as a
    // window of its own when shown. A page must therefore place it before the first setStatus()
    // with text.
    _status = line({}, QStringLiteral("sm"), QStringLiteral("app-ink"), QStringLiteral("semibold"));
    _status->setObjectName(QStringLiteral("handover-status"));
    _problem = line({}, QStringLiteral("sm"), QStringLiteral("brisomar-danger-text"));
    _problem->setObjectName(QStringLiteral("handover-problem"));
    _problem->setVisible(false);
}

// isVisibleTo(this) asks whether the box would show if the page did, so this also works while the
// page itself is not on screen. The space put in by spaced() is taken out again: "123 456" is
// returned as "123456".
QString HandoverPage::digits() const { return _digitsBox->isVisibleTo(this) ? QString(_digits->text()).remove(u' ') : QString(); }
QString HandoverPage::status() const { return _status->text(); }
QString HandoverPage::problem() const { return _problem->text(); }

namespace {

// Takes the untranslated sentence and returns an empty one unchanged, which is how callers clear a
// line.
QString lookedUp(const QString &sentence, const QList<std::pair<QString, QString>> &values) {
    if (sentence.isEmpty())
        return sentence;
    return values.isEmpty() ? stelvane::words::t(sentence) : stelvane::words::t(sentence, values);
}

} // namespace

// An empty sentence clears the line and hides it as well, so it leaves no gap in the column.
void HandoverPage::setStatus(const QString &sentence, const QList<std::pair<QString, QString>> &values) {
    _status->setText(lookedUp(sentence, values));
    _status->setVisible(!sentence.isEmpty());
}

void HandoverPage::setProblem(const QString &sentence, const QList<std::pair<QString, QString>> &values) {
    _problem->setText(lookedUp(sentence, values));
    _problem->setVisible(!sentence.isEmpty());
}

// Passing nullopt empties the text too, so old digits do not stay behind in the hidden box.
void HandoverPage::showDigits(std::optional<QString> digits) {
    _digits->setText(digits ? spaced(*digits) : QString());
    _digitsBox->setVisible(digits.has_value());
}

// The fields' text follows the text size as the page's does.
bool HandoverPage::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == QEvent::Show || e->type() == QEvent::Polish)
        if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
            for (QLineEdit *f : findChildren<QLineEdit *>()) { // the kit's sheet sets the fields' size
                // The minimum height is 2.25 times the scaled text size but never under 36: a size
                // of 14 gives 32, so 36 holds, while a size of 20 gives 45.
                const double size = quorvel::TextScaler::of(this).scale(t->fontSize(QStringLiteral("md")));
                f->setStyleSheet(QStringLiteral("font-size: %1px;").arg(qRound(size)));
                f->setMinimumHeight(std::max(36, qRound(size * 2.25)));
            }
    return QWidget::event(e);
}

void HandoverPage::keyPressEvent(QKeyEvent *e) {
    // Escape takes the same way out as the back button and is not passed on to the parent.
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Leaving ends the handover: the other side hears it when keys were agreed.
void HandoverPage::leave() {
    // The handover is closed before the navigator is asked, so it ends even when the page does not
    // sit on a route and there is nothing to pop.
    closeHandover();
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Navigator::routeOf(this))
        nav->maybePop();
}

// HandoverInPage

struct HandoverInRun {
    static QCoro::Task<void> start(QPointer<HandoverInPage> self, QPointer<quorvel::HandoverNewDevice> handover) {
        // The task gets the handover as its own pointer, because begin() can replace the page's
        // one while this waits.
        if (!handover)
            co_return;
        auto starting = handover->start();
        co_await std::move(starting);
        // If "Make a new code" was pressed meanwhile, the page already follows another handover,
        // and this older run leaves it alone.
        if (self && handover == self->_handover)
            self->follow();
    }

    // The words sign this device in; every copy is wiped once used.
    static QCoro::Task<void> signIn(QPointer<HandoverInPage> self, QStringList words) {
        // Declared ahead of the first return, so that its destructor runs on each way out of the
        // coroutine, exceptions included.
        const stelvane::crypto::WipeOnExit forgetWords(words);
        if (!self || !self->_account)
            co_return;
        QPointer<quorvel::Account> account = self->_account;
        // follow() looks at this flag before the phase: while it is set, the status is "Signing
        // in…" and the button for a new code is hidden.
        self->_signingIn = true;
        self->follow();
        try {
            auto asking = account->signInWithWords(stelvane::crypto::ownCopy(words));
            quorvel::AccountRestore restore = co_await std::move(asking);
            if (!self || !account)
                co_return;
            auto finishing = account->finish(restore);
            const bool done = co_await std::move(finishing);
            if (!self)
                co_return;
            // The order matters here. With the flag still set follow() would stop at "Signing
            // in…", and without the problem set first it would report "Signed in." for a finished
            // handover.
            self->_signingIn = false;
            if (!done) {
                self->setProblem(QStringLiteral("Couldn't sign in on this computer. Make a new code and try again."));
                self->follow();
                co_return;
            }
            Q_EMIT self->signedIn();
            if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Navigator::routeOf(self))
                nav->pop();
        } catch (const std::exception &e) {
            stelvane::devLog(u"account", QStringLiteral("sign-in from another device failed: %1")
                                             .arg(QString::fromUtf8(e.what())));
            // The failure is logged either way, but the page may have been closed during the wait,
            // so its state is changed only if it still exists.
            if (self) {
                self->_signingIn = false;
                self->setProblem(QString::fromUtf8(e.what()));
                self->follow();
            }
        }
    }
};

HandoverInPage::HandoverInPage(quorvel::Account *account, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Sign in from another device"),
                   QStringLiteral("On a device already signed in to your account, open Sign in a new device "
                                  "(Settings › Profile in Stelvane), then scan this code or type it in."),
                   parent) {
    setObjectName(QStringLiteral("handover-in"));
    // Holds the picture, the code field and the copy button together, so follow() can show or hide
    // them in one go.
    _codeBox = new QWidget;
    auto *cv = new QVBoxLayout(_codeBox);
    cv->setContentsMargins(0, 4, 0, 4);
    cv->setSpacing(8);
    _code = field(QStringLiteral("Sign-in code"), QStringLiteral("handover-code"));
    // Read-only rather than disabled, so the code can still be selected by hand.
    _code->setReadOnly(true);
    cv->addWidget(_code);
    auto *copy = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Copy the code")), lucide::copy, [this] {
        if (!_code->text().isEmpty())
            QApplication::clipboard()->setText(_code->text());
    }, true);
    copy->setObjectName(QStringLiteral("handover-copy"));
    cv->addWidget(copy);
    _codeBox->setVisible(false);
    _col->addWidget(_codeBox);
    _col->addWidget(_digitsBox);
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _again = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Make a new code")), lucide::refreshCw, [this] { begin(); });
    _again->setObjectName(QStringLiteral("handover-again"));
    _col->addWidget(_again);
    _col->addStretch();
    // Has to stay last: begin() calls follow(), which uses the widgets made and placed above.
    begin();
}

// Called here as well as from leave(), because a virtual call made in the base class's destructor
// would no longer reach this class.
HandoverInPage::~HandoverInPage() { closeHandover(); }

// Without a handover this reads as failed. follow() tests _handover separately, so the message
// about a missing network is not replaced by the one for a failed handover.
quorvel::HandoverPhase HandoverInPage::phase() const { return _handover ? _handover->phase() : HandoverPhase::failed; }

QString HandoverInPage::codeText() const { return _codeBox->isVisibleTo(this) ? _code->text() : QString(); }

void HandoverInPage::closeHandover() {
    if (!_handover)
        return;
    // The hook is removed first, so nothing that closing changes can call back into follow() on a
    // page that is being left or destroyed.
    _handover->onChange = nullptr;
    _handover->close();
}

// A fresh code: a handover and its room are used once.
void HandoverInPage::begin() {
    // The old handover is closed while its room still exists. Both are then released with
    // deleteLater(), which waits for the event loop, so a call still running inside them can
    // return.
    closeHandover();
    if (_handover)
        _handover->deleteLater();
    if (_room)
        _room->deleteLater();
    // The old picture goes at once; follow() draws another when the new handover is waiting and
    // has its code.
    delete _qr;
    setProblem({});
    quorvel::Net *net = _account ? _account->net() : nullptr;
    if (!net) {
        setProblem(QStringLiteral("This device has no network to meet the other one on."));
        follow();
        return;
    }
    _room = new quorvel::HubHandoverRoom(net, this);
    QPointer<HandoverInPage> self(this);
    _handover = new quorvel::HandoverNewDevice(_room, net->hubUrl(), [self](QStringList words) {
        // With the page gone nobody else will take the words, so they are wiped here. Otherwise
        // they are moved into signIn(), which looks after them from then on.
        if (!self) {
            stelvane::crypto::wipe(words);
            return;
        }
        auto run = HandoverInRun::signIn(self, std::move(words));
        Q_UNUSED(run);
    }, this);
    _handover->onChange = [self] {
        if (self)
            self->follow();
    };
    // Shown once before starting, so the page reflects the new handover at once. start() calls
    // follow() again when it is through, and onChange covers the changes between.
    follow();
    auto run = HandoverInRun::start(self, _handover);
    Q_UNUSED(run);
}

// Can be called at any time and as often as needed: it redraws the page from the phase, the
// handover and _signingIn. Problems are added for a handover that has ended, and are not cleared
// here; begin() does that.
void HandoverInPage::follow() {
    const HandoverPhase p = phase();
    const bool showCode = _handover && p == HandoverPhase::waiting && _handover->codeText();
    // This runs on each change, so the picture is rebuilt only when there is none or when the code
    // differs from the one it shows.
    if (showCode && (!_qr || _qr->text() != *_handover->codeText())) {
        delete _qr;
        _qr = new quorvel::pairing::QrView(stelvane::words::t(QStringLiteral("This device's sign-in code, as a QR code")),
                                           *_handover->codeText(), 200, 12);
        _qr->setObjectName(QStringLiteral("handover-qr"));
        // Index 0 puts the picture above the code field. The cast relies on _codeBox having the
        // QVBoxLayout the constructor gave it.
        static_cast<QVBoxLayout *>(_codeBox->layout())->insertWidget(0, _qr, 0, Qt::AlignHCenter);
        _code->setText(*_handover->codeText());
        // A code longer than the field then shows its beginning and not its end.
        _code->setCursorPosition(0);
    }
    _codeBox->setVisible(showCode);
    showDigits(_handover && p == HandoverPhase::compare ? _handover->digits() : std::nullopt);
    // Having no handover at all counts as ended, so after a missing network the button is there
    // for another try.
    const bool ended = !_handover || (_handover->ended() && p != HandoverPhase::done);
    _again->setVisible(ended && !_signingIn);
    if (_signingIn) {
        setStatus(QStringLiteral("Signing in…"));
        return;
    }
    switch (p) {
    case HandoverPhase::starting: setStatus(QStringLiteral("Making a sign-in code…")); break;
    case HandoverPhase::waiting: setStatus(QStringLiteral("Waiting for your other device…")); break;
    case HandoverPhase::compare:
        setStatus(QStringLiteral("Check that your other device shows the same six digits, then say yes there."));
        break;
    // When the words arrived but the sign-in failed, a problem is already showing, and "Signed
    // in." must not stand beside it.
    case HandoverPhase::done: setStatus(problem().isEmpty() ? QStringLiteral("Signed in.") : QString()); break;
    default: setStatus({}); break;
    }
    // The phase alone is not enough, since phase() also says failed when there is no handover.
    // Stopping here keeps the problem that begin() set.
    if (!_handover || !_handover->ended())
        return;
    switch (p) {
    case HandoverPhase::refused: setProblem(QStringLiteral("Your other device said no. Nothing was handed over.")); break;
    case HandoverPhase::expired: setProblem(QStringLiteral("The code ran out after two minutes.")); break;
    case HandoverPhase::unreachable:
        setProblem(QStringLiteral("Couldn't reach your relay. Check the connection, then make a new code."));
        break;
    case HandoverPhase::failed:
        setProblem(QStringLiteral("The handover didn't go through. Make a new code and try again."));
        break;
    // Leaves the problem line alone, so a sentence set by signIn() survives this redraw.
    default: break;
    }
}

// RecoveryWordsPage

struct RecoveryWordsRun {
    static QCoro::Task<void> read(QPointer<RecoveryWordsPage> self) {
        // _busy stops a second press, or Enter in the password field, from starting another read
        // while one is waiting.
        if (!self || !self->_account || self->_busy)
            co_return;
        QPointer<quorvel::Account> account = self->_account;
        std::optional<QStringList> words;
        self->_busy = true;
        // The button exists only on accounts with a password; without one, the read starts when
        // the page is shown.
        if (self->_show)
            self->_show->setBusy(true, stelvane::words::t(QStringLiteral("Reading…")));
        self->setProblem({});
        try {
            // _password is null for an account without a password, which sends
            // wordsAfterPassword() down the wordsWithoutPassword() path.
            auto reading = wordsAfterPassword(account, self->_password,
                                              [](quorvel::Account &a) { return a.wordsWithoutPassword(); });
            words = co_await std::move(reading);
        } catch (const std::exception &e) {
            // Does not return here: words stays empty, so the code below resets the busy state and
            // treats this like any other read that gave nothing.
            if (self)
                self->setProblem(QString::fromUtf8(e.what()));
        }
        // Set up after the read but before the test on self, so it also covers words that arrive
        // once the page is gone.
        const stelvane::crypto::WipeOnExit forgetWords(words);
        if (!self)
            co_return;
        self->_busy = false;
        if (self->_show)
            self->_show->setBusy(false);
        // The grid has twelve cells, so any other count is treated as a failed read rather than
        // shown in part.
        if (!words || words->size() != 12) {
            // A sentence from the exception says more, so the general one is used only when the
            // line is still empty.
            if (self->problem().isEmpty())
                self->setProblem(QStringLiteral("This device couldn't read the account's recovery words."));
            if (self->_password)
                self->_password->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        self->show(*words);
    }
};

RecoveryWordsPage::RecoveryWordsPage(quorvel::Account *account, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Your recovery words"),
                   QStringLiteral("Write the 12 words down in order and keep them somewhere safe. They sign you in "
                                  "when the password is lost; anyone who has them can sign in as you."),
                   parent) {
    setObjectName(QStringLiteral("recovery-words"));
    // _password and _show are made together or not at all, and later code tests _password to stand
    // for both. Without them, showEvent() starts the read.
    if (_account && !_account->noPasswordYet()) {
        _password = field(QStringLiteral("Your account password"), QStringLiteral("recovery-words-password"), true);
        _col->addWidget(_password);
        connect(_password, &QLineEdit::returnPressed, this, &RecoveryWordsPage::reveal);
        _show = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Show the words")), lucide::keyRound, [this] { reveal(); });
        _show->setObjectName(QStringLiteral("recovery-words-show"));
        _col->addWidget(_show);
    }
    // Two columns of six, numbered, read down each column.
    _grid = new QWidget;
    _grid->setObjectName(QStringLiteral("recovery-words-grid"));
    auto *grid = new QGridLayout(_grid);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    // Row is i % 6 and column is i / 6. For i = 7 that is row 1, column 1, so the eighth word is
    // second in the right-hand column. Object names count from 1, as the printed numbers do.
    for (int i = 0; i < 12; ++i) {
        auto *word = new AdminText({}, [](const Tokens &t) {
            return adminFigures(t, std::nullopt, QStringLiteral("md"), QStringLiteral("semibold"));
        });
        word->setObjectName(QStringLiteral("recovery-word-%1").arg(i + 1));
        word->setOwnDirection(Qt::LeftToRight);
        _words << word;
        grid->addWidget(word, i % 6, i / 6);
    }
    _grid->setVisible(false);
    _col->addWidget(_grid);
    _col->addWidget(_problem);
    auto *done = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Done")), lucide::check, [this] { leave(); }, true);
    done->setObjectName(QStringLiteral("recovery-words-done"));
    _col->addWidget(done);
    _col->addStretch();
}

// The cells are still there to be cleared at this point, as child widgets are deleted later, by
// QWidget's own destructor.
RecoveryWordsPage::~RecoveryWordsPage() { closeHandover(); }

QStringList RecoveryWordsPage::shownWords() const {
    QStringList out;
    // Hidden cells count as no words, so callers get an empty list before a reveal and after a
    // clear.
    if (!_grid->isVisibleTo(this))
        return out;
    for (const AdminText *w : _words)
        out << QString(w->text()).section(u' ', 1);
    return out;
}

void RecoveryWordsPage::reveal() { RecoveryWordsRun::read(QPointer<RecoveryWordsPage>(this)); }

void RecoveryWordsPage::show(const QStringList &words) {
    // Bound by both lists, so neither a short list of words nor a short list of cells is overrun.
    for (int i = 0; i < _words.size() && i < words.size(); ++i)
        _words[i]->setText(QStringLiteral("%1. ").arg(i + 1) + words[i]);
    _grid->setVisible(true);
    // Once the words are up there is nothing left to ask for. closeHandover() brings the field and
    // button back.
    if (_password) {
        _password->setVisible(false);
        _show->setVisible(false);
    }
}

// The words leave the screen with the page.
void RecoveryWordsPage::closeHandover() {
    // There is no handover on this page, so closing means going back to the starting state: empty
    // cells, a hidden grid, an empty password field and the button to ask again. leave(),
    // hideEvent() and the destructor all come through here.
    for (AdminText *w : _words)
        w->setText({});
    if (_grid)
        _grid->setVisible(false);
    if (_password) {
        _password->clear();
        _password->setVisible(true);
        _show->setVisible(true);
    }
}

void RecoveryWordsPage::showEvent(QShowEvent *e) {
    HandoverPage::showEvent(e);
    // An account without a password has no button to press, so showing the page starts the read.
    // _asked keeps repeated show events from starting it again.
    if (!_password && !_asked) {
        _asked = true;
        reveal();
    }
}

void RecoveryWordsPage::hideEvent(QHideEvent *e) {
    closeHandover();
    // The words were just cleared, so the next showing has to be allowed to read them afresh.
    _asked = false;
    HandoverPage::hideEvent(e);
}

// HandoverOutPage

struct HandoverOutRun {
    // The words, read after the account password when it has one, go to the
    // new device sealed; every copy is wiped here.
    static QCoro::Task<void> approve(QPointer<HandoverOutPage> self) {
        if (!self || !self->_account || !self->_handover)
            co_return;
        QPointer<quorvel::Account> account = self->_account;
        std::optional<QStringList> words;
        // yes() returns early while this is set, so one approval runs at a time. It is reset after
        // the try block, on the path shared by success and failure.
        self->_busy = true;
        self->_yes->setBusy(true, stelvane::words::t(QStringLiteral("Handing over…")));
        self->setProblem({});
        try {
            // The constructor makes _pin only when there is no password field, so at most one of
            // the two is ever asked for.
            if (self->_pin) {
                // Without a password of the user's, the app lock's PIN
                // opens the words.
                QPointer<quorvel::AppLock> lock = self->_lock;
                // Same order as for the password: copy, wipe, clear, and only then test for an
                // empty entry. A wrong PIN therefore has to be typed again.
                QString typed = self->_pin->text();
                QString pin = stelvane::crypto::ownCopy(typed);
                stelvane::crypto::wipe(typed);
                self->_pin->clear();
                if (pin.isEmpty())
                    throw stelvane::UserError(QStringLiteral("Type your PIN."));
                // A lock that has gone away gets the same sentence as a wrong PIN, and the words
                // stay unread.
                if (!lock)
                    throw stelvane::UserError(QStringLiteral("That PIN isn't right."));
                auto checking = lock->check(std::move(pin));
                const bool open = co_await std::move(checking);
                if (!open)
                    throw stelvane::UserError(QStringLiteral("That PIN isn't right."));
                // The check was a wait, and the page's _password is read just below, so the page
                // has to be confirmed again first.
                if (!self)
                    co_return;
            }
            // In the PIN case _password is null, so the words come from wordsForNewDevice().
            auto reading = wordsAfterPassword(account, self->_password,
                                              [](quorvel::Account &a) { return a.wordsForNewDevice(); });
            words = co_await std::move(reading);
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(QString::fromUtf8(e.what()));
        }
        // In place before the return for a closed page, so words read for a page that no longer
        // exists are covered too.
        const stelvane::crypto::WipeOnExit forgetWords(words);
        if (!self)
            co_return;
        self->_busy = false;
        self->_yes->setBusy(false);
        if (!words) {
            // Keeps a more exact sentence from the catch above, such as the one about a wrong PIN.
            if (self->problem().isEmpty())
                self->setProblem(QStringLiteral("This device couldn't read the account's recovery words."));
            self->follow();
            // Puts the cursor in whichever field this page has; with neither, there is nothing to
            // focus.
            if (QLineEdit *asked = self->_password ? self->_password : self->_pin)
                asked->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        // The handover can end while the password or PIN is being checked, so it is tested again
        // here. approve() returning false is handled the same way.
        if (!self->_handover || !self->_handover->approve(*words))
            self->setProblem(QStringLiteral("The new device is no longer waiting. Make a new code there."));
        self->follow();
    }

    static QCoro::Task<void> start(QPointer<HandoverOutPage> self, QPointer<quorvel::HandoverPhone> handover) {
        if (!handover)
            co_return;
        auto starting = handover->start();
        co_await std::move(starting);
        // Same rule as on the other page: a run whose handover has been replaced does not redraw.
        if (self && handover == self->_handover)
            self->follow();
    }
};

HandoverOutPage::HandoverOutPage(quorvel::Account *account, quorvel::AppLock *lock, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Sign in a new device"),
                   QStringLiteral("On the new device, choose Sign in from another device. Type or paste the code "
                                  "it shows here: the account's recovery words go to it sealed, once you say the "
                                  "six digits match."),
                   parent),
      _lock(lock) {
    setObjectName(QStringLiteral("handover-out"));
    _code = field(QStringLiteral("Sign-in code"), QStringLiteral("handover-code-field"));
    _col->addWidget(_code);
    _go = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Continue")), lucide::arrowRight, [this] { go(); });
    _go->setObjectName(QStringLiteral("handover-continue"));
    _col->addWidget(_go);
    _col->addWidget(_digitsBox);
    _answer = new QWidget;
    auto *av = new QVBoxLayout(_answer);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(8);
    // One way of confirming is chosen when the page is built: the account password if there is
    // one, otherwise the app PIN if the lock has a record, otherwise just the Yes button.
    // approve() relies on which of the two fields exists.
    if (_account && !_account->noPasswordYet()) {
        _password = field(QStringLiteral("Your account password"), QStringLiteral("handover-password"), true);
        av->addWidget(_password);
        connect(_password, &QLineEdit::returnPressed, this, &HandoverOutPage::yes);
    } else if (_lock && _lock->lockRecord()) {
        _pin = field(QStringLiteral("Your app PIN"), QStringLiteral("handover-pin"), true);
        // A hint to on-screen keyboards; it does not stop other characters from being typed.
        _pin->setInputMethodHints(Qt::ImhDigitsOnly);
        av->addWidget(_pin);
        connect(_pin, &QLineEdit::returnPressed, this, &HandoverOutPage::yes);
    }
    _yes = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Yes, they match")), lucide::check, [this] { yes(); });
    _yes->setObjectName(QStringLiteral("handover-yes"));
    av->addWidget(_yes);
    // The local variable no hides the method of that name inside the lambda, hence this->no().
    auto *no = new quorvel::PairButton(stelvane::words::t(QStringLiteral("No, they don't")), lucide::x, [this] { this->no(); }, true);
    no->setObjectName(QStringLiteral("handover-no"));
    av->addWidget(no);
    // Stays hidden until follow() sees the compare phase, so there is no answering before digits
    // can be compared.
    _answer->setVisible(false);
    _col->addWidget(_answer);
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _col->addStretch();
    connect(_code, &QLineEdit::returnPressed, this, &HandoverOutPage::go);
    // Last, because it sets the visibility of widgets created throughout this constructor.
    follow();
}

HandoverOutPage::~HandoverOutPage() { closeHandover(); }

void HandoverOutPage::showEvent(QShowEvent *e) {
    HandoverPage::showEvent(e);
    // The field is disabled while a handover runs, and focus is then left where it is.
    if (_code->isEnabled() && !_code->hasFocus())
        _code->setFocus(Qt::OtherFocusReason); // typing starts at the code
}

std::optional<quorvel::HandoverPhase> HandoverOutPage::phase() const {
    // Before the first code there is no phase at all, which follow() shows as an empty status
    // rather than as a failure.
    if (!_handover)
        return std::nullopt;
    return _handover->phase();
}

void HandoverOutPage::closeHandover() {
    if (!_handover)
        return;
    // Cleared before closing for the same reason as on the other page: no change may call follow()
    // while the page is going away.
    _handover->onChange = nullptr;
    _handover->close();
}

void HandoverOutPage::go() {
    // Enter in the code field and the button both come here; neither may replace a handover that
    // is still running.
    if (_handover && !_handover->ended())
        return;
    setProblem({});
    // The code and the network are checked before the old handover is released, so a mistyped code
    // changes nothing but the problem line.
    const auto code = quorvel::HandoverCode::parse(_code->text());
    if (!code) {
        setProblem(QStringLiteral("That isn't a sign-in code. Copy it again from the new device."));
        return;
    }
    quorvel::Net *net = _account ? _account->net() : nullptr;
    if (!net) {
        setProblem(QStringLiteral("This device has no network to meet the other one on."));
        return;
    }
    // Only an ended handover gets this far, so it needs no close() before it is released.
    if (_handover)
        _handover->deleteLater();
    if (_room)
        _room->deleteLater();
    _room = new quorvel::HubHandoverRoom(net, this);
    _handover = new quorvel::HandoverPhone(_room, *code, net->hubUrl(), this);
    QPointer<HandoverOutPage> self(this);
    // Set before start() runs, so the first change is already seen.
    _handover->onChange = [self] {
        if (self)
            self->follow();
    };
    follow();
    auto run = HandoverOutRun::start(self, _handover);
    Q_UNUSED(run);
}

void HandoverOutPage::yes() {
    // Enter in the password or PIN field lands here as well as the button, so the phase is checked
    // here and not left to the button's visibility.
    if (_busy || !_handover || _handover->phase() != HandoverPhase::compare)
        return;
    auto run = HandoverOutRun::approve(QPointer<HandoverOutPage>(this));
    Q_UNUSED(run);
}

void HandoverOutPage::no() {
    // The page is not redrawn here; a change of phase reaches follow() through onChange.
    if (_handover)
        _handover->refuse();
}

void HandoverOutPage::follow() {
    const std::optional<HandoverPhase> p = phase();
    // An ended handover frees the code field and the button, so another code can be tried on the
    // same page.
    const bool running = _handover && !_handover->ended();
    _code->setEnabled(!running);
    _go->setVisible(!running);
    // An empty optional never equals a phase, so this is false when there is no handover.
    const bool comparing = p == HandoverPhase::compare;
    showDigits(comparing && _handover ? _handover->digits() : std::nullopt);
    _answer->setVisible(comparing);
    if (!p) {
        setStatus({});
        return;
    }
    switch (*p) {
    case HandoverPhase::starting:
    case HandoverPhase::waiting: setStatus(QStringLiteral("Waiting for the new device…")); break;
    case HandoverPhase::compare: setStatus(QStringLiteral("Do these six digits match the ones on the new device?")); break;
    case HandoverPhase::sent: setStatus(QStringLiteral("Handing the account over…")); break;
    case HandoverPhase::done: setStatus(QStringLiteral("The new device is signed in.")); break;
    case HandoverPhase::refused: setStatus(QStringLiteral("Nothing was handed over.")); break;
    default: setStatus({}); break;
    }
    // Only the failures write a problem. The other phases leave the line as it is, so after a
    // wrong password in the compare phase the sentence from approve() stays after this redraw.
    switch (*p) {
    case HandoverPhase::expired: setProblem(QStringLiteral("The code ran out. Make a new one on the new device.")); break;
    case HandoverPhase::unreachable:
        // When the handover knows the other device's relay, the sentence names it through the
        // {relay} placeholder; otherwise the trouble is put down to the connection.
        if (_handover->otherRelay())
            setProblem(QStringLiteral("The new device uses another relay ({relay}). Both need the same relay."),
                       {{QStringLiteral("relay"), *_handover->otherRelay()}});
        else
            setProblem(QStringLiteral("Couldn't reach your relay. Check the connection and try again."));
        break;
    case HandoverPhase::failed: setProblem(QStringLiteral("That code didn't work. Make a new one on the new device.")); break;
    default: break;
    }
}

// DiscordSignUpPage

struct DiscordSignUpRun {
    // Discord's sign-in in the browser, waited for until the relay has the handle.
    static QCoro::Task<void> link(QPointer<DiscordSignUpPage> self) {
        // A second press during the wait does nothing; the browser is opened once per attempt.
        if (!self || self->_busy)
            co_return;
        QPointer<quorvel::Me> me = self->_me;
        self->setProblem({});
        // The opener is a callback that may be empty, and then there is no means of reaching a
        // browser.
        if (!me || !self->_opener) {
            self->setProblem(QStringLiteral("No browser could be opened."));
            co_return;
        }
        self->_busy = true;
        self->follow();
        QString problem;
        std::optional<quorvel::Me::SignedIn> got;
        try {
            auto signing = me->signInWith(self->_opener);
            got = co_await std::move(signing);
            // No result without an exception is taken to mean that the browser did not open.
            if (!got)
                problem = QStringLiteral("No browser could be opened.");
        } catch (const stelvane::UserError &e) {
            // A UserError carries a sentence meant for the user and is shown as it is. Other
            // exceptions go to the log, and the page shows a general sentence in their place.
            problem = e.sentence();
        } catch (const std::exception &e) {
            stelvane::devLog(u"account", QStringLiteral("signing up with Discord failed: %1").arg(QString::fromUtf8(e.what())));
            problem = QStringLiteral("That account could not be linked.");
        }
        if (!self)
            co_return;
        self->_busy = false;
        // On success the problem is empty, which hides the line.
        self->setProblem(problem);
        if (got) {
            // Moves the page to its second stage. The handle fills the username field as a
            // suggestion and can still be changed; an empty one is allowed and gets its own status
            // in follow().
            self->_linked = true;
            self->_handle = got->handle;
            self->_username->setText(got->handle);
        }
        self->follow();
    }

    // The account, made as any new one is, then the username claimed. Once
    // made, pressing again only claims (another name when that one is taken).
    static QCoro::Task<void> make(QPointer<DiscordSignUpPage> self) {
        if (!self || self->_busy)
            co_return;
        QPointer<quorvel::Account> account = self->_account;
        QPointer<quorvel::Me> me = self->_me;
        const QString name = self->_username->text().trimmed();
        QString password = self->_password->text();
        // Comes before the checks below, so that the early returns pass its destructor as well.
        const stelvane::crypto::WipeOnExit forgetPassword(password);
        self->setProblem({});
        if (!account || !me) {
            self->setProblem(QStringLiteral("This device has no account to make."));
            co_return;
        }
        if (name.isEmpty()) {
            self->setProblem(QStringLiteral("Choose a username."));
            co_return;
        }
        // The password belongs to creating the account. Once _made is set its field is hidden and
        // empty, so it must not be asked for again.
        if (!self->_made && password.isEmpty()) {
            self->setProblem(QStringLiteral("Choose a password to keep a backup."));
            co_return;
        }
        self->_busy = true;
        self->follow();
        QString problem;
        try {
            // Creating and claiming are separate steps. If the account is made but the name is
            // taken, _made stays true and the next press goes straight to the claim.
            if (!self->_made) {
                auto making = account->create(quorvel::Account::draft(), stelvane::crypto::ownCopy(password));
                co_await std::move(making);
                if (!self)
                    co_return;
                // Set as soon as create() returns and before the claim, so a claim that fails
                // cannot lead to a second account.
                self->_made = true;
                self->_password->clear();
            }
            if (me) {
                auto claiming = me->claimUsername(name);
                co_await std::move(claiming);
            }
        } catch (const stelvane::UserError &e) {
            problem = e.sentence();
        } catch (const std::exception &e) {
            stelvane::devLog(u"account", QStringLiteral("making the account failed: %1").arg(QString::fromUtf8(e.what())));
            problem = QStringLiteral("That did not work.");
        }
        // The account may have been made even though the page is gone; only the redraw and the
        // signal are skipped.
        if (!self)
            co_return;
        self->_busy = false;
        self->setProblem(problem);
        self->follow();
        // With a problem the page stays open for another try; signedIn is sent only after a run
        // without one.
        if (!problem.isEmpty())
            co_return;
        Q_EMIT self->signedIn();
        if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Navigator::routeOf(self))
            nav->pop();
    }
};

DiscordSignUpPage::DiscordSignUpPage(quorvel::Account *account, quorvel::Me *me, Opener opener, QWidget *parent)
    : HandoverPage(account, QStringLiteral("Sign up with Discord"),
                   QStringLiteral("Sign in to Discord in your browser. Your new account starts with your Discord "
                                  "username, and your Discord account is linked to your profile."),
                   parent),
      _me(me), _opener(std::move(opener)) {
    setObjectName(QStringLiteral("sign-up-discord"));
    _col->addWidget(_digitsBox); // not used here
    _col->addWidget(_status);
    _col->addWidget(_problem);
    _go = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Continue with Discord")), lucide::externalLink, [this] {
        auto run = DiscordSignUpRun::link(QPointer<DiscordSignUpPage>(this));
        Q_UNUSED(run);
    });
    _go->setObjectName(QStringLiteral("sign-up-go"));
    _col->addWidget(_go);
    // Holds the second stage, hidden until follow() finds that Discord is linked.
    _makeBox = new QWidget;
    auto *mv = new QVBoxLayout(_makeBox);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(8);
    _username = field(QStringLiteral("Username"), QStringLiteral("sign-up-username"));
    mv->addWidget(_username);
    _password = field(QStringLiteral("Password"), QStringLiteral("sign-up-password"), true);
    mv->addWidget(_password);
    _make = new quorvel::PairButton(stelvane::words::t(QStringLiteral("Create your account")), lucide::userPlus, [this] {
        auto run = DiscordSignUpRun::make(QPointer<DiscordSignUpPage>(this));
        Q_UNUSED(run);
    });
    _make->setObjectName(QStringLiteral("sign-up-make"));
    mv->addWidget(_make);
    _makeBox->setVisible(false);
    _col->addWidget(_makeBox);
    _col->addStretch();
    // Brings the buttons, fields and status in line with the starting flags; needs the widgets
    // above to exist.
    follow();
}

void DiscordSignUpPage::showEvent(QShowEvent *e) {
    HandoverPage::showEvent(e);
    // Done once in the page's life, however often it is hidden and shown.
    if (_woken || !_me)
        return;
    _woken = true;
    // Runs after the show event has returned to the event loop. Passing this as context drops the
    // call if the page is destroyed first; _me is checked separately because it can go on its own.
    QTimer::singleShot(0, this, [this] {
        if (_me)
            _me->wake();
    });
}

void DiscordSignUpPage::follow() {
    _go->setVisible(!_linked);
    // One _busy flag serves both buttons, and _linked tells which is meant: busy before linking is
    // the wait for Discord, busy after it is the making of the account.
    _go->setBusy(_busy && !_linked, stelvane::words::t(QStringLiteral("Waiting for Discord…")));
    _makeBox->setVisible(_linked);
    _password->setVisible(!_made);
    _make->setBusy(_busy && _linked, stelvane::words::t(QStringLiteral("Creating your account…")));
    // The order decides the wording. _linked stays true once the account is made, so _made has to
    // be tested before it, or a failed claim would go on asking for a password that is no longer
    // needed.
    if (_busy && !_linked)
        setStatus(QStringLiteral("Sign in to Discord in your browser, then come back here."));
    else if (_made)
        setStatus(QStringLiteral("Your account is made. Choose the username it goes by."));
    else if (_linked && !_handle.isEmpty())
        setStatus(QStringLiteral("Linked to Discord as {handle}. Choose a password to finish."),
                  {{QStringLiteral("handle"), _handle}});
    else if (_linked)
        setStatus(QStringLiteral("Linked to Discord. Choose a username and a password to finish."));
    else
        setStatus({});
}

} // namespace stelvane::admin
