/*
 * Parses the inline content of a block into elements. parseInline offers each position to the
 * inline parsers, which append finished elements or open delimiters to the context's parts. A "]"
 * pairs with the innermost link or image opener and resolves what lies between them at once;
 * remaining emphasis is paired at the end by resolveMarkers. Positions in the context are document
 * positions, so offset has to be subtracted before indexing the text.
 */
#include "stelvane_notes/src/editor/syntax/markdown_inline.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::notes::syntax {

namespace delim {
// The types are compared by address. These two carry the same names but stay distinct, so "*" does
// not pair with "_".
const DelimiterType emphasisUnderscore{QStringLiteral("Emphasis"), QStringLiteral("EmphasisMark")};
const DelimiterType emphasisAsterisk{QStringLiteral("Emphasis"), QStringLiteral("EmphasisMark")};
// Without a resolve name resolveMarkers passes these over as closers; linkEnd pairs them.
const DelimiterType linkStart{};
const DelimiterType imageStart{};
} // namespace delim

// An element without children has depth 1, so a link around one emphasis with its marks has 3. The
// nesting checks before a new element is wrapped use this.
int elementDepth(const Element &e) {
    int deepest = 0;
    for (const Element &c : e.children) deepest = std::max(deepest, elementDepth(c));
    return deepest + 1;
}

namespace {

using md::isSpace;

// Judges a single UTF-16 unit. The edge value -1 is turned away first, because the cast would make
// it a huge code point.
bool isPunctuation(int ch) {
    if (ch < 0) return false;
    if (ch == '|') return true;
    switch (QChar::category(char32_t(ch))) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other: return true;
    default: return false;
    }
}

// White space as scripts have it, or the edge of the text (-1). Qt also
// counts U+0085 (next line) as space; scripts do not.
bool isSpaceOrEdge(int ch) {
    return ch < 0 || (ch <= 0xffff && item_syntax::isScriptSpace(QChar(char16_t(ch))));
}

const QString kEscapable = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

// Compiled once, on first use. The patterns are anchored just after the "<" or "&", so callers add
// 1 to the matched length.
const QRegularExpression &re(int which) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^(?:#\\d+|#x[a-f\\d]+|\\w+);"), QRegularExpression::CaseInsensitiveOption),
        item_syntax::scriptPattern(QStringLiteral("^(?:[a-z][-\\w+.]+:[^\\s>]+|[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9](?:[a-z0-9-]"
                                                  "{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)*)>"),
                                   QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^!--[^>](?:-[^-]|[^-])*?-->"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^\\?[\\s\\S]*?\\?>")),
        // Any character at all is written (?s:.), since the white space classes are rewritten.
        item_syntax::scriptPattern(QStringLiteral(
            "^(?:![A-Z](?s:.)*?>|!\\[CDATA\\[(?s:.)*?\\]\\]>|/\\s*[a-zA-Z][\\w-]*\\s*>|\\s*[a-zA-Z][\\w-]*(\\s+[a-zA-Z:_]"
            "[\\w\\-.:]*(?:\\s*=\\s*(?:[^\\s\"'=<>`]+|'[^']*'|\"[^\"]*\"))?)*\\s*(/\\s*)?>)")),
    };
    return patterns[which];
}
// These are indexes into the patterns above, so both orders must match.
enum { kEntity, kAutolink, kComment, kProcInst, kHtmlTag };

// Covers both characters, so the "*" in "\*" never reaches the emphasis parser. A backslash before
// a line break is left to hardBreak.
int escape(InlineContext &cx, int next, int pos) {
    if (next != '\\' || pos == cx.end - 1) return -1;
    const int esc = cx.charAt(pos + 1);
    if (esc < 0 || esc > 0x7f || !kEscapable.contains(QChar(esc))) return -1;
    return cx.addElement(Element{kind::Escape, pos, pos + 2, {}});
}

