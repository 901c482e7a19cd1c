/*
 * Signs, takes in, stores and reloads the room's pin and description, two flows built from the
 * same steps. A document made here is signed at one version above the held one, taken, then said
 * to the room, while a heard one must first beat the held one. Which slot it lands in depends on
 * the roster: trusted ones go to _pin or _about, others wait in _pinWaiting or _aboutWaiting.
 * Since that trust can change with the roster, _recheckDocuments judges both slots again.
 */
#include "quorvel_messaging/spaces/hangout_documents.h"

#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

QCoro::Task<bool> HangoutDocuments::setPin(QString messageId) {
    auto signer = _room._signer;
    if (!signer || !_room._moderation->canManage() || messageId.size() > 64)
        co_return false;
    // Counts on from the held pin: with version 4 held the new one is 5, and with none held it is
    // 1.
    const qint64 version = _pin ? _pin->version + 1 : 1;
    QPointer<HangoutRoom> self(&_room);
    auto signing = SpacePin::sign(_room.roomId(), messageId, version, _room.me(), signer->publicKey(),
                                  [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const SpacePin pin = co_await std::move(signing);
    // Signing suspends, so the room may be gone by now, and self is tested before _room is touched
    // again. The roster may have changed too, so the right to pin is judged afresh on the signed
    // result.
    if (!self || !pin.trustedFor(_room.roomId(), _room._moderation->_roster))
        co_return false;
    _takePin(pin);
    _room._courier->_say(Json{{"t", "pin"}, {"p", pin.toJson()}}, true);
    co_return true;
}

QCoro::Task<bool> HangoutDocuments::setAbout(QString text) {
    auto signer = _room._signer;
    if (!signer || !_room._moderation->canManage())
        co_return false;
    // Blank input is not refused: it trims to an empty text and is signed as a new version, which
    // about() then reports as no description.
    const QString description = text.trimmed().left(300);
    const qint64 version = _about ? _about->version + 1 : 1;
    QPointer<HangoutRoom> self(&_room);
    auto signing = SpaceAbout::sign(_room.roomId(), description, version, _room.me(), signer->publicKey(),
                                    [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const SpaceAbout about = co_await std::move(signing);
    if (!self || !about.trustedFor(_room.roomId(), _room._moderation->_roster))
        co_return false;
    _takeAbout(about);
    _room._courier->_say(Json{{"t", "about"}, {"a", about.toJson()}}, true);
    co_return true;
}

std::optional<QString> HangoutDocuments::about() const {
    // _about stays set when its text is empty, so its version still counts for the next setAbout
    // and for sync.
    if (!_about || _about->text.isEmpty())
        return std::nullopt;
    return _about->text;
}

void HangoutDocuments::_heardPin(const Json &value) {
    const auto pin = SpacePin::fromJson(value);
    // Tested before trust, so a pin that does not beat the held one is never put in waiting.
    if (!pin || (_pin && !pin->beats(*_pin)))
        return;
    if (pin->trustedFor(_room.roomId(), _room._moderation->_roster))
        _takePin(*pin);
    else
        keepWaiting(_pinWaiting, *pin);
}

void HangoutDocuments::_heardAbout(const Json &value) {
    const auto about = SpaceAbout::fromJson(value);
    if (!about || (_about && !about->beats(*_about)))
        return;
    if (about->trustedFor(_room.roomId(), _room._moderation->_roster))
        _takeAbout(*about);
    else
        keepWaiting(_aboutWaiting, *about);
}

void HangoutDocuments::_takePin(const SpacePin &pin) {
    _pin = pin;
    // A waiting pin is given up only if it is no newer: taking version 5 clears a waiting 5,
    // taking 4 leaves it.
    if (_pinWaiting && pin.version >= _pinWaiting->version)
        _pinWaiting.reset();
    _room._store->keepPin(_room.roomId(), QString::fromUtf8(stelvane::dumpJson(pin.toJson())));
    Q_EMIT _room.changed();
}

void HangoutDocuments::_takeAbout(const SpaceAbout &about) {
    _about = about;
    if (_aboutWaiting && about.version >= _aboutWaiting->version)
        _aboutWaiting.reset();
    _room._store->keepAbout(_room.roomId(), QString::fromUtf8(stelvane::dumpJson(about.toJson())));
    Q_EMIT _room.changed();
}

void HangoutDocuments::_recheckDocuments() {
    const QString room = _room.roomId();
    // A held document the roster no longer backs is moved to waiting rather than lost, as a later
    // roster may back it again.
    if (_about && !_about->trustedFor(room, _room._moderation->_roster)) {
        keepWaiting(_aboutWaiting, *_about);
        _about.reset();
    }
    if (_aboutWaiting && _aboutWaiting->trustedFor(room, _room._moderation->_roster))
        _takeAbout(*_aboutWaiting);
    if (_pin && !_pin->trustedFor(room, _room._moderation->_roster)) {
        keepWaiting(_pinWaiting, *_pin);
        _pin.reset();
    }
    if (_pinWaiting && _pinWaiting->trustedFor(room, _room._moderation->_roster))
        _takePin(*_pinWaiting);
}

void HangoutDocuments::_loadPin() {
    const auto text = _room._store->pinOf(_room.roomId()).value_or(QString());
    if (text.isEmpty())
        return;
    const auto json = stelvane::parseJson(text.toUtf8());
    const auto pin = json ? SpacePin::fromJson(*json) : std::nullopt;
    if (!pin)
        return;
    // Set directly and not through _takePin, which would write back what was just read and emit
    // changed() during loading.
    if (pin->trustedFor(_room.roomId(), _room._moderation->_roster))
        _pin = pin;
    else
        _pinWaiting = pin;
}

void HangoutDocuments::_loadAbout() {
    const auto text = _room._store->aboutOf(_room.roomId()).value_or(QString());
    if (text.isEmpty())
        return;
    const auto json = stelvane::parseJson(text.toUtf8());
    const auto about = json ? SpaceAbout::fromJson(*json) : std::nullopt;
    if (!about)
        return;
    if (about->trustedFor(_room.roomId(), _room._moderation->_roster))
        _about = about;
    else
        _aboutWaiting = about;
}

} // namespace quorvel
