#pragma once

// "Invite friends": the account's referral record as the relay keeps it,
// the user's own code, and the field for a friend's code.

#include "quorvel_screens/analytics/usage.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Me;
}

namespace quorvel::referral_page {

// The sentence for a claim's error code.
QString referralErrorWords(const QString &err);
// The invite text to paste into a message.
QString referralShareWords(const QString &code);
// A friend's state line; need is the record's days, 15 unless an integer.
QString friendWords(const stelvane::Json &entry, const stelvane::Json &record);
// The add-me link with "?ref=" and the code before its "#" part, or at
// its end when it has none.
QString referralLink(const QString &username, const QString &code, const std::optional<QString> &id,
                     const std::optional<QString> &relayHost);
// The rules, with the amounts as the relay sent them.
QString rulesWords(const stelvane::Json &record);

struct ReferralServices {
    std::function<QCoro::Task<stelvane::Json>()> read;
    std::function<QCoro::Task<stelvane::Json>(QString code)> claim;
    // Opens the settings of the user's own profile.
    std::function<void(QWidget *context)> openMe;
    static ReferralServices of(QPointer<Me> me);
};

class ReferralPage : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit ReferralPage(ReferralServices services, QWidget *parent = nullptr);
    QString usagePage() const override { return QStringLiteral("referral"); }

    QCoro::Task<void> load();
    QCoro::Task<void> claim();
    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    const std::optional<stelvane::Json> &record() const { return _record; }
    brisomar::BrisomarInput *codeField() const;
    const ReferralServices &services() const { return _s; }

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *claimSection();
    QWidget *friendsSection(const stelvane::Json &r);

    ReferralServices _s;
    std::optional<stelvane::Json> _record;
    std::optional<QString> _problem;
    bool _busy = false;
    bool _failed = false;
    QString _code;
    QPointer<brisomar::BrisomarInput> _field;
    QPointer<QWidget> _body;
    QVBoxLayout *_column = nullptr;
    bool _scheduled = false;
};

struct InviteCardServices {
    std::function<QCoro::Task<stelvane::Json>()> read;
    std::function<std::optional<QString>()> username;
    // This device's network id and the relay host links name.
    std::function<std::optional<QString>()> ownId;
    std::function<std::optional<QString>()> relayHost;
    std::function<void(QWidget *context)> openReferral;
    std::function<void(QWidget *context)> openMe;
};

// The contacts list's "Invite friends" card: the top reward, the code and
// the invite link to copy, and the way into the page. Nothing shows until
// the record is read, when rewards are off, or without a username.
class InviteCodeCard : public QWidget {
    Q_OBJECT
public:
    explicit InviteCodeCard(InviteCardServices services, QWidget *parent = nullptr);
    const std::optional<stelvane::Json> &record() const { return _record; }
    const InviteCardServices &services() const { return _s; }
    void rebuild();
    // "join" + "active" + "phone", each 50, 200 and 500 unless a number.
    static qint64 total(const stelvane::Json &record);

private:
    QCoro::Task<void> load();
    InviteCardServices _s;
    std::optional<stelvane::Json> _record;
    QPointer<QWidget> _body;
};

// The page in the app's page frame.
QWidget *referralPage(ReferralServices services);

} // namespace quorvel::referral_page
