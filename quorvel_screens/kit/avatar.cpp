/*
 * Draws a round or framed face for one or two people, with a presence dot and a network mark at
 * its lower end corner. A photo goes from loadPhoto through loadShot, which shows a cached picture
 * at once or starts a coroutine to fetch and decode it; the result waits in a queue shared by all
 * avatars until arrive's drain puts it in its Shot. Each Shot remembers which photo it was last
 * asked for, and late results for another photo are dropped. drawFaces keeps the painted faces in
 * a pixmap that paintEvent copies. Presence is set directly or, on a live avatar, followed from
 * the nearest lookup scope.
 */
#include "quorvel_screens/kit/avatar.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"

#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <deque>

namespace quorvel::kit {

namespace {

const QColor kBusy(0xED, 0x42, 0x45);
const QColor kOnline(0x34, 0xC7, 0x59);
const QColor kAway(0xF0, 0xB2, 0x32);

// How long one turn of the event loop spends showing arrived pictures.
qint64 &arrivalSliceNs() {
    // Four milliseconds, in nanoseconds. It is returned by reference so that setArrivalSlice can
    // change it for all avatars.
    static qint64 ns = 4'000'000;
    return ns;
}


void paintIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// The tokens under a hue scope: one per theme and hue, kept while the
// theme's tokens live (a long list paints many faces of few hues).
brisomar::TokensPtr huedTokens(const brisomar::Tokens &t, const QString &address) {
    static std::vector<std::pair<std::weak_ptr<const brisomar::Tokens>, QHash<QString, brisomar::TokensPtr>>> cache;
    const QString hue = common::hueFor(address);
    // Entries hold their theme weakly, so those of dead themes are cleared here. The cache thus
    // doesn't grow with every theme change, and a new theme at a reused address can't be given an
    // old theme's hues.
    std::erase_if(cache, [](const auto &e) { return e.first.expired(); });
    for (auto &[owner, byHue] : cache)
        if (owner.lock().get() == &t) {
            auto it = byHue.find(hue);
            if (it == byHue.end())
                it = byHue.insert(hue, t.child({{QStringLiteral("hue"), hue}}));
            return *it;
        }
    brisomar::TokensPtr made = t.child({{QStringLiteral("hue"), hue}});
    // weak_from_this only yields a live owner when the tokens are held by a shared_ptr; otherwise
    // the entry is expired at once and dropped on the next call.
    cache.push_back({t.weak_from_this(), {{hue, made}}});
    return made;
}

} // namespace

// ---- presence dot

PresenceDot::PresenceDot(PresenceShown presence, double diameter, QWidget *parent)
    : QWidget(parent), _presence(std::move(presence)), _diameter(diameter) {
    setObjectName(keyOf(_presence));
    setAccessibleName(labelOf(_presence));
    // Rounded up to whole pixels, so that a fractional diameter such as 23.2 gets a 24 px widget
    // and isn't cut off at its edge.
    setFixedSize(int(std::ceil(diameter)), int(std::ceil(diameter)));
}

void PresenceDot::setPresence(PresenceShown presence) {
    _presence = std::move(presence);
    setObjectName(keyOf(_presence));
    setAccessibleName(labelOf(_presence));
    update();
}

QSize PresenceDot::sizeHint() const { return size(); }

QString PresenceDot::keyOf(const PresenceShown &p) {
    // Busy is tested before online here, in labelOf and in paintDot, so someone both busy and
    // online has the name, label and look of busy. The three must keep the same order.
    if (p.busy)
        return QStringLiteral("presence-busy");
    if (p.online)
        return QStringLiteral("presence-online");
    return QStringLiteral("presence-away");
}

QString PresenceDot::labelOf(const PresenceShown &p) {
    if (p.busy)
        return QStringLiteral("Busy");
    if (p.online)
        return QStringLiteral("Online on ") + p.network;
    return QStringLiteral("Away");
}

// The ring is never thinner than 1 px: a 5 px dot would get 0.9 and is given 1.
double PresenceDot::ringOf(double diameter) { return std::max(1.0, 0.18 * diameter); }
// The busy bar stays between 1.5 and 3 px high: a 10 px dot works out at 1.4 and gets 1.5, a 30 px
// dot at 4.2 and gets 3.
double PresenceDot::barHeightOf(double diameter) { return std::clamp(0.14 * diameter, 1.5, 3.0); }

void PresenceDot::paintDot(QPainter &p, const QRectF &box, const PresenceShown &presence, const QColor &ground) {
    const double s = box.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);
    // Clipping to the outer circle keeps the ground colour from filling the corners of the box.
    p.setClipPath(circle);
    p.fillPath(circle, ground); // the ring of background
    const double ring = ringOf(s);
    const QRectF inner = box.adjusted(ring, ring, -ring, -ring);
    const QColor fill = presence.busy ? kBusy : presence.online ? kOnline : kAway;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(inner);
    if (presence.busy) {
        const double w = 0.42 * s, h = barHeightOf(s);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h), 2, 2);
    } else if (!presence.online) {
        // A crescent: a disc of background at alignment (0.7, -0.7).
        const double c = 0.5 * s;
        // Alignment -1 to 1 moves the disc across the free space of the box. For a 10 px dot at
        // the origin the disc is 5 px wide and its centre is x = 2.5 * 1.7 + 2.5 = 6.75, y = 2.5 *
        // 0.3 + 2.5 = 3.25, up and to the right.
        const QPointF centre(box.left() + (box.width() - c) / 2 * (1 + 0.7) + c / 2,
                             box.top() + (box.height() - c) / 2 * (1 - 0.7) + c / 2);
        QPainterPath innerClip;
        innerClip.addEllipse(inner);
        // The clip now narrows to the coloured disc, so the cut-out bites into the colour only.
        p.setClipPath(innerClip);
        p.setBrush(ground);
        p.drawEllipse(centre, c / 2, c / 2);
    }
    p.restore();
}

