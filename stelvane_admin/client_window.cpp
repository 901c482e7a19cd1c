/*
 * Builds the desktop client's main window and wires the services behind it to the screens it
 * shows. A ClientHost fills a set of screen factories in screens: its constructor sets up the
 * settings, circles and conversation list, and the use methods add people, blends, voice, files,
 * plug-ins and the wallet. Methods that add a named place wrap the earlier place function and pass
 * on names they don't know. Many factories reach back to the host when they run, through a guarded
 * pointer, and read shared state such as the circle services, friends and space services, so much
 * of what a later use method supplies still reaches them. open() then gives the factories to the
 * shell state and puts the shell in a window, or raises the window that is already there.
 */
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/settings/words.h"

#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/app_join.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/conversation_list/list_actions.h"
#include "quorvel_messaging/market/market_entry.h"
#include "quorvel_screens/conversation_list/voice_spaces.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/space_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/kit/window_title.h"
#include "quorvel_screens/friends/new_group_screen.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/friends/profile_head.h"
#include "quorvel_screens/friends/person_reach.h"
#include "quorvel_screens/circles/person_menu.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_mini.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_screens/calls/call_scope.h"
#include "stelvane_admin/mini_window.h"
#include "quorvel_screens/spaces/new_space_screen.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/space_settings_page.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/circle_relays_ui.h"
#include "quorvel_screens/conversation_list/circle_row.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/circles/new_circle_space.h"
#include "quorvel_screens/spaces/space_live_bar.h"
#include "quorvel_screens/spaces/space_screens.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/space_kit/space_kit.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/feedback/composer_tabs.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "stelvane_base/dev_log.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"

#include <QGuiApplication>
#include <QScrollArea>
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_view/navigator.h"

#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/linked_chats.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/person_block.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/inbox/held_page.h"
#include "quorvel_screens/inbox/inbox_list_network.h"

#include <QFileDialog>
#include <QLayout>
#include <QProcess>
#include <QUrl>

