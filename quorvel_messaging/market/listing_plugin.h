#pragma once

// A verified catalogue entry with its parsed pack, shown as a plug-in that
// describes itself and does nothing. The page tells it from installed
// plug-ins by its class.

#include "quorvel_messaging/market/market_records.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <memory>
#include <mutex>

namespace quorvel::market {

class ListingPlugin : public QuorvelPlugin {
public:
    ListingPlugin(CatalogEntry entry, std::shared_ptr<const PluginPack> pack, bool needsNewerApp);

    const CatalogEntry &entry() const { return _entry; }
    const std::shared_ptr<const PluginPack> &pack() const { return _pack; }
    bool needsNewerApp() const { return _needsNewer; }

    QString id() const override;
    QString name() const override;
    QString tagline() const override;
    QString description() const override;
    QString icon() const override;
    std::optional<QByteArray> iconPng() const override;
    QString hue() const override;
    PluginShelf shelf() const override;
    QStringList labels() const override;
    QList<PluginReach> reaches() const override;
    QStringList adds() const override;
    PluginSource source() const override { return PluginSource::reviewed; }
    std::optional<QString> developer() const override;
    std::optional<QString> version() const override;

private:
    CatalogEntry _entry;
    std::shared_ptr<const PluginPack> _pack;
    bool _needsNewer = false;
    mutable std::once_flag _addsOnce, _reachesOnce;
    mutable QStringList _adds;
    mutable QList<PluginReach> _reaches;
};

} // namespace quorvel::market