int entity(InlineContext &cx, int next, int pos) {
    if (next != '&') return -1;
    // Looks at 30 characters at most, which bounds the work for each "&". For "&amp;" the match is
    // 4 long and the element 5.
    const QString after = cx.slice(pos + 1, pos + 31);
    auto m = re(kEntity).match(after);
    if (!m.hasMatch()) return -1;
    return cx.addElement(Element{kind::Entity, pos, pos + 1 + int(m.capturedLength()), {}});
}

int inlineCode(InlineContext &cx, int next, int start) {
    // A backtick inside a run is not a start of its own; otherwise an unmatched "```" would be
    // tried again as a shorter run.
    if (next != '`' || (start > cx.offset && cx.charAt(start - 1) == '`')) return -1;
    int pos = start + 1;
    while (pos < cx.end && cx.charAt(pos) == '`') ++pos;
    const int size = pos - start;
    // An earlier search for this run length found no closer from a point at or before here, so a
    // search from here would fail too.
    if (auto known = cx.noCodeCloserFrom.constFind(size); known != cx.noCodeCloserFrom.cend() && *known <= start)
        return -1;
    for (int run = 0; pos < cx.end; ++pos) {
        if (cx.charAt(pos) != '`') {
            run = 0;
            continue;
        }
        // The closing run must have exactly the opening length. In "``a`b``" the single backtick
        // at 3 does not close; the run at 5-7 does, and the element covers 0-7.
        if (++run == size && cx.charAt(pos + 1) != '`')
            return cx.addElement(Element{kind::InlineCode, start, pos + 1,
                                         {Element{kind::CodeMark, start, start + size, {}},
                                          Element{kind::CodeMark, pos + 1 - size, pos + 1, {}}}});
    }
    cx.noCodeCloserFrom.insert(size, start);
    return -1;
}

int htmlTag(InlineContext &cx, int next, int start) {
    if (next != '<' || start == cx.end - 1) return -1;
    // Every form ends in ">"; without the closing text further on, the
    // patterns would scan to the end for each "<" of a long paste.
    if (cx.lastIndexOf(QStringLiteral(">")) <= start) return -1;
    const QStringView after = QStringView(cx.text).mid(start + 1 - cx.offset);
    // The closing text may not overlap the opening one, hence the 4, 2 and 9 characters of "<!--",
    // "<?" and "<![CDATA[".
    const bool noComment = after.startsWith(u"!--") && cx.lastIndexOf(QStringLiteral("-->")) < start + 4;
    const bool noProc = after.startsWith(u'?') && cx.lastIndexOf(QStringLiteral("?>")) < start + 2;
    const bool noData = after.startsWith(u"![CDATA[") && cx.lastIndexOf(QStringLiteral("]]>")) < start + 9;
    // The match includes the ">". For "<a@b>" it is 4 long, so close is 4, the URL is 1-4 and the
    // element 0-5.
    if (auto m = re(kAutolink).match(after); m.hasMatch()) {
        const int close = start + int(m.capturedLength());
        return cx.addElement(Element{kind::Autolink, start, close + 1,
                                     {Element{kind::LinkMark, start, start + 1, {}},
                                      Element{kind::URL, start + 1, close, {}},
                                      Element{kind::LinkMark, close, close + 1, {}}}});
    }
    const std::pair<int, int> others[] = {{kComment, kind::Comment}, {kProcInst, kind::ProcessingInstruction},
                                          {kHtmlTag, kind::HTMLTag}};
    for (auto [pattern, type] : others) {
        if ((pattern == kComment && noComment) || (pattern == kProcInst && noProc) || (pattern == kHtmlTag && noData))
            continue;
        if (auto m = re(pattern).match(after); m.hasMatch())
            return cx.addElement(Element{type, start, start + 1 + int(m.capturedLength()), {}});
    }
    return -1;
}

