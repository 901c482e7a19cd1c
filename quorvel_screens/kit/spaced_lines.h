#pragma once

#include <QPlainTextDocumentLayout>

class QPlainTextEdit;

namespace quorvel::kit {

// A plain text box's layout that sets its lines a given pitch apart, each
// line's glyphs in the middle of its pitch. The plain layout itself stacks
// lines at the font's own height and ignores block line heights.
class SpacedPlainLayout : public QPlainTextDocumentLayout {
public:
    explicit SpacedPlainLayout(QTextDocument *document);

    // Logical pixels from one line's top to the next; 0 keeps the font's own.
    void setPitch(double pitch);
    double pitch() const { return _pitch; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;

private:
    double _pitch = 0;
};

// Gives the box a document on a spaced layout; call before it holds text.
// Returns the layout, which the document owns.
SpacedPlainLayout *spaceLines(QPlainTextEdit *box);

} // namespace quorvel::kit
