/*
 * Draws live samples of cosmetics out of face, card, frame, effect and name widgets. Neither
 * ShopLook nor LevelLook builds anything in its constructor: a resize to a size other than the one
 * last built for calls rebuild(), which deletes the old sample and makes a new child widget. The
 * kind of cosmetic picks the branch, and kinds without a branch of their own end in a line of text
 * that is made smaller until it fits. Both work from a ShopViewer filled beforehand, whose
 * wornIdOf may still read the Me behind it.
 */
#include "quorvel_screens/me/faces/shop_look.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/me/faces/cosmetic_art.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/faces/dressed_face.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace quorvel::faces {

namespace {
// Looked up at each call, so a repaint after a theme change gets the new colour. The fallback
// counts when maybeOf finds no theme.
QColor token(const QWidget *w, const char *name, QColor fallback) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        return t->color(QString::fromLatin1(name));
    return fallback;
}

// Without a theme, "sm" gives 6 and every other size name gives 12.
double radiusOf(const QWidget *w, const QString &size) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        return t->radius(size);
    return size == u"sm" ? 6 : 12;
}

// A profile card in miniature: the face and four bars of text.
class SampleCard : public QWidget {
public:
    SampleCard(double width, double height, bool bars, QWidget *parent) : QWidget(parent), _bars(bars) {
        // Widgets have whole-pixel sizes: a card asked for at 50.5 by 65.65 becomes 51 by 66.
        setFixedSize(int(std::round(width)), int(std::round(height)));
    }
    // A plain card on the third paper with small corners (the level list's).
    void setPlain() {
        _ground = "app-paper-3";
        _radius = QStringLiteral("sm");
    }
    // A layer over the whole card, cut to the card's corners.
    void clipToCorners(QWidget *layer) {
        // Held through a QPointer, so a layer deleted later turns cutClipped() into a no-op
        // instead of leaving a dangling pointer.
        _clipped = layer;
        cutClipped();
    }

protected:
    bool event(QEvent *e) override {
        const bool done = QWidget::event(e);
        // The painted corners read the radius afresh, but the layer's mask is stored, so it must
        // be cut again when the size or the theme's radius may have changed.
        if (e->type() == QEvent::Resize || kit::isStyleEvent(e))
            cutClipped();
        return done;
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        QPainterPath round;
        const double radius = radiusOf(this, _radius);
        // The half-pixel inset puts the one-pixel outline on pixel centres, so the widget's edge
        // doesn't cut half of it away.
        round.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.fillPath(round, token(this, _ground, Qt::white));
        if (!_bars) {
            p.setPen(QPen(token(this, "app-rule", QColor(0, 0, 0, 40)), 1));
            p.drawPath(round);
            return;
        }
        const double w = r.width(), h = r.height(), bar = 0.05 * h;
        p.setPen(Qt::NoPen);
        p.setBrush(token(this, "app-paper-3", QColor(0xDD, 0xDD, 0xDD)));
        // Each pair is a bar's top as a share of the height and its length as a share of the
        // width. On a 78 by 100 card the first bar starts at x 7.8, y 44, and is 48.36 long and 5
        // high.
        for (auto [top, width] : {std::pair{0.44, 0.62}, std::pair{0.54, 0.42}, std::pair{0.68, 0.8}, std::pair{0.78, 0.8}})
            p.drawRoundedRect(QRectF(0.1 * w, top * h, width * w, bar), bar / 2, bar / 2);
    }

private:
    void cutClipped() {
        if (!_clipped)
            return;
        QPainterPath round;
        const double radius = radiusOf(this, _radius);
        round.addRoundedRect(QRectF(rect()), radius, radius);
        // A mask is in the layer's own coordinates, so this fits while the layer's origin is the
        // card's top left corner. It is made of whole pixels, so the cut edge isn't smoothed.
        _clipped->setMask(QRegion(round.toFillPolygon().toPolygon()));
    }

    bool _bars;
    const char *_ground = "app-paper";
    QString _radius = QStringLiteral("lg");
    QPointer<QWidget> _clipped;
};
} // namespace

ShopViewer ShopViewer::of(const Me &me) {
    ShopViewer v;
    v.shownName = me.shownName();
    v.picture = me.pictureSharp();
    v.held = me.held();
    // Keeps a reference to me, so that Me must outlive the viewer and its copies, including those
    // stored in the sample widgets.
    v.wornIdOf = [&me](const Cosmetic &c) { return me.wornIdOf(c); };
    return v;
}

