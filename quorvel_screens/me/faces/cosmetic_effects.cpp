/*
 * Paints cosmetics by code: sparks and a ring about a face, effects on a name, and motes over a
 * card. PhasedCosmetic gives the moving ones a phase from 0 to 1, read from a clock that is
 * followed only while the piece moves, is visible and motion is allowed; painting asks `phase()`
 * for the current value. NameEffectText hands its drawing to one child form chosen by style, and
 * for the styles it paints itself `paintName` fills the text's outline with the brush from
 * `maskAt`. ProfileEffectLayer either hosts a shader child or paints motes itself.
 */
#include "quorvel_screens/me/faces/cosmetic_effects.h"

#include "quorvel_screens/me/faces/ion_name.h"
#include "quorvel_screens/me/plates/scatter.h"
#include "quorvel_screens/me/plates/shader_cosmetic.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quorvel::faces {

namespace {
constexpr double kPi = 3.14159265358979323846;
// A text shadow's blur radius as a Gaussian sigma.
double sigmaOfRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

// The reader NameEffectText starts with; a file that can't be read gives a null image, which the
// caller must check.
QImage readTexture(const QString &asset) {
    QImageReader reader(QStringLiteral(":/") + asset);
    return reader.read(); // the first frame
}

// A painted form's own child over its owner, so the form stands under its
// key as the drawn children of the other forms do; its owner draws it.
class DrawnForm : public QWidget {
public:
    // The owner is also the parent, so the form and the callback it holds go when the owner does.
    // The callback lays out by the owner's size, so the form must keep the owner's full rect.
    DrawnForm(std::function<void(QPainter &)> paint, QWidget *owner) : QWidget(owner), _paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        _paint(p);
    }

private:
    std::function<void(QPainter &)> _paint;
};
} // namespace

// `second` stays empty without an accent, which lets each drawing choose its own substitute.
CosmeticInks CosmeticInks::of(const Cosmetic &c) {
    CosmeticInks k;
    k.first = QColor::fromRgba(c.color);
    if (c.accent)
        k.second = QColor::fromRgba(*c.accent);
    return k;
}

void paintSparks(plates::Canvas &canvas, QSizeF area, const CosmeticInks &inks, double s, double t) {
    const QPointF c(area.width() / 2, area.height() / 2);
    // s is the face's size. The stroke is centred at 0.55 s and 0.08 s wide, so it runs from 0.51
    // s to 0.59 s, just clear of the face's edge at 0.5 s.
    canvas.stroke(plates::circle(c, s / 2 + 0.05 * s),
                  plates::Stroke{plates::at(inks.first, 0.35 * inks.first.alphaF()), 0.08 * s, Qt::FlatCap,
                                 Qt::MiterJoin, 0.06 * s});
    for (int i = 0; i < 6; ++i) {
        // Six dots stand 60° apart and make one full turn as t goes from 0 to 1, so the loop
        // closes without a jump.
        const double theta = (i / 6.0 + t) * 2 * kPi;
        // The distance swings between 0.59 s and 0.67 s. Neighbours are half a wave apart, so they
        // swing in opposite ways: at t = 1/12 the first dot is at 0.67 s and the second at 0.59 s.
        const double d = s / 2 + (0.13 + 0.04 * std::sin(3 * theta)) * s;
        const QPointF at = c + QPointF(std::cos(theta), std::sin(theta)) * d;
        canvas.fill(plates::circle(at, (i % 2 == 0 ? 0.035 : 0.022) * s), inks.first);
    }
}

void paintRing(plates::Canvas &canvas, double w, const CosmeticInks &inks) {
    // 7% of the width but at least 2: 100 gives 7, while 20 would give 1.4 and gets 2. The radius
    // below gives up half of this, so the outer edge touches the square's sides and isn't cut.
    const double k = std::max(2.0, 0.07 * w);
    const QColor middle = inks.second.value_or(plates::at(inks.first, 0.55));
    const QPointF c(w / 2, w / 2);
    canvas.stroke(plates::circle(c, w / 2 - k / 2),
                  plates::Stroke{plates::sweep(c, 0, QList<QColor>{inks.first, middle, inks.first}), k, Qt::FlatCap,
                                 Qt::MiterJoin});
}

