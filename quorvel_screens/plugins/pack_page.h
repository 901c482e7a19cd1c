#pragma once

// What a plug-in's detail knows of the pack behind a plug-in that is not
// built in, and which pack actions it may offer; and the developer's support
// address acted on.

#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "quorvel_screens/plugins/shots_strip.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class InstalledPlugins;
class Sms;
class QuorvelPlugin;
namespace market {
class MarketState;
}
} // namespace quorvel

namespace quorvel::plugins_screens {

enum class PackKind { listing, store, dev, stuck };

struct PackPage {
    PackKind kind = PackKind::store;
    std::shared_ptr<const PluginPack> pack;
    std::function<void()> onAdd;
    std::optional<QString> whyNot;
    bool adding = false;
    std::function<void()> onReload;
    int problems = 0;
    int warnings = 0;
    std::function<void()> onProblems;
    std::function<void()> onReport;
    bool paused = false;
    std::function<void()> onUnpause;
    bool noTexts = true; // this console has no phone texts
    ShotsStrip::Fetch shotOf;
    std::function<void(QString)> onLabel;
    std::function<void()> onSupport;
};

// How the support address is acted on.
enum class SupportStep { copy, open, nothing };

struct PackPages {
    // None for a built-in plug-in. report: reports the plug-in to the
    // marketplace; help: acts on a support address.
    static std::optional<PackPage> of(const QuorvelPlugin &plugin, InstalledPlugins *installed,
                                      QPointer<market::MarketState> market, std::function<void()> add,
                                      std::function<void(QString)> label, std::function<void()> report,
                                      std::function<void(QString)> help);
    // An e-mail address is copied; a sound https address opened; anything else ignored.
    static SupportStep supportStep(const QString &address);
    // Copies an e-mail address and says so while the context is shown, or
    // opens a sound https address through the phone link.
    static QCoro::Task<void> help(QPointer<QWidget> context, QString address, QPointer<Sms> phone);
};

} // namespace quorvel::plugins_screens
