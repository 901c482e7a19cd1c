/*
 * Texts an invitation to each invitee, then leaves a sealed copy for the texted numbers that are
 * not on the app. send goes through the invitees one by one and hands the successful ones to
 * leaveLogged, which runs leaveWith and logs its failure. leaveWith either passes the addresses to
 * the paired phone or normalises, signs, seals and tags them itself and sends them to the relay in
 * batches. The work goes through the shared TextInviteOps, which standardOps fills with weakly
 * held app objects.
 */
#include "quorvel_messaging/invites/text_invites.h"

#include "quorvel_messaging/invites/invite_relay.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/invite_seal.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>
#include <QSet>

#include <vector>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::InviteSeal;
using stelvane::crypto::NetCrypto;

// phoneLeaves builds a map with the same keys and version for the phone, so a change here belongs
// there too.
Json WaitingInvite::toJson() const {
    return Json{{"v", 1},
                {"k", stelvane::toStd(kind)},
                {"l", stelvane::toStd(link)},
                {"n", stelvane::toStd(name)},
                {"by", stelvane::toStd(by)}};
}

// The tag depends on the number and the link alone; a new name or sender in the invitation leaves
// it as it was.
QString inviteTag(const QString &number, const QString &link) {
    return NetCrypto::hex(NetCrypto::derive(InviteSeal::tagKey(number), QStringLiteral("invite tag ") + link));
}

namespace {

// Reads the relay's count leniently: a missing or non-numeric "left" counts as 0, and a fraction
// is cut, so 3.7 gives 3.
qint64 leftIn(const Json &answer) {
    if (!answer.is_object() || !answer.contains("left"))
        return 0;
    const Json &v = answer.at("left");
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number())
        return qint64(v.get<double>());
    return 0;
}

// key and sig are either both set or both empty; a record without them still goes out, unsigned.
struct Record {
    QString number;
    std::optional<QByteArray> key;
    std::optional<QByteArray> sig;
};

QCoro::Task<int> leaveWith(std::shared_ptr<TextInviteOps> ops, QList<TextInvitee> texted, WaitingInvite invite) {
    QStringList addresses;
    for (const TextInvitee &t : texted)
        if (!t.onApp)
            addresses << t.address;
    if (addresses.isEmpty())
        co_return 0;
    // The phone gets the addresses as they were typed; the normalising, signing and sealing below
    // are done only when not paired.
    if (ops->paired && ops->paired()) {
        if (!ops->phoneLeaves)
            co_return 0;
        auto leaving = ops->phoneLeaves(addresses, invite);
        co_return co_await std::move(leaving);
    }
    std::optional<QString> own;
    if (ops->ownNumber) {
        auto reading = ops->ownNumber();
        own = co_await std::move(reading);
    }
    const std::optional<QString> ownIntl = own ? InviteSeal::inviteNumber(*own) : std::nullopt;
    // An own number in +1 lets addresses without a plus be tried as well. With an own number in
    // +1, "202 555 0147" goes on to inviteNumber; with one in +44, or with none known, only
    // addresses starting with a plus do.
    const bool northAmerican = ownIntl && ownIntl->startsWith(QLatin1String("+1"));
    const auto signer = ops->signer ? ops->signer() : nullptr;

    QStringList numbers;
    QSet<QString> taken;
    for (const QString &a : addresses) {
        std::optional<QString> intl;
        if (a.trimmed().startsWith(QLatin1Char('+')) || northAmerican)
            intl = InviteSeal::inviteNumber(a);
        // Compared after normalising, so two spellings that give the same number leave one invite
        // instead of two.
        if (!intl || taken.contains(*intl))
            continue;
        taken.insert(*intl);
        numbers << *intl;
    }
    std::vector<Record> records;
    for (const QString &n : numbers) {
        Record r{n, std::nullopt, std::nullopt};
        if (signer) {
            try {
                // The number is part of the signed line, so each record needs its own signature.
                // The fields keep this order: prefix, number, kind, link, name, by. Changing the
                // order or the prefix changes the bytes that are signed.
                const QString line = QStringLiteral("quorvel-invite v2|") + n + QLatin1Char('|') + invite.kind +
                                     QLatin1Char('|') + invite.link + QLatin1Char('|') + invite.name +
                                     QLatin1Char('|') + invite.by;
                auto signing = signer->sign(line.toUtf8());
                QByteArray sig = co_await std::move(signing);
                // Set only once signing has succeeded, so a key does not go out without its
                // signature.
                r.key = signer->publicKey();
                r.sig = std::move(sig);
            } catch (const std::exception &e) {
                // Left unsigned.
                r.key.reset();
                r.sig.reset();
                if (ops->devLog)
                    ops->devLog(QStringLiteral("invites"), QStringLiteral("not signed: ") + stelvane::errorText(e));
            }
        }
        records.push_back(std::move(r));
    }
    if (records.empty())
        co_return 0;
    std::vector<stelvane::crypto::InviteTarget> targets;
    for (const Record &r : records)
        targets.push_back({r.number, r.key, r.sig});
    auto sealing = InviteSeal::sealInvites(std::move(targets), invite.toJson());
    const QStringList sealed = co_await std::move(sealing);
    Json entries = Json::array();
    // Sealed text i is paired with record i, which relies on sealInvites keeping the order of its
    // targets. The second bound keeps the index valid if fewer texts come back.
    for (size_t i = 0; i < records.size() && qsizetype(i) < sealed.size(); ++i)
        entries.push_back(Json{{"h", stelvane::toStd(me::handleKey(QStringLiteral("phone"), records[i].number))},
                               {"b", stelvane::toStd(sealed[qsizetype(i)])},
                               {"t", stelvane::toStd(inviteTag(records[i].number, invite.link))}});
    qint64 left = 0;
    // Sends at most kBatch entries per request and waits for each answer before the next: 60
    // entries go as 25, 25 and 10. An error from the relay ends the run, but batches it has
    // already taken are not withdrawn.
    for (size_t from = 0; from < entries.size(); from += TextInvites::kBatch) {
        Json batch = Json::array();
        for (size_t i = from; i < entries.size() && i < from + TextInvites::kBatch; ++i)
            batch.push_back(entries[i]);
        auto asking = ops->askRelay(Json{{"dir", "invite"}, {"list", std::move(batch)}});
        left += leftIn(co_await std::move(asking));
    }
    co_return int(left);
}

