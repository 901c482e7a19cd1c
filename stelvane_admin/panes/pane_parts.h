#pragma once

// Pieces the console's panes share: a surface that makes its content from
// state with the tokens above (again when asked or when the tokens change),
// the person dot, and small layout helpers.

#include "stelvane_icons/src/lucide_icon.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace brisomar {
class Tokens;
struct TextStyle;
}

namespace stelvane::admin {

class AdminText;

// Makes its one content widget from state: at its first show, on rebuild()
// and when the tokens above are replaced. The old content goes on the next
// turn, so a handler inside it may ask for a rebuild.
class PaneSurface : public QWidget {
    Q_OBJECT
public:
    explicit PaneSurface(QWidget *parent = nullptr);
    void rebuild();
    QWidget *content() const { return _content; }
    int builds() const { return _builds; }

protected:
    virtual QWidget *make(const brisomar::Tokens &t) = 0;
    bool event(QEvent *e) override;

private:
    void buildNow();
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
    QString _key;
    bool _dirty = true;
    int _builds = 0;
};

// A person as a tinted square with an initial and a presence mark, which
// sticks out 1 past the bottom end corner.
class PersonDot : public QWidget {
    Q_OBJECT
public:
    PersonDot(const QString &id, const QString &name, double size, bool present, QWidget *parent = nullptr);
    // The presence mark's square in the widget, none without presence.
    std::optional<QRectF> markRect() const;
    QString letter() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _id;
    QString _name;
    double _size;      // as asked, at 100 % text
    double _scale = 1; // grown with the text size around it
    bool _present;
};

// Two columns side by side, in shares, when wider than the breakpoint; the
// second below the first otherwise. Both keep to the top.
class WidthColumns : public QWidget {
    Q_OBJECT
public:
    WidthColumns(QWidget *first, QWidget *second, int breakpoint, int firstShare, int secondShare, int gap,
                 QWidget *parent = nullptr);
    bool sideBySide() const { return _side; }
    // The breakpoint is tested on another widget's width (the whole pane,
    // padding and all) instead of the columns' own.
    void measureBy(QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void apply(int width);
    QBoxLayout *_layout;
    int _breakpoint, _first, _second;
    bool _side = false;
    QPointer<QWidget> _measured;
};

// Two texts on a line: the first at its natural width, the second at the
// end in what is left, so the second is cut first.
class CutSecondRow : public QWidget {
    Q_OBJECT
public:
    CutSecondRow(QWidget *first, QWidget *second, int gap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void place();
    QWidget *_first, *_second;
    int _gap;
};

// Children in lines aligned to the end, gap apart along and between lines.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    WrapRow(std::vector<QWidget *> children, int gap, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    // A child's size hint changed (it restyled on its show): placed again.
    bool event(QEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    std::vector<QWidget *> _children;
    int _gap;
};

namespace parts {
double fontSize(const brisomar::Tokens &t, const QString &name); // "xs", "sm", ...
// How much the text above w is scaled; fixed columns that hold text grow with it.
double textScale(const QWidget *w);
int scaled(double px, double textScale);
QColor alpha(QColor c, double a);
// The strip of the given width along the start side of r: the left in left
// to right, the right in right to left.
QRectF startEdge(const QRectF &r, double width, Qt::LayoutDirection direction);
// A text piece at a font size token, one line with an ellipsis unless lines says.
AdminText *label(const QString &text, const QString &size, const QString &weight = QStringLiteral("regular"),
                 std::optional<QColor> color = std::nullopt, int lines = 1, bool mono = false);
AdminText *label(const QString &text, std::function<brisomar::TextStyle(const brisomar::Tokens &)> style, int lines = 1);
QWidget *hbox(std::vector<QWidget *> children, int gap = 0, std::vector<int> stretch = {});
QWidget *vbox(std::vector<QWidget *> children, int gap = 0);
// The child pushed to the end (or start) of a box of its own.
QWidget *atEnd(QWidget *child);
QWidget *atStart(QWidget *child);
QWidget *fixedBox(QWidget *child, int width);
QWidget *space(int length);
// A hairline rule across (vertical false) or down.
QWidget *rule(const brisomar::Tokens &t, bool vertical);
void margins(QBoxLayout *layout, int start, int top, int end, int bottom);
} // namespace parts

} // namespace stelvane::admin