namespace stelvane::admin {

namespace {
// Carries just the state and the keys and leaves the other settings services at their defaults.
// The shorter ClientHost constructor goes through here, so a host built that way has no settings
// words to fall back on for its own services.
quorvel::settings_screens::SettingsServices plainServices(quorvel::AppState *state, quorvel::shell::Keys *keys) {
    quorvel::settings_screens::SettingsServices s;
    s.state = state;
    s.keys = keys;
    return s;
}

// The outside networks as the list reads them, and how their chats open.
struct ListInbox {
    // Guarded pointers: a network that is destroyed while a list still holds this copy reads as
    // null instead of dangling.
    QList<QPointer<quorvel::conversation_list::InboxNetwork>> networks;
    std::function<void(QWidget *, QString, QString)> open;
    // The decltype members take their signatures from the ConversationsServices fields that
    // listServices assigns them to, so a change to such a field reaches this struct without a
    // second edit. A member left empty stays an empty function in the list's services.
    decltype(quorvel::conversation_list::ConversationsServices::inboxRow) row;
    std::function<void(QWidget *, QString, QString, bool slid)> remove;
    decltype(quorvel::conversation_list::ConversationsServices::inboxMenu) menu;
    decltype(quorvel::conversation_list::ConversationsServices::foldTexts) foldTexts;
    decltype(quorvel::conversation_list::ConversationsServices::heldCount) heldCount;
    decltype(quorvel::conversation_list::ConversationsServices::openHeld) openHeld;
    decltype(quorvel::conversation_list::ConversationsServices::onHeldChanged) onHeldChanged;
};

// The linked chats fold the phone's texts they hold; the held chats are
// counted and opened from the list.
void linkedAndHeldInto(ListInbox &inbox, QPointer<quorvel::Inbox> in, QPointer<quorvel::HumanCheck> check,
                       const quorvel::inbox_screens::InboxScreenServices &chat) {
    // With no inbox the struct keeps its empty functions, so the list is given no folding and no
    // held chats.
    if (!in)
        return;
    // The cast yields null when the inbox has no network named "linked" or when that network is of
    // another type, and foldTexts then stays empty. The pointer is guarded and tested again at
    // each call, because the list may ask after the network is gone; it then gets an empty set and
    // folds nothing.
    if (QPointer<quorvel::MergedChats> linked = qobject_cast<quorvel::MergedChats *>(in->named(QStringLiteral("linked"))))
        inbox.foldTexts = [linked](const QList<quorvel::conversation_list::ListConversation> &list) {
            return linked ? quorvel::inbox_screens::foldedTextsOf(*linked, list) : QSet<qint64>();
        };
    // Folding is settled before this test on purpose of order: without a human check the three
    // held functions stay empty, while the folding set above still works.
    if (!check)
        return;
    // A held count needs both the check and the inbox, so the loss of either one gives 0 rather
    // than an old number.
    inbox.heldCount = [check, in] { return check && in ? quorvel::heldCount(check, *in) : 0; };
    inbox.openHeld = [check, in, chat](QWidget *context) { quorvel::inbox_screens::openHeld(context, check, in, chat); };
    // The held chats depend on two sources, so both signals run the same callback, and each source
    // is tested by itself so that the loss of one doesn't cost the other's updates. Both
    // connections have context as their receiver and end when it is destroyed, which is why the
    // callback may refer to it.
    inbox.onHeldChanged = [check, in](QObject *context, std::function<void()> changed) {
        if (check)
            QObject::connect(check, &stelvane::Notifier::changed, context, changed);
        if (in)
            QObject::connect(in, &quorvel::Inbox::changes, context, changed);
    };
}

} // namespace

// Copies the few people services the settings screen needs into its own deps and returns a factory
// that holds that copy. The PeopleServices reference is therefore not needed after this returns.
// useThreadScreen puts the factory in the thread services as the settings page, and each call
// makes a new screen.
std::function<QWidget *(qint64, QList<quorvel::Person>)> chatSettingsMaker(const quorvel::PeopleServices &people) {
    quorvel::chat_settings::ChatSettingsDeps deps;
    deps.phone = people.phone;
    deps.groups = people.groups;
    deps.buddies = people.buddies;
    deps.friends = people.friends;
    deps.settings = people.state;
    // The "Safety number" row opens the friend's safety sheet.
    deps.showSafety = [safety = people.safety()](QWidget *context, const quorvel::Buddy &record,
                                                 std::function<void()> changed) {
        // The changed callback is moved into the sheet's options, so the row that asked learns of
        // a change through the sheet and not from this function's return.
        quorvel::safety_number_ui::showFriendSafetyNumber(context, safety, record, {.onChanged = std::move(changed)});
    };
    return [deps](qint64 thread, QList<quorvel::Person> persons) -> QWidget * {
        return new quorvel::chat_settings::ChatSettingsScreen(deps, thread, std::move(persons));
    };
}

namespace {

// The paths of the files picked on this computer.
QCoro::Task<QStringList> pickedPaths(quorvel::FilePlatformHost host) {
    // The host is a by-value parameter, which keeps it in the coroutine's own frame while the
    // picker is open; a reference could outlive the caller. The paths come out in the order
    // picked, and an empty pick gives an empty list.
    auto picking = quorvel::FilePlatform::pick(std::move(host));
    const std::vector<quorvel::PickedFile> picked = co_await std::move(picking);
    QStringList paths;
    for (const quorvel::PickedFile &f : picked)
        paths << f.path;
    co_return paths;
}

// Shared by the conversation list and the archive. The list passes the app state, the archive
// doesn't, so there pluginSettings and updateState are null. With the default inbox the
// outside-network functions are empty. The result is a fresh value each time, and the callers add
// plates, actions, circles or invitations to it before they build the screen.
quorvel::conversation_list::ConversationsServices listServices(const ClientServices &c, const ListInbox &inbox = {},
                                                             quorvel::AppState *state = nullptr) {
    quorvel::conversation_list::ConversationsServices s;
    s.phone = c.phone;
    s.plugins = c.plugins;
    s.pluginSettings = state;
    s.snoozed = c.snoozed;
    s.summaries = c.summaries;
    s.showRecoveryWords = c.showRecoveryWords;
    s.analytics = c.analytics;
    s.networks = inbox.networks;
    s.openInboxChat = inbox.open;
    s.inboxRow = inbox.row;
    s.deleteInboxChat = inbox.remove;
    s.inboxMenu = inbox.menu;
    s.foldTexts = inbox.foldTexts;
    s.heldCount = inbox.heldCount;
    s.openHeld = inbox.openHeld;
    s.onHeldChanged = inbox.onHeldChanged;
    s.updates = c.updates;
    s.updateState = state;
    // The space functions are set just when there is a voice service, so the list can tell "no
    // spaces service" from "no spaces now". Each one tests the guarded pointer again, since it may
    // run long after this function returned.
    if (QPointer<quorvel::Voice> voice = c.voice) {
        s.spaces = [voice] {
            // The clock is read at every call, so whatever in the rows depends on time is worked
            // out for the moment of asking and not for when the list was built.
            return voice ? quorvel::conversation_list::listSpacesOf(*voice, stelvane::nowMs())
                         : QList<quorvel::conversation_list::ListSpace>();
        };
        s.onSpacesChanged = [voice](QObject *context, std::function<void()> changed) {
            if (voice)
                QObject::connect(voice, &quorvel::Voice::changed, context, std::move(changed));
        };
        s.readSpace = [voice](const quorvel::conversation_list::ListSpace &space) {
            if (!voice)
                return;
            // A list row carries a room and not the channel itself, so the channel is found by
            // comparing rooms. The loop goes on after a match: if two channels had the same room,
            // both would be marked read.
            for (const quorvel::VoiceChannel &c : voice->channels())
                if (c.room() == space.room)
                    voice->markRead(c);
        };
    }
    return s;
}

// The people an inbox network finds for a search text.
QCoro::Task<QList<quorvel::InboxContact>> peopleOnNetwork(QPointer<quorvel::Inbox> in, QString network, QString text) {
    // The parameters are taken by value so that they live in the coroutine's frame while the
    // search is waiting. An inbox that is gone and a network name it doesn't know both end in an
    // empty list, so the caller needs no error path for them.
    QPointer<quorvel::InboxNetwork> n = in ? in->named(network) : nullptr;
    if (!n)
        co_return QList<quorvel::InboxContact>();
    auto finding = n->searchPeople(std::move(text));
    co_return co_await std::move(finding);
}

// The new-message screen on the people services: the phone link's search and
// threads, the ready outside networks' people, the shell's conversation.
quorvel::conversation::ComposeServices composeServices(const quorvel::PeopleServices &people) {
    // Runs each time the place "new" is opened, so the inbox tested below is the one the people
    // services hold then. The inbox's own search is preferred; the contact lists are filtered here
    // just when there is no inbox.
    quorvel::conversation::ComposeServices s;
    s.phone = people.phone;
    s.searchContacts = people.searchContacts;
    s.threadFor = people.threadFor;
    s.readyNetworks = people.networks;
    s.networkMark = [](const quorvel::OutsideNetwork &network, double size) -> QWidget * {
        return new quorvel::inbox_screens::InboxMark(network.id, network.name, size, false);
    };
    // A network of the inbox finds its people itself (Slack asks its helper).
    if (QPointer<quorvel::Inbox> in = people.inbox)
        s.findPeople = [in](QString network, QString text) { return peopleOnNetwork(in, std::move(network), std::move(text)); };
    else if (auto contacts = people.networkContacts)
        s.findPeople = [contacts](QString network, QString text) -> QCoro::Task<QList<quorvel::InboxContact>> {
            // Filters the contacts by trimmed text: name and handle without regard to case, the
            // number as typed. " ann " becomes "ann" and finds "Joanna", since the text may stand
            // anywhere in the name. An empty text is contained in every name, so it gives back the
            // whole contact list.
            QList<quorvel::InboxContact> found;
            const QString t = text.trimmed();
            for (const quorvel::InboxContact &c : contacts(network))
                if (c.name.contains(t, Qt::CaseInsensitive) || c.handle.value_or(QString()).contains(t, Qt::CaseInsensitive) ||
                    c.number.value_or(QString()).contains(t))
                    found << c;
            co_return found;
        };
    // An outside network's person opens their chat there, as the contacts do.
    s.openOn = [with = people.reachOpeners()](QWidget *context, quorvel::InboxContact contact) {
        // QCoro starts a task at once and lets it run on after its Task object is dropped, so the
        // opening continues when this function returns. Q_UNUSED just keeps the compiler quiet
        // about a result nobody waits for.
        auto opening = quorvel::person_reach::openOn(context, with, std::move(contact));
        Q_UNUSED(opening);
    };
    // Works inside a shell only: without one the call returns and opens nothing. The shell wants
    // plain addresses, so the chosen people are reduced to theirs, in the same order, and the
    // draft is passed along as it came, present or not.
    s.openThread = [](QWidget *context, qint64 thread, QList<quorvel::Person> chosen, std::optional<QString> draft) {
        auto *shell = quorvel::shell::AppShell::maybeOf(context);
        if (!shell)
            return;
        QStringList addresses;
        for (const quorvel::Person &p : chosen)
            addresses << p.address;
        shell->openThread(thread, addresses, draft);
    };
    return s;
}

// A call that went out from a chat shows the shell's voice page.
void showsVoice(quorvel::ThreadScreen *screen) {
    // The function is stored on the screen itself but holds a guarded pointer to it, so it may be
    // kept or called late without touching a destroyed page. Outside a shell, or with the page
    // gone, it does nothing.
    screen->openVoice = [page = QPointer<QWidget>(screen)] {
        if (auto *shell = page ? quorvel::shell::AppShell::maybeOf(page) : nullptr)
            shell->go(QStringLiteral("voice"));
    };
}

// Turns a lost voice service into a UserError with a sentence for the user. As this is a
// coroutine, the throw doesn't reach the caller at the call but when the task is awaited, the same
// way a failure inside join does.
QCoro::Task<void> joinSpace(QPointer<quorvel::Voice> voice, quorvel::VoiceChannel space) {
    if (!voice)
        throw stelvane::UserError(QStringLiteral("The relay server isn't connected."));
    auto joining = voice->join(std::move(space), false);
    co_await std::move(joining);
}

// Declared ahead because circleServices calls it before its definition. The default for core
// stands here and must not be repeated at the definition, since C++ allows a default argument once
// in a scope.
void useCircleSettings(quorvel::circle_screen::CircleScreenServices &s, const ClientServices &c, QPointer<ClientHost> host,
                       quorvel::blend_invite::BlendServices blend,
                       std::function<void(QWidget *, const quorvel::Circle &)> invite,
                       const std::function<quorvel::circle_settings::CircleSettingsServices()> &core = {});

// The levels of the user's live call for the space kit's faces, following
// each call as it starts and ends.
std::function<quorvel::space_kit::CallLevels *()> liveCallLevels(QPointer<quorvel::Voice> voice, QObject *owner) {
    // One CallLevels object lives as long as the owner and is what the faces hold; behind it a
    // second object follows the call of the moment and is replaced as calls change. The faces
    // therefore keep one source across calls. The follower sits in a shared pointer because the
    // settle function is copied into the signal connection and both copies must see the same one.
    QPointer<quorvel::space_kit::CallLevels> live = new quorvel::space_kit::CallLevels(owner);
    auto follower = std::make_shared<QPointer<quorvel::space_design::CallLevels>>();
    const auto settle = [live, voice, follower] {
        if (!live)
            return;
        // The old follower goes first, so no levels of the last call arrive after the new ones are
        // set. Its guarded pointer becomes null on deletion, and deleting null does nothing, so
        // the first run and a run after a call has ended need no special case.
        delete follower->data();
        quorvel::VoiceSession *call = voice ? voice->liveCall() : nullptr;
        if (!call) {
            // With no call the levels are emptied, otherwise the faces would go on showing the
            // last ones heard.
            live->setLevels({});
            return;
        }
        auto *heard = new quorvel::space_design::CallLevels(call, nullptr, live);
        *follower = heard;
        QObject::connect(heard, &quorvel::space_design::CallLevels::changed, live,
                         [live, heard] { live->setLevels(heard->value()); });
        // The changed signal tells of later changes only, so the levels are copied once by hand as
        // soon as the follower exists.
        live->setLevels(heard->value());
    };
    if (voice)
        QObject::connect(voice, &quorvel::Voice::callChanged, live, settle);
    // Run once at once: a call may already be going when this is set up, and callChanged would
    // then not come until the next change.
    settle();
    // Returns null once the owner has been destroyed and taken the object with it, so the faces
    // have to ask each time instead of keeping the pointer.
    return [live] { return live.data(); };
}

// Called from the host's constructor, before people, blends or files are known. It fills what the
// client services alone can give; the use methods later write into the host's copy of this result.
// For things that come later, such as the space kit, the lambdas ask the host when they run.
quorvel::circle_screen::CircleScreenServices circleServices(const ClientServices &c, ClientHost *owner) {
    using quorvel::shell::AppShell;
    quorvel::circle_screen::CircleScreenServices s;
    s.circles = c.circles;
    s.voice = c.voice;
    s.openSeed = new quorvel::circle_screen::OpenSpaceSeed(owner);
    // The user's own song under the user's call, and its cover fetched from its address.
    s.music = new quorvel::circle_screen::MusicShown(c.addons.music, owner);
    s.covers = quorvel::withCovers({}).covers;
    // Inside the wide shell a circle's Members lists them beside the
    // circle; a narrow one has no room beside it, so the drawer opens.
    s.toggleMembers = AppShell::toggleMembersBeside;
    // The returned bool tells the caller who shows the page. On false nothing was done to it, and
    // the caller still has it to show in its own way; on true the shell has taken it. The key
    // becomes the object name before the page is shown, and place is what the shell records as
    // showing.
    s.showInShell = [](QWidget *context, QWidget *page, QString key, QString place) {
        auto *shell = AppShell::maybeOf(context);
        if (!shell)
            return false;
        page->setObjectName(key);
        shell->show(page, {.section = {}, .showing = place, .thread = {}});
        return true;
    };
    s.wide = [](const QWidget *context) { return AppShell::wideOf(context); };
    s.pillRoom = [](const QWidget *context) { return AppShell::pillRoom(context); };
    // True without a shell, because a circle page standing alone is on show by itself. In a shell
    // it is true only while a circle is open there.
    s.showsCircle = [](const QWidget *context) {
        auto *shell = AppShell::maybeOf(context);
        return !shell || shell->circleOpen();
    };
    // Gives nullopt both when there is no shell and when the shell shows something other than a
    // circle, so a caller can't tell the two apart here; showsCircle above can.
    s.shellCircle = [](const QWidget *context) -> std::optional<QString> {
        auto *shell = AppShell::maybeOf(context);
        return shell && shell->circleOpen() ? shell->openCircleSeed() : std::nullopt;
    };
    // The shell draws no member list beside the circle yet: the circle
    // menu's "Members" opens the members drawer.
    s.members.people.circles = c.circles;
    s.members.people.voice = c.voice;
    s.members.menu.circles = c.circles;
    // Made once and copied into both functions below, so the offers and the rows of a circle are
    // worked out from the same relay services.
    const auto relays = quorvel::circle_relays_ui::RelayRowsServices::of(c.circles, c.voice);
    s.members.relayOffers = [relays](const quorvel::Circle &circle) {
        return quorvel::circle_relays_ui::circleRelayOffers(relays, circle);
    };
    s.members.relayRows = [relays](const quorvel::Circle &circle) {
        return quorvel::circle_relays_ui::circleRelayRows(relays, circle);
    };
    // A circle's thread entry asks its space's chat to open the thread.
    s.askThread = [voice = QPointer<quorvel::Voice>(c.voice)](const QString &root, const QString &seed) {
        if (voice)
            voice->askThread(root, seed);
    };
    // The form's blend section wears a blended space's badge from the host's kit.
    s.newSpacePage = [circles = c.circles, host = QPointer<ClientHost>(owner)](const quorvel::Circle &circle,
                                                                              std::optional<QString> grouping) -> QWidget * {
        // The kit is read from the host when the page is made, not captured here: useBlends fills
        // it after this function has run, and a captured copy would stay empty for good. If the
        // host is gone, an empty kit stands in.
        return new quorvel::NewCircleSpaceScreen(circle, std::move(grouping), circles, nullptr,
                                                 host ? host->circleScreens().spaces : quorvel::space_kit::SpaceKit{});
    };
    s.arrangePage = [circles = c.circles, host = QPointer<ClientHost>(owner)](const QString &seed) -> QWidget * {
        // The arrange screen gets its own maker for new-space forms. It passes nullopt as the
        // grouping, whereas newSpacePage above takes one from its caller.
        auto *screen =
            new quorvel::ArrangeCircleSpacesScreen(seed, circles, [circles, host](const quorvel::Circle &circle) -> QWidget * {
                return new quorvel::NewCircleSpaceScreen(circle, std::nullopt, circles, nullptr,
                                                         host ? host->circleScreens().spaces : quorvel::space_kit::SpaceKit{});
            });
        if (host)
            screen->useKit(host->circleScreens().spaces); // a blended space's badge
        return screen;
    };
    if (QPointer<quorvel::Voice> voice = c.voice)
        s.join = [voice](quorvel::VoiceChannel space) { return joinSpace(voice, std::move(space)); };
    // Has to come last. useCircleSettings copies the members' people, the person menu and
    // arrangePage out of s, so these must be filled by now. The blend services and the invite are
    // still empty; the host calls it again when they arrive, and that call replaces the two
    // settings functions.
    useCircleSettings(s, c, owner, {}, {});
    return s;
}

// The circle's settings, full-window, and one space's settings page: a
// space's blend section on blend; invite opens the invite sheet from them
// (none: no "Invite people" there).
void useCircleSettings(quorvel::circle_screen::CircleScreenServices &s, const ClientServices &c, QPointer<ClientHost> host,
                       quorvel::blend_invite::BlendServices blend,
                       std::function<void(QWidget *, const quorvel::Circle &)> invite,
                       const std::function<quorvel::circle_settings::CircleSettingsServices()> &core) {
    // The core's part first (pictures, plug-ins, soundboard, wallet); the
    // client's own below.
    quorvel::circle_settings::CircleSettingsServices settings = core ? core() : quorvel::circle_settings::CircleSettingsServices{};
    // Written over whatever the core set, so the settings work on the same circles and voice as
    // the rest of the client. That holds for the fields assigned below as well, while core fields
    // not named here pass through untouched.
    settings.circles = c.circles;
    settings.voice = c.voice;
    // The people as the members drawer gathers them, with the files store
    // as it stands when asked (it is made behind the window).
    settings.people = [people = s.members.people, files = c.files](const quorvel::Circle &circle) {
        // A copy per call, because the files store is added to it. The people sources themselves
        // were captured when useCircleSettings ran, so a change to s.members.people afterwards
        // shows in the settings only after another run, which is why useBlends sets the user's own
        // entry first and calls this at its end.
        quorvel::CirclePeopleSources from = people;
        if (files)
            from.files = files();
        return quorvel::circlePeople(from, circle);
    };
    // A member's menu is headed as the members list's is: by a friend's own card.
    settings.personMenu = s.members.menu;
    // Only the host part of the address is kept, without scheme, port or path.
    settings.siteHost = QUrl(quorvel::siteOrigin()).host();
    settings.blend = std::move(blend);
    settings.invitePeople = std::move(invite);
    // The Spaces section's "New space" and "Arrange spaces" rows.
    settings.newSpace = [circles = c.circles, host](const QString &seed) -> QWidget * {
        // The circle is looked up by its seed when the row is tapped, as it may have been left or
        // removed since the settings opened. An unknown seed gives a null page.
        const quorvel::Circle *circle = circles ? circles->bySeed(seed) : nullptr;
        return circle ? new quorvel::NewCircleSpaceScreen(*circle, std::nullopt, circles, nullptr,
                                                          host ? host->circleScreens().spaces : quorvel::space_kit::SpaceKit{})
                      : nullptr;
    };
    settings.arrangeSpaces = s.arrangePage;
    // Leaving or deleting the circle the shell shows sends it to its messages;
    // the full-window settings stand beside the shell, so it is the window's.
    settings.shellShows = [host](const QWidget *, const QString &seed) {
        // The widget argument goes unused because the settings stand outside the shell, where a
        // search upward from them would not find it; the host knows its shell. The seeds are
        // compared so that leaving some other circle doesn't move the shell away from the one it
        // shows.
        const quorvel::shell::AppShellState *shell = host ? host->shell() : nullptr;
        return shell && shell->circleOpen() && shell->openCircleSeed() == seed;
    };
    settings.shellToMessages = [host](const QWidget *) {
        if (quorvel::shell::AppShellState *shell = host ? host->shell() : nullptr)
            shell->go(QStringLiteral("messages"));
    };
    // The finished settings are captured by value, so both functions keep working on this run's
    // settings. Calling useCircleSettings again assigns both anew, and pages opened from then on
    // get the newer ones.
    s.openSettings = [settings](QWidget *context, const quorvel::Circle &circle) {
        quorvel::circle_settings::openFull(context, settings, circle.seed);
    };
    s.spaceSettings = [settings](QWidget *context, const quorvel::Circle &circle, const QString &spaceId) {
        if (context)
            quorvel::kit::common::push(context, new quorvel::SpaceSettingsPage(circle.seed, spaceId, settings));
    };
}

// The invitations over the conversation list: circle invites, then blend
// offers; made anew only when the lists change.
void invitesInto(quorvel::conversation_list::ConversationsServices &s, QPointer<quorvel::Circles> circles,
                 QPointer<ClientHost> host) {
    // Without circles the three invitation functions stay unset on the list's services.
    if (!circles)
        return;
    namespace cic = quorvel::circle_invite_card;
    // The blends are asked for at each call and may be null, which counts as having no offers. The
    // rows, the tab's count and the change test all go through this one function and so agree on
    // which offers there are.
    const auto offersOf = [circles] {
        quorvel::CircleBlends *b = circles ? circles->blends() : nullptr;
        return b ? b->offers() : std::vector<quorvel::BlendOffer>();
    };
    // Makes new row widgets at each call. The services are put together from the guarded circles
    // pointer each time, and the blend offers are reached through the host when a row is tapped,
    // so invitations can be listed before useBlends has supplied the means to open an offer.
    s.invites = [circles, host, offersOf](bool circlesTab) -> QList<QWidget *> {
        if (!circles)
            return {};
        cic::InviteServices in;
        in.circles = circles;
        in.blends = circles->blends();
        in.showBlendOffer = [host](QWidget *context, const quorvel::BlendOffer &offer) {
            if (host && host->blendOffers())
                quorvel::blend_invite::showBlendOffer(context, *host->blendOffers(), offer);
        };
        in.openCircle = [host](QWidget *context, const quorvel::Circle &circle) {
            // In a shell, bringInto does the whole move. Elsewhere a circle screen is made on the
            // host's circle services and pushed, and land() is called after the push, when the
            // screen already has its place in the navigator.
            if (auto *shell = quorvel::shell::AppShell::maybeOf(context)) {
                shell->bringInto(circle.seed);
                return;
            }
            if (host && context) {
                auto *screen = new quorvel::CircleScreen(circle.seed, host->circleScreens());
                quorvel::kit::common::push(context, screen);
                screen->land();
            }
        };
        // On the circles tab the user's own circles follow the invitations.
        return cic::circleInviteRows(in, circles->invites(), offersOf(), circlesTab && !circles->circles().empty());
    };
    // Adds up three things: circles with at least one live space, circle invitations not put
    // aside, and blend offers not put aside. A circle counts once however many live spaces it has:
    // with one circle live in two spaces, two quiet circles, two invitations of which one is put
    // aside, and one offer, the count is 1 + 1 + 1 = 3.
    s.circlesTabCount = [circles, offersOf] {
        if (!circles)
            return 0;
        int n = 0;
        for (const quorvel::Circle &c : circles->circles())
            n += circles->liveSpaces(c).empty() ? 0 : 1;
        for (const quorvel::CircleInvite &i : circles->invites())
            n += i.later ? 0 : 1;
        for (const quorvel::BlendOffer &o : offersOf())
            n += o.later ? 0 : 1;
        return n;
    };
    s.onInvitesChanged = [circles, offersOf](QObject *context, std::function<void()> changed) {
        // What the entries show: who, which, and whether put aside.
        const auto shownOf = [circles, offersOf] {
            // Describes the entries as one string each, with "later" in the second field for those
            // put aside. Comparing these lists catches an added, removed, renamed or reordered
            // entry. A new field that the rows show must be added here too, or a change to it
            // would not redraw them.
            QStringList out;
            if (!circles)
                return out;
            for (const quorvel::CircleInvite &i : circles->invites())
                out << QStringList{i.circle.seed, i.later ? QStringLiteral("later") : QString(), i.circle.manifest.name, i.from}.join(u'|');
            for (const quorvel::BlendOffer &o : offersOf())
                out << QStringList{o.invite.key, o.later ? QStringLiteral("later") : QString(), o.f}.join(u'|');
            return out;
        };
        // Shared by the two connections below: both signals compare with and update the same list,
        // so a change reported by circles and blends one after the other redraws the rows once.
        auto shown = std::make_shared<QStringList>(shownOf());
        // The new list is stored before the callback runs. If the callback sets off another
        // signal, the check then compares with the current entries and stops, instead of calling
        // back again for the same change.
        const auto check = [shown, shownOf, changed] {
            QStringList now = shownOf();
            if (now == *shown)
                return;
            *shown = std::move(now);
            changed();
        };
        // The context is the receiver, so the connections end with the list that asked. The blends
        // are connected only if they exist at this moment.
        QObject::connect(circles, &quorvel::Circles::changed, context, check);
        if (quorvel::CircleBlends *b = circles->blends())
            QObject::connect(b, &quorvel::CircleBlends::changed, context, check);
    };
}

// A blend link in a conversation opens its offer over the page it is in.
QCoro::Task<bool> openBlendLink(std::shared_ptr<const quorvel::blend_invite::BlendOfferServices> offers,
                                std::shared_ptr<QPointer<QWidget>> page, QString link) {
    // The page arrives in a shared holder because the link function is made before the screen it
    // belongs to; the thread factory fills the holder afterwards. The tests run left to right, so
    // no offers or no page gives false without trying the link.
    const QPointer<QWidget> at = *page;
    co_return offers && at && quorvel::blend_invite::openBlendInvite(at, *offers, link);
}

// A link in a conversation the app takes itself: a blend invite opens its
// offer over the page; a circle's join link or invite-word link goes to the
// app's join entry, which brings the shell into the circle. Any other link
// is the system's.
QCoro::Task<bool> openInAppLink(std::shared_ptr<const quorvel::blend_invite::BlendOfferServices> offers,
                                std::shared_ptr<QPointer<QWidget>> page, QPointer<quorvel::shell::AppShellState> shell,
                                QString link) {
    // The answer says whether the app has dealt with the link. Blend invites are tried first, and
    // only a link they don't take goes on to the join entry. The offers may be null when just the
    // shell is known, and this part is then skipped.
    if (offers) {
        auto blending = openBlendLink(offers, page, link);
        if (co_await std::move(blending))
            co_return true;
    }
    // Tested before anything is sent to the join entry, so an ordinary web link goes back at once
    // with false and no join is tried with it.
    if (!shell || (!quorvel::Circles::linkIn(link) && !quorvel::inviteWordIn(link)))
        co_return false;
    // Read before the wait and held as a guarded pointer, because the conversation may be closed
    // while the join runs. The messages below are then left out, but the result is still returned.
    const QPointer<QWidget> at = *page;
    try {
        auto joining = shell->joinByLink(link);
        const quorvel::JoinFound found = co_await std::move(joining);
        // An unknown word is still the app's own link: the user gets a message and the result is
        // true, since the kind is not nothing. Only nothing gives false. A UserError also ends in
        // true, so a failed join isn't handed on as if the link belonged to someone else.
        if (found.kind == quorvel::JoinFound::Kind::unknownWord && at)
            quorvel::kit::common::toast(at, stelvane::words::t(QStringLiteral("No circle goes by that word.")));
        co_return found.kind != quorvel::JoinFound::Kind::nothing;
    } catch (const stelvane::UserError &e) {
        if (at)
            quorvel::kit::common::toast(at, QStringLiteral("Couldn't join: ") + e.sentence());
    }
    co_return true;
}

// A link or word at the new circle form's foot joins through the app's
// entry, which brings the window into the circle; the form goes.
QCoro::Task<quorvel::JoinFound> joinFromTheForm(QPointer<quorvel::Circles> circles, QWidget *context, QString text) {
    // Without a shell the text is joined straight through the circles and no window is moved. With
    // one, the shell's own entry does it, so that the window also goes into the circle.
    QPointer<quorvel::shell::AppShellState> shell = quorvel::shell::AppShell::maybeOf(context);
    if (!shell) {
        auto joining = quorvel::joinByText(circles.data(), std::move(text));
        co_return co_await std::move(joining);
    }
    auto joining = shell->joinByLink(std::move(text));
    const quorvel::JoinFound found = co_await std::move(joining);
    // The form closes only when a circle was really found. Any other result leaves it open and is
    // returned to whoever called. The shell is tested again because it may have gone during the
    // wait.
    if (found.kind == quorvel::JoinFound::Kind::circle && shell)
        shell->close();
    co_return found;
}
} // namespace

// The file access of a desktop: Qt's file dialogs for picking and a separate process for running.
// The outside chats and the friend chats' "Files" both use it.
quorvel::FilePlatformHost consoleFiles() {
    quorvel::FilePlatformHost host;
    host.pickFiles = [](int most) -> QCoro::Task<std::optional<QStringList>> {
        // The static dialog blocks until it is closed, so the coroutine has nothing to wait for. A
        // cancelled dialog gives an empty list and not nullopt, so a caller has to test for empty.
        // The limit is applied after picking: with most at 3 and five files chosen, the first
        // three are kept.
        QStringList picked = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Add files"));
        co_return picked.mid(0, most);
    };
    host.pickPictures = [](int most) -> QCoro::Task<QStringList> {
        QStringList picked = QFileDialog::getOpenFileNames(
            nullptr, QStringLiteral("Add pictures"), QString(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
        co_return picked.mid(0, most);
    };
    host.run = [](QString program, QStringList arguments) -> QCoro::Task<void> {
        // A detached process runs on by itself, even after the client has quit. The task is
        // finished as soon as the start was attempted and doesn't wait for the program to end.
        QProcess::startDetached(program, arguments);
        co_return;
    };
    return host;
}

ClientHost::ClientHost(quorvel::AppState *state, quorvel::shell::Keys *keys, QObject *parent, ClientServices services)
    : ClientHost(plainServices(state, keys), parent, services) {}

// Keeps its own copy of the services, so changes the caller makes to its struct afterwards don't
// reach the host. The order in the body matters: the circle services are made before the factories
// that use them, and the place function is wrapped only after the settings screens are set.
ClientHost::ClientHost(quorvel::settings_screens::SettingsServices settings, QObject *parent, ClientServices services)
    : QObject(parent), _state(settings.state), _keys(settings.keys), _services(services),
      _settings(new quorvel::settings_screens::SettingsHub(settings, this)) {
    // The window lays out in the settings' words' direction.
    if (!_services.words)
        _services.words = settings.words;
    // The settings list on the list side and a section in the pane.
    screens.settingsList = quorvel::settings_screens::SettingsScreensFactory::list(_settings);
    screens.settingsSection = quorvel::settings_screens::SettingsScreensFactory::section(_settings);
    screens.circles = services.circles;
    screens.circleFace = [](const quorvel::Circle &circle, int size) -> QWidget * {
        return quorvel::CircleFace::of(circle, size, false);
    };
    // A circle opened in the shell shows its circle screen.
    if (services.circles) {
        // Assigned before the factories below, which read this member through the host each time
        // they run. Pages opened after a later use method therefore get what that method added,
        // without the factories being made again.
        _circleScreens = circleServices(services, this);
        // A friend's own card heads the person menu; anyone else gets the least card.
        _circleScreens.members.menu.showProfile = [self = QPointer<ClientHost>(this)](
                                                      QWidget *context, const quorvel::new_circle::ProfileSubject &subject,
                                                      QList<quorvel::kit::Choice> more) {
            // The friend list is empty until usePeople has run, so up to then everybody gets the
            // plain card. Afterwards the person's address is looked up as a friend's id, and the
            // record must also answer to "yes": a record in any other state counts as not a friend
            // here.
            QPointer<quorvel::Buddies> buddies = self ? self->_buddies : nullptr;
            const auto buddy = buddies ? buddies->byId(subject.address) : std::nullopt;
            if (buddy && buddy->is("yes")) {
                quorvel::showProfileSheet(context, buddies, *buddy, std::move(more));
                return;
            }
            quorvel::kit::ChoicesOptions o;
            o.header = quorvel::new_circle::personCardHead(subject);
            quorvel::kit::common::showChoices(context, std::move(more), o);
        };
        // A member brought into a circle lands in its welcome space.
        screens.landIn = [](QWidget *page) {
            // The shell passes whatever page it has; the cast leaves pages that aren't circle
            // screens alone.
            if (auto *screen = qobject_cast<quorvel::CircleScreen *>(page))
                screen->land();
        };
        screens.circle = [self = QPointer<ClientHost>(this)](QString seed) -> QWidget * {
            if (!self)
                return nullptr;
            // A copy is taken so that the files store can be added for this one opening without
            // writing it into the host's shared services.
            quorvel::circle_screen::CircleScreenServices s = self->_circleScreens;
            if (self->_services.files)
                s.files = self->_services.files(); // made behind the window: read at each opening
            s.members.people.files = s.files; // who added files, among the people
            return new quorvel::CircleScreen(std::move(seed), std::move(s));
        };
        // Its Members beside it: the list of the circle's people.
        screens.circleMembers = [self = QPointer<ClientHost>(this)](QString seed, std::function<void()> close) -> QWidget * {
            if (!self)
                return nullptr;
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            // Again a copy for this one list, with the files store as it is now. The list widget
            // is given to the scroll area and the scroll area to the aside, so the caller has a
            // single widget to hold. A seed the circles don't know still gives a list, with an
            // empty name in the header.
            quorvel::members_drawer::CircleMembersServices members = self->_circleScreens.members;
            if (self->_services.files)
                members.people.files = self->_services.files();
            scroll->setWidget(new quorvel::CircleMembersList(seed, members));
            const quorvel::Circle *circle = self->_services.circles ? self->_services.circles->bySeed(seed) : nullptr;
            auto *aside = new quorvel::conversation::ThreadAside(
                {QStringLiteral("Members"), &stelvane::icons::lucide::users, QStringLiteral("Close the members")},
                circle ? circle->manifest.name : QString(), std::move(close), scroll);
            // The seed in the object name sets apart the member lists of different circles.
            aside->setObjectName(QStringLiteral("circle-members-") + seed);
            return aside;
        };
        // The new-circle form under its place; made, the circle opens.
        auto before = screens.place;
        // Wraps the place function set so far. The name "new-circle" is answered here; any other
        // name goes to the earlier function, and a null page means that nobody knew it. The later
        // wrappers for people, voice, files and the wallet work in the same way.
        screens.place = [circles = services.circles, phone = QPointer<quorvel::Sms>(services.phone),
                         files = services.files, before, self = QPointer<ClientHost>(this)](QString place) -> QWidget * {
            if (place == QLatin1String("new-circle")) {
                quorvel::NewCircleServices n;
                n.circles = circles;
                // The friends to bring: the friend list the people screens were given.
                if (self)
                    n.buddies = self->_buddies;
                n.pictures = quorvel::circle_picture::PictureOps::of(phone, files ? files() : nullptr, circles);
                n.join = [circles](QWidget *context, QString text) { return joinFromTheForm(circles, context, std::move(text)); };
                // In a shell the form is closed before the circle opens, so the close falls on the
                // form and not on the new circle's page. Without a shell the form is simply popped
                // from its navigator.
                n.opened = [](QWidget *context, const quorvel::Circle &circle) {
                    if (auto *shell = quorvel::shell::AppShell::maybeOf(context)) {
                        shell->close();
                        shell->openCircle(circle.seed);
                        return;
                    }
                    if (auto *nav = stelvane::view::Navigator::of(context))
                        nav->maybePop();
                };
                return new quorvel::NewCircleScreen(std::move(n));
            }
            return before ? before(place) : nullptr;
        };
    }
    // The conversation list fills the messages and archive places.
    useConversationList(services);
    // The seed exists only when the circle services were made above, so a client without circles
    // leaves openSpaceSeed unset. Page code writes the seed through the same object this function
    // reads.
    if (QPointer<quorvel::circle_screen::OpenSpaceSeed> seed = _circleScreens.openSeed)
        screens.openSpaceSeed = [seed]() -> std::optional<QString> { return seed ? seed->value() : std::nullopt; };
}

QString ClientHost::plateOf(const QString &address) const {
    // No friend list and an address that belongs to no friend both give an empty string, so
    // callers need a single test for "no plate".
    if (!_buddies)
        return {};
    const std::optional<quorvel::Buddy> b = _buddies->byAddress(address);
    return b ? b->cosmetics.of(quorvel::CosmeticKind::nameplate) : QString();
}

void ClientHost::platesInto(quorvel::conversation_list::ConversationsServices &s) {
    // Reading a plate goes through the host at every call. The change signal is different: it is
    // connected when the list asks, so a list set up before usePeople gets no notice from friends
    // that are supplied later.
    QPointer<ClientHost> self(this);
    s.plateOf = [self](const QString &address) { return self ? self->plateOf(address) : QString(); };
    s.onPlatesChanged = [self](QObject *context, std::function<void()> changed) {
        if (self && self->_buddies)
            QObject::connect(self->_buddies, &quorvel::Buddies::changed, context, std::move(changed));
    };
}

// The voice channel a list's space row stands for, when the service knows it.
static std::optional<quorvel::VoiceChannel> channelOf(QPointer<quorvel::Voice> voice,
                                                      const quorvel::conversation_list::ListSpace &space) {
    // Returns the channel as a copy, so the caller may keep it across a wait or a menu. The first
    // channel with the row's room wins, and nullopt means the service no longer knows the space,
    // in which case the row's actions do nothing.
    if (voice)
        for (const quorvel::VoiceChannel &c : voice->channels())
            if (c.room() == space.room)
                return c;
    return std::nullopt;
}

// A space's row opens the space: the call's own page while the call is in
// it (outside the shell), a files space's page, the space's page while the
// call is elsewhere, else the space's call once joined.
QCoro::Task<void> openListSpace(QPointer<QWidget> context, QPointer<quorvel::Voice> voice,
                                quorvel::circle_screen::CircleScreenServices circles,
                                quorvel::hangout_screen::SpaceServices spaces, quorvel::VoiceChannel space) {
    using quorvel::shell::AppShell;
    // Asked afresh on every use, because the answer can change while the join below is waiting.
    // Capturing by reference is sound here: the parameters of a coroutine live in its frame until
    // it ends.
    const auto callHere = [&] { return voice && voice->liveCall() && voice->liveCall()->channel.room() == space.room(); };
    // Gathers the call's services at the page the user is on, including a recorder if one is in
    // scope there, and takes pictures and chat from the space services so the call page draws them
    // as the space pages do. Its result tells whether the page was opened; on false the steps
    // below go on.
    const auto callPage = [&] {
        const auto *recording = stelvane::view::Scope<quorvel::recordings::RecordingServices>::peek(context);
        quorvel::SpaceCallServices services =
            quorvel::space_design::callServicesAt(context, voice, recording ? recording->recorder.data() : nullptr);
        services.looks.pictures = spaces.pictures;
        services.chat = quorvel::hangout_screen::callChatOf(spaces);
        return quorvel::space_design::openSpaceCall(context, std::move(services));
    };
    // If the call is in this space and its page could be opened, the work is done. If callPage
    // says no, the row goes on: a files space shows its files, and another kind skips the next
    // test, because the call is here, and reaches the join and the voice place.
    if (!context || !voice || (callHere() && callPage()))
        co_return;
    if (space.kind.id() == quorvel::SpaceKind::Files) {
        QWidget *page = quorvel::circle_screen::circleSpacePage(circles, space, QStringLiteral("files-space-") + space.seed);
        if (auto *shell = AppShell::maybeOf(context))
            shell->show(page, {.section = {}, .showing = QStringLiteral("files:") + space.seed, .thread = {}});
        else
            quorvel::kit::common::push(context, page);
        co_return;
    }
    // A space outside a group, while the call is elsewhere, is only looked at: no join happens, so
    // a tap doesn't end or move the running call. The shell's voice place is told which space to
    // view before it is shown, so that it comes up on the right one.
    if (!space.group && !callHere()) {
        if (auto *shell = AppShell::maybeOf(context)) {
            voice->view(space);
            shell->go(QStringLiteral("voice"));
        } else {
            quorvel::kit::common::push(context, quorvel::space_kit::hangoutScreenOf(circles.spaces, space));
        }
        co_return;
    }
    // The message is collected first and shown after the try, so that one test of the page below
    // covers both the failed and the successful join.
    QString failure;
    try {
        co_await voice->join(space, false);
    } catch (const stelvane::UserError &e) {
        failure = e.sentence();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!context)
        co_return;
    if (!failure.isEmpty()) {
        quorvel::kit::common::toast(context, QStringLiteral("Couldn't join: ") + failure, std::nullopt,
                                    brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // The join may have gone through while the call has since ended or moved to another space.
    // Going to the voice place would then show the wrong thing, so it stops here without a
    // message.
    if (!callHere())
        co_return;
    if (auto *shell = AppShell::maybeOf(context))
        shell->go(QStringLiteral("voice"));
    else
        callPage();
}

void ClientHost::listActionsInto(quorvel::conversation_list::ConversationsServices &s) {
    QPointer<ClientHost> self(this);
    // Looks the function up in screens when asked instead of copying it now, since useFiles sets
    // it at some later time. Until then the answer is false.
    s.myFilesHere = [self] { return self && self->screens.myFilesHere && self->screens.myFilesHere(); };
    QPointer<quorvel::Inbox> in = _services.inbox;
    QPointer<quorvel::Voice> voice = _services.voice;
    if (in) {
        s.inboxBlocks = [in](const QString &network) {
            const quorvel::InboxNetwork *n = in ? in->named(network) : nullptr;
            return n && n->canBlock();
        };
        // _listPeople is set by usePeople; before that the block entry does nothing. The dropped
        // task runs on by itself.
        s.blockInbox = [self](QWidget *context, const quorvel::conversation_list::InboxChat &chat) {
            if (!self || !self->_listPeople)
                return;
            auto t = quorvel::person_block::showPersonBlock(context, *self->_listPeople, {chat.network, chat.id, chat.title});
            Q_UNUSED(t);
        };
        // The networks live as long as the inbox, which outlives every window.
        // The drawer picks a new group picture through the phone link.
        s.inboxGroup = [in, phone = QPointer<quorvel::Sms>(_services.phone)](QWidget *context, QString network,
                                                                            QString chat) {
            // The drawer wants a shared pointer, but the inbox owns the network. The empty deleter
            // gives the drawer its pointer without a share in the ownership, so closing the drawer
            // doesn't delete the network.
            quorvel::InboxNetwork *n = in ? in->named(network) : nullptr;
            if (n)
                quorvel::group_drawer::showGroupDrawer(context, std::shared_ptr<quorvel::InboxNetwork>(n, [](auto *) {}),
                                                       chat, phone);
        };
        s.sameAs = [in](QWidget *context, QString key, QString title) -> std::optional<quorvel::kit::Choice> {
            // With no merged chats in the inbox there is nothing to combine with, and nullopt
            // leaves the choice out of the menu.
            if (!quorvel::inbox_screens::mergedOf(in))
                return std::nullopt;
            quorvel::inbox_screens::LinkedChatsDeps deps;
            deps.inbox = in;
            return quorvel::inbox_screens::combineChoice(context, deps, std::move(key), std::move(title));
        };
    }
    if (voice) {
        // The row is turned back into its channel when the action runs, not when the list is
        // built, so a space that has gone since then is passed over.
        s.archiveSpace = [voice](const quorvel::conversation_list::ListSpace &space, bool on) {
            if (const auto c = channelOf(voice, space); c && voice)
                voice->archive(*c, on);
        };
        // Both this and leaving go through a confirmation, which needs the space services that
        // useBlends stores. Without them nothing is asked and nothing is deleted.
        s.deleteSpace = [self, voice](QWidget *context, const quorvel::conversation_list::ListSpace &space) {
            if (const auto c = channelOf(voice, space); c && self && self->_listSpaces)
                quorvel::hangout_screen::confirmDeleteHangout(context, *self->_listSpaces, *c);
        };
        s.leaveSpace = [self, voice](QWidget *context, const quorvel::conversation_list::ListSpace &space) {
            if (const auto c = channelOf(voice, space); c && self && self->_listSpaces)
                quorvel::hangout_screen::confirmLeaveHangout(context, *self->_listSpaces, *c);
        };
        s.openSpace = [self, voice](QWidget *context, const quorvel::conversation_list::ListSpace &space) {
            if (const auto c = channelOf(voice, space); c && self) {
                // Opening still works before useBlends, with default space services in place of
                // the missing ones. The services and the channel are passed by value, so the
                // dropped task keeps what it needs for as long as the join takes.
                auto opening = openListSpace(context, voice, self->_circleScreens,
                                             self->_listSpaces.value_or(quorvel::hangout_screen::SpaceServices{}), *c);
                Q_UNUSED(opening);
            }
        };
    }
}

// The outside chats' composers: emoji, stickers and voice messages. The
// sticker copies of an earlier run are cleared here, once, as the host starts.
void ClientHost::composerExtrasInto(quorvel::inbox_screens::InboxScreenServices &chat, const ClientServices &services) {
    // Adds to a services struct that useConversationList has begun. It must run before chat is
    // captured there by the openers, as each of them keeps its own copy and would miss anything
    // added later.
    chat.phone = services.phone;
    chat.me = services.me;
    chat.pictureFolder = services.pictureFolder;
    chat.analytics = services.analytics;
    chat.shown = services.shown;
    chat.shownCard = shownCardMaker(services.shown, 1.0);
    // The header's block sheet, over the people the start-up hands over.
    chat.blockPerson = [self = QPointer<ClientHost>(this)](QWidget *context, QString network, QString chatId,
                                                          QString name) {
        if (!self || !self->_listPeople)
            return;
        auto t = quorvel::person_block::showPersonBlock(context, *self->_listPeople, {network, chatId, name});
        Q_UNUSED(t);
    };
    chat.voiceChanger = services.addons.voiceChanger;
    chat.emoji = services.emoji;
    chat.handoff = services.handoff;
    if (services.stickers)
        chat.pickSticker = [shelf = *services.stickers,
                            state = _state](QWidget *context) -> QCoro::Task<std::optional<QString>> {
            // The outer function isn't a coroutine but must return a task, so the early way out
            // returns one that has already finished with nullopt, which reads as no sticker
            // chosen.
            if (!state || !context)
                return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
            quorvel::chat_chrome::StickerSheetOptions o;
            o.haptic = [] { brisomar::haptic(brisomar::HapticKind::light); };
            return quorvel::chat_chrome::pickSticker(context, shelf, *state, std::move(o));
        };
    if (services.stickerFolder.isEmpty())
        return;
    try {
        // The folder is handed to the chat only after it has been prepared. If preparing throws,
        // the assignment is skipped, the chat's folder stays empty and start-up goes on, because
        // stickers are not worth failing the whole client for.
        quorvel::inbox_screens::prepareStickerFolder(services.stickerFolder);
        chat.stickerFolder = services.stickerFolder;
    } catch (const std::exception &e) {
        // The copies then go to the system's temporary folder.
        stelvane::devLog(u"inbox", QStringLiteral("sticker folder: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The messages and archive places, on the phone link's chats and the inbox.
namespace {

// The list in its usage-page reporter, renamed as the list's tab changes.
QWidget *usageNamed(quorvel::conversation_list::ConversationsScreen *list, quorvel::Analytics *analytics) {
    // The list's usage name depends on its tab, so the wrapper is renamed on rebuilt. The names
    // are compared first, because a list may rebuild while its tab stays the same, and that must
    // not count as a new page.
    auto *usage = new quorvel::UsageScreen(list->usagePage(), list, analytics);
    QObject::connect(list, &quorvel::conversation_list::ConversationsScreen::rebuilt, usage, [usage, list] {
        if (usage->name() != list->usagePage())
            usage->rename(list->usagePage());
    });
    return usage;
}

// The contacts place in its usage-page reporter, renamed as its chip changes.
QWidget *usageNamed(quorvel::ContactsScreen *contacts, quorvel::Analytics *analytics) {
    // Without analytics the contacts screen is returned unwrapped, which is why the return type is
    // a plain QWidget and callers can't count on a reporter being there.
    if (!analytics)
        return contacts;
    auto *usage = new quorvel::UsageScreen(contacts->usagePage(), contacts, analytics);
    // Here the search object is the sender, since that is where a chip change shows. It also
    // signals for other changes, such as typed text, so the name is compared before renaming.
    QObject::connect(contacts->search(), &quorvel::ContactSearch::changed, usage, [usage, contacts] {
        if (usage->name() != contacts->usagePage())
            usage->rename(contacts->usagePage());
    });
    return usage;
}

} // namespace

// Fills three factories, and only when there is a phone link; without one the messages and archive
// places stay unset. The inbox part is optional: with no inbox the same factories are made with
// empty network functions.
void ClientHost::useConversationList(const ClientServices &services) {
    if (services.phone) {
        // A copy for the factories to capture, as they outlive the reference passed in. It holds
        // the services as they were when the host started.
        const ClientServices given = services;
        ListInbox inbox;
        if (QPointer<quorvel::Inbox> in = services.inbox) {
            inbox.networks = quorvel::inbox_screens::listNetworksOf(*in, this);
            quorvel::inbox_screens::InboxScreenServices chat;
            chat.state = _state;
            chat.seen = services.seen;
            chat.scheduled = services.scheduled;
            chat.files = consoleFiles();
            // A plain pointer into the host's scroll memory, where the chats keep their scroll
            // spots. Other chats get the same memory, so all of them remember in one place.
            chat.memory = _scrollMemory.get();
            chat.inbox = in;
            chat.plugins = services.plugins;
            chat.pluginStore = services.pluginStore;
            composerExtrasInto(chat, services);
            if (QPointer<quorvel::Sms> phone = services.phone)
                chat.links.open = [phone](QString url) -> QCoro::Task<bool> {
                    if (!phone)
                        co_return false;
                    auto t = phone->openLink(url);
                    co_return co_await std::move(t);
                };
            // Kept on the host so that the people screens open an outside chat with exactly the
            // services the list uses. usePeopleInbox calls it through the host.
            _openInboxChat = [chat](QWidget *context, quorvel::InboxNetwork *network, quorvel::InboxChat record) {
                if (context && network)
                    quorvel::inbox_screens::openInboxChat(context, network, record, chat);
            };
            // The memory capture isn't used in the body. It holds a share of the scroll memory, so
            // the plain pointer inside chat stays valid for as long as this opener exists.
            inbox.open = [in, chat, memory = _scrollMemory](QWidget *context, QString network, QString id) {
                if (in)
                    quorvel::inbox_screens::openInboxChatOf(context, *in, network, id, chat);
            };
            inbox.row = [in](const quorvel::conversation_list::InboxChat &c,
                             const quorvel::conversation_list::RowProps &props, std::function<void()> onTap,
                             std::function<void()> onMenu) {
                return quorvel::inbox_screens::inboxChatRowOf(in, c, props, std::move(onTap), std::move(onMenu));
            };
            inbox.menu = [in, chat](QWidget *context, const quorvel::conversation_list::InboxChat &c,
                                    QList<quorvel::kit::Choice> &choices) {
                quorvel::inbox_screens::addLinkedRowChoices(context, {in, chat, {}}, c.network, c.id, c.title, c.group,
                                                            choices);
            };
            inbox.remove = [in](QWidget *context, QString network, QString id, bool slid) {
                if (in)
                    quorvel::inbox_screens::deleteInboxChatOf(context, *in, network, id, slid);
            };
            // Comes after chat is complete, since the opener of the held chats captures a copy of
            // it.
            linkedAndHeldInto(inbox, in, services.humanCheck, chat);
        }
        // A space row's menu: the circle screens' kit over the space of the row's room.
        const auto spaceMenu = [host = QPointer<ClientHost>(this)](QWidget *context,
                                                                    const quorvel::conversation_list::ListSpace &space,
                                                                    QList<quorvel::kit::Choice> more,
                                                                    std::function<void()> onOpen) {
            // The menu belongs to the circle screens' space kit, which useBlends supplies, so the
            // host is asked at the moment of the press. Until the kit is there, a press on a space
            // row opens no menu.
            if (!host || !host->_circleScreens.spaces.spaceMenu || !host->_services.voice)
                return;
            for (const quorvel::VoiceChannel &c : host->_services.voice->channels())
                if (c.room() == space.room) {
                    host->_circleScreens.spaces.spaceMenu(context, c, std::move(more), std::move(onOpen));
                    return;
                }
        };
        // Builds the services and the screen anew each time the shell asks for the list. The parts
        // that live longer than one list, such as the note previews, are kept on the host.
        screens.conversations = [given, inbox, spaceMenu, state = QPointer<quorvel::AppState>(_state),
                                 self = QPointer<ClientHost>(this)]() -> QWidget * {
            auto s = listServices(given, inbox, state);
            s.spaceMenu = spaceMenu;
            // The circles stand among the chats; a long press gives the circle menu.
            quorvel::circle_row::circleRowsInto(s, given.circles, given.voice,
                                                [self](QWidget *context, const quorvel::Circle &circle) {
                                                    if (self)
                                                        quorvel::circle_screen::showCircleMenu(
                                                            context, self->_circleScreens, circle);
                                                });
            invitesInto(s, given.circles, self);
            if (self) {
                self->platesInto(s);
                self->listActionsInto(s);
            }
            if (self && given.notes) {
                // Made once, at the first list that has notes, and then shared by later lists. If
                // it were made per list, the preview states would be lost each time the list is
                // built again.
                if (!self->_notePreviews)
                    self->_notePreviews = std::make_shared<stelvane::notes::view::PreviewStates>();
                s.notes = given.notes;
                s.notePreviews = self->_notePreviews;
            }
            return usageNamed(new quorvel::conversation_list::ConversationsScreen(std::move(s), false), given.analytics);
        };
        // The same services as the list but without the app state, circles, invitations and notes,
        // so the archive holds just chats and spaces with their plates and actions.
        screens.archive = [given, inbox, spaceMenu, self = QPointer<ClientHost>(this)]() -> QWidget * {
            auto s = listServices(given, inbox);
            s.spaceMenu = spaceMenu;
            if (self) {
                self->platesInto(s);
                self->listActionsInto(s);
            }
            // Pushed over the list, it is no layer's floor: the list's own name stands.
            return new quorvel::conversation_list::ConversationsScreen(std::move(s), true);
        };
        screens.readArchived = [phone = QPointer<quorvel::Sms>(services.phone), networks = inbox.networks] {
            return quorvel::conversation_list::readArchived(phone, networks);
        };
    }
}

void ClientHost::useMarketplace(quorvel::plugins_screens::MarketplaceInputs inputs) {
    // Done before inputs is copied into the functions below, so that both carry the host's
    // settings section when the caller gave none. This relies on the constructor having set
    // screens.settingsSection.
    if (!inputs.settingsSection)
        inputs.settingsSection = screens.settingsSection;
    screens.pluginsSection = [inputs](QString section, std::optional<QString> plugin, std::optional<QString> seek,
                                      std::optional<QString> arg) -> QWidget * {
        auto *screen = new quorvel::plugins_screens::MarketSectionScreen(inputs, std::move(section), std::move(plugin),
                                                                        std::move(arg));
        // The seek text isn't part of the constructor, so it is set on the new screen before the
        // shell gets it.
        screen->setSeek(std::move(seek));
        return screen;
    };
    // The facts are worked out at each question, so a section can come and go while the client
    // runs.
    screens.marketOffered = [inputs](const QString &section) {
        return quorvel::market::MarketEntry::offered(section, quorvel::plugins_screens::MarketplaceRules::factsOf(inputs));
    };
}

void ClientHost::useWallet(quorvel::wallet_screens::WalletHomeServices wallet) {
    // Only a missing go is filled in, so a caller may send the wallet's links elsewhere. Outside a
    // shell the default does nothing.
    if (!wallet.go)
        wallet.go = [](QWidget *context, QString place) {
            if (auto *shell = quorvel::shell::AppShell::maybeOf(context))
                shell->go(place);
        };
    // The wrapper added last is asked first. If usePeople ran before this, "contacts" comes here,
    // isn't "wallet", and goes on to the people function, which answers it; a name that no wrapper
    // knows runs down the whole chain and ends in null.
    auto before = screens.place;
    screens.place = [wallet, before](QString place) -> QWidget * {
        if (place == QLatin1String("wallet"))
            return quorvel::wallet_screens::walletHomePage(wallet);
        return before ? before(place) : nullptr;
    };
}

void ClientHost::usePeople(quorvel::PeopleServices people) {
    // The order below matters, because people is copied several times on its way. Each copy holds
    // what was set up to that point, so functions and fallbacks must be filled in before the
    // lambdas that capture people are made. The thread screen comes last and is built from the
    // finished services.
    _buddies = people.buddies;
    // In the shell, or the conversation page pushed over context.
    people.openThread = [self = QPointer<ClientHost>(this)](QWidget *context, qint64 thread, QStringList addresses) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context)) {
            shell->openThread(thread, std::move(addresses));
            return;
        }
        // Outside a shell the page is made by the same factory the shell uses. It is read from the
        // host at the time of the call, since useThreadScreen sets it only at the end of this
        // method. A null page means the phone link is gone, and nothing is pushed.
        if (self && self->screens.thread && context)
            if (QWidget *page = self->screens.thread(thread, addresses, QString()))
                quorvel::kit::common::push(context, page);
    };
    usePeopleInbox(people);
    // This copy serves the block sheets opened from the list and the outside chats. It already has
    // the inbox functions from the line above it, but not the shell functions and fallbacks that
    // are set below.
    _listPeople = people;
    // False tells the caller that there is no shell to compose in, so it has to show its own way
    // of writing. Nothing has been done with the text in that case.
    people.composeInShell = [](QWidget *context, QString body) {
        auto *shell = quorvel::shell::AppShell::maybeOf(context);
        if (!shell)
            return false;
        shell->compose(std::move(body));
        return true;
    };
    people.showPage = [](QWidget *context, QWidget *page) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context)) {
            shell->show(page, {.section = {}, .showing = QStringLiteral("contacts"), .thread = {}});
            return;
        }
        quorvel::kit::common::push(context, page);
    };
    people.goPlace = [](QWidget *context, const QString &place) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context))
            shell->go(place);
    };
    // The fallbacks fill gaps only: a service that the caller set is left as it is, and otherwise
    // the people screens share the host's.
    if (!people.circles)
        people.circles = _services.circles;
    if (!people.analytics)
        people.analytics = _services.analytics;
    if (!people.voiceChanges)
        people.voiceChanges = _services.voice;
    if (!people.circleFace)
        people.circleFace = [](const quorvel::Circle &circle) -> QWidget * { return quorvel::CircleFace::of(circle, 40); };
    // "Invite people" of a circle's menu, members and settings opens the sheet.
    if (_services.circles) {
        // Captures people after the fallbacks above, so the invite sheet has circles, analytics
        // and voice even when the caller left them out.
        auto invite = [people](QWidget *context, const quorvel::Circle &circle) {
            if (context)
                quorvel::invite_people::showCircleInvitePeople(context, people, circle);
        };
        _circleScreens.members.invitePeople = invite;
        _settingsInvite = invite;
        // The invite has to be stored before this call, as the settings capture it by value.
        // Without the new run, settings would go on opening with the empty invite from the
        // constructor. The blend and core parts are passed again, so whatever was given earlier
        // isn't lost.
        useCircleSettings(_circleScreens, _services, this, _settingsBlend, _settingsInvite, _settingsCore);
    }
    // A space's "Invite people" opens the sheet for the space.
    _spaceInvite = [people, self = QPointer<ClientHost>(this)](QWidget *context, const quorvel::VoiceChannel &space) {
        if (!context || !self)
            return;
        // A blended space brings people in with their circle: its own choices.
        auto blended = [self](QWidget *at, const quorvel::VoiceChannel &channel) {
            // The blend strip is looked up when the user chooses, so useBlends may run before or
            // after usePeople. Until it has run, the choice does nothing.
            if (self && self->_blendStrip)
                quorvel::blend_ui::showBlendAdd(at, *self->_blendStrip, channel);
        };
        quorvel::invite_people::showSpaceInvite(context, people, QPointer<quorvel::Voice>(self->_services.voice), space,
                                                blended);
    };
    auto before = screens.place;
    screens.place = [people, before](QString place) -> QWidget * {
        if (place == QLatin1String("contacts"))
            return usageNamed(new quorvel::ContactsScreen(people), people.analytics);
        if (place == QLatin1String("new-group"))
            return new quorvel::NewGroupScreen(people);
        if (place == QLatin1String("new"))
            return new quorvel::conversation::ComposeScreen(composeServices(people));
        return before ? before(place) : nullptr;
    };
    useThreadScreen(people);
}

