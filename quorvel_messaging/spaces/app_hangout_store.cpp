/*
 * Keeps what a hangout room needs between runs: its messages, roster, votes, pin, about text and
 * automod parts. Everything lives in AppState under "hangout_" keys, except that messages go to
 * SpaceHistory while that is on. Reading messages then also moves a list left in the settings into
 * the history and rewrites a damaged one, so messages() can write. _encode and _parse must agree
 * on the line format. Without settings, values read as absent and are not kept there.
 */
#include "quorvel_messaging/spaces/app_hangout_store.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/spaces/space_history.h"

#include "stelvane_base/durable_file.h"

namespace quorvel {

using stelvane::Json;

namespace {
// Room "r1" with "_m" gives "hangout_r1_m".
QString keyOf(const QString &room, const char *suffix) {
    return QStringLiteral("hangout_") + room + QString::fromLatin1(suffix);
}
} // namespace

AppHangoutStore::AppHangoutStore(AppState *settings, SpaceHistory *history)
    : _settings(settings), _history(history) {}

// None means the key was never set; a key set to empty text gives an empty string.
std::optional<QString> AppHangoutStore::_value(const QString &key) const {
    if (!_settings || !_settings->has(key))
        return std::nullopt;
    return _settings->choice(key, QString());
}

namespace {
void takeMessage(const Json &item, std::vector<HangoutMessage> &out) {
    if (!item.is_object())
        return;
    // The sender is stored beside the message under "f", where _encode puts it. An item without
    // it, or one that fromJson turns down, is skipped and not counted as damaged.
    const auto f = stelvane::jsonText(item, "f");
    if (!f)
        return;
    if (auto m = HangoutMessage::fromJson(item, *f))
        out.push_back(std::move(*m));
}
} // namespace

// Reads both layouts: the sealed lines that _encode writes, known by "[" and a line break, and a
// plain JSON array, which includes "[]". None is returned just for the second, when the text is no
// array at all; damage to lines is counted instead.
std::optional<std::vector<HangoutMessage>> AppHangoutStore::_parse(const QString &text, int *damaged) {
    const QByteArray bytes = text.toUtf8();
    std::vector<HangoutMessage> out;
    int bad = 0;
    if (bytes.startsWith("[\n")) {
        // One message a line, each with its check: a damaged line costs
        // only its own message.
        const QList<QByteArray> lines = bytes.split('\n');
        out.reserve(size_t(lines.size()));
        bool closed = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            // Once the closing bracket has been seen, empty lines are fine and any other line
            // counts as damage.
            if (closed || line == "]") {
                bad += closed && !line.isEmpty() ? 1 : 0;
                closed = true;
                continue;
            }
            // The comma was added after sealing, so it must go before the seal is checked.
            if (line.endsWith(','))
                line.chop(1);
            // A seal found Damaged drops the line even if its JSON would still parse.
            const auto item = stelvane::durable::sealOf(line) == stelvane::durable::Seal::Damaged
                                  ? std::nullopt
                                  : stelvane::parseJson(line);
            if (!item || !item->is_object()) {
                ++bad;
                continue;
            }
            takeMessage(*item, out);
        }
        if (!closed)
            ++bad; // cut short
    } else {
        // Here one bad character costs the whole list, and none tells the caller so, as opposed to
        // an empty list.
        const auto json = stelvane::parseJson(bytes);
        if (!json || !json->is_array())
            return std::nullopt;
        out.reserve(json->size());
        for (const Json &item : *json)
            takeMessage(item, out);
    }
    if (damaged)
        *damaged = bad;
    return out;
}

QString AppHangoutStore::_encode(const std::vector<HangoutMessage> &messages) {
    if (messages.empty())
        return QStringLiteral("[]");
    QByteArray text = "[";
    for (const HangoutMessage &m : messages) {
        Json j = m.toJson();
        j["f"] = stelvane::toStd(m.from);
        // A size of 1 means nothing but the bracket is there yet, so the first message gets no
        // comma. Two messages give "[", "A,", "B" and "]" on four lines. Each message has to stay
        // on one line, as _parse splits at line breaks.
        text += text.size() == 1 ? "\n" : ",\n";
        text += stelvane::durable::sealed(stelvane::dumpJson(j));
    }
    text += "\n]";
    return QString::fromUtf8(text);
}

// With the history on, its text comes first and the settings are looked at when it has none for
// this room.
std::vector<HangoutMessage> AppHangoutStore::messages(const QString &room) {
    const QString key = keyOf(room, "_m");
    if (!_history || !_history->on())
        return _parse(_value(key).value_or(QStringLiteral("[]"))).value_or(std::vector<HangoutMessage>{});
    if (const auto text = _history->read(room)) {
        int damaged = 0;
        auto list = _parse(*text, &damaged);
        if (!list) {
            // A cut or foreign file: keep it aside rather than overwrite it.
            _history->setAside(room, QStringLiteral("it is not a list"), QStringLiteral("nothing of it"));
            return {};
        }
        if (damaged > 0) {
            // The file as it was goes aside; what is whole is written anew.
            _history->setAside(room, QStringLiteral("%1 damaged message(s)").arg(damaged),
                               QStringLiteral("%1 message(s)").arg(list->size()));
            _history->write(room, _encode(*list));
        }
        return std::move(*list);
    }
    // The history has nothing for this room, so a list still in the settings is moved there as it
    // stands, and the settings copy is emptied after the write. An empty list is not worth moving.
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
    // The encoding runs later, so it works on its own copy; the caller's list may have changed or
    // gone by then.
    _history->writeLater(room, [copy = messages] { return _encode(copy); });
    // A list left in the settings would be out of date from here on, and messages() would take it
    // up if the history had no text. Testing first avoids a settings write on each call.
    if (_settings && !_value(key).value_or(QString()).isEmpty())
        _settings->keep(key, QString());
}

std::optional<Roster> AppHangoutStore::roster(const QString &room) {
    // A roster that was never kept reads as empty text, which is no JSON, and so ends as none.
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
    // Votes never kept come back as an empty string and not as none, unlike the pin, the about
    // text and the automod parts.
    return _value(keyOf(slot, "_v")).value_or(QString());
}

void AppHangoutStore::keepVotes(const QString &slot, const QString &text) {
    if (_settings)
        _settings->set(keyOf(slot, "_v"), text);
}

// None means no pin was ever kept, while a pin kept as empty text comes back empty.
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
    // The part follows the suffix directly: room "r1" and part "x" give "hangout_r1_amx".
    // keepAutomod must build the same key.
    return _value(keyOf(room, "_am") + part);
}
void AppHangoutStore::keepAutomod(const QString &room, const QString &part, const QString &text) {
    if (_settings)
        _settings->set(keyOf(room, "_am") + part, text);
}

} // namespace quorvel
