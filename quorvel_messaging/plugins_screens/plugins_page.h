#pragma once

// Settings › Plugins: every plug-in by shelf, with the band, search, chips,
// the catalogue line and, on a wide layout, a side pane with one plug-in's
// detail and a handle that resizes it.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {
class Account;
class AppState;
class InstalledPlugins;
class PluginRegistry;
class PluginStore;
namespace kit {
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
    // Whose sign-in the sync section follows; none: signed out.
    QPointer<Account> account;
    // The signed-in username, for a report; none: no username.
    std::function<std::optional<QString>()> username;
    QString title = QStringLiteral("Plugins");
    std::optional<QString> open;
    std::optional<QString> search;
    std::optional<QString> shelf;
};

class PluginsPage : public QWidget {
    Q_OBJECT
public:
    explicit PluginsPage(PluginsPageInputs inputs, QWidget *parent = nullptr);
    ~PluginsPage() override;

    // The page's plug-ins, in the order shown under "All".
    QList<std::shared_ptr<QuorvelPlugin>> every() const;
    void setSearch(const QString &text);
    void setChip(std::optional<QString> chip);
    void openPlugin(const std::shared_ptr<QuorvelPlugin> &plugin);
    std::optional<QString> openId() const { return _openId; }
    // The pane's width as shown now; none without a pane.
    std::optional<double> shownPaneWidth() const;
    // A drag of the handle by travel towards the end edge, and its end.
    void dragPane(double travel);
    void endPaneDrag();
    void resetPane();
    bool wide() const { return _wide; }
    // The card's menu: Open, Add, Remove and Report, as they apply.
    void cardMenu(const std::shared_ptr<QuorvelPlugin> &plugin);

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
    std::shared_ptr<QuorvelPlugin> find(const std::optional<QString> &id) const;
    QWidget *shelf(const QString &key, const QString &title, const QString &meta,
                   const QList<std::shared_ptr<QuorvelPlugin>> &plugins, double width);
    QWidget *detail(const std::shared_ptr<QuorvelPlugin> &plugin, bool inPane);
    QHBoxLayout *listingActions(const std::shared_ptr<market::ListingPlugin> &listing);
    void report(const std::shared_ptr<QuorvelPlugin> &plugin);
    // What adding does for this plug-in; none when it can't be added here.
    std::function<void()> addActionOf(const std::shared_ptr<QuorvelPlugin> &plugin);
    void switchOff(const std::shared_ptr<QuorvelPlugin> &plugin);

    PluginsPageInputs _in;
    QString _search;
    std::optional<QString> _chip;
    std::optional<QString> _openId;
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
