/*
 * Draws one cosmetic by running its fragment program into an image and painting that image over
 * the widget. The catalogue gives an asset path, the scope's kit gives the program store, and the
 * program is kept together with the path it was taken for, so a paint happens only when the two
 * agree. Showing, reparenting and token changes settle motion first and then ask for the program
 * again, as does each change of the store.
 */
#include "quorvel_screens/me/plates/shader_cosmetic.h"

#include "quorvel_screens/me/plates/fx_cache.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quorvel::plates {

ShaderCosmetic::ShaderCosmetic(CosmeticKind kind, QString id, double faceSize, QWidget *parent)
    : QWidget(parent), _kind(kind), _id(std::move(id)), _faceSize(std::max(0.0, faceSize)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    _asset = assetOf(_kind, _id);
    // A 40 px face gives ceil(66.67) = 67 px a side. An effect, or a face size of 0, leaves the
    // size to the owner.
    if (decoration() && _faceSize > 0)
        setFixedSize(sideFor(_faceSize), sideFor(_faceSize));
}

ShaderCosmetic::~ShaderCosmetic() {
    // The clock may be destroyed first, in which case the guarded pointer is null.
    if (_attached && _clock)
        _clock->detach();
}

QString ShaderCosmetic::assetOf(CosmeticKind kind, const QString &id) {
    const std::optional<Cosmetic> c = CosmeticCatalog::find(kind, id);
    if (!c || c->style != NameStyle::shader)
        return {};
    return QStringLiteral("shaders/") + kindFolder(kind) + u'/' + c->id + QStringLiteral(".frag");
}

const CosmeticsKit *ShaderCosmetic::kit() const {
    return stelvane::view::Scope<CosmeticsKit>::peek(const_cast<ShaderCosmetic *>(this));
}

double ShaderCosmetic::now() const { return _clock ? _clock->seconds() : 0; }

void ShaderCosmetic::centreOn(QPoint c) { move(c.x() - width() / 2, c.y() - height() / 2); }

void ShaderCosmetic::setCosmetic(CosmeticKind kind, QString id) {
    if (kind == _kind && id == _id)
        return;
    _kind = kind;
    _id = std::move(id);
    _asset = assetOf(_kind, _id);
    _program.reset();
    _programAsset.clear();
    _start = now();
    takeProgram();
    update();
}

// May be called at any time: it returns early once the program matches the asset, and the unique
// connection keeps repeated calls from stacking up.
void ShaderCosmetic::takeProgram() {
    if (_program && _programAsset == _asset)
        return;
    if (!_programs)
        if (const CosmeticsKit *k = kit()) {
            _programs = k->programs;
            if (_programs)
                connect(_programs.data(), &ShaderPrograms::changed, this, &ShaderCosmetic::takeProgram,
                        Qt::UniqueConnection);
        }
    if (!_programs || _asset.isEmpty())
        return;
    ProgramRef program = _programs->of(_asset);
    if (!program)
        return; // the next change tries again
    _program = std::move(program);
    _programAsset = _asset;
    update();
}

// The last value is a moving effect's place in its 18 s cycle, starting at 0.5: 20 s after the
// start it is 20.5 - 18 = 2.5. It is -1 for a decoration or a still effect. Time wraps at 1000 s
// so that a float keeps its fine steps, and stands at 1.5 without motion.
ShaderUniforms ShaderCosmetic::uniforms(QSizeF size) const {
    const double t = now();
    const float cycle = !decoration() && _animate ? float(std::fmod(t - _start + 0.5, 18.0)) : -1.0f;
    return {float(size.width()), float(size.height()), 0, 0, _animate ? float(std::fmod(t, 1000.0)) : 1.5f, cycle};
}

void ShaderCosmetic::paintTo(QPainter &painter, double ratio) {
    const QSizeF size(this->size());
    if (!_program || _programAsset != _asset || size.isEmpty())
        return;
    if (!std::isfinite(ratio) || ratio <= 0)
        ratio = 1;
    const ProgramRef program = _program;
    const ShaderUniforms u = uniforms(size);
    const FxCache::Draw draw = [this, program, u, ratio](Canvas &canvas, QSizeF area) {
        ++_draws;
        const double run = std::clamp(program->runRatio(ratio), 0.25, ratio);
        QImage image(int(std::ceil(area.width() * run)), int(std::ceil(area.height() * run)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        program->run(image, u, run);
        // A program may run below the device ratio: 80 px at ratio 2 with a run ratio of 1 renders
        // 80 pixels, smoothed up to 160.
        if (run < ratio)
            image = image.scaled(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QBrush brush(image);
        // The image is in device pixels while the canvas is in logical ones.
        brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        canvas.fillRect(QRectF(QPointF(0, 0), area), brush);
    };
    const CosmeticsKit *k = kit();
    if (decoration() && k && k->layers) {
        // The tick moves on 30 times a second: 2.5 s is tick 75.
        const FxCache::Tick tick = _animate ? FxCache::Tick(qint64(std::lround(now() * 30)))
                                            : FxCache::Tick(QStringLiteral("still"));
        k->layers->paint(painter, size, {}, draw, {QStringLiteral("decoration"), _asset}, tick, ratio);
        return;
    }
    PainterCanvas canvas(painter, ratio);
    draw(canvas, size);
}

void ShaderCosmetic::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintTo(p, devicePixelRatioF());
}

bool ShaderCosmetic::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::ParentChange) {
        updateMotion();
        takeProgram();
    }
    return QWidget::event(e);
}

void ShaderCosmetic::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    updateMotion();
    takeProgram();
}

void ShaderCosmetic::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    updateMotion();
}

void ShaderCosmetic::updateMotion() {
    _animate = motionAllowed(this);
    // Only a fresh attach restarts the cycle; a token change while attached lets it run on.
    if (followClock(this, _animate && isVisible(), _clock, _attached) == ClockFollow::attached)
        _start = now();
}

} // namespace quorvel::plates
