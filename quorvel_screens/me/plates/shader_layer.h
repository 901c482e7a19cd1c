#pragma once

// Fragment programs of the shader cosmetics, plates and names. A program
// fills a picture from its float uniforms (a cosmetic's six: width, height,
// 0, 0, time, cycle; a plate's sixteen; a name's eleven with the name's
// mask): the same inputs a GPU fragment shader gets. `ShaderLayer` makes
// programs from asset paths; where no GPU context exists (offscreen,
// software raster), `CpuShaderLayer` evaluates them on the processor.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <span>

namespace quorvel::plates {

using ShaderUniforms = std::array<float, 6>;

class FragmentProgram {
public:
    virtual ~FragmentProgram() = default;
    // Fills target (device pixels) for the uniforms; coordinates in the
    // uniforms are logical, `ratio` device pixels per logical one. `mask`
    // is the picture sampler 0 reads (a name's white letters), if any.
    virtual void run(QImage &target, std::span<const float> u, double ratio, const QImage *mask = nullptr) const = 0;
    // The ratio to run at for a screen's ratio; the picture is smoothed up
    // from there.
    virtual double runRatio(double screenRatio) const { return screenRatio; }
};
using ProgramRef = std::shared_ptr<const FragmentProgram>;

class ShaderLayer {
public:
    virtual ~ShaderLayer() = default;
    // Starts making the program of an asset; `done` gets it, or none when
    // the asset is unknown or fails, later on the same thread.
    virtual void load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) = 0;
};

// The effects evaluated per pixel on the processor.
class CpuShaderLayer : public ShaderLayer {
public:
    void load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) override;
    static ProgramRef programOf(const QString &asset);
};

// The processor's plate program ("plates/plate"), name programs
// ("names/<id>") and the glowing name's ("ion_name"), by asset name; none
// for another name.
ProgramRef cpuPlateOrNameProgram(const QString &name);

// The programs of a client, loaded once per asset and shared. A failed
// load is never tried again.
class ShaderPrograms : public QObject {
    Q_OBJECT
public:
    explicit ShaderPrograms(std::shared_ptr<ShaderLayer> layer, QObject *parent = nullptr);

    // The loaded program, or none; the first ask starts the load.
    ProgramRef of(const QString &asset);
    int changes() const { return _changes; }

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<ShaderLayer> _layer;
    QHash<QString, ProgramRef> _loaded;
    QSet<QString> _asked;
    int _changes = 0;
};

} // namespace quorvel::plates
