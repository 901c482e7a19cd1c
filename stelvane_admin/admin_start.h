#pragma once

// The start-up's steps, which adminMain (admin_main.cpp) calls in their
// order, each kept in the file of its area: admin_start_files.cpp,
// _net, _account, _plugins, _spaces, _calls, _chats, _wallet, and the
// client's window and host (admin_start_client.cpp). The services the
// screens stand on are made from the core in admin_start_services.cpp.

#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_base/json.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace quorvel {
class AppState;
class Net;
class QuintarBridgeApi;
class Sms;
class StandaloneCalls;
class Typing;
namespace effects {
class EffectSpriteCache;
}
namespace shell {
class Keys;
}
namespace settings_screens {
class Words;
}
namespace wallet_cards {
struct ChatWallet;
}
} // namespace quorvel

namespace stelvane::admin {

struct ClientCore;
class ClientHost;

namespace startup {

// The services the screens stand on, from the core's services.
std::function<QCoro::Task<void>(stelvane::Json)> reportSenderOf(ClientCore &core);
std::function<QCoro::Task<void>(QString, QStringList)> friendFilesOf(ClientCore &core);
quorvel::recordings::RecordingServices recordingServicesOf(ClientCore &core);
quorvel::hangout_screen::SpaceServices spaceServicesOf(ClientCore &core);
// The shell's side pane, where a space's threads open inside a wide shell.
quorvel::hangout_screen::SpaceServices::SidePane shellSidePane();
QCoro::Task<void> shareOn(QPointer<quorvel::Sms> phone, QString subject, QString text);

// What the services' start behind the window runs on. After each wait a
// step asks whether the core and these are still here; once they go,
// nothing more starts.
struct StartOn {
    std::weak_ptr<int> alive;
    QPointer<quorvel::AppState> state;
    QPointer<quorvel::Net> net;
    QPointer<quorvel::Sms> phone;

    bool here() const;
};
// Logs, under its topic, that a service did not start; the next starts all the same.
void logNotStarted(const char16_t *topic, const char *what, const std::exception &e);

// The data folder and the files (admin_start_files.cpp). A path under a folder.
QString join(const QString &a, const char *b);
void useDataFolder(ClientCore &core);
void makeFolderSync(ClientCore &core);
bool startFiles(ClientCore &core, const StartOn &on);

// The network and the way out (admin_start_net.cpp).
void makeNetwork(ClientCore &core);
QCoro::Task<void> useStoredWayOut(ClientCore &core);
void tellSetAsideRelay(QWidget *window, quorvel::AppState *state, quorvel::Net &net);
QCoro::Task<bool> startNetwork(ClientCore &core, StartOn on);
void startRelayChoice(ClientCore &core);

// The phone link and the account (admin_start_account.cpp).
QCoro::Task<std::shared_ptr<quorvel::StandaloneCalls>> makePhoneLink(ClientCore &core, QPointer<QWidget> window);
QCoro::Task<void> loadSettings(ClientCore &core);
QCoro::Task<void> startLock(ClientCore &core);
void makeGroups(ClientCore &core);
void countLookups(ClientCore &core);
bool startAccount(ClientCore &core, const StartOn &on);

// The chats (admin_start_chats.cpp).
void makeTimed(ClientCore &core);
void makeNotes(ClientCore &core, std::shared_ptr<quorvel::StandaloneCalls> calls);
void startClaudeChat(ClientCore &core);
void startInboxNetworks(ClientCore &core);

// The spaces and the circles (admin_start_spaces.cpp).
QCoro::Task<void> loadSdkSpaces(ClientCore &core);
void useCirclesInSpaces(ClientCore &core);
QCoro::Task<bool> startSpaces(ClientCore &core, StartOn on);
QCoro::Task<bool> startCircles(ClientCore &core, StartOn on);

// The wallet (admin_start_wallet.cpp); the Quintar bridge of the relay in use.
std::function<quorvel::QuintarBridgeApi()> bridgeOf(ClientCore &core);
void makeWallet(ClientCore &core);
void makeVpn(ClientCore &core);
void startWallet(ClientCore &core, const StartOn &on);

// The client's window and its host (admin_start_client.cpp).
quorvel::shell::Keys *loadedKeys(quorvel::AppState *state);
QCoro::Task<quorvel::settings_screens::Words *> followWords(ClientCore &core);
quorvel::settings_screens::SettingsServices settingsOf(ClientCore &core, quorvel::shell::Keys *keys,
                                                       quorvel::settings_screens::Words *words);
quorvel::plugins_screens::MarketplaceInputs marketplaceOf(ClientCore &core);
quorvel::plugins_screens::DeveloperInputs developerOf(ClientCore &core,
                                                      const quorvel::plugins_screens::MarketplaceInputs &marketplace);
void contributeSections(quorvel::settings_screens::SettingsServices &settings, ClientCore &core,
                        const quorvel::plugins_screens::MarketplaceInputs &marketplace);
void countUsage(ClientCore &core);
ClientServices clientServicesOf(ClientCore &core, quorvel::effects::EffectSpriteCache *effectSprites);
void makeClientHost(ClientCore &core, quorvel::settings_screens::SettingsServices settings,
                    const ClientServices &services, const quorvel::plugins_screens::MarketplaceInputs &marketplace);
void openConsole(QWidget *window, ClientCore &core, quorvel::settings_screens::Words *words);

} // namespace startup
} // namespace stelvane::admin
