#pragma once

#include "quorvel_messaging/circles/circles.h"
#include "stelvane_crypto/net_signer.h"

#include <memory>

namespace quorvel {

// Puts circles into a service that was never started, for screen tests.
class CirclesTestAccess {
public:
    static void put(Circles &c, const Circle &circle) { c._circles.push_back(circle); }
    static void signAs(Circles &c, std::shared_ptr<stelvane::crypto::NetSigner> signer) {
        c._setup.signer = [signer] { return signer; };
    }
    static void addNote(Circles &c, const QString &seed, const CircleSystemNote &n) { c._notes->add(seed, {n}); }
    // Puts the newer copy in place of the circle of the same seed.
    static void replace(Circles &c, const Circle &circle) {
        for (Circle &held : c._circles)
            if (held.seed == circle.seed)
                held = circle;
        Q_EMIT c.changed();
    }
    static void drop(Circles &c) {
        c._circles.clear();
        Q_EMIT c.changed();
    }
};

} // namespace quorvel