// The outside networks the inbox has ready, their contacts, and their chats
// opening as the conversation list opens them.
void ClientHost::usePeopleInbox(quorvel::PeopleServices &people) {
    // The inbox is settled first, since the functions below are built around it. Each field is set
    // only if it is empty, so a caller can replace any one of them and keep the rest. The mark for
    // a way of reaching someone needs no inbox and is set before the test for one.
    if (!people.inbox)
        people.inbox = _services.inbox;
    if (!people.wayMark)
        people.wayMark = [](const QString &id, const QString &name, double size) -> QWidget * {
            return new quorvel::inbox_screens::InboxMark(id, name, size, false);
        };
    QPointer<quorvel::Inbox> in = people.inbox;
    if (!in)
        return;
    if (!people.networks)
        people.networks = [in] {
            // Asks the inbox on every call, so a network that becomes ready or drops out while the
            // client runs is seen the next time a people screen asks.
            QList<quorvel::OutsideNetwork> out;
            if (in)
                for (quorvel::InboxNetwork *n : in->ready())
                    out.append({n->id(), n->name()});
            return out;
        };
    if (!people.networkMark)
        people.networkMark = [](const QString &id, const QString &name) -> QWidget * {
            return new quorvel::inbox_screens::InboxMark(id, name, 16, true);
        };
    if (!people.networkContacts)
        people.networkContacts = [in](QString network) {
            quorvel::InboxNetwork *n = in ? in->named(network) : nullptr;
            return n ? n->contacts() : QList<quorvel::InboxContact>();
        };
    if (!people.openInboxChat)
        people.openInboxChat = [self = QPointer<ClientHost>(this)](QWidget *context, quorvel::InboxNetwork *network,
                                                                   quorvel::InboxChat chat) {
            // Goes to the opener that useConversationList stored, so the chat opens with the same
            // services as from the list. If no such opener was made, nothing happens.
            if (self && self->_openInboxChat)
                self->_openInboxChat(context, network, std::move(chat));
        };
}

