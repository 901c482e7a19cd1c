#pragma once

#include "stelvane_notes/src/editor/looks/line_look.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace stelvane::notes::looks {

// The look environment: colours, faces and sizes the editor is drawn with.
struct LookEnv {
    bool dark = false;
    double baseSize = 16;
    double lineHeight = 1.5;
    double pixelRatio = 1;
    int tabSize = 4;
    QString family;
    QString monoFamily = QStringLiteral("monospace");
    QColor paper = QColor(Qt::white);
    QColor text = QColor(0x1b, 0x1b, 0x1f);
    QColor muted = QColor(0x76, 0x76, 0x80);
    QColor accent = QColor(0x2f, 0x6f, 0xeb);
    QColor codeBackground = QColor(0xf2, 0xf2, 0xf5);
    QColor quoteBar = QColor(0xc8, 0xc8, 0xd0);
    QMap<QString, QString> attributes;
    double contentTop = 0;
    double room = 0;
    // Identifies what measurements depend on.
    QString key() const;
};

// Where a line stands among its neighbours.
struct LineContext {
    bool first = false;
    bool last = false;
    std::optional<QString> afterClass;
    bool empty = false;
};

// The editor's looks by class; compiled once per environment, caches grow.
// A small stand-in of the look engine: the classes the markdown view gives.
class Look {
public:
    explicit Look(LookEnv env);
    const LookEnv &env() const { return _env; }
    LineLookRef line(const QStringList &classes, const QMap<QString, QString> &attributes,
                     const LineContext &context) const;
    // The run look of a chain of marks (their class strings), inside a line.
    RunLookRef run(const LineLookRef &line, const QStringList &chain) const;
    double measure(const std::vector<std::pair<QString, RunLookRef>> &runs) const;
    LineLookRef root() const { return line({}, {}, {}); }

private:
    LookEnv _env;
    mutable QHash<QString, LineLookRef> _lines;
    mutable QHash<QString, RunLookRef> _runs;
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
