#pragma once

// The friend list's part of the app's start: its stored records are read
// before the network starts delivering, and once the network runs, the
// friend envelopes that arrive are handed to it.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel {

class Account;
class AppState;
class Buddies;
class Friends;
class FriendDevices;
class Groups;
class Net;
class Sms;
namespace devices {
class StrangerDevices;
}

// The record of friends' devices kept on a network; none before startFriends
// was given it with the settings.
FriendDevices *friendDevices(Net &net);
// The account's stranger devices and linked relays, on the same store.
devices::StrangerDevices *strangerDevices(Net &net);

// Before the network starts: settings, the network they send through, the
// stored list, the own identity; the friends' port, the friend list and the
// groups hear their envelopes, and the account's backup carries the list.
QCoro::Task<void> startFriends(AppState *state, Net &net, Groups &groups, Friends &friends, Buddies &buddies,
                               Account &account);
// After the network started: the intake of friend envelopes and the telling
// of friends before a move of the account's home; read marks from the
// other devices go to the phone link, and one that names a space goes to
// spaceReadThere. The groups start here.
void hookFriendsToNet(Sms &phone, Net &net, Groups &groups, Friends &friends, Buddies &buddies,
                      std::function<void(const QString &space, qint64 time)> spaceReadThere);

} // namespace quorvel
