#pragma once

// The start-up's steps, kept in files of their own beside admin_main.cpp:
// the services the screens stand on (admin_start_services.cpp) and the
// client's services and host (admin_start_client.cpp).

#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/voice/space/space_services.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_base/json.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {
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
QCoro::Task<void> shareOn(QPointer<quorvel::Sms> phone, QString subject, QString text);

// A path under a folder.
QString join(const QString &a, const char *b);

// The client's services made on the core, in the start-up's order.
void makeFolderSync(ClientCore &core, const QString &folder);
QCoro::Task<std::shared_ptr<quorvel::StandaloneCalls>> makePhoneLink(ClientCore &core, QPointer<QWidget> window,
                                                                     QString folder);
void makeTimed(ClientCore &core);
void makeNotes(ClientCore &core, std::shared_ptr<quorvel::StandaloneCalls> calls);
void makeWallet(ClientCore &core);
void makeVpn(ClientCore &core);
QCoro::Task<void> loadSdkSpaces(ClientCore &core, QString folder);
quorvel::settings_screens::SettingsServices settingsOf(ClientCore &core, quorvel::shell::Keys *keys,
                                                       quorvel::settings_screens::Words *words);
quorvel::plugins_screens::MarketplaceInputs marketplaceOf(ClientCore &core);
void contributeSections(quorvel::settings_screens::SettingsServices &settings, ClientCore &core,
                        const quorvel::plugins_screens::MarketplaceInputs &marketplace);
void countUsage(ClientCore &core);
ClientServices clientServicesOf(ClientCore &core, quorvel::effects::EffectSpriteCache *effectSprites);
void makeGroups(ClientCore &core);
quorvel::PeopleServices peopleOf(ClientCore &core, quorvel::Typing *typing);
void useCallPlugins(ClientHost &host, ClientCore &core);
quorvel::wallet_screens::WalletHomeServices walletHomeOf(ClientCore &core);
std::shared_ptr<quorvel::wallet_cards::ChatWallet> chatWalletOf(ClientCore &core,
                                                               const quorvel::wallet_screens::WalletHomeServices &home);
quorvel::blend_invite::BlendServices useBlends(ClientHost &host, ClientCore &core);
void useFiles(ClientHost &host, ClientCore &core);
void hostCircleSettings(ClientCore &core, const quorvel::blend_invite::BlendServices &blends);

} // namespace startup
} // namespace stelvane::admin
