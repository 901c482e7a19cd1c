/*
 * Builds the parsers that notes are read with by stacking configurations on the base markdown
 * parser. Each custom format becomes a pair of node types plus an inline parser that reports
 * possible markers as delimiters. The closure of that parser owns everything it compares against,
 * so it doesn't depend on the format it was built from.
 */
#include "stelvane_notes/src/editor/syntax/language.h"

#include "stelvane_notes/src/editor/syntax/extension.h"
#include "stelvane_notes/src/editor/syntax/markdown_inline.h"

namespace stelvane::notes::syntax {

namespace {

// ASCII punctuation, U+00A1 and U+2010..U+2027; nothing else.
bool isFormatPunctuation(int ch) {
    if (ch < 0) return false;
    if (ch < 0x80) return QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(QChar(ch));
    return ch == 0xa1 || (ch >= 0x2010 && ch <= 0x2027);
}

} // namespace

// Tries lengths from the shortest up to half the markup, skipping those that don't divide it
// evenly. Markup without a repeat, or of a single character, is its own unit.
QString delimiterUnit(const QString &markup) {
    const int n = int(markup.size());
    for (int len = 1; len <= n / 2; ++len) {
        if (n % len) continue;
        const QStringView unit = QStringView(markup).left(len);
        bool whole = true;
        for (int at = len; whole && at < n; at += len) whole = QStringView(markup).mid(at, len) == unit;
        if (whole) return unit.toString();
    }
    return markup;
}

MarkdownConfig inlineFormatConfig(const BrenikFormat &format) {
    // The delimiter type is compared by identity, so it lives as long as the parser's closures.
    auto type = std::make_shared<const DelimiterType>(DelimiterType{format.name, format.name + QStringLiteral("Mark")});
    const QString markup = format.markup;
    const QString unit = delimiterUnit(markup);
    const int first = markup.isEmpty() ? -1 : markup.at(0).unicode();
    const int unitLen = int(unit.size());
    MarkdownConfig c;
    c.nodes = {{format.name}, {format.name + QStringLiteral("Mark")}};
    InlineParse parse = [type, markup, unit, first, unitLen](InlineContext &cx, int next, int pos) {
        if (next != first) return -1;
        const int end = pos + int(markup.size());
        // Views of the inline text, relative positions; mid clamps at the edges.
        const QStringView text(cx.text);
        const int at = pos - cx.offset;
        if (text.mid(at, markup.size()) != markup) return -1;
        // A marker that touches another unit is part of a longer run and is refused. With "||",
        // whose unit is "|", the text "|||" fails at its first position here and at its second in
        // the next check.
        if (text.mid(at + markup.size(), unitLen) == unit) return -1;
        if (at >= unitLen && text.mid(at - unitLen, unitLen) == unit) return -1;
        const int before = cx.charAt(pos - 1), after = cx.charAt(end);
        const bool sBefore = isInlineSpaceOrEdge(before), sAfter = isInlineSpaceOrEdge(after);
        const bool pBefore = isFormatPunctuation(before), pAfter = isFormatPunctuation(after);
        // These are the left- and right-flanking tests. In "a ||b" the marker has a space before
        // and a letter after, so the first flag is true and the second false.
        return cx.addDelimiter(type.get(), pos, end, !sAfter && (!pAfter || sBefore || pBefore),
                               !sBefore && (!pBefore || sAfter || pAfter));
    };
    c.inlines.push_back({format.name, std::move(parse), QStringLiteral("Emphasis")});
    return c;
}

ParserRef markdownLanguage() {
    static const ParserRef parser = [] {
        // This is a copy, so the appends below leave the shared list unchanged.
        std::vector<MarkdownConfig> configs = ext::gfm();
        configs.push_back(ext::subscript());
        configs.push_back(ext::superscript());
        configs.push_back(ext::emoji());
        return MarkdownParser::base()->configure(configs);
    }();
    return parser;
}

ParserRef brenikMarkdown(const std::vector<BrenikFormat> &formats) {
    std::vector<MarkdownConfig> configs(1);
    configs[0].remove = {QStringLiteral("SetextHeading")};
    for (const BrenikFormat &f : formats) configs.push_back(inlineFormatConfig(f));
    return markdownLanguage()->configure(configs);
}

} // namespace stelvane::notes::syntax
