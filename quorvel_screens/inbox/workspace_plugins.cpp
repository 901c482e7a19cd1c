/*
 * Offers plugin actions and views in three spots of a workspace chat: views above the chat, header
 * buttons and message menu entries. Each of the three builders returns an empty list unless plugin
 * services are present and the chat resolves to a workspace place. A tap or a menu choice then
 * runs its action through a host built for that run, which turns the action's requests into
 * toasts, clipboard writes, sheets and opened links around the widget it was started from.
 */
#include "quorvel_screens/inbox/workspace_plugins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_screens/kit/common.h"

#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// A given kind wins; without one, the channel's privacy flag decides, so no kind plus a private
// channel gives "private". With neither, the answer is "channel".
QString kindWord(std::optional<WorkspaceChatKind> kind, const std::optional<WorkspaceChannel> &channel) {
    if (!kind && channel)
        kind = channel->isPrivate ? WorkspaceChatKind::privateChannel : WorkspaceChatKind::channel;
    switch (kind.value_or(WorkspaceChatKind::channel)) {
    case WorkspaceChatKind::channel:
        return QStringLiteral("channel");
    case WorkspaceChatKind::privateChannel:
        return QStringLiteral("private");
    case WorkspaceChatKind::dm:
        return QStringLiteral("dm");
    case WorkspaceChatKind::group:
        return QStringLiteral("group");
    }
    return QStringLiteral("channel");
}

WorkspaceChannelFacts factsOf(const WorkspaceChannel &c) {
    WorkspaceChannelFacts f;
    f.name = c.name;
    f.topic = c.topic;
    f.purpose = c.purpose;
    f.member = c.member;
    f.archived = c.archived;
    f.canSend = c.canSend;
    f.isPrivate = c.isPrivate;
    f.thread = c.thread;
    f.slowmode = c.slowmode;
    f.members = c.members;
    return f;
}

// Runs one bound action with a host of its own, which lives as long as the run.
void runBound(const BoundAction &bound, QWidget *context, const WorkspaceDeps &deps) {
    PluginRegistry *registry = deps.services.plugins;
    auto host = std::make_shared<WorkspacePluginHost>(registry, deps.services.pluginStore, bound.plugin, context,
                                                      deps.services.links);
    // The lambda captures nothing and takes everything by value, because coroutine parameters are
    // copied into the coroutine's frame while captures would die with the lambda when runBound
    // returns. That copy of the shared pointer keeps the raw host pointer valid across the await.
    auto running = [](PluginRegistry *r, std::shared_ptr<QuorvelPlugin> p, PluginAction a,
                      std::shared_ptr<WorkspacePluginHost> h) -> QCoro::Task<void> {
        auto t = PluginRegistry::runPluginAction(r, p, a, h.get());
        co_await std::move(t);
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    running(registry, bound.plugin, bound.action, host);
}

// Both are needed: the builders dereference the registry and pass the store along with it.
bool hasPlugins(const WorkspaceDeps &deps) { return deps.services.plugins && deps.services.pluginStore; }

} // namespace

// Gives nothing for a chat that the helper ties to no workspace, which is how the builders below
// leave other chats without plugins.
std::optional<WorkspaceChatPlace> workspaceChatPlace(InboxNetwork *network, const QString &chatId) {
    AccountHelper *helper = workspacesOf(network);
    if (!helper || !helper->workspaceOf(chatId))
        return std::nullopt;
    const std::optional<WorkspaceChannel> channel = helper->channelOf(chatId);
    WorkspaceChatPlace place;
    place.network = network->id();
    place.chatId = chatId;
    for (const InboxChat &c : network->chats())
        if (c.id == chatId)
            place.title = c.title;
    // A chat the network does not list, or lists untitled, is named after its channel: "general"
    // becomes "#general". Without a channel the title stays empty.
    if (place.title.isEmpty() && channel)
        place.title = QStringLiteral("#") + channel->name;
    place.kind = kindWord(helper->kindOf(chatId), channel);
    // The facts stay unset when the helper knows no channel for the chat.
    if (channel)
        place.channel = factsOf(*channel);
    return place;
}

