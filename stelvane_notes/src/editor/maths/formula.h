#pragma once

#include "stelvane_notes/src/editor/maths/tex_parse.h"

namespace stelvane::notes::maths {

// One reading of one TeX text in one mode.
struct Formula {
    MathNodeRef tree;                              // none when unreadable
    MathNodeRef tag;                               // a display's \tag
    std::optional<std::vector<MathNodeRef>> rowTags; // an equation array's own row tags
    std::optional<std::vector<bool>> rowNumbered;
    std::optional<QString> error;
    bool taken = false;

    int numbered() const;
    const std::vector<std::vector<MathNodeRef>> &parts() const;
    bool letterInLine() const;

private:
    mutable std::optional<std::vector<std::vector<MathNodeRef>>> _parts;
};
using FormulaRef = std::shared_ptr<Formula>;

// The first reading of a text (for facts, never to show).
FormulaRef formulaOf(const QString &text, bool display);
// A reading the caller may show; unreadable texts share one reading.
FormulaRef takeFormula(const QString &text, bool display);
void releaseFormula(const FormulaRef &formula);
// How many readings are held (for tests).
int heldReadings();

// Typesetting options by mode, size and colour; at most 64 kept.
struct FormulaOptions {
    QColor color;
    bool display = false;
    double size = 16;
};
std::shared_ptr<const FormulaOptions> optionsFor(const QColor &color, bool display, double size);
int keptOptions();

bool _letterIn(const MathNodeRef &node);
bool _slanted(const QString &symbol);
FormulaRef _parse(const QString &text, bool display);

} // namespace stelvane::notes::maths
