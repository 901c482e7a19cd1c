#include "quorvel_screens/me/faces/dressed_face.h"

#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "quorvel_screens/me/faces/cosmetic_art.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/shader_cosmetic.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::faces {

namespace {
// A cosmetic's picture as a square centred on the face.
class ArtSquare : public QWidget {
public:
    // Takes neither mouse nor focus, so that presses go on to the face beneath it.
    ArtSquare(QImage picture, QWidget *parent) : QWidget(parent), _picture(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the picture to the whole widget, so the proportions hold only for a square
        // picture in the square that DressedFace::place() gives.
        p.drawImage(QRectF(rect()), _picture);
    }

private:
    QImage _picture;
};

// Fills a circle with the picture, cropping what sticks out. At size 40 and ratio 1.5 the side is
// 60 device pixels; a 200x100 picture is scaled to 120x60 and drawn from x = -30, which cuts 30
// off each end.
QImage coverCircle(const QImage &picture, double size, double ratio) {
    const int side = std::max(1, int(std::ceil(size * ratio)));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(round);
    const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled), picture);
    p.end();
    // Set only after the painting, since a painter on an image with a ratio would take the
    // coordinates above as logical ones and scale them again.
    out.setDevicePixelRatio(ratio);
    return out;
}
} // namespace

// ---- The plain face -------------------------------------------------------------

ProfileFace::ProfileFace(Fields fields, QWidget *parent) : QWidget(parent), _f(std::move(fields)) {
    // A size below 1 becomes 1, so the widget and the divisions of space in paintEvent() never get
    // an empty square. A fractional size is rounded up for the widget alone: 40.5 gives 41.
    _f.size = std::max(1.0, _f.size);
    const int side = int(std::ceil(_f.size));
    setFixedSize(side, side);
    setAccessibleName(_f.name.trimmed());
}

// Gives the first character in upper case, or an empty string for a blank name, which is what
// leads shown() and paintEvent() to the icon.
QString ProfileFace::initialOf(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A character outside the basic plane takes two QChars; taking one would leave half a
    // surrogate pair.
    const int n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(n).toUpper();
}

QImage ProfileFace::picture() const {
    if (_tried)
        return _decoded;
    // Marked before the attempt, so a missing or undecodable picture is remembered as a null image
    // and not decoded on each paint.
    _tried = true;
    const int width = kit::picture_decode::faceDecodeWidth(this, _f.size);
    if (!_f.picture.isEmpty())
        if (const std::optional<QByteArray> bytes = kit::picture_decode::pictureBytes(_f.picture)) {
            _decoded = kit::picture_decode::decodeCapped(*bytes, width);
            if (!_decoded.isNull())
                return _decoded;
        }
    return _decoded;
}

// The given picture wins over the kept file. The file's result is not kept, so each call with no
// usable given picture reads and decodes the file again.
QImage ProfileFace::drawn() const {
    const QImage given = picture();
    if (!given.isNull() || _f.pictureFile.isEmpty())
        return given;
    // A kept file is tested as it is drawn: it may have gone.
    if (!QFileInfo(_f.pictureFile).isFile())
        return {};
    const std::optional<QByteArray> bytes = kit::picture_decode::fileBytes(_f.pictureFile);
    return bytes ? kit::picture_decode::decodeCapped(*bytes, kit::picture_decode::faceDecodeWidth(this, _f.size)) : QImage();
}

// Follows the same order of choice as paintEvent(); a change to one must be made in the other.
QString ProfileFace::shown() const {
    if (!picture().isNull())
        return QStringLiteral("picture");
    if (!drawn().isNull())
        return QStringLiteral("file");
    return initialOf(_f.name).isEmpty() ? QStringLiteral("icon") : QStringLiteral("initial");
}

void ProfileFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = _f.size, ratio = devicePixelRatioF();
    const QImage shownPicture = drawn();
    // May be null outside a theme; the fixed colours below then stand in and the pack orb is left
    // out.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!shownPicture.isNull()) {
        p.drawImage(QRectF(0, 0, s, s), coverCircle(shownPicture, s, ratio));
        if (t)
            paintPackOrb(p, *t, this, s);
        return;
    }
    const QColor paper = _f.background.value_or(t ? t->color(QStringLiteral("app-paper-2")) : QColor(0xEE, 0xEE, 0xEE));
    const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(0, 0, 0, 40);
    const QColor ink = t ? t->color(QStringLiteral("app-ink")) : QColor(Qt::black);
    p.setPen(QPen(rule, 1));
    p.setBrush(paper);
    // The half-pixel inset keeps the 1-wide pen inside: at size 40 the path runs from 0.5 to 39.5
    // and the stroke covers 0 to 40.
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    const QString initial = initialOf(_f.name);
    if (initial.isEmpty()) {
        stelvane::icons::DrawnIconPainter icon;
        icon.fills = {stelvane::icons::lucide::circleUser.mainText()};
        icon.washes = {stelvane::icons::lucide::circleUser.washText()};
        icon.color = ink;
        // At size 40 the icon is 18 wide and starts at 11, which centres it.
        const double side = 0.45 * s;
        p.save();
        p.translate((s - side) / 2, (s - side) / 2);
        icon.paint(p, QSizeF(side, side));
        p.restore();
    } else {
        QFont f = font();
        // At least 1, because Qt refuses a pixel size of zero; a face of size 1 would round to 0.
        // At size 40 the letter is 16.
        f.setPixelSize(std::max(1, int(std::lround(0.4 * s))));
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, initial);
    }
    if (t)
        paintPackOrb(p, *t, this, s);
}

// ---- The dressed face -----------------------------------------------------------

