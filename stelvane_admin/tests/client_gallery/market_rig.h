#pragma once

// The marketplace galleries' rig: the console's plug-ins and a marketplace
// on the fake on 127.0.0.1, the settings opened on Plugins, and the small
// helpers both galleries use.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::admin::market_gallery {

// Frames on the fake clock, with what they post, then deferred deletes.
inline void settle(stelvane::FakeClock &clock, int frames = 40)
{
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A w × h PNG of one colour with five pale bars, like a screenshot of rows.
inline QByteArray rowsPng(int w, int h, QColor ground)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    for (int i = 0; i < 5; ++i)
        p.fillRect(w / 10, h / 5 + i * h / 8, w * (5 + i % 3) / 10, h / 18, QColor(255, 255, 255, 210));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The section rows of the marketplace screen among element keys.
inline QStringList sectionRowKeys(const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys) {
        if (k.startsWith(u"market-row-") || k == u"market-docs")
            out << k;
    }
    return out;
}

struct RigFlags {
    bool trustSigner = false;  // the test reviewer key is this build's
    bool withTexts = false;    // this computer has texts to sort
    bool storeAllowed = false; // installs allowed (a test setting)
    bool devAllowed = false;
    bool devMode = true;
};

// The console's plug-ins and a marketplace on the fake, a signer of its own.
struct MarketRig {
    QTemporaryDir dir;
    quorvel::market_tests::FakeMarket fake;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    bool signing = true;
    // The spaces' identity, which signs a report when the client has none.
    std::shared_ptr<stelvane::crypto::KeysSigner> spaces;
    quorvel::AppState *state;
    quorvel::AppStore store;
    quorvel::PluginRegistry registry;
    quorvel::InstalledPlugins installed;
    std::unique_ptr<quorvel::market::MarketState> market;
    std::optional<QString> username = QStringLiteral("mara");
    // The relay the app uses; none: the inputs leave it to the account.
    std::optional<QString> hubInUse;
    Json queue = Json{{"ok", true}, {"open", Json::array()}, {"recent", Json::array()}, {"counts", Json::object()}};
    int queueStatus = 200;
    // What GET /market/mine answers; none: the fake's own answer.
    std::optional<Json> mine;
    QHash<QString, stelvane::web::HttpResponse> routes;

    explicit MarketRig(quorvel::AppState *s, bool trustSigner = false, bool withTexts = false, bool storeAllowed = false)
        : MarketRig(s, RigFlags{.trustSigner = trustSigner, .withTexts = withTexts, .storeAllowed = storeAllowed,
                                .devAllowed = false, .devMode = true})
    {
    }

    MarketRig(quorvel::AppState *s, RigFlags flags)
        : state(s), store(s), registry(quorvel::builtInPlugins({}), true, [] { return false; }),
          installed(dir.filePath(QStringLiteral("plugins")), quorvel::InstalledFlags{flags.storeAllowed, flags.devAllowed},
                    flags.trustSigner ? QStringList{QString::fromLatin1(signer->publicKey().toBase64())}
                                      : stelvane::plugin_kit::Review::builtInKeys())
    {
        quorvel::market::MarketSetup setup;
        setup.noTexts = !flags.withTexts;
        setup.defaultHub = fake.hub();
        setup.reviewers = {QStringLiteral("mara")};
        if (flags.trustSigner)
            setup.trustedKeys = {QString::fromLatin1(signer->publicKey().toBase64())};
        setup.live = [this] { return quorvel::market::MarketApi(fake.hub(), signing ? signer : nullptr); };
        setup.spacesSigner = [this]() -> std::shared_ptr<stelvane::crypto::NetSigner> { return spaces; };
        market = std::make_unique<quorvel::market::MarketState>(installed, setup);
        if (flags.devMode)
            state->setFlag(QStringLiteral("dev_mode"), true);
        fake.special = [this](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
            if (routes.contains(r.path))
                return routes.value(r.path);
            if (r.path == u"/market/mine" && mine)
                return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(*mine));
            if (r.path != u"/market/review")
                return std::nullopt;
            return stelvane::web::HttpResponse::json(queueStatus, stelvane::dumpJson(queue));
        };
    }

    quorvel::plugins_screens::MarketplaceInputs inputs()
    {
        quorvel::plugins_screens::MarketplaceInputs in;
        in.page.registry = &registry;
        in.page.store = &store;
        in.page.installed = &installed;
        in.page.market = market.get();
        in.page.state = state;
        in.username = [this] { return username; };
        in.openDocs = [](QString) {}; // the documentation site is not reached from tests
        if (hubInUse)
            in.hubUrl = [this] { return hubInUse.value_or(QString()); };
        return in;
    }
};

// The settings of a client whose Plugins section reads inputs() each time
// the section is made.
inline quorvel::settings_screens::SettingsServices
pluginsSettings(quorvel::AppState &state, quorvel::shell::Keys &keys,
                std::function<quorvel::plugins_screens::MarketplaceInputs()> inputs)
{
    namespace ss = quorvel::settings_screens;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [inputs = std::move(inputs)] {
        return QList<ss::SettingsSection>{quorvel::plugins_screens::pluginsSection(inputs())};
    };
    return services;
}

// Settings › Plugins opened in the shell; the marketplace screen shown there.
inline quorvel::plugins_screens::MarketplaceScreen *openMarket(ClientHost &host, stelvane::FakeClock &clock,
                                                               QWidget *window)
{
    namespace ss = quorvel::settings_screens;
    host.shell()->settings();
    settle(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                       {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
    settle(clock);
    return window->findChild<quorvel::plugins_screens::MarketplaceScreen *>();
}

} // namespace stelvane::admin::market_gallery
