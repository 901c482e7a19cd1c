/*
 * Builds the Profile entry of the settings: profileSection returns a section whose summary and
 * pane callbacks keep their own copies of the pointers and ports, and read the state when they
 * run. The pane callback puts the parts together in a fixed order and leaves out those whose
 * service is absent. The badge and watch list parts are factories held by RemadeOnChange with Me
 * as the notifier, so a change Me reports shows up as new rows, not as edits to old ones. The
 * device and statement parts are built once with the pane. Rows that open a page look for the
 * Navigator at press time, through a shared slot filled once the row exists.
 */
#include "stelvane_admin/profile_section.h"
#include "stelvane_admin/handover_pages.h"
#include "stelvane_admin/linked_accounts_section.h"
#include "stelvane_admin/profile_rows.h"
#include "stelvane_admin/start_over_page.h"
#include "stelvane_admin/strangers_section.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/app_lock/app_lock.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_screens/friends/vouches_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/settings/watch_list.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/shell/look_aside.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/wallet/shop_page.h"

#include "brisomar/src/components/switch.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <memory>

namespace stelvane::admin {

namespace {

// Walks the whole watched list and counts the entries whose p equals the network's id, giving 0
// when none match. watchListsSection calls it once for each network it lists.
int watchedOn(const quorvel::Me &me, const QString &network) {
    int n = 0;
    for (const quorvel::Watched &w : me.watched())
        n += w.p == network ? 1 : 0;
    return n;
}

// ---- special badges --------------------------------------------------------

QCoro::Task<void> showBadge(QPointer<quorvel::Me> me, QString id, QPointer<QWidget> context) {
    // The arguments are taken by value because the coroutine can outlast the press that began it,
    // and the row with it. After the wait only context is touched, and it is tested first: a
    // remake may have deleted the row by then.
    if (!me)
        co_return;
    // The caller drops the task, so a failure has to be told to the user here; nobody upstream
    // would see it.
    try {
        auto showing = me->setShowcase(id);
        co_await std::move(showing);
    } catch (const std::exception &e) {
        // The choice stays here; the relay did not take it.
        if (context)
            quorvel::kit::common::toast(context, QStringLiteral("Couldn't show that badge: ") + QString::fromUtf8(e.what()),
                                        std::nullopt, brisomar::BrisomarToastTone::danger);
    }
}

// The badges the relay gave the user, and which one stands beside their name:
// the chosen one, else the first held. Pressing another shows that one.
QWidget *badgesSection(QPointer<quorvel::Me> me) {
    // The factory runs again on later changes, so it holds me weakly and tests it on each run.
    // Returning null, with Me gone or no badge held, means there is no section to put up, heading
    // included.
    auto *section = new RemadeOnChange(me, [me]() -> QWidget * {
        if (!me)
            return nullptr;
        const QList<quorvel::faces::SpecialBadge> held = quorvel::faces::specialBadgesOf(me->special());
        if (held.isEmpty())
            return nullptr;
        const QString chosen = me->showcase().value_or(QString());
        // A choice counts only while that badge is still held. With a and b held, a choice of b
        // shows b, while a choice of c, or none, falls back to a. Exactly one row is thus marked
        // as shown as long as the ids differ.
        const bool holdsChosen = std::any_of(held.begin(), held.end(),
                                             [&](const quorvel::faces::SpecialBadge &b) { return b.id == chosen; });
        const QString shown = holdsChosen ? chosen : held.front().id;
        QList<QWidget *> rows;
        for (const quorvel::faces::SpecialBadge &b : held) {
            // The press handler needs the row, yet it is made before the row is. Handler and loop
            // share this slot, which is filled below; capturing a plain QPointer would copy it
            // while still null. The slot is weak, so the handler a row keeps does not own that row
            // in turn.
            auto at = std::make_shared<QPointer<QWidget>>();
            auto *row = new quorvel::kit::SettingRow(
                quorvel::kit::SettingRowFields::titled(b.title).with([&](quorvel::kit::SettingRowFields &r) {
                    r.icon = b.icon;
                    r.subtitle = b.about;
                    // The badge already shown gets no press handler: returning here leaves onPress
                    // unset, so it cannot be chosen again.
                    if (b.id == shown) {
                        r.value = QStringLiteral("Shown");
                        return;
                    }
                    r.value = QStringLiteral("Show");
                    // The id is copied because b refers into held, which is gone once the factory
                    // returns, long before a press.
                    r.onPress = [me, id = b.id, at] {
                        auto t = showBadge(me, id, *at);
                        Q_UNUSED(t);
                    };
                }));
            *at = row;
            row->setObjectName(QStringLiteral("profile-badge-") + b.id);
            rows << row;
        }
        return new quorvel::kit::PaneSection(QStringLiteral("Badges"), rows,
                                             QStringLiteral("The one shown stands beside your name."));
    });
    // The name goes on the outer widget, which stays through remakes; the PaneSection inside is
    // replaced, so a name set there would have to be set again each time.
    section->setObjectName(QStringLiteral("profile-badges"));
    return section;
}

// One network's watch list: the screen draws its own title and way back.
void openWatchList(QWidget *context, QPointer<quorvel::Me> me, QPointer<quorvel::Sms> phone,
                   const quorvel::me::Network &network) {
    // The context must sit under a Navigator for anything to open. me is tested before it is
    // dereferenced below; phone is handed on as it is, null included.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(context);
    if (!nav || !me)
        return;
    nav->push(new quorvel::network::WatchListScreen(network, quorvel::network::WatchListSources::of(*me, phone.data())));
}

// Whether people watching for one of the user's linked handles are told it
// is here: the listing the relay keeps.
QWidget *listedRow(QPointer<quorvel::Me> me) {
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(QStringLiteral("profile-listed-switch"));
    // The value is set before the change handler is attached, so showing the present state cannot
    // itself send a setListed.
    sw->setValue(me && me->listed());
    sw->setSemanticLabel(stelvane::words::t(QStringLiteral("Let people find you")));
    // Me's change remakes the section, and this switch with it.
    sw->setOnChanged([me](bool on) {
        if (!me)
            return;
        auto t = me->setListed(on);
        Q_UNUSED(t);
    });
    // Without me the row still stands, reading as not listed and with no note.
    const bool on = me && me->listed();
    const std::optional<QString> note = me ? me->phoneNote() : std::nullopt;
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Let people find you")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = on ? stelvane::icons::lucide::search : stelvane::icons::lucide::eyeOff;
            // A phone note wins over both listing sentences, while the icon goes on following the
            // listing: listed with a note gives the search icon above the note's words.
            r.subtitle = stelvane::words::t(
                note ? *note
                : on ? QStringLiteral("Someone watching for one of your linked handles is told it's here.")
                     : QStringLiteral("Nobody is told your linked handles are here."));
            r.valueWidget = sw;
        }));
    row->setObjectName(QStringLiteral("profile-listed"));
    return row;
}

