/*
 * Keeps the fixed facts about the looks and turns a look into the root attributes that select its
 * tokens. all() is the list that packs, offered and last filter, so a look missing there is
 * missing from them too. base() sorts the looks: one that is its own base is offered, and others
 * are reached as packs. After their switches, label and icon fall back to the plain look's answer
 * and description to an empty one.
 */
#include "quorvel_screens/looks/looks.h"

#include "quorvel_messaging/app_state.h"

namespace quorvel::looks {

QString label(Look look) {
    switch (look.id()) {
    case Look::Quorvel: return QStringLiteral("Stelvane");
    case Look::Mist: return QStringLiteral("Mist");
    case Look::Lamplight: return QStringLiteral("Lamplight");
    case Look::Sharp: return QStringLiteral("Sharp");
    }
    return QStringLiteral("Stelvane");
}

QString description(Look look) {
    switch (look.id()) {
    case Look::Quorvel:
        return QStringLiteral("The app's own: white paper and black ink, or the reverse, and your bubbles in the colour "
                              "you choose.");
    case Look::Mist: return QStringLiteral("A pale aqua page with deep teal ink, and deep teal bubbles of your own.");
    case Look::Lamplight:
        return QStringLiteral("Warm parchment words on a brown-black page, and amber bubbles. For reading late.");
    case Look::Sharp: return QStringLiteral("Black on white or white on black, lines you can see, and teal bubbles.");
    }
    return {};
}

QString icon(Look look) {
    switch (look.id()) {
    case Look::Quorvel: return QStringLiteral("circle-half");
    case Look::Mist: return QStringLiteral("droplet");
    case Look::Lamplight: return QStringLiteral("lamp");
    case Look::Sharp: return QStringLiteral("square");
    }
    return QStringLiteral("circle-half");
}

// A look may lack one half but not both: attrs takes a look without a light half to be dark.
bool hasLight(Look look) { return look.id() != Look::Lamplight; }
bool hasDark(Look look) { return look.id() != Look::Mist; }

// A new look needs an entry here besides its cases in the switches above; this order is also the
// order in which cards and packs are shown.
QList<Look> all() { return {Look(Look::Quorvel), Look(Look::Mist), Look(Look::Lamplight), Look(Look::Sharp)}; }

QList<Look> packs(Look look) {
    QList<Look> out;
    for (Look l : all())
        if (l.base() == look && !(l == look))
            out.append(l);
    return out;
}

QList<Look> offered() {
    QList<Look> out;
    for (Look l : all())
        if (l.base() == l)
            out.append(l);
    return out;
}

brisomar::TokenAttrs attrs(Look look, const QString &platform, const std::optional<QString> &theme) {
    brisomar::TokenAttrs a{{QStringLiteral("platform"), platform}};
    // With both halves the caller's theme is used, or left unset when none is given. With one half
    // the caller is overruled: Lamplight asked for as "light" still gets "dark".
    if (hasLight(look) && hasDark(look)) {
        if (theme)
            a.insert(QStringLiteral("theme"), *theme);
    } else {
        a.insert(QStringLiteral("theme"), hasLight(look) ? QStringLiteral("light") : QStringLiteral("dark"));
    }
    if (!(look == Look(Look::Quorvel)))
        a.insert(QStringLiteral("theme-preset"), look.name());
    return a;
}

QString packPref(Look look) { return QStringLiteral("look_pack_") + look.name(); }

// The stored name is checked against the present looks, so a name that is unknown, isn't a pack or
// belongs to another base gives the look itself.
Look last(const AppState &state, Look look) {
    const QString stored = state.choice(packPref(look), QString());
    for (Look l : all())
        if (l.name() == stored && l.isPack() && l.base() == look)
            return l;
    return look;
}

} // namespace quorvel::looks
