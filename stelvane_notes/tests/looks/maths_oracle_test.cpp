// The typesetter checked against independent tools: pandoc's reading of the
// same TeX (as MathML) for structure, LaTeX's own boxes for width, height and
// depth, and amsmath's equation numbers for rows with \notag and \tag.
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/maths/formula.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/maths/typeset.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::notes::maths {
namespace {

// Runs a tool in a folder; its standard output, or none when it failed.
std::optional<QByteArray> runTool(const QString &program, const QStringList &args, const QString &dir,
                                  const QByteArray &input = {}) {
    // The error stream is kept apart so that warnings cannot mix with the output the callers
    // search. A tool that does not start, crashes or runs past 180 seconds gives none without a
    // message; a non-zero exit also records a failure with the tail of both streams.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return std::nullopt;
    if (!input.isEmpty())
        p.write(input);
    // Pandoc reads its input to the end. Without this it would keep waiting for more until the
    // time limit ran out.
    p.closeWriteChannel();
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << out.right(2000).toStdString()
                      << p.readAllStandardError().right(2000).toStdString();
        return std::nullopt;
    }
    return out;
}

bool haveTools() {
    // Both tools must be on the PATH; one missing is enough for false.
    for (const char *tool : {"pandoc", "latex"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// 25 bases in 8 settings, then formulas of other shapes: 224 in all.
std::vector<QString> corpus() {
    const QStringList bases{"x",        "a+b",      "\\alpha",   "2n",         "\\mathbf{v}", "\\mathbb{R}", "xy",
                            "\\beta_1", "\\sin x",  "\\mathrm{d}t", "\\mathcal{L}", "\\mathfrak{g}", "\\pi r^2",
                            "f(x)",     "e^{i\\theta}", "n!",   "\\Gamma",    "3.14",        "\\lambda x",  "a\\cdot b",
                            "x-y",      "k+1",      "\\omega t", "u_n",        "\\theta"};
    // The braces make each base a single unit: "a+b" becomes "{a+b}^{2}", where "a+b^{2}" would
    // raise only the b.
    const QStringList settings{"%1",          "{%1}^{2}",         "{%1}_{i}",          "\\frac{%1}{2}",
                               "\\sqrt{%1}", "\\left(%1\\right)", "{%1}^{n}_{k}", "\\frac{1}{\\sqrt{%1}}"};
    std::vector<QString> out;
    for (const QString &s : settings)
        for (const QString &b : bases)
            out.push_back(s.arg(b));
    for (const char *t : {"\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned}",
                          "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
                          "\\begin{cases} 1 & x > 0 \\\\ 0 & x \\le 0 \\end{cases}",
                          "\\sum_{i=1}^{n} i^2",
                          "\\int_0^1 f(x)\\,dx",
                          "\\lim_{n \\to \\infty} a_n",
                          "\\binom{n}{k}",
                          "\\hat{x} + \\bar{y} + \\vec{v}",
                          "\\overline{z}",
                          "x_{i,j}^{(k)}",
                          "\\sqrt[3]{8}",
                          "\\frac{\\partial f}{\\partial x}",
                          "e^{-x^2}",
                          "\\left[ \\frac{a}{b} \\right]",
                          "\\nabla \\cdot \\mathbf{E} = \\frac{\\rho}{\\epsilon_0}",
                          "a^{b^{c}}",
                          "\\prod_{k=1}^{n} k",
                          "\\mathbb{N} \\subset \\mathbb{Z}",
                          "f \\circ g",
                          "\\langle u, v \\rangle",
                          "\\det A \\neq 0",
                          "x \\in [0, 1]",
                          "\\tilde{\\psi}",
                          "\\text{if } x > 0"})
        out.push_back(QString::fromUtf8(t));
    return out;
}

// What both readings must agree on.
struct Shape {
    // The counts cover structure, the strings cover content in reading order. variants holds one
    // code for each letter of ids, so the two have equal length; digits have no variant.
    int rows = 0, sups = 0, subs = 0, fracs = 0, roots = 0;
    QString ids, variants, digits;
    bool operator==(const Shape &) const = default;
};

// gtest finds this operator through the type's namespace and uses it to print both shapes when
// they differ. Without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Shape &s) {
    return os << "rows " << s.rows << " sup " << s.sups << " sub " << s.subs << " frac " << s.fracs << " root "
              << s.roots << " ids '" << s.ids.toStdString() << "' variants '" << s.variants.toStdString()
              << "' digits '" << s.digits.toStdString() << "'";
}

// The empty name, for a letter with no font of its own, has the code '.'. A name outside the table
// becomes '?'.
QChar variantCode(const QString &variant) {
    static const QHash<QString, QChar> codes{{"", u'.'},          {"normal", u'n'},  {"bold", u'b'},
                                             {"double-struck", u'd'}, {"script", u's'}, {"fraktur", u'f'},
                                             {"italic", u'i'},    {"sans-serif", u'S'}, {"monospace", u'm'},
                                             {"bold-italic", u'B'}};
    return codes.value(variant, u'?');
}

void addLetters(Shape &s, const QString &text, const QString &variant) {
    // The KC form folds special mathematical letters to plain ones, so a double-struck R adds "R"
    // to ids and its style survives only as the code 'd'. Signs are dropped: "3.14" leaves the
    // digits "314".
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (c.isLetter()) {
            s.ids += c;
            s.variants += variantCode(variant);
        } else if (c.isDigit()) {
            s.digits += c;
        }
    }
}

// Walks the typesetter's tree and adds to the shape as it goes. It has to visit parts in the same
// order as shapeOfMathml, because the letters are compared as strings.
void shapeOfOurs(const MathNodeRef &n, Shape &s) {
    if (!n)
        return;
    using K = MathNode::Kind;
    // Font commands are translated to MathML's names so that both sides reach the same codes. A
    // font not listed here passes through under its own name.
    static const QHash<QString, QString> fonts{{"mathrm", "normal"},   {"mathbf", "bold"},    {"mathbb", "double-struck"},
                                               {"mathcal", "script"},  {"mathfrak", "fraktur"}, {"mathit", "italic"},
                                               {"mathsf", "sans-serif"}, {"mathtt", "monospace"},
                                               {"boldsymbol", "bold-italic"}};
    switch (n->kind) {
    case K::symbol:
        // Text-mode symbols are left out because the MathML side skips mtext; the words of \text
        // would otherwise count on one side only.
        if (!n->textMode)
            addLetters(s, n->text, n->font ? fonts.value(*n->font, *n->font) : QString());
        break;
    case K::supsub:
        s.sups += n->sup ? 1 : 0;
        s.subs += n->sub ? 1 : 0;
        break;
    case K::frac:
        ++s.fracs;
        break;
    case K::sqrt:
        ++s.roots;
        break;
    case K::array:
        s.rows += n->rows;
        break;
    default:
        break;
    }
    // In MathML's order: base, subscript, superscript; numerator, denominator; radicand, index.
    shapeOfOurs(n->base, s);
    for (const auto &c : n->children)
        shapeOfOurs(c, s);
    // The order shows in ids: "{x}^{n}_{k}" must give "xkn", although the source writes the
    // superscript first.
    if (n->kind == K::supsub) {
        shapeOfOurs(n->sub, s);
        shapeOfOurs(n->sup, s);
    } else {
        shapeOfOurs(n->sup, s);
        shapeOfOurs(n->sub, s);
    }
}

// One MathML element of pandoc's output.
struct Element {
    // text holds only the characters directly inside the element; those of nested elements are in
    // children.
    QString name, variant, text;
    bool accent = false;
    std::vector<Element> children;
};

// The reader must stand on a start element, and is left on that element's end. Each nested call
// consumes its child's end tag, so the first end tag seen in this loop is the element's own.
Element readElement(QXmlStreamReader &x, const QString &inherited) {
    Element e;
    e.name = x.name().toString();
    const QString own = x.attributes().value(QLatin1String("mathvariant")).toString();
    // A variant set on an outer element holds for everything inside it until an inner element
    // names its own.
    e.variant = own.isEmpty() ? inherited : own;
    e.accent = x.attributes().value(QLatin1String("accent")) == QLatin1String("true");
    // atEnd also turns true on malformed XML, so a broken fragment ends the loop.
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement())
            e.children.push_back(readElement(x, e.variant));
        else if (x.isCharacters())
            e.text += x.text();
        else if (x.isEndElement())
            break;
    }
    return e;
}