// A chat's background layer, following what the settings hold for it.
decltype(quorvel::conversation::ThreadServices::background) chatBackgroundMaker(QPointer<quorvel::AppState> state) {
    // An empty function, not one that returns null, tells the thread screen from the start that
    // there are no backgrounds.
    if (!state)
        return {};
    return [state](QWidget *parent, qint64 thread) -> QWidget * {
        if (!state)
            return nullptr;
        auto *layer = new quorvel::ChatBackgroundLayer(quorvel::ChatBackground(), QString(), parent);
        // Brings the layer up to date with the settings of its thread. The background is compared
        // first, so a change of some other setting doesn't set the same background again. The
        // layer is captured as a plain pointer, which holds because it is also the receiver of the
        // connection below and the two end together.
        const auto follow = [layer, state, thread] {
            if (!state)
                return;
            quorvel::ChatBackground now = quorvel::ChatBackground::of(*state, thread);
            layer->setHidden(now.isNone());
            if (!(now == layer->background()))
                layer->setBackground(std::move(now));
        };
        // The layer starts out with an empty background, so the stored one is applied before the
        // layer is returned; the signal would bring it only at the next change.
        follow();
        QObject::connect(state, &quorvel::AppState::changed, layer, follow);
        return layer;
    };
}

ShownCardMaker shownCardMaker(QPointer<quorvel::ShownStore> store, double scale) {
    // With no store there can be no rewritten text to show, and an empty maker lets the chat leave
    // the card out altogether.
    if (!store)
        return {};
    return [store, scale](const QWidget *context, const QString &key, const quorvel::ShownText &shown, bool flipped,
                   double room, bool mine) -> QWidget * {
        // Without the received words it still names the rewrite, offering
        // nothing to swap or copy.
        quorvel::plugin_cards::ShownView view{key, shown, flipped};
        auto *card = new quorvel::plugin_cards::OriginalCard(
            view, room, mine, scale, quorvel::plugins_screens::hueOf(context, QStringLiteral("purple")));
        // A tap changes the store and not the card itself, under the message's key. The store is
        // guarded because a card may still be on screen when the store is gone.
        card->setOnFlip([store, key] {
            if (store)
                store->flip(key);
        });
        return card;
    };
}

