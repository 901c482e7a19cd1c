#pragma once

// The circle hue and icon pickers, and how hue names become colours.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_people.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class BrisomarPressable;
class Tokens;
} // namespace brisomar

namespace quorvel {

namespace new_circle {
// The twelve circle hues in the picker's order.
const QStringList &circleHues();
// A hue name's colour under the look: the tokens' --hue for it, else the ink.
QColor circleHueInk(const brisomar::Tokens &tokens, const QString &hue);
// A person's name colour: their coloured role's hue; red for the owner and
// admins without one; none for everyone else.
std::optional<QColor> circleRoleInk(const brisomar::Tokens &tokens, const CirclePerson &person);
// The icon grid's columns for a width and gap: (W + g) / (44 + g), 6 to 12.
int iconColumns(double width, double gap);
} // namespace new_circle

class CircleHuePicker : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleHuePicker(std::optional<QString> chosen, std::function<void(QString)> onPick, QWidget *parent = nullptr);
    QList<brisomar::BrisomarPressable *> swatches() const;
    // Whether the look draws some hues alike (the note shows).
    bool lookNote() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void place();
    std::optional<QString> _chosen;
    QList<QWidget *> _swatches;
    QWidget *_note;
};

class CircleIconPicker : public QWidget {
    Q_OBJECT
public:
    CircleIconPicker(QString hue, QString chosen, std::function<void(QString)> onPick, QWidget *parent = nullptr);
    int columns() const { return _columns; }
    QList<brisomar::BrisomarPressable *> cells() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();
    QString _hue;
    QString _chosen;
    std::function<void(QString)> _onPick;
    QList<QWidget *> _cells;
    int _columns = 6;
    int _faceSize = 0;
};

} // namespace quorvel