void paintMotes(plates::Canvas &canvas, QSizeF area, const Cosmetic &cosmetic, double t) {
    const CosmeticInks inks = CosmeticInks::of(cosmetic);
    // Seeded by the id and made anew at each paint, so motes keep their places only as long as one
    // id yields one sequence. Each mote takes five values in a fixed order (x, speed, start,
    // opacity, radius); adding or moving a draw changes the motes after it.
    plates::Scatter random(cosmetic.id);
    const bool rise = cosmetic.id == u"embers";
    const double W = area.width(), H = area.height();
    for (int i = 0; i < 18; ++i) {
        // Odd motes keep to the right 18% of the width and even ones to the left 18%, leaving the
        // middle to the card's content.
        const double x = i % 2 ? (0.82 + 0.18 * random.next()) * W : 0.18 * random.next() * W;
        const double v = 0.6 + 0.8 * random.next();
        const double phi = random.next();
        // The share of the way covered, wrapped into 0..1: start 0.7 and speed 1 at t = 0.5 give
        // 0.2. At a height of 400 that is y = 80 for a falling mote and 320 for a rising one.
        const double p = std::fmod(phi + v * t, 1.0);
        const double y = rise ? (1 - p) * H : p * H;
        const QColor base = i % 3 == 0 && inks.second ? *inks.second : inks.first;
        const QColor colour = plates::at(base, 0.35 + 0.4 * random.next());
        const double radius = 1.5 + 2.5 * random.next();
        canvas.fill(plates::circle({x, y}, radius), colour);
    }
}

// ---- Phased drawings --------------------------------------------------------

PhasedCosmetic::PhasedCosmetic(double period, QWidget *parent) : QWidget(parent), _period(period) {}

// A piece destroyed while still attached must let go of the clock here, as no later hide will do
// it.
PhasedCosmetic::~PhasedCosmetic() {
    if (_attached && _clock)
        _clock->detach();
}

// With a period of 4, a clock at 10 seconds gives 2 / 4 = 0.5. The value is also kept in `_held`,
// which is the answer once detached, so a stopped piece keeps its last look. The period must not
// be zero.
double PhasedCosmetic::phase() const {
    if (_attached && _clock)
        _held = std::fmod(_clock->seconds(), _period) / _period;
    return _held;
}

bool PhasedCosmetic::motionAllowed() const {
    return plates::motionAllowed(this);
}

void PhasedCosmetic::updateMotion() {
    const bool want = moves() && isVisible() && motionAllowed();
    // Has to run before `followClock`: once `_attached` is false, `phase()` no longer reads the
    // clock and would return the value of the last paint.
    if (!want && _attached)
        phase(); // hold the phase it stops at
    plates::followClock(this, want, _clock, _attached);
}

bool PhasedCosmetic::event(QEvent *e) {
    // A theme change or a new parent can change what `motionAllowed()` answers, so the decision is
    // made again.
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::ParentChange)
        updateMotion();
    return QWidget::event(e);
}

void PhasedCosmetic::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    updateMotion();
}

void PhasedCosmetic::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    updateMotion();
}

// ---- Stand-ins ----------------------------------------------------------------

DecorationStandIn::DecorationStandIn(Cosmetic decoration, double faceSize, QWidget *parent)
    : PhasedCosmetic(9, parent), _cosmetic(std::move(decoration)), _face(std::max(0.0, faceSize)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The farthest dot reaches 0.67 + 0.035 = 0.705 of the face from the centre, so a side under
    // 1.41 × the face would cut the sparks.
    setFixedSize(sideFor(_face), sideFor(_face));
}

