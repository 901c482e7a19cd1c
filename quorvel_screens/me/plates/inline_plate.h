#pragma once

// The inline plate: the light plate that sits in a line of text at the
// text's own size, drawn in one of the plate looks around and under the
// name.

#include "quorvel_screens/me/plates/plate_painter.h"
#include "quorvel_screens/me/plates/shader_layer.h"

#include <array>

namespace quorvel::plates {

struct InlinePlateGeometry {
    double capWidth = 0;
    double rightPad = 0;
    double height = 0;
    double leftRoom = 0;
    double trail = 0;
    double textLeft = 0;
};
InlinePlateGeometry inlinePlateGeometry(const NameplateStyle &style, double fontSize);

// The layers of a moving plate: what moves behind the body, the still body,
// and what moves in front. `whole` paints all three at once.
enum class PlatePass { whole, behind, still, front };

class InlinePainter : public NameplatePainter {
public:
    struct Fields {
        StyleRef style;
        InlinePlateGeometry geometry;
        double fontSize = 14;
        QColor ink;
        bool animate = false;
        double seconds = 0; // the clock's time when animating
        PlatePass pass = PlatePass::whole;
        // The plate program, once loaded (shader styles only), and the
        // device pixels per logical one it runs at.
        ProgramRef shader;
        double pixelRatio = 1;
    };
    // The one program of the shader plates, shared by the frames.
    static QString plateAsset() { return QStringLiteral("shaders/plates/plate.frag"); }
    explicit InlinePainter(Fields f);

    void paint(Canvas &canvas, QSizeF size) const;
    bool shouldRepaint(const InlinePainter &old) const;
    // The animation time (the clock's seconds modulo 1000), none when still.
    std::optional<double> motion() const override;

    // The panel paint of the plate shader over a rectangle, or none (no
    // program yet, or a style without a shader).
    std::optional<QBrush> shaderPaint(const QRectF &rect) const;
    // Its sixteen floats: the rectangle, time, kind, three colours, seed.
    std::array<float, 16> shaderUniforms(const QRectF &rect) const;

    double leftRoom() const { return _f.geometry.leftRoom; }
    double textLeft() const { return _f.geometry.textLeft; }
    double rightPad() const { return _f.geometry.rightPad; }
    const QColor &ink() const { return _f.ink; }
    PlatePass pass() const { return _f.pass; }
    // Opens the gate for a part of the painting when this pass paints it.
    void enter(GateCanvas &gate, PlatePass part) const {
        gate.setOpen(_f.pass == PlatePass::whole || _f.pass == part);
    }

private:
    void paintFill(Canvas &canvas, const QRectF &b, const QPainterPath &outline, Scatter &random) const;
    bool _paintUnderLook(Canvas &canvas, QSizeF size, QColor c1, QColor c2) const;
    void _paintLook(Canvas &canvas, QSizeF size, const QRectF &B, const QPainterPath &outline, bool hasCap, QColor c1, QColor c2,
                    Scatter &random) const;
    Fields _f;
};

} // namespace quorvel::plates
