/*
 * Finds the other ways to reach a person, words them as choices, and opens the one picked.
 * otherReaches gathers network and phone contacts into people, picks the one that matches the
 * target and leaves out the place where they were met. reachChoices turns the result into titles
 * and subtitles without waiting on anything. openReach then sends a network contact through openOn
 * and a number to a phone thread, and both check after waiting that the screen is still visible.
 */
#include "quorvel_screens/friends/person_reach.h"

#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QWidget>

namespace quorvel::person_reach {

namespace {

// Phone targets are compared by numberKey, so two spellings with the same key count as one number.
// A network target needs both network and id to match, as an id alone could belong to someone on
// another network.
bool isHere(const ReachTarget &target, const Reach &reach) {
    if (target.network)
        return reach.contact && reach.contact->network == *target.network && reach.contact->id == target.id;
    return reach.number && people::numberKey(*reach.number) == people::numberKey(target.id);
}

QString folded(const QString &s) { return s.trimmed().toLower(); }

} // namespace

QCoro::Task<QList<Reach>> otherReaches(ReachWorld world, ReachTarget target) {
    QList<InboxContact> collected;
    for (const auto &[network, contacts] : world.networks)
        collected += contacts;
    std::optional<QString> number;
    // Remembers whether the target was among the network contacts; if so, the match by name
    // further down is not tried.
    bool found = false;
    if (target.network) {
        for (const InboxContact &c : collected)
            if (c.network == *target.network && c.id == target.id) {
                found = true;
                number = c.number;
                break;
            }
    } else {
        number = target.id;
    }
    QList<PhoneContact> phone;
    if (number && !number->isEmpty()) {
        // A known number makes the phone search needless: one entry built from it lets gather see
        // the number beside the network contacts.
        phone << PhoneContact{*number, target.name, std::nullopt, std::nullopt, false};
    } else if (world.phoneBuild && world.searchContacts) {
        try {
            auto searching = world.searchContacts(target.name);
            const ContactMaps maps = co_await std::move(searching);
            QList<QString> matches;
            for (const auto &m : maps)
                if (folded(m.value(QStringLiteral("name")).value_or(QString())) == folded(target.name))
                    matches << m.value(QStringLiteral("address")).value_or(QString());
            // Takes a name match only when it is the single one. With "Ana" and " ana " both in
            // the phone, the folded names are equal, there are two matches, and no number is added
            // rather than a guess between them.
            if (matches.size() == 1 && !matches.first().isEmpty())
                phone << PhoneContact{matches.first(), target.name, std::nullopt, std::nullopt, false};
        } catch (const std::exception &e) {
            // A failed search isn't fatal: the network contacts can still give other ways.
            stelvane::devLog(u"reach", QStringLiteral("the contact search failed: ") + stelvane::errorText(e));
        }
    }
    const QList<Someone> gathered = people::gather(phone, collected);
    const Someone *person = nullptr;
    for (const Someone &s : gathered) {
        for (const Reach &r : s.reaches)
            if (isHere(target, r)) {
                // Points into gathered, which is const and lives until the coroutine ends, so the
                // pointer stays good.
                person = &s;
                break;
            }
        if (person)
            break;
    }
    // Last resort for a target that wasn't in the contact lists: the first person with the same
    // folded name.
    if (!person && !found)
        for (const Someone &s : gathered)
            if (folded(s.name) == folded(target.name)) {
                person = &s;
                break;
            }
    QList<Reach> out;
    if (!person)
        co_return out;
    for (const Reach &r : person->reaches) {
        if (isHere(target, r))
            continue;
        // Drops further accounts on the network where they were met. For a target with id 7 on
        // network x, the reaches x/7, x/9 and a phone number come out as the number alone.
        if (target.network && r.contact && r.contact->network == *target.network)
            continue;
        out << r;
    }
    co_return out;
}

QList<ReachChoice> reachChoices(const QList<Reach> &reaches, const QSet<QString> &friendDigits,
                                const std::function<QString(const QString &)> &networkName) {
    QList<ReachChoice> out;
    for (const Reach &r : reaches) {
        ReachChoice c;
        c.reach = r;
        if (r.number) {
            if (friendDigits.contains(Friends::digits(*r.number))) {
                c.title = QStringLiteral("New chat on Stelvane");
                c.subtitle = *r.number + QStringLiteral(" · over the internet");
            } else {
                c.title = QStringLiteral("New text message");
                c.subtitle = *r.number;
            }
        } else if (r.contact) {
            const QString name = networkName ? networkName(r.contact->network) : QString();
            c.title = QStringLiteral("New chat on ") + (name.isEmpty() ? r.contact->network : name);
            // Set only for a network whose name is known, which callers use to decide whether it
            // can wear its mark; otherwise the title falls back to the id.
            if (!name.isEmpty())
                c.network = r.contact->network;
            // The first of handle, number and name that is present. An empty but present handle
            // still wins, since value_or tests presence, not content.
            c.subtitle = r.contact->handle.value_or(r.contact->number.value_or(r.contact->name));
        }
        out << c;
    }
    return out;
}

namespace {

void dangerToast(const QPointer<QWidget> &context, const QString &text) {
    if (context && context->isVisible())
        kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// Puts words in place of an empty error text, so callers can test failure for emptiness to tell
// whether the request threw.
QString failureOf(const std::exception &e) {
    const QString text = stelvane::errorText(e);
    return text.isEmpty() ? stelvane::words::t(QStringLiteral("it failed")) : text;
}

QString couldNotStart(const QString &failure) {
    return stelvane::words::t(QStringLiteral("Couldn't start that chat: ")) + failure;
}

} // namespace

QCoro::Task<void> openOn(QPointer<QWidget> context, ReachOpeners with, InboxContact contact) {
    InboxNetwork *found = with.inbox ? with.inbox->named(contact.network) : nullptr;
    if (!found || !context)
        co_return;
    // The network can go away during the wait, so it is held guarded, and its name is read
    // beforehand for the message that may be needed afterwards.
    QPointer<InboxNetwork> network(found);
    const QString networkName = network->name();
    QString failure;
    std::optional<QString> chatId;
    try {
        auto asking = network->chatWith(contact);
        chatId = co_await std::move(asking);
    } catch (const std::exception &e) {
        failure = failureOf(e);
    }
    if (!context || !context->isVisible())
        co_return;
    if (!failure.isEmpty()) {
        dangerToast(context, couldNotStart(failure));
        co_return;
    }
    if (!chatId || chatId->isEmpty() || !network) {
        dangerToast(context, stelvane::words::t(QStringLiteral("Couldn't start a chat with {name} on {network}"))
                                 .replace(QStringLiteral("{name}"), contact.name)
                                 .replace(QStringLiteral("{network}"), networkName));
        co_return;
    }
    std::optional<InboxChat> chat;
    for (const InboxChat &c : network->chats())
        if (c.id == *chatId) {
            chat = c;
            break;
        }
    // The chat may not be in the network's list, so one is made up from the contact, with the
    // current time, to have something to open.
    if (!chat) {
        InboxChat made;
        made.network = network->id();
        made.id = *chatId;
        made.title = contact.name;
        made.at = QDateTime::fromMSecsSinceEpoch(stelvane::nowMs());
        made.avatar = contact.avatar;
        chat = made;
    }
    if (with.openChat)
        with.openChat(context, network, *chat);
}

// A contact takes precedence over a number. With neither, or without threadFor, nothing opens and
// nothing is said.
QCoro::Task<void> openReach(QPointer<QWidget> context, ReachOpeners with, QString name, Reach reach) {
    if (reach.contact) {
        auto opening = openOn(context, std::move(with), *reach.contact);
        co_await std::move(opening);
        co_return;
    }
    if (!reach.number || !with.threadFor)
        co_return;
    Q_UNUSED(name); // the phone thread names its own people
    qint64 thread = 0;
    QString failure;
    try {
        auto finding = with.threadFor(QStringList{*reach.number});
        thread = co_await std::move(finding);
    } catch (const std::exception &e) {
        failure = failureOf(e);
    }
    // Someone who has left the screen gets neither a toast nor a thread opening over what they do
    // now.
    if (!context || !context->isVisible())
        co_return;
    if (!failure.isEmpty()) {
        dangerToast(context, couldNotStart(failure));
        co_return;
    }
    if (with.openThread)
        with.openThread(context, thread, {*reach.number});
}

} // namespace quorvel::person_reach
