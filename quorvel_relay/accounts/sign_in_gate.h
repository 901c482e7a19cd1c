#pragma once

#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/accounts/sign_in_records.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

namespace quorvel::relay {

class HubSocket;

// The account side of a sign-in, once its id, key and signature fields are
// well formed, its turn has come and it has not moved: the pass phrase, the
// sign-in text (old or newer way) and its signature, and the refusal of
// old-way sign-ins of accounts that sign in the newer way.
class SignInGate {
public:
    struct Decision {
        enum Kind {
            proceed,  // signed: go on with the sign-in, then call signedIn
            refuse,   // send answer, close with closeCode / closeReason
            holdBack, // a repeated old-way refusal: hand it to holdBack
        };
        Kind kind = proceed;
        stelvane::Json answer;
        int closeCode = 0;
        QString closeReason;
        bool counted = false;     // counts as a failed hello of the place
        bool passChecked = false; // the phrase was checked and right
        bool newerWay = false;
    };

    // Either may be null (no phrase; no names and no records).
    SignInGate(PassPhrase *pass, SignInRecords *records) : _pass(pass), _records(records) {}

    Decision check(const stelvane::Json &hello, const QString &account, const QByteArray &key,
                   const QByteArray &signature, const QByteArray &challenge, const QString &place, bool own);
    // After a proceed decision: the account is recorded as knowing the
    // phrase and, for the newer way, as signing in that way.
    void signedIn(const Decision &decision, const QString &account, const QString &place);
    // Sends the held refusal after its delay to the socket, if still open.
    bool holdBack(HubSocket *socket, const Decision &decision);

private:
    PassPhrase *_pass;
    SignInRecords *_records;
};

} // namespace quorvel::relay
