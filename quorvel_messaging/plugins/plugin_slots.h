#pragma once

// What plug-ins put into named view slots, at the place types the screens
// pass, and their text rules (what a message shows in place of its words).

#include "quorvel_messaging/plugins/shown_store.h"

#include <any>
#include <typeindex>

namespace quorvel {

class DeviceTextHost;

// One recent message of a conversation as composer plug-ins see it.
struct RecentLine {
    qint64 at = 0; // ms since the epoch
    bool mine = false;
    QString text; // trimmed
    QString who;  // "" for the user's own
    bool operator==(const RecentLine &) const = default;
};

// The composer of one conversation, while it is shown.
struct ComposerPlace {
    qint64 thread = 0;
    QStringList people; // addresses, in order
    QString draft;
    std::optional<QString> lastIn;  // the newest message's text when incoming
    std::optional<QString> lastOut; // ... when outgoing
    QString title;
    bool contact = false; // some person has a name
    bool group = false;
    QList<RecentLine> recent; // oldest first
};

// One view fill of a named slot, for one place type. What it makes is the
// screens' (quorvel_screens/plugins/plugin_views.h), held here unread; the
// context is the screen the views are made for, as the screens' type.
struct ViewFill {
    QString slot;
    std::type_index place = typeid(void);
    std::function<std::any(QObject *context, const void *place, const PluginPrefs &)> views;

    // make: (Context *context, const Place &, const PluginPrefs &) -> the views.
    template <typename Place, typename Make>
    static ViewFill at(QString slot, Make make)
    {
        using Context = typename FirstArgument<decltype(&Make::operator())>::type;
        return {std::move(slot), typeid(Place), [make = std::move(make)](QObject *c, const void *p, const PluginPrefs &prefs) {
                    return std::any(make(static_cast<Context>(c), *static_cast<const Place *>(p), prefs));
                }};
    }

private:
    template <typename F>
    struct FirstArgument;
    template <typename R, typename C, typename A, typename... Rest>
    struct FirstArgument<R (C::*)(A, Rest...) const> {
        using type = A;
    };
    template <typename R, typename C, typename A, typename... Rest>
    struct FirstArgument<R (C::*)(A, Rest...)> {
        using type = A;
    };
};

// A text rule: of a message's facts, the plug-in's prefs and the device's
// text services, a shown text later (none: nothing to show).
using TextFunction =
    std::function<QCoro::Task<std::optional<ShownText>>(MessageFacts, PluginPrefs, DeviceTextHost *)>;

} // namespace quorvel