ShopLook::ShopLook(Cosmetic cosmetic, bool large, ShopViewer viewer, QWidget *parent)
    : QWidget(parent), _cosmetic(std::move(cosmetic)), _large(large), _viewer(std::move(viewer)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ShopLook::idOf(const Cosmetic &c, const ShopViewer &viewer) {
    // An empty std::function throws when called, so a viewer without wornIdOf gets the shown id
    // even for a cosmetic it holds.
    if (c.openTo(viewer.held) && viewer.wornIdOf)
        return viewer.wornIdOf(c);
    return c.shownId();
}

QString ShopLook::shownName() const {
    // A name of spaces alone counts as none; any other name is returned untrimmed.
    return _viewer.shownName.trimmed().isEmpty() ? _cosmetic.name : _viewer.shownName;
}

void ShopLook::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (size() != _builtFor)
        rebuild();
}

bool ShopLook::event(QEvent *e) {
    // A name's sample is made in the font and sizes of the moment: made
    // again when the app's font or the look reaches it later.
    const bool named = _cosmetic.kind == CosmeticKind::name || _cosmetic.kind == CosmeticKind::nameplate;
    // The check on _sample leaves the first build to the resize event. Samples of the other kinds
    // aren't rebuilt here.
    if (named && _sample && (e->type() == QEvent::FontChange || e->type() == brisomar::TokensChangedEvent::eventType()))
        rebuild();
    return QWidget::event(e);
}

// Measures by building: each try is a complete widget whose sizeHint() tells whether the text
// fits. The result is a child of this, already sized and centred but not yet shown.
QWidget *ShopLook::nameSample(double s) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool plate = _cosmetic.kind == CosmeticKind::nameplate;
    const QString sizeName = plate ? (_large ? QStringLiteral("xl") : QStringLiteral("md"))
                                   : (_large ? QStringLiteral("2xl") : QStringLiteral("lg"));
    const double room = t ? t->space(plate ? 1 : 2) : (plate ? 4 : 8);
    // Kept at 1 or more so the scaling and the final width stay positive: a width of 6 with 8 of
    // room on both sides would give -10.
    const double fit = std::max(1.0, width() - 2 * room);
    double px = t ? t->fontSize(sizeName) : 16;
    auto make = [&](double size) -> QWidget * {
        QFont font = this->font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(std::lround(size))));
        if (plate)
            return new plates::NameTag(shownName(), idOf(_cosmetic, _viewer), plates::NameTextStyle::of(font), this);
        return new NameEffectText(shownName(), _cosmetic.id, font, token(this, "app-ink", Qt::black), this);
    };
    // Scaled down to fit: a smaller size until the whole sample fits.
    QWidget *w = make(px);
    // Goes straight to the size the overshoot suggests, less two percent because text widths don't
    // scale exactly with the font size. At 24 pixels, a hint of 200 against a fit of 100 gives 24
    // * 0.5 * 0.98 = 11.76, set as 12. It stops after six tries or at 6 pixels.
    for (int i = 0; i < 6 && w->sizeHint().width() > fit && px > 6; ++i) {
        px = std::max(6.0, px * fit / w->sizeHint().width() * 0.98);
        delete w;
        w = make(px);
    }
    const QSize hint = w->sizeHint();
    // Text still too wide after the last try is held to the fitting width.
    w->resize(std::min(hint.width(), int(fit)), hint.height());
    w->move(int((width() - w->width()) / 2), int((height() - w->height()) / 2));
    Q_UNUSED(s);
    return w;
}

void ShopLook::rebuild() {
    delete _sample;
    _sample = nullptr;
    // Noted before the early return below, so an empty size counts as handled until the size
    // changes.
    _builtFor = size();
    const double s = side();
    if (s <= 0)
        return;
    auto centre = [this](QWidget *w) {
        w->move((width() - w->width()) / 2, (height() - w->height()) / 2);
        // A child added to a parent that is already visible stays hidden until it is shown.
        w->show();
    };
    const QString worn = idOf(_cosmetic, _viewer);
    switch (_cosmetic.kind) {
    case CosmeticKind::decoration: {
        // A side of 100 gives a face of 56, leaving a band around it for what the decoration
        // reaches out with.
        const double face = 0.56 * s;
        _sample = new DressedFace(new ProfileFace({_viewer.shownName, std::nullopt, _viewer.picture, {}, face}), face,
                                  Cosmetics{}.withKind(CosmeticKind::decoration, worn), this);
        break;
    }
    case CosmeticKind::effect: {
        // The largest card of 0.78 to 1 that fits both ways: a 200 by 200 box gives 156 by 200,
        // while 100 by 200 gives 100 by about 128.
        const double w = std::min(double(width()), 0.78 * height()), h = w / 0.78;
        auto *card = new SampleCard(w, h, true, this);
        auto *face = new ProfileFace({_viewer.shownName, std::nullopt, _viewer.picture, {}, 0.26 * w}, card);
        face->move(int(0.1 * w), int(0.12 * h));
        // Made after the face so that it is stacked above it, since later siblings lie on top.
        auto *layer = new ProfileEffectLayer(_cosmetic.id, card);
        layer->setGeometry(card->rect());
        card->clipToCorners(layer);
        _sample = card;
        break;
    }
    case CosmeticKind::frame: {
        const double c = 0.5 * s;
        auto *card = new SampleCard(c, 1.3 * c, false, nullptr);
        auto *face = new ProfileFace({_viewer.shownName, std::nullopt, _viewer.picture, {}, 0.3 * c}, card);
        face->move(int(0.09 * c), int(0.09 * c));
        // The frame reaches past the card, so the outer widget is the card plus these margins,
        // rounded up to lose no edge. For a side of 200 the card is 100 by 130; margins of 10 all
        // round would make 120 by 150.
        const QMarginsF room = CardFrameRoom::reachOf(_cosmetic.id, c);
        auto *framed = new CardFrame(worn, card, this);
        framed->resize(int(std::ceil(c + room.left() + room.right())), int(std::ceil(1.3 * c + room.top() + room.bottom())));
        _sample = framed;
        break;
    }
    default:
        // nameSample() has centred its widget already, so this branch shows it and skips centre().
        _sample = nameSample(s);
        _sample->show();
        return;
    }
    centre(_sample);
}

