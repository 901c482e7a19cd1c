#pragma once

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"

namespace quorvel::kit {

// An icon in a token's ink, read again with the theme; it takes no presses.
class TokenIcon : public Restyled<brisomar::AppIcon> {
public:
    TokenIcon(const stelvane::icons::LucideIcon &icon, double size, QString ink, bool wash = false)
        : Restyled<brisomar::AppIcon>(icon, size), _ink(std::move(ink)) {
        setWash(wash);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override { setColor(t.color(_ink)); }

public:
    // Another ink token, read at once.
    void setInk(QString ink) {
        _ink = std::move(ink);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            setColor(t->color(_ink));
    }

private:
    QString _ink;
};

} // namespace quorvel::kit