void PresenceDot::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter p(this);
    paintDot(p, QRectF(0, 0, _diameter, _diameter), _presence,
             t ? t->color(QStringLiteral("brisomar-bg")) : palette().window().color());
}

// ---- avatar

Avatar::Avatar(QList<FacePerson> people, double size, QWidget *parent)
    : QWidget(parent), _people(std::move(people)), _size(size),
      _slide(new stelvane::view::AnimationController(160, this)) {
    _slide->setCurve(QEasingCurve::OutCubic);
    // The mark is a child widget but its disc is painted by the avatar, so each step of the slide
    // has to move the one and repaint the other.
    connect(_slide, &stelvane::view::AnimationController::valueChanged, this, [this] {
        placeMark();
        update();
    });
    setFixedSize(sizeHint());
    // At this point the avatar may not yet stand under a FacePhotos scope; event() asks again for
    // the photos that need one.
    loadPhoto();
}

Avatar::~Avatar() = default;

// With 0 the time test in the drain fails at once, and each turn then takes a single arrival.
void Avatar::setArrivalSlice(qint64 ns) { arrivalSliceNs() = ns; }


double Avatar::dotOf(double size, bool compact) { return size * (compact ? 0.44 : 0.58); }
// Negative for both forms, so the dot hangs out past the face: at size 40 the dot is 23.2 wide and
// the offset is 0.8 - 3.87 = -3.07.
double Avatar::offsetOf(double size, bool compact) { return size * 0.02 - dotOf(size, compact) / 6; }

QPointF Avatar::markOffsets(double size, bool compact, bool withDot, double t) {
    if (!withDot)
        return {-3, -3};
    const double d = dotOf(size, compact), o = offsetOf(size, compact);
    // At rest the mark's disc starts a third of the way into the dot and lies partly under it; at
    // t = 1 it clears the dot by 2 px. At size 40 that is 4.67 against 22.13 in from the end edge.
    const double away = o + d / 3, over = o + d + 2;
    return {o, away + (over - away) * t}; // (bottom, end)
}

double Avatar::overhang() const { return overhangOf(_size); }

// Room on every side for what hangs over the face: at least the 3 px of a mark without a dot, or
// the dot's own overhang. The full-size dot reaches further than the compact one, so setCompact
// need not resize the widget. At size 40 this gives 4, and a widget of 48.
double Avatar::overhangOf(double size) { return std::ceil(std::max(3.0, -offsetOf(size, false))); }

QRectF Avatar::faceRect() const { return QRectF(overhang(), overhang(), _size, _size); }

QSize Avatar::sizeHint() const {
    const int side = int(std::ceil(_size + 2 * overhang()));
    return QSize(side, side);
}

void Avatar::setPeople(QList<FacePerson> people) {
    _people = std::move(people);
    loadPhoto();
    // The presence belonged to the people before, so a live avatar looks it up again. With two
    // people, or one without an address, follow clears it.
    if (_live)
        follow();
    update();
}

