#pragma once

// The people who can be invited: phone contacts and the contacts of the
// outside networks, joined per person, keeping those with a number.

#include "quorvel_messaging/inbox/people.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class Friends;
class Sms;

using ContactMaps = QList<QHash<QString, std::optional<QString>>>;

// Where the candidates come from; the app's defaults are the phone link's
// contact search, the friend port and the ready outside networks.
struct InviteSources {
    std::function<QCoro::Task<ContactMaps>(QString query)> search;
    std::function<bool(const QString &address)> isFriend;
    // Every ready outside network's contacts, in network order.
    std::function<QCoro::Task<QList<InboxContact>>()> networkContacts;

    // friends: the friends' port that says who is a friend; none: no one is.
    static InviteSources app(Sms &phone, Friends *friends);
};

// Fails only when the phone's contacts cannot be read.
QCoro::Task<QList<Someone>> appInviteContacts(InviteSources sources);
inline QCoro::Task<QList<Someone>> appInviteContacts(Sms &phone, Friends *friends) {
    return appInviteContacts(InviteSources::app(phone, friends));
}

// The invite sheet's list: the candidates, or none with the failed flag.
struct InviteCandidates {
    QList<Someone> people;
    bool failed = false;
};
QCoro::Task<InviteCandidates> loadInviteCandidates(InviteSources sources);
inline QCoro::Task<InviteCandidates> loadInviteCandidates(Sms &phone, Friends *friends) {
    return loadInviteCandidates(InviteSources::app(phone, friends));
}

} // namespace quorvel
