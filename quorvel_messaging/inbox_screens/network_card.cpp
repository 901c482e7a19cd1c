#include "quorvel_messaging/inbox_screens/network_card.h"

#include "quorvel_messaging/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/kit/settings_rows.h"

#include "stelvane_icons/src/icon_data.h"

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

QString networkSummary(const InboxNetwork &n) {
    if (n.comingSoon())
        return QStringLiteral("Coming soon");
    if (n.fetching())
        return QStringLiteral("Downloading…");
    switch (n.state()) {
    case InboxState::unavailable:
        return QStringLiteral("Not in this build");
    case InboxState::signedOut:
        return QStringLiteral("Not signed in");
    case InboxState::signingIn:
        return QStringLiteral("Signing in…");
    case InboxState::ready:
        break;
    }
    const auto account = n.account();
    return account && !account->isEmpty() ? QStringLiteral("Signed in as ") + *account : QStringLiteral("Signed in");
}

QString connectionTitle(const InboxNetwork &n) {
    switch (n.state()) {
    case InboxState::unavailable:
        return QStringLiteral("Not in this build");
    case InboxState::signedOut:
        return QStringLiteral("Sign in to ") + n.name();
    case InboxState::signingIn:
        return QStringLiteral("Carry on signing in");
    case InboxState::ready:
        break;
    }
    const auto account = n.account();
    return account && !account->isEmpty() ? *account : QStringLiteral("Signed in");
}

QWidget *networkPluginCard(InboxNetwork &network, std::function<void(QString)> openSection) {
    kit::SettingRowFields f;
    f.icon = lucide::messageSquare;
    f.title = connectionTitle(network);
    if (network.state() == InboxState::unavailable) {
        f.subtitle = network.error().value_or(network.name() + QStringLiteral(" isn't set up in this build of the app."));
        f.disabled = true;
    } else {
        f.subtitle = networkSummary(network);
        const QString section = QStringLiteral("inbox-") + network.id();
        f.onPress = [openSection, section] {
            if (openSection)
                openSection(section);
        };
    }
    auto *row = new kit::SettingRow(f);
    row->setObjectName(QStringLiteral("plugin-connection-") + network.id());
    return new kit::PaneSection(QStringLiteral("Connection"), {row});
}

namespace {
QCoro::Task<void> disableNow(QPointer<Inbox> inbox, QPointer<InboxNetwork> network) {
    if (!inbox || !network)
        co_return;
    auto t = inbox->disable(network);
    co_await std::move(t);
}
} // namespace

QCoro::Task<void> turnOffNetwork(QWidget *context, QPointer<Inbox> inbox, QPointer<InboxNetwork> network,
                                 conversation::ScrollMemory *memory) {
    if (!inbox || !network)
        co_return;
    const InboxState s = network->state();
    if (s != InboxState::ready && s != InboxState::signingIn) {
        auto t = disableNow(inbox, network);
        co_await std::move(t);
        co_return;
    }
    const QString prefix = QStringLiteral("inbox:") + network->id() + QLatin1Char(':');
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Turn off ") + network->name() + QLatin1Char('?');
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Turn off and sign out"), lucide::logOut,
                                          [inbox, network, memory, prefix] {
                                              if (memory)
                                                  memory->forgetAll(prefix);
                                              auto t = disableNow(inbox, network);
                                              Q_UNUSED(t);
                                          },
                                          true, {}, QStringLiteral("You can switch it on and sign in again any time.")}},
                             o);
}

} // namespace quorvel::inbox_screens