void useComposerTabs(ClientServices &services, quorvel::AppState *state, std::function<void(QWidget *from)> openFeedback,
                     QObject *owner) {
    // Writes into the caller's services, so it must run before a ClientHost is built from them:
    // the host keeps its own copy and would not see composerTabs set afterwards. The nudge belongs
    // to owner and is shared by the tabs of every composer, so messages are counted across chats
    // and not for each one.
    const QPointer<quorvel::feedback::FeedbackNudge> nudge = new quorvel::feedback::FeedbackNudge(owner);
    nudge->setStore(state);
    if (services.analytics)
        services.analytics->setHeard([nudge](const QString &event) {
            // Hears every usage event but counts only sent messages. The guard covers a nudge that
            // went with its owner while the analytics lives on.
            if (nudge && event == QLatin1String("message_sent"))
                nudge->sent();
        });
    const QPointer<quorvel::updates::UpdateNotice> notice = services.updates;
    const QPointer<quorvel::AppState> store = state;
    services.composerTabs = [nudge, notice, store, openFeedback](QWidget *box) -> QWidget * {
        // Wide as the shell says; without a shell, a window of 640 or more.
        auto wide = [](const QWidget *from) {
            // In a shell its own answer counts, whatever the window's size. Without one the
            // window's width decides: at 640 it is wide, at 639 it is not.
            if (quorvel::shell::AppShell::maybeOf(from))
                return quorvel::shell::AppShell::wideOf(from);
            return from->window()->width() >= 640;
        };
        return new quorvel::feedback::ComposerTabs(box, nudge, store, notice, openFeedback, wide);
    };
}

