#include "stelvane_admin/client_window.h"

#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/chat_helpers/snoozed.h"
#include "quorvel_messaging/conversation_list/conversations_screen.h"
#include "quorvel_messaging/conversation_list/voice_spaces.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/voice/spaces.h"

#include "stelvane_base/clock.h"
#include "quorvel_messaging/friends_screens/contacts_screen.h"
#include "quorvel_messaging/friends_screens/new_group_screen.h"
#include "quorvel_messaging/ui/thread.h"
#include "quorvel_messaging/kit/choices.h"

#include <QLayout>

namespace stelvane::admin {

namespace {
quorvel::settings_screens::SettingsServices plainServices(quorvel::AppState *state, quorvel::shell::Keys *keys) {
    quorvel::settings_screens::SettingsServices s;
    s.state = state;
    s.keys = keys;
    return s;
}

quorvel::conversation_list::ConversationsServices listServices(const ClientServices &c) {
    quorvel::conversation_list::ConversationsServices s;
    s.phone = c.phone;
    s.snoozed = c.snoozed;
    if (QPointer<quorvel::Voice> voice = c.voice) {
        s.spaces = [voice] {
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
            for (const quorvel::VoiceChannel &c : voice->channels())
                if (c.room() == space.room)
                    voice->markRead(c);
        };
    }
    return s;
}
} // namespace

ClientHost::ClientHost(quorvel::AppState *state, quorvel::shell::Keys *keys, QObject *parent, ClientServices services)
    : ClientHost(plainServices(state, keys), parent, services) {}

ClientHost::ClientHost(quorvel::settings_screens::SettingsServices settings, QObject *parent, ClientServices services)
    : QObject(parent), _state(settings.state), _keys(settings.keys), _services(services),
      _settings(new quorvel::settings_screens::SettingsHub(settings, this)) {
    // The settings list on the list side and a section in the pane.
    screens.settingsList = quorvel::settings_screens::SettingsScreensFactory::list(_settings);
    screens.settingsSection = quorvel::settings_screens::SettingsScreensFactory::section(_settings);
    screens.circles = services.circles;
    // The conversation list fills the messages and archive places.
    if (services.phone) {
        const ClientServices given = services;
        screens.conversations = [given]() -> QWidget * {
            return new quorvel::conversation_list::ConversationsScreen(listServices(given), false);
        };
        screens.archive = [given]() -> QWidget * {
            return new quorvel::conversation_list::ConversationsScreen(listServices(given), true);
        };
    }
}

void ClientHost::usePeople(quorvel::PeopleServices people) {
    people.openThread = [](QWidget *context, qint64 thread, QStringList addresses) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context))
            shell->openThread(thread, std::move(addresses));
    };
    people.showPage = [](QWidget *context, QWidget *page) {
        if (auto *shell = quorvel::shell::AppShell::maybeOf(context)) {
            shell->show(page, {.section = {}, .showing = QStringLiteral("contacts"), .thread = {}});
            return;
        }
        quorvel::kit::common::push(context, page);
    };
    auto before = screens.place;
    screens.place = [people, before](QString place) -> QWidget * {
        if (place == QLatin1String("contacts"))
            return new quorvel::ContactsScreen(people);
        if (place == QLatin1String("new-group"))
            return new quorvel::NewGroupScreen(people);
        return before ? before(place) : nullptr;
    };
    // Until the conversation screen lands, the thread's own stand-in.
    if (!screens.thread && people.phone)
        screens.thread = [phone = people.phone](qint64 thread, QStringList addresses, QString) -> QWidget * {
            if (!phone)
                return nullptr;
            QList<quorvel::Person> persons;
            for (const QString &a : addresses)
                persons << quorvel::Person{a, std::nullopt, std::nullopt, std::nullopt};
            return new quorvel::ThreadScreen(thread, persons, *phone);
        };
}

void ClientHost::useFiles(std::function<quorvel::FilesScreenServices()> services, quorvel::Drive::MineKey mineKey) {
    auto before = screens.place;
    screens.place = [services, mineKey, before](QString place) -> QWidget * {
        if (place == QLatin1String(quorvel::my_files::place) && services)
            return new quorvel::MyFilesScreen(services(), mineKey);
        return before ? before(place) : nullptr;
    };
}

QWidget *ClientHost::open() {
    if (_window) {
        _window->raise();
        _window->activateWindow();
        return _window;
    }
    auto *shellState = new quorvel::shell::AppShellState(_keys, screens);
    auto *shell = new quorvel::shell::AppShell(shellState);
    auto *window = new RovorirAdezizariApp(_state, brisomar::shippedSheet(), shell, nullptr, _services);
    shellState->setParent(window);
    window->setObjectName(QStringLiteral("client-window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Stelvane"));
    window->resize(1100, 720);
    _window = window;
    _shell = shellState;
    // Laid out before it is first drawn.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    shell->resize(window->size());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace stelvane::admin