void Avatar::setPresence(std::optional<PresenceShown> presence) {
    // A presence that has nothing to show counts as none, which removes the dot and also puts the
    // mark back in its place without one.
    if (presence && !presence->shown())
        presence.reset();
    _presence = std::move(presence);
    if (_presence && !_dot) {
        const double d = dotOf(_size, _compact);
        _dot = new PresenceDot(*_presence, d, this);
        _dot->show();
    } else if (!_presence && _dot) {
        delete _dot;
        _dot = nullptr;
    }
    if (_dot)
        _dot->setPresence(*_presence);
    setAccessibleDescription(_presence ? PresenceDot::labelOf(*_presence) : QString());
    placeMark();
    update();
}

void Avatar::setLive(bool live) {
    _live = live;
    // Turning live off ends the connection to the lookup but leaves the last presence standing,
    // since follow sets a presence only while live.
    follow();
}

bool Avatar::event(QEvent *e) {
    // The nearest lookup scope depends on the parents, so it is looked for again whenever the
    // avatar is moved or shown.
    if (_live && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show))
        follow();
    // Made before it stood under the root, a face looks for its photo again there.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && !_photosSeen &&
        stelvane::view::Scope<FacePhotos>::peek(this)) {
        const int faces = std::min<int>(int(_people.size()), 2);
        bool again = false;
        for (int i = 0; i < faces; ++i) {
            const QString &photo = _people[i].photo;
            if (!photo.isEmpty() && !photo.startsWith(u'/')) {
                // loadShot returns early for a photo it was already asked for, so the remembered
                // name is cleared to make it try again. Paths starting with a slash are left
                // alone, as they are read without the scope.
                _shots[size_t(i)].photoFor.clear();
                again = true;
            }
        }
        if (again)
            loadPhoto();
    }
    return QWidget::event(e);
}

void Avatar::follow() {
    const bool one = _live && _people.size() == 1 && !_people.front().address.isEmpty();
    auto *scope = one ? PresenceLookupScope::nearest(this) : nullptr;
    PresenceLookup *lookup = scope ? scope->value().data() : nullptr;
    // follow is also the slot for the lookup's changes, so it connects only when the lookup is a
    // different one; otherwise each change would add another connection.
    if (lookup != _lookup) {
        disconnect(_following);
        _lookup = lookup;
        if (lookup)
            _following = connect(lookup, &PresenceLookup::changes, this, &Avatar::follow);
    }
    if (_live)
        setPresence(lookup && one ? lookup->shownOf(_people.front().address) : std::nullopt);
}

void Avatar::setMark(QWidget *mark, std::optional<QColor> markColor) {
    // The mark before is deleted later, not at once, so replacing it from within one of its own
    // events is possible. Passing the same mark again keeps it.
    if (_mark && _mark != mark)
        _mark->deleteLater();
    _mark = mark;
    _markColor = markColor;
    if (_mark) {
        // The avatar takes ownership of the mark here. setParent hides a widget, hence the show()
        // below.
        _mark->setParent(this);
        _mark->setObjectName(_mark->objectName().isEmpty() ? QStringLiteral("face-network-mark") : _mark->objectName());
        _mark->show();
    }
    placeMark();
    update();
}

void Avatar::setCompact(bool compact) {
    _compact = compact;
    placeMark();
    update();
}

void Avatar::enterEvent(QEnterEvent *) {
    // The mark slides only when there is a dot for it to uncover.
    if (!(_presence && _mark))
        return;
    _over = true;
    _slide->animateTo(1);
}

void Avatar::leaveEvent(QEvent *) {
    // Going back depends on the slide having started, not on the presence, so the mark still
    // returns if the dot was removed while the pointer was over the face.
    if (!_over)
        return;
    _over = false;
    _slide->animateTo(0);
}

void Avatar::placeMark() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_dot) {
        const double d = dotOf(_size, _compact), o = offsetOf(_size, _compact);
        const QRectF face = faceRect();
        const double left = rtl ? face.left() + o : face.right() - o - d;
        _dot->setFixedSize(int(std::ceil(d)), int(std::ceil(d)));
        _dot->move(QPointF(left, face.bottom() - o - d).toPoint());
        _dot->raise(); // over the mark
    }
    if (!_mark)
        return;
    // The x of this point is the distance from the bottom and the y the distance from the end
    // edge, which is the left one in a right-to-left layout.
    const QPointF off = markOffsets(_size, _compact, bool(_presence), _slide->curvedValue());
    const QSize m = _mark->sizeHint();
    const QRectF face = faceRect();
    // The mark's disc is 2 px around the mark.
    const double discW = m.width() + 4, discH = m.height() + 4;
    const double left = rtl ? face.left() + off.y() : face.right() - off.y() - discW;
    const double top = face.bottom() - off.x() - discH;
    _mark->setGeometry(QRectF(left + 2, top + 2, m.width(), m.height()).toRect());
}

