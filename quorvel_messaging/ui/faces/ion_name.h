#pragma once

// Names drawn by a worn name cosmetic: the glowing name with its engine
// plume ("thruster") and the shader name ("shader"). The glowing name draws
// its four-layer path plume; the shader name runs its cosmetic's program
// once loaded, its plain colour before.

#include "quorvel_messaging/ui/plates/ion_clock.h"
#include "quorvel_messaging/ui/plates/name_masks.h"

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
    bool dark() const;
    QString _text;
    QFont _font;
    std::optional<double> _size;
    double _scale;
    QPointer<plates::IonClock> _clock;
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