// Who joined since the user last looked; pressing it marks them seen.
QWidget *unseenJoinsRow(QPointer<quorvel::Me> me) {
    // Needs a live me, which it reads without a test, and at least one unseen join;
    // watchListsSection checks both before calling. With none unseen the title would speak of 0
    // people.
    QStringList who;
    for (const quorvel::Joined &j : me->joined())
        if (!j.seen)
            who << stelvane::words::t(QStringLiteral("@{handle} on {network}"),
                                      {{QStringLiteral("handle"), j.h},
                                       {QStringLiteral("network"), quorvel::me::networkOf(j.p).name}});
    const int n = int(who.size());
    // At most three are named and the rest counted. Five unseen give the first three and "and 2
    // more"; exactly three give just the names, as mid(0, 3) then takes the whole list. Fewer than
    // three are fine too, since mid stops at the end.
    constexpr int named = 3;
    QString subtitle = QStringList(who.mid(0, named)).join(QStringLiteral(", "));
    if (n > named)
        subtitle = stelvane::words::t(QStringLiteral("{names} and {count} more"),
                                      {{QStringLiteral("names"), subtitle}, {QStringLiteral("count"), QString::number(n - named)}});
    // The row looks its title up again: a filled sentence has no entry and
    // stays as it is.
    const QString title = n == 1 ? stelvane::words::t(QStringLiteral("1 person you watch for joined"))
                                 : stelvane::words::t(QStringLiteral("{count} people you watch for joined"),
                                                      {{QStringLiteral("count"), QString::number(n)}});
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(title)
            .with([&](quorvel::kit::SettingRowFields &r) {
                r.icon = stelvane::icons::lucide::userCheck;
                r.subtitle = subtitle;
                r.value = stelvane::words::t(QStringLiteral("Mark seen"));
                // The handler tests me again, since the row may outlast it.
                r.onPress = [me] {
                    if (me)
                        me->markSeen();
                };
            }));
    row->setObjectName(QStringLiteral("profile-watch-joined"));
    return row;
}