// With two people each face is 0.68 of the size, 27.2 at size 40, and its photo is decoded for
// that smaller side.
double Avatar::faceSide() const { return _people.size() < 2 ? _size : 0.68 * _size; }

void Avatar::loadPhoto() {
    // An avatar without people still has one face, which is drawn from a default person.
    const int faces = _people.size() < 2 ? 1 : 2;
    const FacePhotos *photos = stelvane::view::Scope<FacePhotos>::peek(this);
    // Remembered so that event() asks again only if no scope was found this time.
    _photosSeen = photos != nullptr;
    for (int i = 0; i < faces; ++i)
        loadShot(i);
    if (faces < 2)
        _shots[1] = Shot{}; // no second face
}

void Avatar::loadShot(int face) {
    Shot &shot = _shots[size_t(face)];
    const FacePerson person = _people.value(face);
    if (person.photo == shot.photoFor)
        return;
    // Set before any work starts, because the coroutines and the queue compare against it to tell
    // whether their result is still wanted.
    shot.photoFor = person.photo;
    std::optional<QString> text;
    const FacePhotos *photos = stelvane::view::Scope<FacePhotos>::peek(this);
    const int width = picture_decode::faceDecodeWidth(this, faceSide());
    if (person.photo.startsWith(u'/')) {
        // File bytes become base64 text, the form the picture cache and the decoder take for all
        // three kinds of source.
        if (const auto bytes = picture_decode::fileBytes(person.photo))
            text = QString::fromLatin1(bytes->toBase64());
    } else if (person.photo.startsWith(QLatin1String("friend:"))) {
        if (photos && photos->friendPicture)
            text = photos->friendPicture(person.photo.mid(7));
    } else if (!person.photo.isEmpty() && photos && photos->fetch) {
        // Shown when the bytes arrive; the face before stays meanwhile.
        showFetched(QPointer<Avatar>(this), face, person.photo, *photos, width);
        return;
    }
    if (!text) {
        shot.photo = QImage(); // the initials face
        // The cover goes with the photo it was made from. paintFace tries the cover first, so one
        // left behind would be painted instead of the initials.
        shot.cover = {};
        return;
    }
    // A cached picture is shown within this call, without a turn through the queue. It has no
    // cover, so paintFace scales it itself.
    if (const QImage hit = picture_decode::cachedPicture(*text, width); !hit.isNull()) {
        shot.photo = hit;
        shot.cover = {};
        return;
    }
    showDecoded(QPointer<Avatar>(this), face, person.photo, *text, width);
}

// Parameters by value: a lambda's captures would die with the closure before
// the coroutine resumes.
QCoro::Task<void> Avatar::showDecoded(QPointer<Avatar> self, int face, QString asked, QString text, int width) {
    // The face is drawn from a square of its own pixels, scaled on the worker.
    const int side = int(std::lround(self->faceSide() * self->devicePixelRatioF()));
    auto task = picture_decode::decodedFace(text, width, side);
    picture_decode::DecodedFace decoded = co_await std::move(task);
    // While the worker ran, the avatar may have been deleted or given another photo; in both cases
    // the result is dropped.
    if (!self || self->_shots[size_t(face)].photoFor != asked)
        co_return;
    if (decoded.picture.isNull())
        stelvane::devLog(QStringLiteral("kit"), QStringLiteral("a face picture did not decode; showing initials"));
    arrive(self, face, asked, std::move(decoded.picture), Cover{std::move(decoded.square), std::move(decoded.round)});
}

// The copy of FacePhotos lives in the coroutine's frame, so its fetch function outlasts the wait
// even if the scope it came from does not.
QCoro::Task<void> Avatar::showFetched(QPointer<Avatar> self, int face, QString asked, FacePhotos photos, int width) {
    auto fetching = photos.fetch(asked);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!self || self->_shots[size_t(face)].photoFor != asked)
        co_return;
    if (!bytes || bytes->isEmpty()) {
        arrive(self, face, asked, QImage(), Cover{}); // the initials face
        co_return;
    }
    auto showing = showDecoded(self, face, asked, QString::fromLatin1(bytes->toBase64()), width);
    co_await std::move(showing);
}

