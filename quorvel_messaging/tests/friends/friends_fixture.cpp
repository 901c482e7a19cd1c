/*
 * Builds the values friend-list tests feed in, and carries recorded envelopes from one in-memory
 * side to another, choosing the receiving call by each envelope's kind and seal.
 */
#include "friends_fixture.h"

#include "stelvane_base/testing/wait.h"

#include <QTimer>
#include <QCoro/QCoroTimer>

namespace quorvel::friends_testing {

Received receivedFrom(const TestAccount &from, const Envelope &envelope, bool sealed) {
    Received r;
    r.peer.id = from.id();
    r.peer.key = from.keys.publicKey();
    r.envelope = envelope;
    r.via = QStringLiteral("hub");
    r.sealed = sealed;
    return r;
}

void deliver(Side &from, Side &to) {
    // Emptying the sender's list first lets the loop put envelopes for other ids back without
    // growing the vector it is walking.
    std::vector<Sent> all;
    all.swap(from.port->sent);
    for (const Sent &s : all) {
        if (s.id != to.me().id()) {
            from.port->sent.push_back(s);
            continue;
        }
        if (s.kind() == QLatin1String("hello") && !s.sealed)
            stelvane::testing::waitFor(to.list->heardHello(from.me().id(), s.envelope));
        else
            stelvane::testing::waitFor(to.list->heard(receivedFrom(from.me(), s.envelope, s.sealed)));
    }
}

Buddy recordOf(const TestAccount &p, const QString &state) {
    Buddy b;
    b.username = p.name;
    b.id = p.id();
    b.key = p.key();
    b.state = state;
    b.a = 1;
    return b;
}

} // namespace quorvel::friends_testing
