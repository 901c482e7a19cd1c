#pragma once

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {

class Tokens;
class BrisomarPressable;

// A band of a bar under the dial-up chrome: a style region with the class
// "dialup-band" around one child, which the token sheet addresses by it.
class DialupBand : public BrisomarScope {
    Q_OBJECT
public:
    explicit DialupBand(QWidget *child, QWidget *parent = nullptr);
};

// The close button of a retro title bar (always the close symbol, in a
// raised bevel, pressed while down); disabled without a handler.
class TitleBarButton : public QWidget {
    Q_OBJECT
public:
    TitleBarButton(const QString &label, std::function<void()> onPress, QWidget *parent = nullptr);
    bool down() const;
    BrisomarPressable *pressable() const { return _press; }
    // Where the bevel stands in the button.
    QRect bevelRect() const { return _bevel.toRect(); }
    // The close symbol's stroke for the space inside the bevel.
    static double strokeOf(QSizeF space);
    static void paintClose(QPainter &p, const QRectF &space, const QColor &ink);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    BrisomarPressable *_press;
    QRectF _bevel;
    bool _enabled;
};

// The pressable title (and second line) of a retro title bar.
class PressTitle : public QWidget {
    Q_OBJECT
public:
    PressTitle(const QString &title, const QString &subtitle, std::function<void()> onPress, QWidget *parent = nullptr);
    BrisomarPressable *pressable() const { return _press; }

protected:
    bool event(QEvent *e) override;

private:
    BrisomarPressable *_press;
    QLabel *_title;
    QLabel *_subtitle = nullptr;
};

struct TitleBarParts {
    QString title;
    QString subtitle;
    PressTitle *pressTitle = nullptr;
    std::function<void()> onClose;
    QString closeLabel = QStringLiteral("Back");
    QWidget *mark = nullptr;
    QList<QWidget *> buttons;
    static TitleBarParts titled(const QString &title) {
        TitleBarParts s;
        s.title = title;
        return s;
    }
};

// An old desktop window's title bar under the dial-up chrome: a coloured
// bar fading to a second colour under its buttons, the mark, the title and
// the buttons, the last of which closes the page.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(TitleBarParts parts, QWidget *parent = nullptr);
    static double heightOf(const Tokens &t, bool withClose = false);
    // Where the fade to the end colour starts, as a share of the width.
    static double stopOf(double width, int buttons, bool desktop);
    int buttonCount() const { return int(_buttons.size()); }
    TitleBarButton *closeButton() const { return _close; }
    // The bar's buttons as placed: items that are not title-bar buttons
    // stand in a "dialup-band" style region; the close button last.
    const QList<QWidget *> &buttons() const { return _buttons; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    TitleBarParts _parts;
    QList<QWidget *> _buttons;
    TitleBarButton *_close = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
};

// The mark at a bar's start: the plain mark, or the drawn icon under the
// dial-up chrome.
QWidget *titleBarMark(const Tokens &t, const stelvane::icons::LucideIcon &icon, QWidget *plain);

} // namespace brisomar
