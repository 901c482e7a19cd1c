#pragma once

// The retro chat room's "who is here" pieces: the people list with a small
// speaker that lights while someone talks, the folding one-line strip of
// names for narrow windows, the panel around the chat's foot, and the two
// painters they use.

#include "quorvel_screens/kit/restyle.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace stelvane::voice {
class LevelsValue;
}

namespace quorvel::space_design {

struct HerePerson {
    QString id;
    bool me = false;
    QString name;
    bool voice = false; // in the space's call
};

// The speaker's outline, and (talking) its two waves, in a box w × h.
struct SpeakerShape {
    QPainterPath body;
    std::vector<QPainterPath> waves;
};
SpeakerShape speakerShape(QSizeF box, bool talking);
// A filled triangle pointing down (open) or to the right.
QPolygonF triangleShape(QSizeF box, bool open);
// "People Here: <n>".
QString hereTitle(int count);
// The row's spoken label: the name, and ", in voice" for a person in the call.
QString hereLabel(const HerePerson &person);

class SpeakerMark : public QWidget {
    Q_OBJECT
public:
    SpeakerMark(QColor colour, bool talking, QWidget *parent = nullptr);
    void setColour(QColor colour);
    void setTalking(bool talking);
    bool talking() const { return _talking; }
    QSize sizeHint() const override { return {16, 14}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor _colour;
    bool _talking;
};

class TriangleMark : public QWidget {
    Q_OBJECT
public:
    TriangleMark(QColor colour, bool open, QWidget *parent = nullptr);
    void setColour(QColor colour);
    void setOpen(bool open);
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor _colour;
    bool _open;
};

class DialupPeople : public QWidget {
    Q_OBJECT
public:
    // levels: the call's levels without the music; none: every speaker rests.
    DialupPeople(std::vector<HerePerson> people, bool withTitle, std::function<void(const HerePerson &)> onTap,
                 QPointer<stelvane::voice::LevelsValue> levels = {}, QWidget *parent = nullptr);
    SpeakerMark *speakerOf(const QString &id) const;
    QWidget *rowOf(const QString &id) const;

protected:
    bool event(QEvent *e) override;

private:
    void _build();
    void _follow();
    double _levelOf(const HerePerson &p) const;

    std::vector<HerePerson> _people;
    bool _withTitle;
    std::function<void(const HerePerson &)> _onTap;
    QPointer<stelvane::voice::LevelsValue> _levels;
    QVBoxLayout *_column = nullptr;
    QList<QPointer<QWidget>> _rows;
};

class DialupPeopleStrip : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    TriangleMark *triangle() const { return _triangle; }
    DialupPeopleStrip(std::vector<HerePerson> people, bool open, std::function<void()> onToggle,
                      QWidget *parent = nullptr);
    QString names() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 44}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void _placeTriangle();
    std::vector<HerePerson> _people;
    bool _open;
    std::function<void()> _onToggle;
    TriangleMark *_triangle = nullptr;
};

// The chat's foot: as it is outside the retro chrome; inside it, on the
// chrome colour with a bevel-highlight rule along its top.
class DialupFoot : public QWidget {
    Q_OBJECT
public:
    explicit DialupFoot(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    bool framed() const { return _framed; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _settle();
    QWidget *_child;
    QVBoxLayout *_lay;
    bool _framed = false;
    double _ring = 1;
};

} // namespace quorvel::space_design
