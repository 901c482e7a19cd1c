#pragma once

// Lines of code in a box that scrolls both ways, drawn a screenful at a
// time so that a pack's whole file costs no more than what is shown; added
// and removed diff lines in their colours.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStringList>

namespace quorvel::plugins_screens {

struct MonoLook {
    QFont font;
    QColor ground;
    QColor ink;
    QColor added;   // lines that begin "+ " in a diff
    QColor removed; // lines that begin "- " in a diff
    QColor focus;
};

class MonoLines : public QAbstractScrollArea {
    Q_OBJECT
public:
    MonoLines(QStringList lines, bool diff, MonoLook look, QWidget *parent = nullptr);

    const QStringList &lines() const { return _lines; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void placeBars();

    QStringList _lines;
    bool _diff;
    MonoLook _look;
    int _longest = 0; // in characters
    int _lineHeight = 1;
    int _lead = 0; // above a line's glyphs within its pitch
    int _charWidth = 1;
    int _pad = 6;
    // Lines laid out once and drawn again as they are: the page repaints
    // the box whenever a section above or beside it changes.
    QHash<int, QStaticText> _shaped;
};

} // namespace quorvel::plugins_screens
