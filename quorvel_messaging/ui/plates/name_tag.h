#pragma once

// A person's name on the plate they wear: the plain name, the inline plate
// or the full plate, chosen by the plate id. Announced as the name alone.

#include "quorvel_messaging/ui/plates/avatar_frames.h"
#include "quorvel_messaging/ui/plates/inline_plate.h"
#include "quorvel_messaging/ui/plates/ion_clock.h"
#include "quorvel_messaging/ui/plates/plate_painter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel::plates {

// The surrounding text's style; a font without a set size counts as 14.
struct NameTextStyle {
    QFont font;
    std::optional<double> size; // logical pixels
    std::optional<QColor> color;
    double sizeOr14() const;
    static NameTextStyle of(const QFont &font, std::optional<QColor> color = std::nullopt);
};

class NameTag : public QWidget {
    Q_OBJECT
public:
    enum class Shown { plain, orbit, inlinePlate, full };

    NameTag(QString name, QString plateId, NameTextStyle textStyle, QWidget *parent = nullptr);
    ~NameTag() override;

    // Whether the plate is tall or loud enough that a row makes room for it.
    static bool standsOutOf(const QString &plateId);
    // How far the plate reaches left of the name.
    static double leftRoomOf(const QString &plateId, double fontSize);

    Shown shown() const { return _shown; }
    const QString &name() const { return _name; }
    // The text as drawn (in capitals where the plate sets them), before
    // eliding.
    QString shownText() const;
    QFont nameFont() const;
    bool animating() const { return _attached; }
    // The box the plate paints behind the name, in the widget.
    QRectF plateBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints the plate and the name as the widget would, at a size.
    void render(Canvas &canvas, QSizeF size) const;
    // What the widget paints: render() with its overflow faded at the edges.
    void paintTo(QPainter &painter, double ratio) const;
    // Paints served from the kept picture.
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
    QColor inkOf() const;
    double textWidth() const;
    double padLeft() const;
    double padRight() const;
    double boxHeight() const;
    void paintName(Canvas &canvas, QPainter *painter, const QRectF &textBox) const;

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
    // The last painted picture, its ratio, clock step and size.
    mutable QImage _layer;
    mutable double _layerRatio = 0;
    mutable qint64 _layerTick = -1;
    mutable QSize _layerSize;
    mutable int _layerHits = 0;
};

} // namespace quorvel::plates
