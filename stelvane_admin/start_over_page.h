#pragma once

// Starting over with new keys, from the profile's devices: the reason when
// it can't be done here, the account password to unlock (the app lock's PIN
// while the account has no password of the user's), the new recovery words,
// a new password typed twice, and the start.

#include "stelvane_admin/handover_pages.h"

#include "quorvel_messaging/account/account.h"

#include <QPointer>

#include <optional>
#include <vector>

class QLineEdit;

namespace quorvel {
class AppLock;
class Recovery;
}

namespace stelvane::admin {

class StartOverPage : public HandoverPage {
    Q_OBJECT
public:
    StartOverPage(quorvel::Account *account, quorvel::Recovery *recovery, quorvel::AppLock *lock = nullptr,
                  QWidget *parent = nullptr);
    ~StartOverPage() override;
    // None when the account has no password of the user's yet, or when
    // starting over can't be done here.
    QLineEdit *passwordField() const { return _password; }
    QLineEdit *newPasswordField() const { return _newPassword; }
    QLineEdit *againField() const { return _again; }
    // The new words in order while they show; empty otherwise.
    QStringList shownWords() const;
    // Checks the account password (or the PIN), then shows the new words.
    void unlock();
    // Starts over with the words shown and the new password.
    void go();

protected:
    void closeHandover() override;

private:
    friend struct StartOverRun;
    void showDraft();
    QPointer<quorvel::Recovery> _recovery;
    QPointer<quorvel::AppLock> _lock;
    std::optional<quorvel::AccountDraft> _draft;
    QLineEdit *_password = nullptr;
    QLineEdit *_pin = nullptr;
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

// The devices signed in to the account, from the profile's devices: shown
// once the account password opens the keys (at once while the password was
// chosen for the user), each but this one with a way to remove it.
class AccountDevicesPage : public HandoverPage {
    Q_OBJECT
public:
    explicit AccountDevicesPage(quorvel::Account *account, QWidget *parent = nullptr);
    ~AccountDevicesPage() override;
    // None when the account has no password of the user's yet.
    QLineEdit *passwordField() const { return _password; }
    // The devices listed, in the directory's order; empty before they show.
    const std::vector<quorvel::AccountDevice> &listed() const { return _listed; }
    void unlock();
    void remove(const QString &id);

protected:
    void closeHandover() override;

private:
    friend struct AccountDevicesRun;
    void showDevices(std::vector<quorvel::AccountDevice> devices);
    QLineEdit *_password = nullptr;
    quorvel::PairButton *_unlock = nullptr;
    QWidget *_list = nullptr;
    std::optional<quorvel::AccountKeys> _keys;
    std::vector<quorvel::AccountDevice> _listed;
    bool _busy = false;
};

} // namespace stelvane::admin
