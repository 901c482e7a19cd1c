#pragma once

// The built-in Claude plug-in: the Claude chat of the coding agent on the
// user's own devices, and @Claude in a circle's spaces.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

namespace quorvel {

class ClaudePlugin : public QuorvelPlugin {
public:
    // The Messages API's host, named where the plug-in says what it reaches.
    explicit ClaudePlugin(QString apiHost = QStringLiteral("api.anthropic.com")) : _apiHost(std::move(apiHost)) {}

    QString id() const override { return QStringLiteral("claude"); }
    QString name() const override { return QStringLiteral("Claude"); }
    QString tagline() const override;
    QString pitch() const;
    QString description() const override;
    QString icon() const override { return QStringLiteral("sparkles"); }
    PluginShelf shelf() const override { return PluginShelf::tools; }
    QStringList adds() const override;
    QList<PluginReach> reaches() const override;
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }

private:
    QString _apiHost;
};

} // namespace quorvel
