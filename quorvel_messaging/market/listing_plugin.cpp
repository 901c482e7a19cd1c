/*
 * Presents packs as plug-ins that can be shown without being installed: a listing answers from its
 * parsed pack, and a MarketFace carries just what a tile draws. packOf goes the other way and
 * finds the pack behind a given plug-in. A listing's pack must not be null, since its getters
 * dereference it unchecked.
 */
#include "quorvel_messaging/market/listing_plugin.h"

namespace quorvel::market {

ListingPlugin::ListingPlugin(CatalogEntry entry, std::shared_ptr<const PluginPack> pack, bool needsNewerApp)
    : _entry(std::move(entry)), _pack(std::move(pack)), _needsNewer(needsNewerApp)
{
}

QString ListingPlugin::id() const { return _pack->registryId(); }
QString ListingPlugin::name() const { return _pack->name; }
QString ListingPlugin::tagline() const { return _pack->tagline; }
QString ListingPlugin::description() const { return _pack->description; }

QString ListingPlugin::icon() const
{
    // A pack may name a symbol that this app's icon list lacks; the puzzle icon stands in for it.
    return Manifest::iconNames().contains(_pack->symbol) ? _pack->symbol : QStringLiteral("puzzle");
}

std::optional<QByteArray> ListingPlugin::iconPng() const { return _pack->iconPng; }
QString ListingPlugin::hue() const { return _pack->hue; }
PluginShelf ListingPlugin::shelf() const { return _pack->shelf; }
QStringList ListingPlugin::labels() const { return _pack->labels; }
std::optional<QString> ListingPlugin::developer() const { return _pack->developer; }
std::optional<QString> ListingPlugin::version() const { return _pack->version; }

QStringList ListingPlugin::adds() const
{
    // Worked out on first use and kept. call_once lets several threads ask at once through this
    // const method; if packAdds throws, the flag stays unset and the next call tries again.
    std::call_once(_addsOnce, [this] { _adds = PackRules::packAdds(*_pack, QStringLiteral("computer")); });
    return _adds;
}

QList<PluginReach> ListingPlugin::reaches() const
{
    std::call_once(_reachesOnce, [this] { _reaches = PackRules::packReaches(*_pack, QStringLiteral("computer")); });
    return _reaches;
}

} // namespace quorvel::market

#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/pack/pack_plugin.h"
#include "stelvane_plugin_kit/kit_ids.h"

namespace quorvel::market {

MarketFace::MarketFace(QString packId, QString name, QString symbol, QString hue, std::optional<QByteArray> iconPng)
    : _packId(std::move(packId)), _name(std::move(name)), _symbol(std::move(symbol)), _hue(std::move(hue)),
      _iconPng(std::move(iconPng))
{
}

std::shared_ptr<MarketFace> MarketFace::of(const SubmissionView &submission)
{
    // A submission without a name shows its plug-in id instead, and has no picture of its own.
    return std::make_shared<MarketFace>(submission.plugin, submission.name.isEmpty() ? submission.plugin : submission.name,
                                        submission.symbol, submission.hue);
}

std::shared_ptr<MarketFace> MarketFace::ofPack(const PluginPack &pack)
{
    return std::make_shared<MarketFace>(pack.id, pack.name, pack.symbol, pack.hue, pack.iconPng);
}

QString MarketFace::icon() const
{
    return Manifest::iconNames().contains(_symbol) ? _symbol : QStringLiteral("puzzle");
}

std::shared_ptr<const PluginPack> packOf(const QuorvelPlugin &plugin, const InstalledPlugins *installed)
{
    // A listing's own pack has to win over the store's, because an installed pack with the same id
    // may be another version.
    if (const auto *listing = dynamic_cast<const ListingPlugin *>(&plugin))
        return listing->pack();
    if (const auto *packed = dynamic_cast<const PackPlugin *>(&plugin))
        return packed->sharedPack();
    // Built-in and dev plug-ins stop here, so an installed pack is not taken for theirs even if
    // the ids should match.
    if (plugin.source() == PluginSource::builtIn || plugin.source() == PluginSource::dev)
        return nullptr;
    const auto id = stelvane::plugin_kit::KitIds::packIdOf(plugin.id());
    if (!id || !installed)
        return nullptr;
    const auto stored = installed->storeOf(*id);
    return stored ? stored->pack : nullptr;
}

} // namespace quorvel::market
