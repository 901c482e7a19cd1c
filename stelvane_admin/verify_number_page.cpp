/*
 * Verifies a phone number in two steps through quorvel::Me: the number goes out, then the code
 * that came back is checked. Both steps are coroutines in VerifyNumberRun, started by a button or
 * by Return through the page's thin methods. They share _busy, which keeps one request out at a
 * time, and _texted, which the first step sets and the second needs. The page may be destroyed
 * while a step waits, so the coroutines hold it by QPointer and test that again on resuming.
 */
#include "stelvane_admin/verify_number_page.h"

#include "stelvane_admin/admin_pieces.h"

#include "brisomar/src/components/start_side_line.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace stelvane::admin {

namespace lucide = stelvane::icons::lucide;

namespace {

// The placeholder is also the accessible name, so the field keeps a label for screen readers once
// typing hides it. It has no parent yet; the layout it is added to sees to that.
QLineEdit *numberPageField(const QString &placeholder, const QString &key) {
    auto *e = new brisomar::StartSideLine;
    e->setPlaceholderText(placeholder);
    e->setAccessibleName(placeholder);
    e->setObjectName(key);
    e->setMinimumHeight(36);
    return e;
}

} // namespace

// Static functions that are friends of the page: they reach its private fields through a QPointer,
// where a member coroutine would go on with a dangling this.
struct VerifyNumberRun {
    static QCoro::Task<void> text(QPointer<VerifyNumberPage> self) {
        // _busy is shared with check(), so Return in either field does nothing while a request is
        // out.
        if (!self || !self->_me || self->_busy)
            co_return;
        const QString number = self->_number->text().trimmed();
        self->setProblem({});
        if (number.isEmpty()) {
            self->setProblem(QStringLiteral("Type your phone number."));
            co_return;
        }
        // Set after the empty-number return, which would otherwise leave the page busy for good.
        self->_busy = true;
        self->_send->setBusy(true, QStringLiteral("Texting…"));
        // Stays without a value when textCode throws, which tells a failure from an answer that is
        // an empty string.
        std::optional<QString> texted;
        try {
            auto texting = self->_me->textCode(number);
            texted = co_await std::move(texting);
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        // Cleared before the failure return below, so the user can try again after an error.
        self->_busy = false;
        self->_send->setBusy(false);
        if (!texted)
            co_return;
        // check() sends this form of the number, not what the field holds by then. An empty answer
        // falls back to the trimmed input, so _texted is never empty once a text went out.
        self->_texted = texted->isEmpty() ? number : *texted;
        self->setStatus(QStringLiteral("A code went to {number}. Type it here."), {{QStringLiteral("number"), self->_texted}});
        // Once shown, the box survives a later text that fails; _texted then still holds the
        // earlier number, and its code can be checked.
        self->_codeBox->setVisible(true);
        self->_code->setFocus(Qt::OtherFocusReason);
    }

    static QCoro::Task<void> check(QPointer<VerifyNumberPage> self) {
        // An empty _texted means that no code was sent yet, so there is no number to check one
        // against.
        if (!self || !self->_me || self->_busy || self->_texted.isEmpty())
            co_return;
        const QString code = self->_code->text().trimmed();
        self->setProblem({});
        if (code.isEmpty()) {
            self->setProblem(QStringLiteral("Type the code that came by text."));
            co_return;
        }
        self->_busy = true;
        self->_check->setBusy(true, QStringLiteral("Checking…"));
        bool linked = false;
        try {
            auto trying = self->_me->tryCode(self->_texted, code);
            co_await std::move(trying);
            // Reached only when the await returns without throwing; that is the whole sign of
            // success.
            linked = true;
        } catch (const std::exception &e) {
            if (self)
                self->setProblem(stelvane::errorText(e));
        }
        if (!self)
            co_return;
        self->_busy = false;
        self->_check->setBusy(false);
        if (!linked)
            co_return;
        self->setStatus(QStringLiteral("{number} is your verified number now."), {{QStringLiteral("number"), self->_texted}});
        // Moved to the page first: hiding the field that has the focus would make Qt hand it to
        // some other widget.
        self->setFocus(Qt::OtherFocusReason);
        // The casts give the list one element type, as the pointers are of different classes.
        for (QWidget *w : {static_cast<QWidget *>(self->_number), static_cast<QWidget *>(self->_send), self->_codeBox})
            w->setVisible(false);
    }
};

VerifyNumberPage::VerifyNumberPage(quorvel::Me *me, QWidget *parent)
    : HandoverPage(nullptr, QStringLiteral("Verify your phone number"),
                   QStringLiteral("Your relay texts a code to the number. Verified, it links to your profile, so "
                                  "friends who have it can find you."),
                   parent),
      _me(me) {
    setObjectName(QStringLiteral("verify-number"));
    _number = numberPageField(QStringLiteral("Your phone number, with its country code"),
                              QStringLiteral("verify-number-number"));
    // Hints steer on-screen keyboards and check nothing, so text() still has to cope with whatever
    // was typed.
    _number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _col->addWidget(_number);
    connect(_number, &QLineEdit::returnPressed, this, &VerifyNumberPage::text);
    _send = new quorvel::PairButton(QStringLiteral("Text me a code"), lucide::smartphone, [this] { text(); });
    _send->setObjectName(QStringLiteral("verify-number-send"));
    _col->addWidget(_send);
    _col->addWidget(_status);
    _status->setVisible(false);
    // Field and button share one widget, so the whole second step is shown or hidden with one
    // call.
    _codeBox = new QWidget;
    auto *codeCol = new QVBoxLayout(_codeBox);
    codeCol->setContentsMargins(0, 0, 0, 0);
    codeCol->setSpacing(12);
    _code = numberPageField(QStringLiteral("The code"), QStringLiteral("verify-number-code"));
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    codeCol->addWidget(_code);
    connect(_code, &QLineEdit::returnPressed, this, &VerifyNumberPage::check);
    _check = new quorvel::PairButton(QStringLiteral("Check the code"), lucide::check, [this] { check(); });
    _check->setObjectName(QStringLiteral("verify-number-check"));
    codeCol->addWidget(_check);
    _codeBox->setVisible(false);
    _col->addWidget(_codeBox);
    _col->addWidget(_problem);
    _col->addStretch();
}

// The task is dropped on purpose of its design: a QCoro task starts at once and runs on without
// its handle.
void VerifyNumberPage::text() { VerifyNumberRun::text(QPointer<VerifyNumberPage>(this)); }

void VerifyNumberPage::check() { VerifyNumberRun::check(QPointer<VerifyNumberPage>(this)); }

// Clears the typed code alone; the number and _texted stay.
void VerifyNumberPage::closeHandover() { _code->clear(); }

} // namespace stelvane::admin
