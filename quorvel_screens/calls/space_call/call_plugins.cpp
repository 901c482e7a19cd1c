/*
 * Turns plug-in actions and banner slots into menu entries and widgets for a space's header and
 * for the running call. Each request checks that a registry and a store are there, works out the
 * place the plug-in is asked about, and hands the registry a test of which plug-ins the circle has
 * on. Actions that come back become entries whose run function builds its own host and starts the
 * action as a coroutine; banner descriptions become small views. Entries carry copies of what they
 * need, so they don't refer back to the object that made them.
 */
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/view.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>

namespace quorvel {

namespace {

// The host a plug-in's action runs with from a call or a space's header.
class CallHost : public PluginHost {
public:
    CallHost(PluginRegistry *registry, PluginStore *store, std::shared_ptr<QuorvelPlugin> plugin, QWidget *context,
             std::function<QCoro::Task<void>(QString)> openLink)
        : _registry(registry), _store(store), _plugin(std::move(plugin)), _context(context), _openLink(std::move(openLink)) {}

    // The context is a guarded pointer that turns null when its widget is destroyed, so an action
    // finishing after the menu or page has gone drops its message. A hidden widget drops it too.
    void say(const QString &text) override {
        if (_context && _context->isVisible())
            kit::common::toast(_context, text);
    }
    // The clipboard is set even when the note can't be shown.
    void copy(const QString &text, const QString &note) override {
        QGuiApplication::clipboard()->setText(text);
        say(note);
    }
    // A call has no composer to write into, no thread to file or delete.
    void write(const QString &) override {}
    QCoro::Task<void> markRead(qint64) override { co_return; }
    void move(qint64, std::optional<QString>) override {}
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    // The sheet runs at once, inside this call, and is skipped when the function is empty or the
    // widget is gone.
    void present(std::function<void()> sheet) override {
        if (sheet && _context)
            sheet();
    }
    QCoro::Task<void> openLink(QString url) override {
        if (!_openLink)
            co_return;
        auto t = _openLink(std::move(url));
        co_await std::move(t);
    }
    QCoro::Task<void> reload() override { co_return; }
    PluginPrefs prefs() override { return _registry->prefsOf(*_plugin, _store); }
    QWidget *context() const override { return _context; }
    // Gives a second host with its own share of the plug-in and its own copy of the link function,
    // so it can be kept after the action that asked for it has ended and its host is released.
    std::shared_ptr<PluginHost> lasting() const override {
        return std::make_shared<CallHost>(_registry, _store, _plugin, _context, _openLink);
    }

private:
    PluginRegistry *_registry;
    PluginStore *_store;
    std::shared_ptr<QuorvelPlugin> _plugin;
    QPointer<QWidget> _context;
    std::function<QCoro::Task<void>(QString)> _openLink;
};

// A plug-in's line, made from its description.
class PluginLine : public stelvane::view::View {
public:
    explicit PluginLine(stelvane::view::Element line) : _line(std::move(line)) {}

protected:
    stelvane::view::Element build() override { return _line; }

private:
    stelvane::view::Element _line;
};

} // namespace

CallPlugins::CallPlugins(CallPluginsDeps deps, QObject *parent) : QObject(parent), _d(std::move(deps)) {}

// With no live call inCall is false; otherwise the rooms are compared, so being in a call
// elsewhere doesn't count.
SpacePlace CallPlugins::spacePlace(const VoiceChannel &channel, const VoiceSession *live) {
    SpacePlace place;
    place.canCall = channel.kind.id() == SpaceKind::Voice || channel.kind.id() == SpaceKind::Open;
    place.inCall = live && live->channel.room() == channel.room();
    return place;
}

VoiceSession *CallPlugins::_live() const { return _d.voice ? _d.voice->liveCall() : nullptr; }

// The test holds copies of the callback and the channel, so it stays usable on its own. A missing
// callback or an answer without a value both count as off.
std::function<bool(const QString &)> CallPlugins::_circleOn(const VoiceChannel &channel) const {
    auto circleOn = _d.circleOn;
    return [circleOn, channel](const QString &plugin) {
        return circleOn && circleOn(channel, plugin).value_or(false);
    };
}

std::vector<SpaceExtra> CallPlugins::_entries(const QList<BoundAction> &bound) const {
    std::vector<SpaceExtra> out;
    for (const BoundAction &b : bound) {
        SpaceExtra e;
        e.label = b.action.label;
        e.icon = stelvane::icons::iconNamed(b.action.icon).value_or(stelvane::icons::lucide::puzzle);
        e.danger = b.action.danger;
        e.builtIn = false;
        PluginRegistry *registry = _d.registry;
        PluginStore *store = _d.store;
        auto openLink = _d.openLink;
        // Registry and store are captured as plain pointers, so both must outlive the entry and
        // any action it started.
        e.run = [registry, store, plugin = b.plugin, action = b.action, openLink](QWidget *context) {
            // The host outlives the tap: the action may finish after its menu closed.
            auto host = std::make_shared<CallHost>(registry, store, plugin, context, openLink);
            // The lambda captures nothing on purpose: parameters are copied into the coroutine's
            // frame, while captures would die with the lambda when run returns. The frame's share
            // of the host keeps the raw pointer passed below valid until the action ends.
            auto running = [](PluginRegistry *r, std::shared_ptr<QuorvelPlugin> p, PluginAction a,
                              std::shared_ptr<CallHost> h) -> QCoro::Task<void> {
                auto t = PluginRegistry::runPluginAction(r, p, a, h.get());
                co_await std::move(t);
            };
            // The returned task is dropped; a QCoro task starts at once and carries on without it.
            running(registry, plugin, action, host);
        };
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<SpaceExtra> CallPlugins::header(const VoiceChannel &channel) const {
    if (!_d.registry || !_d.store)
        return {};
    const SpacePlace place = spacePlace(channel, _live());
    return _entries(_d.registry->actionsIn(QStringLiteral("space.header"), place, _d.store, _circleOn(channel),
                                           channel.circle.has_value()));
}

QString CallPlugins::mark() const { return _d.registry && _d.store ? _d.registry->switches(*_d.store) : QString(); }

std::optional<CallPlace> CallPlugins::place() const {
    if (!_live())
        return std::nullopt;
    return CallPlace{};
}

std::vector<SpaceExtra> CallPlugins::extras() const {
    VoiceSession *live = _live();
    const std::optional<CallPlace> at = place();
    if (!live || !_d.registry || !_d.store || !at)
        return {};
    return _entries(_d.registry->actionsIn(QStringLiteral("call.controls"), *at, _d.store, _circleOn(live->channel),
                                           live->channel.circle.has_value()));
}

// The views are made without a parent, so the caller must place them in a layout or delete them.
QList<QWidget *> CallPlugins::banners(QWidget *context) const {
    VoiceSession *live = _live();
    const std::optional<CallPlace> at = place();
    QList<QWidget *> out;
    if (!live || !_d.registry || !_d.store || !at)
        return out;
    const QList<stelvane::view::Element> lines = pluginSlotViewsIn(*_d.registry,
        QStringLiteral("call.banner"), context, *at, _d.store, _circleOn(live->channel), live->channel.circle.has_value());
    for (const stelvane::view::Element &line : lines) {
        auto *view = new PluginLine(line);
        view->setObjectName(QStringLiteral("call-plugin-line"));
        out << view;
    }
    return out;
}

} // namespace quorvel