// Takes the whole run as one delimiter and decides from the characters on both sides whether it
// may open or close. For "_" the rule is stricter: in "a_b" the run touches words on both sides
// and can do neither, while "*" in the same place can do both.
int emphasis(InlineContext &cx, int next, int start) {
    if (next != '_' && next != '*') return -1;
    int pos = start + 1;
    while (cx.charAt(pos) == next) ++pos;
    const int before = start > cx.offset ? cx.charAt(start - 1) : -1;
    const int after = cx.charAt(pos);
    const bool pBefore = isPunctuation(before), pAfter = isPunctuation(after);
    const bool sBefore = isSpaceOrEdge(before), sAfter = isSpaceOrEdge(after);
    const bool leftFlanking = !sAfter && (!pAfter || sBefore || pBefore);
    const bool rightFlanking = !sBefore && (!pBefore || sAfter || pAfter);
    const bool canOpen = leftFlanking && (next == '*' || !rightFlanking || pBefore);
    const bool canClose = rightFlanking && (next == '*' || !leftFlanking || pAfter);
    return cx.addDelimiter(next == '_' ? &delim::emphasisUnderscore : &delim::emphasisAsterisk, start, pos, canOpen,
                           canClose);
}

// Needs a backslash or at least two spaces before the line break. In "a  " plus a line break the
// spaces are 1 and 2, the break is 3 and the element covers 1-4.
int hardBreak(InlineContext &cx, int next, int start) {
    if (next == '\\' && cx.charAt(start + 1) == '\n')
        return cx.addElement(Element{kind::HardBreak, start, start + 2, {}});
    if (next != ' ') return -1;
    int pos = start + 1;
    while (cx.charAt(pos) == ' ') ++pos;
    if (cx.charAt(pos) == '\n' && pos >= start + 2) return cx.addElement(Element{kind::HardBreak, start, pos + 1, {}});
    // The rest of this run cannot end in a break either.
    return cx.charAt(pos) == '\n' ? -1 : pos;
}

// Opens but does not close; the pairing is done by linkEnd.
int link(InlineContext &cx, int next, int start) {
    return next == '[' ? cx.addDelimiter(&delim::linkStart, start, start + 1, true, false) : -1;
}

int image(InlineContext &cx, int next, int start) {
    return next == '!' && cx.charAt(start + 1) == '['
               ? cx.addDelimiter(&delim::imageStart, start, start + 2, true, false)
               : -1;
}

// startPos is the position just after the "]". A destination in parentheses or a label in brackets
// extends the element; if neither parses, it ends at the "]". In "[a](b)" startPos is 3, the URL
// is 4-5 and endPos becomes 6.
Element finishLink(InlineContext &cx, std::vector<Element> content, int type, int start, int startPos) {
    const int next = cx.charAt(startPos);
    int endPos = startPos;
    content.insert(content.begin(), Element{kind::LinkMark, start, start + (type == kind::Image ? 2 : 1), {}});
    content.push_back(Element{kind::LinkMark, startPos - 1, startPos, {}});
    if (next == '(') {
        int pos = cx.skipSpace(startPos + 1);
        md::Parsed dest = md::parseURL(cx.text, pos - cx.offset, cx.offset), title;
        if (dest.element) {
            pos = cx.skipSpace(dest.element->to);
            // A title is looked for only if space separates it from the destination.
            if (pos != dest.element->to) {
                title = md::parseLinkTitle(cx.text, pos - cx.offset, cx.offset);
                if (title.element) pos = cx.skipSpace(title.element->to);
            }
        }
        // Checked even without a destination, so "[a]()" is a link too. If the ")" is missing,
        // none of the pieces read so far is added.
        if (cx.charAt(pos) == ')') {
            content.push_back(Element{kind::LinkMark, startPos, startPos + 1, {}});
            endPos = pos + 1;
            if (dest.element) content.push_back(*dest.element);
            if (title.element) content.push_back(*title.element);
            content.push_back(Element{kind::LinkMark, pos, endPos, {}});
        }
    } else if (next == '[') {
        md::Parsed label = md::parseLinkLabel(cx.text, startPos - cx.offset, cx.offset, false);
        if (label.element) {
            endPos = label.element->to;
            content.push_back(*label.element);
        }
    }
    return Element{type, start, endPos, std::move(content)};
}

