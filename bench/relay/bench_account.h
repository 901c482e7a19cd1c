#pragma once

// A random account a relay benchmark signs in as: a P-256 secret with its
// top bit clear (below the group's order), its public point and the name the
// relay knows it by.

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace quorvel::relay::bench {

struct BenchAccount {
    QByteArray secret;
    QByteArray key;
    QString id;
    BenchAccount()
    {
        secret.resize(32);
        for (auto &c : secret)
            c = char(QRandomGenerator::global()->bounded(256));
        secret[0] = char(uint8_t(secret[0]) & 0x7f);
        key = P256::publicOf(secret);
        id = Hub::nameOf(key);
    }
};

} // namespace quorvel::relay::bench
