#pragma once

// Claude's own presence in the spaces it answers in: a relay carrier signed
// with Claude's key pair, and a bare room per space that shows only the name
// "Claude", so answers come from Claude's id rather than the user's.

#include "quorvel_messaging/assistant/claude_host.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace stelvane::crypto {
class KeysSigner;
}

namespace quorvel {

class HubCarrier;
class Tunnel;

struct ClaudeRoomsDeps {
    // The relay Claude's carrier dials: the app's main relay.
    std::function<QString()> hubUrl = {};
    // The main carrier's pass-phrase source, which Claude's carrier shares.
    std::function<std::function<std::optional<QString>()>()> passPhrase = {};
    // The client's way out; it outlives the rooms.
    Tunnel *way = nullptr;
};

class ClaudeRooms : public QObject {
    Q_OBJECT
public:
    explicit ClaudeRooms(ClaudeRoomsDeps deps, QObject *parent = nullptr);
    ~ClaudeRooms() override;

    // Claude's joined room of the space, made and opened when needed
    // (waiting up to 15 s for the join); none when it can't be had.
    QCoro::Task<std::optional<ClaudeRoom>> roomFor(VoiceChannel space, std::shared_ptr<stelvane::crypto::NetKeys> keys);
    // Closes the rooms and lets the carrier go.
    QCoro::Task<void> stop();

    HubCarrier *carrier() const;
    HangoutRoom *roomOf(const QString &seed) const;

private:
    QCoro::Task<bool> _startCarrier(std::shared_ptr<stelvane::crypto::NetKeys> keys);

    ClaudeRoomsDeps _d;
    std::shared_ptr<stelvane::crypto::KeysSigner> _signer;
    QPointer<HubCarrier> _carrier;
    bool _started = false;
    std::map<QString, std::unique_ptr<HangoutRoom>> _rooms;
};

} // namespace quorvel
