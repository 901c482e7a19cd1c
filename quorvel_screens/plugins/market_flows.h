#pragma once

// Adding, removing, switching on and reporting plug-ins that aren't built
// in: the consent block and its sheets, the report page and the updates
// page. Every step that waits checks that its page is still shown.

#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/plugin_report.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace brisomar {
class BrisomarSwitch;
}
namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel {
class InstalledPlugins;
class PluginRegistry;
class PluginStore;
namespace kit {
class SettingRow;
}
namespace market {
class MarketState;
}
} // namespace quorvel

namespace quorvel::plugins_screens {

// One line of what a pack may do: a small icon, the words, the hint under them.
QWidget *marketLine(QWidget *context, const stelvane::icons::LucideIcon &icon, const QString &text,
                    const QString &hint = {}, int pad = 0);
// The icon of a pack's reach by its name.
const stelvane::icons::LucideIcon &reachIcon(const QString &name);
// The paragraph above a sheet's choices, in the page's look.
QLabel *sheetWords(QWidget *context, const QString &text);

namespace market_flows {

// Why the listing can't be added here; none when it can. noTexts: this
// computer has no texts of its own to sort.
std::optional<QString> listingWhyNot(const market::ListingPlugin &listing, bool noTexts);
// The add sheet, then the add.
void addListing(QWidget *context, std::shared_ptr<market::ListingPlugin> listing,
                QPointer<market::MarketState> market, InstalledPlugins *installed);
// The remove sheet, then the removal.
void removeStorePack(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin, InstalledPlugins *installed);
// Switches a developer plug-in on, through a consent sheet when it asks one.
void switchOnDev(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry, PluginStore *store,
                 InstalledPlugins *installed);
// The reason sheet, then the report page for that reason.
void reportPlugin(QWidget *context, std::shared_ptr<QuorvelPlugin> plugin, QPointer<market::MarketState> market,
                  std::function<std::optional<QString>()> username);

} // namespace market_flows

// What a pack may see and do here, above the add and switch-on sheets.
class MarketConsent : public QWidget {
    Q_OBJECT
public:
    // context: the page it is shown over, whose look it takes.
    MarketConsent(const PluginPack &pack, std::shared_ptr<QuorvelPlugin> plugin, bool dev, QWidget *context,
                  QString here = QStringLiteral("computer"), QWidget *parent = nullptr);
};

// "Report <name>": more words, the username switch and the send row.
class PluginReportPage : public QWidget {
    Q_OBJECT
public:
    PluginReportPage(std::shared_ptr<QuorvelPlugin> plugin, market::ReportReason reason,
                     QPointer<market::MarketState> market, std::optional<QString> username,
                     QWidget *parent = nullptr);

    QPlainTextEdit *words() const { return _words; }
    void setSendName(bool on);
    bool sending() const { return _sending; }
    void send();

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();

    std::shared_ptr<QuorvelPlugin> _plugin;
    market::ReportReason _reason;
    QPointer<market::MarketState> _market;
    std::optional<QString> _username;
    bool _sendName = false;
    bool _sending = false;
    bool _built = false;
    QPlainTextEdit *_words = nullptr;
    QWidget *_section = nullptr;
    QVBoxLayout *_sectionLayout = nullptr;
    QWidget *_rowsBox = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QWidget *_rows = nullptr;
};

// "Updates": none is ever waiting here.
class MarketUpdatesPage : public QWidget {
    Q_OBJECT
public:
    explicit MarketUpdatesPage(QPointer<market::MarketState> market, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    QLabel *_none = nullptr;
    bool _styled = false;
};

} // namespace quorvel::plugins_screens
