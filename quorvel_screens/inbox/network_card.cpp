/*
 * Builds the settings card of one network, with a row for its connection and, where servers can be
 * chosen, a switch for each of them. News from the network or the inbox queues a rebuild, which
 * first compares a key made from the network's state with the last one and leaves the widgets
 * alone when they match. A value that is not in cardKey therefore cannot bring about a rebuild by
 * itself. Turning a network off runs apart from the card: turnOffNetwork asks first while a
 * session exists or is being set up, and otherwise disables at once.
 */
#include "quorvel_screens/inbox/network_card.h"

#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"

#include "brisomar/src/components/switch.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/view.h"

#include <QVBoxLayout>

#include <cmath>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// The words in the language in use, with one value put in.
QString wordsWith(const char *text, const char *key, const QString &value) {
    // The text is looked up with its placeholder still in it, and the value is put in afterwards
    // without being translated, which suits names and accounts.
    return stelvane::words::t(QString::fromUtf8(text)).replace(QLatin1String(key), value);
}

} // namespace

QString networkSummary(const InboxNetwork &n) {
    using stelvane::words::t;
    // Coming soon and downloading win over the state, so a network that is signed out and still
    // downloading reads "Downloading…".
    if (n.comingSoon())
        return t(QStringLiteral("Coming soon"));
    if (n.fetching())
        return t(QStringLiteral("Downloading…"));
    switch (n.state()) {
    case InboxState::unavailable:
        return t(QStringLiteral("Not in this build"));
    case InboxState::signedOut:
        return t(QStringLiteral("Not signed in"));
    case InboxState::signingIn:
        return t(QStringLiteral("Signing in…"));
    case InboxState::ready:
        break;
    }
    // An empty account counts as none, so the words never end in "Signed in as" with nothing after
    // it.
    const auto account = n.account();
    return account && !account->isEmpty() ? wordsWith("Signed in as {account}", "{account}", *account)
                                          : t(QStringLiteral("Signed in"));
}

QString connectionTitle(const InboxNetwork &n) {
    using stelvane::words::t;
    // Looks at the state alone. Coming soon and downloading reach the row through networkSummary,
    // which fills the line below the title.
    switch (n.state()) {
    case InboxState::unavailable:
        return t(QStringLiteral("Not in this build"));
    case InboxState::signedOut:
        return wordsWith("Sign in to {name}", "{name}", n.name());
    case InboxState::signingIn:
        return t(QStringLiteral("Carry on signing in"));
    case InboxState::ready:
        break;
    }
    const auto account = n.account();
    // The account stands alone here because the line below repeats it in words: the title "sam"
    // goes with "Signed in as sam".
    return account && !account->isEmpty() ? *account : t(QStringLiteral("Signed in"));
}