void DecorationStandIn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    plates::PainterCanvas canvas(p, devicePixelRatioF());
    paintSparks(canvas, QSizeF(size()), CosmeticInks::of(_cosmetic), _face, phase());
}

RingStandIn::RingStandIn(Cosmetic border, QWidget *parent) : QWidget(parent), _cosmetic(std::move(border)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void RingStandIn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    plates::PainterCanvas canvas(p, devicePixelRatioF());
    // The smaller side sets the ring, which then lies in the square at the widget's top left.
    paintRing(canvas, std::min(width(), height()), CosmeticInks::of(_cosmetic));
}

// ---- Name effects ---------------------------------------------------------------

NameEffectText::NameEffectText(QString text, QString effectId, QFont font, std::optional<QColor> color, QWidget *parent)
    : PhasedCosmetic(4, parent), _text(std::move(text)), _font(std::move(font)), _color(color), _reader(readTexture) {
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Comes last, since building the forms uses the text, font, colour and reader set above.
    setEffect(std::move(effectId));
}

void NameEffectText::setEffect(QString effectId) {
    // Without `_applied`, a first call with an empty id would equal the initial `_id` and return
    // before anything was set up.
    if (_applied && effectId == _id)
        return;
    _applied = true;
    _id = std::move(effectId);
    // The lookup comes first because the steps below all read `_piece`: `rebuild` picks the form,
    // `updateMotion` asks `moves()`, and `updateGeometry` follows since a glow makes the size hint
    // larger.
    _piece = CosmeticCatalog::find(CosmeticKind::name, _id);
    rebuild();
    updateMotion();
    loadTexture();
    updateGeometry();
    update();
}

bool NameEffectText::moves() const {
    if (!_piece)
        return false;
    return _piece->style == quorvel::NameStyle::shimmer || _piece->style == quorvel::NameStyle::rainbow ||
           _piece->style == quorvel::NameStyle::texture;
}

void NameEffectText::rebuild() {
    // Deleted at once, not later, so this must not be reached from within an old form's own event.
    // Afterwards at most one of the two is set, and neither is without an effect.
    delete _inner;
    _inner = nullptr;
    delete _drawn;
    _drawn = nullptr;
    if (!_piece)
        return;
    if (_piece->style == quorvel::NameStyle::thruster)
        _inner = new IonNameText(_text, _font, _font.pixelSize() > 0 ? std::optional<double>(_font.pixelSize()) : std::nullopt,
                                 1, this);
    else if (_piece->style == quorvel::NameStyle::shader)
        _inner = new ShaderNameText(_text, _piece->id, _font, _color, this);
    else
        _drawn = new DrawnForm([this](QPainter &p) { paintName(p); }, this);
    for (QWidget *form : {_inner, _drawn})
        if (form) {
            // Forms made while the name is already visible would stay hidden without `show()`, and
            // no layout sizes them, so they get the owner's rect here and in `resizeEvent`.
            form->setObjectName(QStringLiteral("name-") + _piece->id);
            form->setGeometry(rect());
            form->show();
        }
}

void NameEffectText::loadTexture() {
    // Going from a textured effect to an untextured one and back finds the id unchanged and reuses
    // the image held; going through another texture reads again.
    if (!_piece || _piece->style != quorvel::NameStyle::texture || _piece->id == _askedFor)
        return;
    _askedFor = _piece->id;
    ++_loads;
    // Read at once: the picture is small and bundled. A failure leaves the
    // two-colour gradient and is not tried again.
    const QImage image = _reader ? _reader(_piece->asset()) : QImage();
    if (!image.isNull() && _piece && _piece->id == _askedFor) {
        _texture = image;
        update();
    }
}

