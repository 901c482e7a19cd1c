// Guests: client sockets of another relay whose rooms live on this one.
// A guest joins rooms, looks, watches and is present like a signed-in
// socket; what it is sent goes back over the federation link.

#include "quorvel_relay/hub/hub.h"

#include "quorvel_relay/p256.h"
#include "stelvane_base/bytes.h"

namespace quorvel::relay {

using stelvane::Json;

namespace {

constexpr int kMostGuestsPerLink = 20000;

// Guest numbers are counted per link, so the link is part of the key: link 3, number 17 gives
// "3/17".
QString guestKey(int link, quint32 number)
{
    return QString::number(link) + QLatin1Char('/') + QString::number(number);
}

// A guest's socket: writes go back to the other relay for that guest.
class GuestSocket : public HubSocket {
public:
    GuestSocket(Federation *federation, int link, quint32 number, std::function<void()> onClose, QObject *parent)
        : HubSocket(parent), _federation(federation), _link(link), _number(number), _onClose(std::move(onClose))
    {
    }
    void addText(const QString &text) override
    {
        if (isOpen())
            _federation->roomBackTo(_link, _number, true, text.toUtf8());
    }
    void addBinary(const QByteArray &bytes) override
    {
        if (isOpen())
            _federation->roomBackTo(_link, _number, false, bytes);
    }
    void close(int code, const QString &reason) override
    {
        Q_UNUSED(code); Q_UNUSED(reason);
        if (_closed)
            return;
        // Set before the callback runs, because _guestGone calls close again on this same socket.
        // The callback is moved to a local first, so it runs once at most.
        _closed = true;
        if (_onClose) {
            auto run = std::move(_onClose);
            run();
        }
    }
    // A guest has no connection of its own, so it counts as closed as soon as its link is down.
    bool isOpen() const override { return !_closed && _federation->guestLinkOpen(_link); }

private:
    Federation *_federation;
    int _link;
    quint32 _number;
    std::function<void()> _onClose;
    bool _closed = false;
};

} // namespace

void Hub::_guestSaid(int link, quint32 number, const QString &account, const QString &device, bool text,
                     const QByteArray &said, const QString &place)
{
    if (!_hex(stelvane::toStd(account), 32) || _moved(account))
        return;
    const QString key = guestKey(link, number);
    EndPtr guest = _guests.value(key);
    if (!guest) {
        // The limit stops new guests only; those already in _guests go on being served.
        if (_guestsPerLink.value(link) >= kMostGuestsPerLink)
            return;
        guest = std::make_shared<End>();
        guest->id = _places.nextId();
        guest->account = account;
        guest->device = device;
        // Without a place from the other relay, the guests of link 3 share "relay:3|".
        guest->place = place.isEmpty() ? QStringLiteral("relay:") + QString::number(link) + QLatin1Char('|') : place;
        guest->socket = new GuestSocket(_federation, link, number, [this, link, number] { _guestGone(link, number); }, this);
        _guests.insert(key, guest);
        _guestsPerLink[link] += 1;
        // It may watch and ask before it says it is present.
        QPointer<HubSocket> to(guest->socket);
        _presence.enter(guest->id, account, [this, to](const Json &o) { _tell(to, o); });
    }
    // A number stays bound to the account that first used it; anything said under another account
    // is dropped.
    if (guest->account != account)
        return;
    if (!text) {
        // Only room frames pass. A direct frame from a guest is dropped here and doesn't reach
        // _direct.
        const int kind = said.isEmpty() ? 0 : uchar(said[0]);
        if (kind == wire::kRoom || kind == wire::kRoomKept || kind == wire::kReaction || kind == wire::kMember)
            _packet(guest, said);
        return;
    }
    auto parsed = stelvane::parseJson(said);
    if (!parsed || !parsed->is_object())
        return;
    const Json &m = *parsed;
    if (m.value("present", Json()) == Json(true)) {
        const auto keyText = stelvane::jsonText(m, "key");
        const auto keyBytes = keyText ? stelvane::base64Strict(keyText->toStdString()) : std::nullopt;
        // The key must be a P-256 key whose name is this account, otherwise the guest stays
        // unannounced, though it can still use rooms and watch.
        if (!keyBytes || !P256::isKey(*keyBytes) || nameOf(*keyBytes) != account)
            return;
        // Taken before the repeat check, so a second "present" can change this setting but not the
        // mode, which is read on arrival.
        guest->greetsOne = stelvane::jsonBool(m, "one");
        if (_presentGuests.contains(guest->id))
            return;
        _presentGuests.insert(guest->id);
        QPointer<HubSocket> to(guest->socket);
        _presence.arrive(guest->id, account, stelvane::jsonString(m, "mode"), [this, to](const Json &o) { _tell(to, o); });
        return;
    }
    if (Rooms::isRoomSaid(m)) {
        _rooms.said(guest, m);
        return;
    }
    if (Presence::isShared(m))
        _presence.said(guest->id, m);
}

void Hub::_guestLeft(const EndPtr &guest)
{
    _rooms.outOf(guest);
    _presentGuests.remove(guest->id);
    _presence.depart(guest->id); // news of its going only when it was present
}

EndPtr Hub::_endById(quint64 id) const
{
    if (EndPtr e = _places.byId(id))
        return e;
    // Guests are keyed by link and number, so finding one by id walks them all. Their ids come
    // from the same counter as in _places.
    for (const EndPtr &g : _guests)
        if (g->id == id)
            return g;
    return nullptr;
}

void Hub::_guestGone(int link, quint32 number)
{
    // Taken out of the map first: closing the socket below calls back into this method, which then
    // finds no guest and returns. Without that the count would drop twice.
    EndPtr guest = _guests.take(guestKey(link, number));
    if (!guest)
        return;
    if (--_guestsPerLink[link] <= 0)
        _guestsPerLink.remove(link);
    _guestLeft(guest);
    if (guest->socket) {
        guest->socket->close(1000, {});
        // Deleted later, not at once, since this may be running inside the socket's own close.
        guest->socket->deleteLater();
    }
}

void Hub::_guestsGone(int link)
{
    // The slash keeps link 1 from matching "12/5".
    const QString prefix = QString::number(link) + QLatin1Char('/');
    QStringList keys;
    for (auto it = _guests.cbegin(); it != _guests.cend(); ++it)
        if (it.key().startsWith(prefix))
            keys << it.key();
    // The keys are gathered beforehand because _guestGone removes entries from _guests, which
    // would upset a running iterator. What follows the prefix is the number: "3/17" gives 17.
    for (const QString &k : keys)
        _guestGone(link, k.mid(prefix.size()).toUInt());
}

} // namespace quorvel::relay
