#pragma once

// The plug-ins' choices in a space message's menu, told the message's
// facts (a translation asked again, a note kept): the choices their
// "conversation.message.menu" slot gives for it, each run with a host that
// toasts, copies and writes into the space's composer.

#include "quorvel_messaging/spaces/hangout_message.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace quorvel {

class PluginRegistry;
class PluginStore;

namespace hangout_screen {

struct SpacePluginChoice {
    QString label;
    QString icon;
    bool danger = false;
    std::function<void()> run;
};

// None for the user's own messages (mine), blank words, or without the
// registry and its settings. write puts text in the composer; none: nothing.
QList<SpacePluginChoice> spacePluginChoices(PluginRegistry *registry, PluginStore *store, QWidget *context,
                                            const HangoutMessage &message, bool mine,
                                            std::function<void(const QString &)> write);

} // namespace hangout_screen
} // namespace quorvel
