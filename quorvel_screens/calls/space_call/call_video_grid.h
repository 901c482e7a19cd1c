#pragma once

// The video tiles of the compact call page's people list: a fill grid of
// same-sized 4 : 3 tiles, or two columns whose odd last person spans the
// width; each tile the video or the face, a name chip with the status icon,
// a speaking border and voice ripples, and the user's own camera tools.

#include "quorvel_screens/calls/space_call/space_call.h"
#include "quorvel_screens/kit/key_ring.h"

#include <QWidget>

#include <vector>

namespace quorvel::faces {
class VoiceRipples;
}

namespace quorvel::space_design {

class SpaceFace;

class CallVideoTile : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    CallVideoTile(SpaceCall call, SpacePerson person, bool whole, QSizeF size, QWidget *parent = nullptr);
    const SpacePerson &person() const { return _person; }
    bool whole() const { return _whole; }
    bool talking() const { return _talking; }
    double rippleLevel() const;
    // The tools over the tile: the own camera's, else none.
    QWidget *tools() const { return _tools; }
    void setLevels(const CallLevelMap &levels);
    QSize sizeHint() const override { return _size.toSize(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _place();
    SpaceCall _call;
    SpacePerson _person;
    bool _whole;
    QSizeF _size;
    bool _talking = false;
    double _level = 0;
    QString _statusKey;
    QWidget *_content = nullptr;
    space_design::SpaceFace *_face = nullptr;
    QWidget *_tools = nullptr;
};

class CallVideoGrid : public QWidget {
    Q_OBJECT
public:
    CallVideoGrid(SpaceCall call, std::vector<SpacePerson> people, double height, bool fill, double wholeLimit,
                  QWidget *parent = nullptr);
    void setAvailableHeight(double height, double wholeLimit);
    void setLevels(const CallLevelMap &levels);
    QList<CallVideoTile *> tiles() const { return _tiles; }
    // Each tile's box in a box of this width and the grid's height, in the
    // people's order; the grid places them inside the room for their rings.
    std::vector<QRectF> cells(double width) const;
    static int ringRoom();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _build();
    std::vector<QRectF> cellsIn(double width, double height) const;
    SpaceCall _call;
    std::vector<SpacePerson> _people;
    double _height;
    bool _fill;
    double _limit;
    int _builtWidth = -1;
    QList<CallVideoTile *> _tiles;
    QList<faces::VoiceRipples *> _ripples;
};

} // namespace quorvel::space_design
