#pragma once

// Inviting people who are not on the network yet: one text each through the
// phone link, then a sealed waiting invite per texted number left on the
// relay (or, on a computer paired with a phone, by the phone).

#include "stelvane_base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Me;
class Net;
class Sms;

struct TextInvitee {
    QString name;
    QString address;
    bool onApp = false; // texted, but no waiting invite is left for them
};

// What the invitation is for.
struct WaitingInvite {
    QString kind; // "circle" or "space"
    QString link;
    QString name;
    QString by;
    stelvane::Json toJson() const;
};

// The outside operations of a run, replaceable so a run can go without a
// phone or a relay.
struct TextInviteOps {
    std::function<QCoro::Task<void>(QStringList addresses, QString text)> sendText;
    std::function<QCoro::Task<stelvane::Json>(stelvane::Json request)> askRelay;
    std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> signer;
    std::function<QCoro::Task<std::optional<QString>>()> ownNumber;
    std::function<QCoro::Task<int>(QStringList numbers, WaitingInvite invite)> phoneLeaves;
    // The phone link is paired with a phone (not the phone's own, not standalone).
    std::function<bool()> paired;
    std::function<void(QString tag, QString line)> devLog;
};

class TextInvites {
public:
    static constexpr int kBatch = 25;

    explicit TextInvites(TextInviteOps ops) : _ops(std::make_shared<TextInviteOps>(std::move(ops))) {}
    // The standard operations on the phone link, the profile and the network.
    static TextInviteOps standardOps(Sms *phone, Me *me, Net *net);

    // The invitees it failed to text, in order. The leave run starts after
    // the last text and runs on as lastLeave.
    QCoro::Task<QList<TextInvitee>> send(QList<TextInvitee> invitees, WaitingInvite invite, QString text);
    // How many waiting invites the relay (or the phone) reports as left.
    QCoro::Task<int> leave(QList<TextInvitee> texted, WaitingInvite invite);

    // The last leave run; it holds its operations, not this object.
    std::optional<QCoro::Task<void>> lastLeave;

private:
    std::shared_ptr<TextInviteOps> _ops;
};

// A relay entry's tag: the invitation for this number.
QString inviteTag(const QString &number, const QString &link);

} // namespace quorvel
