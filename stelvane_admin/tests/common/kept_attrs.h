#pragma once

// Root attributes a gallery sets by hand (a preset, a code theme) that no
// setting of the app names: put back after each change of the app's
// settings, once the root has made its own again, so that a turn of the
// look keeps them as a freshly opened window would have them.

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"

#include <QObject>
#include <QPointer>

namespace stelvane::admin::client_gallery {

inline void keepRootAttrs(brisomar::BrisomarTheme *theme, quorvel::AppState &state, const brisomar::TokenAttrs &chosen) {
    if (!theme)
        return;
    const QPointer<brisomar::BrisomarTheme> held(theme);
    const auto apply = [held, chosen] {
        if (!held)
            return;
        brisomar::TokenAttrs attrs = held->tokens()->attrs();
        for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
            attrs.insert(it.key(), it.value());
        if (attrs != held->tokens()->attrs())
            held->setAttrs(attrs);
    };
    apply();
    QObject::connect(&state, &quorvel::AppState::changed, theme, apply);
}

} // namespace stelvane::admin::client_gallery
