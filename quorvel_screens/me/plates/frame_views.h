#pragma once

// The views of avatar and card frames. A frame is shown as two layers: the
// caller places one with `behind` set under the picture (or card) and one
// without over it. Layers ignore the pointer, move with the client's clock
// (`CosmeticsKit` in the view kit's scope) unless motion is reduced, and are
// painted through the client's layer cache: the same frame at the same size
// in many rows is painted once per clock step. Their galaxy parts take the
// client's plate program once it has loaded (a gradient until then).

#include "quorvel_screens/me/plates/avatar_frames.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/shader_layer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace quorvel::plates {

class FrameLayer : public QWidget {
    Q_OBJECT
public:
    bool behind() const { return _behind; }
    bool animating() const { return _attached; }
    // Paints served from the cache.
    int layerHits() const { return _hits; }
    // Whether the plate program paints the galaxy parts (once loaded).
    bool shaded() const { return bool(_plateProgram); }
    // The pass at a time (none: still), in widget coordinates.
    virtual void paintPass(Canvas &canvas, std::optional<double> time) const = 0;
    // What the widget paints, at a pixel ratio: the cached picture when the
    // frame, size, ratio and clock step are unchanged.
    void paintTo(QPainter &painter, double ratio);

protected:
    FrameLayer(bool behind, QWidget *parent);
    ~FrameLayer() override;
    // Whether anything in the frame changes with time (with the plate
    // program, its galaxy does at every level).
    virtual bool moves() const = 0;
    const ProgramRef &plateProgram() const { return _plateProgram; }
    // What the painting depends on besides the widget's size.
    virtual QString layerKey() const = 0;
    // Whether the layer shows what it frames (it paints and moves only then).
    virtual bool showing() const;
    void restyle();
    void updateMotion();

    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void takePlateProgram();
    FxCache &layers();

    bool _behind;
    QPointer<IonClock> _clock;
    bool _attached = false;
    QPointer<ShaderPrograms> _programs;
    ProgramRef _plateProgram;
    std::unique_ptr<FxCache> _ownLayers; // outside a client's kit
    int _hits = 0;
};

// A Lotus or Orbit frame about a round picture of the given diameter. The
// widget is the frame's box (512/360 of the diameter) grown by 0.15 of it
// on every side, so wings and stars have room; centre it on the picture.
class LotusDecoration : public FrameLayer {
    Q_OBJECT
public:
    LotusDecoration(QString id, double size, bool behind, QWidget *parent = nullptr);

    const AvatarFrame &frame() const { return *_frame; }
    double boxSide() const { return _size * kFrameBoxRatio; }
    static int sideFor(double pictureSize);
    void centreOn(QPoint pictureCentre);
    QSize sizeHint() const override;
    void paintPass(Canvas &canvas, std::optional<double> time) const override;

protected:
    bool moves() const override;
    QString layerKey() const override;

private:
    QString _id;
    double _size;
    FrameRef _frame;
};

// A Star Spine frame about a card, grown by 0.4·min(width, 420) on every
// side so its wing and stars have room. It stands in the card's nearest
// ancestor that holds it whole (up to a scope, a scroll view or the window,
// which cut it), just under the ancestor's child holding the card when
// behind, just over it in front, and follows the card wherever it moves.
class CodedCardFrame : public FrameLayer {
    Q_OBJECT
public:
    CodedCardFrame(QString id, bool behind, QWidget *card);

    const ProfileFrame &frame() const { return *_frame; }
    double inset() const;
    void paintPass(Canvas &canvas, std::optional<double> time) const override;

protected:
    bool moves() const override;
    QString layerKey() const override;
    bool showing() const override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void follow();
    QWidget *ownerFor(const QRect &box) const;
    // Hears the card and its ancestors up to the owner move, turn up or go.
    void watch(QWidget *owner);

    QString _id;
    ProfileFrameRef _frame;
    QPointer<QWidget> _card;
    QList<QPointer<QWidget>> _watched;
    QPoint _cardAt; // the card's top left in the layer
};

} // namespace quorvel::plates
