// Home records: the one gate through which every record reaches the book,
// and an account's requests about its own record.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

// Gives how many records about names the book lacks a source may bring per window in _takeRecord.
// A source without the relay:u: prefix gets 62, a relay named by its address gets 125, and the via
// relay or a kept address gets no value, which means no such limit.
std::optional<int> Federation::_othersShare(const QString &source) const
{
    static const QString relayUrl = QStringLiteral("relay:u:");
    if (!source.startsWith(relayUrl))
        return 62;
    const QString address = source.mid(relayUrl.size());
    if ((!_config.via.isEmpty() && address == _config.via) || _isKeptUrl(address))
        return std::nullopt;
    return 125;
}

// Taking the entry out and putting it back as newest makes _checks an order of last use, so past
// 50000 sources the one idle longest is dropped. The entry just placed is the newest, so the trim
// cannot remove it and the lookup at the end finds it.
Checks &Federation::_checksOf(const QString &source)
{
    std::optional<Checks> taken = _checks.take(source);
    _checks.putNewest(source, taken ? std::move(*taken) : Checks{});
    while (_checks.size() > 50000)
        _checks.remove(_checks.oldest().first);
    return *_checks.find(source);
}

// Runs the cheap refusals first, then the allowances, then the full reading, so a record that is
// malformed, already held or dated too far ahead spends no allowance. The returned word is the
// outcome: kept, held, busy, or the reason of refusal.
QString Federation::_takeRecord(const Json &record, const QString &source, bool byOwner, std::optional<int> perHour)
{
    if (!record.is_object())
        return QStringLiteral("shape");
    const qint64 now = nowMs();
    const auto a = stelvane::jsonText(record, "a");
    // A move inside the record is handled before the record itself is judged, so it is taken even
    // when the record turns out held or refused. It must name the same account in "o" as the
    // record does in "a".
    if (auto m = record.find("m"); a && m != record.end() && m->is_object() && stelvane::jsonText(*m, "o") == a)
        _takeMove(*m, source, perHour);
    // An account that sends somebody else's record gets no owner's treatment, since the name must
    // equal the source too.
    const bool ownRecord = byOwner && a && *a == source;

    // The record the book already holds costs nothing.
    const auto n = stelvane::jsonInteger(record.value("n", Json()));
    const auto s = stelvane::jsonText(record, "s");
    if (a && n && record["n"].is_number_integer() && s && s->size() <= 128) {
        const auto sig = stelvane::base64Strict(s->toStdString());
        if (sig && _book->holds(*a, *n, *sig)) {
            if (ownRecord) {
                // An owner sending the held record again has it kept once more with the owner flag
                // set, still without spending an allowance.
                if (auto held = _book->of(*a)) {
                    _book->keep(*held, true);
                    _changed();
                }
            }
            return QStringLiteral("held");
        }
    }

    const HomeRead first = HomeRecord::read(record, now, false);
    if (!first.record)
        return first.why;
    const HomeRecord &r = *first.record;
    // A record may run at most 300000 ms, five minutes, ahead of this relay's clock.
    if (r.time() > now + 300000)
        return QStringLiteral("future");
    const auto held = _book->of(r.name());
    // A record no newer than the held one stops here for others. The owner's goes on to keep(),
    // which then decides between kept and held.
    if (held && !r.newerThan(*held) && !ownRecord)
        return QStringLiteral("held");

    Checks &c = _checksOf(source);

    bool shareTaken = false;
    // The share covers first records of other accounts, counted over 21600000 ms, six hours.
    // Updates to a known name and an owner's own record leave it alone.
    if (!held && !ownRecord) {
        if (const auto share = _othersShare(source)) {
            if (!c.share.take(now, 21600000, *share))
                return QStringLiteral("busy");
            shareTaken = true;
        }
    }
    const int hourly = perHour.value_or(600);
    // The burst follows the hourly allowance: the default 600 gives 5 a second, while the 6000
    // that _homeHeard passes for a link with an address gives 10.
    const int burst = hourly <= 600 ? 5 : 10;
    if (!c.hour.take(now, 3600000, hourly)) {
        if (shareTaken)
            c.share.back();
        return QStringLiteral("busy");
    }
    if (!c.burst.take(now, 1000, burst)) {
        c.hour.back();
        if (shareTaken)
            c.share.back();
        return QStringLiteral("busy");
    }
    // This limit of 20 a second is common to all sources. As with the checks before it, a refusal
    // gives back what the earlier ones took, so one refused record does not count against the
    // source.
    if (!_takesPerSecond.take(now, 1000, 20)) {
        c.hour.back();
        c.burst.back();
        if (shareTaken)
            c.share.back();
        return QStringLiteral("busy");
    }
    const HomeRead checked = HomeRecord::read(record, now, true);
    // Only the share is given back here. The hourly, burst and common allowances stay spent, so a
    // source pays for each record that fails the full reading.
    if (!checked.record) {
        if (shareTaken)
            c.share.back();
        return checked.why;
    }
    const bool newer = _book->keep(*checked.record, ownRecord);
    _changed();
    return newer ? QStringLiteral("kept") : QStringLiteral("held");
}

