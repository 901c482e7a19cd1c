#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>

namespace stelvane::view {

// The colours and sizes stock Qt widgets are drawn with. The design
// system fills it from its tokens for each theme; the kit keeps no values
// of its own beyond the neutral ones tests use.
struct KitLook {
    QColor window;        // page background
    QColor surface;       // raised panels, buttons
    QColor text;
    QColor mutedText;     // placeholders, disabled text
    QColor accent;        // checked boxes, focus, selection
    QColor accentText;    // marks and text on the accent
    QColor border;
    QColor field;         // the inside of line edits and boxes
    QColor fieldEdge;     // a line edit's edge, 3:1 or more against the window and surface (the border when unset)
    QColor hover;         // buttons and thumbs under the pointer
    QColor scrollThumb;
    QColor focusRing;
    int radius = 6;             // controls
    int indicatorRadius = 4;    // check boxes
    int indicatorSize = 16;
    int borderWidth = 1;
    int focusRingWidth = 2;
    int scrollBarWidth = 10;
    int scrollThumbMin = 24;
    int fieldPadding = 8;       // inside line edits, across
    int controlHeight = 32;
    QFont font;
    bool operator==(const KitLook &) const = default;

    // Plain greys with a blue accent, for tests and the kit's gallery.
    static KitLook neutral(bool dark);
};

// One style for every stock widget of the application (scroll bars, line
// edits, check boxes, radio buttons, push buttons, focus frames), drawn
// from a KitLook on Qt's Fusion base, so nothing shows a platform's look.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit KitStyle(KitLook look);

    // Makes a KitStyle the application's style (or gives the installed one
    // the look) and sets the palette from the look.
    static KitStyle *install(const KitLook &look);
    // The KitStyle the widget draws with (the application's when it has
    // none of its own), or nullptr.
    static KitStyle *of(const QWidget *w);

    const KitLook &look() const { return _look; }
    // A new look (a theme change): palette and every widget repainted.
    void setLook(const KitLook &look);

    QPalette standardPalette() const override;
    // The palette a look gives (standardPalette's), for a window that keeps
    // its own look while another window's is the application's.
    static QPalette paletteOf(const KitLook &look);
    // Gives a window's root the palette of its own look and the look's
    // scroll thumb, which no palette role carries.
    static void keepOwnLook(QWidget *root, const KitLook &look);
    void polish(QPalette &palette) override;
    void polish(QWidget *w) override;
    int pixelMetric(PixelMetric m, const QStyleOption *opt = nullptr, const QWidget *w = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *opt = nullptr, const QWidget *w = nullptr,
                  QStyleHintReturn *ret = nullptr) const override;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p,
                       const QWidget *w = nullptr) const override;
    void drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p,
                     const QWidget *w = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *w = nullptr) const override;
    QRect subElementRect(SubElement se, const QStyleOption *opt, const QWidget *w = nullptr) const override;
    QSize sizeFromContents(ContentsType ct, const QStyleOption *opt, const QSize &size,
                           const QWidget *w = nullptr) const override;
    // A label's left-to-right text in a right-to-left window starts at the
    // window's start side, as every other line there does.
    void drawItemText(QPainter *p, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

private:
    KitLook _look;
};

} // namespace stelvane::view
