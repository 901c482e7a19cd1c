#pragma once

// Names drawn by a worn name cosmetic: the glowing name with its engine
// plume ("thruster") and the shader name ("shader"). Both draw from a
// picture of their letters and run their program once the client has
// loaded it: the glowing name its plume program, with a four-layer path
// plume before; the shader name its cosmetic's own, its plain colour before.

#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/name_masks.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

namespace quorvel::faces {

enum class NameStyle { texture, gradient, shimmer, glow, rainbow, thruster, shader, frame };
QString nameStyleText(NameStyle style);

class IonNameText : public QWidget {
    Q_OBJECT
public:
    // size: the style's font size, none: 14; textScale: the platform's.
    IonNameText(QString text, QFont font, std::optional<double> size = std::nullopt, double textScale = 1,
                QWidget *parent = nullptr);
    ~IonNameText() override;

    static double roomOf(std::optional<double> size, double textScale);
    static double plumeOf(std::optional<double> size, double textScale);
    bool animating() const { return _attached; }
    // The flicker of the plume at a time; 0.85 when still.
    static double flickerAt(std::optional<double> time);
    QColor ink() const;
    QColor plume() const;
    QSize sizeHint() const override;
    static QString programAsset() { return QStringLiteral("shaders/ion_name.frag"); }
    bool ready() const { return bool(_shader); }
    // The nine floats for letters tw × th at top e in an area wide × h.
    std::array<float, 9> uniforms(double wide, double h, double e, double tw, double th) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool event(QEvent *e) override;

private:
    double fontSize() const;
    double reach() const;
    QFont shownFont() const;
    void updateMotion();
    void takeProgram();
    bool dark() const;
    plates::NameMasks &rasters();
    std::optional<double> motion() const;
    // The program's picture of the name and its plume, as if read left to
    // right (the caller mirrors it for a right-to-left line).
    QImage shaded(const plates::NameMasks::Mask &raster, double wide, double e, double ratio, bool mirrored) const;
    void paintPlume(QPainter &p, double tw, double e, double th) const;
    QString _text;
    QFont _font;
    std::optional<double> _size;
    double _scale;
    QPointer<plates::IonClock> _clock;
    QPointer<plates::ShaderPrograms> _programs;
    std::shared_ptr<plates::NameMasks> _masks;
    plates::ProgramRef _shader;
    bool _attached = false;
};

// A name drawn by its cosmetic's own program from a white mask of its
// letters, with a glow margin about them; in its plain colour until the
// program is ready (or when it never loads).
class ShaderNameText : public QWidget {
    Q_OBJECT
public:
    ShaderNameText(QString text, QString id, QFont font, std::optional<QColor> color = std::nullopt,
                   QWidget *parent = nullptr);
    ~ShaderNameText() override;
    // Built from the catalogue's own id, never from the worn text; empty for
    // an id the catalogue has no shader name for.
    static QString assetOf(const QString &id);
    QColor color() const;
    QSize sizeHint() const override;
    // Another cosmetic: its old program is let go at once.
    void setId(QString id);
    bool ready() const { return _shader && _shaderId == _id; }
    bool animating() const { return _attached; }
    // The eleven floats for letters tw × th in a box h high.
    std::array<float, 11> uniforms(double tw, double th, double h) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool event(QEvent *e) override;

private:
    double fontSize() const;
    QFont shownFont() const;
    bool light() const;
    plates::NameMasks &masks();
    void takeProgram();
    void updateMotion();
    QString _text;
    QString _id;
    QFont _font;
    std::optional<QColor> _color;
    QPointer<plates::IonClock> _clock;
    QPointer<plates::ShaderPrograms> _programs;
    std::shared_ptr<plates::NameMasks> _masks;
    plates::ProgramRef _shader;
    QString _shaderId;
    bool _attached = false;
};

} // namespace quorvel::faces
