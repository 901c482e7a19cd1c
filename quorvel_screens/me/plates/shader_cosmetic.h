#pragma once

// A cosmetic drawn by a fragment program: a decoration about a face (on a
// square of the face size / 0.6 centred on the face, so it can reach past
// it) or an effect over what it is laid on. It moves on the client's clock
// unless motion is reduced, takes no pointer events, and draws nothing until
// its program has loaded. Services come from `CosmeticsKit` in the view
// kit's scope.

#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/shader_layer.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::plates {

class ShaderCosmetic : public QWidget {
    Q_OBJECT
public:
    ShaderCosmetic(CosmeticKind kind, QString id, double faceSize = 0, QWidget *parent = nullptr);
    ~ShaderCosmetic() override;

    // "shaders/<kind folder>/<catalogue id>.frag", built from the catalogue's
    // own id (never from the worn text); empty when the catalogue has none.
    static QString assetOf(CosmeticKind kind, const QString &id);
    static int sideFor(double faceSize) { return int(std::ceil(faceSize / 0.6)); }

    void setCosmetic(CosmeticKind kind, QString id);
    void centreOn(QPoint faceCentre);
    const QString &asset() const { return _asset; }
    bool animating() const { return _attached; }
    bool ready() const { return bool(_program); }
    double start() const { return _start; }
    // The six uniforms the next paint gives the program.
    ShaderUniforms uniforms(QSizeF size) const;
    void paintTo(QPainter &painter, double ratio);
    int draws() const { return _draws; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool decoration() const { return _kind == CosmeticKind::decoration; }
    double now() const;
    const CosmeticsKit *kit() const;
    void takeProgram();
    void updateMotion();

    CosmeticKind _kind;
    QString _id;
    double _faceSize;
    QString _asset;
    ProgramRef _program;
    QString _programAsset;
    QPointer<IonClock> _clock;
    QPointer<ShaderPrograms> _programs;
    bool _attached = false;
    bool _animate = false;
    double _start = 0;
    int _draws = 0;
};

} // namespace quorvel::plates
