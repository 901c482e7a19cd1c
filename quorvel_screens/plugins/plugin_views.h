#pragma once

// The plug-ins' views at a screen's slot: what the registry's view fills made
// there, as the view kit's elements.

#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_view/element.h"

#include <QWidget>

namespace quorvel {

// What one view fill makes: ViewFill::at<Place>(slot, [](QWidget *, const Place &, const PluginPrefs &) { ... }).
using PluginViews = QList<stelvane::view::Element>;

// The views of every counting plug-in for a view slot at a place. In a
// circle (inCircle) a circle-scoped plug-in counts only when circleOn says
// the circle has it on; otherwise the user's switch decides.
template <typename Place>
PluginViews pluginSlotViewsIn(PluginRegistry &registry, const QString &slot, QWidget *context, const Place &place,
                              PluginStore *store, const std::function<bool(const QString &)> &circleOn = {},
                              bool inCircle = false)
{
    PluginViews out;
    for (const std::any &made : registry.viewsIn(slot, context, typeid(Place), &place, store, circleOn, inCircle)) {
        if (const auto *views = std::any_cast<PluginViews>(&made))
            out << *views;
    }
    return out;
}

template <typename Place>
PluginViews pluginSlotViews(PluginRegistry &registry, const QString &slot, QWidget *context, const Place &place,
                            PluginStore *store)
{
    return pluginSlotViewsIn(registry, slot, context, place, store);
}

} // namespace quorvel
