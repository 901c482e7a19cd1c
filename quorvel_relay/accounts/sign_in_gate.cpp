/*
 * Judges one hello: first the pass phrase, then which of two texts was signed, then the P-256
 * signature over it. check gives its verdict as a Decision, which the caller acts on. A proceed
 * verdict goes to signedIn, which updates the phrase and account records, and a holdBack verdict
 * goes to this class's holdBack, which hands a delayed answer to SignInRecords.
 */
#include "quorvel_relay/accounts/sign_in_gate.h"

#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "quorvel_relay/p256.h"

#include <QPointer>

namespace quorvel::relay {

using stelvane::Json;

namespace {

// Builds each refusal except the phrase's. counted is true for a wrong name or signature and false
// for an old-way hello that was signed correctly but came from a recorded account.
SignInGate::Decision refused(const QString &err, bool counted)
{
    SignInGate::Decision d;
    d.kind = SignInGate::Decision::refuse;
    d.answer = Json{{"ok", false}, {"err", stelvane::toStd(err)}};
    d.closeCode = 4400;
    d.closeReason = QStringLiteral("bad hello");
    d.counted = counted;
    return d;
}

} // namespace

SignInGate::Decision SignInGate::check(const Json &hello, const QString &account, const QByteArray &key,
                                       const QByteArray &signature, const QByteArray &challenge,
                                       const QString &place, bool own)
{
    const Json v = hello.value("v", Json());
    // Only the integer 2 selects the newer way; a missing v, the string "2" or the number 3 all go
    // down the old path.
    const bool newer = v.is_number_integer() && v.get<qint64>() == 2;
    const Json hostValue = hello.value("host", Json());
    const QString host = hostValue.is_string() ? stelvane::toQString(hostValue.get<std::string>()) : QString();
    // Without records no name matches, so each newer-way hello is refused.
    auto answersTo = [&](const QString &h) { return _records && _records->answersTo(h); };
    auto verifies = [&] {
        // The newer text binds the lower-cased host to the challenge, so a signature made for one
        // name does not verify for another. Signer and relay must lower-case alike.
        if (newer)
            return hostValue.is_string() && answersTo(host)
                   && P256::verify(key, SignInWords::signedV2(host.toLower(), challenge), signature);
        return P256::verify(key, SignInWords::signedV1(challenge), signature);
    };

    bool passChecked = false;
    if (_pass && _pass->asks() && !own) {
        auto it = hello.find("pass");
        const Json *given = it == hello.end() ? nullptr : &*it;
        const PassPhrase::Check c = _pass->check(place, account, given, challenge, verifies);
        // Returns before the name and old-way checks, so a wrong phrase leaves the old-way refusal
        // times untouched. counted stays false here.
        if (c.verdict != PassPhrase::Verdict::right) {
            Decision d;
            d.kind = Decision::refuse;
            d.answer = PassPhrase::refusal(c);
            d.closeCode = 4401;
            d.closeReason = QStringLiteral("pass");
            return d;
        }
        passChecked = true;
    }

    Decision d;
    d.passChecked = passChecked;
    if (newer) {
        if (!hostValue.is_string() || !answersTo(host)) {
            // Echoes the name only up to 200 characters; a longer or non-string host reads "isn't
            // reached as that".
            const QString shown = hostValue.is_string() && host.size() <= 200 ? host : QStringLiteral("that");
            return refused(QStringLiteral("This relay isn't reached as %1.").arg(shown), true);
        }
        if (!verifies())
            return refused(QStringLiteral("bad hello"), true);
        d.newerWay = true;
        return d;
    }

    const bool ok = verifies();
    const SignInRecords::OldWay way = _records ? _records->oldWay(account, ok) : SignInRecords::OldWay::allowed;
    switch (way) {
    case SignInRecords::OldWay::allowed:
        // allowed means only that no record stands in the way; the signature still decides.
        if (!ok)
            return refused(QStringLiteral("bad hello"), true);
        return d;
    case SignInRecords::OldWay::badSignature:
        return refused(QStringLiteral("bad hello"), true);
    case SignInRecords::OldWay::refuseNow:
        return refused(SignInRecords::refusalText(), false);
    case SignInRecords::OldWay::holdBack: {
        Decision held = refused(SignInRecords::refusalText(), false);
        // Same answer and close code as an immediate refusal; only the kind differs, so holdBack
        // can send it unchanged later.
        held.kind = Decision::holdBack;
        return held;
    }
    }
    return d;
}

void SignInGate::signedIn(const Decision &decision, const QString &account, const QString &place)
{
    if (decision.kind != Decision::proceed)
        return;
    if (decision.passChecked && _pass)
        _pass->wasRight(account);
    if (decision.newerWay && _records)
        _records->sawV2(account, place);
}

bool SignInGate::holdBack(HubSocket *socket, const Decision &decision)
{
    if (!_records)
        return false;
    // The socket may be destroyed during the delay; QPointer then reads null and nothing is sent.
    QPointer<HubSocket> guard(socket);
    const QString text = QString::fromUtf8(stelvane::dumpJson(decision.answer));
    const int code = decision.closeCode;
    const QString reason = decision.closeReason;
    return _records->holdBack([guard, text, code, reason] {
        if (!guard || !guard->isOpen())
            return;
        guard->addText(text);
        guard->close(code, reason);
    });
}

} // namespace quorvel::relay
