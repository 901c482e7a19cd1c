/*
 * Gathers the sheets a view takes its look from and builds the small look of previews. An
 * extension hands in a sheet through baseTheme, the facet carries it in the editor state, and
 * sheetsOf reads it back into one list behind the markdown sheet. For previews, peekEnv supplies
 * shrunken sizes and _peek a sheet of overrides for code lines.
 */
#include "stelvane_notes/src/editor/looks/look_sheets.h"

#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/state/state.h"

namespace stelvane::notes::looks {

const Facet<LookSheetRef> &lookSheets() {
    static const auto facet = Facet<LookSheetRef>::define();
    return facet;
}

Extension baseTheme(LookSheetRef sheet) { return Prec::lowest(lookSheets().of(std::move(sheet))); }

std::vector<LookSheetRef> sheetsOf(const EditorState &state, const std::vector<LookSheetRef> &extra) {
    std::vector<LookSheetRef> out{markdownLook()};
    const FacetList<LookSheetRef> &provided = state.facet(lookSheets());
    // The facet lists the highest precedence first, so it is read backwards: with A above B the
    // result is markdown, B, A, then extra. The test comes before the decrement, so an empty list
    // ends at once.
    for (size_t i = provided.size(); i-- > 0;)
        out.push_back(provided[i]);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

double peekScale(const brisomar::Tokens &tokens) { return tokens.len(QStringLiteral("app-text-scale")) * 0.62; }

LookEnv peekEnv(brisomar::TokensPtr tokens, double pixelRatio, double textScale) {
    const brisomar::Tokens &t = *tokens;
    // With an app-text-scale of 1 and a textScale of 1 this is 0.62, so an lg size of 16 becomes
    // 9.92.
    const double scale = peekScale(t) * textScale;
    auto step = [&](const char *name) {
        return t.len(QStringLiteral("brisomar-font-size-") + QString::fromLatin1(name)) * scale;
    };
    const bool dark = t.rootTokens()->attrs().value(QStringLiteral("theme")) == u"dark";
    LookEnv::Named named;
    named.ink = t.color(QStringLiteral("app-ink-3"));
    named.contentTop = 0;
    const double room = LookEnv::splitRoom(t).value_or(0);
    return LookEnv(tokens, t.fontSize(QStringLiteral("lg")) * scale,
                   {step("3xl"), step("2xl"), step("xl"), step("lg"), step("lg"), step("md")}, 0, pixelRatio, dark,
                   {}, room, named);
}

const std::vector<LookRule> &_base() {
    // Just the after half is filled, so the font, size and padding of the markdown sheet's
    // lineCode rule stay as they are.
    static const std::vector<LookRule> rules{LookRule{false, QStringLiteral("lineCode"), 5, {}, {},
                                                      [](Props &p, const LookEnv &) {
                                                          p.background = nullptr;
                                                          p.marginLeft = p.marginRight = 0;
                                                      }}};
    return rules;
}

const LookSheetRef &_peek() {
    static const LookSheetRef sheet = std::make_shared<const LookSheet>(LookSheet{_base()});
    return sheet;
}

} // namespace stelvane::notes::looks