// The conversation screen, on the people's services and this client's scroll
// spots.
void ClientHost::useThreadScreen(const quorvel::PeopleServices &people) {
    // A thread factory that is already set is kept, so the first call decides and a second call of
    // usePeople doesn't replace it. Without a phone link there is no conversation screen, and the
    // factory stays unset.
    if (!screens.thread && people.phone) {
        quorvel::conversation::ThreadServices services;
        services.phone = people.phone;
        services.state = people.state;
        services.seen = _services.seen;
        services.groups = people.groups;
        services.friends = people.friends;
        services.buddies = people.buddies;
        services.memory = _scrollMemory.get();
        services.pictureShapes = _pictureShapes;
        services.sounds = _services.sounds;
        services.moves = _services.moves;
        services.scheduled = _services.scheduled;
        services.pictureFolder = _services.pictureFolder;
        services.partFolder = _services.partFolder;
        // A friend chat's "Files", picked on this computer.
        services.pickFiles = [host = consoleFiles()] { return pickedPaths(host); };
        // Files to a friend go into the user's space for them; a card brings its files from the store.
        services.friendFiles = _services.friendFiles;
        // Passed as the function and not as its result, because the store is made after the
        // window; a card asks for it when it needs it.
        services.cardFiles = _services.files;
        services.openCardFile = _services.openFile;
        services.settingsPage = chatSettingsMaker(people);
        services.background = chatBackgroundMaker(people.state);
        services.wide = &quorvel::shell::AppShell::wideOf;
        services.showSafety = [](QWidget *context, QString name, QString number, bool verified,
                                 std::function<void(bool)> chosen) {
            quorvel::settings_screens::encryption::showSafetyNumber(context, name, number, verified, std::move(chosen));
        };
        services.effectSprites = _services.effectSprites;
        services.voice = _services.voice;
        // Its faces find pictures where the space pages do, once the spaces are in.
        services.liveBar = [self = QPointer<ClientHost>(this)](quorvel::Voice &voice, quorvel::VoiceChannel space,
                                                               std::function<void(quorvel::VoiceChannel)> onJoin) -> QWidget * {
            // Stays empty until useBlends has stored the space services. As this is looked up for
            // each bar, bars made later do find the pictures.
            quorvel::hangout_screen::PictureSources pictures;
            if (self && self->_listSpaces)
                pictures = self->_listSpaces->pictures;
            return quorvel::hangout_screen::liveBarWith(voice, std::move(pictures), std::move(space), std::move(onJoin));
        };
        services.snoozed = _services.snoozed;
        // The net is taken from the settings services at this point. With none given, the strip's
        // place gets a null widget.
        services.relayWait = [net = _settings->services().net]() -> QWidget * {
            return net ? new quorvel::RelayWaitStrip(*net) : nullptr;
        };
        services.plugins = _services.plugins;
        services.shown = _services.shown;
        services.shownCard = shownCardMaker(_services.shown);
        services.typing = _services.typing;
        services.presence = _services.presence;
        services.handoff = _services.handoff;
        services.sendReport = _services.sendReport;
        services.emoji = _services.emoji;
        services.analytics = _services.analytics;
        services.composerTabs = _services.composerTabs;
        // One-to-one calls ride on the spaces service.
        if (_services.voice)
            services.calls = _services.voice->friendCalls();
        // The lambda is mutable because it keeps one services struct and refreshes a few of its
        // fields at each opening, before a screen is made from it. The other fields, the voice
        // service and its calls among them, stay as they were when this method ran. The captured
        // memory holds a share of the scroll memory that services points into.
        screens.thread = [services, devices = _services.devices, memory = _scrollMemory, myName = people.ownUsername,
                          self = QPointer<ClientHost>(this)](qint64 thread, QStringList addresses,
                                                             QString draft) mutable -> QWidget * {
            if (!services.phone)
                return nullptr;
            // Asked anew at each opening, since the devices are made later than this factory.
            services.devices = devices ? devices() : nullptr;
            // The user name as it is now: it may be claimed after start-up.
            services.myUsername = myName ? myName().value_or(QString()) : QString();
            // The blend flow as the start-up gave it, over this page.
            auto page = std::make_shared<QPointer<QWidget>>();
            // Cleared first because services is kept between openings: otherwise a link function
            // made for an earlier page could stay in place when the host has none to give now. A
            // new one is made for each page, with its own holder, so a link's offer opens over the
            // page it was tapped in.
            services.blendInvite = {};
            services.wallet = self ? self->_chatWallet : nullptr;
            if (self && (self->_blendOffers || self->_shell))
                services.blendInvite = [offers = self->_blendOffers, page,
                                        shell = QPointer<quorvel::shell::AppShellState>(self->_shell)](QString link) {
                    return openInAppLink(offers, page, shell, std::move(link));
                };
            QList<quorvel::Person> persons;
            // Only addresses are known here, so the other fields of each person are left unset.
            for (const QString &a : addresses)
                persons << quorvel::Person{a, std::nullopt, std::nullopt, std::nullopt};
            // Tested before any thread screen is made: a chat that counts as the user's notes gets
            // the notes page in place of a conversation.
            if (self && quorvel::opensAsNotes(addresses, self->_services.notes))
                return self->notesScreen(thread, persons, services);
            quorvel::conversation::ThreadInputs inputs;
            inputs.thread = thread;
            inputs.people = persons;
            // An empty text means no draft, so the field is left unset and not filled with an
            // empty string.
            if (!draft.isEmpty())
                inputs.draft = draft;
            // The screen can be made only now, with the link function already inside its services.
            // The next line puts it into the shared holder, which is how that function finds its
            // page.
            auto *screen = new quorvel::ThreadScreen(std::move(inputs), services);
            *page = screen;
            showsVoice(screen);
            // A first send that made the thread moves the shell there.
            screen->state().setOpener([page = QPointer<QWidget>(screen)](qint64 id, QList<quorvel::Person> people) {
                if (!page)
                    return;
                // The thread's id exists only once the first message has been sent, so the shell
                // is told the id together with the addresses. Outside a shell the screen stays as
                // it is.
                QStringList to;
                for (const quorvel::Person &p : people)
                    to << p.address;
                if (auto *shell = quorvel::shell::AppShell::maybeOf(page))
                    shell->openThread(id, to);
            });
            return screen;
        };
    }
}

