#pragma once

// The client's services, made once by start-up in their order and handed
// on to whatever needs them: nothing reaches a service through the process.
// A test can make two, each on its own folder.

#include <QPointer>
#include <QString>

namespace quorvel {
class AppLock;
class AppSeen;
class AppState;
class Scheduled;
class Sms;
namespace wallet {
class Wallet;
}
} // namespace quorvel

namespace stelvane::admin {

struct ClientCore {
    // The data folder everything below keeps its files in.
    QString folder;
    // The phone link, answered by the standalone store on this folder.
    QPointer<quorvel::Sms> phone;
    // Whether the application is seen, and in front.
    QPointer<quorvel::AppSeen> seen;
    // The settings, loaded at start.
    QPointer<quorvel::AppState> state;
    // The scheduled messages, kept in the settings.
    QPointer<quorvel::Scheduled> scheduled;
    // The app lock, in the phone link's secrets.
    QPointer<quorvel::AppLock> lock;
    // The wallet, on the phone link's secrets; tied to the account once it starts.
    QPointer<quorvel::wallet::Wallet> wallet;
    // Each service follows here, in the order start-up makes them.
};

} // namespace stelvane::admin
