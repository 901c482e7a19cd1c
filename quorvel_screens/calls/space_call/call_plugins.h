#pragma once

// Between the plug-ins and the call screens: the plug-ins' actions in a
// space's header and in a running call's menu, as menu entries, and the
// lines they put over a call.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/plugins/plugin_types.h"
#include "quorvel_screens/calls/space_call/space_call.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

struct BoundAction;
class PluginRegistry;
class QuorvelPlugin;
class Voice;
class VoiceSession;

struct CallPluginsDeps {
    // The registry and the settings store outlive the client's screens;
    // none: no plug-in entries.
    PluginRegistry *registry = nullptr;
    PluginStore *store = nullptr;
    QPointer<Voice> voice;
    // Whether a circle has a plug-in on in its space; none: the circle says nothing.
    std::function<std::optional<bool>(const VoiceChannel &channel, const QString &plugin)> circleOn;
    // Opens an address a plug-in hands over; none: nothing opens.
    std::function<QCoro::Task<void>(QString url)> openLink;
};

class CallPlugins : public QObject {
public:
    explicit CallPlugins(CallPluginsDeps deps, QObject *parent = nullptr);

    // The plug-ins' actions of a space's header ("space.header").
    std::vector<SpaceExtra> header(const VoiceChannel &channel) const;
    // The plug-ins' entries of the running call's menu ("call.controls").
    std::vector<SpaceExtra> extras() const;
    // Changes whenever a plug-in is switched on or off.
    QString mark() const;
    // Some place while a call runs.
    std::optional<CallPlace> place() const;
    // The plug-ins' lines over the running call ("call.banner"), made for context.
    QList<QWidget *> banners(QWidget *context) const;

    // canCall for a voice or open space; inCall when live is in the same room.
    static SpacePlace spacePlace(const VoiceChannel &channel, const VoiceSession *live);

private:
    std::vector<SpaceExtra> _entries(const QList<BoundAction> &bound) const;
    std::function<bool(const QString &)> _circleOn(const VoiceChannel &channel) const;
    VoiceSession *_live() const;

    CallPluginsDeps _d;
};

} // namespace quorvel
