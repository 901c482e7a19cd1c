#pragma once

// Fitting a call's people into an area: the grid of tiles, the row and the
// grid of round faces, the large speaker with its strip, and who is seated,
// where, and who speaks. Pure functions; the people view keeps what must
// last between builds.

#include "quorvel_screens/calls/space_call/space_person.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace quorvel {

struct CallFit {
    static constexpr double minWidth = 88;
    static constexpr double minHeight = 66;
    // Tiles that come out of shaping count as large enough at these.
    static constexpr double tolerantWidth = 87.999999999;
    static constexpr double tolerantHeight = 65.999999999;
    static constexpr double fourThree = 1.3333333333333333;
    static constexpr double threeFour = 0.75;
    static constexpr double sixteenNine = 1.7777777777777777;
    static constexpr double nineSixteen = 0.5625;
    static constexpr double talking = 0.04;
    static constexpr qint64 speakerHoldUs = 1200000;
};

struct GridFit {
    int columns = 0;
    int more = 0;
    int rows = 0;
    int shown = 0;
    QSizeF tile{0, 0};
};

struct RowFit {
    double face = 0;
    int more = 0;
    int shown = 0;
};

struct FacesFit {
    QSizeF cell{0, 0};
    int columns = 0;
    double face = 0;
    int more = 0;
    int rows = 0;
    int shown = 0;
};

struct SpeakerFit {
    int lanes = 0;
    QSizeF large{0, 0};
    bool side = false;
    QSizeF strip{0, 0};
    QSizeF tile{0, 0};
};

struct PictureShapes {
    double tallest = 0;
    double widest = 0;
};

GridFit fitCallGrid(QSizeF area, int count, double gap, double widest = CallFit::fourThree, double tallest = CallFit::threeFour);
GridFit fitPicturedGrid(QSizeF area, int count, const std::vector<double> &shapes, double gap);
std::optional<PictureShapes> pictureShapes(const std::vector<double> &shapes);
std::optional<QSizeF> fitPictureTile(QSizeF tile, double aspect);
RowFit fitCallRow(QSizeF area, int count);
FacesFit fitCallFaces(QSizeF area, int count, double labelHeight);
// How much taller a label of that font size grows under the text scale
// the widget's place shows: (scaled − size) × 1.3, never below 0.
double grownLabel(double fontSize, double textScale);
double grownLabel(const QWidget *context, double fontSize);
SpeakerFit fitSpeaker(QSizeF area, int stripCount, double largeAspect, double gap);

// The strip's ids: places stay where they were across speaker changes.
QStringList stripOrder(const QStringList &previous, const QStringList &ids, const std::optional<QString> &large);
// Who takes the seats when the call has more people than places.
QStringList seatCall(const QStringList &previous, const QHash<QString, qint64> &lastHeard, const std::vector<SpacePerson> &people,
                     int seats);
// The large speaker now (times in microseconds).
QString speakerNow(const CallLevelMap &levels, qint64 now, const std::vector<SpacePerson> &people, const std::optional<QString> &held,
                   const std::optional<qint64> &since);

} // namespace quorvel
