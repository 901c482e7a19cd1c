/*
 * Moves binary frames between sockets. _packet checks size and kind, then hands direct frames to
 * _direct and the room kinds to _rooms. _direct rebuilds the frame with the sender's account in it
 * and tries, in order, the recipient's open ends here, the federation and the held store,
 * answering the sender with an ack or nak that carries its sequence number. deliver does the local
 * half of this for a caller that names both accounts, and reports by return value instead.
 */
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/wire.h"

#include "quorvel_relay/accounts/traffic.h"
#include "stelvane_base/clock.h"

namespace quorvel::relay {

using stelvane::Json;
using namespace wire;

bool Hub::_invisible(const QString &account) const
{
    return _presence.modeOf(account) == QStringLiteral("invisible");
}

// Puts the device between sender id and payload, with a one-byte length before it. A device "ab"
// adds three bytes: 2, 'a', 'b'.
QByteArray Hub::stamped(const QByteArray &frame, const QString &device)
{
    const QByteArray id = device.toUtf8();
    QByteArray out;
    out.reserve(frame.size() + 2 + id.size());
    out.append(char(kStamped));
    out.append(frame.mid(kSenderAt, kIdBytes));
    out.append(char(id.size()));
    out.append(id);
    out.append(frame.mid(kFromPayloadAt));
    return out;
}

QByteArray Hub::_forDevice(const End &end, const QByteArray &frame, const std::optional<QString> &byDevice) const
{
    QByteArray f = frame;
    // An end is sent a quiet frame as a plain direct one. The change is made on the copy, so the
    // frame shared with other targets keeps its first byte.
    if (!f.isEmpty() && f[0] == char(kQuiet))
        f[0] = char(kDirect);
    if (end.stamps && byDevice && !byDevice->isEmpty())
        return stamped(f, *byDevice);
    return f;
}

void Hub::_toldMoved(const EndPtr &end, const QString &account)
{
    // Naks repeat for every frame sent to a moved account, but the move record goes to an end once
    // per account.
    if (end->toldMoved.contains(account))
        return;
    end->toldMoved.insert(account);
    if (auto st = _moveOf(account))
        _tellEnd(end, Json{{"moved", stelvane::toStd(account)}, {"move", *st}});
}

void Hub::_packet(const EndPtr &end, const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxFrame) {
        if (end->socket)
            end->socket->close(1009, QStringLiteral("too big"));
        return;
    }
    const int kind = uint8_t(bytes[0]);
    const qsizetype n = bytes.size();
    // The least lengths guard the fixed offsets read later: _direct indexes the bytes without
    // checking again. A frame that is too short or of another kind is dropped without an answer,
    // and the socket stays open.
    if ((kind == kDirect || kind == kQuiet) && n >= kDirectLeast)
        _direct(end, bytes);
    else if ((kind == kRoom || kind == kRoomKept) && n >= kRoomLeast)
        _rooms.frame(end, bytes);
    else if (kind == kReaction && n >= kRoomLeast && n - kRoomPayloadAt <= kReactionMost)
        _rooms.frame(end, bytes);
    else if (kind == kMember && n >= kMemberLeast)
        _rooms.frame(end, bytes);
}

