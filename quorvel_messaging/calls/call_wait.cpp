/*
 * Chooses the one waiting line for a call purely from the state passed in, keeping nothing between
 * calls. The causes are tried from the broadest to the narrowest and the first that holds wins:
 * joining, a lost relay, the links to people, then the user's own microphone. An empty result
 * means there is nothing to show, because the call is up or because nobody is joining it.
 */
#include "quorvel_messaging/calls/call_wait.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"

namespace quorvel {

using stelvane::voice::PeerLink;

namespace {

const QString kConnecting = QStringLiteral("Connecting\u2026");
const QString kReconnecting = QStringLiteral("Reconnecting\u2026");

bool reaching(PeerLink l) { return l == PeerLink::connecting || l == PeerLink::reconnecting; }
bool up(PeerLink l) { return l == PeerLink::connected || l == PeerLink::poor; }

} // namespace

std::optional<CallWait> CallWait::of(const VoiceSession &call, bool joining, const QMap<QString, PeerLink> &links,
                                     bool micReady, const std::function<QString(const QString &)> &nameOf) {
    if (!call.connected) {
        if (!joining)
            return std::nullopt;
        switch (call.joinStep) {
        case JoinStep::room:
            return CallWait{kConnecting, QStringLiteral("Reaching the relay server")};
        case JoinStep::microphone:
            return CallWait{kConnecting, QStringLiteral("Starting the microphone")};
        // The last step still reads as joining, since the call does not count as connected yet.
        case JoinStep::relay:
        case JoinStep::done:
            return CallWait{kConnecting, QStringLiteral("Joining the call")};
        }
        return std::nullopt;
    }
    if (call.relayLost)
        return CallWait{kReconnecting, QStringLiteral("The relay server was lost")};

    QStringList waiting;
    bool allReconnecting = true, anyUp = false;
    for (const auto &[person, member] : call.members) {
        const auto it = links.constFind(person);
        // Members without a link entry neither hold the line up nor clear it.
        if (it == links.constEnd())
            continue;
        if (up(*it))
            anyUp = true;
        if (reaching(*it)) {
            waiting << person;
            // One first-time connection is enough for "Connecting…": two people reconnecting and
            // one connecting give that stage.
            allReconnecting = allReconnecting && *it == PeerLink::reconnecting;
        }
    }
    // One person within reach hides the line, even while others are still being reached.
    if (!waiting.isEmpty() && !anyUp) {
        const QString stage = allReconnecting ? kReconnecting : kConnecting;
        if (waiting.size() == 1) {
            const QString name = nameOf ? nameOf(waiting.first()).trimmed() : QString();
            return CallWait{stage, name.isEmpty() ? QStringLiteral("Reaching the other person")
                                                  : QStringLiteral("Reaching ") + name};
        }
        return CallWait{stage, QStringLiteral("Reaching %1 people").arg(waiting.size())};
    }
    // At 7999 ms after the join the line still shows, at 8000 it ends, so a microphone that never
    // gets ready cannot hold it.
    if (!micReady && call.joinedAt && stelvane::nowMs() - *call.joinedAt < micWaitMs)
        return CallWait{kConnecting, QStringLiteral("Starting the microphone")};
    return std::nullopt;
}

} // namespace quorvel
