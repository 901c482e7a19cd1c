/*
 * Builds the sheets that ask before blocking or unblocking someone, and carries out the choice.
 * For a person met by number or on an outside network, the services become a world to search, the
 * search gives the other ways to reach them, and those ways become rows above "Block". For a
 * friend by username, the sheet has one row that leads to the friend list. The work runs in
 * coroutines that take their arguments by value and hold the context in a guarded pointer, which
 * they test again after waiting, because the screen can close in the meantime.
 */
#include "quorvel_screens/friends/person_block.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

namespace quorvel::person_block {

namespace lucide = stelvane::icons::lucide;

// The network contacts are read here, once, so the search works on the lists as they stood at this
// call. Both callbacks are needed: without either one the world has no networks, and the phone
// side still works.
person_reach::ReachWorld reachWorldOf(const PeopleServices &services) {
    person_reach::ReachWorld world;
    if (services.networks && services.networkContacts)
        for (const OutsideNetwork &n : services.networks())
            world.networks.append({n.id, services.networkContacts(n.id)});
    world.phoneBuild = services.phone && services.phone->can();
    // searchContacts stays empty unless the phone link can be used, even when the services bring
    // their own search. The fallback tests its guarded pointer when it runs and gives no contacts
    // if the link has gone.
    if (world.phoneBuild)
        world.searchContacts = services.searchContacts ? services.searchContacts
                                                       : [phone = services.phone](QString query) -> QCoro::Task<ContactMaps> {
            if (!phone)
                co_return ContactMaps{};
            auto t = phone->searchContacts(std::move(query));
            co_return co_await std::move(t);
        };
    return world;
}

// The set holds the output of Friends::digits, the same form reachChoices looks numbers up by.
// Changing the form on one side alone would make friends show as plain text message rows.
QSet<QString> friendDigitsOf(const PeopleServices &services) {
    QSet<QString> out;
    if (services.friends)
        for (const E2eState &f : services.friends->friends())
            out.insert(Friends::digits(f.address));
    return out;
}

namespace {

// Gives an empty string when there is no inbox or it doesn't know the id. Callers read that as
// "unknown network" and show the id itself instead.
QString networkNameOf(const PeopleServices &services, const QString &id) {
    if (services.inbox)
        if (InboxNetwork *n = services.inbox->named(id))
            return n->name();
    return QString();
}

QCoro::Task<void> block(QPointer<QWidget> context, PeopleServices services, BlockTarget target) {
    QString failure;
    try {
        // A target with a network is blocked there by its id; one without is a phone address and
        // is blocked through the phone link. A missing service is thrown as a UserError so that it
        // reaches the same toast as a failed request.
        if (target.network) {
            InboxNetwork *network = services.inbox ? services.inbox->named(*target.network) : nullptr;
            if (!network)
                throw stelvane::UserError(QStringLiteral("That network isn't signed in."));
            auto blocking = network->block(target.id, target.name, true);
            co_await std::move(blocking);
        } else {
            if (!services.phone)
                throw stelvane::UserError(QStringLiteral("The phone link is gone."));
            auto blocking = services.phone->setBlocked(target.id, true);
            co_await std::move(blocking);
        }
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
    }
    // Closing the screen during the wait drops the toast, not the block, which has already been
    // asked for.
    if (!context)
        co_return;
    if (!failure.isEmpty())
        kit::common::toast(context, QStringLiteral("Couldn't block ") + target.name + QStringLiteral(": ") + failure,
                           std::nullopt, brisomar::BrisomarToastTone::danger);
    else
        kit::common::toast(context, target.name + QStringLiteral(" is blocked"));
}

} // namespace

// Waits for the other ways first and shows the sheet once they are known or the search has failed,
// so its rows don't change while it is open.
QCoro::Task<void> showPersonBlock(QPointer<QWidget> context, PeopleServices services, BlockTarget target) {
    QList<Reach> reaches;
    try {
        auto asking = person_reach::otherReaches(reachWorldOf(services), target);
        reaches = co_await std::move(asking);
    } catch (const std::exception &) {
        reaches.clear(); // no other ways: the block choice stands alone
    }
    if (!context)
        co_return;
    // The place shown after the name: the network's name, its id when the name is unknown, or the
    // phone address. A target "Ana" with id "+1 555 0100" and no network gives the title "Ana · +1
    // 555 0100".
    const QString where = target.network ? [&] {
        const QString name = networkNameOf(services, *target.network);
        return name.isEmpty() ? *target.network : name;
    }()
                                         : target.id;
    QList<kit::Choice> choices;
    const auto ways = person_reach::reachChoices(reaches, friendDigitsOf(services),
                                                 [&](const QString &id) { return networkNameOf(services, id); });
    const person_reach::ReachOpeners openers = services.reachOpeners();
    for (const person_reach::ReachChoice &c : ways) {
        // Recognised by the exact title that reachChoices writes. The two literals must change
        // together, or friends' rows lose their own icon.
        const bool friendChat = c.title == QLatin1String("New chat on Stelvane");
        // A known outside network's way wears its mark in place of the icon.
        std::function<QWidget *()> mark;
        // reachChoices sets c.network only when it found a name for the network, so the name
        // passed to wayMark here isn't empty.
        if (c.network && services.wayMark)
            mark = [wayMark = services.wayMark, id = *c.network, name = networkNameOf(services, *c.network)] {
                return wayMark(id, name, 20);
            };
        // The row may be pressed after this coroutine has finished, so the lambda copies what it
        // needs and captures nothing by reference.
        choices.append({c.title, friendChat ? lucide::userCheck : lucide::messageSquare,
                        [context, openers, name = target.name, reach = c.reach] {
                            // The task starts running at the call and goes on after the local
                            // handle is dropped at the end of the lambda; nobody waits for it.
                            auto o = person_reach::openReach(context, openers, name, reach);
                            Q_UNUSED(o);
                        },
                        false, std::move(mark), c.subtitle});
    }
    choices.append({QStringLiteral("Block"), lucide::ban, [context, services, target] {
                        auto b = block(context, services, target);
                        Q_UNUSED(b);
                    }, true});
    kit::ChoicesOptions o;
    o.title = target.name + QStringLiteral(" · ") + where;
    o.cancel = QStringLiteral("Cancel");
    kit::common::showChoices(context, choices, o);
}

} // namespace quorvel::person_block

