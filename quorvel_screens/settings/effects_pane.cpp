/*
 * Builds the widgets of the message effects pane: one section with the on/off switch, then one
 * with a row for each effect that allScreenEffects() lists. The switch writes through to AppState,
 * while a row plays its effect through the nearest EffectsHost and changes no setting. Handlers
 * hold guarded pointers, so one that runs after the state or a widget has gone does nothing with
 * it.
 */
#include "quorvel_screens/settings/effects_pane.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/effects/effects_host.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>

#include <memory>

namespace quorvel::settings_screens::settings_effects {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

QList<QWidget *> effectsPane(AppState *state) {
    QPointer<AppState> st = state;
    auto *sw = new brisomar::BrisomarSwitch;
    // Without a state the switch shows on, and turning it changes only the switch itself.
    sw->setValue(state ? state->effects() : true);
    sw->setSemanticLabel(t(QStringLiteral("Message effects")));
    QPointer<brisomar::BrisomarSwitch> shown = sw;
    sw->setOnChanged([st, shown](bool on) {
        if (st)
            st->setEffects(on);
        if (shown)
            shown->setValue(on);
    });
    sw->setObjectName(QStringLiteral("effects-on-switch"));
    auto *onRow = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Message effects")).with([&](auto &r) {
        r.icon = lucide::sparkles;
        r.subtitle = t(QStringLiteral("Words and emoji in a message can fill the screen with confetti, hearts or snow."));
        r.valueWidget = sw;
    }));
    onRow->setObjectName(QStringLiteral("effects-on"));

    QList<QWidget *> rows;
    for (effects::ScreenEffect e : effects::allScreenEffects()) {
        // A tap plays the effect over the page, found from the row itself.
        auto place = std::make_shared<QPointer<QWidget>>();
        // The handler is made before its row exists, so it shares a slot that is filled once the
        // row stands. The slot empties when the row is deleted, without keeping it alive.
        auto *row = new kit::SettingRow(kit::SettingRowFields::titled(effects::effectLabel(e)).with([&](auto &r) {
            r.subtitle = effects::effectTriggers(e);
            r.onPress = [place, e] {
                if (!*place)
                    return;
                if (const effects::EffectsPlay *host = effects::EffectsHost::maybeOf(*place); host && host->play)
                    host->play(e);
            };
        }));
        *place = row;
        row->setObjectName(QStringLiteral("effect-") + effects::valueName(e));
        rows << row;
    }
    QList<QWidget *> out{new kit::PaneSection(QString(), {onRow})};
    out << new kit::PaneSection(t(QStringLiteral("Effects")), rows);
    return out;
}

} // namespace quorvel::settings_screens::settings_effects
