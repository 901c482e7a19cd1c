/*
 * Gathers what a plug-in's detail page can show and do, then handles taps on the developer's
 * support address. PackPages::of decides the kind first, and that choice settles which callbacks
 * are filled; a callback left empty means the action is not offered. The callbacks can run long
 * after the page was made, so those using the store or the marketplace hold guarded pointers and
 * test them when called. The support callback only forwards the address; supportStep chooses what
 * help then does with it.
 */
#include "quorvel_screens/plugins/pack_page.h"

#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace quorvel::plugins_screens {

std::optional<PackPage> PackPages::of(const QuorvelPlugin &plugin, InstalledPlugins *installed,
                                      QPointer<market::MarketState> market, std::function<void()> add,
                                      std::function<void(QString)> label, std::function<void()> report,
                                      std::function<void(QString)> help) {
    const auto *listing = dynamic_cast<const market::ListingPlugin *>(&plugin);
    // The listing test comes first, so a listing gets a page whatever source it reports.
    if (!listing && plugin.source() == PluginSource::builtIn)
        return std::nullopt;
    const auto packId = stelvane::plugin_kit::KitIds::packIdOf(plugin.id());

    PackPage page;
    page.kind = listing ? PackKind::listing : plugin.source() == PluginSource::dev ? PackKind::dev : PackKind::store;
    if (listing)
        page.pack = listing->pack();
    else if (installed && packId) {
        // With nothing held under this id the pack stays null, and so no support action is set
        // below.
        if (const auto held = installed->storeOf(*packId))
            page.pack = held->pack;
    }
    if (listing)
        page.onAdd = std::move(add);
    // whyNot is for a device with texts; this console has none (noTexts).
    const bool marketKind = page.kind == PackKind::listing || page.kind == PackKind::store;
    if (marketKind)
        page.onReport = std::move(report);
    if (page.kind == PackKind::store && installed && packId) {
        const auto held = installed->storeOf(*packId);
        page.paused = held && held->state == u"paused";
    }
    if (packId && installed) {
        QPointer<InstalledPlugins> store = installed;
        const QString id = plugin.id();
        page.onUnpause = [store, id] {
            if (store)
                store->unpause(id);
        };
    }
    if (marketKind && market) {
        // Captures belong to the closure, not to the coroutine's frame, so market is read only
        // before the await.
        page.shotOf = [market](QString sha256) -> QCoro::Task<std::optional<QByteArray>> {
            if (!market)
                co_return std::nullopt;
            auto fetching = market->shotOf(std::move(sha256));
            co_return co_await std::move(fetching);
        };
    }
    page.onLabel = std::move(label);
    if (page.pack && page.pack->support && help) {
        const QString address = *page.pack->support;
        page.onSupport = [help, address] { help(address); };
    }
    return page;
}

SupportStep PackPages::supportStep(const QString &address) {
    // A web link with an @ in its path contains "://", so it goes on to the address check below.
    if (address.contains(u'@') && !address.contains(QStringLiteral("://")))
        return SupportStep::copy;
    return PackRules::packAddressIssue(address) ? SupportStep::nothing : SupportStep::open;
}

// The arguments are taken by value so that they outlive the caller while the link is opening.
QCoro::Task<void> PackPages::help(QPointer<QWidget> context, QString address, QPointer<Sms> phone) {
    switch (supportStep(address)) {
    case SupportStep::copy:
        QGuiApplication::clipboard()->setText(address);
        // The address is copied even when the context has gone; only the message is dropped.
        if (context && context->isVisible())
            kit::common::toast(context, QCoreApplication::translate("PackPages", "Address copied"));
        break;
    case SupportStep::open:
        if (phone) {
            auto opening = phone->openLink(address);
            co_await std::move(opening);
        }
        break;
    case SupportStep::nothing:
        break; // neither an e-mail address nor a sound https one: ignored
    }
}

} // namespace quorvel::plugins_screens