std::optional<QBrush> NameEffectText::maskAt(const QRectF &box, double t) const {
    if (!_piece)
        return std::nullopt;
    const CosmeticInks inks = CosmeticInks::of(*_piece);
    // Takes positions where -1 is the box's left edge and 1 its right, and may lie outside: in a
    // box from 0 to 100, -2 is at -50.
    auto across = [&](double from, double to) {
        return QLinearGradient(QPointF(box.left() + (from + 1) / 2 * box.width(), box.center().y()),
                               QPointF(box.left() + (to + 1) / 2 * box.width(), box.center().y()));
    };
    switch (_piece->style) {
    case quorvel::NameStyle::thruster:
    case quorvel::NameStyle::shader:
    case quorvel::NameStyle::glow:
        return std::nullopt;
    case quorvel::NameStyle::texture:
        if (!_texture.isNull()) {
            // Scaled to the box's height and moved left by one whole tile per cycle, so the repeat
            // has no seam. A 200 × 50 texture in a box 25 high gives k = 0.5 and tiles 100 wide;
            // at t = 0.25 it has moved 25.
            const double k = box.height() / _texture.height();
            QBrush brush(_texture);
            QTransform m;
            m.translate(box.left() - t * _texture.width() * k, box.top());
            m.scale(k, k);
            brush.setTransform(m);
            return brush;
        }
        break;
    case quorvel::NameStyle::shimmer: {
        // The gradient is as wide as the box and slides from wholly left of it at t = 0 to wholly
        // right at t = 1, with the second ink in the middle at t = 0.5. At both ends the box shows
        // just the first ink, so the restart can't be seen.
        QLinearGradient g = across(4 * t - 3, 4 * t - 1);
        g.setColorAt(0.35, inks.first);
        g.setColorAt(0.5, inks.secondOrFirst());
        g.setColorAt(0.65, inks.first);
        return QBrush(g);
    }
    case quorvel::NameStyle::rainbow: {
        // Seven stops 60° of hue apart, so the first and last match, and t turns them all once
        // round. At t = 0.25 the fourth stop has 180 + 90 = 270°, passed on as 0.75.
        QLinearGradient g = across(-1, 1);
        for (int i = 0; i <= 6; ++i)
            g.setColorAt(i / 6.0, QColor::fromHslF(std::fmod(i / 6.0 * 360 + t * 360, 360.0) / 360.0, 1, 0.675));
        return QBrush(g);
    }
    default:
        break;
    }
    QLinearGradient g = across(-1, 1);
    g.setColorAt(0, inks.first);
    g.setColorAt(1, inks.secondOrFirst());
    return QBrush(g);
}

double NameEffectText::glowRoom() const {
    // The wider shadow's reach; it fades out at the widget's edges.
    return _piece && _piece->style == quorvel::NameStyle::glow ? std::ceil(2 * sigmaOfRadius(22)) : 0;
}

QSize NameEffectText::sizeHint() const {
    if (_inner)
        return _inner->sizeHint();
    const QFontMetricsF fm(_font);
    // The glow's room counts on both sides. The wider shadow's sigma is 22 × 0.57735 + 0.5, about
    // 13.2, so the room is 27 and a glowing name asks for 54 more each way.
    const double room = 2 * glowRoom();
    return QSize(int(std::ceil(fm.horizontalAdvance(_text) + room)), int(std::ceil(fm.height() + room)));
}

QSize NameEffectText::minimumSizeHint() const {
    const QFontMetricsF fm(_font);
    // Room for the ellipsis alone, so a layout may squeeze the name and `paintName` elides it.
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("…")) + 2 * glowRoom())), sizeHint().height());
}

void NameEffectText::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    for (QWidget *form : {_inner, _drawn})
        if (form)
            form->setGeometry(rect());
}

void NameEffectText::paintEvent(QPaintEvent *) {
    if (_inner || _drawn)
        return; // the form's child draws
    QPainter p(this);
    paintName(p);
}

