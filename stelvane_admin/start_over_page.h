#pragma once

// Starting over with new keys, from the profile's devices: the reason when
// it can't be done here, the account password to unlock, the new recovery
// words, a new password typed twice, and the start.

#include "stelvane_admin/handover_pages.h"

#include "quorvel_messaging/account/account.h"

#include <QPointer>

#include <optional>

class QLineEdit;

namespace quorvel {
class Recovery;
}

namespace stelvane::admin {

class StartOverPage : public HandoverPage {
    Q_OBJECT
public:
    StartOverPage(quorvel::Account *account, quorvel::Recovery *recovery, QWidget *parent = nullptr);
    ~StartOverPage() override;
    // None when the account has no password of the user's yet, or when
    // starting over can't be done here.
    QLineEdit *passwordField() const { return _password; }
    QLineEdit *newPasswordField() const { return _newPassword; }
    QLineEdit *againField() const { return _again; }
    // The new words in order while they show; empty otherwise.
    QStringList shownWords() const;
    // Checks the account password, then shows the new words.
    void unlock();
    // Starts over with the words shown and the new password.
    void go();

protected:
    void closeHandover() override;

private:
    friend struct StartOverRun;
    void showDraft();
    QPointer<quorvel::Recovery> _recovery;
    std::optional<quorvel::AccountDraft> _draft;
    QLineEdit *_password = nullptr;
    quorvel::PairButton *_unlock = nullptr;
    QWidget *_fresh = nullptr;
    QWidget *_grid = nullptr;
    AdminText *_writeDown = nullptr;
    QList<AdminText *> _words;
    QLineEdit *_newPassword = nullptr;
    QLineEdit *_again = nullptr;
    quorvel::PairButton *_go = nullptr;
    bool _busy = false;
};

// Changing the account's password, from the profile's devices: the password
// now (none while the account's password was chosen for the user), the new
// one typed twice, and the backup sealed again with it.
class ChangePasswordPage : public HandoverPage {
    Q_OBJECT
public:
    explicit ChangePasswordPage(quorvel::Account *account, QWidget *parent = nullptr);
    ~ChangePasswordPage() override;
    // None when the account has no password of the user's yet.
    QLineEdit *nowField() const { return _now; }
    QLineEdit *newField() const { return _new; }
    QLineEdit *againField() const { return _again; }
    void go();

protected:
    void closeHandover() override;

private:
    friend struct ChangePasswordRun;
    QLineEdit *_now = nullptr;
    QLineEdit *_new = nullptr;
    QLineEdit *_again = nullptr;
    quorvel::PairButton *_go = nullptr;
    bool _busy = false;
};

} // namespace stelvane::admin
