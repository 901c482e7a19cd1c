/*
 * Builds one sheet of rules keyed by class name, each with up to two functions that write into a
 * Props: the first sets text properties such as size, weight and colour, the second box properties
 * such as background, border and padding. Theme colours and the semibold weight are read from the
 * LookEnv when a rule runs, so the sheet can be built once and shared without holding theme
 * values. Washes stay functions of the text colour for the same reason.
 */
#include "stelvane_notes/src/editor/looks/extras_look.h"

#include "stelvane_notes/src/editor/looks/line_look.h"

namespace stelvane::notes::looks {

namespace {

// The text colour at n % over nothing.
Props::ColorFn wash(double percent) {
    // Scales the text's own alpha rather than replacing it: at 4 %, text of alpha 0.5 gives 0.02.
    return [percent](const QColor &text) -> std::optional<QColor> {
        QColor c = text;
        c.setAlphaF(text.alphaF() * percent / 100.0);
        return c;
    };
}

LookRule extrasRule(const char *name, bool within, int order, LookDeclarations before, LookDeclarations after = {},
                    LookTest when = {}) {
    return LookRule{within, QString::fromLatin1(name), order, std::move(when), std::move(before), std::move(after)};
}

void calloutName(Props &p, const LookEnv &env) {
    p.underline = p.strike = false;
    p.color = env.tokens->color(QStringLiteral("app-ink-3"));
    p.sizeEm(0.82);
    p.trackingEm = 0.08;
}

void frontLine(Props &p, const LookEnv &env) {
    p.families = env.monoFamilies;
    p.sizeEm(0.84);
    p.color = env.tokens->color(QStringLiteral("app-ink-3"));
    p.underline = p.strike = false;
    p.weightInherit();
}

double semibold(const LookEnv &env) { return env.tokens->len(QStringLiteral("brisomar-font-weight-semibold")); }

LookSheetRef makeExtrasLook() {
    auto sheet = std::make_shared<LookSheet>();
    auto &r = sheet->rules;
    r.push_back(extrasRule("cm-sup", false, 2, [](Props &p, const LookEnv &) {
        // Measured from parentSize, so running the rule again does not shrink the text further. A
        // parent of 16 gives size 12 and a raise of 6.33.
        p.size = 0.75 * p.parentSize;
        p.leading = 1;
        p.raise = p.parentSize / 3 + 1;
    }));
    r.push_back(extrasRule("cm-sub", false, 2, [](Props &p, const LookEnv &) {
        p.size = 0.75 * p.parentSize;
        p.leading = 1;
        // The sign is the opposite of cm-sup's: a parent of 16 gives -4.2.
        p.raise = -(p.parentSize / 5 + 1);
    }));
    r.push_back(extrasRule("cm-callout", false, 2, {}, [](Props &p, const LookEnv &) {
        p.background = wash(4.0);
        p.borderLeft = 3;
        p.borderColor = wash(35.0);
        p.paddingLeft = 0.6 * p.size;
    }));
    // Replaces just the two washes, so the border width and left padding must come from the plain
    // callout rule, and that rule must not run after this one.
    r.push_back(extrasRule(
        "cm-callout", false, 3, {},
        [](Props &p, const LookEnv &) {
            p.background = wash(7.0);
            p.borderColor = wash(60.0);
        },
        [](const LookElement &e, const LineContext &) {
            const QString kind = e.attrs.value(QStringLiteral("data-callout"));
            return kind == u"warning" || kind == u"caution";
        }));
    r.push_back(extrasRule("cm-calloutName", false, 2, calloutName));
    r.push_back(extrasRule("cm-calloutName", true, 2, calloutName));
    r.push_back(extrasRule(
        "cm-calloutTop", false, 2, [](Props &p, const LookEnv &env) { p.weight = semibold(env); },
        [](Props &p, const LookEnv &) {
            p.paddingTop = 0.25 * p.size;
            p.radiusTopLeft = QSizeF(0.4 * p.size, 0.4 * p.size);
        }));
    // A last line that also carries cm-calloutTop is left out, so a callout of one line gets no
    // bottom padding from here.
    r.push_back(extrasRule(
        "cm-callout", false, 4, {}, [](Props &p, const LookEnv &) { p.paddingBottom = 0.25 * p.size; },
        [](const LookElement &e, const LineContext &line) { return line.last && !e.has(QStringLiteral("cm-calloutTop")); }));
    r.push_back(extrasRule("cm-front", false, 2, frontLine));
    r.push_back(extrasRule("cm-front", true, 2, frontLine));
    r.push_back(extrasRule("cm-front", false, 2, {}, [](Props &p, const LookEnv &) { p.background = wash(3.0); }));
    r.push_back(extrasRule("cm-term", false, 2, [](Props &p, const LookEnv &env) { p.weight = semibold(env); }));
    r.push_back(extrasRule("cm-definition", false, 3, {}, [](Props &p, const LookEnv &) { p.paddingLeft = 1.2 * p.size; }));
    r.push_back(extrasRule("cm-maths", false, 2, [](Props &p, const LookEnv &env) {
        p.families = env.monoFamilies;
        p.size = 0.92 * p.parentSize;
        p.color = env.tokens->color(QStringLiteral("app-ink-2"));
    }));
    return sheet;
}

} // namespace

const LookSheetRef &extrasLook() {
    // Built on the first call; the reference stays valid until the program ends.
    static const LookSheetRef sheet = makeExtrasLook();
    return sheet;
}

} // namespace stelvane::notes::looks