QWidget *ClientHost::notesScreen(qint64 thread, const QList<quorvel::Person> &people,
                                 const quorvel::conversation::ThreadServices &services) {
    quorvel::NotesScreenServices notes;
    notes.doc = _services.notes;
    notes.phone = services.phone;
    notes.page.clipboard = QGuiApplication::clipboard();
    // Made at the first notes page and shared by later ones, so a line copied in one page can
    // still be pasted as a line in the next.
    if (!_noteCopies)
        _noteCopies = std::make_shared<stelvane::notes::view::LinewiseCopy>();
    notes.page.linewise = _noteCopies;
    notes.page.haptic = [](brisomar::HapticKind kind) { brisomar::haptic(kind); };
    // The chat's messages as they were written, read-only, over the note.
    notes.openEarlier = [services](QWidget *context, qint64 id, QList<quorvel::Person> people) {
        // Builds the thread screen directly. Going through screens.thread would recognise the
        // notes chat again and return another notes page instead of the messages. The services are
        // captured by value, as the page may ask long after this method has returned.
        quorvel::conversation::ThreadInputs inputs;
        inputs.thread = id;
        inputs.people = std::move(people);
        inputs.earlierNotes = true;
        auto *earlier = new quorvel::ThreadScreen(std::move(inputs), services);
        showsVoice(earlier);
        quorvel::kit::common::push(context, earlier);
    };
    auto *screen = new quorvel::NotesScreen(thread, people, std::move(notes));
    return screen;
}

void ClientHost::useBlends(quorvel::hangout_screen::SpaceServices spaces, quorvel::blend_invite::BlendServices blends,
                           quorvel::circle_invite_card::RelayHere relay) {
    namespace blend_invite = quorvel::blend_invite;
    namespace blend_ui = quorvel::blend_ui;
    // The steps below build on one another: the defaults go into spaces and blends first, then
    // offers and strip are made from them, then the strip's pieces go into spaces, and only then
    // are the kit and the stored space services taken from it. Moving a copy further up would
    // leave it without the later pieces.
    QPointer<ClientHost> self(this);
    // The space chats keep their spots where the other chats keep theirs.
    if (!spaces.memory)
        spaces.memory = _scrollMemory;
    // The marks, chips and faces the blend screens draw with.
    if (!blends.kit.blendMark)
        blends.kit = quorvel::hangout_screen::spaceKit(spaces);
    // A blended space opens as the circle screens open theirs: in the shell.
    auto open = [self](QWidget *context, const quorvel::VoiceChannel &channel) {
        if (self && context)
            quorvel::circle_screen::openCircleSpace(context, self->_circleScreens, channel);
    };
    blend_invite::BlendOfferServices offers;
    offers.blends = blends;
    offers.elsewhere = [relay](const QString &link) {
        return quorvel::circle_invite_card::circleLinkElsewhere(link, relay, true);
    };
    offers.openBlend = open;
    // Shared and const: each open conversation keeps the offers it was given alive, and a second
    // call here replaces the host's pointer without changing what those pages hold.
    _blendOffers = std::make_shared<const blend_invite::BlendOfferServices>(std::move(offers));

    blend_ui::BlendStripServices strip;
    strip.blends = blends;
    strip.roomOf = [voice = spaces.voice](const quorvel::VoiceChannel &channel) -> quorvel::HangoutRoom * {
        return voice ? voice->hangoutFor(channel) : nullptr;
    };
    strip.openSpace = open;
    // The invite is read from the circle services when it is used, as usePeople may supply it
    // after this method. Until then the choice does nothing.
    strip.invitePeople = [self](QWidget *context, const quorvel::Circle &circle) {
        if (self && self->_circleScreens.members.invitePeople)
            self->_circleScreens.members.invitePeople(context, circle);
    };
    // Copied to the host before the strip is moved away in the next line. Its presence also tells
    // the invite sheet and the files pages that blends are available.
    _blendStrip = strip;
    quorvel::hangout_screen::useBlendPieces(spaces, std::move(strip));
    // Taken after useBlendPieces, so the kit includes the blend pieces. The levels are added in
    // the line after, because this assignment replaces the whole kit and would wipe them.
    _circleScreens.spaces = quorvel::hangout_screen::spaceKit(spaces);
    _circleScreens.spaces.callLevels = liveCallLevels(spaces.voice, this);
    // The members drawer's marks after names, as the space members list has them.
    _circleScreens.members.numbers = spaces.verified;
    // The user's own name plate in the people lists: the one worn now.
    _circleScreens.members.people.me = spaces.pictures.me;
    // The members' faces: the user's own sharp picture, a friend's, the one
    // told in the space room they were seen in, else the store's.
    _circleScreens.members.pictureOf = [sources = spaces.pictures](const quorvel::CirclePerson &p) -> QImage {
        // Picks one source by order: the user's own sharp picture, a friend's picture, the one
        // told in the room the person was seen in, then the store. Only one branch is taken: if
        // the user has no sharp picture of their own, the result is an empty image and the later
        // sources aren't tried. A friend without a picture does go on to the room or the store.
        std::optional<QString> text;
        if (p.me && sources.me) {
            if (const QString mine = sources.me->pictureSharp(); !mine.isEmpty())
                text = mine;
        } else if (const auto buddy = sources.buddies ? sources.buddies->byId(p.id) : std::nullopt;
                   buddy && !buddy->picture.isEmpty()) {
            text = buddy->picture;
        } else if (p.seenRoom) {
            text = quorvel::hangout_screen::spacePictureNow(sources, p.seenRoom, p.id);
        } else if (sources.pictures) {
            text = sources.pictures->of(p.id);
        }
        if (!text || text->isEmpty())
            return {};
        namespace decode = quorvel::kit::picture_decode;
        // Twice the face's 38 pixels, for sharp screens.
        QImage cached = decode::cachedPicture(*text, 76);
        // The cache is asked first, with the same text and size; on a miss the text is decoded
        // from base64. 76 is 2 × 38, so the face still has enough pixels on a screen with a scale
        // of two.
        return cached.isNull() ? decode::decodeCapped(QByteArray::fromBase64(text->toLatin1()), 76) : cached;
    };
    _circleScreens.members.onFacesChanged = [sources = spaces.pictures](QObject *context, std::function<void()> changed) {
        if (!context)
            return;
        // Each source is connected by itself because any of them may be missing, and together they
        // cover the user's own picture, the store's and the friends'. They all run the same
        // callback, which ends with its context.
        if (sources.me)
            QObject::connect(sources.me, &quorvel::Me::changed, context, changed);
        if (sources.pictures)
            QObject::connect(sources.pictures, &quorvel::ProfilePictures::changed, context, changed);
        if (sources.buddies)
            QObject::connect(sources.buddies, &quorvel::Buddies::changed, context, changed);
    };
    _listSpaces = spaces;
    // The call's faces find pictures where the space pages do.
    if (_services.calls) {
        // The shared objects are const, so a changed copy takes their place; anyone holding the
        // old pointer keeps the old faces. This branch serves a useVoice that ran earlier. When
        // useVoice comes later, it takes the faces from the stored space services itself.
        quorvel::CallObjects objects = *_services.calls;
        objects.faces = spaces.pictures;
        _services.calls = std::make_shared<const quorvel::CallObjects>(std::move(objects));
    }
    _circleScreens.inviteCircle = [blends](QWidget *context, const quorvel::Circle &circle, const QString &spaceId) {
        blend_invite::showInviteCircle(context, blends, circle, spaceId);
    };
    _settingsBlend = blends;
    // Run again so the settings get the blend services and the changed members' people. The invite
    // and the core are passed along as they stand, empty if their use methods haven't run yet.
    useCircleSettings(_circleScreens, _services, this, _settingsBlend, _settingsInvite, _settingsCore);
}

void ClientHost::useCoreCircleSettings(std::function<quorvel::circle_settings::CircleSettingsServices()> core) {
    // The function is stored and not its result: each run of useCircleSettings calls it again, so
    // it may be called several times during start-up and must stand that.
    _settingsCore = std::move(core);
    useCircleSettings(_circleScreens, _services, this, _settingsBlend, _settingsInvite, _settingsCore);
}

