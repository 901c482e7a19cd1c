#pragma once

// A verified catalogue entry with its parsed pack, shown as a plug-in that
// describes itself and does nothing. The page tells it from installed
// plug-ins by its class.

#include "quorvel_messaging/market/market_records.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <memory>
#include <mutex>

namespace quorvel {
class InstalledPlugins;
}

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

// A look-alike of a plug-in, only for its tile: a submission or a pack that
// isn't installed.
class MarketFace : public QuorvelPlugin {
public:
    MarketFace(QString packId, QString name, QString symbol, QString hue, std::optional<QByteArray> iconPng = {});
    static std::shared_ptr<MarketFace> of(const SubmissionView &submission);
    static std::shared_ptr<MarketFace> ofPack(const PluginPack &pack);

    QString id() const override { return QStringLiteral("x") + _packId; }
    QString name() const override { return _name; }
    QString icon() const override;
    QString hue() const override { return _hue; }
    std::optional<QByteArray> iconPng() const override { return _iconPng; }

private:
    QString _packId, _name, _symbol, _hue;
    std::optional<QByteArray> _iconPng;
};

// The pack behind a plug-in: a listing's or a pack plug-in's own, an
// installed store pack's, else none.
std::shared_ptr<const PluginPack> packOf(const QuorvelPlugin &plugin, const InstalledPlugins *installed);

} // namespace quorvel::market
