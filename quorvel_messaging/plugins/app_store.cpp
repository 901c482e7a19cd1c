/*
 * Passes plug-in settings through to AppState, held by a QPointer: once that is destroyed, reads
 * give none, writes are dropped and listings are empty.
 */
#include "quorvel_messaging/plugins/app_store.h"

#include "quorvel_messaging/app_state.h"

namespace quorvel {

AppStore::AppStore(AppState *state) : _state(state) {}

std::optional<QString> AppStore::read(const QString &key) const
{
    if (!_state)
        return std::nullopt;
    const QString v = _state->choice(key, QString());
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

void AppStore::write(const QString &key, const QString &value)
{
    if (_state)
        _state->set(key, value);
}

QMap<QString, QString> AppStore::withPrefix(const QString &prefix) const
{
    QMap<QString, QString> out;
    if (_state) {
        // Unlike read(), this does not filter out empty values.
        for (const auto &[k, v] : _state->withPrefix(prefix))
            out.insert(k, v);
    }
    return out;
}

} // namespace quorvel
