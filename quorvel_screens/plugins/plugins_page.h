#pragma once

// Settings › Plugins: every plug-in by shelf, with the band, search, chips,
// the catalogue line and, on a wide layout, a side pane with one plug-in's
// detail and a handle that resizes it.

#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/analytics/usage.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel {
class Account;
class AppState;
class InstalledPlugins;
class PluginRegistry;
class PluginStore;
class Sms;
namespace kit {
class SettingsFinder;
class SplitHandle;
}
namespace market {
class ListingPlugin;
class MarketState;
}
} // namespace quorvel

namespace quorvel::plugins_screens {

struct PluginsPageInputs {
    PluginRegistry *registry = nullptr;
    PluginStore *store = nullptr;
    InstalledPlugins *installed = nullptr;
    QPointer<market::MarketState> market;
    QPointer<AppState> state;
    // Opens a pack's web support address; none: such addresses do nothing.
    QPointer<Sms> phone;
    // Whose sign-in the sync section follows; none: signed out.
    QPointer<Account> account;
    // The signed-in username, for a report; none: no username.
    std::function<std::optional<QString>()> username;
    QString title = QStringLiteral("Plugins");
    std::optional<QString> open;
    // The plug-in to open is the marketplace listing of that id, not the
    // installed or built-in one.
    bool openListing = false;
    std::optional<QString> search;
    std::optional<QString> shelf;
    // The band, search, chips and catalogue line (Discover); off for the
    // Added and In development forms.
    bool head = true;
    // Made anew at the top of the Added and In development forms; none: nothing.
    std::function<QWidget *()> lead = {};
    // The words of a setting the settings search found, to open and bring into view.
    std::optional<QString> seek;
    // The rows a host puts in a plug-in's own settings slot, by plug-in id;
    // shown under "Its settings" while the plug-in is on.
    std::function<QList<QWidget *>(const QString &pluginId)> slotRows = {};
    // The plug-in's settings-page summary ("Set to: …"), none without a page;
    // and the rows of its own settings, shown after the slot rows.
    std::function<std::optional<QString>(const QuorvelPlugin &plugin)> summaryOf = {};
    std::function<QList<QWidget *>(const std::shared_ptr<QuorvelPlugin> &plugin)> ownRowsOf = {};
    // Switching off a network plug-in whose network is signed in or signing
    // in: the host asks first and gives true; false leaves it to the registry.
    std::function<bool(QWidget *context, const QuorvelPlugin &plugin)> networkOff = {};
};

// The band at the head of the page: "Plugins", what they are, the count and
// a few tiles; compact, the face of the entry card (no line, a chevron).
// Under the bevelled chrome it is pluginsBandWindow. Keyed "plugins-band".
QWidget *pluginsBand(QWidget *context, const QList<std::shared_ptr<QuorvelPlugin>> &plugins, int added, bool wide,
                     bool compact);
// The band as a raised old-desktop window: a title bar ("Plugins", and the
// count when compact), the line, one row of 36-pixel tiles (4 compact, 8
// wide, else 6) and the count. The page's own title bar closes it.
QWidget *pluginsBandWindow(QWidget *context, const QList<std::shared_ptr<QuorvelPlugin>> &plugins, int added,
                           bool wide, bool compact);
// The band's plug-ins: the featured ones first, then every other.
QList<std::shared_ptr<QuorvelPlugin>> bandOrder(const QList<std::shared_ptr<QuorvelPlugin>> &all);

class PluginsPage : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit PluginsPage(PluginsPageInputs inputs, QWidget *parent = nullptr);
    ~PluginsPage() override;
    // Inside a marketplace section the section's own name is counted first.
    QString usagePage() const override { return QStringLiteral("marketplace/search"); }

