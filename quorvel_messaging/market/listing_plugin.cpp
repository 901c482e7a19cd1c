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
    std::call_once(_addsOnce, [this] { _adds = PackRules::packAdds(*_pack, QStringLiteral("computer")); });
    return _adds;
}

QList<PluginReach> ListingPlugin::reaches() const
{
    std::call_once(_reachesOnce, [this] { _reaches = PackRules::packReaches(*_pack, QStringLiteral("computer")); });
    return _reaches;
}

} // namespace quorvel::market
