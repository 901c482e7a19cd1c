#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quorvel {

// A look editor's body and its column of rows, in a plain scroll area that
// takes no focus of its own.
QScrollArea *lookEditorBody(QWidget *&body, QVBoxLayout *&list);

} // namespace quorvel
