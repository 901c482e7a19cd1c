/*
 * Keeps a list of spaces together with their owners' private keys, and opens a room for a listed
 * space when asked. load() reads the list through a keep, dropping entries that don't parse; add,
 * rename and remove build a changed copy, save it, and only then take it as the list. room() needs
 * a listed entry and a way out, and records the carrier and room it makes under the entry's id,
 * where close() finds them. Closing waits, so the code after each wait counts on objects being
 * gone by then. The free functions at the end check a link and key, or make a new pair.
 */
#include "stelvane_admin/sdk_spaces.h"

#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/quietly.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace stelvane::admin {
namespace {

using crypto::NetCrypto;
using crypto::NetKeys;
using quorvel::LinkRelay;
using quorvel::VoiceChannel;

const QString kTeam = QStringLiteral("Team");

bool isKeyHex(const QString &key) {
    // The \z matters: a plain $ would also match before a trailing newline. Upper-case digits fail
    // too, so add() and sdkSpaceProblem() lower the key first.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\z"));
    return pattern.match(key).hasMatch();
}

std::optional<NetKeys> keysOf(const QString &keyHex) {
    // Digits of the right shape can still be refused as a scalar; that refusal becomes none here,
    // so callers test a value and need no catch.
    try {
        return NetKeys::fromScalar(NetCrypto::unhex(keyHex));
    } catch (const UserError &) {
        return std::nullopt;
    }
}

Json toJson(const QList<SdkSpace> &entries) {
    Json list = Json::array();
    for (const SdkSpace &e : entries) {
        Json o = Json::object();
        o["id"] = toStd(e.id);
        o["link"] = toStd(e.link);
        o["key"] = toStd(e.key);
        o["as"] = toStd(e.as);
        // Written only when set, so entryOf() reads a space without its own hub back as none.
        if (e.hub)
            o["hub"] = toStd(*e.hub);
        list.push_back(std::move(o));
    }
    return list;
}

std::optional<SdkSpace> entryOf(const Json &o) {
    if (!o.is_object())
        return std::nullopt;
    // These three must be strings or the whole entry is refused. The name and hub are optional and
    // have fallbacks.
    for (const char *k : {"id", "link", "key"})
        if (!o.contains(k) || !o.at(k).is_string())
            return std::nullopt;
    SdkSpace e;
    e.id = jsonString(o, "id");
    e.link = jsonString(o, "link");
    e.key = jsonString(o, "key");
    if (!isKeyHex(e.key))
        return std::nullopt;
    // The space isn't stored; it is worked out from the link again on each load, so a link that no
    // longer parses loses its entry from the list.
    auto space = VoiceChannel::fromLink(e.link);
    if (!space)
        return std::nullopt;
    e.space = *space;
    e.as = SdkSpaces::boundPostAs(jsonString(o, "as"));
    // Keeps the rule that the posting name is never empty, also for a file edited by hand.
    if (e.as.isEmpty())
        e.as = kTeam;
    if (o.contains("hub") && o.at("hub").is_string())
        e.hub = jsonString(o, "hub");
    return e;
}

} // namespace

std::optional<QByteArray> FileSdkKeep::read() {
    // No file is the ordinary state before the first save, so it is none and not an error; load()
    // then leaves the list empty.
    if (!QFileInfo::exists(_path))
        return std::nullopt;
    auto bytes = durable::readAll(_path);
    if (!bytes)
        throw UserError(QStringLiteral("Can't read the SDK spaces file."));
    return bytes;
}

void FileSdkKeep::write(const QByteArray &text) {
    QString why;
    if (!durable::writeAtomic(_path, text, durable::Access::OwnerOnly, &why)) {
        devLog(u"sdk", QStringLiteral("could not save the SDK spaces: %1").arg(why));
        throw UserError(QStringLiteral("Couldn't save the SDK spaces on this computer."));
    }
}

