/*
 * Draws a person's face with voice ripples in one of three looks picked from the theme: round,
 * rounded square, or sharp square inside a frame. A level given to RippleAvatar goes to the
 * ripples, and the level they report back through onShown drives the outline. In the round look
 * the face paints that outline itself; in the square looks a TalkingLine wrapped around the face
 * does. A style event runs restyle, which rebuilds the wrapping when the look changes but keeps
 * the same face widget. The avatar therefore holds level, mute, reach and colour itself, to hand
 * them to each new set of ripples.
 */
#include "quorvel_screens/me/faces/ripple_avatar.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quorvel::faces {

// Every "@" goes, not just a leading one, and trimming comes after, so "@ ann" gives "A" and "@@"
// gives "?".
QString initialOf(const QString &name) {
    QString bare = name;
    bare.remove(QLatin1Char('@'));
    bare = bare.trimmed();
    if (bare.isEmpty())
        return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps a letter with its combining marks, or a surrogate pair,
    // in one piece. Upper-casing can lengthen the result: "ß" becomes "SS".
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, bare);
    const qsizetype end = graphemes.toNextBoundary();
    return bare.left(end > 0 ? end : 1).toUpper();
}

// The result has three meanings: none for round, 0 for a sharp square under the bevelled chrome,
// and otherwise a rounded square. A 40 px face gets 0.22 × 40 = 8.8, rounded to 9. Test for
// presence, not for a non-zero value, to tell square from round.
std::optional<double> voiceCorner(const brisomar::Tokens &tokens, double size) {
    const bool square = tokens.raw(QStringLiteral("app-face-shape")).value_or(QString()).trimmed() == u"square";
    if (!square)
        return std::nullopt;
    return kit::settings_kit::bevel(tokens) ? 0.0 : std::round(0.22 * size);
}

FaceRing faceRingOf(double shown, bool live, const QColor &talk, const QColor &rule) {
    if (shown > 0.05) {
        QColor c = talk;
        c.setAlphaF(float(std::clamp(0.4 + 0.6 * shown, 0.0, 1.0)));
        return {c, 2.5, true};
    }
    if (live)
        return {talk, 2.5, true};
    return {rule, 1, false};
}

namespace {
// The layer over a talking line's child that the line is drawn on.
class LineOver : public QWidget {
public:
    explicit LineOver(TalkingLine *line) : QWidget(line), _line(line) {
        // The layer covers the whole line, child included, so without this it would take the
        // clicks meant for what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        _line->paintLine(p);
    }

private:
    TalkingLine *_line;
};
} // namespace

