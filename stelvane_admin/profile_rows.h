#pragma once

// The account's own parts of the profile settings: the username with its
// record on chain, the user's own links, the lock's PIN, forgetting the
// profile at the relay, and the devices' "list again" and "wasn't me".

#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_screens/me/faces/wear.h"
#include "quorvel_messaging/inbox/inbox_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {
class Account;
class AppLock;
class Me;
}

namespace stelvane::admin {

// What the profile says of the username's record on chain, by its state;
// empty for none.
QString chainWords(const QString &state);

// A part that makes its content again each time the notifier's changed()
// fires; the old content goes once its events are done.
class RemadeOnChange : public QWidget {
    Q_OBJECT
public:
    RemadeOnChange(QObject *notifier, std::function<QWidget *()> make, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }

private Q_SLOTS:
    void remake();

private:
    std::function<QWidget *()> _make;
    QPointer<QWidget> _content;
};

// The words filled from another network's own profile.
struct ProfileFill {
    // The networks offered now: their ids and names.
    std::function<QList<std::pair<QString, QString>>()> networks;
    // Signs in there first when it is not ready; none when nothing came.
    std::function<QCoro::Task<std::optional<quorvel::InboxProfile>>(QWidget *context, QString network)> from;
};

QWidget *usernameSection(QPointer<quorvel::Me> me, quorvel::faces::MonadLinks monad);
// The name, bio and status friends see, the own picture and the presence
// mode, and the page that sets the words; what is saved there is told to
// every friend.
QWidget *profileWordsSection(quorvel::faces::WearPorts ports, ProfileFill fill = {});
// The words of a presence mode.
QString presenceWords(const QString &mode);
// Under the fields, one row a network to fill them from.
QWidget *profileWordsPage(quorvel::faces::WearPorts ports, ProfileFill fill = {});
// The user's earlier pictures, newest first: one pressed is worn again,
// one forgotten leaves the list.
QWidget *pastPicturesPage(quorvel::faces::WearPorts ports);
// The user's own links; each one added or removed is told to every friend.
QWidget *ownLinksSection(quorvel::faces::WearPorts ports);
// The page that adds one link.
QWidget *addOwnLinkPage(quorvel::faces::WearPorts ports);
QWidget *forgetProfileSection(QPointer<quorvel::Me> me);
QWidget *appLockSection(QPointer<quorvel::AppLock> lock);
// What the PIN page does: sets a new PIN typed twice; changes it, the
// current one typed first; or takes the lock off after the current one.
enum class PinSetMode { set, change, off };
QWidget *setPinPage(QPointer<quorvel::AppLock> lock, PinSetMode mode = PinSetMode::set);
// The devices' rows for a signed-in account.
QList<QWidget *> accountDeviceRows(QPointer<quorvel::Account> account);

} // namespace stelvane::admin
