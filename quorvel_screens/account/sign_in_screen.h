#pragma once

// The least of the account screens that the console's welcome needs: the
// pairing button, the sign-in page (the account way and the phone way) and
// the sign-out question.

#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;

namespace quorvel {

class Account;

// A full-width button of the pairing screens; the secondary one is outlined.
class PairButton : public QWidget {
    Q_OBJECT
public:
    PairButton(const QString &label, stelvane::icons::LucideIcon icon, std::function<void()> action,
               bool secondary = false, QWidget *parent = nullptr);
    void click();
    // Busy: shows busyLabel, dimmed, and takes no click; it keeps the focus.
    void setBusy(bool busy, const QString &busyLabel = {});
    // What it says when not busy.
    void setLabel(const QString &label);
    bool busy() const { return _busy; }
    QString shownLabel() const { return _busy && !_busyLabel.isEmpty() ? _busyLabel : _label; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool _keyFocus = false;
    bool _busy = false;
    QString _busyLabel;
    QString _label;
    stelvane::icons::LucideIcon _icon;
    std::function<void()> _action;
    bool _secondary;
};

enum class SignInWay { account, phone };

// Signs in to an existing account: the username and the password, or on
// the phone way the username, the phone number and the code texted to it.
// Pops its page once the account is signed in.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    // account: the one signed in to; none: the page signs nothing in.
    SignInScreen(SignInWay way, Account *account, QWidget *parent = nullptr);
    SignInWay way() const { return _way; }
    QLineEdit *usernameField() const { return _user; }
    QLineEdit *passwordField() const { return _password; }
    // Runs the sign-in with what the fields hold.
    void submit();
    bool busy() const { return _busy; }
    QString problem() const;
    // The first field a submit would need that is empty, or none.
    QLineEdit *emptyField() const;

Q_SIGNALS:
    void signedIn();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    friend struct SignInRun;
    void setBusy(bool busy);
    void setProblem(const QString &sentence);
    SignInWay _way;
    QPointer<Account> _account;
    QLineEdit *_user;
    QLineEdit *_password = nullptr;
    QLineEdit *_number = nullptr;
    QLineEdit *_code = nullptr;
    QLabel *_problem;
    PairButton *_go;
    bool _busy = false;
    bool _codeSent = false;
};

// Asks whether to sign out (or to sign out and delete everything on this
// computer) and signs account out when the user says so.
void askSignOut(QWidget *context, Account *account);

} // namespace quorvel
