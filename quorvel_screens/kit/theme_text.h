#pragma once

// Small pieces every screen list shares: a label styled from the theme and
// the text size, a row that is one press target, and the round icon button.

#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel::kit {

// Plain text (names come from outside) in a size step ("xs", "sm", "md",
// …), a weight and an ink token ("danger" is the app's danger colour,
// "strong-ink" the ink of the look's strong fill, backgrounds::strongInk),
// grown with the text-size setting and read again on every theme change;
// optionally one line cut with an ellipsis. A line height (a share of the
// pixel size) sets the lines that far apart, each line's words in the
// middle of its line; the words are then laid out here, not by QLabel.
class ThemeText : public QLabel {
    Q_OBJECT
public:
    ThemeText(const QString &text, QString size, QString ink = QStringLiteral("app-ink"), int weight = 400,
              double lineHeight = 0, QWidget *parent = nullptr);
    ~ThemeText() override;
    void setElided(bool on);
    // Another ink token, read at once.
    void setInk(const QString &ink);
    // Extra space between letters, in logical pixels (column titles).
    void setLetterSpacing(double px);
    // The monospace face of the theme (addresses).
    void setMono(bool on);
    QSize minimumSizeHint() const override;
    // One line cut: the size QLabel gives, from the line laid out once.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    // The height of one line: the line height's share of the pixel size,
    // else the font's own.
    double lineBox() const;

private:
    void restyle();
    void paintLines();
    // Whether the words are laid out here at the line height (plain words
    // that are not cut or selected).
    bool ownLines() const;
    // The words' room inside the label's margins and indent.
    QRect wordsRect(const QRect &box) const;
    // The room around the words, contents margins included.
    QSize extraRoom(Qt::LayoutDirection by) const;
    struct Laid {
        int width = 0;
        std::unique_ptr<QTextLayout> layout;
        double height = 0;
    };
    const Laid &laidAt(int width) const;
    QString _size, _ink;
    int _weight;
    double _lineHeight;
    double _letterSpacing = 0;
    bool _mono = false;
    bool _elided = false;
    // The words laid out at the widths last asked for, and what from.
    mutable std::vector<Laid> _laid;
    mutable QString _laidFrom;
    mutable QFont _laidFont;
    mutable int _laidShape = -1;
    // The words as last cut to the width, and what they were cut from; the
    // cut line laid out once, as drawing it would each time.
    QString _cut, _cutFrom;
    QFont _cutFont;
    int _cutWidth = -1;
    bool _cutWhole = false; // the words fit: the whole line is drawn
    std::unique_ptr<QTextLayout> _cutLines[3]; // by the painter's direction
    // The whole words on one line in their own direction, and what from.
    const QTextLayout *wholeLine() const;
    mutable std::unique_ptr<QTextLayout> _whole;
    mutable QString _wholeFrom;
    mutable QFont _wholeFont;
};

// The words in at most `most` lines of that width, joined by line breaks,
// the last one cut with an ellipsis when more would follow.
QString cutToLines(const QString &text, const QFont &font, int width, int most);

// A row whose whole area is one press target: "app-paper-2" behind it while
// hovered or pressed (none under the bevelled chrome), the focus ring when
// reached by Tab; a secondary click or long press runs the menu action.
class PressRow : public QWidget {
    Q_OBJECT
public:
    explicit PressRow(QString label, std::function<void()> onTap, std::function<void()> onMenu = {},
                      QWidget *parent = nullptr);
    brisomar::BrisomarPressable *pressable() const { return _press; }
    void tap();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    brisomar::BrisomarPressable *_press = nullptr;
};

// A circle of the control size (2.5 rem) with an 18 px icon; its label is
// also its tip.
class RoundButton : public Restyled<QWidget> {
    Q_OBJECT
public:
    RoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> onPress,
                QWidget *parent = nullptr);
    brisomar::BrisomarPressable *pressable() const { return _press; }
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    brisomar::BrisomarPressable *_press = nullptr;
    QWidget *_icon = nullptr;
    int _side = 40;
};

} // namespace quorvel::kit
