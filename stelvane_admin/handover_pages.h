#pragma once

// Signing a device in from one already signed in. The new device's page
// shows its sign-in code (as text and a QR code), then the six check digits,
// and signs in with the recovery words handed over. The signed-in device's
// page takes that code, shows the same digits and hands the words over once
// the user says they match. Signing up with Discord, and the page that
// shows the account's recovery words, have the same look.

#include "quorvel_messaging/account/handover.h"
#include "quorvel_messaging/net/net.h" // the room keeps a guarded pointer to it

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace quorvel {
class Account;
class AppLock;
class Me;
class PairButton;
namespace pairing {
class QrView;
}
} // namespace quorvel

namespace stelvane::admin {

class AdminText;

// What both pages share: the way back, the title and lead, the digits, a
// line of what happens and one of what went wrong.
class HandoverPage : public QWidget {
    Q_OBJECT
public:
    QString digits() const;
    QString status() const;
    QString problem() const;

protected:
    HandoverPage(quorvel::Account *account, const QString &title, const QString &lead, QWidget *parent);
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // The sentence is looked up in the word table, then any values are
    // filled into its {places}.
    void setStatus(const QString &sentence, const QList<std::pair<QString, QString>> &values = {});
    void setProblem(const QString &sentence, const QList<std::pair<QString, QString>> &values = {});
    void showDigits(std::optional<QString> digits);
    void leave();
    virtual void closeHandover() = 0;

    QPointer<quorvel::Account> _account;
    QVBoxLayout *_col;
    QWidget *_digitsBox;
    AdminText *_digits;
    AdminText *_status;
    AdminText *_problem;
};

// On the device that is not signed in.
class HandoverInPage : public HandoverPage {
    Q_OBJECT
public:
    explicit HandoverInPage(quorvel::Account *account, QWidget *parent = nullptr);
    ~HandoverInPage() override;
    quorvel::HandoverPhase phase() const;
    // The code shown; empty while none is.
    QString codeText() const;

Q_SIGNALS:
    void signedIn();

protected:
    void closeHandover() override;

private:
    friend struct HandoverInRun;
    void begin();
    void follow();
    QPointer<quorvel::HubHandoverRoom> _room;
    QPointer<quorvel::HandoverNewDevice> _handover;
    QWidget *_codeBox;
    QPointer<quorvel::pairing::QrView> _qr;
    QLineEdit *_code;
    quorvel::PairButton *_again;
    bool _signingIn = false;
};

// On the device signed in to the account.
class HandoverOutPage : public HandoverPage {
    Q_OBJECT
public:
    explicit HandoverOutPage(quorvel::Account *account, quorvel::AppLock *lock = nullptr, QWidget *parent = nullptr);
    ~HandoverOutPage() override;
    std::optional<quorvel::HandoverPhase> phase() const;
    QLineEdit *codeField() const { return _code; }
    // None when the account has no password of the user's yet.
    QLineEdit *passwordField() const { return _password; }
    // Starts the handover with the code typed.
    void go();
    // The user says the digits match, or that they don't.
    void yes();
    void no();

protected:
    void closeHandover() override;
    void showEvent(QShowEvent *e) override;

private:
    friend struct HandoverOutRun;
    void follow();
    QPointer<quorvel::HubHandoverRoom> _room;
    QPointer<quorvel::HandoverPhone> _handover;
    QLineEdit *_code;
    quorvel::PairButton *_go;
    QWidget *_answer;
    QPointer<quorvel::AppLock> _lock;
    QLineEdit *_password = nullptr;
    QLineEdit *_pin = nullptr;
    quorvel::PairButton *_yes;
    bool _busy = false;
};

// The account's recovery words, read after its password when it has one,
// shown in order until the page goes; every copy is wiped then.
class RecoveryWordsPage : public HandoverPage {
    Q_OBJECT
public:
    explicit RecoveryWordsPage(quorvel::Account *account, QWidget *parent = nullptr);
    ~RecoveryWordsPage() override;
    // None when the account has no password of the user's yet.
    QLineEdit *passwordField() const { return _password; }
    // The words in order while they show; empty otherwise.
    QStringList shownWords() const;
    // Reads the words (after the password typed, when there is one).
    void reveal();

protected:
    void closeHandover() override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    friend struct RecoveryWordsRun;
    void show(const QStringList &words);
    QLineEdit *_password = nullptr;
    quorvel::PairButton *_show = nullptr;
    QWidget *_grid;
    QList<AdminText *> _words;
    bool _asked = false;
    bool _busy = false;
};

// Signing up with a Discord account: the relay's sign-in page opens in the
// browser; once the relay has the handle, the account is made here with a
// password of the user's and the handle as its username.
class DiscordSignUpPage : public HandoverPage {
    Q_OBJECT
public:
    using Opener = std::function<QCoro::Task<bool>(QString)>;
    DiscordSignUpPage(quorvel::Account *account, quorvel::Me *me, Opener opener, QWidget *parent = nullptr);
    // The handle Discord gave; empty until then.
    QString handle() const { return _handle; }
    bool busy() const { return _busy; }
    quorvel::PairButton *goButton() const { return _go; }
    quorvel::PairButton *makeButton() const { return _make; }
    QLineEdit *usernameField() const { return _username; }
    QLineEdit *passwordField() const { return _password; }

Q_SIGNALS:
    void signedIn();

protected:
    void closeHandover() override {}
    // The profile is woken after the page's first frame, so the relay link
    // is up by the time Discord is asked.
    void showEvent(QShowEvent *e) override;

private:
    friend struct DiscordSignUpRun;
    void follow();
    QPointer<quorvel::Me> _me;
    Opener _opener;
    quorvel::PairButton *_go;
    QWidget *_makeBox;
    QLineEdit *_username;
    QLineEdit *_password;
    quorvel::PairButton *_make;
    QString _handle;
    bool _linked = false;
    bool _made = false;
    bool _busy = false;
    bool _woken = false;
};

} // namespace stelvane::admin
