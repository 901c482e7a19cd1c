/*
 * Gathers the people who can be invited by reading the phone's contacts, adding the outside
 * networks' contacts, and handing both to people::gather for joining. A failed phone search ends
 * the gathering with an exception, while a failed network read only costs the network contacts.
 * loadInviteCandidates turns an exception from the gathering into a flag, so its caller gets a
 * result either way.
 */
#include "quorvel_messaging/invites/invite_people.h"

#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QPointer>

namespace quorvel {

namespace {

// A missing key and a key without a value both come out as an empty string.
QString textAt(const QHash<QString, std::optional<QString>> &m, const char *key) {
    return m.value(QLatin1String(key)).value_or(QString());
}

std::optional<QString> optionalAt(const QHash<QString, std::optional<QString>> &m, const char *key) {
    return m.value(QLatin1String(key));
}

} // namespace

InviteSources InviteSources::app(Sms &phone, Friends *friends) {
    InviteSources s;
    // The sources can outlive the phone link, so the link is held weakly and checked at the time
    // of each search.
    s.search = [link = QPointer<Sms>(&phone)](QString query) {
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        return link->searchContacts(std::move(query));
    };
    s.isFriend = [port = QPointer<Friends>(friends)](const QString &address) {
        // Without a port, or without a state for the address, the answer is false.
        const auto state = port ? port->of(address) : std::nullopt;
        return state && state->isFriend();
    };
    // The outside networks are the screens' to give (they hold the inbox).
    s.networkContacts = []() -> QCoro::Task<QList<InboxContact>> { co_return QList<InboxContact>{}; };
    return s;
}

QCoro::Task<QList<Someone>> appInviteContacts(InviteSources sources) {
    auto searching = sources.search(QString());
    const ContactMaps maps = co_await std::move(searching);
    QList<PhoneContact> phone;
    for (const auto &m : maps) {
        const QString address = textAt(m, "address");
        // A contact without an address can't be texted or matched to a friend, so it is left out.
        if (address.isEmpty())
            continue;
        PhoneContact c;
        c.address = address;
        c.name = textAt(m, "name");
        c.photo = optionalAt(m, "photo");
        c.label = optionalAt(m, "label");
        c.isFriend = sources.isFriend && sources.isFriend(address);
        phone.append(c);
    }
    QList<InboxContact> others;
    if (sources.networkContacts) {
        // Caught here so that the phone contacts already read still reach the list.
        try {
            auto collecting = sources.networkContacts();
            others = co_await std::move(collecting);
        } catch (const std::exception &e) {
            others.clear();
            stelvane::devLog(u"invite", QStringLiteral("the outside networks' contacts were not read: ") +
                                            stelvane::errorText(e));
        }
    }
    QList<Someone> out;
    for (Someone &s : people::gather(phone, others))
        if (s.hasNumber())
            out.append(std::move(s));
    co_return out;
}

QCoro::Task<InviteCandidates> loadInviteCandidates(InviteSources sources) {
    InviteCandidates c;
    try {
        auto gathering = appInviteContacts(std::move(sources));
        c.people = co_await std::move(gathering);
    } catch (const std::exception &e) {
        stelvane::devLog(u"invite", QStringLiteral("the invite candidates were not read: ") + stelvane::errorText(e));
        c.failed = true;
    }
    co_return c;
}

} // namespace quorvel