int linkEnd(InlineContext &cx, int next, int start) {
    if (next != ']' || cx.linkOpeners.empty()) return -1;
    const size_t i = cx.linkOpeners.back();
    // A copy, because takeContent below removes the part it comes from.
    const InlineDelimiter opener = std::get<InlineDelimiter>(cx.parts[i]);
    const int after = cx.charAt(start + 1);
    // An opener that was switched off, or brackets with only space inside and no "(" or "[" after
    // them, become plain text. This is how "[ ]" stays as written.
    if (!opener.side || (cx.skipSpace(opener.to) == start && after != '(' && after != '[')) {
        cx.parts[i] = std::monostate{};
        cx.linkOpeners.pop_back();
        return -1;
    }
    const bool isLink = opener.type == &delim::linkStart;
    // Resolves emphasis inside the brackets and drops everything from the opener on, so a
    // delimiter left over inside cannot pair with one outside.
    std::vector<Element> content = cx.takeContent(i);
    int deepest = 0;
    for (const Element &e : content) deepest = std::max(deepest, elementDepth(e));
    if (deepest + 1 >= kMaxNesting) {
        // Too deep: the brackets stay text.
        for (Element &e : content) cx.parts.emplace_back(std::move(e));
        return -1;
    }
    Element made = finishLink(cx, std::move(content), isLink ? kind::Link : kind::Image, opener.from, start + 1);
    const int to = made.to;
    cx.parts.emplace_back(std::move(made));
    // A link may not contain another link, so link openers further out are switched off. Image
    // openers stay active, since an image may hold a link.
    if (isLink) {
        // Earlier openers were deactivated together, so the walk stops at the first inactive one.
        for (auto it = cx.linkOpeners.rbegin(); it != cx.linkOpeners.rend(); ++it) {
            auto &d = std::get<InlineDelimiter>(cx.parts[*it]);
            if (d.type != &delim::linkStart) continue;
            if (!d.side) break;
            d.side = 0;
        }
    }
    return to;
}

bool isEmphasisType(const DelimiterType *t) {
    return t == &delim::emphasisAsterisk || t == &delim::emphasisUnderscore;
}

} // namespace

bool isInlinePunctuation(int ch) { return isPunctuation(ch); }
bool isInlineSpaceOrEdge(int ch) { return isSpaceOrEdge(ch); }

// An opener that was switched off still counts here until its "]" takes it off the list.
bool InlineContext::hasOpenLink() const {
    for (auto it = linkOpeners.rbegin(); it != linkOpeners.rend(); ++it)
        if (auto *d = std::get_if<InlineDelimiter>(&parts[*it]);
            d && (d->type == &delim::linkStart || d->type == &delim::imageStart))
            return true;
    return false;
}

// Gives a copy fit for regular expressions, made on first use. Each lone surrogate is replaced by
// one character, so offsets are the same as in text.
const QString &InlineContext::regexText() const {
    if (!_regexText) {
        if (text.isValidUtf16()) {
            _regexText = text;
        } else {
            QString clean = text;
            for (qsizetype i = 0; i < clean.size(); ++i) {
                if (clean.at(i).isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate())
                    ++i;
                else if (clean.at(i).isSurrogate())
                    clean[i] = QChar::ReplacementCharacter;
            }
            _regexText = std::move(clean);
        }
    }
    return *_regexText;
}

int InlineContext::nextIndexOf(char16_t ch, int from) const {
    auto it = _next.find(ch);
    // An answer stays valid for every start between the earlier one and the place found: after a
    // search from 0 that hit 40, a query from 10 needs no search, one from 41 does.
    if (it != _next.end() && it->from <= from && from <= it->at) return it->at;
    const qsizetype i = text.indexOf(QChar(ch), std::max(0, from - offset));
    // No hit is reported as end, not as -1.
    const int at = i < 0 ? end : int(i) + offset;
    _next.insert(ch, {from, at});
    return at;
}

