#pragma once

#include "stelvane_notes/src/art/turbulence.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

namespace stelvane::notes::looks {

// The reference gradient noise on gradient set 3, and its two-octave sum.
double noise2(const art::Turbulence &turbulence, double x, double y);
double turbulenceSum(const art::Turbulence &turbulence, double x, double y, double fx, double fy);

// The parameters of one bend.
struct WispSmoke {
    int seed = 7;
    QPointF frequency;
    QPointF drift;
    QRectF clip = QRectF(QPointF(-1e9, -1e9), QPointF(1e9, 1e9));
    double reach = 1e9;
    std::optional<double> value;
    double weight = 1.0;
    bool vertical = true;
    double scale = 0, blur = 0;
    bool operator==(const WispSmoke &o) const {
        return seed == o.seed && frequency == o.frequency && drift == o.drift && scale == o.scale && blur == o.blur;
    }
};

// The bend's 21 uniforms in their order: origin, the picture's rectangle,
// frequency, drift, clip, reach, the five constants, the scale.
std::array<float, 21> bendUniforms(QPointF origin, const QRectF &pictureRect, const WispSmoke &smoke);

// The bend on the CPU: fills a region of the given logical size with the
// picture displaced by the noise image's gradients, read in the span's frame.
QImage bend(const std::array<float, 21> &uniforms, const QImage &picture, QSizeF region, const QImage &noise,
            double ratio);

} // namespace stelvane::notes::looks