// Pictures that arrive together (a list's worth) are shown a slice per turn
// of the event loop: each turn takes arrivals for about 4 ms, drawing each
// face ahead into its picture, and leaves the rest to the next turn. The
// avatars are only marked for painting, so the frame that follows paints
// each once, as a copy of its picture.
void Avatar::arrive(QPointer<Avatar> self, int face, QString asked, QImage image, Cover cover) {
    struct Arrival {
        QPointer<Avatar> to;
        int face = 0;
        QString asked;
        QImage image;
        Cover cover;
    };
    static std::deque<Arrival> queue;
    static bool draining = false;
    static std::function<void()> drain;
    // A later picture for the same face takes the place of the one waiting.
    const auto same =
        std::find_if(queue.begin(), queue.end(), [&](const Arrival &a) { return a.to == self && a.face == face; });
    if (same != queue.end())
        *same = {std::move(self), face, std::move(asked), std::move(image), std::move(cover)};
    else
        queue.push_back({std::move(self), face, std::move(asked), std::move(image), std::move(cover)});
    // A drain is already scheduled and will reach this arrival, so there is never more than one
    // under way.
    if (draining)
        return;
    draining = true;
    drain = [] {
        QElapsedTimer spent;
        spent.start();
        // At least one a turn, so a slow paint never stops the queue.
        for (bool first = true; !queue.empty() && (first || spent.nsecsElapsed() < arrivalSliceNs()); first = false) {
            Arrival a = std::move(queue.front());
            queue.pop_front();
            // Checked again, since the avatar may have gone or changed its photo while the arrival
            // stood in the queue.
            if (!a.to || a.to->_shots[size_t(a.face)].photoFor != a.asked)
                continue;
            Shot &shot = a.to->_shots[size_t(a.face)];
            shot.photo = std::move(a.image); // a null image falls back to the initials face
            shot.cover = std::move(a.cover);
            // Drawing here makes the cost of the face count towards this turn's slice; the paint
            // event then finds the key unchanged and only copies the pixmap.
            a.to->drawFaces();
            a.to->update();
        }
        // The flag stays set while arrivals are left over, so that arrive() adds to the queue
        // without scheduling a second drain.
        if (queue.empty())
            draining = false;
        else
            stelvane::view::FrameScheduler::instance().defer(qApp, drain);
    };
    stelvane::view::FrameScheduler::instance().defer(qApp, drain);
}

void Avatar::paintFace(QPainter &p, const brisomar::Tokens &t, const FacePerson &person, const QRectF &box,
                       bool square, const QImage *photo, const Cover *cover) {
    if (person.address == QLatin1String("claude:claude")) {
        paintClaudeFace(p, box, square);
        return;
    }
    const brisomar::TokensPtr hued = huedTokens(t, person.address);
    QPainterPath shape;
    if (square)
        shape.addRect(box);
    else
        shape.addEllipse(box);
    // A photo made ready on the worker for these very pixels is copied as it is.
    const double ratio = p.device()->devicePixelRatioF();
    const QImage *ready = cover ? (square ? &cover->square : &cover->round) : nullptr;
    // The cover is used only when it matches the box in device pixels, such as 60 by 60 for a 40
    // px box at ratio 1.5. After a move to a screen with another ratio the photo below is scaled
    // instead.
    if (ready && !ready->isNull() && ready->width() == int(std::lround(box.width() * ratio)) &&
        ready->height() == int(std::lround(box.height() * ratio))) {
        p.drawImage(box, *ready, QRectF(ready->rect()));
        return;
    }
    if (photo && !photo->isNull()) {
        // Cover the box, filled through a brush: cheaper than a clip path.
        const QSizeF s = QSizeF(photo->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QBrush brush(*photo);
        QTransform fit;
        // Centres the enlarged photo on the box. A 200 by 100 photo in a 40 px box becomes 80 by
        // 40, scaled by 0.4, and loses 20 px on the left and on the right.
        fit.translate(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2);
        fit.scale(s.width() / photo->width(), s.height() / photo->height());
        brush.setTransform(fit);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillPath(shape, brush);
        p.restore();
        return;
    }
    p.fillPath(shape, settings_kit::settingsHueWash(*hued));
    const QColor ink = settings_kit::settingsHue(*hued);
    const QString letters = common::initials(person.name);
    // A name that yields no initials gets a person icon in the same hue, half as wide as the face.
    if (letters.isEmpty()) {
        const double s = 0.5 * box.width();
        paintIcon(p, stelvane::icons::lucide::userRound, ink,
                  QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)));
        return;
    }
    p.setPen(ink);
    p.setFont(pageText(*hued, 0.38 * box.width(), ink, std::nullopt, false, 0, QStringLiteral("semibold")).font());
    p.drawText(box, Qt::AlignCenter, letters);
}

