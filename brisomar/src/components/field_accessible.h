#pragma once

// The field core's line as assistive tools see it.

class QLineEdit;

namespace brisomar {

class BrisomarFieldCore;

// From now on the line is served as an editable text with its text, caret and
// selection, the core's expanded state and the nodes it controls (by their
// accessible ids), and, only while the core is neither disabled nor
// read-only, its tap, which places the caret and focuses the line. Call it
// before anything names the line to assistive tools: Qt keeps the first
// interface it made for a widget.
void serveFieldLine(QLineEdit *line, BrisomarFieldCore *core);

// Tells assistive tools that the line's expanded state changed.
void fieldLineExpandedChanged(QLineEdit *line);

} // namespace brisomar