void FileSdkKeep::keepCopy() {
    if (!QFileInfo::exists(_path))
        return;
    // The time in the name keeps copies apart, and the loop counts on if one is taken: a stem
    // ending in .bad-5000 is tried first, then .bad-5000-1, then .bad-5000-2. QFile::copy won't
    // overwrite, so the name must be free.
    const QString stem = _path + QStringLiteral(".bad-") + QString::number(Clock::instance().nowMs());
    QString copy = stem;
    for (int i = 1; QFileInfo::exists(copy); ++i)
        copy = stem + QLatin1Char('-') + QString::number(i);
    if (QFile::copy(_path, copy)) {
        // The copy holds the same private keys as the file, so it gets the same narrow access.
        durable::makeOwnerOnly(copy);
        devLog(u"sdk", QStringLiteral("kept a copy of the SDK spaces file with unreadable entries"));
    }
}

QString SdkSpace::ownerId() const {
    auto keys = keysOf(key);
    return keys ? NetCrypto::idOf(keys->publicKey()) : QString();
}

std::optional<QString> SdkSpace::relay() const { return LinkRelay::split(link).second; }

QString SdkSpace::hubUrl() const {
    // The entry's own hub wins, then the host named in the link, turned into a wss address ending
    // in /hub, then the default relay.
    if (hub && !hub->isEmpty())
        return *hub;
    if (auto host = relay())
        return QStringLiteral("wss://") + *host + QStringLiteral("/hub");
    return quorvel::defaultRelayAddress();
}

QCoro::Task<void> SdkSpaces::load(std::shared_ptr<SdkKeep> keep) {
    // Rooms of a list read before are let go first.
    for (const QString &id : _live.keys()) {
        // keys() gave the loop its own list of ids, so close() can take entries out of _live
        // meanwhile.
        auto closing = close(id);
        co_await std::move(closing);
    }
    _keep = std::move(keep);
    _entries.clear();
    // The flag belongs to the file read before; it is set again below only if this one has entries
    // that can't be read.
    _keepCopyFirst = false;
    try {
        auto text = _keep->read();
        if (text) {
            auto json = parseJson(*text);
            if (!json || !json->is_array()) {
                // Nothing readable: move it aside so the next save cannot
                // destroy keys that might still be recovered by hand.
                if (auto *file = dynamic_cast<FileSdkKeep *>(_keep.get()))
                    durable::setAside(file->path());
            } else {
                // One bad entry doesn't cost the others: with three entries and the second
                // unreadable, two are listed and the flag is set, so the first save copies the
                // file before writing just those two.
                for (const Json &o : *json) {
                    if (auto e = entryOf(o))
                        _entries.append(*e);
                    else
                        _keepCopyFirst = true;
                }
            }
        }
    } catch (const std::exception &e) {
        devLog(u"sdk", QStringLiteral("could not load the SDK spaces: %1").arg(QString::fromUtf8(e.what())));
        if (auto *file = dynamic_cast<FileSdkKeep *>(_keep.get()))
            durable::setAside(file->path());
    }
    // Sent after a failed read as well, since the list was emptied either way.
    Q_EMIT changed();
    co_return;
}

