/*
 * Turns the plug-ins' actions for one space message into menu choices that can be run later.
 * spacePluginChoices derives the message's facts, classifies them into tags, asks the registry for
 * the bound actions and wraps each in a closure. Running a choice creates a SpaceMessageHost, the
 * object through which the plug-in reaches the page and the composer, and keeps it alive until the
 * action ends. The registry and the store are held as plain pointers, so they must outlive the
 * choices.
 */
#include "quorvel_screens/spaces/space_plugins.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/spaces/hangout_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace quorvel::hangout_screen {

namespace {

// What a plug-in may do from a space message: say and copy through toasts,
// write into the composer, show its sheet. A space has no threads of the
// phone's to mark, move or delete, and opens no links for a plug-in.
class SpaceMessageHost : public PluginHost {
public:
    // The context is kept in a QPointer because a plug-in may answer after the page has closed;
    // say and present then do nothing.
    SpaceMessageHost(PluginRegistry *registry, PluginStore *store, std::shared_ptr<QuorvelPlugin> plugin,
                     QWidget *context, std::function<void(const QString &)> write)
        : _registry(registry), _store(store), _plugin(std::move(plugin)), _context(context), _write(std::move(write)) {}
    void say(const QString &text) override {
        if (_context)
            kit::common::toast(_context, text);
    }
    // The clipboard is filled even when the page is gone; just the toast depends on it.
    void copy(const QString &text, const QString &toast) override {
        if (QClipboard *board = QGuiApplication::clipboard())
            board->setText(text);
        if (_context && !toast.isEmpty())
            kit::common::toast(_context, toast);
    }
    void write(const QString &text) override {
        if (_write)
            _write(text);
    }
    QCoro::Task<void> markRead(qint64) override { co_return; }
    void move(qint64, std::optional<QString>) override {}
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    void present(std::function<void()> sheet) override {
        if (_context && sheet)
            sheet();
    }
    QCoro::Task<void> openLink(QString) override { co_return; }
    QCoro::Task<void> reload() override { co_return; }
    // Without a registry or plug-in the preferences are built directly on the store, so the caller
    // still gets an object to read.
    PluginPrefs prefs() override {
        return _registry && _plugin ? _registry->prefsOf(*_plugin, _store)
                                    : PluginPrefs(_store, _plugin ? _plugin->id() : QString(), false);
    }
    QWidget *context() const override { return _context; }

private:
    PluginRegistry *_registry;
    PluginStore *_store;
    std::shared_ptr<QuorvelPlugin> _plugin;
    QPointer<QWidget> _context;
    std::function<void(const QString &)> _write;
};

} // namespace

// An empty list means there is nothing to offer, whether for want of services or because
// spaceFacts gave no facts for the message.
QList<SpacePluginChoice> spacePluginChoices(PluginRegistry *registry, PluginStore *store, QWidget *context,
                                            const HangoutMessage &message, bool mine,
                                            std::function<void(const QString &)> write) {
    QList<SpacePluginChoice> out;
    const std::optional<MessageFacts> facts = spaceFacts(message, mine);
    if (!registry || !store || !facts)
        return out;
    // The tags are worked out once, as every action is asked about the same message.
    const TagSet tags = registry->classify(*facts, store);
    QPointer<QWidget> where(context);
    for (const BoundAction &b :
         registry->actions(QStringLiteral("conversation.message.menu"), MessagePlace{*facts, tags}, store)) {
        out << SpacePluginChoice{b.action.label, b.action.icon, b.action.danger, [registry, store, where, b, write] {
                                     // A fresh host for each run, so two runs of one choice share
                                     // no host.
                                     auto host = std::make_shared<SpaceMessageHost>(registry, store, b.plugin,
                                                                                    where.data(), write);
                                     // runPluginAction gets a bare host pointer, so this
                                     // coroutine's frame holds the shared_ptr until the wait is
                                     // over. The lambda captures nothing on purpose: captures live
                                     // in the closure, which is gone once the choice returns,
                                     // while parameters are copied into the frame.
                                     auto run = [](PluginRegistry *r, BoundAction bound,
                                                   std::shared_ptr<SpaceMessageHost> h) -> QCoro::Task<void> {
                                         auto t = PluginRegistry::runPluginAction(r, bound.plugin, bound.action,
                                                                                  h.get());
                                         co_await std::move(t);
                                     };
                                     auto t = run(registry, b, host);
                                     Q_UNUSED(t);
                                 }};
    }
    return out;
}

} // namespace quorvel::hangout_screen
