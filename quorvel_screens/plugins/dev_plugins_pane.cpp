/*
 * Builds the rows of the developer section, judges a link the developer typed, and carries a
 * pasted or linked plug-in to the store of installed ones. Both flows check their input first,
 * then hand loadDevPlugin() a function that starts the load. That wrapper turns an exception into
 * a failed outcome, so a refused pack and a thrown error reach the user through the same toast.
 * Nothing is kept between calls; what outlives a suspension is held in the coroutines' own
 * parameters and locals.
 */
#include "quorvel_screens/plugins/dev_plugins_pane.h"

#include "quorvel_messaging/market/market_api.h"
#include "stelvane_base/user_error.h"

#include <exception>

namespace quorvel::plugins_screens {

// Rows come in a fixed order: the three ways to load, one row for each loaded pack, the submit row
// if allowed, then the guide.
std::optional<DevSection> DevPluginsPane::section(const InstalledPlugins &installed, bool canSubmit,
                                                  const QString &here) {
    if (!installed.devAllowed())
        return std::nullopt;
    DevSection s;
    s.key = QStringLiteral("dev-plugins");
    s.title = QStringLiteral("Plugins in development");
    s.subtitle = QStringLiteral("Load a plugin you're making to try it on this ") + here +
                 QStringLiteral(". It isn't reviewed, and runs only while Developer mode is on.");
    // The drawn set has no clipboard or closed book: "copy" and "book-open" stand in.
    s.rows = {
        {QStringLiteral("dev-plugin-file"), QStringLiteral("folder-open"), QStringLiteral("Load a plugin from a file"),
         QStringLiteral("A .stelvaneplugin file.")},
        {QStringLiteral("dev-plugin-paste"), QStringLiteral("copy"), QStringLiteral("Paste a plugin"),
         QStringLiteral("Its words, copied from anywhere.")},
        {QStringLiteral("dev-plugin-link"), QStringLiteral("link"), QStringLiteral("Load a plugin from a link"),
         QStringLiteral("https, or http://127.0.0.1 with adb reverse. Reload fetches it again.")},
    };
    // The pack id is part of the key, so each pack's row can be told from the others: a pack
    // "demo" gets "dev-pack-demo".
    for (const InstalledPack &pack : installed.dev())
        s.rows.append({QStringLiteral("dev-pack-") + pack.packId, QStringLiteral("puzzle"), pack.packId, {}});
    if (canSubmit)
        s.rows.append({QStringLiteral("dev-plugin-submit"), QStringLiteral("send"),
                       QStringLiteral("Submit a plugin to the Marketplace"), {}});
    s.rows.append({QStringLiteral("dev-plugin-docs"), QStringLiteral("book-open"), QStringLiteral("How to build and test one"), {}});
    return s;
}

// "   " trims to nothing and gives the default step, nothing. "example.com/p" is refused as no
// address, and an ftp link gets as far as packLinkFor() before the second refusal.
DevLink DevPluginsPane::linkOf(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    // Strict mode rejects malformed text instead of repairing it. A bare "example.com/p" still
    // parses as a valid relative URL, which is why the scheme is tested as well.
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return {DevLink::Step::refuse, {}, QStringLiteral("That isn't an address.")};
    // The hint promises https or loopback; hold every link to it.
    if (auto url = market::packLinkFor(text))
        return {DevLink::Step::load, *url, {}};
    return {DevLink::Step::refuse, {}, QStringLiteral("Only https links, or http://127.0.0.1 with adb reverse, can load a plugin.")};
}

QCoro::Task<PackOutcome> DevPluginsPane::loadDevPlugin(QPointer<QObject> context,
                                                       std::function<QCoro::Task<PackOutcome>()> load,
                                                       std::function<void(QString)> dangerToast) {
    PackOutcome outcome;
    try {
        // load is a by-value parameter, so its closure, with the bytes or address it captured,
        // stays in this coroutine's frame until the await is over.
        auto loading = load();
        outcome = co_await std::move(loading);
    } catch (const std::exception &e) {
        outcome = PackOutcome{false, QStringLiteral("failed"), QStringLiteral("Couldn't load it: ") + stelvane::errorText(e), {}};
    }
    // The page may have closed during the load, so the guard is read after the await. The outcome
    // is returned either way; just the toast is dropped.
    if (context && !outcome.ok)
        dangerToast(outcome.message);
    co_return outcome;
}

QCoro::Task<void> DevPluginsPane::pasted(QPointer<QObject> context, InstalledPlugins &installed,
                                         std::optional<QString> clipboard, std::function<void(QString)> toast,
                                         std::function<void(QString)> dangerToast) {
    // A missing clipboard and one holding only spaces end up the same: empty text, answered with
    // the hint below.
    const QString text = clipboard.value_or(QString()).trimmed();
    if (!context)
        co_return;
    if (text.isEmpty()) {
        toast(QStringLiteral("Copy the plugin's words first, then paste them here."));
        co_return;
    }
    // The load works on this bare pointer, so the caller has to keep installed alive until the
    // task ends; context guards the toast and not the store.
    InstalledPlugins *store = &installed;
    const QByteArray bytes = text.toUtf8();
    auto loading = loadDevPlugin(context, [store, bytes] { return store->loadDev(bytes); }, std::move(dangerToast));
    co_await std::move(loading);
}

QCoro::Task<void> DevPluginsPane::linked(QPointer<QObject> context, InstalledPlugins &installed, QString typed,
                                         std::function<void(QString)> dangerToast) {
    const DevLink link = linkOf(typed);
    // A blank answer ends silently, and so does a page that closed in the meantime: no load is
    // started for it.
    if (link.step == DevLink::Step::nothing || !context)
        co_return;
    if (link.step == DevLink::Step::refuse) {
        dangerToast(link.toast);
        co_return;
    }
    InstalledPlugins *store = &installed;
    const QString address = link.url.toString();
    auto loading =
        loadDevPlugin(context, [store, address] { return store->loadDevFrom(address); }, std::move(dangerToast));
    co_await std::move(loading);
}

} // namespace quorvel::plugins_screens
