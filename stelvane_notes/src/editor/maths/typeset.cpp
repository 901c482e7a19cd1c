/*
 * Lays out a parsed maths tree as boxes of positioned glyphs, rules and strokes, then paints such
 * a box. The typeset functions hand nodes to a Setter, whose atom method picks a routine by node
 * kind; these recurse through atom, and rows joins the results with spacing chosen by atom class.
 * A box has its origin at the left end of its baseline with y growing downwards, while height and
 * depth are measured up and down from that baseline. Sizes are worked out in em of the current
 * style, with most parameters coming from mathsFace(). Painting is a separate last step that needs
 * only the finished box.
 */
#include "stelvane_notes/src/editor/maths/typeset.h"

#include "stelvane_notes/src/editor/maths/maths_face.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stelvane::notes::maths {

// Moves the contents only, with positive dy going down. Width, height and depth stay as they were,
// so a caller that shifts vertically must also take dy off the height and add it to the depth, as
// largeOp and onAxis do.
void MathBox::shift(double dx, double dy) {
    for (auto &g : glyphs)
        g.at += QPointF(dx, dy);
    for (auto &r : rules)
        r.translate(dx, dy);
    for (auto &s : strokes)
        s.line.translate(dx, dy);
    if (rows)
        for (double &y : *rows)
            y += dy;
}

// Copies the other box's contents in at an offset and leaves this box's width, height and depth
// alone; the caller has to grow them, or later neighbours would overlap.
void MathBox::append(const MathBox &other, double dx, double dy) {
    for (auto g : other.glyphs) {
        g.at += QPointF(dx, dy);
        glyphs.push_back(std::move(g));
    }
    for (auto r : other.rules)
        rules.push_back(r.translated(dx, dy));
    for (auto s : other.strokes) {
        s.line.translate(dx, dy);
        strokes.push_back(std::move(s));
    }
    // The first appended box that has row baselines supplies them, and later ones are ignored.
    // This is how a fenced array keeps its rows: the delimiter appended before it has none.
    if (!rows && other.rows) {
        rows = other.rows;
        for (double &y : *rows)
            y += dy;
    }
}

