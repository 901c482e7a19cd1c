#include "quorvel_messaging/spaces/app_hangout_store.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/spaces/space_history.h"

namespace quorvel {

using stelvane::Json;

namespace {
QString keyOf(const QString &room, const char *suffix) {
    return QStringLiteral("hangout_") + room + QString::fromLatin1(suffix);
}
} // namespace

AppHangoutStore::AppHangoutStore(AppState *settings, SpaceHistory *history)
    : _settings(settings), _history(history) {}

std::optional<QString> AppHangoutStore::_value(const QString &key) const {
    if (!_settings || !_settings->has(key))
        return std::nullopt;
    return _settings->choice(key, QString());
}

std::optional<std::vector<HangoutMessage>> AppHangoutStore::_parse(const QString &text) {
    const auto json = stelvane::parseJson(text.toUtf8());
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<HangoutMessage> out;
    out.reserve(json->size());
    for (const Json &item : *json) {
        if (!item.is_object())
            continue;
        const auto f = stelvane::jsonText(item, "f");
        if (!f)
            continue;
        if (auto m = HangoutMessage::fromJson(item, *f))
            out.push_back(std::move(*m));
    }
    return out;
}

QString AppHangoutStore::_encode(const std::vector<HangoutMessage> &messages) {
    Json list = Json::array();
    for (const HangoutMessage &m : messages) {
        Json j = m.toJson();
        j["f"] = stelvane::toStd(m.from);
        list.push_back(std::move(j));
    }
    return QString::fromUtf8(stelvane::dumpJson(list));
}

std::vector<HangoutMessage> AppHangoutStore::messages(const QString &room) {
    const QString key = keyOf(room, "_m");
    if (!_history || !_history->on())
        return _parse(_value(key).value_or(QStringLiteral("[]"))).value_or(std::vector<HangoutMessage>{});
    if (const auto text = _history->read(room)) {
        auto list = _parse(*text);
        if (!list) {
            // A cut or foreign file: keep it aside rather than overwrite it.
            _history->setAside(room);
            return {};
        }
        return std::move(*list);
    }
    const QString left = _value(key).value_or(QString());
    if (left.isEmpty() || left == u"[]")
        return {};
    _history->write(room, left);
    if (_settings)
        _settings->keep(key, QString());
    return _parse(left).value_or(std::vector<HangoutMessage>{});
}

void AppHangoutStore::keepMessages(const QString &room, const std::vector<HangoutMessage> &messages) {
    const QString key = keyOf(room, "_m");
    if (!_history || !_history->on()) {
        if (_settings)
            _settings->keep(key, _encode(messages));
        return;
    }
    _history->writeLater(room, [copy = messages] { return _encode(copy); });
    if (_settings && !_value(key).value_or(QString()).isEmpty())
        _settings->keep(key, QString());
}

std::optional<Roster> AppHangoutStore::roster(const QString &room) {
    const auto json = stelvane::parseJson(_value(keyOf(room, "_r")).value_or(QString()).toUtf8());
    if (!json)
        return std::nullopt;
    return Roster::fromJson(*json);
}

void AppHangoutStore::keepRoster(const QString &room, const Roster &roster) {
    if (_settings)
        _settings->set(keyOf(room, "_r"), QString::fromUtf8(stelvane::dumpJson(roster.toJson())));
}

std::optional<QString> AppHangoutStore::votesOf(const QString &slot) {
    return _value(keyOf(slot, "_v")).value_or(QString());
}

void AppHangoutStore::keepVotes(const QString &slot, const QString &text) {
    if (_settings)
        _settings->set(keyOf(slot, "_v"), text);
}

std::optional<QString> AppHangoutStore::pinOf(const QString &room) { return _value(keyOf(room, "_pin")); }
void AppHangoutStore::keepPin(const QString &room, const QString &text) {
    if (_settings)
        _settings->set(keyOf(room, "_pin"), text);
}
std::optional<QString> AppHangoutStore::aboutOf(const QString &room) { return _value(keyOf(room, "_about")); }
void AppHangoutStore::keepAbout(const QString &room, const QString &text) {
    if (_settings)
        _settings->set(keyOf(room, "_about"), text);
}
std::optional<QString> AppHangoutStore::automodOf(const QString &room, const QString &part) {
    return _value(keyOf(room, "_am") + part);
}
void AppHangoutStore::keepAutomod(const QString &room, const QString &part, const QString &text) {
    if (_settings)
        _settings->set(keyOf(room, "_am") + part, text);
}

} // namespace quorvel