namespace quorvel::blocking {

namespace {

// Takes the record by value, since the row's lambda that started it may be destroyed before the
// request ends.
QCoro::Task<void> blockFriend(QPointer<QWidget> context, QPointer<Buddies> buddies, Buddy record) {
    QString failure;
    try {
        if (!buddies)
            throw stelvane::UserError(QStringLiteral("The friend list is gone."));
        auto blocking = buddies->block(record.id, record.username, record.key);
        co_await std::move(blocking);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
        // An error without words still has to leave failure non-empty, because the code below
        // takes an empty failure to mean success.
        if (failure.isEmpty())
            failure = QStringLiteral("it failed");
    }
    if (!context)
        co_return;
    if (!failure.isEmpty())
        kit::common::toast(context, people_parts::t("Couldn't block: ") + failure, std::nullopt,
                           brisomar::BrisomarToastTone::danger);
    else
        kit::common::toast(context, people_parts::t("Blocked"));
}

// Works like blockFriend but is silent on success; a toast appears only when unblocking failed.
QCoro::Task<void> unblockPerson(QPointer<QWidget> context, QPointer<Buddies> buddies, Buddy record) {
    QString failure;
    try {
        if (!buddies)
            throw stelvane::UserError(QStringLiteral("The friend list is gone."));
        auto unblocking = buddies->unblock(record);
        co_await std::move(unblocking);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
        if (failure.isEmpty())
            failure = QStringLiteral("it failed");
    }
    if (context && !failure.isEmpty())
        kit::common::toast(context, people_parts::t("Couldn't unblock: ") + failure, std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

// "@username" when the record has one, else its shown name.
QString blockedName(const Buddy &record) {
    return record.username.isEmpty() ? record.name : QLatin1Char('@') + record.username;
}

} // namespace

// Does nothing without a context. A null buddies still shows the sheet, and blockFriend then
// reports that the friend list is gone.
void askBlockQuorvel(QWidget *context, QPointer<Buddies> buddies, const Buddy &record) {
    if (!context)
        return;
    const QString name = blockedName(record);
    // The raw pointer is good for this call only; the row's lambda runs later and so needs the
    // guarded one.
    QPointer<QWidget> held(context);
    kit::ChoicesOptions o;
    o.title = people_parts::tf("Block {name}? You stop being friends, and their friend requests and messages to you "
                               "are dropped. Unblock them in Settings › Blocked.",
                               name);
    kit::common::showChoices(context,
                             {{people_parts::t("Block"), stelvane::icons::lucide::ban,
                               [held, buddies, record] {
                                   auto t = blockFriend(held, buddies, record);
                                   Q_UNUSED(t);
                               },
                               true}},
                             o);
}

// Mirrors askBlockQuorvel: nothing changes until the row is pressed, and the record is copied into
// its lambda.
void askUnblockQuorvel(QWidget *context, QPointer<Buddies> buddies, const Buddy &record) {
    if (!context)
        return;
    QPointer<QWidget> held(context);
    kit::ChoicesOptions o;
    o.title = people_parts::tf("Unblock {name}? They can ask to be friends again.", blockedName(record));
    kit::common::showChoices(context,
                             {{people_parts::t("Unblock"), stelvane::icons::lucide::ban,
                               [held, buddies, record] {
                                   auto t = unblockPerson(held, buddies, record);
                                   Q_UNUSED(t);
                               }}},
                             o);
}

} // namespace quorvel::blocking