    // The page's plug-ins, in the order shown under "All".
    QList<std::shared_ptr<QuorvelPlugin>> every() const;
    void setSearch(const QString &text);
    void setChip(std::optional<QString> chip);
    void openPlugin(const std::shared_ptr<QuorvelPlugin> &plugin);
    std::optional<QString> openId() const { return _openId; }
    bool openListing() const { return _openListing; }
    // Of plugins, the one of that id: its listing when asked for one, else
    // the one that is no listing, else the first of the id; none for no id.
    static std::shared_ptr<QuorvelPlugin> findAmong(const QList<std::shared_ptr<QuorvelPlugin>> &plugins,
                                                    const std::optional<QString> &id, bool listing);
    // The pane's width as shown now; none without a pane.
    std::optional<double> shownPaneWidth() const;
    // A drag of the handle by travel towards the end edge, and its end.
    void dragPane(double travel);
    void endPaneDrag();
    void resetPane();
    bool wide() const { return _wide; }
    // The list's content is at most this wide, centred.
    static constexpr int kContentWidest = 1180;
    // The card's menu: Open, Add, Remove and Report, as they apply.
    void cardMenu(const std::shared_ptr<QuorvelPlugin> &plugin);
    // The seek's choice of plug-in for the words, by name or by a declared
    // setting's label; none when nothing answers to them.
    static std::shared_ptr<QuorvelPlugin> seekCandidate(const QList<std::shared_ptr<QuorvelPlugin>> &plugins,
                                                        const PluginRegistry &registry,
                                                        const std::shared_ptr<QuorvelPlugin> &open,
                                                        const QString &words);
    // The words being sought in the open detail; none once its name was the hit.
    std::optional<QString> seeking() const { return _seek; }
    std::shared_ptr<kit::SettingsFinder> finder() const { return _finder; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void rebuildBody();
    void rebuildPane();
    void place();
    void scheduleRebuild();
    bool isOn(const QuorvelPlugin &plugin) const;
    std::shared_ptr<QuorvelPlugin> find(const std::optional<QString> &id, bool listing) const;
    std::shared_ptr<QuorvelPlugin> shownInPane() const;
    // The plug-in's page pushed over this one, found again as plug-ins change.
    void push(const std::shared_ptr<QuorvelPlugin> &plugin);
    QWidget *shelf(const QString &key, const QString &title, const QString &meta,
                   const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width,
                   const stelvane::icons::LucideIcon *icon = nullptr, const QString &lead = {});
    QWidget *featured(const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width);
    QWidget *chips(const QList<std::shared_ptr<QuorvelPlugin>> &all);
    QWidget *nothing(const QString &text, bool button);
    QWidget *catalogLine(const QString &words);
    void shelvesOnly(QVBoxLayout *col, const QList<std::shared_ptr<QuorvelPlugin>> &all);
    QWidget *circleShelf(const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width);
    void allView(QVBoxLayout *col, const QList<std::shared_ptr<QuorvelPlugin>> &chosen, double width);
    QWidget *detail(const std::shared_ptr<QuorvelPlugin> &plugin, bool inPane);
    void searchFor(const QString &label);
    void seekSetting();
    void report(const std::shared_ptr<QuorvelPlugin> &plugin);
    // What adding does for this plug-in; none when it can't be added here.
    std::function<void()> addActionOf(const std::shared_ptr<QuorvelPlugin> &plugin);
    void switchOff(const std::shared_ptr<QuorvelPlugin> &plugin);
    QColor paneGround() const;
    QColor paneLine() const;

    PluginsPageInputs _in;
    std::shared_ptr<kit::SettingsFinder> _finder;
    std::optional<QString> _seek;
    bool _seekHandled = false;
    bool _openedOnce = false;
    QString _search;
    std::optional<QString> _chip;
    std::optional<QString> _openId;
    bool _openListing = false;
    std::optional<double> _kept;
    bool _keptRead = false;
    bool _wide = false;
    bool _pendingRebuild = false;
    int _seam = 0;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_head = nullptr;
    QWidget *_body = nullptr;
    QWidget *_band = nullptr;
    QScrollArea *_pane = nullptr;
    kit::SplitHandle *_handle = nullptr;
    QWidget *_searchField = nullptr;
};

} // namespace quorvel::plugins_screens