TalkingLine::TalkingLine(double corner, QColor color, double width, QWidget *child, QWidget *parent)
    : QWidget(parent), _child(child), _corner(corner), _color(color), _width(width) {
    // The child joins before the layer is made, so the layer stacks above it. Reparenting also
    // hides a widget, which is why restyle shows the face again afterwards.
    _child->setParent(this);
    _over = new LineOver(this);
    _over->raise();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double TalkingLine::gap() const { return _corner > 0 ? _width : 0; }

void TalkingLine::setColor(QColor color) {
    _color = color;
    _over->update();
}

// Only the painting is switched. The gap stays reserved, so the face doesn't shift when speech
// starts or stops.
void TalkingLine::setShown(bool shown) {
    if (_shown == shown)
        return;
    _shown = shown;
    _over->update();
}

QSize TalkingLine::sizeHint() const {
    // Rounded up to whole pixels because widget geometry is integral: a 2.5 px line reserves 3 px
    // a side, so a 40 px child asks for 46. resizeEvent must use the same rounding, or the child
    // would not get its full size.
    const int g = int(std::ceil(gap()));
    return _child->sizeHint() + QSize(2 * g, 2 * g);
}

void TalkingLine::resizeEvent(QResizeEvent *) {
    const int g = int(std::ceil(gap()));
    _child->setGeometry(rect().adjusted(g, g, -g, -g));
    _over->setGeometry(rect());
    _over->raise();
}

void TalkingLine::paintLine(QPainter &p) const {
    if (!_shown)
        return;
    // Drawn over the child, in the band of width just outside it.
    p.setRenderHint(QPainter::Antialiasing);
    const double g = gap();
    const QRectF child = QRectF(_child->geometry());
    // A pen paints half its width to either side of its path, so the path runs through the middle
    // of the band. With width 2.5 and a rounded corner it lies 1.25 px outside the child and the
    // stroke covers 0 to 2.5 px out. With a sharp corner the gap is 0, so the path lies 1.25 px
    // inside and covers the child's own edge.
    const QRectF band = child.adjusted(-g + _width / 2, -g + _width / 2, g - _width / 2, g - _width / 2);
    // Half the width is added to keep the curve concentric with the child's: corner 9 and width
    // 2.5 give 10.25.
    const double radius = _corner > 0 ? _corner + _width - _width / 2 : 0;
    p.setPen(QPen(_color, _width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(band, radius, radius);
}

// The face itself: ground, picture or initial, and the ring of the round look.
class RippleFace : public QWidget {
public:
    RippleFace(QImage picture, QString name, double size, QWidget *parent = nullptr)
        : QWidget(parent), _picture(std::move(picture)), _initial(initialOf(name)), _size(size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(name);
        setProperty("kit-draws-round", true); // its own shape, not a mask
    }
    QSize sizeHint() const override { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }
    void setShown(double shown) {
        _shown = shown;
        update();
    }
    void setLive(bool live) {
        _live = live;
        update();
    }
    void setPicture(QImage picture) {
        _picture = std::move(picture);
        update();
    }
    // Doesn't repaint by itself; restyle follows it with setFramed, which does.
    void setCorner(std::optional<double> corner) { _corner = corner; }
    // In a frame the face covers the box it is given, not its own size.
    void setFramed(bool framed) {
        _framed = framed;
        update();
    }
    void setColor(std::optional<QColor> color) { _color = color; }
    QString initial() const { return _initial; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        brisomar::tokenGuard([&] {
            // With no theme above there are no colours to draw with, so the face stays blank until
            // it has one.
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const QRectF box = _framed ? QRectF(rect()) : QRectF(0, 0, _size, _size);
            QPainterPath shape;
            if (_corner)
                shape.addRoundedRect(box, *_corner, *_corner);
            else
                shape.addEllipse(box);
            p.fillPath(shape, t->color(QStringLiteral("app-paper-3")));
            if (!_picture.isNull()) {
                p.save();
                p.setClipPath(shape);
                // Fills the box without distortion, working in device pixels to stay sharp on
                // dense screens. A 200×100 picture in a 40 px box at ratio 2 is scaled to 160×80,
                // and the source rectangle then takes the middle 80×80, starting at x = 40.
                const QImage cover = _picture.scaled(QSizeF(box.size() * devicePixelRatioF()).toSize(),
                                                     Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                const QRectF source((cover.width() - box.width() * devicePixelRatioF()) / 2,
                                    (cover.height() - box.height() * devicePixelRatioF()) / 2,
                                    box.width() * devicePixelRatioF(), box.height() * devicePixelRatioF());
                p.drawImage(box, cover, source);
                p.restore();
            } else {
                const QColor ink = t->color(QStringLiteral("app-ink"));
                p.setFont(kit::pageText(*t, 0.4 * _size, ink, 1.0, false, 0, QStringLiteral("bold")).font());
                p.setPen(ink);
                p.drawText(box, Qt::AlignCenter, _initial);
            }
            if (_corner)
                return; // the square look's line is the TalkingLine around the face
            const QColor talk = _color.value_or(kit::app_colors::online(*t));
            const FaceRing ring = faceRingOf(_shown, _live, talk, t->color(QStringLiteral("app-rule")));
            p.setPen(QPen(ring.color, ring.width));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen so that the whole stroke stays inside the box and isn't cut
            // off at the widget's edge.
            p.drawEllipse(box.adjusted(ring.width / 2, ring.width / 2, -ring.width / 2, -ring.width / 2));
        });
    }

private:
    QImage _picture;
    QString _initial;
    double _size;
    double _shown = 0;
    bool _live = false;
    std::optional<double> _corner;
    std::optional<QColor> _color;
    bool _framed = false;
};

RippleAvatar::RippleAvatar(QImage picture, QString name, double level, double size, bool muted, bool live,
                           std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _size(size), _live(live), _color(color) {
    _face = new RippleFace(std::move(picture), std::move(name), size);
    _face->setLive(live);
    _face->setColor(color);
    _level = level;
    _muted = muted;
    // Round until the look is known; restyled once a theme is above.
    _ripples = new VoiceRipples(_face, size / 2 * 0.85, std::nullopt, this);
    _ripples->setColor(color);
    // Only the face listens here, since no TalkingLine exists until restyle has found a square
    // look.
    _ripples->onShown([face = _face](double s) { face->setShown(s); });
    _ripples->setLevel(level, muted);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(_ripples->sizeHint());
}

QString RippleAvatar::initial() const { return _face->initial(); }
bool RippleAvatar::square() const { return _corner.has_value(); }
double RippleAvatar::overhang() const { return (width() - _size) / 2; }
// The reach is remembered as well as passed on, because restyle makes new ripples and would
// otherwise fall back to its default.
void RippleAvatar::setReach(double reach) {
    _reach = reach;
    _ripples->setReach(reach);
    setFixedSize(_ripples->sizeHint());
}
QRect RippleAvatar::faceRect() const {
    const int m = (width() - int(std::ceil(_size))) / 2;
    return QRect(m, m, int(std::ceil(_size)), int(std::ceil(_size)));
}
QSize RippleAvatar::sizeHint() const { return _ripples->sizeHint(); }

void RippleAvatar::setLevel(double level, bool muted) {
    _level = level;
    _muted = muted;
    _ripples->setLevel(level, muted);
}
void RippleAvatar::setLive(bool live) {
    _live = live;
    _face->setLive(live);
    // In the round look the cast gives null and the face's own ring is enough. Otherwise the line
    // stays on for a voice still above 0.05, the same threshold as in faceRingOf, even when live
    // is switched off.
    if (auto *line = qobject_cast<TalkingLine *>(_ripples->face()))
        line->setShown(live || _ripples->shown() > 0.05);
}
void RippleAvatar::setPicture(QImage picture) { _face->setPicture(std::move(picture)); }

void RippleAvatar::resizeEvent(QResizeEvent *) { _ripples->setGeometry(rect()); }

bool RippleAvatar::event(QEvent *e) {
    // A face polished before it stood under a theme (a list's rows built
    // before the list is placed) is styled once it is shown under one.
    if (e->type() == QEvent::Polish || kit::isStyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void RippleAvatar::lineFollows(double s) {
    auto *line = qobject_cast<TalkingLine *>(_ripples->face());
    if (!line)
        return;
    // The colour given by the caller wins, then the theme's online colour; this fixed green
    // remains only when neither can be had.
    QColor c = _color.value_or(QColor(0x2f, 0xb3, 0x5a));
    if (!_color)
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                c = kit::app_colors::online(*t);
        });
    if (s > 0.05)
        c.setAlphaF(float(std::clamp(0.4 + 0.6 * s, 0.0, 1.0)));
    line->setColor(c);
    line->setShown(_live || s > 0.05);
}

// Does nothing without a theme, leaving _styled unset so that a later style event does the first
// real pass. The wrapping is built from the inside out: face, optional frame, optional line,
// ripples.
void RippleAvatar::restyle() {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const std::optional<double> corner = voiceCorner(*t, _size);
        // The square face of the bevelled chrome stands in its voice frame.
        const bool framed = corner && kit::settings_kit::bevel(*t);
        // An unchanged look keeps its ripples, so a mere colour change doesn't restart them.
        // _styled is needed because _corner starts empty, which would make a first pass in the
        // round look seem already done.
        if (_styled && corner == _corner && framed == bool(_framed)) {
            lineFollows(_ripples->shown()); // a new look may bring a new online colour
            return;
        }
        _styled = true;
        _corner = corner;
        _face->setCorner(corner);
        // Rebuild the frame around the face for the look.
        QWidget *face = _face;
        // This must come before the old ripples are deleted, since a Qt parent deletes its
        // children and the face would go with them.
        _face->setParent(nullptr); // out of the old frames, which go below
        _face->setFramed(framed);
        _framed = nullptr;
        if (framed) {
            _framed = new kit::VoiceFace(_size, _face);
            _framed->setObjectName(QStringLiteral("voice-face"));
            face = _framed;
        }
        double gap = 0;
        if (corner) {
            auto *line = new TalkingLine(*corner, kit::app_colors::online(*t), 2.5, face);
            gap = std::ceil(line->gap()); // the whole pixels the line's box stands off the face
            face = line;
        }
        // A reach set by the caller wins. Otherwise a 40 px face gets 20 × 0.6 = 12 px in the
        // square looks and 20 × 0.85 = 17 px when round.
        auto *ripples = new VoiceRipples(face, _reach.value_or(_size / 2 * (corner ? 0.6 : 0.85)), corner, this);
        // The rings start at the face's edge, past the line's gap (none
        // without a rounded corner).
        ripples->setFaceInset(gap);
        ripples->setColor(_color);
        delete _ripples; // the face moved out of it above
        _ripples = ripples;
        // Connected once _ripples points at the new object, because lineFollows finds the line
        // through it, and before setLevel, so that the restored level can reach both face and
        // line.
        ripples->onShown([this](double s) {
            _face->setShown(s);
            lineFollows(s);
        });
        ripples->setLevel(_level, _muted);
        // Qt doesn't show a child added to a parent that is already visible, and the face was
        // hidden by its reparenting, so each layer is shown explicitly.
        _ripples->show();
        face->show();
        if (_framed)
            _framed->show();
        _face->show();
        setFixedSize(_ripples->sizeHint());
        // If the fixed size comes out the same as before, no resize event arrives to place the new
        // ripples, so they are placed here.
        _ripples->setGeometry(rect());
    });
}

} // namespace quorvel::faces