void Hub::_direct(const EndPtr &end, const QByteArray &bytes)
{
    // Big-endian. Each byte goes through uint8_t first, so one above 127 isn't sign-extended: 00
    // 00 01 02 gives 258.
    const quint32 seq = (quint32(uint8_t(bytes[kSeqAt])) << 24) | (quint32(uint8_t(bytes[kSeqAt + 1])) << 16)
                      | (quint32(uint8_t(bytes[kSeqAt + 2])) << 8) | quint32(uint8_t(bytes[kSeqAt + 3]));
    const QString to = hexIdAt(bytes, kRecipientAt);
    if (_moved(to)) {
        _tellEnd(end, Json{{"nak", seq}, {"err", "moved"}});
        _toldMoved(end, to);
        return;
    }
    if (end->accountId.isEmpty())
        end->accountId = QByteArray::fromHex(end->account.toLatin1());
    // The frame is made once, from the sender's bytes; its targets share it.
    QByteArray frame;
    frame.reserve(1 + end->accountId.size() + bytes.size() - kDirectPayloadAt);
    frame.append(char(kDirect));
    frame.append(end->accountId);
    frame.append(bytes.constData() + kDirectPayloadAt, bytes.size() - kDirectPayloadAt);

    const bool toSelf = to == end->account;
    // Taken out before sending (a send may change the list); the usual one
    // target needs no list of its own.
    EndPtr first;
    std::vector<EndPtr> others;
    // The sending end is skipped, so a frame to one's own account goes to its other open ends.
    // With none open it is held below.
    for (const EndPtr &e : _places.endsOf(to))
        if (e != end && e->isOpen()) {
            if (!first)
                first = e;
            else
                others.push_back(e);
        }
    if (first) {
        const std::optional<QString> byDevice = toSelf ? std::optional<QString>(end->device) : std::nullopt;
        if (first->isOpen())
            first->socket->addBinary(_forDevice(*first, frame, byDevice));
        // Openness is asked again because an earlier send may have closed this end after the list
        // was taken.
        for (const EndPtr &e : others)
            if (e->isOpen())
                e->socket->addBinary(_forDevice(*e, frame, byDevice));
        // An invisible recipient gets the frame, but the sender is acked with false, the same
        // answer as for a held frame. Writing to one's own account still acks true.
        _tellAck(end, seq, _invisible(to) ? toSelf : true);
        return;
    }
    if (!toSelf) {
        std::weak_ptr<End> weak = end;
        QPointer<Hub> self(this);
        // The answer may come after the sender or the hub is gone, so the callback holds both
        // weakly. Once pass returns true the callback does the answering; on false the frame falls
        // through to the held store.
        const bool taken = _federation->pass(
            to, end->account, bytes.mid(kDirectPayloadAt),
            [self, weak, seq, to](std::optional<bool> here, const QString &err) {
                auto e = weak.lock();
                if (!self || !e)
                    return;
                if (err.isEmpty()) {
                    Json a = {{"ack", seq}, {"here", here.value_or(false)}, {"fed", true}};
                    if (!here)
                        a["waiting"] = true;
                    self->_tellEnd(e, a);
                } else {
                    self->_tellEnd(e, Json{{"nak", seq}, {"err", stelvane::toStd(err)}});
                    if (err == QLatin1String("moved"))
                        self->_toldMoved(e, to);
                }
            },
            end->place);
        if (taken)
            return;
    }
    // The rebuilt frame was marked direct for live ends; the held copy gets its quiet mark back.
    if (bytes[0] == char(kQuiet))
        frame[0] = char(kQuiet);
    const std::optional<QString> byDevice =
        toSelf && !end->device.isEmpty() ? std::optional<QString>(end->device) : std::nullopt;
    if (_held.hold(to, frame, byDevice, end->place))
        _tellAck(end, seq, false);
    else
        _tellEnd(end, Json{{"nak", seq}, {"err", "full"}});
}

// True means an open end was sent the frame. False means it was held, or that the recipient is
// invisible, so the caller can't tell these apart. Nothing means it was refused: bad names, an
// empty or oversized payload, a moved account on either side, or a store that wouldn't take it.
std::optional<bool> Hub::deliver(const QString &to, const QString &from, const QByteArray &payload)
{
    if (!_hex(stelvane::toStd(to), 32) || !_hex(stelvane::toStd(from), 32) || payload.isEmpty()
        || payload.size() > kMaxFrame)
        return std::nullopt;
    if (_moved(to) || _moved(from))
        return std::nullopt;
    QByteArray frame;
    frame.append(char(kDirect));
    frame.append(QByteArray::fromHex(from.toLatin1()));
    frame.append(payload);
    std::vector<EndPtr> targets;
    for (const EndPtr &e : _places.endsOf(to))
        if (e->isOpen())
            targets.push_back(e);
    if (!targets.empty()) {
        for (const EndPtr &e : targets)
            if (e->isOpen())
                e->socket->addBinary(frame);
        return !_invisible(to);
    }
    if (_held.hold(to, frame))
        return false;
    return std::nullopt;
}

} // namespace quorvel::relay