void shapeOfMathml(const Element &e, Shape &s) {
    // The annotation repeats the formula as TeX source and would count its letters a second time.
    if (e.name == u"annotation" || e.name == u"mtext")
        return;
    const auto allLetters = [](const QString &t) {
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
    };
    if (e.name == u"mi")
        addLetters(s, e.text, e.variant);
    else if (e.name == u"mn")
        addLetters(s, e.text, e.variant);
    else if (e.name == u"mo" && allLetters(e.text)) // \sin, \lim: upright words
        addLetters(s, e.text, QStringLiteral("normal"));
    // An accent is written as an element over or under its base, just as a limit is. The flag on
    // the second child tells them apart, so \hat{x} adds no superscript while a real limit does.
    const bool accented = e.children.size() == 2 && e.children[1].accent;
    // munderover is in this test and the next: \sum_{i=1}^{n} counts one superscript and one
    // subscript, as the typesetter's node with both does.
    if (e.name == u"msup" || e.name == u"msubsup" || e.name == u"munderover" || (e.name == u"mover" && !accented))
        ++s.sups;
    if (e.name == u"msub" || e.name == u"msubsup" || e.name == u"munderover" || (e.name == u"munder" && !accented))
        ++s.subs;
    s.fracs += e.name == u"mfrac";
    s.roots += e.name == u"msqrt" || e.name == u"mroot";
    s.rows += e.name == u"mtr";
    for (const Element &c : e.children)
        shapeOfMathml(c, s);
}