bool Avatar::drawFaces() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return false;
    // The faces are drawn once into a picture and reused until the theme,
    // the people, the photo or the direction change: a long list repaints
    // many avatars at once.
    const double dpr = devicePixelRatioF();
    QString key = QString::number(quintptr(t.get())) + u'|' + QString::number(dpr) + u'|' +
                  QString::number(int(layoutDirection()));
    // A new picture has a new cacheKey, so an arrived photo changes the key without its pixels
    // being compared.
    for (const Shot &shot : _shots)
        key += u'|' + QString::number(shot.photo.cacheKey()) + u'|' + QString::number(shot.cover.round.cacheKey());
    for (const FacePerson &f : _people)
        key += u'|' + f.address + u'|' + f.name;
    if (key != _facesKey || _faces.isNull()) {
        // The pixmap is made in device pixels, 72 for a 48 px widget at ratio 1.5, and the ratio
        // set on it lets paintFaces go on working in widget coordinates.
        _faces = QPixmap((QSizeF(size()) * dpr).toSize());
        _faces.setDevicePixelRatio(dpr);
        _faces.fill(Qt::transparent);
        QPainter fp(&_faces);
        paintFaces(fp, *t);
        _facesKey = key;
    }
    return true;
}

void Avatar::paintEvent(QPaintEvent *) {
    // Without a theme nothing is painted. Past this point a theme exists, which the disc's default
    // colour below relies on.
    if (!drawFaces())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, _faces);
    if (_mark) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same 2 px that placeMark leaves around the mark; the two must change together. The
        // mark, being a child widget, paints itself over this disc afterwards.
        QRectF disc = QRectF(_mark->geometry()).adjusted(-2, -2, 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(_markColor.value_or(t->color(QStringLiteral("brisomar-bg"))));
        p.drawEllipse(disc);
    }
}

void Avatar::paintFaces(QPainter &p, const brisomar::Tokens &tokens) {
    const brisomar::Tokens *t = &tokens;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face = faceRect();
    const bool bevel = settings_kit::bevel(*t);
    const QColor ground = t->color(QStringLiteral("brisomar-bg"));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF inner = face;
    if (bevel) {
        // The retro face frame: one sunken ring on paper around the face.
        const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
        const double ring = brisomar::bevel::ringOf(devicePixelRatioF());
        brisomar::bevel::paint(p, face, palette, brisomar::BevelStyle::sunken, palette.paper, ring, 1);
        // The face moves inside the ring, so that it doesn't paint over the frame.
        inner = face.adjusted(ring, ring, -ring, -ring);
        p.setRenderHint(QPainter::Antialiasing);
    }
    if (_people.size() < 2) {
        // value(0) gives a default person for an empty list, where indexing would be out of range.
        paintFace(p, *t, _people.value(0), inner, bevel, &_shots[0].photo, &_shots[0].cover);
    } else if (bevel) {
        // The framed look shows two people as one group icon in the first person's hue, without
        // their photos.
        const brisomar::TokensPtr hued = huedTokens(*t, _people[0].address);
        const double s = 0.55 * _size;
        paintIcon(p, stelvane::icons::lucide::users, settings_kit::settingsHue(*hued),
                  QRectF(inner.center() - QPointF(s / 2, s / 2), QSizeF(s, s)));
    } else {
        // The faces sit at opposite corners and overlap in the middle: at size 40 each is 27.2
        // wide and the second starts 12.8 in. Right-to-left layouts swap the sides but not the
        // heights.
        const double f = 0.68 * _size;
        const QRectF first(rtl ? face.right() - f : face.left(), face.top(), f, f);
        const QRectF second(rtl ? face.left() : face.right() - f, face.bottom() - f, f, f);
        paintFace(p, *t, _people[0], first, false, &_shots[0].photo, &_shots[0].cover);
        // A ring of background cuts the second face off from the first.
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(second.adjusted(-2, -2, 2, 2));
        paintFace(p, *t, _people[1], second, false, &_shots[1].photo, &_shots[1].cover);
    }
}

} // namespace quorvel::kit
