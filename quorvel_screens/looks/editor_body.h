#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quorvel {

// A look editor's body and its column of rows, in a plain scroll area that
// takes no focus of its own. ownPane: the rows stand in a settings pane of
// their own, which offers nothing to the settings search.
QScrollArea *lookEditorBody(QWidget *&body, QVBoxLayout *&list, bool ownPane = false);

} // namespace quorvel