// Each formula is a paragraph of its own, and all go through one run of pandoc. Shapes come back
// in the order of the texts and are matched by index alone, so the caller must check that the
// counts agree first.
std::vector<Shape> pandocShapes(const std::vector<QString> &texts, const QString &dir) {
    QByteArray md;
    for (const QString &t : texts)
        md += "$" + t.toUtf8() + "$\n\n";
    const auto html = runTool(QStringLiteral("pandoc"),
                              {"-f", "markdown", "-t", "html", "--mathml"}, dir, md);
    std::vector<Shape> out;
    if (!html)
        return out;
    // The lazy match stops at the nearest closing tag, so two formulas never merge; the dot has to
    // match line breaks because an element may span lines.
    static const QRegularExpression maths(QStringLiteral("<math[^>]*>.*?</math>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = maths.globalMatch(QString::fromUtf8(*html)); it.hasNext();) {
        QXmlStreamReader x(it.next().captured(0));
        // Moves past the start of the document to the first element, where readElement has to
        // begin.
        while (!x.atEnd() && !x.isStartElement())
            x.readNext();
        Shape s;
        shapeOfMathml(readElement(x, QString()), s);
        out.push_back(s);
    }
    return out;
}

struct Dims {
    double width = 0, height = 0, depth = 0; // em
};

// LaTeX's box of each formula, in text style and in display style, in em of 10 pt.
std::vector<std::pair<Dims, Dims>> latexDims(const std::vector<QString> &texts, const QString &dir) {
    // Each formula is set into a box that is never printed on a page; its width, height and depth
    // are written to the terminal and read from there. The index in each line ties the sizes to
    // their formula.
    QByteArray doc = "\\documentclass{article}\\usepackage{amsmath}\\usepackage{amssymb}\n"
                     "\\newsavebox\\formulabox\n\\begin{document}\n";
    for (size_t i = 0; i < texts.size(); ++i)
        for (const char *style : {"\\textstyle", "\\displaystyle"})
            doc += "\\sbox\\formulabox{$" + QByteArray(style) + " " + texts[i].toUtf8() + "$}\\typeout{DIMS:" +
                   QByteArray::number(qulonglong(i)) + ":\\the\\wd\\formulabox:\\the\\ht\\formulabox:\\the\\dp\\formulabox}\n";
    doc += "\\end{document}\n";
    QFile f(dir + QStringLiteral("/dims.tex"));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(doc);
    f.close();
    // nonstopmode keeps LaTeX from waiting for an answer, and halt-on-error ends the run at the
    // first error. One formula that LaTeX rejects therefore leaves the whole result empty.
    const auto log = runTool(QStringLiteral("latex"), {"-interaction=nonstopmode", "-halt-on-error", "dims.tex"}, dir);
    std::vector<std::pair<Dims, Dims>> out(texts.size());
    std::vector<int> seen(texts.size(), 0);
    if (!log)
        return {};
    static const QRegularExpression line(QStringLiteral("DIMS:(\\d+):([-\\d.]+)pt:([-\\d.]+)pt:([-\\d.]+)pt"));
    for (auto it = line.globalMatch(QString::fromUtf8(*log)); it.hasNext();) {
        const auto m = it.next();
        // "DIMS:3:12.5pt:6.8pt:1.9pt" gives formula 3 a width of 1.25, a height of 0.68 and a
        // depth of 0.19 em. The first line for an index is the text style, the second the display
        // style, in the order they were written.
        const size_t i = m.captured(1).toULong();
        const Dims d{m.captured(2).toDouble() / 10, m.captured(3).toDouble() / 10, m.captured(4).toDouble() / 10};
        (seen[i]++ == 0 ? out[i].first : out[i].second) = d;
    }
    return out;
}

class MathsOracle : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so missing tools show up as a failed
    // test and not as a skipped one.
    void SetUp() override {
        // The oracles are installed with the project's test tools (scripts/setup.sh).
        ASSERT_TRUE(haveTools()) << "pandoc and latex are needed";
        ASSERT_TRUE(dir.isValid());
    }
    // Each test gets a folder of its own, which is deleted with the fixture together with whatever
    // LaTeX leaves in it.
    QTemporaryDir dir;
};

