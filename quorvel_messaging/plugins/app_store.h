#pragma once

// The plug-in settings store over the app's settings: reading gives none for
// an empty value.

#include "quorvel_messaging/plugins/plugin_types.h"

#include <QPointer>

namespace quorvel {

class AppState;

class AppStore : public PluginStore {
public:
    explicit AppStore(AppState *state);
    std::optional<QString> read(const QString &key) const override;
    void write(const QString &key, const QString &value) override;
    QMap<QString, QString> withPrefix(const QString &prefix) const override;

private:
    QPointer<AppState> _state;
};

} // namespace quorvel
