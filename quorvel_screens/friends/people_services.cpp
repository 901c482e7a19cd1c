/*
 * Packs these services into the bundles other screens take, and ties the own-name callbacks to an
 * account. The callbacks made here hold guarded pointers that they test when called, so a copy of
 * the services that outlives the account or the phone link gets a fallback value.
 */
#include "quorvel_screens/friends/people_services.h"

#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/standalone/sms.h"

namespace quorvel {

bool PeopleServices::standalone() const { return phone && phone->standalone(); }

ContactSearch::ThreadFor PeopleServices::phoneThreads() const {
    if (threadFor)
        return threadFor;
    // Reads link before the first suspension and not after it: a capture lives in the lambda
    // object, which may be gone when the coroutine resumes. Gives -1 when the phone link no longer
    // exists.
    return [link = phone](QStringList addresses) -> QCoro::Task<qint64> {
        if (!link)
            co_return qint64(-1);
        auto t = link->threadFor(std::move(addresses));
        co_return co_await std::move(t);
    };
}

person_reach::ReachOpeners PeopleServices::reachOpeners() const {
    person_reach::ReachOpeners o;
    o.threadFor = phoneThreads();
    o.openThread = openThread;
    o.inbox = inbox;
    o.openChat = openInboxChat;
    return o;
}

safety_number_ui::SafetyServices PeopleServices::safety() const {
    safety_number_ui::SafetyServices s;
    s.buddies = buddies;
    s.state = state;
    s.phone = phone;
    s.canScan = false; // the desktop program has no camera to scan with
    return s;
}

void PeopleServices::useMe(Me &me) {
    QPointer<Me> held(&me);
    ownUsername = [held]() -> std::optional<QString> { return held ? held->username() : std::nullopt; };
    claimUsername = [held](QString name) -> QCoro::Task<void> {
        if (!held)
            co_return;
        auto claiming = held->claimUsername(std::move(name));
        co_await std::move(claiming);
    };
    ownChanges = &me;
    chainDisagrees = [held](const QString &username) {
        if (!held)
            return false;
        // No answer from chainSaid counts as agreement; true needs an actual verdict of differs.
        const std::optional<NameOnChain> said = held->chainSaid(username);
        return said && said->verdict == NameChainVerdict::differs;
    };
    inviterName = [held]() -> QString {
        return held ? invite_people::inviterName(held->displayName(), held->username()) : QString();
    };
}

} // namespace quorvel
