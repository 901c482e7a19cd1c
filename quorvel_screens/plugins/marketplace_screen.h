#pragma once

// Settings › Plugins: the marketplace screen (the plug-ins card, the
// offered sections with their summaries, one search over sections and
// plug-ins) and the section screen that hosts one section's page.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/market/abuse_report.h"
#include "quorvel_messaging/market/market_entry.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/plugins/admin_sign_in.h"
#include "quorvel_screens/plugins/plugins_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

#include <functional>

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel::plugins_screens {

struct MarketplaceInputs {
    PluginsPageInputs page;
    // This device's key holder for sealed people reports.
    std::function<QCoro::Task<std::shared_ptr<market::SealOpener>>()> reviewerKeys;
    // The profile's admin call for the reviewer's sign-in; absent: the account's profile.
    AdminCall admin;
    // The signed-in username; absent: the account's profile.
    std::function<std::optional<QString>()> username;
    // The relay address in use; absent: the account's.
    std::function<QString()> hubUrl;
    // A settings section's screen ("me", seeking a line), pushed where no
    // shell is reachable.
    std::function<QWidget *(QString id, QString seek)> settingsSection;
    // Opens a documentation topic ("build-a-plugin", "plugin-guidelines").
    std::function<void(QString topic)> openDocs;
    // The computer's file picker, for a pack file to submit; absent: none.
    std::function<FilePlatformHost()> files;
};

struct MarketSection {
    QString id;
    QString label;
    const stelvane::icons::LucideIcon *icon = nullptr;
    QString hue;
    QString heading;
};

struct MarketSummary {
    bool attention = false;
    QString words;
};

struct MarketplaceRules {
    // The seven, in order.
    static const QList<MarketSection> &sections();
    static const MarketSection *sectionOf(const QString &id);
    static market::MarketFacts factsOf(const MarketplaceInputs &in);
    static QList<MarketSection> sectionsNow(const market::MarketFacts &facts);
    static MarketSummary summary(const QString &id, const PluginsPageInputs &in);
    // "Nothing called “…”."
    static QString nothingCalled(const QString &query);
};

class MarketplaceScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit MarketplaceScreen(MarketplaceInputs inputs, QWidget *parent = nullptr);
    ~MarketplaceScreen() override;
    QString usagePage() const override { return QStringLiteral("settings/plugins"); }

    void setSearch(const QString &text);
    // The ids of the rows shown now, in order ("market-row-<id>", "market-hit-<id>").
    QStringList shownKeys() const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void rebuild();
    void scheduleRebuild();
    void rebuildList();
    QWidget *pluginsEntry();
    QWidget *sectionRow(const MarketSection &s);
    QWidget *hitRow(const std::shared_ptr<QuorvelPlugin> &p);

    MarketplaceInputs _in;
    QString _search;
    bool _built = false;
    bool _pending = false;
    int _shownOn = -1; // the switched-on count the list was built with
    bool _opened = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
    QWidget *_field = nullptr;
    QPointer<QWidget> _top; // the title and the search field
    bool _restyling = false;
    QStringList _keys;
};

class MarketSectionScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    MarketSectionScreen(MarketplaceInputs inputs, QString section, std::optional<QString> plugin = std::nullopt,
                        std::optional<QString> arg = std::nullopt, QWidget *parent = nullptr);

    const QString &section() const { return _section; }
    QString usagePage() const override;
    // The words of a setting the settings search found (Discover only).
    void setSeek(std::optional<QString> seek) { _seek = std::move(seek); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void rebuild();

    MarketplaceInputs _in;
    QString _section;
    std::optional<QString> _plugin;
    std::optional<QString> _arg;
    std::optional<QString> _seek;
    std::optional<QString> _shown; // what the body holds now
    bool _redirected = false;
    bool _pending = false;
    QWidget *_body = nullptr;
};

// Pushes a section screen over the current place; false when there is no
// place to push on.
bool openPluginsPage(QWidget *context, const MarketplaceInputs &inputs, const QString &section,
                     std::optional<QString> plugin = std::nullopt, std::optional<QString> arg = std::nullopt);

} // namespace quorvel::plugins_screens