TEST_F(MathsOracle, StructureAgreesWithPandoc) {
    const auto texts = corpus();
    ASSERT_GE(texts.size(), 200u);
    const auto theirs = pandocShapes(texts, dir.path());
    // Has to come before the loop, which indexes both lists with the same number.
    ASSERT_EQ(theirs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto f = formulaOf(texts[i], false);
        ASSERT_TRUE(f->tree) << texts[i].toStdString() << ": " << f->error.value_or(QString()).toStdString();
        Shape ours;
        shapeOfOurs(f->tree, ours);
        EXPECT_EQ(ours, theirs[i]) << texts[i].toStdString();
    }
}

// Within 0.08 em and 8 % of LaTeX's own box, in each dimension, in both styles.
TEST_F(MathsOracle, BoxesAgreeWithLatex) {
    const auto texts = corpus();
    const auto theirs = latexDims(texts, dir.path());
    ASSERT_EQ(theirs.size(), texts.size());
    constexpr double size = 100; // px to the em
    // Misses are gathered instead of failing one by one, so a single run lists every formula that
    // is off.
    QStringList misses;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto f = formulaOf(texts[i], false);
        ASSERT_TRUE(f->tree);
        for (const bool display : {false, true}) {
            const MathBox b = typeset(f->tree, size, display);
            const Dims &l = display ? theirs[i].second : theirs[i].first;
            const double ours[3] = {b.width / size, b.height / size, b.depth / size};
            const double latex[3] = {l.width, l.height, l.depth};
            // The allowance grows with the box: a width of 2 em in LaTeX may differ by 0.08 + 0.16
            // = 0.24 em, while a depth of 0 leaves just 0.08.
            for (int k = 0; k < 3; ++k)
                if (std::abs(ours[k] - latex[k]) > 0.08 + 0.08 * std::abs(latex[k]))
                    misses << QStringLiteral("%1 %2 %3: %4 against %5")
                                  .arg(texts[i], display ? "display" : "text", QString("whd"[k]))
                                  .arg(ours[k], 0, 'f', 3)
                                  .arg(latex[k], 0, 'f', 3);
        }
    }
    // Six checks for each formula, three dimensions in two styles: 1344 for 224 formulas.
    EXPECT_TRUE(misses.isEmpty()) << misses.size() << " of " << texts.size() * 6 << ":\n"
                                  << misses.join(u'\n').toStdString();
}

