#pragma once

// The built-ins that add to a conversation: action chips and link previews
// under a message, reply chips, the promise chip and the stranger line above
// the composer, and the soundboard's line over a call. The views themselves
// are the screens' (BuiltInViews); these decide when and with what.

#include "quorvel_messaging/plugins/message_sense.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include "stelvane_view/element.h"

namespace quorvel {

// The conversation a plug-in's view stands in, put above the views by the
// conversation screen: reply chips write into its composer (nothing is sent).
struct PluginThread {
    std::function<void(const QString &text)> write;
};

// What the conversation built-ins show, made by the screens with the context
// they are asked from. An unset maker shows nothing.
struct BuiltInViews {
    using Element = stelvane::view::Element;
    std::function<Element(QWidget *context, QList<MessageAction> actions)> actions;
    // One link's preview card with the any-link flag.
    std::function<Element(QWidget *context, QString link, bool any)> embed;
    // The replies strip, keyed so that a new message starts a fresh one.
    std::function<Element(QWidget *context, QString key, QStringList replies, QList<RecentLine> recent,
                          std::optional<replies::CatchUp> catchUp)>
        replies;
    std::function<Element(QWidget *context, qint64 thread, QString name, QString text, replies::Promise promise)>
        promise;
    std::function<Element(QWidget *context, QString address, QString guess, std::function<void()> notNow)> stranger;
    // Who played which sound, over a running call.
    std::function<Element(QWidget *context)> soundPlayed;
};

// Whether the phone link is the phone's own channel; none: it is not.
using OwnChannel = std::function<bool()>;

class ActionsPlugin : public QuorvelPlugin {
public:
    ActionsPlugin(BuiltInViews views = {}, OwnChannel own = {}) : _views(std::move(views)), _own(std::move(own)) {}
    QString id() const override { return QStringLiteral("actions"); }
    QString name() const override { return QStringLiteral("Actions"); }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<ViewFill> viewFills() const override;
    // What a message's chips offer: all of actionsIn on the phone's own
    // channel, else only codes and tracking.
    static QList<MessageAction> offered(const QString &text, const QDateTime &now, bool ownChannel);

private:
    BuiltInViews _views;
    OwnChannel _own;
};

class EmbedsPlugin : public QuorvelPlugin {
public:
    explicit EmbedsPlugin(BuiltInViews views = {}) : _views(std::move(views)) {}
    QString id() const override { return QStringLiteral("embeds"); }
    QString name() const override { return QStringLiteral("Link previews"); }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<ViewFill> viewFills() const override;
    // The first two distinct links of a text.
    static QStringList linksOf(const QString &text);

private:
    BuiltInViews _views;
};

class RepliesPlugin : public QuorvelPlugin {
public:
    RepliesPlugin(BuiltInViews views = {}, OwnChannel own = {}) : _views(std::move(views)), _own(std::move(own)) {}
    QString id() const override { return QStringLiteral("replies"); }
    QString name() const override { return QStringLiteral("Replies"); }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<ViewFill> viewFills() const override;
    // "replies:<thread>:<time of the latest recent line>:<hash of the answered text>".
    static QString stripKey(const ComposerPlace &place, const QString &answered);

private:
    BuiltInViews _views;
    OwnChannel _own;
};

class StrangersPlugin : public QuorvelPlugin {
public:
    StrangersPlugin(BuiltInViews views = {}, OwnChannel own = {}) : _views(std::move(views)), _own(std::move(own)) {}
    QString id() const override { return QStringLiteral("strangers"); }
    QString name() const override { return QStringLiteral("Strangers"); }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<ViewFill> viewFills() const override;

private:
    BuiltInViews _views;
    OwnChannel _own;
};

} // namespace quorvel
