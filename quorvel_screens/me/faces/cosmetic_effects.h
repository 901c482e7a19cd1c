#pragma once

// Cosmetics drawn by code in place of pictures: the sparkling ring for a
// decoration without art, the ring for a border without art, a name drawn
// with its name effect, and the moving layer over a profile card. Colours
// come from the cosmetic; motion follows the client's clock
// (`plates::CosmeticsKit`) and stops, at its current phase, when the
// platform or the design tokens ask for reduced motion.

#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/me/plates/canvas.h"
#include "quorvel_screens/me/plates/ion_clock.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace quorvel::faces {

// The first colour, and the second one when the cosmetic has it.
struct CosmeticInks {
    QColor first;
    std::optional<QColor> second;
    static CosmeticInks of(const Cosmetic &c);
    QColor secondOrFirst() const { return second.value_or(first); }
};

// Six sparks circling a face of size s at phase t (0..1), about the centre
// of the area, with a soft halo.
void paintSparks(plates::Canvas &canvas, QSizeF area, const CosmeticInks &inks, double s, double t);
// A ring just inside a square of side w, swept first, second, first.
void paintRing(plates::Canvas &canvas, double w, const CosmeticInks &inks);
// Eighteen motes along the left and right edges, rising for "embers" and
// falling otherwise, at phase t; the same id always gives the same motes.
void paintMotes(plates::Canvas &canvas, QSizeF area, const Cosmetic &cosmetic, double t);

// A drawing that repeats over `period` seconds of the client's clock.
class PhasedCosmetic : public QWidget {
    Q_OBJECT
public:
    bool animating() const { return _attached; }
    // 0..1; held where it was when motion stopped.
    double phase() const;

protected:
    PhasedCosmetic(double period, QWidget *parent);
    ~PhasedCosmetic() override;
    virtual bool moves() const { return true; }
    void updateMotion();
    bool motionAllowed() const;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    double _period;
    QPointer<plates::IonClock> _clock;
    bool _attached = false;
    mutable double _held = 0;
};

class DecorationStandIn : public PhasedCosmetic {
    Q_OBJECT
public:
    DecorationStandIn(Cosmetic decoration, double faceSize, QWidget *parent = nullptr);
    static int sideFor(double faceSize) { return int(std::ceil(faceSize * 512 / 360)); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Cosmetic _cosmetic;
    double _face;
};

class RingStandIn : public QWidget {
    Q_OBJECT
public:
    explicit RingStandIn(Cosmetic border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Cosmetic _cosmetic;
};

// A name in its name effect, on one line with an ellipsis. The thruster and
// shader styles are their own widgets inside it.
class NameEffectText : public PhasedCosmetic {
    Q_OBJECT
public:
    // Reads a name texture's picture; none when it can't be read.
    using TextureReader = std::function<QImage(const QString &asset)>;

    NameEffectText(QString text, QString effectId, QFont font, std::optional<QColor> color = std::nullopt,
                   QWidget *parent = nullptr);

    void setEffect(QString effectId);
    void setTextureReader(TextureReader reader) { _reader = std::move(reader); }
    const std::optional<Cosmetic> &piece() const { return _piece; }
    QWidget *inner() const { return _inner; }
    int textureLoads() const { return _loads; }
    bool hasTexture() const { return !_texture.isNull(); }
    // The brush that masks the name at a phase, for the box (none: plain or
    // glowing text).
    std::optional<QBrush> maskAt(const QRectF &box, double t) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool moves() const override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void loadTexture();
    double glowRoom() const;
    // The glowing and masked forms, and the plain text; at this widget's size.
    void paintName(QPainter &p);

    QString _text;
    QString _id;
    QFont _font;
    std::optional<QColor> _color;
    std::optional<Cosmetic> _piece;
    QWidget *_inner = nullptr;
    QWidget *_drawn = nullptr; // the painted forms' keyed child
    QImage _texture;
    QString _askedFor;
    bool _applied = false;
    int _loads = 0;
    TextureReader _reader;
};

// The layer over a whole profile card: a shader effect, or drifting motes.
// Takes no pointer events.
class ProfileEffectLayer : public PhasedCosmetic {
    Q_OBJECT
public:
    explicit ProfileEffectLayer(QString effectId, QWidget *parent = nullptr);
    const std::optional<Cosmetic> &piece() const { return _piece; }
    QWidget *shader() const { return _shader; }

protected:
    bool moves() const override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString _id;
    std::optional<Cosmetic> _piece;
    QWidget *_shader = nullptr;
};

} // namespace quorvel::faces