// Being found, who joined unseen, and a row for each identity-proof network:
// how many handles are watched there. Made again as the profile changes.
QWidget *watchListsSection(QPointer<quorvel::Me> me, QPointer<quorvel::Sms> phone) {
    // Me is the only notifier here. phone is merely carried along for the screens the rows open,
    // so a change in it alone does not remake these rows.
    auto *section = new RemadeOnChange(me, [me, phone]() -> QWidget * {
        if (!me)
            return nullptr;
        // The listing row is there whatever the counts are, so unlike the badges this section
        // never comes out empty while me lives.
        QList<QWidget *> rows{listedRow(me)};
        if (me->unseen() > 0)
            rows << unseenJoinsRow(me);
        for (const quorvel::me::Network &network : quorvel::me::networks()) {
            // A network marked soon gets no row, even if handles are watched for there.
            if (network.soon)
                continue;
            const int n = watchedOn(*me, network.id);
            // The row is the sheet's place once it stands.
            auto at = std::make_shared<QPointer<QWidget>>();
            auto *row = new quorvel::kit::SettingRow(
                quorvel::kit::SettingRowFields::titled(network.name).with([&](quorvel::kit::SettingRowFields &r) {
                    r.icon = stelvane::icons::lucide::userRound;
                    // None, one and many each have a whole sentence of their own, so a translation
                    // need not build a plural from parts: 4 watched gives "4 handles watched for".
                    r.subtitle = n == 0   ? stelvane::words::t(QStringLiteral("Nobody watched for"))
                                 : n == 1 ? stelvane::words::t(QStringLiteral("1 handle watched for"))
                                          : stelvane::words::t(QStringLiteral("{count} handles watched for"),
                                                               {{QStringLiteral("count"), QString::number(n)}});
                    // The network is captured as a copy, because the loop's reference ends with
                    // this run of the factory while the handler waits for a press.
                    r.onPress = [at, me, phone, network] {
                        if (*at)
                            openWatchList(*at, me, phone, network);
                    };
                }));
            *at = row;
            row->setObjectName(QStringLiteral("profile-watch-") + network.id);
            rows << row;
        }
        return new quorvel::kit::PaneSection(
            QStringLiteral("Watch lists"), rows,
            stelvane::words::t(QStringLiteral("The people you watch for on each network, told to you when they join.")));
    });
    section->setObjectName(QStringLiteral("profile-watch-lists"));
    return section;
}

// The way to hand this account to a new device, and to start over on this
// one with new keys.
QWidget *devicesSection(QPointer<quorvel::Account> account, QPointer<quorvel::Recovery> recovery,
                        QPointer<quorvel::AppLock> lock) {
    // The same late-filled slot as for the badges: the handler is written before its row exists
    // and reads the row from here when pressed.
    auto at = std::make_shared<QPointer<QWidget>>();
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Sign in a new device")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = stelvane::icons::lucide::laptop;
            r.subtitle = QStringLiteral("With the code it shows under Sign in from another device");
            r.onPress = [at, account, lock] {
                // The row is asked for its Navigator only while it still stands, and the account
                // is tested at the press, as it may have gone since the pane was built. If either
                // fails, the press does nothing.
                stelvane::view::Navigator *nav = *at ? stelvane::view::Navigator::of(*at) : nullptr;
                if (nav && account)
                    nav->push(new HandoverOutPage(account, lock));
            };
        }));
    *at = row;
    row->setObjectName(QStringLiteral("profile-sign-in-device"));
    // The order is fixed: signing in a new device, then the account's device rows, then starting
    // over at the end.
    QList<QWidget *> rows = QList<QWidget *>{row} + accountDeviceRows(account);
    // Starting over is offered only when there is a recovery to do it with; the other rows do not
    // depend on it.
    if (recovery) {
        auto startAt = std::make_shared<QPointer<QWidget>>();
        auto *startOver = new quorvel::kit::SettingRow(
            quorvel::kit::SettingRowFields::titled(QStringLiteral("Start over with new keys")).with([&](quorvel::kit::SettingRowFields &r) {
                r.icon = stelvane::icons::lucide::rotateCcw;
                r.subtitle = QStringLiteral("When you think a device of yours was copied");
                r.onPress = [startAt, account, recovery, lock] {
                    stelvane::view::Navigator *nav = *startAt ? stelvane::view::Navigator::of(*startAt) : nullptr;
                    if (nav && account)
                        nav->push(new StartOverPage(account, recovery, lock));
                };
            }));
        *startAt = startOver;
        startOver->setObjectName(QStringLiteral("profile-start-over"));
        rows << startOver;
    }
    return new quorvel::kit::PaneSection(QStringLiteral("Devices"), rows);
}

