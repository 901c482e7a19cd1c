#include "stelvane_notes/src/editor/looks/markdown_look.h"

namespace stelvane::notes::looks {

namespace {

double weightToken(const LookEnv &env, const char *name) {
    return env.tokens->len(QStringLiteral("brisomar-font-weight-") + QString::fromLatin1(name));
}

QColor colorToken(const LookEnv &env, const char *name) {
    return env.tokens->color(QString::fromLatin1(name));
}

// The raw text is tested rather than the length, so an absent or blank token falls back to 3 while
// a width that was set is used as it is.
double edgeOf(const LookEnv &env) {
    const QString name = QStringLiteral("brisomar-shape-accent-edge");
    const auto raw = env.tokens->raw(name);
    return raw && !raw->trimmed().isEmpty() ? env.tokens->len(name) : 3;
}

// The hang comes from the element's own style, not from a token; an element without it hangs by 0.
double hangOf(const Props &p) { return p.element.styleLength(QStringLiteral("--hang")).value_or(0); }

// The rules below set font, size and text colour in the before half, and put boxes that are
// measured from p.size in the after half.
LookRule own(const char *name, int order, LookDeclarations before, LookDeclarations after = {},
             LookTest when = {}) {
    return LookRule{false, QString::fromLatin1(name), order, std::move(when), std::move(before), std::move(after)};
}

// The returned function keeps the char pointers, not copies of the text, so weight, color and mix
// must outlive the sheet, as string literals do. level must be 1 to 6, since it indexes
// headingSizes from level - 1.
LookDeclarations heading(int level, std::optional<double> leading, std::optional<double> tracking,
                         const char *weight, const char *color = nullptr, const char *mix = nullptr) {
    return [=](Props &p, const LookEnv &env) {
        p.size = env.headingSizes[size_t(level - 1)];
        // An absent leading or tracking leaves what p already holds, which is how h5 and h6 keep
        // the spacing of the text around them.
        if (leading)
            p.leading = *leading;
        if (tracking)
            p.trackingEm = *tracking;
        p.weight = weightToken(env, weight);
        // mix is a whole colour expression and wins over color, which is a token name; with
        // neither, the colour in p stays.
        if (mix)
            p.color = env.tokens->colorOf(QString::fromLatin1(mix));
        else if (color)
            p.color = colorToken(env, color);
    };
}

// tag is kept as a pointer, so it must be a literal here too. A code theme that gives no weight
// leaves the weight in p alone.
LookDeclarations themed(const char *tag, int weights) {
    // weights: 0 none, 1 the name weight, 2 the keyword weight
    return [=](Props &p, const LookEnv &env) {
        p.color = env.codeTheme->color(QString::fromLatin1(tag));
        const auto w = weights == 2 ? env.codeTheme->keywordWeight()
                       : weights == 1 ? env.codeTheme->nameWeight()
                                      : std::nullopt;
        if (w)
            p.weight = *w;
    };
}

LookDeclarations colored(const char *token) {
    return [=](Props &p, const LookEnv &env) { p.color = colorToken(env, token); };
}

// The rules of the marks inside a line: headings, emphasis, code, links.
void addMarkRules(std::vector<LookRule> &r) {
    r.push_back(own("h1", 1, heading(1, 1.08, -0.035, "bold", nullptr,
                                     "color-mix(in srgb, var(--brisomar-text) 88%, transparent)")));
    r.push_back(own("h2", 1, heading(2, 1.12, -0.03, "bold")));
    r.push_back(own("h3", 1, heading(3, 1.2, -0.02, "semibold")));
    r.push_back(own("h4", 1, heading(4, 1.3, -0.01, "semibold")));
    r.push_back(own("h5", 1, heading(5, std::nullopt, std::nullopt, "semibold")));
    r.push_back(own("h6", 1, heading(6, std::nullopt, std::nullopt, "semibold", "brisomar-text-subtle")));
    r.push_back(own("strong", 1, [](Props &p, const LookEnv &env) { p.weight = weightToken(env, "bold"); }));
    r.push_back(own("em", 1, [](Props &p, const LookEnv &) { p.italic = true; }));
    // Strike and underline are set as a pair, here and in link, url and mark, so a line drawn by
    // one rule does not add to that of another.
    r.push_back(own("strike", 1, [](Props &p, const LookEnv &) {
        p.strike = true;
        p.underline = false;
    }));
    r.push_back(own("code", 1, [](Props &p, const LookEnv &env) {
        p.families = env.monoFamilies;
        p.color = colorToken(env, "brisomar-accent-text");
        p.features = false;
        // Code may sit in a heading, whose negative tracking would squeeze the fixed-width letters
        // together.
        p.trackingPx(0);
    }));
    r.push_back(own("codeKeyword", 1, themed("keyword", 2)));
    r.push_back(own("codeString", 1, themed("string", 0)));
    r.push_back(own("codeComment", 1, [](Props &p, const LookEnv &env) {
        p.color = env.codeTheme->color(QStringLiteral("comment"));
        p.italic = true;
    }));
    r.push_back(own("codeType", 1, themed("type", 1)));
    r.push_back(own("codeProperty", 1, themed("property", 0)));
    r.push_back(own("codeName", 1, themed("name", 1)));
    r.push_back(own("codeLiteral", 1, themed("literal", 1)));
    r.push_back(own("codePunctuation", 1, themed("punctuation", 0)));
    r.push_back(own("codeMacro", 1, themed("macro", 1)));
    r.push_back(own("codeMeta", 1, themed("meta", 0)));
    r.push_back(own("link", 1, [](Props &p, const LookEnv &env) {
        p.color = colorToken(env, "brisomar-accent-text");
        p.weight = weightToken(env, "medium");
        p.underline = true;
        p.strike = false;
    }));
    r.push_back(own("url", 1, [](Props &p, const LookEnv &env) {
        p.color = colorToken(env, "brisomar-text-muted");
        p.underline = false;
        p.strike = false;
    }));
    r.push_back(own("quote", 1, colored("brisomar-text-muted")));
    r.push_back(own("list", 1, [](Props &p, const LookEnv &env) {
        p.color = colorToken(env, "brisomar-text");
        p.tabular = true;
    }));
    r.push_back(own("hr", 1, colored("brisomar-text-subtle")));
    r.push_back(own("codeInfo", 1, colored("brisomar-accent-text")));
    r.push_back(own("taskMarker", 1, [](Props &p, const LookEnv &env) {
        p.color = colorToken(env, "brisomar-accent-text");
        p.weight = weightToken(env, "medium");
        p.families = env.monoFamilies;
    }));
    r.push_back(own("mark", 1, [](Props &p, const LookEnv &env) {
        p.color = colorToken(env, "brisomar-text-subtle");
        p.weight = weightToken(env, "regular");
        p.underline = false;
        p.strike = false;
    }));
}

// The rules of whole lines: headings' room above, quotes, items, code blocks.
void addLineRules(std::vector<LookRule> &r) {
    // The side room of a plain line. Quotes, items and code blocks replace it at order 3, so this
    // rule has to stay below them.
    r.push_back(own("cm-line", 2, {}, [](Props &p, const LookEnv &env) {
        p.paddingLeft = p.paddingRight = env.gutter;
    }));
    // Step 0 means no room at all and does not ask the tokens for a space.
    auto padTop = [](int step) {
        return [step](Props &p, const LookEnv &env) { p.paddingTop = step ? env.tokens->space(step) : 0; };
    };
    r.push_back(own("lineH1", 3, {}, padTop(8)));
    r.push_back(own("lineH2", 3, {}, padTop(8)));
    r.push_back(own("lineH3", 3, {}, padTop(6)));
    r.push_back(own("lineH4", 3, {}, padTop(6)));
    // These classes get their room at order 3 and are corrected at order 4. An h1 has space(8)
    // above it, 0 when it is the first line or follows cm-frontNone, and space(6) after
    // cm-frontFold. A heading class added with its own padTop needs its name in this list to get
    // the same cases.
    const char *const headingLines[] = {"lineH1", "lineH2", "lineH3", "lineH4"};
    for (const char *name : headingLines)
        r.push_back(own(name, 4, {}, padTop(0), [](const LookElement &, const LineContext &c) { return c.first; }));
    for (const char *name : headingLines)
        r.push_back(own(name, 4, {}, padTop(0),
                        [](const LookElement &, const LineContext &c) { return c.above == u"cm-frontNone"; }));
    for (const char *name : headingLines)
        r.push_back(own(name, 4, {}, padTop(6),
                        [](const LookElement &, const LineContext &c) { return c.above == u"cm-frontFold"; }));
    // The gutter moves from padding to margin, so the quote's box starts inside it. The text then
    // clears the edge: at size 16 with an edge of 3 the left padding is 12 + 3 = 15.
    r.push_back(own("lineQuote", 3, {}, [](Props &p, const LookEnv &env) {
        const double edge = edgeOf(env);
        p.marginLeft = p.marginRight = env.gutter;
        p.paddingLeft = 0.75 * p.size + edge;
        p.paddingRight = 0;
        p.borderLeft = 0;
        p.ruleWidth = edge;
        p.ruleColor = colorToken(env, "brisomar-border-strong");
    }));
    // Room is added at the first line of a quote and, by lineQuoteFoot, at its last, so the lines
    // between stay close. At size 16 that is a margin of 5.6 and a padding of 3.2.
    r.push_back(own("lineQuoteTop", 3, {}, [](Props &p, const LookEnv &) {
        p.marginTop = 0.35 * p.size;
        p.paddingTop = 0.2 * p.size;
    }));
    r.push_back(own("lineQuoteFoot", 3, {}, [](Props &p, const LookEnv &) {
        p.marginBottom = 0.35 * p.size;
        p.paddingBottom = 0.2 * p.size;
    }));
    // A hanging indent: with a gutter of 10 and a hang of 20 the padding is 30 and the indent -20,
    // so the first row starts at 10 and wrapped rows at 30.
    r.push_back(own("lineItem", 3, {}, [](Props &p, const LookEnv &env) {
        const double hang = hangOf(p);
        p.paddingLeft = env.gutter + hang;
        p.indent = -hang;
    }));
    // In a quote the gutter is already the margin, so it is left out here and the quote's edge and
    // inset take its place. At size 16, edge 3 and hang 20 the padding is 35. The negative indent
    // of the order 3 rule still applies.
    r.push_back(own(
        "lineItem", 4, {},
        [](Props &p, const LookEnv &env) { p.paddingLeft = edgeOf(env) + 0.75 * p.size + hangOf(p); },
        [](const LookElement &e, const LineContext &) { return e.has(QStringLiteral("lineQuote")); }));
    r.push_back(own(
        "lineCode", 3,
        [](Props &p, const LookEnv &env) {
            p.families = env.monoFamilies;
            p.features = false;
            p.trackingPx(0);
            // Taken from env.size and not from p.size, so a size set earlier on the line does not
            // multiply in: 16 gives 13.12.
            p.size = env.size * 0.82;
            p.color = env.codeTheme->color(QStringLiteral("fg"));
            p.tabSize = 2;
        },
        [](Props &p, const LookEnv &env) {
            const QColor bg = env.codeTheme->color(QStringLiteral("bg"));
            // The function ignores the colour passed to it and holds bg by value, so it does not
            // depend on env after this call.
            p.background = [bg](const QColor &) { return std::optional<QColor>(bg); };
            // Clears the rule of a quote and, with the indent below, the hang of an item, for a
            // code line that carries those classes as well.
            p.ruleWidth = 0;
            p.ruleColor.reset();
            p.marginLeft = p.marginRight = env.gutter;
            p.paddingLeft = p.paddingRight = 0.85 * p.size;
            p.indent = 0;
        }));
    r.push_back(own("lineCodeTop", 3, {}, [](Props &p, const LookEnv &env) {
        p.marginTop = 0.5 * p.size;
        p.paddingTop = 0.55 * p.size;
        const double lg = env.tokens->radius(QStringLiteral("lg"));
        // The vertical radius is longer than the horizontal one by the same half size as
        // marginTop. With lg 8 and a size of 14 the corner is 8 by 15.
        p.radiusTopLeft = p.radiusTopRight = QSizeF(lg, lg + 0.5 * p.size);
    }));
    r.push_back(own("lineCodeFoot", 3, {}, [](Props &p, const LookEnv &env) {
        p.marginBottom = 0.5 * p.size;
        p.paddingBottom = 0.55 * p.size;
        const double lg = env.tokens->radius(QStringLiteral("lg"));
        p.radiusBottomLeft = p.radiusBottomRight = QSizeF(lg, lg + 0.5 * p.size);
    }));
    r.push_back(own("lineHr", 3, colored("brisomar-text-subtle")));
}

LookSheetRef makeMarkdownLook() {
    auto sheet = std::make_shared<LookSheet>();
    auto &r = sheet->rules;
    addMarkRules(r);
    addLineRules(r);
    return sheet;
}

} // namespace

const LookSheetRef &markdownLook() {
    static const LookSheetRef sheet = makeMarkdownLook();
    return sheet;
}

} // namespace stelvane::notes::looks