std::optional<SdkSpace> SdkSpaces::byId(const QString &id) const {
    for (const SdkSpace &e : _entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

void SdkSpaces::save(const QList<SdkSpace> &entries) {
    // Until load() has given a keep, changes live in memory only, and load() clears them.
    if (!_keep)
        return;
    // The copy must come before the write, which would drop the unreadable entries for good. The
    // flag is cleared so that later saves don't copy again.
    if (_keepCopyFirst) {
        _keep->keepCopy();
        _keepCopyFirst = false;
    }
    _keep->write(dumpJson(toJson(entries), 2));
}

QCoro::Task<QString> SdkSpaces::add(QString link, QString key, QString as, QString hub) {
    if (auto problem = sdkSpaceProblem(link, key))
        throw SdkSpaceError(*problem);
    const QString trimmedLink = link.trimmed();
    // The check above parsed this same trimmed link, so there is a value to take.
    const VoiceChannel space = *VoiceChannel::fromLink(trimmedLink);
    // The seed tells spaces apart. Adding a listed one gives back its id and leaves its key, name
    // and hub as they are.
    for (const SdkSpace &e : _entries)
        if (e.space.seed == space.seed)
            co_return e.id;
    SdkSpace e;
    e.id = space.seed.left(12);
    e.link = trimmedLink;
    e.key = key.trimmed().toLower();
    e.as = SdkSpaces::boundPostAs(as);
    if (e.as.isEmpty())
        e.as = kTeam;
    if (!hub.trimmed().isEmpty())
        e.hub = hub.trimmed();
    e.space = space;
    // The change is made on a copy: if save() throws, _entries still matches what is kept and no
    // signal goes out.
    QList<SdkSpace> next = _entries;
    next.append(e);
    save(next);
    _entries = std::move(next);
    Q_EMIT changed();
    co_return e.id;
}

QString SdkSpaces::boundPostAs(const QString &name) {
    QString out = name.trimmed();
    if (out.size() > kMostPostAs) {
        // Cuts before a character made of two units when the limit would split it. With 63 letters
        // and then an emoji the size is 65, unit 63 is a high surrogate, and the cut moves back to
        // 63. The second trim drops a space left at the end.
        int cut = kMostPostAs;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out = out.left(cut).trimmed();
    }
    return out;
}

QCoro::Task<void> SdkSpaces::rename(QString id, QString as) {
    const QString name = boundPostAs(as);
    // A blank name is ignored rather than replaced by the default, so the old name stays.
    if (name.isEmpty())
        co_return;
    QList<SdkSpace> next = _entries;
    bool found = false;
    for (SdkSpace &e : next)
        if (e.id == id) {
            e.as = name;
            found = true;
            break;
        }
    if (!found)
        co_return;
    save(next);
    _entries = std::move(next);
    // An open room was given its name when it was made, so it must be told of the new one.
    if (const auto live = _live.value(id); live.room)
        live.room->setMyName(name);
    Q_EMIT changed();
}

QCoro::Task<void> SdkSpaces::remove(QString id) {
    QList<SdkSpace> next = _entries;
    const auto it = std::find_if(next.begin(), next.end(), [&](const SdkSpace &e) { return e.id == id; });
    if (it == next.end())
        co_return;
    next.erase(it);
    // The entry leaves the list before the room is closed, so a room() call during the wait can't
    // open the space again.
    save(next);
    _entries = std::move(next);
    // The list object itself may be gone when the wait ends; the signal is sent only if it isn't.
    QPointer<SdkSpaces> self(this);
    auto closing = close(id);
    co_await std::move(closing);
    if (self)
        Q_EMIT changed();
}

void SdkSpaces::useWayOut(quorvel::Tunnel *way) { _wayOut = way; }

void SdkSpaces::useHistory(quorvel::SpaceHistory *history) { _history = history; }

quorvel::HangoutRoom *SdkSpaces::room(const QString &id) {
    // An open room is given back before anything else is looked at, so it stays reachable even
    // when the way out has gone.
    if (const auto live = _live.value(id); live.room)
        return live.room;
    const auto entry = byId(id);
    if (!entry || !_wayOut)
        return nullptr;
    const auto keys = keysOf(entry->key);
    if (!keys)
        return nullptr;
    // One signer serves the connection, the route and the room, so all three act as the space's
    // owner.
    auto signer = std::make_shared<crypto::KeysSigner>(*keys);
    auto *carrier = new quorvel::HubCarrier(signer, entry->hubUrl(), *_wayOut, this);
    // The pane says when the relay can't be reached, not only the log.
    connect(carrier, &quorvel::Carrier::stateChanged, this, [this, id] { Q_EMIT reachChanged(id); });
    // Not awaited: room() is called like a plain getter and returns while the connection is still
    // starting.
    auto starting = stelvane::quietly(QStringLiteral("sdk"), QStringLiteral("an SDK space's relay connection did not start"),
                                      carrier->start());
    Q_UNUSED(starting);
    auto route = std::make_shared<quorvel::HubVoiceRoute>(carrier, signer);
    auto *room = new quorvel::HangoutRoom(entry->space, entry->as, std::move(route), signer, false, nullptr,
                                          std::nullopt, this);
    room->useHistory(_history);
    // Recorded before open() runs, so a call for the same id made meanwhile finds this room and
    // doesn't build a second one.
    _live.insert(id, Live{carrier, room});
    // The join waits for the sign-in.
    auto opening = stelvane::quietly(QStringLiteral("sdk"), QStringLiteral("an SDK space's room did not open"), room->open());
    Q_UNUSED(opening);
    return room;
}

std::optional<QString> SdkSpaces::reachProblem(const QString &id) const {
    const QPointer<quorvel::HubCarrier> carrier = _live.value(id).carrier;
    // An id with no open room has no carrier and so no problem to tell.
    if (!carrier || carrier->state() == quorvel::CarrierState::up)
        return std::nullopt;
    return carrier->problem();
}

QCoro::Task<void> SdkSpaces::close(QString id) {
    // Taken out before the first wait: a second close() finds nothing to do, and room() makes a
    // new pair instead of handing out one that is closing.
    const Live live = _live.take(id);
    // The room goes first because its route speaks through the carrier. Each pointer is looked at
    // again after its wait, as the object may have been deleted meanwhile.
    if (QPointer<quorvel::HangoutRoom> room = live.room) {
        auto closing = stelvane::quietly(QStringLiteral("sdk"), QStringLiteral("an SDK space's room did not close"),
                                         room->close());
        co_await std::move(closing);
        if (room)
            room->deleteLater();
    }
    if (QPointer<quorvel::HubCarrier> carrier = live.carrier) {
        auto stopping = stelvane::quietly(QStringLiteral("sdk"),
                                          QStringLiteral("an SDK space's relay connection did not stop"), carrier->stop());
        co_await std::move(stopping);
        if (carrier)
            carrier->deleteLater();
    }
}

// The checks run from the link to the key, and the first that fails gives the sentence. add()
// relies on none meaning that the link parses and the key is the owner's.
std::optional<QString> sdkSpaceProblem(const QString &link, const QString &key) {
    const auto space = VoiceChannel::fromLink(link.trimmed());
    if (!space)
        return QStringLiteral("That isn't a space's link.");
    if (space->ownerKey.isEmpty())
        return QStringLiteral("That space has no owner, so everyone in it is a member and there is nothing to manage.");
    const QString k = key.trimmed().toLower();
    if (!isKeyHex(k))
        return QStringLiteral("A key is 64 hex digits (0–9, a–f).");
    const auto keys = keysOf(k);
    if (!keys)
        return QStringLiteral("That key can't be used.");
    // The link carries the owner's public key, so the private key is tested by working out its
    // public half and comparing the hex.
    if (NetCrypto::hex(keys->publicKey()) != space->ownerKey)
        return QStringLiteral("That key isn't this space's owner's. Use the key the space was made with.");
    return std::nullopt;
}

std::pair<QString, QString> makeSdkSpace(const QString &name, const QString &relay) {
    // The key pair is new for each space; only its public half goes into the link, and the private
    // half is returned to the caller and stored nowhere here.
    const NetKeys keys = NetKeys::generate();
    VoiceChannel space;
    space.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    space.name = name.trimmed().isEmpty() ? QStringLiteral("Chat") : name.trimmed();
    space.ownerKey = NetCrypto::hex(keys.publicKey());
    space.kind = quorvel::SpaceKind(quorvel::SpaceKind::Text);
    QString host = relay.trimmed();
    if (host.startsWith(u"ws://", Qt::CaseInsensitive))
        host = host.mid(5);
    else if (host.startsWith(u"wss://", Qt::CaseInsensitive))
        host = host.mid(6);
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host = host.left(slash);
    host = host.toLower();
    // Takes the link without any host part and adds the chosen one after an @, where
    // SdkSpace::relay() looks for it. With no host the link stays bare and hubUrl() falls back to
    // the default relay.
    QString link = LinkRelay::split(space.link()).first;
    if (!host.isEmpty())
        link += QLatin1Char('@') + host;
    return {NetCrypto::hex(keys.scalar()), link};
}

} // namespace stelvane::admin
