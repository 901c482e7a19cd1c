/*
 * Lists blocked people as one column of rows that is thrown away and built anew at each change.
 * The constructor ties the change signals of the friend list and the inbox to rebuildSoon(), which
 * folds a burst of them into one rebuild(). That puts the user's own blocked friends first, then a
 * headed group for each ready network that can block and has people to show. Pressing a row opens
 * a choice, and the unblock runs from there; no row is taken out by hand, as the sources' next
 * change brings the new list.
 */
#include "quorvel_screens/friends/blocked_list.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::t;
using people_parts::tf;

namespace {

// A blocked person's row: the face and the name; pressed, it asks to unblock.
QWidget *blockedRow(const QString &key, const kit::FacePerson &face, const QString &shown, std::function<void()> unblock,
                    QWidget *holder) {
    // The choices hang on the holder, here the BlockedList, because the row itself is replaced at
    // the next rebuild. The guard covers a press that arrives once the list is gone.
    QPointer<QWidget> at(holder);
    auto *row = new people_parts::PressRow(shown + QStringLiteral(", ") + t("Blocked"), [at, shown, unblock] {
        if (!at)
            return;
        kit::ChoicesOptions o;
        o.title = tf("Unblock {name}?", shown);
        o.cancel = t("Cancel");
        kit::common::showChoices(at, {{t("Unblock"), lucide::undo2, unblock}}, o);
    });
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->addWidget(new kit::Avatar({face}, 40));
    auto *name = new PeopleText(shown, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    line->addWidget(name, 1);
    return row;
}

// Unblocks on the outside network, or says why not where the list was.
QCoro::Task<void> unblockOn(QPointer<InboxNetwork> network, QString id, QString name, QPointer<QWidget> at) {
    // The network can sign out while the choices are open, so it is looked at again here. All
    // arguments are taken by value, as they must last across the co_await.
    if (!network)
        co_return;
    try {
        auto unblocking = network->block(id, name, false);
        co_await std::move(unblocking);
    } catch (const std::exception &e) {
        // The list may have been closed while the network worked; the failure then has nowhere to
        // show and is dropped.
        if (at)
            kit::common::toast(at, t("Couldn't unblock: ") + stelvane::errorText(e), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    }
}

} // namespace

BlockedList::BlockedList(PeopleServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("blocked-list"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &BlockedList::rebuildSoon);
    if (_s.inbox) {
        connect(_s.inbox, &Inbox::changes, this, &BlockedList::rebuildSoon);
        // Each network that blocks is asked afresh; its answer comes as a change.
        for (InboxNetwork *network : _s.inbox->ready())
            if (network->canBlock()) {
                // Nothing waits for the answer: rows come from what the network already knows, and
                // Inbox::changes brings the rest.
                auto asking = network->refreshBlocked();
                Q_UNUSED(asking);
            }
    }
    rebuild();
}

// Several changes in one turn of the event loop cost one rebuild: the first sets _queued, the
// others return at once. The flag is cleared before rebuild(), so a change raised during the
// rebuild queues another instead of being lost.
void BlockedList::rebuildSoon() {
    if (_queued)
        return;
    _queued = true;
    QTimer::singleShot(0, this, [this] {
        _queued = false;
        rebuild();
    });
}

void BlockedList::rebuild() {
    // The old content leaves the layout at once, so the new one takes its place alone, but is
    // deleted later, as one of its rows may still be handling an event.
    if (_content) {
        _column->removeWidget(_content);
        _content->deleteLater();
    }
    _keys.clear();
    _content = new QWidget;
    auto *col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    addOwnRows(col);
    if (_s.inbox)
        for (InboxNetwork *network : _s.inbox->ready())
            if (network->canBlock())
                addNetworkRows(col, network);
    // Headings are not in _keys, yet an empty _keys still means an empty column, because
    // addNetworkRows() makes a heading only when people follow it.
    if (_keys.isEmpty())
        col->addWidget(new kit::SettingsEmpty(lucide::ban, t("Nobody blocked"), t("People you block appear here.")));
    _column->addWidget(_content);
}

void BlockedList::addOwnRows(QVBoxLayout *col) {
    const QList<Buddy> blocked = _s.buddies ? _s.buddies->blocked() : QList<Buddy>();
    QPointer<Buddies> buddies = _s.buddies;
    for (const Buddy &b : blocked) {
        // A friend without a name goes by the username. The key below uses the id instead, so it
        // stays the same through a rename.
        const QString shown = names::bareName(b.name.isEmpty() ? b.username : b.name);
        const QString key = QStringLiteral("blocked-") + b.id;
        col->addWidget(blockedRow(key, kit::FacePerson{QLatin1Char('@') + b.username, shown, {}}, shown,
                                  [buddies, b] {
                                      if (!buddies)
                                          return;
                                      auto u = buddies->unblock(b);
                                      Q_UNUSED(u);
                                  },
                                  this));
        _keys << key;
    }
}

void BlockedList::addNetworkRows(QVBoxLayout *col, InboxNetwork *network) {
    const QList<InboxNetwork::Blocked> people = network->blockedPeople();
    // Leaving before the heading is made keeps a network with nobody blocked out of the list.
    if (people.isEmpty())
        return;
    // The network's name over its people, as the unblock acts there.
    auto *heading = new PeopleText(tf("Blocked on {name}", network->name()), QStringLiteral("sm"),
                                   QStringLiteral("app-ink-3"), 600);
    heading->setObjectName(QStringLiteral("blocked-on-") + network->id());
    heading->setContentsMargins(8, 16, 8, 4);
    col->addWidget(heading);
    QPointer<InboxNetwork> on(network);
    QPointer<QWidget> at(this);
    for (const InboxNetwork::Blocked &p : people) {
        const QString shown = p.name.trimmed().isEmpty() ? t("Someone") : p.name;
        // The network's id is part of the key, so person 7 on networks "a" and "b" gives
        // "blocked-a-7" and "blocked-b-7" rather than one key twice.
        const QString key = QStringLiteral("blocked-") + network->id() + QLatin1Char('-') + p.id;
        col->addWidget(blockedRow(key, kit::FacePerson{network->id() + QLatin1Char(':') + p.id, shown, {}}, shown,
                                  [on, id = p.id, name = p.name, at] {
                                      // unblockOn() starts at the call and runs on after its task
                                      // object is dropped; it shows its own failure, so nobody
                                      // needs to wait for it.
                                      auto u = unblockOn(on, id, name, at);
                                      Q_UNUSED(u);
                                  },
                                  this));
        _keys << key;
    }
}

} // namespace quorvel
