#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace stelvane::notes::maths {

// A TeX maths text read into a tree. Reads macros (\def, \newcommand) under
// a bound of 1,000 expansions; past 100 nested groups or 10,000 nodes the
// text counts as unreadable.
struct MathNode;
using MathNodeRef = std::shared_ptr<const MathNode>;

struct MathNode {
    enum class Kind { row, style, symbol, supsub, frac, sqrt, array, accent, delimited, space };
    Kind kind = Kind::row;
    std::vector<MathNodeRef> children; // row, style (its content), array cells row by row
    QString text;                      // a symbol's text, an accent's, a style's name
    bool textMode = false;             // a symbol set as text (\text{...})
    std::optional<QString> font;       // an explicit font (\mathrm, \mathbf, ...)
    MathNodeRef base, sup, sub;        // supsub; frac: sup = numerator, sub = denominator; sqrt: base, sup = index
    int columns = 0;                   // array
    // Array rows: per row, none (unnumbered), the numbered marker or its own tag.
    struct RowTag {
        enum { none, numbered, own } kind = none;
        MathNodeRef tag;
    };
    std::vector<RowTag> rowTags;
    int rows = 0;
    QString environment;
};

struct TexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ParseResult {
    MathNodeRef root;
    // The token texts a macro was defined with, by name ("\df@tag" for \tag).
    std::map<QString, QStringList> macros;
};

// Throws TexError with a message when the text cannot be read.
ParseResult parseTex(const QString &text, bool display);

// Wrap parts: the root row cut after each top-level relation or operator.
std::vector<std::vector<MathNodeRef>> wrapParts(const MathNodeRef &root);

} // namespace stelvane::notes::maths