void NameEffectText::paintName(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double room = glowRoom(), ratio = devicePixelRatioF();
    const QFontMetricsF fm(_font);
    // The half pixel is slack, so that rounding doesn't elide a name given just the width it
    // needs.
    const QString shown = fm.elidedText(_text, Qt::ElideRight, width() - 2 * room + 0.5);
    const double textWidth = fm.horizontalAdvance(shown);
    // At the leading edge.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - room - textWidth : room;
    QPainterPath path;
    path.addText(QPointF(x, (height() - fm.height()) / 2 + fm.ascent()), _font, shown);
    // Spans the text as shown, not the widget, so the colours run their full range across a short
    // name too.
    const QRectF box(x, room, textWidth, height() - 2 * room);
    QColor plain = _color.value_or(palette().color(QPalette::WindowText));
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && !_color)
        plain = t->color(QStringLiteral("app-ink"));
    plates::PainterCanvas canvas(p, ratio);
    if (!_piece) {
        canvas.fill(path, plain);
        return;
    }
    const CosmeticInks inks = CosmeticInks::of(*_piece);
    if (_piece->style == quorvel::NameStyle::glow) {
        // The shadows fade out before the edges instead of ending in a line.
        QImage glow(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // The image has physical pixels; the ratio lets the drawing below go on in logical ones.
        // The shadows get an image of their own because the fade erases whatever it covers, which
        // on the widget would include what lies behind.
        glow.setDevicePixelRatio(ratio);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            plates::PainterCanvas shadows(g, ratio);
            shadows.fill(path, inks.secondOrFirst(), sigmaOfRadius(10));
            shadows.fill(path, plates::at(inks.secondOrFirst(), 0.6 * inks.secondOrFirst().alphaF()), sigmaOfRadius(22));
            // From here on a fill keeps what is there in proportion to its own alpha: nothing at
            // the outer edge, all of it `room` further in. Corners are faded by two bands, and the
            // middle isn't touched.
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            const double w = width(), h = height();
            auto band = [&g](QPointF from, QPointF to, const QRectF &area) {
                QLinearGradient fade(from, to);
                fade.setColorAt(0, QColor(0, 0, 0, 0));
                fade.setColorAt(1, QColor(0, 0, 0, 255));
                g.fillRect(area, fade);
            };
            band({0, 0}, {0, room}, QRectF(0, 0, w, room));
            band({0, h}, {0, h - room}, QRectF(0, h - room, w, room));
            band({0, 0}, {room, 0}, QRectF(0, 0, room, h));
            band({w, 0}, {w - room, 0}, QRectF(w - room, 0, room, h));
        }
        p.drawImage(QPointF(0, 0), glow);
        // Drawn after the faded image, so the letters themselves stay at full strength.
        canvas.fill(path, inks.first);
        return;
    }
    if (const std::optional<QBrush> mask = maskAt(box, phase()))
        canvas.fill(path, plates::Fill{*mask});
}

// ---- Profile effect layer -----------------------------------------------------

ProfileEffectLayer::ProfileEffectLayer(QString effectId, QWidget *parent)
    : PhasedCosmetic(12, parent), _id(std::move(effectId)) {
    // The layer lies over the card, so clicks must pass through it and the card must show between
    // the motes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    _piece = CosmeticCatalog::find(CosmeticKind::effect, _id);
    if (_piece && _piece->style == quorvel::NameStyle::shader) {
        _shader = new plates::ShaderCosmetic(CosmeticKind::effect, _piece->id, 0, this);
        _shader->setObjectName(QStringLiteral("effect-") + _piece->id);
        _shader->setGeometry(rect());
    }
}

// With a shader child this layer paints nothing itself, so it has no need to follow the clock.
bool ProfileEffectLayer::moves() const { return _piece && !_shader; }

void ProfileEffectLayer::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_shader)
        _shader->setGeometry(rect());
}

void ProfileEffectLayer::paintEvent(QPaintEvent *) {
    // Without art for the effect, motes drift over the card.
    if (!_piece || _shader)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    plates::PainterCanvas canvas(p, devicePixelRatioF());
    paintMotes(canvas, QSizeF(size()), *_piece, phase());
}

} // namespace quorvel::faces