DressedFace::DressedFace(QWidget *face, double size, Cosmetics worn, QWidget *parent)
    : QWidget(parent), _face(face), _size(std::max(1.0, size)), _worn(std::move(worn)) {
    // Looked up once here: the worn set is fixed for the life of the widget, and rebuild() only
    // changes how it is drawn.
    _border = CosmeticCatalog::find(CosmeticKind::border, _worn.of(CosmeticKind::border));
    _decoration = CosmeticCatalog::find(CosmeticKind::decoration, _worn.of(CosmeticKind::decoration));
    // Room for the widest layer.
    double side = _size;
    // The double is multiplied first, so no whole-number division occurs. A face of 88 with a
    // border needs 102.4; with a decoration that is neither frame nor shader it needs 125.2, so
    // the widget is 126 wide. These factors must match those in place(), or layers are clipped.
    if (_border)
        side = std::max(side, _size * 512 / 440);
    if (_decoration) {
        if (_decoration->style == NameStyle::frame)
            side = std::max(side, double(plates::LotusDecoration::sideFor(_size)));
        else if (_decoration->style == NameStyle::shader)
            side = std::max(side, double(plates::ShaderCosmetic::sideFor(_size)));
        else
            side = std::max(side, _size * 512 / 360);
    }
    // Must come before rebuild(), whose place() centres the layers on the widget's width and
    // height.
    setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    if (_face)
        _face->setParent(this);
    rebuild();
}

QStringList DressedFace::layerKeys() const {
    QStringList keys;
    for (const QPointer<QWidget> &w : _layers)
        if (w)
            keys << w->objectName();
    return keys;
}

bool DressedFace::event(QEvent *e) {
    // The scope is found through the parents, which may not yet be there in the constructor, so
    // the search is repeated on each new parent or show until it yields art.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
        if (!_art)
            if (const ArtKit *kit = stelvane::view::Scope<ArtKit>::peek(this)) {
                _art = kit->art;
                if (_art) {
                    connect(_art.data(), &CosmeticArt::changed, this, &DressedFace::rebuild, Qt::UniqueConnection);
                    rebuild();
                }
            }
    }
    return QWidget::event(e);
}

// Deletes and remakes every layer but the face, which is kept with its state. The order of adding
// is the stacking order: back half of a frame decoration, face, border, decoration.
void DressedFace::rebuild() {
    for (const QPointer<QWidget> &w : _layers)
        if (w && w != _face)
            delete w.data();
    _layers.clear();
    auto add = [this](QWidget *w, const QString &key) {
        w->setObjectName(key);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent already visible stays hidden until shown, as happens when the
        // art changes later.
        w->show();
        _layers << w;
    };
    const bool frame = _decoration && _decoration->style == NameStyle::frame;
    const QString decorationId = _worn.of(CosmeticKind::decoration);
    if (frame)
        add(new plates::LotusDecoration(decorationId, _size, true, this), QStringLiteral("decoration-behind-") + _decoration->id);
    if (_face) {
        // A name the face already has is kept, so layerKeys() may list that in place of "face".
        _face->setObjectName(_face->objectName().isEmpty() ? QStringLiteral("face") : _face->objectName());
        _face->show();
        _layers << _face;
    }
    if (_border) {
        const bool art = _art && _art->has(*_border);
        QWidget *w = nullptr;
        if (art)
            w = new ArtSquare(CosmeticArt::read(_border->asset()), this);
        else
            w = new RingStandIn(*_border, this);
        add(w, QStringLiteral("border-") + _border->id);
    }
    if (_decoration) {
        QWidget *w = nullptr;
        if (frame) {
            w = new plates::LotusDecoration(decorationId, _size, false, this);
        } else if (_decoration->style == NameStyle::shader) {
            w = new plates::ShaderCosmetic(CosmeticKind::decoration, _decoration->id, _size, this);
        } else {
            const bool still = brisomar::BrisomarTheme::platformViewData(this).reducedMotion;
            const std::optional<QString> art = _art ? _art->artOf(*_decoration, !still) : std::nullopt;
            const QImage picture = art ? CosmeticArt::read(*art) : QImage();
            if (!picture.isNull())
                w = new ArtSquare(picture, this);
            else
                w = new DecorationStandIn(*_decoration, _size, this);
        }
        add(w, QStringLiteral("decoration-") + _decoration->id);
    }
    place();
}

void DressedFace::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

// Sizes each layer by its kind and raises them in turn, so the last in _layers ends on top. The
// border is told by its key because ArtSquare has no Q_OBJECT for qobject_cast to use; renaming
// the keys in rebuild() would break the sizes here.
void DressedFace::place() {
    const QPointF c(width() / 2.0, height() / 2.0);
    auto centre = [&c](QWidget *w, double side) {
        const int s = int(std::ceil(side));
        w->setGeometry(int(std::lround(c.x() - s / 2.0)), int(std::lround(c.y() - s / 2.0)), s, s);
    };
    for (const QPointer<QWidget> &w : _layers) {
        if (!w)
            continue;
        const QString key = w->objectName();
        if (w == _face || (key.startsWith(QStringLiteral("border-")) && qobject_cast<RingStandIn *>(w.data())))
            centre(w, _size);
        else if (key.startsWith(QStringLiteral("border-")))
            centre(w, _size * 512 / 440);
        else if (qobject_cast<plates::LotusDecoration *>(w.data()))
            centre(w, w->width());
        else if (qobject_cast<plates::ShaderCosmetic *>(w.data()))
            centre(w, plates::ShaderCosmetic::sideFor(_size));
        else
            centre(w, _size * 512 / 360);
        w->raise();
    }
}

} // namespace quorvel::faces