// With offset 100 and 20 characters the valid positions are 100 to 119, and end is 120.
InlineContext::InlineContext(const MarkdownParser &p, const QString &t, int off)
    : parser(p), text(t), offset(off), end(off + int(t.size())) {}

// Returns -1 outside the text on either side, which lets the parsers look one character ahead
// without a bounds check.
int InlineContext::charAt(int pos) const {
    return pos >= end || pos < offset ? -1 : text.at(pos - offset).unicode();
}

Element InlineContext::elt(const QString &name, int from, int to, std::vector<Element> children) const {
    return Element{parser.getNodeType(name), from, to, std::move(children)};
}

// Searches the text once per needle and keeps the result, a missing one included, so that many "<"
// cost one search.
int InlineContext::lastIndexOf(const QString &needle) {
    auto it = _lastIndex.find(needle);
    if (it == _lastIndex.end()) {
        const qsizetype at = text.lastIndexOf(needle);
        it = _lastIndex.insert(needle, at < 0 ? -1 : int(at) + offset);
    }
    return it.value();
}

int InlineContext::addElement(Element element) {
    const int to = element.to;
    parts.emplace_back(std::move(element));
    return to;
}

int InlineContext::addDelimiter(const DelimiterType *type, int from, int to, bool open, bool close) {
    // The index is taken before the part is added, so it points at that part. It stays valid
    // because resolveMarkers inserts only behind its starting index.
    if (type == &delim::linkStart || type == &delim::imageStart) linkOpeners.push_back(parts.size());
    parts.emplace_back(InlineDelimiter{type, from, to, (open ? delim::kOpen : 0) | (close ? delim::kClose : 0)});
    return to;
}

// Elements are resolved before the parts are cut off, and openers at or past i are dropped so that
// linkOpeners holds no index beyond the end.
std::vector<Element> InlineContext::takeContent(size_t i) {
    std::vector<Element> result = resolveMarkers(i);
    parts.resize(i);
    while (!linkOpeners.empty() && linkOpeners.back() >= i) linkOpeners.pop_back();
    return result;
}

