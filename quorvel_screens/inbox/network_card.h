#pragma once

// The inbox's pieces of a network plug-in's settings: the connection card
// with the network's state, and switching a signed-in network off after
// asking.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace quorvel {
class Inbox;
class InboxNetwork;
namespace conversation {
class ScrollMemory;
}
} // namespace quorvel

namespace quorvel::inbox_screens {

// "Coming soon", "Downloading…", "Not in this build", "Not signed in",
// "Signing in…", "Signed in" (" as <account>").
QString networkSummary(const InboxNetwork &network);
// The connection row's title by state.
QString connectionTitle(const InboxNetwork &network);

// The "Connection" section of one network. Where the network has a screen
// to sign in on, pressing its row asks openSection for the network's section;
// elsewhere (and when unavailable) the row opens nothing and offers no press.
// With the inbox, the card also follows its changes (a helper's download).
QWidget *networkPluginCard(InboxNetwork &network, std::function<void(QString sectionId)> openSection,
                           Inbox *inbox = nullptr);

// Asks before switching off a network that is ready or signing in, then
// forgets its chats' spots and turns it off; other networks go off at once.
QCoro::Task<void> turnOffNetwork(QWidget *context, QPointer<Inbox> inbox, QPointer<InboxNetwork> network,
                                 conversation::ScrollMemory *memory);

} // namespace quorvel::inbox_screens