LevelLook::LevelLook(Cosmetic cosmetic, QString wornId, ShopViewer viewer, QWidget *parent)
    : QWidget(parent), _cosmetic(std::move(cosmetic)), _worn(std::move(wornId)), _viewer(std::move(viewer)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reads _worn because wornId was moved from in the initialiser list.
    setObjectName(QStringLiteral("level-look-") + _worn);
}

void LevelLook::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (size() != _builtFor)
        rebuild();
}

void LevelLook::rebuild() {
    delete _sample;
    _sample = nullptr;
    _builtFor = size();
    if (width() <= 0 || height() <= 0)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A face or a card in the middle of the box, with room for what its
    // piece reaches out with; a plate at the box's start.
    auto place = [this, rtl](QWidget *w, bool start = false) {
        // In a box of 100, a piece 60 wide sits at 20 when centred; at the start it sits at 0, or
        // at 40 in a right-to-left layout.
        const int x = !start ? (width() - w->width()) / 2 : rtl ? width() - w->width() : 0;
        w->move(x, (height() - w->height()) / 2);
        w->show();
    };
    // These samples follow the text scale, not the box: at scale 1 the face is 44 pixels and the
    // card 32 by 42. The box size serves for centring.
    const double rem = 16 * stelvane::view::textScaleAt(this);
    switch (_cosmetic.kind) {
    case CosmeticKind::decoration: {
        const double face = 2.75 * rem;
        _sample = new DressedFace(new ProfileFace({_viewer.shownName, std::nullopt, _viewer.picture, {}, face}), face,
                                  Cosmetics{}.withKind(CosmeticKind::decoration, _worn), this);
        // Sized before place(), which centres by the widget's current size.
        _sample->resize(int(std::ceil(face)), int(std::ceil(face)));
        place(_sample);
        return;
    }
    case CosmeticKind::frame: {
        const double w = 2 * rem, h = 2.6 * rem;
        auto *card = new SampleCard(w, h, false, nullptr);
        card->setPlain();
        const QMarginsF room = CardFrameRoom::reachOf(_worn, w);
        auto *framed = new CardFrame(_worn, card, this);
        framed->resize(int(std::ceil(w + room.left() + room.right())), int(std::ceil(h + room.top() + room.bottom())));
        _sample = framed;
        place(_sample);
        return;
    }
    default: break;
    }
    // The plate behind the name, scaled down until it fits.
    const QString name = _viewer.shownName.trimmed().isEmpty() ? _cosmetic.name : _viewer.shownName;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    double px = t ? t->fontSize(QStringLiteral("sm")) : 14;
    auto make = [&](double size) -> QWidget * {
        QFont font = this->font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(std::lround(size))));
        return new plates::NameTag(name, _worn, plates::NameTextStyle::of(font), this);
    };
    QWidget *tag = make(px);
    for (int i = 0; i < 6 && (tag->sizeHint().width() > width() || tag->sizeHint().height() > height()) && px > 6; ++i) {
        // The tighter direction decides. A 100 by 40 tag in an 80 by 20 box has ratios 0.8 and
        // 0.5, so 14 pixels become 14 * 0.5 * 0.98 = 6.86, set as 7.
        const double fit = std::min(double(width()) / tag->sizeHint().width(), double(height()) / std::max(1, tag->sizeHint().height()));
        px = std::max(6.0, px * fit * 0.98);
        delete tag;
        tag = make(px);
    }
    const QSize hint = tag->sizeHint();
    // If the smallest try is still too big, the tag is held to the box both ways.
    tag->resize(std::min(hint.width(), width()), std::min(hint.height(), height()));
    _sample = tag;
    place(_sample, true);
}

} // namespace quorvel::faces