QFont mathsFont(double size) {
    // Chosen on the first call and kept for the life of the process, so a font installed later is
    // not picked up.
    static const QString family = [] {
        if (!mathsFace().family.isEmpty())
            return mathsFace().family;
        for (const char *name : {"Latin Modern Math", "DejaVu Math TeX Gyre", "STIX Two Math"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QStringLiteral("serif");
    }();
    QFont f(family);
    // QFont takes whole pixel sizes above zero, so 10.4 becomes 10 here; paintMathBox makes up the
    // difference by scaling.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    return f;
}

namespace {

// Font parameters in em: the face's maths table where it has them (the axis,
// rules, fraction shifts, radicals), TeX's own for a 10 pt maths face for the
// scripts' shifts, which the table gives in another form.
constexpr double kXHeight = 0.431;
// A display's superscripts and a lone subscript: TeX's, which the table lacks.
constexpr double kSup1 = 0.413, kSub1 = 0.15;
// How far script baselines sit from the top and bottom edges of a base that is not a plain symbol.
// They count in em of the script's style, whereas the other script shifts count in em of the
// base's.
constexpr double kSupDrop = 0.386, kSubDrop = 0.05;
// The first is the padding on both sides of a fraction and the width of a blank delimiter; the
// second is the space left after scripts.
constexpr double kNullDelimiter = 0.12, kScriptSpace = 0.05;

enum class Style { display, text, script, scriptscript };
// The value none marks explicit spaces and the start of a row: it gets no automatic spacing and
// does not replace the class remembered from the atom before.
enum class Cls { ord, op, bin, rel, open, close, punct, inner, none };

// Scriptscript is the floor, so scripts nested deeper stop shrinking.
Style smaller(Style s) { return s == Style::display || s == Style::text ? Style::script : Style::scriptscript; }
// A display fraction's parts drop to text style, which has the same size; only a fraction inside a
// fraction starts to shrink.
Style fracStyle(Style s) {
    return s == Style::display ? Style::text : s == Style::text ? Style::script : Style::scriptscript;
}
// Relative to the base size, not to the enclosing style: a base of 20 px gives 14 px scripts and
// 10 px scriptscripts.
double sizeFactor(Style s) { return s == Style::script ? 0.7 : s == Style::scriptscript ? 0.5 : 1.0; }
// Small sizes set wider, as the small designs of a maths face are drawn.
double spreadOf(Style s) { return s == Style::script ? 1.14 : s == Style::scriptscript ? 1.33 : 1.0; }

// The defaults, an empty box of class ord, also stand in for the missing base of a script.
struct Atom {
    MathBox box;
    Cls cls = Cls::ord;
};

// Expects the text as parsed, before letterFor changes it. Letters, digits and unlisted signs are
// ordinary. As "!" counts as closing, the plus in "n! + 1" still has something on its left to bind
// and stays binary.
Cls classOf(const QString &t) {
    static const QSet<QString> rel{"=", "<", ">", "≤", "≥", "≠", "≈", "≡", "∼", "→", "←", "⇒", "⇐", "⟺",
                                   "∈", "∉", "⊂", "⊆", "∝", "↦", "∣", ":"};
    static const QSet<QString> bin{"+", "-", "−", "*", "×", "÷", "±", "∓", "⋅", "∪", "∩", "∘", "∖", "∧", "∨",
                                   "⋆", "∗", "∙"};
    static const QSet<QString> open{"(", "[", "{", "⟨"};
    static const QSet<QString> close{")", "]", "}", "⟩", "!"};
    static const QSet<QString> punct{",", ";"};
    static const QSet<QString> op{"∑", "∏", "∫", "∮"};
    if (rel.contains(t))
        return Cls::rel;
    if (bin.contains(t))
        return Cls::bin;
    if (open.contains(t))
        return Cls::open;
    if (close.contains(t))
        return Cls::close;
    if (punct.contains(t))
        return Cls::punct;
    if (op.contains(t))
        return Cls::op;
    return Cls::ord;
}

// Spacing between atoms in mu (1/18 em): TeX's table, with thin = 3, medium = 4, thick = 5.
int spaceBetween(Cls a, Cls b, Style s) {
    // Script styles drop the medium and thick spaces and the thin one after punctuation; the thin
    // space beside a large operator stays.
    const bool tight = s == Style::script || s == Style::scriptscript;
    auto med = [&] { return tight ? 0 : 4; };
    auto thick = [&] { return tight ? 0 : 5; };
    if (a == Cls::none || b == Cls::none)
        return 0;
    // The tests run in order of precedence: a binary sign on either side decides first, then a
    // relation, then an operator, then punctuation. Moving one changes the result for mixed pairs,
    // such as an operator followed by a relation.
    if (a == Cls::bin)
        return b == Cls::rel || b == Cls::close || b == Cls::punct ? 0 : med();
    if (b == Cls::bin)
        return a == Cls::rel || a == Cls::open || a == Cls::op || a == Cls::punct ? 0 : med();
    if (a == Cls::rel)
        return b == Cls::rel || b == Cls::punct ? 0 : thick();
    if (b == Cls::rel)
        return a == Cls::open || a == Cls::punct ? 0 : thick();
    if (a == Cls::op && (b == Cls::ord || b == Cls::op))
        return 3;
    if (b == Cls::op && (a == Cls::ord || a == Cls::close))
        return 3;
    if (a == Cls::punct)
        return tight ? 0 : 3;
    return 0;
}

// Letters by the maths alphabets of Unicode, where the face has them.
QString letterFor(const QString &t, const std::optional<QString> &font, bool textMode) {
    // Text mode and strings longer than one UTF-16 unit, such as operator names, pass through
    // unchanged.
    if (textMode || t.size() != 1)
        return t == u"-" && !textMode ? QStringLiteral("−") : t;
    const char16_t c = t[0].unicode();
    const bool upper = c >= u'A' && c <= u'Z', lower = c >= u'a' && c <= u'z';
    // Adds the letter's index to the first code point of an alphabet: bold "c" is 0x1D41A + 2 =
    // U+1D41C. Most results lie beyond U+FFFF and take two UTF-16 units, so they must not be
    // treated as a single QChar.
    auto from = [](char32_t base, int index) { return QString::fromUcs4(std::u32string(1, base + index).c_str()); };
    if (!font) {
        // Unicode leaves the slot for h in the italic alphabet unassigned; its italic h is the
        // Planck constant sign.
        if (c == u'h')
            return QStringLiteral("ℎ");
        if (upper)
            return from(0x1D434, c - u'A');
        if (lower)
            return from(0x1D44E, c - u'a');
        // Small Greek letters from alpha to omega, final sigma included, map one to one: U+03C9
        // gives U+1D714. Greek capitals are left as they are.
        if (c >= 0x03B1 && c <= 0x03C9)
            return from(0x1D6FC, c - 0x03B1);
        return t == u"-" ? QStringLiteral("−") : t;
    }
    // Covers Latin letters and digits only; anything else, Greek included, falls through to the
    // last line and keeps its own character.
    if (*font == u"mathbf" || *font == u"boldsymbol") {
        if (upper)
            return from(0x1D400, c - u'A');
        if (lower)
            return from(0x1D41A, c - u'a');
        if (c >= u'0' && c <= u'9')
            return from(0x1D7CE, c - u'0');
    }
    if (*font == u"mathbb") {
        // These capitals were already in Unicode's Letterlike Symbols block, so their slots in the
        // double-struck alphabet are unassigned. They must be looked up before the arithmetic
        // below.
        static const QHash<QChar, QString> held{{'C', "ℂ"}, {'H', "ℍ"}, {'N', "ℕ"}, {'P', "ℙ"},
                                                {'Q', "ℚ"}, {'R', "ℝ"}, {'Z', "ℤ"}};
        if (held.contains(QChar(c)))
            return held.value(QChar(c));
        if (upper)
            return from(0x1D538, c - u'A');
        if (lower)
            return from(0x1D552, c - u'a');
    }
    if (*font == u"mathcal" && upper) {
        // The same kind of gap in the script alphabet. Small letters never enter this branch and
        // stay plain.
        static const QHash<QChar, QString> held{{'B', "ℬ"}, {'E', "ℰ"}, {'F', "ℱ"}, {'H', "ℋ"},
                                                {'I', "ℐ"}, {'L', "ℒ"}, {'M', "ℳ"}, {'R', "ℛ"}};
        if (held.contains(QChar(c)))
            return held.value(QChar(c));
        return from(0x1D49C, c - u'A');
    }
    if (*font == u"mathfrak") {
        static const QHash<QChar, QString> held{{'C', "ℭ"}, {'H', "ℌ"}, {'I', "ℑ"}, {'R', "ℜ"}, {'Z', "ℨ"}};
        if (held.contains(QChar(c)))
            return held.value(QChar(c));
        if (upper)
            return from(0x1D504, c - u'A');
        if (lower)
            return from(0x1D51E, c - u'a');
    }
    if (*font == u"mathit") {
        if (upper)
            return from(0x1D434, c - u'A');
        if (lower)
            return c == u'h' ? QStringLiteral("ℎ") : from(0x1D44E, c - u'a');
    }
    if (*font == u"mathsf") {
        if (upper)
            return from(0x1D5A0, c - u'A');
        if (lower)
            return from(0x1D5BA, c - u'a');
    }
    if (*font == u"mathtt") {
        if (upper)
            return from(0x1D670, c - u'A');
        if (lower)
            return from(0x1D68A, c - u'a');
    }
    // Reached by fonts without an alphabet here, such as mathrm, and by characters their alphabet
    // does not cover. They stay upright, apart from the hyphen, which becomes a true minus.
    return t == u"-" ? QStringLiteral("−") : t;
}

// In em while cached, in pixels once measure has scaled them. Height and depth are never negative.
struct Metrics {
    double advance, height, depth;
};

Metrics measure(const QString &text, double size) {
    // Measured at a fixed 64 px and scaled, so sizes are not rounded to whole pixels.
    static QHash<QString, Metrics> cache;
    // The text alone serves as key because mathsFont keeps one family for the whole process. The
    // cache is a plain static without a lock, so layout has to stay on one thread.
    const auto it = cache.constFind(text);
    Metrics m;
    if (it != cache.cend()) {
        m = *it;
    } else {
        const QFontMetricsF fm(mathsFont(64));
        // The minus sign takes the plus sign's box, as in the classic maths faces.
        const QRectF tight = fm.tightBoundingRect(text == u"−" ? QStringLiteral("+") : text);
        // Above the baseline y is negative, hence the changed sign. With ink from -32 to 0 at 64
        // px, the height is 0.5 em and the depth 0, which at size 20 gives 10 px and 0. The clamps
        // cover glyphs lying wholly above or below the baseline.
        m = {fm.horizontalAdvance(text) / 64, std::max(0.0, -tight.top()) / 64, std::max(0.0, tight.bottom()) / 64};
        // When full, the cache keeps what it has, and further texts are measured afresh on each
        // call.
        if (cache.size() < 4096)
            cache.insert(text, m);
    }
    return {m.advance * size, m.height * size, m.depth * size};
}

// A glyph in a box; spread wider by a factor, drawn in the middle of its room.
MathBox glyphBox(const QString &text, double size, double spread = 1) {
    const Metrics m = measure(text, size);
    MathBox b;
    b.width = m.advance * spread;
    b.height = m.height;
    b.depth = m.depth;
    // Half the extra room goes on each side: an advance of 10 spread by 1.14 gives a width of 11.4
    // with the glyph at 0.7. The glyph itself is not widened.
    b.glyphs.push_back({QPointF(m.advance * (spread - 1) / 2, 0), text, size});
    return b;
}

// Has no height or depth. A negative width, as from a negative thin space, pulls the next atom
// back over the last.
MathBox hspace(double w) {
    MathBox b;
    b.width = w;
    return b;
}

// Holds the base size and the cramped flag for one layout. Styles are passed down as arguments;
// the flag is inherited by everything set inside a cramped part.
class Setter {
public:
    explicit Setter(double size) : _base(size) {}

    // Sets one group through rows. With afterOrd the row starts as if an ordinary atom stood
    // before it, so a leading "=" gets its thick space.
    MathBox row(const std::vector<MathNodeRef> &nodes, Style s, bool afterOrd = false) {
        std::vector<MathBox> one = rows({nodes}, s, afterOrd);
        return one.empty() ? MathBox{} : std::move(one.front());
    }

    // Rows set as one, cut into boxes after each group; the space after a cut stays with the box before it.
    std::vector<MathBox> rows(const std::vector<std::vector<MathNodeRef>> &groups, Style s, bool afterOrd = false) {
        // Every atom is built before any is placed, since the class of a binary sign depends on
        // both neighbours, even across a cut.
        std::vector<Atom> atoms;
        // For each group, the index just past its last atom; an empty group repeats the value
        // before it.
        std::vector<size_t> ends;
        for (const auto &g : groups) {
            for (const auto &n : g)
                atoms.push_back(atom(n, s));
            ends.push_back(atoms.size());
        }
        // A binary sign with nothing to bind counts as ordinary.
        for (size_t i = 0; i < atoms.size(); ++i) {
            // Runs left to right and sees classes already changed. In "a = -b" the relation before
            // the minus makes it a plain sign. In "a + -b" the plus stays binary, and the minus,
            // now following a binary sign, becomes ordinary.
            if (atoms[i].cls != Cls::bin)
                continue;
            const Cls before = i == 0 ? Cls::none : atoms[i - 1].cls;
            const Cls after = i + 1 < atoms.size() ? atoms[i + 1].cls : Cls::none;
            if (before == Cls::none || before == Cls::bin || before == Cls::op || before == Cls::rel ||
                before == Cls::open || before == Cls::punct || after == Cls::rel || after == Cls::close ||
                after == Cls::punct || after == Cls::none)
                atoms[i].cls = Cls::ord;
        }
        std::vector<MathBox> boxes(groups.size());
        // One mu is an eighteenth of the style's em: at 18 px the thick space around a relation is
        // 5 px.
        const double mu = em(s) / 18;
        Cls last = afterOrd ? Cls::ord : Cls::none;
        size_t g = 0;
        for (size_t i = 0; i < atoms.size(); ++i) {
            // Steps over finished and empty groups; an empty group keeps its empty box, so boxes
            // and groups still match by index. An atom is left to place here, so g stays within
            // the groups.
            while (g < ends.size() && i >= ends[g])
                ++g;
            const Atom &a = atoms[i];
            const double space = spaceBetween(last, a.cls, s) * mu;
            // The first atom of a later group. Giving its space to the earlier box lets a line
            // broken here begin flush, while the boxes put side by side are as wide as the uncut
            // row.
            if (g > 0 && i == ends[g - 1])
                boxes[g - 1].width += space; // at a cut
            else
                boxes[g].width += space;
            MathBox &out = boxes[g];
            out.append(a.box, out.width, 0);
            out.width += a.box.width;
            out.height = std::max(out.height, a.box.height);
            out.depth = std::max(out.depth, a.box.depth);
            // An explicit space leaves the remembered class alone, so in "a \quad =" the thick
            // space before the relation is added to the quad.
            if (a.cls != Cls::none)
                last = a.cls;
        }
        return boxes;
    }

    // Sets one node and gives the class its neighbours space it by. The node and its children must
    // not be null; only typeset checks its root. A group comes back as ordinary, so a relation in
    // braces loses its spacing.
    Atom atom(const MathNodeRef &n, Style s) {
        using K = MathNode::Kind;
        switch (n->kind) {
        case K::row:
            return {row(n->children, s), Cls::ord};
        case K::style: {
            // Matches "operator limits" as well; scripts later tells the two apart to decide where
            // the scripts go.
            if (n->text.startsWith(u"operator"))
                return {row(n->children, s), Cls::op};
            const Style inner = n->text == u"displaystyle" ? Style::display
                                : n->text == u"textstyle"  ? Style::text
                                                           : Style::script;
            return {row(n->children, inner), Cls::ord};
        }
        case K::symbol: {
            const QString text = letterFor(n->text, n->font, n->textMode);
            // Tested on the parsed text, as classOf knows nothing of the maths alphabets. Large
            // operators skip the spread that small styles give to other symbols.
            if (!n->textMode && classOf(n->text) == Cls::op)
                return {largeOp(text, s), Cls::op};
            // Comes down to two cases: text mode is always ordinary, and maths goes by classOf
            // with or without an explicit font. A comma inside \text thus adds no thin space.
            const Cls c = n->textMode || n->font ? (n->font && !n->textMode ? classOf(n->text) : Cls::ord)
                                                 : classOf(n->text);
            if (n->textMode && n->text == u" ")
                return {hspace(em(s) / 3), Cls::ord};
            return {glyphBox(text, em(s), spreadOf(s)), c};
        }
        case K::space: {
            // Widths in mu, so a quad of 18 is one em of the current style. An unknown name falls
            // back to 6.
            static const QHash<QString, double> mus{{"thin", 3}, {"medium", 4}, {"thick", 5}, {"negthin", -3},
                                                    {"space", 6}, {"quad", 18},  {"qquad", 36}};
            return {hspace(mus.value(n->text, 6) * em(s) / 18), Cls::none};
        }
        case K::supsub:
            return scripts(n, s);
        case K::frac:
            return {fraction(n, s), Cls::inner};
        case K::sqrt:
            return {radical(n, s), Cls::ord};
        case K::accent:
            return {accent(n, s), Cls::ord};
        case K::delimited:
            return {delimited(n, s), Cls::inner};
        case K::array:
            return {array(n, s), Cls::ord};
        }
        return {};
    }

private:
    double em(Style s) const { return _base * sizeFactor(s); }

    // The sizes a radical sign or a delimiter comes in, in em of the text:
    // the face's own in this style and in each larger one, then the big ones.
    std::vector<double> sizesFrom(Style s) const {
        // Ascending, since delimiter takes the first that fits. Script style gives 0.7 and 1.0,
        // then the four big sizes; the small tolerance keeps the style's own factor in the list.
        std::vector<double> out;
        for (const double f : {0.5, 0.7, 1.0})
            if (f >= sizeFactor(s) - 1e-9)
                out.push_back(f);
        for (const double big : {1.2, 1.8, 2.4, 3.0})
            out.push_back(big);
        return out;
    }

    // The radical sign's sizes in em of the text with their advances: the
    // face's smallest in this style and each larger one, then its big ones.
    std::vector<std::pair<double, double>> surdSizes(Style s) const {
        // The first sign is scaled for each style from this one up; the others come at one size
        // only. An empty list makes radical draw the sign exactly as tall as needed.
        const auto &surd = mathsFace().surd;
        std::vector<std::pair<double, double>> out;
        if (surd.empty())
            return out;
        for (const double f : {0.5, 0.7, 1.0})
            if (f >= sizeFactor(s) - 1e-9)
                out.push_back({surd.front().total * f, surd.front().advance * f});
        for (size_t i = 1; i < surd.size(); ++i)
            out.push_back({surd[i].total, surd[i].advance});
        return out;
    }

    // Denominators, radicands, subscripts and accented bases are set cramped:
    // superscripts in them sit lower.
    MathBox crampedAtom(const MathNodeRef &n, Style s) {
        // The old value is put back rather than cleared, so leaving a radicand inside a
        // denominator does not end the denominator's own cramping.
        const bool was = _cramped;
        _cramped = true;
        MathBox b = atom(n, s).box;
        _cramped = was;
        return b;
    }

    MathBox largeOp(const QString &text, Style s) {
        const MathsFace &face = mathsFace();
        // A display integral is the face's own display sign.
        const bool bigIntegral = text == u"∫" && s == Style::display && face.integralDisplay.glyph != 0;
        // Applies in display style only: at 20 px a sum is drawn at 28 and a contour integral at
        // 40.
        const double grown = text == u"∮" ? 2.0 : 1.4; // without a display sign of its own
        const double size = em(s) * (s == Style::display && !bigIntegral ? grown : 1.0);
        MathBox b = glyphBox(text, size);
        if (bigIntegral) {
            const MathsFace::Sign &d = face.integralDisplay;
            // The display sign is another glyph than the one measured by text, so its own metrics
            // and glyph index replace those set by glyphBox.
            b.width = d.advance * size;
            b.height = d.ascent * size;
            b.depth = d.descent * size;
            b.glyphs.back().glyph = d.glyph;
        }
        // Centred on the axis.
        const double shift = (b.height - b.depth) / 2 - mathsFace().axis * em(s);
        // Moves the box's middle onto the axis. With height 14, depth 2 and the axis at 5, the
        // middle is at 6, so the box goes down by 1 and becomes 13 and 3, whose middle is 5.
        b.shift(0, shift);
        b.height -= shift;
        b.depth += shift;
        return b;
    }

    Atom scripts(const MathNodeRef &n, Style s) {
        Atom base = n->base ? atom(n->base, s) : Atom{};
        const Style ss = smaller(s);
        const double e = em(s);
        // Only display operators take limits: single signs other than integrals, and styles named
        // "operator limits". The rest, "operator" styles included, get scripts at the side.
        const bool limits = s == Style::display && base.cls == Cls::op && n->base &&
                            ((n->base->kind == MathNode::Kind::symbol && n->base->text != u"∫" && n->base->text != u"∮") ||
                             (n->base->kind == MathNode::Kind::style && n->base->text == u"operator limits"));
        MathBox out = base.box;
        if (limits) {
            // Limits above and below, centred.
            MathBox sup = n->sup ? atom(n->sup, ss).box : MathBox{};
            MathBox sub = n->sub ? crampedAtom(n->sub, ss) : MathBox{};
            const double w = std::max({base.box.width, sup.width, sub.width});
            MathBox r;
            r.width = w;
            r.append(base.box, (w - base.box.width) / 2, 0);
            r.height = base.box.height;
            r.depth = base.box.depth;
            if (n->sup) {
                // Baseline of the upper limit, negative as it lies above. With e = 20, a base 15
                // high and a limit 8 high and 1 deep, it is -(15 + 2.22 + 1) = -18.22; the next
                // height adds 8 and a margin of 2, giving 28.22.
                const double y = -(base.box.height + 0.111 * e + sup.depth);
                r.append(sup, (w - sup.width) / 2, y);
                r.height = -y + sup.height + 0.1 * e;
            }
            if (n->sub) {
                // The mirror image below: the limit's top clears the base's depth by 0.167 em,
                // with the same outer margin.
                const double y = base.box.depth + 0.167 * e + sub.height;
                r.append(sub, (w - sub.width) / 2, y);
                r.depth = y + sub.depth + 0.1 * e;
            }
            return {r, Cls::op};
        }
        // Beside a plain symbol the shifts start from zero and the minimums below decide. Beside a
        // taller base or an operator they start from its edges, so scripts follow its corners.
        const bool simple = !n->base || (n->base->kind == MathNode::Kind::symbol && base.cls != Cls::op);
        const double se = em(ss);
        double u = simple ? 0 : base.box.height - kSupDrop * se;
        double v = simple ? 0 : base.box.depth + kSubDrop * se;
        MathBox sup, sub;
        if (n->sup) {
            sup = atom(n->sup, ss).box;
            const double least = _cramped                ? mathsFace().superscriptCramped
                                 : s == Style::display ? kSup1
                                                       : mathsFace().superscript;
            // The largest of three: the start from the base's edge, the style's minimum, and the
            // shift that keeps the superscript's foot a quarter of an x-height above the baseline.
            u = std::max({u, least * e, sup.depth + kXHeight * e / 4});
        }
        if (n->sub) {
            sub = crampedAtom(n->sub, ss);
            // A lone subscript goes down until its top is at most 0.8 x-height above the baseline.
            // With a superscript too, a fixed minimum applies and the gap check below does the
            // rest.
            v = std::max(v, n->sup ? mathsFace().subscript * e : std::max(kSub1 * e, sub.height - 0.8 * kXHeight * e));
        }
        if (n->sup && n->sub) {
            const double gap = (u - sup.depth) - (sub.height - v);
            // Scripts must stand four rule thicknesses apart. With e = 10 and a 0.04 em rule that
            // is 1.6: a superscript foot at 3 and a subscript top at 2.4 leave 0.6, so the
            // subscript drops by 1. If the superscript's foot is then under 0.8 x-height (3.448),
            // both rise by the missing 0.448, which keeps the gap.
            if (gap < 4 * mathsFace().fractionRule * e) {
                v += 4 * mathsFace().fractionRule * e - gap;
                const double lift = 0.8 * kXHeight * e - (u - sup.depth);
                if (lift > 0) {
                    u += lift;
                    v -= lift;
                }
            }
        }
        const double x = base.box.width;
        // An integral's slant: its subscript tucks in under it by its italic correction.
        const bool slanted = n->base && n->base->kind == MathNode::Kind::symbol && !n->base->textMode &&
                             (n->base->text == u"∫" || n->base->text == u"∮");
        // Has to match the test in largeOp, so that the correction belongs to the sign really
        // drawn.
        const bool bigIntegral = slanted && n->base->text == u"∫" && s == Style::display && mathsFace().integralDisplay.glyph != 0;
        const double italic = slanted ? (bigIntegral ? mathsFace().integralDisplay.italic : mathsFace().integral.italic) * e : 0;
        double w = x;
        if (n->sup) {
            out.append(sup, x, -u);
            out.height = std::max(out.height, u + sup.height);
            w = std::max(w, x + sup.width);
        }
        if (n->sub) {
            // Only the subscript moves left, as the superscript starts at the base's full width;
            // it stops at the box's left edge.
            const double at = std::max(0.0, x - italic);
            out.append(sub, at, v);
            out.depth = std::max(out.depth, v + sub.depth);
            w = std::max(w, at + sub.width);
        }
        out.width = w + kScriptSpace * e;
        // Scripts leave the base's class as it was, so a relation with something over its shoulder
        // still spaces as a relation. A scripted space counts as ordinary.
        return {out, base.cls == Cls::none ? Cls::ord : base.cls};
    }

    MathBox fraction(const MathNodeRef &n, Style s) {
        // The forced style also sets the size, so a dfrac inside a script comes out at full size.
        // Other names take the surrounding style.
        const Style outer = n->text == u"dfrac" ? Style::display : n->text == u"tfrac" ? Style::text : s;
        const Style inner = fracStyle(outer);
        const double e = em(outer);
        const bool rule = n->text != u"binom";
        MathBox num = atom(n->sup, inner).box, den = crampedAtom(n->sub, inner);
        const double theta = rule ? mathsFace().fractionRule * e : 0;
        const bool big = outer == Style::display;
        double u = (big ? mathsFace().numeratorDisplay : mathsFace().numerator) * e, v = (big ? mathsFace().denominatorDisplay : mathsFace().denominator) * e;
        // The least clearance: from each part to the rule, or, without a rule, between the two
        // parts.
        const double phi = rule ? (big ? 3 : 1) * theta : (big ? 7 : 3) * mathsFace().fractionRule * e;
        const double axis = mathsFace().axis * e;
        if (rule) {
            // Keeps the numerator's foot phi above the rule's top edge, and the next line the
            // denominator's top phi below its bottom edge. In display style with e = 10, the axis
            // at 2.5, a rule of 0.4 and a numerator 2 deep, u is at least 2.5 + 0.2 + 1.2 + 2 =
            // 5.9.
            u = std::max(u, axis + theta / 2 + phi + num.depth);
            v = std::max(v, den.height + phi - axis + theta / 2);
        } else {
            const double clear = (u - num.depth) - (den.height - v);
            if (clear < phi) {
                // With no rule to keep clear of, the two parts share the shortfall equally.
                u += (phi - clear) / 2;
                v += (phi - clear) / 2;
            }
        }
        const double pad = kNullDelimiter * e;
        const double w = std::max(num.width, den.width);
        MathBox b;
        b.width = w + 2 * pad;
        b.append(num, pad + (w - num.width) / 2, -u);
        b.append(den, pad + (w - den.width) / 2, v);
        b.height = u + num.height;
        b.depth = v + den.depth;
        // Centred on the axis and as wide as the wider part, without the side padding.
        if (rule)
            b.rules.push_back(QRectF(pad, -axis - theta / 2, w, theta));
        if (!rule) {
            MathBox withParens;
            // The calls below pass no height or depth, so this minimum sets the size of the
            // parentheses, not the contents.
            const double least = (outer == Style::display ? 2.39 : 1.01) * e;
            const MathBox l = delimiter(QStringLiteral("("), 0, 0, outer, least);
            const MathBox r = delimiter(QStringLiteral(")"), 0, 0, outer, least);
            withParens.append(l, 0, 0);
            withParens.append(b, l.width, 0);
            withParens.append(r, l.width + b.width, 0);
            withParens.width = l.width + b.width + r.width;
            withParens.height = std::max({l.height, b.height, r.height});
            withParens.depth = std::max({l.depth, b.depth, r.depth});
            return withParens;
        }
        return b;
    }

    // The sign comes in the face's sizes (total height in em, the smallest
    // narrower), the body's clearance grows by half of what a size has to
    // spare, and a rule's thickness stands above the rule.
    MathBox radical(const MathNodeRef &n, Style s) {
        const double e = em(s);
        const MathBox body = crampedAtom(n->base, s);
        const MathsFace &face = mathsFace();
        const double theta = face.radicalRule * e;
        double clearance = (s == Style::display ? face.radicalDisplayGap : face.radicalGap) * e;
        const double needed = body.height + body.depth + clearance + theta;
        // Used when no size of the face is tall enough: a sign exactly as tall as needed and one
        // em wide.
        double total = needed, signW = 1.0 * e;
        // A sign short of the body by under 2 % of an em still serves (the face's
        // letters stand a little taller than their classic metrics).
        for (const auto &[size, advance] : surdSizes(s)) {
            // The sizes are in em of the base text, so they are multiplied by the base size and
            // not by this style's em.
            if (size * _base >= needed - 0.02 * e) {
                total = size * _base;
                signW = advance * _base;
                break;
            }
        }
        // Splits the spare height between the space over the body and the sign's foot. If 20 is
        // needed and the sign is 24 tall, the clearance grows by 2 and the foot ends 2 below the
        // body's depth. A sign accepted just under the need makes this slightly negative.
        clearance += (total - needed) / 2;
        const double top = body.height + clearance + theta; // the rule's top above the baseline
        const double above = face.radicalAscender * e;
        const double bottom = total - top;                  // the sign's foot below it
        MathBox sign;
        const double w = std::max(theta, 0.06 * e);
        QPolygonF stroke;
        const double reach = top + bottom;
        // The sign is drawn as a line and not as a glyph, so it fits any total height. Its last
        // point is at the middle of the rule's left end, so the two join without a step.
        stroke << QPointF(0.08 * signW, -top + 0.55 * reach) << QPointF(0.25 * signW, -top + 0.5 * reach)
               << QPointF(0.5 * signW, bottom - w / 2) << QPointF(signW, -top + theta / 2);
        sign.strokes.push_back({stroke, w});
        sign.rules.push_back(QRectF(signW, -top, body.width, theta));
        sign.append(body, signW, 0);
        sign.width = signW + body.width;
        sign.height = top + above;
        sign.depth = std::max(bottom, body.depth);
        if (!n->sup)
            return sign;
        // An index: kerned in, raised by a share of the sign's height less its depth, the sign kerned back.
        const MathBox idx = atom(n->sup, Style::scriptscript).box;
        const double raise = face.radicalRaise * (sign.height - sign.depth);
        const double before = face.radicalKernBefore * e, after = face.radicalKernAfter * e;
        MathBox b;
        b.append(idx, before, -raise);
        // Kept at zero or more, so a narrow index with a strong negative kern cannot push the sign
        // out of the box on the left.
        const double x = std::max(0.0, before + idx.width + after);
        b.append(sign, x, 0);
        b.width = x + sign.width;
        b.height = std::max(sign.height, raise + idx.height);
        b.depth = std::max(sign.depth, idx.depth - raise);
        return b;
    }

    MathBox accent(const MathNodeRef &n, Style s) {
        const double e = em(s);
        MathBox body = crampedAtom(n->base, s);
        const QString &k = n->text;
        MathBox b = body;
        if (k == u"overline" || k == u"bar") {
            // The rule's lower edge, three rule thicknesses above the body; a body lower than an
            // x-height is treated as that high. The height then covers the rule and as much again
            // of space above it.
            const double y = -(std::max(body.height, kXHeight * e) + 3 * mathsFace().fractionRule * e);
            b.rules.push_back(QRectF(0, y - mathsFace().fractionRule * e, body.width, mathsFace().fractionRule * e));
            b.height = -y + 2 * mathsFace().fractionRule * e;
            return b;
        }
        // Hangs from the body's depth with the same gap, and leaves the height alone.
        if (k == u"underline") {
            const double y = body.depth + 3 * mathsFace().fractionRule * e;
            b.rules.push_back(QRectF(0, y, body.width, mathsFace().fractionRule * e));
            b.depth = y + 2 * mathsFace().fractionRule * e;
            return b;
        }
        // The wide forms use the same mark unstretched, and an unknown name gets the circumflex.
        static const QHash<QString, QString> marks{{"hat", "ˆ"},   {"widehat", "ˆ"}, {"tilde", "˜"}, {"widetilde", "˜"},
                                                   {"vec", "→"},   {"dot", "˙"},     {"ddot", "¨"},  {"acute", "´"},
                                                   {"grave", "`"}, {"breve", "˘"},   {"check", "ˇ"}};
        const double markSize = k == u"vec" ? e * 0.7 : e;
        MathBox mark = glyphBox(marks.value(k, QStringLiteral("ˆ")), markSize);
        // Marks are drawn in the font at a height that suits an x-high letter, so only the excess
        // is added: a body 0.7 em high lifts its mark by 0.269 em. The vector arrow is an ordinary
        // symbol and needs a further lift.
        const double lift = std::max(body.height, kXHeight * e) - kXHeight * e;
        const double y = -lift - (k == u"vec" ? kXHeight * e * 0.95 : 0);
        // A single symbol usually leans to the right, so its mark is moved a little that way to
        // sit over its top.
        const double slant = body.glyphs.size() == 1 && n->base->kind == MathNode::Kind::symbol ? 0.08 * e : 0;
        b.append(mark, (body.width - mark.width) / 2 + slant, y);
        // The width stays the body's: a mark wider than its letter sticks out instead of pushing
        // the neighbours away.
        b.height = std::max(body.height, -y + mark.height);
        return b;
    }

    // A delimiter grown to cover a height and depth around the axis.
    // A delimiter in the face's sizes (total height in em), then as tall as
    // asked; centred on the axis. Taller sizes widen less than they grow.
    MathBox delimiter(const QString &d, double height, double depth, Style s, double atLeast = 0) {
        const double e = em(s);
        if (d.isEmpty() || d == u".")
            return hspace(kNullDelimiter * e);
        const double axis = mathsFace().axis * e;
        // The farther of the two edges as seen from the axis, since a delimiter reaches equally
        // far both ways.
        const double half = std::max(height - axis, depth + axis);
        // With height 12, depth 4, the axis at 2.5 and e = 10, half is 9.5 and the need is the
        // larger of 17.1 and 14. Past about five em of content, the fixed shortfall of half an em
        // gives the larger value.
        const double need = std::max({2 * half * 0.901, 2 * half - 0.5 * e, atLeast}); // TeX's factor and shortfall
        const QList<uint> code = d.toUcs4();
        const auto own = code.size() == 1 ? mathsFace().delimiters.constFind(code.front()) : mathsFace().delimiters.cend();
        if (own != mathsFace().delimiters.cend())
            return onAxis(faceDelimiter(d, *own, need, e), axis);
        // Without sizes of the face's own: the glyph drawn taller.
        const Metrics m = measure(d, 1.0);
        const double natural = (m.height + m.depth) * e;
        double total = natural;
        if (need > natural) {
            total = need;
            for (const double size : sizesFrom(s))
                if (size * _base * natural / e >= need || (size > 1 && size * _base >= need)) {
                    // Sizes up to 1 scale the plain glyph, while larger ones are total heights
                    // themselves. If none fits, the total stays exactly what is needed.
                    total = size > 1 ? size * _base : size * _base * natural / e;
                    break;
                }
        }
        const double grow = natural > 0 ? total / natural : 1;
        // Parentheses widen most as they grow, braces and angles less, bars not at all.
        static const QHash<QString, double> widen{{"(", 0.7}, {")", 0.7}, {"[", 0.9}, {"]", 0.9},
                                                  {"|", 0.0}, {"‖", 0.0}, {"∣", 0.0}};
        // Splits the growth between font size and vertical stretch. A parenthesis grown twofold is
        // set at 2^0.7 = 1.62 times the size and stretched by a further 1.23; a bar keeps its size
        // and takes all the growth as stretch.
        const double across = std::pow(grow, widen.value(d, 0.45));
        MathBox b = glyphBox(d, e * across);
        b.glyphs.back().stretch = grow / across;
        // The stretch is applied only when painting, so the box's height and depth must be scaled
        // here to match.
        b.height *= grow / across;
        b.depth *= grow / across;
        return onAxis(std::move(b), axis);
    }

    // Afterwards height less depth is twice the axis, whatever the box was before.
    static MathBox onAxis(MathBox b, double axis) {
        const double shift = (b.height - b.depth) / 2 - axis;
        b.shift(0, shift);
        b.height -= shift;
        b.depth += shift;
        return b;
    }

    // The face's first size at least as tall as need; past the largest, its
    // parts built up to need, or the largest when it has none.
    static MathBox faceDelimiter(const QString &d, const MathsFace::Stretchy &st, double need, double e) {
        for (const MathsFace::Variant &v : st.sizes) {
            // A size that is too small is passed over unless it is the last and there are no parts
            // to build from. Sizes must therefore be listed from small to large.
            if (v.total * e < need && (&v != &st.sizes.back() || !st.parts.empty()))
                continue;
            MathBox b;
            b.width = v.advance * e;
            b.height = v.ascent * e;
            b.depth = v.descent * e;
            // The text goes along with the glyph index because paintMathBox draws it when the
            // face's glyph cannot be used.
            b.glyphs.push_back({QPointF(0, 0), d, e, 1, v.glyph});
            return b;
        }
        return assembled(d, st.parts, need, e);
    }

    // Parts stacked bottom first, extenders repeated until the stack with the
    // least overlap reaches need; the overlaps then grow, within the
    // connectors, so the stack is as near need as they allow.
    static MathBox assembled(const QString &d, const std::vector<MathsFace::Part> &parts, double need, double e) {
        const double least = mathsFace().minConnectorOverlap;
        double fixed = 0, extending = 0;
        int fixedCount = 0, extenders = 0;
        for (const MathsFace::Part &p : parts) {
            if (p.extender) {
                extending += p.full;
                ++extenders;
            } else {
                fixed += p.full;
                ++fixedCount;
            }
        }
        int repeat = 0;
        // The height in em with r rounds of extenders, less one overlap per joint. With fixed
        // parts of 1 and 1, one extender of 0.5 and an overlap of 0.1, three rounds give 2 + 1.5 -
        // 4 × 0.1 = 3.1.
        const auto reach = [&](int r) { return fixed + r * extending - (fixedCount + r * extenders - 1) * least; };
        // The limit ends the loop when an extender adds nothing beyond its overlaps, and without
        // extenders the loop does not run.
        while (extenders > 0 && reach(repeat) * e < need && repeat < 1000)
            ++repeat;
        std::vector<const MathsFace::Part *> stack;
        for (const MathsFace::Part &p : parts)
            for (int k = 0; k < (p.extender ? repeat : 1); ++k)
                stack.push_back(&p);
        double overlap = least, total = 0, allowed = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < stack.size(); ++i) {
            total += stack[i]->full;
            // A joint can overlap no further than the shorter of the two connectors that meet
            // there.
            if (i + 1 < stack.size())
                allowed = std::min({allowed, stack[i]->end, stack[i + 1]->start});
        }
        // Spreads the surplus over the joints. In the example above, a need of 3 em gives (3.5 -
        // 3) / 4 = 0.125 each, if the connectors allow it. The inner max keeps the upper bound
        // from falling under the lower, which std::clamp does not permit.
        if (stack.size() > 1)
            overlap = std::clamp((total - need / e) / double(stack.size() - 1), least, std::max(least, allowed));
        MathBox b;
        double y = 0, width = 0;
        for (size_t i = 0; i < stack.size(); ++i) {
            // The stack climbs from the baseline and has no depth; delimiter centres it on the
            // axis afterwards.
            b.glyphs.push_back({QPointF(0, -y * e), d, e, 1, stack[i]->glyph});
            width = std::max(width, stack[i]->advance);
            y += stack[i]->full - (i + 1 < stack.size() ? overlap : 0);
        }
        b.width = width * e;
        b.height = y * e;
        return b;
    }

    MathBox delimited(const MathNodeRef &n, Style s) {
        // The node's text holds both delimiters, split at the first space. The body is set before
        // them because its height and depth decide their size.
        const QString open = n->text.section(u' ', 0, 0), close = n->text.section(u' ', 1);
        MathBox body = row(n->children, s);
        const MathBox l = delimiter(open, body.height, body.depth, s);
        const MathBox r = delimiter(close, body.height, body.depth, s);
        MathBox b;
        b.append(l, 0, 0);
        b.append(body, l.width, 0);
        b.append(r, l.width + body.width, 0);
        b.width = l.width + body.width + r.width;
        b.height = std::max({l.height, body.height, r.height});
        b.depth = std::max({l.depth, body.depth, r.depth});
        return b;
    }

    MathBox array(const MathNodeRef &n, Style s) {
        const QString &env = n->environment;
        const bool alignLike = env.startsWith(u"align") || env == u"split";
        const bool displayCells = alignLike || env.startsWith(u"gather") || env.startsWith(u"equation") ||
                                  env.startsWith(u"multline") || env == u"split";
        // Cells do not take over the surrounding style: display for aligned and equation-like
        // environments, script for smallmatrix, text for the rest.
        const Style cellStyle = displayCells ? Style::display : env == u"smallmatrix" ? Style::script : Style::text;
        const double e = em(s);
        // At least one column, as the count is used as a divisor below.
        const int cols = std::max(1, n->columns), rowsN = n->rows;
        std::vector<MathBox> cells;
        // Cells come row by row; missing ones at the end become empty boxes, so the grid is always
        // full. In the aligned environments every second column is set as if after an ordinary
        // atom, which gives a leading "=" its space.
        for (int i = 0; i < rowsN * cols; ++i)
            cells.push_back(i < int(n->children.size())
                                ? row(n->children[i]->children, cellStyle, alignLike && i % cols % 2 == 1)
                                : MathBox{});
        const double stretch = env == u"cases" ? 1.2 : 1.0; // cases rows stand apart a fifth more
        // The least row size is a 1.2 em line split 0.7 to 0.3 about the baseline, so rows of
        // small cells stay evenly spaced: 8.4 and 3.6 at e = 10. Taller cells enlarge their own
        // row only.
        std::vector<double> colW(cols, 0), rowH(rowsN, 0.7 * 1.2 * stretch * e), rowD(rowsN, 0.3 * 1.2 * stretch * e);
        for (int r = 0; r < rowsN; ++r)
            for (int c = 0; c < cols; ++c) {
                const MathBox &b = cells[r * cols + c];
                colW[c] = std::max(colW[c], b.width);
                rowH[r] = std::max(rowH[r], b.height);
                rowD[r] = std::max(rowD[r], b.depth);
            }
        const double jot = displayCells ? 0.25 * e : 0;
        const double colGap = alignLike ? 0 : env == u"cases" ? e : env == u"smallmatrix" ? 0.28 * e : e;
        const double pairGap = 2 * e;
        MathBox b;
        std::vector<double> baselines;
        double y = 0;
        for (int r = 0; r < rowsN; ++r) {
            // Here y runs down from the array's top edge; adding the row's height first lands on
            // its baseline.
            y += rowH[r];
            baselines.push_back(y);
            double x = 0;
            for (int c = 0; c < cols; ++c) {
                const MathBox &cell = cells[r * cols + c];
                double cx = x + (colW[c] - cell.width) / 2;
                if (alignLike)
                    cx = c % 2 == 0 ? x + colW[c] - cell.width : x;
                else if (env == u"cases" || (env.startsWith(u"gather") && false))
                    cx = x;
                b.append(cell, cx, y);
                x += colW[c];
                if (c + 1 < cols)
                    x += alignLike ? (c % 2 == 1 ? pairGap : 0) : colGap;
            }
            b.width = std::max(b.width, x);
            y += rowD[r] + (r + 1 < rowsN ? jot : 0);
        }
        // Centred on the axis.
        const double total = y;
        const double shift = -(total / 2) - mathsFace().axis * e;
        // Puts the middle on the axis: a total of 30 with the axis at 2.5 shifts by -17.5, giving
        // a height of 17.5 and a depth of 12.5.
        b.shift(0, shift);
        for (double &bl : baselines)
            bl += shift;
        b.height = -shift;
        b.depth = total + shift;
        // Set after the shift, so the baselines had to be moved by hand. It also replaces rows
        // that append took from an array nested in a cell.
        b.rows = baselines;
        static const QHash<QString, std::pair<QString, QString>> fences{
            {"pmatrix", {"(", ")"}}, {"bmatrix", {"[", "]"}}, {"Bmatrix", {"{", "}"}},
            {"vmatrix", {"|", "|"}}, {"Vmatrix", {"‖", "‖"}}, {"cases", {"{", "."}}};
        // Environments not in the table come back without fences.
        if (const auto it = fences.constFind(env); it != fences.cend()) {
            const MathBox l = delimiter(it->first, b.height, b.depth, s);
            const MathBox r = delimiter(it->second, b.height, b.depth, s);
            MathBox f;
            f.append(l, 0, 0);
            // Added with no vertical offset, so the row baselines handed on by append still hold
            // in the fenced box.
            f.append(b, l.width + 0.1 * e, 0);
            f.append(r, l.width + b.width + 0.2 * e, 0);
            f.width = l.width + b.width + 0.2 * e + r.width;
            f.height = std::max({l.height, b.height, r.height});
            f.depth = std::max({l.depth, b.depth, r.depth});
            return f;
        }
        return b;
    }

    // The size of text and display style in pixels, from which em derives the rest.
    double _base;
    // Read by scripts to choose the lower superscript shift; changed only in crampedAtom.
    bool _cramped = false;
};

} // namespace

MathBox typeset(const MathNodeRef &node, double size, bool display) {
    if (!node)
        return {};
    return Setter(size).atom(node, display ? Style::display : Style::text).box;
}

MathBox typesetRow(const std::vector<MathNodeRef> &nodes, double size, bool display) {
    return Setter(size).row(nodes, display ? Style::display : Style::text);
}

// Gives one box per part. Classes and spaces are worked out over the whole sequence, so set side
// by side the boxes look like the uncut row.
std::vector<MathBox> typesetParts(const std::vector<std::vector<MathNodeRef>> &parts, double size, bool display) {
    return Setter(size).rows(parts, display ? Style::display : Style::text);
}

namespace {

// The face's glyphs for a text at a size, placed by their advances; none when
// the face lacks one of its letters (the font database's fallback then draws it).
std::optional<QGlyphRun> faceGlyphs(const QString &text, double size, unsigned glyph) {
    static QHash<int, QRawFont> raws; // by size in 1/64 px
    // Close sizes share a font: 12.3 px becomes 787 and is drawn at 12.296875 px, with no need for
    // whole pixels.
    const int key = int(std::lround(size * 64));
    auto it = raws.find(key);
    if (it == raws.end()) {
        // Emptied before the insertion, so the iterator taken from insert stays valid.
        if (raws.size() > 64)
            raws.clear();
        it = raws.insert(key, QRawFont(mathsFace().data, key / 64.0));
    }
    const QRawFont &raw = *it;
    if (!raw.isValid())
        return std::nullopt;
    // An index set during layout, as for display integrals and sized delimiters, wins over the
    // text, which would only lead to the plain glyph. Index 0 is a font's missing glyph, so one
    // such letter sends the whole text to the fallback.
    const QList<quint32> indexes = glyph ? QList<quint32>{glyph} : raw.glyphIndexesForString(text);
    if (indexes.isEmpty() || indexes.contains(0))
        return std::nullopt;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
    QList<QPointF> positions;
    QPointF at;
    for (const QPointF &a : advances) {
        positions.append(at);
        at += a;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return run;
}

} // namespace

void paintMathBox(QPainter &p, const MathBox &box, QPointF origin, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    for (const auto &g : box.glyphs) {
        if (const auto run = faceGlyphs(g.text, g.size, g.glyph)) {
            p.save();
            // Scaling about the glyph's own origin stretches it up and down from the baseline, as
            // the layout assumed for height and depth.
            p.translate(origin + g.at);
            p.scale(1, g.stretch);
            p.drawGlyphRun(QPointF(0, 0), *run);
            p.restore();
            continue;
        }
        QFont f = mathsFont(g.size);
        // Pixel sizes are whole; a fractional size is drawn scaled.
        const double scale = g.size / std::max(1, f.pixelSize());
        // A glyph of size 10.4 has a 10 px font, so it is drawn scaled by 1.04 in both directions,
        // with its stretch added vertically.
        p.save();
        p.translate(origin + g.at);
        p.scale(scale, scale * g.stretch);
        p.setFont(f);
        p.drawText(QPointF(0, 0), g.text);
        p.restore();
    }
    // No translation is in force here, so rules and strokes add the origin themselves.
    for (const auto &r : box.rules)
        p.fillRect(r.translated(origin), color);
    for (const auto &s : box.strokes) {
        QPen pen(color, s.width);
        // Flat ends stop the stroke exactly at its last point, where the radical's rule begins,
        // and mitred joins keep its corners sharp.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(s.line.translated(origin));
    }
    p.restore();
}

} // namespace stelvane::notes::maths