std::vector<Element> InlineContext::resolveMarkers(size_t from) {
    // The lowest index worth searching for an opener, per kind of closer: below it
    // nothing could open for such a closer. Keeps long runs of unmatched
    // delimiters linear; the pairs found are the same as a full search.
    struct Bottom {
        const DelimiterType *type;
        bool canOpen;
        int sizeMod3;
        size_t index;
    };
    std::vector<Bottom> bottoms;
    auto bottomOf = [&](const DelimiterType *type, bool canOpen, int mod) -> size_t & {
        for (Bottom &b : bottoms)
            if (b.type == type && b.canOpen == canOpen && b.sizeMod3 == mod) return b.index;
        bottoms.push_back({type, canOpen, mod, from});
        return bottoms.back().index;
    };

    for (size_t i = from; i < parts.size(); ++i) {
        auto *closePtr = std::get_if<InlineDelimiter>(&parts[i]);
        if (!closePtr || closePtr->type->resolve.isEmpty() || !(closePtr->side & delim::kClose)) continue;
        // Copied because the insert further down may move the storage of parts.
        const InlineDelimiter close = *closePtr;
        const bool emp = isEmphasisType(close.type);
        const int closeSize = close.to - close.from;
        const bool closeCanOpen = close.side & delim::kOpen;
        size_t &bottom = bottomOf(close.type, closeCanOpen, emp ? closeSize % 3 : 0);

        std::optional<size_t> found;
        // Compares before it decrements, so j runs from i - 1 down to bottom and does not wrap
        // below zero.
        for (size_t j = i; j-- > bottom;) {
            auto *part = std::get_if<InlineDelimiter>(&parts[j]);
            if (!part || !(part->side & delim::kOpen) || part->type != close.type) continue;
            const int openSize = part->to - part->from;
            // If either side can both open and close, lengths that add up to a multiple of 3 do
            // not pair unless both are multiples themselves: 1 with 2 is passed over, 3 with 3 is
            // allowed.
            if (emp && (closeCanOpen || (part->side & delim::kClose)) && (openSize + closeSize) % 3 == 0 &&
                (openSize % 3 || closeSize % 3))
                continue;
            found = j;
            break;
        }
        if (!found) {
            bottom = i;
            continue;
        }
        const size_t j = *found;
        const InlineDelimiter open = std::get<InlineDelimiter>(parts[j]);

        int start, stop, type;
        if (emp) {
            // At most two characters are used per pairing. In "***a***" the runs are 0-3 and 4-7,
            // so the first pairing makes a StrongEmphasis 1-6; the leftovers 0-1 and 6-7 then form
            // an Emphasis 0-7.
            const int size = std::min({2, open.to - open.from, closeSize});
            start = open.to - size;
            stop = close.from + size;
            type = size == 1 ? kind::Emphasis : kind::StrongEmphasis;
        } else {
            start = open.from;
            stop = close.to;
            type = parser.getNodeType(close.type->resolve);
        }
        int deepest = 0;
        for (size_t k = j + 1; k < i; ++k)
            if (auto *e = std::get_if<Element>(&parts[k])) deepest = std::max(deepest, elementDepth(*e));
        if (deepest + 1 >= kMaxNesting) continue;  // too deep: these delimiters stay text

        std::vector<Element> content;
        if (!open.type->mark.isEmpty()) content.push_back(Element{parser.getNodeType(open.type->mark), start, open.to, {}});
        for (size_t k = j + 1; k < i; ++k) {
            if (auto *e = std::get_if<Element>(&parts[k])) content.push_back(std::move(*e));
            // Used parts are emptied and not erased, so indexes held elsewhere stay right.
            // Unpaired delimiters in between end up as text.
            parts[k] = std::monostate{};
        }
        if (!close.type->mark.isEmpty())
            content.push_back(Element{parser.getNodeType(close.type->mark), close.from, stop, {}});
        Element element{type, start, stop, std::move(content)};

        if (open.from != start) {
            parts[j] = InlineDelimiter{open.type, open.from, start, open.side};
            // The shorter opener may now suit closers that passed it over.
            for (Bottom &b : bottoms) b.index = std::min(b.index, j);
        } else {
            parts[j] = std::monostate{};
        }
        if (close.to != stop) {
            parts[i] = InlineDelimiter{close.type, stop, close.to, close.side};
            // The insert moves the shortened closer to i + 1, where the loop meets it next and can
            // pair it again.
            parts.insert(parts.begin() + std::ptrdiff_t(i), Part(std::move(element)));
        } else {
            parts[i] = std::move(element);
        }
    }

    // Only finished elements are returned; delimiters still in the list are plain text.
    std::vector<Element> result;
    for (size_t i = from; i < parts.size(); ++i)
        if (auto *e = std::get_if<Element>(&parts[i])) result.push_back(std::move(*e));
    return result;
}

std::vector<Element> MarkdownParser::parseInline(const QString &text, int offset) const {
    InlineContext cx(*this, text, offset);
    for (int pos = offset; pos < cx.end;) {
        const int next = cx.charAt(pos);
        int advanced = -1;
        // The list order is the priority: the first parser to return a value of 0 or more wins.
        // Emptied entries come from configure.
        for (const InlineParse &p : inlineParsers) {
            if (!p) continue;
            advanced = p(cx, next, pos);
            if (advanced >= 0) break;
        }
        // Moves on by at least one character whatever a parser returned, so the loop ends.
        pos = std::max(advanced, pos + 1);
    }
    return cx.resolveMarkers(0);
}

namespace blocks {

void installInlineDefaults(MarkdownParser &p) {
    // Names and parsers are parallel lists, which configure searches by name and changes by index.
    p.inlineParserNames = {"Escape", "Entity", "InlineCode", "HTMLTag", "Emphasis",
                           "HardBreak", "Link", "Image", "LinkEnd"};
    p.inlineParsers = {escape, entity, inlineCode, htmlTag, emphasis, hardBreak, link, image, linkEnd};
}

} // namespace blocks

} // namespace stelvane::notes::syntax
