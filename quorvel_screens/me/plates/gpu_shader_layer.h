#pragma once

// The shader cosmetics on the graphics card: each asset's GLSL (with the
// shared common.glsl before it) is compiled on a context of the layer's own,
// drawn into a framebuffer and read back into the picture the painter
// fills with. Where no context can be made (no display, no driver), the
// layer answers with the processor's programs instead.

#include "quorvel_screens/me/plates/shader_layer.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::plates {

class GpuContext;

class GpuShaderLayer : public ShaderLayer {
public:
    // The GLSL of an asset path ("shaders/…"), or none.
    using Sources = std::function<std::optional<QByteArray>(const QString &asset)>;

    // `sources` none: the app's own, under ":/assets/". `tryContext` false
    // takes the processor's path at once.
    explicit GpuShaderLayer(Sources sources = nullptr, bool tryContext = true);
    ~GpuShaderLayer() override;

    void load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) override;

    // Whether programs run on a context (known after the first load).
    bool onGpu() const;
    // The renderer's name, or empty without a context.
    QString renderer() const;

    static std::optional<QByteArray> bundled(const QString &asset);

private:
    bool ensureContext();

    Sources _sources;
    bool _tryContext;
    bool _tried = false;
    std::shared_ptr<GpuContext> _gpu;
    CpuShaderLayer _cpu;
};

} // namespace quorvel::plates