// The labels a note's displays show, row by row, in the note's order.
QStringList noteLabels(const QString &doc) {
    QStringList out;
    const StateRef state = EditorState::create(doc, view::noteExtensions(view::noteFormats(), {drawnMaths()}, false));
    for (const NoteFormula &nf : noteFormulas(*state)) {
        if (!nf.display)
            continue;
        const auto f = formulaOf(nf.tex, true);
        // Joins the symbols of a row's own label, so \tag{B2} reads "B2". A lambda cannot name
        // itself, so it is passed to itself as an argument.
        const auto text = [](const MathNodeRef &n, auto &self) -> QString {
            QString t = n->kind == MathNode::Kind::symbol ? n->text : QString();
            for (const auto &c : n->children)
                t += self(c, self);
            return t;
        };
        // A row's own tag is shown in place of a number.
        for (const RowLabel &l : rowLabels(*f, nf.number))
            out << (l.own ? text(l.own, text) : QString::number(l.number));
    }
    return out;
}

TEST_F(MathsOracle, AlignNumbersAgreeWithLatex) {
    // By amsmath's rules the labels run 1, 2, 3, A, 4, 5, B2, 6, 7: a row with \notag, \nonumber
    // or \tag uses up no number, and align* has none at all.
    const QStringList displays{
        "\\begin{align} a &= b \\\\ c &= d \\notag \\\\ e &= f \\end{align}",
        "\\begin{gather} x = 1 \\\\ y = 2 \\tag{A} \\\\ z = 3 \\end{gather}",
        "\\begin{align} p &= q \\nonumber \\\\ r &= s \\end{align}",
        "\\begin{align*} u &= v \\\\ w &= t \\end{align*}",
        "\\begin{align} m &= n \\tag{B2} \\\\ o &= k \\notag \\\\ g &= h \\end{align}",
        "\\begin{equation} E = mc^2 \\end{equation}",
    };
    // The inline formula must not take a number, or every label after it would be off by one.
    QString note = QStringLiteral("# Numbers\n\nSome text with $x$ inline.\n\n");
    // Replaces the command that sets an equation's label with one that also prints it. amsmath
    // sets an align or gather first to measure it, and the \ifmeasuring@ test keeps that pass from
    // printing the label twice.
    QByteArray tex = "\\documentclass{article}\\usepackage{amsmath}\n\\makeatletter"
                     "\\def\\tagform@#1{\\maketag@@@{(\\ignorespaces#1\\unskip\\@@italiccorr)}"
                     "\\ifmeasuring@\\else\\typeout{LABEL:#1}\\fi}\\makeatother\n\\begin{document}\n";
    for (const QString &d : displays) {
        // The same display goes into both documents, between "$$" fences for the note and bare for
        // LaTeX, where the environment starts its own maths.
        note += QStringLiteral("$$\n%1\n$$\n\n").arg(d);
        tex += d.toUtf8() + "\n";
    }
    tex += "\\end{document}\n";
    QFile f(dir.path() + QStringLiteral("/numbers.tex"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tex);
    f.close();
    const auto log = runTool(QStringLiteral("latex"), {"-interaction=nonstopmode", "-halt-on-error", "numbers.tex"},
                             dir.path());
    ASSERT_TRUE(log);
    QStringList theirs;
    static const QRegularExpression label(QStringLiteral("LABEL:([^\\s]*)"));
    for (auto it = label.globalMatch(QString::fromUtf8(*log)); it.hasNext();)
        theirs << it.next().captured(1);
    // No labels at all would mean the printing command never ran, which is a different failure
    // from wrong numbers.
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_EQ(noteLabels(note), theirs);
}

} // namespace
} // namespace stelvane::notes::maths