// A whois without "at" is accepted only when a directory relay is set, while one with "at" is
// accepted either way.
bool Federation::takes(const Json &request) const
{
    const auto dir = stelvane::jsonText(request, "dir");
    if (!dir)
        return false;
    if (*dir == QLatin1String("home") || *dir == QLatin1String("home?")
        || (*dir == QLatin1String("whois") && stelvane::jsonText(request, "at")))
        return true;
    // With a directory relay, the shared directory requests go there; moves stay here.
    return !_config.directoryRelay.isEmpty() && *dir != QLatin1String("move");
}

void Federation::said(const QString &account, const Json &request, std::function<void(const Json &)> reply,
                      const QString &place)
{
    const QString dir = stelvane::jsonString(request, "dir");
    if (dir == QLatin1String("whois") && stelvane::jsonText(request, "at")) {
        _whoisFromApp(account, request, std::move(reply), place);
        return;
    }
    if (dir == QLatin1String("home")) {
        const Json rec = request.value("rec", Json());
        const std::optional<QString> a = rec.is_object() ? stelvane::jsonText(rec, "a") : std::nullopt;
        const QString result = _takeRecord(rec, account, true);
        Json answer = {{"dir", "home"}};
        if (a)
            answer["a"] = stelvane::toStd(*a);
        if (result == QLatin1String("kept") || result == QLatin1String("held")) {
            // The count is read back from the book, so after "held" the account learns the number
            // the book has now, which may differ from the one it sent.
            const auto now = a ? _book->of(*a) : std::nullopt;
            if (!now) {
                answer["ok"] = false;
                answer["err"] = "bad";
            } else {
                answer["ok"] = true;
                answer["n"] = now->count();
            }
        } else {
            answer["ok"] = false;
            // Just "busy" and "old" reach the account by name; other reasons, such as "future" or
            // "shape", become "bad".
            answer["err"] = result == QLatin1String("busy") || result == QLatin1String("old") ? stelvane::toStd(result)
                                                                                                : std::string("bad");
        }
        reply(answer);
        return;
    }
    if (dir != QLatin1String("home") && dir != QLatin1String("home?")) {
        if (!_config.directoryRelay.isEmpty())
            passDir(account, request, std::move(reply));
        return;
    }
    if (dir == QLatin1String("home?")) {
        const Json a = request.value("a", Json());
        Json answer = {{"dir", "home?"}, {"a", a}};
        std::optional<HomeRecord> record;
        // An account can ask only for its own record. Any other name, or a value that is not a
        // string, is echoed back with "none".
        if (a.is_string() && stelvane::toQString(a.get<std::string>()) == account)
            record = _book->of(account);
        if (record)
            answer["rec"] = record->toJson();
        else
            answer["none"] = true;
        reply(answer);
    }
}

} // namespace quorvel::relay::fed