WorkspacePluginHost::WorkspacePluginHost(PluginRegistry *registry, PluginStore *store,
                                         std::shared_ptr<QuorvelPlugin> plugin, QWidget *context,
                                         conversation::LinkOpenDeps links)
    : _registry(registry), _store(store), _plugin(std::move(plugin)), _context(context), _links(std::move(links)) {}

// Gates toasts and sheets, so an action that finishes late shows nothing on a widget that is gone
// or hidden.
bool WorkspacePluginHost::shown() const { return _context && _context->isVisible(); }

void WorkspacePluginHost::say(const QString &text) {
    if (shown())
        kit::common::toast(_context, text);
}

// The text reaches the clipboard even when the widget is hidden; only the toast is skipped then.
void WorkspacePluginHost::copy(const QString &text, const QString &said) {
    QGuiApplication::clipboard()->setText(text);
    say(said);
}

// A sheet asked for while the widget is hidden is dropped, not kept for later.
void WorkspacePluginHost::present(std::function<void()> sheet) {
    if (sheet && shown())
        sheet();
}

// Does nothing without an open handler. Unlike toasts and sheets, it does not check that the
// widget is visible.
QCoro::Task<void> WorkspacePluginHost::openLink(QString url) {
    if (!_links.open)
        co_return;
    auto t = conversation::linked_text::openLink(_links, std::move(url), QPointer<QObject>(_context.data()));
    co_await std::move(t);
}

PluginPrefs WorkspacePluginHost::prefs() { return _registry->prefsOf(*_plugin, _store); }

// The run's own host goes when the run ends, so work that outlasts it needs this separate host,
// made from the same parts.
std::shared_ptr<PluginHost> WorkspacePluginHost::lasting() const {
    return std::make_shared<WorkspacePluginHost>(_registry, _store, _plugin, _context, _links);
}

QList<stelvane::view::Element> workspacePluginViews(QWidget *context, const WorkspaceDeps &deps,
                                                    const QString &chatId) {
    if (!hasPlugins(deps))
        return {};
    const std::optional<WorkspaceChatPlace> place = workspaceChatPlace(deps.network, chatId);
    if (!place)
        return {};
    return pluginSlotViews(*deps.services.plugins, QStringLiteral("workspace.chat.above"), context, *place,
                                            deps.services.pluginStore);
}

QList<QWidget *> workspacePluginHeader(QWidget *context, const WorkspaceDeps &deps, const QString &chatId) {
    QList<QWidget *> out;
    if (!hasPlugins(deps))
        return out;
    const std::optional<WorkspaceChatPlace> place = workspaceChatPlace(deps.network, chatId);
    if (!place)
        return out;
    QPointer<QWidget> ctx(context);
    for (const BoundAction &b :
         deps.services.plugins->actionsIn(QStringLiteral("workspace.chat.header"), *place, deps.services.pluginStore)) {
        auto *tap = new brisomar::IconTap(stelvane::icons::iconNamed(b.action.icon).value_or(lucide::puzzle),
                                          b.action.label);
        tap->setIconSize(20);
        tap->setObjectName(QStringLiteral("workspace-plugin-") + b.plugin->id());
        // The lambda copies the action and services because it outlives this loop, and checks the
        // guarded widget pointer at each click. With the button as receiver, the connection ends
        // when the button does.
        QObject::connect(tap, &QAbstractButton::clicked, tap, [ctx, deps, b] {
            if (ctx)
                runBound(b, ctx, deps);
        });
        // The button has no parent yet, so the caller must place it in a widget that will own it.
        out << tap;
    }
    return out;
}

// The chat only decides whether entries are offered; the place handed to the registry carries just
// the message id.
QList<kit::Choice> workspacePluginChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId,
                                          const QString &messageId) {
    QList<kit::Choice> out;
    if (!hasPlugins(deps) || !workspaceChatPlace(deps.network, chatId))
        return out;
    QPointer<QWidget> ctx(context);
    for (const BoundAction &b : deps.services.plugins->actionsIn(
             QStringLiteral("workspace.message.menu"), WorkspaceMessagePlace{messageId}, deps.services.pluginStore))
        out << kit::Choice{b.action.label, stelvane::icons::iconNamed(b.action.icon).value_or(lucide::puzzle),
                           [ctx, deps, b] {
                               if (ctx)
                                   runBound(b, ctx, deps);
                           },
                           b.action.danger};
    return out;
}

} // namespace quorvel::inbox_screens
