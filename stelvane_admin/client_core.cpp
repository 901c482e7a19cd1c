/*
 * Sets up and tears down the core that holds the client's services. The constructor fills in just
 * the lookup budget and the hosted screens; the other services held by unique_ptr stay null until
 * something makes them. The header only forward-declares most of these types, and unique_ptr needs
 * the full type to delete one, so a new service held that way needs its header included here. On
 * teardown the window and its host go first, then the fields in reverse order of declaration,
 * which makes the field order in the header part of the behaviour.
 */
#include "stelvane_admin/client_core.h"

// The services the core holds: it is made and destroyed here.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/desktop_music.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/sdk_spaces.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/assistant/claude_files.h"
#include "quorvel_messaging/assistant/claude_fixer.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_messaging/assistant/claude_rooms.h"
#include "quorvel_messaging/assistant/local_ai.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/captions.h"
#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_messaging/spaces/automod_assistant.h"
#include "quorvel_messaging/spaces/game_activities.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/world_map/world_map.h"

#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "stelvane_voice/sound/music_host.h"

namespace stelvane::admin {

ClientCore::ClientCore()
    : lookups(std::make_unique<quorvel::LookupBudget>()), screens(std::make_shared<HostedScreens>()) {}

// The choice is made anew on each call, so a platform set later counts from the next call on.
quorvel::FilePlatformHost ClientCore::filePlatform() const {
    // One of the three is enough to take the caller's platform whole; nothing is merged in from
    // the console's. With only run set, pickFiles and pickPictures come back empty.
    return platform.pickFiles || platform.pickPictures || platform.run ? platform : consoleFiles();
}

// The body runs while every field still exists, so alive() holds until the window and host are
// gone. _alive is declared last and so expires before the services are destroyed.
ClientCore::~ClientCore() {
    // A QPointer does not own its object and turns null once that is deleted, so a host never made
    // or already gone is skipped.
    if (client) {
        // The window is reached through the host, so it must go first.
        delete client->window();
        delete client.data();
    }
}

} // namespace stelvane::admin