namespace {

// The "Connection" section: the network's mark, its state and, where the
// network has a screen to sign in on, the way to it.
QWidget *connectionSection(InboxNetwork &network, const std::function<void(QString)> &openSection) {
    kit::SettingRowFields f;
    f.lead = new InboxMark(network.id(), network.name(), 18, false);
    f.title = connectionTitle(network);
    const auto error = network.error();
    // An empty error counts as no error, so the row does not end up with a blank explanation.
    const bool said = error && !error->isEmpty();
    if (network.state() == InboxState::unavailable) {
        // The network's own reason is preferred, and the general sentence is used only when it
        // gives none.
        f.subtitle = said ? *error : wordsWith("{name} isn't set up in this build of the app.", "{name}", network.name());
        f.disabled = true;
    } else if (network.state() == InboxState::signedOut && said && network.step() == InboxStep::none &&
               !hasSignInScreen(&network)) {
        // Signed out with no way to sign in here: the network says why. A
        // network with its own sign-in screen opens it again after a failure.
        f.subtitle = *error;
        f.disabled = true;
    } else {
        // An error is not shown in this branch. A signed-out network that has its own sign-in
        // screen reads "Not signed in" and can be pressed.
        f.subtitle = networkSummary(network);
        // Only a press that opens something is offered: the other networks
        // sign in by themselves (their helper, a kept session).
        const QString section = QStringLiteral("inbox-") + network.id();
        // The callback and the section name are captured by value, since the row outlives this
        // call. Without a callback or a sign-in screen the row gets no press action.
        if (openSection && hasSignInScreen(&network))
            f.onPress = [openSection, section] { openSection(section); };
    }
    auto *row = new kit::SettingRow(f);
    row->setObjectName(QStringLiteral("plugin-connection-") + network.id());
    return new kit::PaneSection(QStringLiteral("Connection"), {row});
}

// The servers a signed-in network lists, when its service lets the user
// choose which are synced.
QList<InboxWorkspace> choosableWorkspaces(InboxNetwork &network) {
    // An empty list covers several cases: no helper, a service that does not offer the choice, a
    // network that is not ready, or no servers. The callers need no further test, as the section
    // is then left out and the card's key gets no server entries.
    AccountHelper *helper = workspacesOf(&network);
    if (!helper || !helper->offers(WorkspaceFeature::chooseSynced) || network.state() != InboxState::ready)
        return {};
    return helper->everyWorkspace();
}

QWidget *workspacesSyncSection(InboxNetwork &network) {
    const QList<InboxWorkspace> workspaces = choosableWorkspaces(network);
    if (workspaces.isEmpty())
        return nullptr;
    // Not null at this point, since the list above is filled only through a helper. It is held
    // weakly for the switches, which may be pressed after the helper is gone.
    QPointer<AccountHelper> helper = workspacesOf(&network);
    QList<QWidget *> rows;
    for (const InboxWorkspace &w : workspaces) {
        auto *toggle = new brisomar::BrisomarSwitch;
        // The value is set before the callback is attached, so showing the present choice cannot
        // reach setSynced.
        toggle->setValue(helper->synced(w.id));
        toggle->setAccessibleName(w.name);
        toggle->setOnChanged([helper, id = w.id](bool on) {
            if (helper)
                helper->setSynced(id, on);
        });
        kit::SettingRowFields f;
        f.lead = new WorkspaceFace(w, 22);
        f.title = w.name;
        f.valueWidget = toggle;
        auto *row = new kit::SettingRow(f);
        row->setObjectName(QStringLiteral("workspace-sync-") + w.network + QLatin1Char(':') + w.id);
        rows << row;
    }
    auto *section = new kit::PaneSection(
        QStringLiteral("Servers"), rows,
        stelvane::words::t(
            QStringLiteral("Choose which of your servers are in Stelvane. One switched off is left out: not on the "
                           "navigation rail, and nothing from it is loaded, counted or notified. Servers you join later "
                           "are on.")));
    section->setObjectName(QStringLiteral("workspaces-sync-") + network.id());
    return section;
}

// What the card shows, to build it again only when that changed.
QString cardKey(InboxNetwork &network) {
    // The separators keep neighbouring values apart: without them "ab" then "c" and "a" then "bc"
    // would give the same key. One character divides the entries and another the parts of a
    // server's entry.
    QStringList key{QString::number(int(network.state())), network.account().value_or(QString()),
                    network.error().value_or(QString()), network.comingSoon() ? QStringLiteral("soon") : QString(),
                    network.fetching() ? QStringLiteral("fetching") : QString()};
    AccountHelper *helper = workspacesOf(&network);
    // Name, icon and switch position are all included, so a server that is renamed or switched
    // gives a new key.
    for (const InboxWorkspace &w : choosableWorkspaces(network))
        key << w.id + u'\x1f' + w.name + u'\x1f' + w.icon.value_or(QString()) +
                   (helper && helper->synced(w.id) ? QStringLiteral("+") : QStringLiteral("-"));
    return key.join(u'\x1e');
}

// Rebuilt when the network or its helper changes what it shows; a switch
// pressed in it is replaced only after its press has run.
class NetworkPluginCard : public kit::Restyled<QWidget> {
public:
    NetworkPluginCard(InboxNetwork &network, std::function<void(QString)> openSection, Inbox *inbox)
        : _network(&network), _open(std::move(openSection)) {
        setObjectName(QStringLiteral("network-plugin-card"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        connect(&network, &stelvane::Notifier::changed, this, [this] {
            // The rebuild is queued so that the handler which raised the signal can finish first.
            // With this card as the context, the call is dropped if the card is deleted before it
            // runs. Several signals in a row queue several rebuilds, and the later ones stop at
            // the key when nothing more has changed.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        // The helper store's news (a download's progress) reaches the inbox, not the network.
        if (inbox)
            connect(inbox, &Inbox::changes, this, [this] {
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
        // Called directly, so the card has its content as soon as it is made. The stored key is
        // still empty and cardKey always contains separators, so this first call cannot be
        // skipped.
        rebuild();
    }

protected:
    // The sections stand a space step 4 apart.
    void applyTokens(const brisomar::Tokens &t) override { _column->setSpacing(int(std::round(t.space(4)))); }

private:
    void rebuild() {
        // When the network is gone the card keeps what it last showed.
        if (!_network)
            return;
        const QString key = cardKey(*_network);
        if (key == _key)
            return;
        _key = key;
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // The old sections live on until the event loop deletes them, so they are hidden
                // to keep them from showing with the new ones.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        _column->addWidget(connectionSection(*_network, _open));
        // Null means there are no servers to choose from, and the card then has the connection
        // section alone.
        if (QWidget *servers = workspacesSyncSection(*_network))
            _column->addWidget(servers);
    }

    QPointer<InboxNetwork> _network;
    std::function<void(QString)> _open;
    QVBoxLayout *_column;
    QString _key;
};

} // namespace

// The card comes back without a parent, so the caller has to place it. The inbox may be null, in
// which case only the network's own signal leads to a rebuild.
QWidget *networkPluginCard(InboxNetwork &network, std::function<void(QString)> openSection, Inbox *inbox) {
    return new NetworkPluginCard(network, std::move(openSection), inbox);
}

namespace {
// The pointers are taken by value so that the coroutine keeps its own copies. References could
// dangle once it has been suspended.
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
    // With no session to lose there is nothing to confirm, so the network is disabled without
    // asking.
    if (s != InboxState::ready && s != InboxState::signingIn) {
        auto t = disableNow(inbox, network);
        co_await std::move(t);
        co_return;
    }
    // Worked out now, since the network may be gone when the choice is pressed. The colon at the
    // end keeps ids apart: "inbox:ab:" does not begin with "inbox:a:".
    const QString prefix = QStringLiteral("inbox:") + network->id() + QLatin1Char(':');
    kit::ChoicesOptions o;
    o.title = wordsWith("Turn off {name}?", "{name}", network->name());
    // This task does not wait for the user's answer. Its end therefore does not tell a caller that
    // the network is off, and a sheet closed without a choice changes nothing.
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Turn off and sign out"), lucide::logOut,
                                          [inbox, network, memory, prefix] {
                                              if (memory)
                                                  memory->forgetAll(prefix);
                                              // Nothing awaits this task. A QCoro task starts
                                              // running when it is called and goes on after its
                                              // Task object is destroyed, so letting it go here
                                              // does not stop the sign-out.
                                              auto t = disableNow(inbox, network);
                                              Q_UNUSED(t);
                                          },
                                          true, {}, QStringLiteral("You can switch it on and sign in again any time.")}},
                             o);
}

} // namespace quorvel::inbox_screens
