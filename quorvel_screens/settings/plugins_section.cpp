/*
 * Builds the Plugins and Developer entries of the settings tree as data with callbacks, so the
 * screens and rows are made when the tree calls ownPage or pane. The Plugins entry fills in
 * missing inputs first and then copies them into its callbacks. The Developer entry turns the rows
 * given by DevPluginsPane::section into pressable rows, and a press is told apart by its row's
 * key. File, paste and link loads are coroutines that can outlast the press, so their messages go
 * through a QPointer to the pressed row.
 */
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/settings/plugin_pages.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/dev_plugins_pane.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/circles/circle_words.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>

namespace quorvel::plugins_screens {

// Wraps the page inputs in a MarketplaceInputs whose other fields keep their defaults and hands
// over to the overload below, so both ways in give the same section.
settings_screens::SettingsSection pluginsSection(PluginsPageInputs inputs)
{
    MarketplaceInputs market;
    market.page = std::move(inputs);
    return pluginsSection(std::move(market));
}

settings_screens::SettingsSection pluginsSection(MarketplaceInputs market)
{
    // A switched-on plug-in's detail holds the rows and summary of its settings page.
    PluginsPageInputs &page = market.page;
    // Only an unset callback is filled in, here and for the summary below, so what the caller set
    // wins.
    if (!page.ownSettings)
        page.ownSettings = settings_screens::pluginOwnRowsOf(page.registry, page.store);
    // Registry and store are copied into the lambda because page refers into the by-value
    // parameter, which ends with this call while the callback lives on.
    if (!page.summary)
        page.summary = [registry = page.registry, store = page.store](const QuorvelPlugin &plugin) {
            return settings_screens::pluginSettingsSummary(plugin, registry, store);
        };
    const PluginsPageInputs inputs = market.page;
    settings_screens::SettingsSection section;
    section.id = QStringLiteral("plugins");
    section.title = QStringLiteral("Plugins");
    section.icon = stelvane::icons::lucide::puzzle;
    section.hue = QStringLiteral("purple");
    section.group = QStringLiteral("Stelvane");
    // Without a registry or a store there is nothing to count, so the entry has no summary at all
    // rather than a count of zero.
    section.summary = [inputs](const settings_screens::SettingsModel &) -> std::optional<QString> {
        if (!inputs.registry || !inputs.store)
            return std::nullopt;
        int on = 0;
        const auto all = inputs.registry->plugins();
        for (const auto &p : all)
            on += inputs.registry->isOn(*p, *inputs.store) ? 1 : 0;
        // The total goes first, then how many are on: five plug-ins with two on give countText(5,
        // 2).
        return PluginsRules::countText(int(all.size()), on);
    };
    section.ownPage = [market](QWidget *, settings_screens::SettingsModel &) -> QWidget * {
        return new MarketplaceScreen(market);
    };
    return section;
}

namespace {

// Does nothing once the widget is gone, so a late failure can be reported from a coroutine without
// a check at the call.
void dangerToast(QPointer<QWidget> context, const QString &text) {
    if (context)
        kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid while
// the picker is open, even if the row that started it is deleted.
QCoro::Task<void> fromFile(QPointer<QWidget> context, DeveloperInputs inputs) {
    std::optional<QByteArray> bytes;
    try {
        auto picking = inputs.pickFile();
        bytes = co_await std::move(picking);
    } catch (const std::exception &e) {
        // The try covers calling the picker as well as waiting for it, so a throw from either ends
        // here as a message and no load is started.
        dangerToast(context, QStringLiteral("Couldn't open that file: ") + stelvane::errorText(e));
        co_return;
    }
    // A cancelled pick gives no bytes and ends silently. The context is checked again because the
    // page may have closed while the picker was open.
    if (!bytes || !context || !inputs.market.page.installed)
        co_return;
    InstalledPlugins *installed = inputs.market.page.installed;
    auto loading = DevPluginsPane::loadDevPlugin(
        QPointer<QObject>(context.data()), [installed, b = *bytes] { return installed->loadDev(b); },
        [context](QString text) { dangerToast(context, text); });
    co_await std::move(loading);
}

// Shows the submit row while its pane stands in the app's shell.
class SubmitInShell : public QObject {
public:
    // The pane is the parent, so the filter is deleted along with the pane it watches.
    SubmitInShell(QWidget *row, QWidget *pane) : QObject(pane), _row(row) {}

protected:
    // The shell is looked for at each Show event, since the pane has its place in the widget tree
    // by then. The cast holds because the filter is installed on the pane alone.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Show && _row)
            _row->setHidden(!shell::AppShell::maybeOf(static_cast<QWidget *>(watched)));
        // The base class answers false, so the pane still gets its Show event.
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> _row;
};

} // namespace

QWidget *devPluginsPane(QWidget *context, const DeveloperInputs &inputs) {
    InstalledPlugins *installed = inputs.market.page.installed;
    if (!installed)
        return nullptr;
    // The settings page makes its rows before it is placed, so the submit
    // row is made whenever store installs are possible and shows only once
    // the pane stands in the app's shell.
    Q_UNUSED(context);
    const std::optional<DevSection> section =
        DevPluginsPane::section(*installed, !PluginsRules::marketOnIphone(*installed));
    if (!section)
        return nullptr;
    QList<QWidget *> rows;
    for (const DevRow &r : section->rows) {
        kit::SettingRowFields f = kit::SettingRowFields::titled(r.text);
        f.subtitle = r.subtitle;
        f.icon = stelvane::icons::iconNamed(r.icon);
        const QString key = r.key;
        const DeveloperInputs in = inputs;
        // The press handler goes into the fields before the row exists, so it reads the row
        // through this shared slot, filled right after the row is made. The slot holds a QPointer,
        // so the row does not end up owning itself through its own handler.
        auto held = std::make_shared<QPointer<QWidget>>();
        f.onPress = [held, key, in, installed] {
            QWidget *row = *held;
            if (!row)
                return;
            QPointer<QWidget> here = row;
            if (key == QLatin1String("dev-plugin-file")) {
                if (in.pickFile) {
                    // The task object is dropped here, but a QCoro coroutine starts at once and
                    // runs on without it. The same goes for the paste and link loads.
                    auto t = fromFile(here, in);
                    Q_UNUSED(t);
                }
            } else if (key == QLatin1String("dev-plugin-paste")) {
                // Stays empty when there is no clipboard, which differs from a clipboard holding
                // empty text.
                std::optional<QString> text;
                if (const QClipboard *clip = QGuiApplication::clipboard())
                    text = clip->text();
                auto t = DevPluginsPane::pasted(
                    QPointer<QObject>(row), *installed, text,
                    [here](QString words) {
                        if (here)
                            kit::common::toast(here, words);
                    },
                    [here](QString words) { dangerToast(here, words); });
                Q_UNUSED(t);
            } else if (key == QLatin1String("dev-plugin-link")) {
                new_circle::askCircleWords(
                    row,
                    [here, installed](QString typed) {
                        auto t = DevPluginsPane::linked(QPointer<QObject>(here.data()), *installed, typed,
                                                        [here](QString words) { dangerToast(here, words); });
                        Q_UNUSED(t);
                    },
                    QStringLiteral("Load a plugin from a link"),
                    QStringLiteral("Its address: https, or http://127.0.0.1 with adb reverse."));
            } else if (key == QLatin1String("dev-plugin-submit")) {
                if (auto *shell = shell::AppShell::maybeOf(row))
                    shell->plugins(QStringLiteral("submit"));
            } else if (key == QLatin1String("dev-plugin-docs")) {
                if (in.openDocs)
                    in.openDocs(QStringLiteral("plugin-testing"));
            }
        };
        auto *row = new kit::SettingRow(std::move(f));
        *held = row;
        // The key doubles as the object name, which is how the submit row is found again below.
        row->setObjectName(r.key);
        rows << row;
    }
    auto *pane = new kit::PaneSection(section->title, rows, section->subtitle);
    pane->setObjectName(section->key);
    if (auto *submit = pane->findChild<kit::SettingRow *>(QStringLiteral("dev-plugin-submit"))) {
        // Hidden from the start; the filter decides anew each time the pane is shown.
        submit->hide();
        pane->installEventFilter(new SubmitInShell(submit, pane));
    }
    return pane;
}

settings_screens::SettingsSection developerSection(DeveloperInputs inputs) {
    settings_screens::SettingsSection section;
    section.id = QStringLiteral("developer");
    section.title = QStringLiteral("Developer");
    section.icon = stelvane::icons::lucide::code;
    section.hue = QStringLiteral("slate");
    section.group = QStringLiteral("Stelvane");
    // Asked again on each call, so the entry follows devAllowed() as it changes instead of being
    // fixed when the section is built.
    section.present = [inputs](const settings_screens::SettingsModel &) {
        return inputs.market.page.installed && inputs.market.page.installed->devAllowed();
    };
    // devPluginsPane gives null when there is nothing to show, which becomes an empty list so that
    // no null widget reaches the page.
    section.pane = [inputs](QWidget *place, settings_screens::SettingsModel &) -> QList<QWidget *> {
        if (QWidget *pane = devPluginsPane(place, inputs))
            return {pane};
        return {};
    };
    return section;
}

} // namespace quorvel::plugins_screens