// The call's "Settings": the space's settings page on the space pages' services.
void ClientHost::openSpaceSettings(QWidget *context, quorvel::HangoutRoom *room) {
    // A call without a room has no settings to show. If the space services aren't in yet, the page
    // opens on default ones.
    if (!room)
        return;
    const quorvel::hangout_screen::SpaceServices spaces = _listSpaces.value_or(quorvel::hangout_screen::SpaceServices{});
    quorvel::kit::common::push(context, new quorvel::hangout_screen::RolesScreen(
                                            spaces, room, true, quorvel::hangout_screen::settingsHooksOf(spaces)));
}

void ClientHost::useVoice(QPointer<quorvel::Voice> voice, QPointer<quorvel::Buddies> buddies,
                          quorvel::CallPluginsDeps plugins) {
    // The call objects are made once per host, with _claims standing for the whole group. A second
    // call reuses them, so a running call keeps its small window, pin and pictures. The order
    // inside matters too: the floating call is made last because it takes the pictures and the
    // picture frame.
    if (!_claims) {
        _claims = new quorvel::StreamClaims(this);
        _shapes = new quorvel::VideoShapes(this);
        // Calls run here unless a followed phone takes them on its own.
        _mini = new quorvel::CallMini(voice, !(_services.phone && _services.phone->can()), this);
        _pin = new quorvel::CallPin(this);
        _pictures = new quorvel::CallPictures(voice, this);
        _pip = new quorvel::CallPip(this);
        _banners = new quorvel::CallBannerPlace(this);
        // Filled in before the deps are moved into the plug-ins, so they work on the same voice
        // service as the call when the caller named none.
        if (!plugins.voice)
            plugins.voice = voice;
        _callPlugins = new quorvel::CallPlugins(std::move(plugins), this);
        _float = new quorvel::CallFloat(voice, _pictures, _pip, _services.seen, this);
    }
    quorvel::CallObjects objects;
    objects.buddies = buddies;
    // If useBlends has already run, the faces get the same picture sources as the space pages.
    // Otherwise they stay empty here, and useBlends puts them in when it comes.
    if (_listSpaces)
        objects.faces = _listSpaces->pictures;
    objects.claims = _claims;
    objects.shapes = _shapes;
    objects.mini = _mini;
    objects.pin = _pin;
    objects.pictures = _pictures;
    objects.floating = _float;
    objects.pip = _pip;
    objects.banners = _banners;
    objects.plugins = _callPlugins;
    objects.screenSound = _services.screenSound;
    objects.openSettings = [](QWidget *context, const QString &section) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context))
            shell->settings(section);
    };
    // Returns whether there was a shell to close, so a caller without one knows it has to leave
    // its page by other means.
    objects.closeShell = [](QWidget *context) {
        auto *shell = quorvel::shell::AppShell::maybeOf(context);
        if (shell)
            shell->close();
        return shell != nullptr;
    };
    objects.spaceSettings = [self = QPointer<ClientHost>(this)](QWidget *context, quorvel::HangoutRoom *room) {
        if (self)
            self->openSpaceSettings(context, room);
    };
    objects.inShell = [](const QWidget *context) { return quorvel::shell::AppShell::maybeOf(context) != nullptr; };
    objects.shellWide = [](const QWidget *context) { return quorvel::shell::AppShell::wideOf(context); };
    objects.openCall = [this](QWidget *) {
        if (_shell)
            _shell->go(QStringLiteral("voice"));
    };
    // The root's call notes and picture frame find the same objects.
    _services.calls = std::make_shared<const quorvel::CallObjects>(objects);
    // A voice service given at the start is kept. Otherwise the host takes this one, which the
    // list's space menus and the settings made from now on will find.
    if (!_services.voice)
        _services.voice = voice;
    auto before = screens.place;
    screens.place = [host = QPointer<ClientHost>(this), voice, buddies, before](QString place) -> QWidget * {
        if (place == QLatin1String("voice") && host)
            return host->voicePage(voice, buddies);
        return before ? before(place) : nullptr;
    };
}

// The voice place: the user's own spaces and the running call.
QWidget *ClientHost::voicePage(QPointer<quorvel::Voice> voice, QPointer<quorvel::Buddies> buddies) {
    // Takes a copy of the call objects as they are when the page is made, so a page opened after
    // useBlends has the faces. Before useVoice there are none, and the page gets empty objects.
    const quorvel::CallObjects objects = _services.calls ? *_services.calls : quorvel::CallObjects{};
    quorvel::VoiceScreenServices s;
    s.voice = voice;
    s.pictures = objects.faces;
    // The space menu of the circle screens' kit, given once start-up has made it.
    s.spaceMenu = [host = QPointer<ClientHost>(this)](QWidget *context, const quorvel::VoiceChannel &space) {
        if (host && host->_circleScreens.spaces.spaceMenu)
            host->_circleScreens.spaces.spaceMenu(context, space, {}, {});
    };
    s.wide = [](const QWidget *context) { return quorvel::shell::AppShell::wideOf(context); };
    // A shared space of kind files opens as the files page, as in a
    // circle; any other as the space's page.
    const auto spacePage = [host = QPointer<ClientHost>(this)](const quorvel::VoiceChannel &space) -> QWidget * {
        // Null when the host is gone or the matching maker hasn't been supplied: the files page
        // comes from useFiles, the space page from the kit that useBlends sets.
        if (!host)
            return nullptr;
        if (space.kind.id() == quorvel::SpaceKind::Files)
            return host->_circleScreens.filesSpacePage ? host->_circleScreens.filesSpacePage(space) : nullptr;
        return host->_circleScreens.spaces.hangoutScreen ? host->_circleScreens.spaces.hangoutScreen(space) : nullptr;
    };
    s.spacePage = spacePage;
    // An open space's call in a wide window: the stage, on the space screens' services.
    s.openFloor = [host = QPointer<ClientHost>(this)](const quorvel::VoiceChannel &space) -> QWidget * {
        if (!host || !host->_listSpaces)
            return nullptr;
        return new quorvel::hangout_screen::HangoutStage(*host->_listSpaces, space);
    };
    s.newSpace = [host = QPointer<ClientHost>(this), voice, buddies, spacePage]() -> QWidget * {
        quorvel::NewSpaceServices n;
        n.voice = voice;
        n.buddies = buddies;
        // The bool says whether a shell took the user to the voice place. On false the form uses
        // voicePage or spacePage below to put a page in its own place.
        n.goVoice = [](QWidget *context) {
            auto *shell = quorvel::shell::AppShell::maybeOf(context);
            if (!shell)
                return false;
            shell->go(QStringLiteral("voice"));
            return true;
        };
        // Where no shell holds it: the voice page, or the new space's page, in its place.
        n.voicePage = [host, voice, buddies]() -> QWidget * { return host ? host->voicePage(voice, buddies) : nullptr; };
        n.spacePage = spacePage;
        return new quorvel::NewChannelScreen(std::move(n));
    };
    auto *scope = new quorvel::CallScope(objects);
    // A call page while a call is live.
    auto *mark = new quorvel::CallPageMark(objects.floating, voice && voice->liveCall(), new quorvel::VoiceScreen(std::move(s)));
    // The mark starts with the state at the time of making and then follows callChanged. The mark
    // is the receiver, so its plain pointer in the lambda can't outlive it; the voice service is
    // tested anew because it may end first.
    if (voice)
        QObject::connect(voice, &quorvel::Voice::callChanged, mark, [mark, voice] { mark->setOn(voice && voice->liveCall()); });
    // The scope is the outermost widget, so the voice screen and whatever it contains find the
    // call objects by looking upward.
    scope->setContent(mark);
    return scope;
}

void ClientHost::useFiles(std::function<quorvel::FilesScreenServices()> services, quorvel::Drive::MineKey mineKey,
                          std::function<bool()> here) {
    _myFilesOffered = bool(services);
    // Files are offered only when services were given, and then here may still say no. With
    // services and no here the answer is true; without services it is false whatever here says.
    // The result of the test is stored as a plain bool, while here is asked each time.
    screens.myFilesHere = [offered = _myFilesOffered, here] { return offered && (!here || here()); };
    auto before = screens.place;
    screens.place = [services, mineKey, before](QString place) -> QWidget * {
        // An empty services function lets the name go on to the earlier places, so the factory is
        // never called when it isn't there.
        if (place == QLatin1String(quorvel::my_files::place) && services)
            return new quorvel::MyFilesScreen(services(), mineKey);
        return before ? before(place) : nullptr;
    };
    // A circle's space of kind files opens as the files page on the same services.
    // It holds the space's room, and switches to the space's chat with its
    // invite and settings from the space pages' services.
    if (services)
        _circleScreens.filesSpacePage = [services, self = QPointer<ClientHost>(this)](
                                            const quorvel::VoiceChannel &space) -> QWidget * {
            // Made fresh for each page, so the room parts added below belong to this page's copy
            // alone.
            quorvel::FilesScreenServices s = services();
            // The space services are read when the page opens, so useBlends may run after
            // useFiles. Without them the files page still opens, but without the chat, invite and
            // settings set here.
            if (self && self->_listSpaces) {
                const quorvel::hangout_screen::SpaceServices spaces = *self->_listSpaces;
                s.room.voice = spaces.voice;
                s.room.chat = [spaces](quorvel::HangoutRoom *room) -> QWidget * {
                    return new quorvel::hangout_screen::HangoutChat(spaces, room, 0);
                };
                s.room.invite = spaces.invite;
                s.room.settings = [self](QWidget *context, quorvel::HangoutRoom *room) {
                    if (self)
                        self->openSpaceSettings(context, room);
                };
            }
            if (self && self->_blendStrip)
                s.room.blendStrip = [strip = *self->_blendStrip, space](QWidget *body) {
                    // The strip and the space are captured by value, so the page can wrap its body
                    // later without asking the host again.
                    return quorvel::blend_ui::withBlendStrip(strip, space, body);
                };
            return new quorvel::FilesSpaceScreen(space, std::move(s));
        };
}

QWidget *ClientHost::open() {
    // One window at a time: while it exists, a second call brings it to the front and returns the
    // same one, with its pages as the user left them.
    if (_window) {
        _window->raise();
        _window->activateWindow();
        return _window;
    }
    // Made without a parent, because the shell needs it before there is a window. It gets the
    // window as its parent a few lines below and is deleted with it.
    auto *shellState = new quorvel::shell::AppShellState(_keys, screens);
    auto *shell = new quorvel::shell::AppShell(shellState);
    // Usage counting watches the shell's pane and list as layers of their own.
    if (quorvel::Analytics *analytics = _services.analytics) {
        // Each watch is given its navigator as the parent, so it goes when the navigator does.
        // Either navigator may be missing and is then not watched.
        if (stelvane::view::Navigator *pane = shellState->paneNavigator())
            new quorvel::AnalyticsWatch(pane, quorvel::UsageLayer::pane, analytics, pane);
        if (stelvane::view::Navigator *list = shellState->listNavigator())
            new quorvel::AnalyticsWatch(list, quorvel::UsageLayer::list, analytics, list);
    }
    auto *window = new RovorirAdezizariApp(_state, brisomar::shippedSheet(), shell, nullptr, _services);
    shellState->setParent(window);
    window->setObjectName(QStringLiteral("client-window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window wears the title its pages publish (an open circle's name).
    quorvel::kit::WindowTitleNow *titles = quorvel::kit::WindowTitleNow::of(window);
    QObject::connect(titles, &quorvel::kit::WindowTitleNow::changed, window, [window, titles] {
        // Without a published title the window falls back to the app's name. It is set on every
        // change, so leaving a circle also takes the circle's name away again.
        window->setWindowTitle(titles->now().value_or(QStringLiteral("Stelvane")));
    });
    window->resize(1100, 720);
    _window = window;
    _shell = shellState;
    // The desktop host's window channel, for the small call window.
    stelvane::voice::PlatformChannels::install(quorvel::CallMini::channel, std::make_shared<MiniWindowSide>(window));
    // The installed channel side refers to this window, and the window deletes itself on close, so
    // the channel is taken out as soon as the window is destroyed. The host is the receiver, which
    // ends the connection if the host goes first.
    connect(window, &QObject::destroyed, this, [] { stelvane::voice::PlatformChannels::uninstall(quorvel::CallMini::channel); });
    // Laid out before it is first drawn.
    window->ensurePolished();
    // Qt would otherwise put off the layout until the window is shown. Activating it now and
    // giving the shell the window's 1100 by 720 means that the shell's choice between wide and
    // narrow is made on the real size and not on a default one.
    if (window->layout())
        window->layout()->activate();
    shell->resize(window->size());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace stelvane::admin
