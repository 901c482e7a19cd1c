#pragma once

// A circle's spaces in order, for owners and admins to drag into a new
// order by their handles, and to rename, regroup, change or delete.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/reorder_rows.h"
#include "quorvel_screens/space_kit/space_kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel {

class Circles;

namespace arrange_spaces {
// Where a dragged row lands among the others (their centres, top to bottom,
// the dragged row left out): before the first whose centre is at or below
// the dragged row's centre.
int dropIndex(const std::vector<double> &otherCentres, double draggedCentre);
// "{kind label}", then " · {grouping}" when there is one.
QString detailOf(const CircleSpace &space);
QList<kit::Choice> arrangeSpaceChoices(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                                       const CircleSpace &space);
void showArrangeSpaceMenu(QWidget *context, QPointer<Circles> circles, const Circle &circle, const CircleSpace &space);
QString removeQuestion(const Circle &circle, const CircleSpace &space);
void confirmRemoveCircleSpace(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                              const CircleSpace &space);
} // namespace arrange_spaces

class ArrangeRowsList;

class ArrangeCircleSpacesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "circle/arrange-spaces";
    ArrangeCircleSpacesScreen(QString seed, QPointer<Circles> circles,
                              std::function<QWidget *(const Circle &)> newSpacePage = {}, QWidget *parent = nullptr);
    ArrangeRowsList *list() const { return _list; }
    // The marks a blended space's row shows (its blend badge); rebuilds.
    void useKit(space_kit::SpaceKit kit);
    void rebuild();

private:
    void soon();
    space_kit::SpaceKit _kit;
    QString _seed;
    QPointer<Circles> _circles;
    std::function<QWidget *(const Circle &)> _newSpacePage;
    QPointer<QWidget> _page;
    ArrangeRowsList *_list = nullptr;
    bool _scheduled = false;
};

// The spaces' rows; a dragged row follows the pointer.
class ArrangeRowsList : public kit::ReorderRows {
    Q_OBJECT
public:
    ArrangeRowsList(const Circle &circle, bool mayArrange, std::function<void(QString, int)> onMove,
                    std::function<void(const CircleSpace &)> onMenu, QWidget *parent = nullptr,
                    const space_kit::SpaceKit &kit = {});

private:
    std::vector<CircleSpace> _spaces;
};

} // namespace quorvel