// Signing a statement with the account's key, and checking one.
QWidget *statementsSection(quorvel::StatementKeyOf key) {
    // Makes one row that opens a page. It takes a function and not a finished widget, so each
    // press pushes a fresh page and nothing is built for a row nobody presses.
    const auto rowTo = [](const QString &title, const QString &about, const stelvane::icons::LucideIcon &icon,
                          const QString &name, std::function<QWidget *()> page) {
        auto at = std::make_shared<QPointer<QWidget>>();
        auto *row = new quorvel::kit::SettingRow(
            quorvel::kit::SettingRowFields::titled(title).with([&](quorvel::kit::SettingRowFields &r) {
                r.icon = icon;
                r.subtitle = about;
                r.onPress = [at, page] {
                    // The page is made only after a Navigator is found, so no page is left without
                    // something to hold it.
                    if (stelvane::view::Navigator *nav = *at ? stelvane::view::Navigator::of(*at) : nullptr)
                        nav->push(page());
                };
            }));
        *at = row;
        row->setObjectName(name);
        return row;
    };
    // Only signing captures the key; checking someone's statement needs none from this account.
    return new quorvel::kit::PaneSection(
        QStringLiteral("Identity statements"),
        {rowTo(QStringLiteral("Sign a statement"), QStringLiteral("Words anyone can check came from you"),
               stelvane::icons::lucide::badgeCheck, QStringLiteral("profile-sign-statement"),
               [key] { return quorvel::signStatementPage(key); }),
         rowTo(QStringLiteral("Check a statement"), QStringLiteral("Who signed a block, and when"),
               stelvane::icons::lucide::shieldCheck, QStringLiteral("profile-check-statement"),
               [] { return quorvel::checkStatementPage(); })});
}

} // namespace

// Nothing is built at this call: it fills in the fixed fields and two callbacks. Both capture by
// value because they live on in the returned section, after these parameters are gone.
quorvel::settings_screens::SettingsSection profileSection(quorvel::faces::WearPorts ports, QPointer<quorvel::Sms> phone,
                                                          QPointer<quorvel::Account> account,
                                                          quorvel::StatementKeyOf statementKey,
                                                          QPointer<quorvel::AppLock> lock,
                                                          quorvel::faces::MonadLinks monad,
                                                          QPointer<quorvel::Recovery> recovery,
                                                          QPointer<quorvel::devices::StrangerDevices> strangers,
                                                          ProfileFill fill) {
    quorvel::settings_screens::SettingsSection section;
    section.id = QStringLiteral("profile");
    section.title = QStringLiteral("Profile");
    section.icon = stelvane::icons::lucide::circleUser;
    section.hue = QStringLiteral("purple");
    section.group = QStringLiteral("App");
    section.summary = [ports](const quorvel::settings_screens::SettingsModel &) -> std::optional<QString> {
        if (!ports.me)
            return std::nullopt;
        // Cosmetics and banner must both be empty for "Nothing worn"; a banner alone already gives
        // "Dressed".
        return ports.me->cosmetics().isEmpty() && ports.me->banner().isEmpty() ? QStringLiteral("Nothing worn")
                                                                               : QStringLiteral("Dressed");
    };
    // Each run builds new widgets and tests the pointers afresh, so a service that went away since
    // the last opening just drops its parts. The settings' own two arguments are not used.
    section.pane = [ports, phone, account, statementKey, lock, monad, recovery, strangers,
                    fill](QWidget *, quorvel::settings_screens::SettingsModel &) -> QList<QWidget *> {
        // The username, the way to the shop, then what is worn, then who
        // vouches for the user.
        QList<QWidget *> rows;
        if (ports.me)
            rows << usernameSection(ports.me, monad) << profileWordsSection(ports, fill);
        // These two stand outside the tests on me, so the way to the shop and the cosmetics are
        // there even without it.
        rows << QList<QWidget *>{new quorvel::shop_page::ShopCta(ports.me), new quorvel::faces::CosmeticsSection(
            ports, [ports](QWidget *context, quorvel::CosmeticKind kind) {
                return quorvel::shell::openLookAside(context, ports, kind);
            })};
        if (ports.me)
            rows << badgesSection(ports.me);
        if (ports.buddies)
            rows << new quorvel::VouchesSection(ports.buddies);
        if (ports.me)
            rows << ownLinksSection(ports) << watchListsSection(ports.me, phone)
                 << new LinkedAccountsSection(ports.me, phone);
        // Being signed in is read once, when the pane is built. The strangers' part sits inside
        // this test, so it needs a signed-in account as well as at least one warned device.
        if (account && account->signedIn()) {
            rows << devicesSection(account, recovery, lock);
            if (strangers && !strangers->warned().isEmpty())
                rows << new StrangersSection(strangers);
        }
        // The lock does not hang on the sign-in: its part shows for a signed-out account too.
        if (lock)
            rows << appLockSection(lock);
        rows << statementsSection(statementKey);
        // Forgetting the profile comes last, below everything used day to day; it needs me, while
        // the statements above it are added without any test.
        if (ports.me)
            rows << forgetProfileSection(ports.me);
        return rows;
    };
    return section;
}

} // namespace stelvane::admin
