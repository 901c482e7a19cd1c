#pragma once

// What a call target in this process answers straight, without the phone
// channel's maps: the network identity and its signatures. The phone's
// native channel has none of it, so there they still go by name.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QByteArray>

namespace quorvel {

class SmsDirect {
public:
    virtual ~SmsDirect() = default;
    virtual NetIdentity netIdentityHere() const = 0;
    virtual QByteArray netSignHere(const QByteArray &message) const = 0;
};

} // namespace quorvel
