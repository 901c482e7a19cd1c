#pragma once

// What plug-ins add to a workspace chat: views over its composer, buttons
// in its header and entries in a message's menu, and the host their actions
// act through. Nothing for a chat that is no workspace chat, or without
// plug-ins.

#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_view/element.h"

namespace quorvel::inbox_screens {

// The chat as plug-ins see it; none for a chat that is no workspace chat.
std::optional<WorkspaceChatPlace> workspaceChatPlace(InboxNetwork *network, const QString &chatId);

// The host one run of a plug-in's action goes through: it speaks, copies
// and presents only while the screen it was shown on still shows.
class WorkspacePluginHost : public PluginHost {
public:
    WorkspacePluginHost(PluginRegistry *registry, PluginStore *store, std::shared_ptr<QuorvelPlugin> plugin,
                        QWidget *context, conversation::LinkOpenDeps links = {});

    void say(const QString &text) override;
    void copy(const QString &text, const QString &said) override;
    void write(const QString &) override {}
    QCoro::Task<void> markRead(qint64) override { co_return; }
    void move(qint64, std::optional<QString>) override {}
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    void present(std::function<void()> sheet) override;
    QCoro::Task<void> openLink(QString url) override;
    QCoro::Task<void> reload() override { co_return; }
    PluginPrefs prefs() override;
    QWidget *context() const override { return _context; }
    std::shared_ptr<PluginHost> lasting() const override;

private:
    bool shown() const;

    PluginRegistry *_registry;
    PluginStore *_store;
    std::shared_ptr<QuorvelPlugin> _plugin;
    QPointer<QWidget> _context;
    conversation::LinkOpenDeps _links;
};

// The views plug-ins give over the composer ("workspace.chat.above").
QList<stelvane::view::Element> workspacePluginViews(QWidget *context, const WorkspaceDeps &deps,
                                                    const QString &chatId);
// The plug-ins' header buttons ("workspace.chat.header").
QList<QWidget *> workspacePluginHeader(QWidget *context, const WorkspaceDeps &deps, const QString &chatId);
// The plug-ins' entries of a message's menu ("workspace.message.menu").
QList<kit::Choice> workspacePluginChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId,
                                          const QString &messageId);

} // namespace quorvel::inbox_screens
