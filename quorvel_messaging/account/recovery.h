#pragma once

// Starting over: new recovery words, a new identity and a new password, and
// a move statement from the old identity to the new one.

#include "quorvel_messaging/account/account.h"

#include <QObject>

#include <optional>

namespace quorvel {

struct RecoveryProgress {
    bool done = false;
    bool switched = false;
    std::optional<QString> relay;
    int friendsTold = 0;
    std::optional<int> friendsOf;
    int circlesTold = 0;
    std::optional<int> circlesOf;
    bool computersForgotten = false;
    qint64 filesCopied = 0;
    std::optional<qint64> filesOf;
    bool filesDone = false;
    std::optional<QString> problem;
    qint64 at = 0;

    bool contested() const { return relay == QStringLiteral("contested") || relay == QStringLiteral("beaten"); }
    // Throws AccountError when a value has the wrong kind.
    static RecoveryProgress of(const stelvane::Json &record);
};

// What starting over needs outside the account model.
class AppRecoveryWorld {
public:
    explicit AppRecoveryWorld(Account &account) : _account(account) {}
    QCoro::Task<void> wipeIdentityKeys();

private:
    Account &_account;
};

class Recovery : public QObject {
    Q_OBJECT
public:
    explicit Recovery(Account &account, QObject *parent = nullptr);
    ~Recovery() override;

    std::optional<QString> whyNot() const;
    bool underway() const;
    std::optional<RecoveryProgress> progress() const;
    QCoro::Task<bool> begin(AccountDraft draft, QString password);
    QCoro::Task<void> dismiss();
    AppRecoveryWorld &world() { return _world; }
    const std::optional<stelvane::Json> &record() const { return _record; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> _switch();
    QCoro::Task<void> _keep();
    // The record's texts are wiped before it is let go.
    void _forgetRecord();

    Account &_account;
    AppRecoveryWorld _world;
    std::optional<stelvane::Json> _record;
};

} // namespace quorvel
