/*
 * Maps each look to its stored name and its bubble name, and reads a look back from the "look"
 * setting, with Quorvel standing in for unknown names. settle() rewrites the settings when they
 * still hold one of the retired names.
 */
#include "quorvel_messaging/look.h"

#include "quorvel_messaging/app_state.h"

namespace quorvel {

QString Look::name() const {
    switch (_id) {
    case Quorvel: return QStringLiteral("quorvel");
    case Mist: return QStringLiteral("mist");
    case Lamplight: return QStringLiteral("lamplight");
    case Sharp: return QStringLiteral("sharp");
    }
    return QStringLiteral("quorvel");
}

QString Look::bubbleName() const {
    switch (_id) {
    case Quorvel: return QStringLiteral("white");
    case Mist: return QStringLiteral("teal");
    case Lamplight: return QStringLiteral("amber");
    case Sharp: return QStringLiteral("teal");
    }
    return QStringLiteral("white");
}

Look Look::named(const QString &name) {
    for (Id id : {Quorvel, Mist, Lamplight, Sharp})
        if (Look(id).name() == name)
            return Look(id);
    return Look(Quorvel);
}

Look Look::of(const AppState &state) { return named(state.choice(QStringLiteral("look"), QStringLiteral("quorvel"))); }

void Look::settle(AppState &state, const ThemeCheck &themeInUse) {
    const QString look = state.choice(QStringLiteral("look"), QString());
    if (look == u"phosphor" || look == u"dialup" || look == u"vuravidaz") {
        state.set(QStringLiteral("theme_bubble"), QStringLiteral("white"));
        state.set(QStringLiteral("look"), QStringLiteral("quorvel"));
        const bool customTheme =
            themeInUse ? themeInUse(state) : !state.choice(QStringLiteral("custom_theme"), QString()).isEmpty();
        // A "theme" bubble needs a custom theme to take its colour from. With none in use, the
        // bubble goes back to the one remembered in "bubble_before_look", or to white if none was
        // remembered. Other bubble choices stay as they are.
        if (state.bubble() == u"theme" && !customTheme)
            state.setBubble(state.choice(QStringLiteral("bubble_before_look"), QStringLiteral("white")));
    }
}

} // namespace quorvel
