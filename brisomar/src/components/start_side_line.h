#pragma once

// A one-line edit whose empty state stands at the window's start side.
//
// Qt places an empty line's placeholder and caret by the placeholder's own
// direction and the keyboard's: in a right-to-left window an English
// placeholder and the caret would stand at the left. While the line is
// empty they stand at the right; a typed text goes by its own direction
// again. Qt also draws that right-hand caret over the placeholder's last
// letter, so there the placeholder is drawn here, clear of the caret.

#include <QLineEdit>

namespace brisomar {

class StartSideLine : public QLineEdit {
    Q_OBJECT
public:
    explicit StartSideLine(QWidget *parent = nullptr);

    // The empty line stands at the right of a right-to-left window.
    bool emptyAtRight() const;

protected:
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;

private:
    void follow();
    bool _composing = false; // an input method's text stands in the line
};

} // namespace brisomar
