#pragma once

#include "stelvane_notes/src/editor/looks/code_theme.h"
#include "stelvane_notes/src/editor/looks/line_look.h"

#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace stelvane::notes::looks {

// Where a line stands among its neighbours.
struct LineContext {
    bool first = false;
    bool last = false;
    std::optional<QString> above; // class of the drawn block right above
    bool empty = false;
};

struct LookEnv;

// The cascaded properties of one element.
struct Props {
    using ColorFn = std::function<std::optional<QColor>(const QColor &text)>;
    // Inherited.
    double size = 16;
    QStringList families;
    double leading = 1.6;
    QColor color;
    double weight = 400;
    bool italic = false;
    double tracking = 0;
    bool coding = false;
    bool opticalSize = false;
    bool features = false;
    bool tabular = false;
    std::optional<int> tabSize;
    // Decorations: this element's own, and those drawn by an enclosing one.
    bool underline = false, strike = false;
    bool underlineAbove = false, strikeAbove = false;
    // Not inherited.
    double raise = 0;
    ColorFn background;
    std::shared_ptr<const MarkPaint> paint;
    double marginLeft = 0, marginRight = 0, paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0,
           marginTop = 0, marginBottom = 0, borderLeft = 0;
    ColorFn borderColor;
    double ruleWidth = 0;
    std::optional<QColor> ruleColor;
    QSizeF radiusTopLeft, radiusTopRight, radiusBottomLeft, radiusBottomRight;
    double indent = 0;
    // Bookkeeping.
    LookElement element;
    double parentSize = 16;
    std::optional<double> parentWeight;
    std::optional<double> trackingEm;

    static Props root(const LookEnv &env);
    static Props inherit(const Props &parent);
    void _finish(const LookEnv &env);
    void trackingPx(double v) {
        trackingEm.reset();
        tracking = v;
    }
    double sizeEm(double x) { return size = parentSize * x; }
    void weightInherit() {
        if (parentWeight)
            weight = *parentWeight;
    }
};

using LookTest = std::function<bool(const LookElement &, const LineContext &)>;
using LookDeclarations = std::function<void(Props &, const struct LookEnv &)>;

struct LookRule {
    bool within = false;
    QString name;
    int order = 0;
    LookTest when;
    LookDeclarations before;
    LookDeclarations after;
};

struct LookSheet {
    std::vector<LookRule> rules;
};
using LookSheetRef = std::shared_ptr<const LookSheet>;

// The named parameters of a look environment.
struct LookEnvNamed {
    std::optional<QColor> ink;
    int tabSize = 4;
    std::optional<double> contentTop;
};

// The environment a look is compiled in.
struct LookEnv {
    using Named = LookEnvNamed;
    LookEnv(brisomar::TokensPtr tokens, double size, std::array<double, 6> headingSizes, double gutter,
            double pixelRatio, bool dark, QMap<QString, QString> attrs, std::optional<double> room = std::nullopt,
            Named named = {});
    // The light tokens of the shipped sheets at 16 px (a plain editor).
    LookEnv();
    // The same environment with other editor attributes.
    LookEnv withAttrs(QMap<QString, QString> given) const;
    // A plain editor's environment from the tokens: body at "md" scaled, headings from the size steps.
    static LookEnv ofTokens(brisomar::TokensPtr tokens, double pixelRatio, double textScale = 1,
                            QMap<QString, QString> attrs = {}, double gutter = 0);
    // The note page's: body at "lg" scaled, h1 to h6 at "4xl", "3xl", "2xl",
    // "xl", "lg" and "md" scaled (a sheet without "4xl" gives h1 its "3xl"),
    // the gutter the "app-gutter" length (0 without one).
    static LookEnv ofNote(brisomar::TokensPtr tokens, double pixelRatio, double textScale = 1);

    brisomar::TokensPtr tokens;
    double size = 16;
    std::array<double, 6> headingSizes{};
    double gutter = 0;
    double pixelRatio = 1;
    bool dark = false;
    QMap<QString, QString> attrs;
    std::optional<QColor> ink;
    int tabSize = 4;
    double contentTop = 0;
    double room = 0;
    std::shared_ptr<const CodeTheme> codeTheme;
    QStringList noteFamilies;
    QStringList monoFamilies;
    bool coding = false;

    QString key() const;
    double border(double x) const;
    // The editor's paper and accent, for the host's ground and caret.
    QColor paper() const;
    QColor accent() const;
    QColor subtleInk() const; // hints and placeholders

    static std::optional<double> splitRoom(const brisomar::Tokens &tokens);
    static double roomUnder(const brisomar::Tokens &tokens);
    static bool _reading(const QMap<QString, QString> &attrs);
    static bool _coding(const brisomar::Tokens &tokens, const QMap<QString, QString> &attrs);
    static QStringList _families(const brisomar::Tokens &tokens, const QString &name,
                                 const QMap<QString, QString> &attrs);
};

// Class names turned into measured styles for one environment and sheet list;
// replaced, never cleared, when either changes.
class Look {
public:
    Look(LookEnv env, std::vector<LookSheetRef> sheets);
    // The markdown sheet alone.
    explicit Look(LookEnv env);

    const LookEnv &env() const { return _env; }
    const std::vector<LookSheetRef> &sheets() const { return _sheets; }
    LineLookRef line(const LookElement &element, const LineContext &context = {}) const;
    LineLookRef line(const QStringList &classes, const QMap<QString, QString> &attributes,
                     const LineContext &context) const {
        return line(LookElement{classes, attributes}, context);
    }
    // The run look of a chain of run elements, outermost first, inside a line.
    RunLookRef run(const LineLookRef &line, const std::vector<LookElement> &elements) const;
    // The same with each element given by its class text.
    RunLookRef run(const LineLookRef &line, const QStringList &chain) const;
    double measure(const std::vector<std::pair<QString, RunLookRef>> &runs) const;
    LineLookRef root() const { return line(LookElement{}); }

private:
    Props _cascade(const Props &parent, const LookElement &element, const LineContext &context,
                   const std::vector<const LookElement *> &ancestors) const;
    RunLookRef _run(const Props &props, const RunLook *parent, QList<QColor> washes) const;

    LookEnv _env;
    std::vector<LookSheetRef> _sheets;
    QHash<QString, std::vector<std::pair<int, const LookRule *>>> _own, _within;
    Props _root;
    mutable QHash<QString, LineLookRef> _lines;
    mutable std::unordered_map<const LineLook *, QHash<QString, RunLookRef>> _runs;
};
using LookRef = std::shared_ptr<const Look>;

// Selection and caret colours of a look environment.
struct BrenikTheme {
    QColor caretColor, selectionColor, selectedInk;
    static BrenikTheme of(const LookEnv &env);
};

// The grey of an achromatic oklch lightness, in sRGB.
QColor oklchGrey(double lightness);

} // namespace stelvane::notes::looks
