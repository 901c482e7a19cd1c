#pragma once

#include "stelvane_notes/src/art/turbulence.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

// The bend's displacement per unit of scale at a place in noise space (both
// gradient sets of a noise image), and the bound it stays within.
QPointF bendNoise(const QImage &noise, double x, double y);
inline constexpr double kBendNoiseBound = 0.75;

// Where a picture is inked: a summed count of inked pixels (one more row and
// column than the picture) and the inked rows and columns.
struct InkTable {
    int width = 0, height = 0;
    std::vector<int> sums;
    int left = 0, right = -1, top = 0, bottom = -1; // right < 0: nothing inked
};
InkTable inkTableOf(const QImage &picture);

// The bend on the CPU: fills a region of the given logical size with the
// picture displaced by the noise image's gradients, read in the span's frame.
// With ink, the picture's table made once; with inked, the box of the
// pixels it wrote with any coverage (empty when none).
QImage bend(const std::array<float, 21> &uniforms, const QImage &picture, QSizeF region, const QImage &noise,
            double ratio, const InkTable *ink = nullptr, QRect *inked = nullptr);

// The noise kit as loaded for drawing: its images are there once made.
class LoadedKit {
public:
    bool loaded() const { return _loaded; }
    const art::WispKit &kit() const { return _kit; }
    // Loads the kit (when not loaded yet) and makes the noise images of the seeds.
    void load(std::span<const int> seeds);
    // Makes the image of a seed now.
    void make(int seed) { _kit.table(seed); }
    // The image of a seed when the kit is loaded and the image made; else
    // none, and a loaded kit makes it on a later turn of the event loop.
    std::optional<QImage> tableNow(int seed);
    // Expires with the kit, for work queued on it.
    std::weak_ptr<bool> lifetime() const { return _alive; }

private:
    art::WispKit _kit;
    bool _loaded = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::vector<int> _asked;
};
// The kit the editors of this process draw with.
LoadedKit &processKit();

// The heat noise images a text-effect view asks for, once.
class WispTables {
public:
    explicit WispTables(LoadedKit &kit) : _kit(&kit) {}
    static constexpr std::array<int, 6> kSeeds{7, 8, 9, 10, 11, 12};
    // Eager: the kit and all six images at once, then ready (unless gone).
    // Otherwise the kit now and one image per turn of the event loop after
    // the current frame, stopping when gone, then ready (unless gone).
    void want(bool eager, std::function<bool()> gone, std::function<void()> ready);
    bool wanted() const { return _wanted; }

private:
    LoadedKit *_kit;
    bool _wanted = false;
};

} // namespace stelvane::notes::looks
