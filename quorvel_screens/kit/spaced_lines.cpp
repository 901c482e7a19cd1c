/*
 * Sets the lines of a plain text box a given pitch apart by moving each block's laid-out lines and
 * reporting the new block height. spaceLines gives the box a new document that takes over font,
 * margin and text option but not text; the caller then sets the pitch on the layout it gets back.
 */
#include "quorvel_screens/kit/spaced_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quorvel::kit {

SpacedPlainLayout::SpacedPlainLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

void SpacedPlainLayout::setPitch(double pitch) {
    if (pitch == _pitch)
        return;
    _pitch = pitch;
    requestUpdate();
}

QRectF SpacedPlainLayout::blockBoundingRect(const QTextBlock &block) const {
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    QTextLayout *layout = block.layout();
    if (_pitch <= 0 || !block.isVisible() || !layout || layout->lineCount() == 0)
        return rect;
    // The base has just laid the block out when it had no lines; the lines
    // are placed again on every ask, so a new layout never shows unspaced.
    double y = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        const double step = std::max(_pitch, line.height());
        // A line taller than the pitch keeps its own height as its step. With pitch 24 and height
        // 18 the line sits 3 down and the next step starts at 24.
        line.setPosition(QPointF(line.position().x(), y + (step - line.height()) / 2));
        y += step;
    }
    // The height set below replaces the base's, so the margin under the last block is added back
    // here.
    const double margin = block.next().isValid() ? 0 : document()->documentMargin();
    rect.setHeight(y + margin);
    return rect;
}

SpacedPlainLayout *spaceLines(QPlainTextEdit *box) {
    auto *document = new QTextDocument(box);
    document->setDefaultFont(box->font());
    document->setDocumentMargin(box->document()->documentMargin());
    document->setDefaultTextOption(box->document()->defaultTextOption());
    auto *layout = new SpacedPlainLayout(document);
    document->setDocumentLayout(layout);
    box->setDocument(document);
    return layout;
}

} // namespace quorvel::kit
