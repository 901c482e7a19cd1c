#pragma once

// Cards under a message for the links in it: a blend invitation becomes a
// card with the blend's name, its host and a button that opens the offer;
// the other links get the link-preview plug-in's cards, at most two.

#include "quorvel_messaging/circles/blend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {
class PluginRegistry;
class PluginStore;
}

namespace quorvel::kit {
class ThemeText;
}

namespace quorvel::conversation {

struct BlendLinkDeps {
    // Opens the invitation (the blend flow).
    std::function<void(const QString &link)> open;
    // The blend badge at a size; none: a drawn disc in the host's hue.
    std::function<QWidget *(double size)> badge = {};
};

// Shows nothing and takes no room when the text holds no valid invitation.
class BlendLinkCard : public QWidget {
    Q_OBJECT
public:
    BlendLinkCard(const QString &text, BlendLinkDeps deps, QWidget *parent = nullptr);
    const std::optional<BlendInvite> &invite() const { return _invite; }
    QString link() const { return _link; }
    // The button's press.
    void open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    std::optional<BlendInvite> _invite;
    QString _link;
    BlendLinkDeps _deps;
    QWidget *_frame = nullptr;
};

namespace link_cards {
// A blend invitation on the network's site or its short-link host.
bool isBlendLink(const QString &url);
// The links a text gets preview cards for, in order: none for a text
// without "://"; each link once, without those skip takes or blend
// invitations, at most 2.
// With `bare`, a link written without a scheme ("www.…") counts too.
QStringList cardLinks(const QString &text, const std::function<bool(const QString &url)> &skip = {}, bool bare = false);

struct LinkCardContext {
    PluginRegistry *registry = nullptr;
    PluginStore *settings = nullptr;
    // The plug-in's card for a link, with its "others" flag; none: no cards.
    std::function<QWidget *(const QString &url, bool others)> embedCard = {};
    // Links written without a scheme ("www.…") get cards too (outside chats).
    bool bareLinks = false;
};
// The preview cards of the link-preview plug-in for a text, each named
// "embed-" and its link; none when the plug-in is missing or off, or
// without settings.
QList<QWidget *> linkCardsUnder(const LinkCardContext &context, const QString &text,
                                const std::function<bool(const QString &url)> &skip = {});
// The link-preview plug-in's cards as the app's chats make them: each the
// plug-in's own view of one link under a message, made over context.
LinkCardContext pluginCards(PluginRegistry *registry, PluginStore *settings, QWidget *context);
} // namespace link_cards

} // namespace quorvel::conversation
