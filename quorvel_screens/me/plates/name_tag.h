#pragma once

// A person's name on the plate they wear: the plain name, the inline plate
// or the full plate, chosen by the plate id. Announced as the name alone.

#include "quorvel_screens/me/plates/avatar_frames.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/plate_painter.h"

#include "stelvane_view/ready_ahead.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorvel::plates {

// The surrounding text's style; a font without a set size counts as 14.
struct NameTextStyle {
    QFont font;
    std::optional<double> size; // logical pixels
    std::optional<QColor> color;
    double sizeOr14() const;
    static NameTextStyle of(const QFont &font, std::optional<QColor> color = std::nullopt);
};

class NameTag : public QWidget, public stelvane::view::ReadyAhead {
    Q_OBJECT
public:
    enum class Shown { plain, orbit, inlinePlate, full };

    NameTag(QString name, QString plateId, NameTextStyle textStyle, QWidget *parent = nullptr);
    ~NameTag() override;

    // Whether the plate is tall or loud enough that a row makes room for it.
    static bool standsOutOf(const QString &plateId);
    // How far the plate reaches left of the name.
    static double leftRoomOf(const QString &plateId, double fontSize);
    // The same for this tag, with room an orbit's ends take past the plate.
    double leftReach() const;

    Shown shown() const { return _shown; }
    const QString &name() const { return _name; }
    const QString &plateId() const { return _plateId; }
    // The text as drawn (in capitals where the plate sets them), before
    // eliding.
    QString shownText() const;
    QFont nameFont() const;
    bool animating() const { return _attached; }
    // Whether the plate program paints the body (shader plates, once loaded).
    bool shaded() const { return bool(_plateProgram); }
    // The box the plate paints behind the name, in the widget.
    QRectF plateBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints the plate and the name as the widget would, at a size; a pass
    // of a moving inline plate paints only its layer (the still one holds
    // the name).
    void render(Canvas &canvas, QSizeF size, PlatePass pass = PlatePass::whole, bool withName = true) const;
    // What the widget paints: render() with its overflow faded at the edges,
    // through the client's layer cache. A moving inline plate is three
    // layers, so only what moves is painted again at each clock step.
    void paintTo(QPainter &painter, double ratio) const;
    // Makes one stage of a still layer the cache does not hold whole yet
    // (a plate, or the name over it), without painting: a list calls it for
    // rows just outside its view, so a row scrolling in finds its body and
    // name made. Whether it made one; false once all are held.
    bool prepare(double ratio) const;
    bool readyAhead(double ratio) override { return prepare(ratio); }
    // Layers served from the cache.
    int layerHits() const { return _layerHits; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void relayout();
    void updateMotion();
    void takePlateProgram();
    QColor inkOf() const;
    double textWidth() const;
    double padLeft() const;
    double padRight() const;
    double boxHeight() const;
    // The name's parts: its shadow and outline under its ink.
    enum class NamePart { whole, outline, ink };
    void paintName(Canvas &canvas, QPainter *painter, const QRectF &textBox, NamePart part = NamePart::whole) const;
    // The name in its box at a size.
    void renderName(Canvas &canvas, QSizeF size, NamePart part = NamePart::whole) const;
    // Fades what reaches past the box at its edges.
    void fadeEdges(Canvas &canvas, QSizeF size) const;
    // Of each moving layer at a size: how far right it reaches, whether it
    // changes with the clock, and a fingerprint of what it draws over its
    // cycles, so plates whose layers draw alike share them.
    struct Layer {
        double reach = 0;
        bool moves = true;
        QString drawing;
    };
    struct Motion {
        QSizeF size;
        Layer behind = {}, front = {};
    };
    const Motion &motionAt(QSizeF size) const;
    FxCache &layers() const;
    // The cached layers paintTo draws, bottom first; a layer with the name
    // made ahead in stages: the plate, the name's outline, then its ink.
    struct LayerJob {
        QSizeF area;
        FxCache::Owner owner;
        FxCache::Tick tick;
        FxCache::Draw draw;
        std::vector<FxCache::Draw> stages;
    };
    std::vector<LayerJob> layerJobs() const;
    // The room an orbit's ends and glow need past each end of the plate,
    // beyond its inset.
    double orbitOverhang() const;
    OrbitTagGeometry orbitPainted() const;

    QString _name;
    QString _plateId;
    NameTextStyle _text;
    StyleRef _style;
    Shown _shown = Shown::plain;
    FullPlateGeometry _full;
    InlinePlateGeometry _inline;
    OrbitTagGeometry _orbit;
    QPointer<IonClock> _clock;
    bool _attached = false;
    QPointer<ShaderPrograms> _programs;
    ProgramRef _plateProgram;
    mutable std::unique_ptr<FxCache> _ownLayers; // outside a client's kit
    mutable int _layerHits = 0;
    mutable std::optional<Motion> _motion;
    mutable std::optional<double> _textWidth;
};

// A name on the plate its id names, for views that are handed a way to show
// one; none when no plate has that id.
NameTag *plateTagOrNone(const QString &name, const QString &plateId, const QFont &font, const QColor &ink);
// The same at the start of a line of text: a plate that stands out takes
// the font at 0.72 of its size, so the line grows less.
NameTag *linePlateOrNone(const QString &name, const QString &plateId, const QFont &font, const QColor &ink);

} // namespace quorvel::plates
