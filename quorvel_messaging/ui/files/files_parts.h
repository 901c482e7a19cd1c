#pragma once

// Small pieces of the files screens: their text, a row that is one press
// target, the round icon button and the pill button.

#include "stelvane_icons/src/lucide_icon.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace brisomar {
class BrisomarPressable;
struct PressState;
class Tokens;
} // namespace brisomar

namespace quorvel {

// Plain text (names come from other members) in a size step, a weight and
// an ink token, grown with the text-size setting, read again on every theme
// change; optionally one line cut with an ellipsis.
class FilesText : public QLabel {
    Q_OBJECT
public:
    FilesText(const QString &text, QString size, QString ink = QStringLiteral("app-ink"), int weight = 400,
              double lineHeight = 0, QWidget *parent = nullptr);
    void setElided(bool on);
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    QString _size, _ink;
    int _weight;
    double _lineHeight;
    bool _elided = false;
};

// A row whose whole area is one press target: "app-paper-2" behind it while
// hovered or pressed (none under the bevelled chrome), the focus ring when
// reached by Tab; a secondary click or long press runs the menu action.
class FilesPressRow : public QWidget {
    Q_OBJECT
public:
    FilesPressRow(QString label, std::function<void()> onTap, std::function<void()> onMenu = {},
                  QWidget *parent = nullptr);
    brisomar::BrisomarPressable *pressable() const { return _press; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    brisomar::BrisomarPressable *_press = nullptr;
};

// A circle of the control size (2.5 rem) with an 18 px icon.
class FilesRoundButton : public QWidget {
    Q_OBJECT
public:
    FilesRoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> onPress,
                     QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    brisomar::BrisomarPressable *_press = nullptr;
    QWidget *_icon = nullptr;
    int _side = 40;
};

// A pill 2.25 rem high: the strong fill (Upload, the first choice) or
// "app-paper-2"; at 40 % without an action; bevelled under the retro chrome.
class FilesPill : public QWidget {
    Q_OBJECT
public:
    FilesPill(QString label, stelvane::icons::LucideIcon icon, bool strong, std::function<void()> action,
              QString semantic = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QFont font(const brisomar::Tokens &t) const;
    void paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &s);

    QString _label;
    stelvane::icons::LucideIcon _icon;
    bool _strong;
    bool _enabled;
    brisomar::BrisomarPressable *_press = nullptr;
};

} // namespace quorvel