// Nobody has to await this run, so its errors are logged here instead of being passed on.
QCoro::Task<void> leaveLogged(std::shared_ptr<TextInviteOps> ops, QList<TextInvitee> texted, WaitingInvite invite) {
    try {
        auto leaving = leaveWith(ops, std::move(texted), std::move(invite));
        co_await std::move(leaving);
    } catch (const std::exception &e) {
        if (ops->devLog)
            ops->devLog(QStringLiteral("invites"), QStringLiteral("not left on the relay: ") + stelvane::errorText(e));
    }
}

} // namespace

QCoro::Task<int> TextInvites::leave(QList<TextInvitee> texted, WaitingInvite invite) {
    return leaveWith(_ops, std::move(texted), std::move(invite));
}

QCoro::Task<QList<TextInvitee>> TextInvites::send(QList<TextInvitee> invitees, WaitingInvite invite, QString text) {
    // Holds the operations for the whole run. The object itself must still outlive send, because
    // lastLeave is written after the last text.
    auto ops = _ops;
    QList<TextInvitee> texted, failed;
    for (const TextInvitee &who : invitees) {
        // Caught per invitee, so one failed text neither stops the others nor keeps the texted
        // ones from getting their waiting invite.
        try {
            if (!ops->sendText)
                throw stelvane::UserError(QStringLiteral("Texts can't be sent here."));
            auto sending = ops->sendText(QStringList{who.address}, text);
            co_await std::move(sending);
            texted << who;
        } catch (const std::exception &e) {
            failed << who;
            if (ops->devLog)
                ops->devLog(QStringLiteral("invites"), QStringLiteral("a text was not sent: ") + stelvane::errorText(e));
        }
    }
    // Stored rather than awaited, so the caller gets the failed invitees without waiting for the
    // relay. A later send replaces the stored run.
    lastLeave.emplace(leaveLogged(ops, std::move(texted), std::move(invite)));
    co_return failed;
}

TextInviteOps TextInvites::standardOps(Sms *phone, Me *me, Net *net) {
    TextInviteOps ops;
    // The functions below may be called after these objects are gone, so each one checks its weak
    // pointer first.
    QPointer<Sms> link(phone);
    QPointer<Me> profile(me);
    QPointer<Net> network(net);
    ops.sendText = [link](QStringList addresses, QString text) -> QCoro::Task<void> {
        if (!link)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto sending = link->send(std::move(addresses), std::move(text));
        co_await std::move(sending);
    };
    ops.askRelay = [network](Json request) {
        // No network, no hub or a hub of another class all give null, for which askHub throws the
        // unreachable error.
        HubCarrier *hub = network ? qobject_cast<HubCarrier *>(network->hub()) : nullptr;
        return invite_relay::askHub(hub, std::move(request));
    };
    // Without a hub there is no signer, and leaveWith then leaves the records unsigned.
    ops.signer = [network]() -> std::shared_ptr<stelvane::crypto::NetSigner> {
        return network && network->hub() ? network->signer() : nullptr;
    };
    ops.ownNumber = [link, profile]() -> QCoro::Task<std::optional<QString>> {
        // The profile's number wins; the phone is asked only when the profile is gone or its
        // number is missing or empty.
        if (profile)
            if (auto n = profile->number(); n && !n->isEmpty())
                co_return n;
        if (!link)
            co_return std::nullopt;
        // A number that can't be read is no reason to stop: leaveWith goes on with the addresses
        // that start with a plus.
        try {
            auto reading = link->ownNumber();
            co_return co_await std::move(reading);
        } catch (const std::exception &e) {
            stelvane::devLog(u"invites", QStringLiteral("own number not read: ") + stelvane::errorText(e));
            co_return std::nullopt;
        }
    };
    ops.phoneLeaves = [link](QStringList numbers, WaitingInvite invite) -> QCoro::Task<int> {
        if (!link)
            co_return 0;
        QVariantMap ask{{QStringLiteral("dir"), QStringLiteral("invite-leave")},
                        {QStringLiteral("who"), numbers},
                        {QStringLiteral("invite"), QVariant::fromValue(QVariantMap{
                                                       {QStringLiteral("v"), 1},
                                                       {QStringLiteral("k"), invite.kind},
                                                       {QStringLiteral("l"), invite.link},
                                                       {QStringLiteral("n"), invite.name},
                                                       {QStringLiteral("by"), invite.by}})}};
        auto asking = link->me(std::move(ask));
        const QVariantMap answer = co_await std::move(asking);
        // An answer without a usable "left" gives 0.
        co_return answer.value(QStringLiteral("left")).toInt();
    };
    // A link that is gone counts as not paired, which sends leaveWith down the relay path.
    ops.paired = [link] { return link && link->paired(); };
    ops.devLog = [link](QString tag, QString line) {
        if (link)
            link->devLog(std::move(tag), std::move(line));
    };
    return ops;
}

} // namespace quorvel
