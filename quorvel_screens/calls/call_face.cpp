/*
 * Draws a person's face in a call and the small parts around it: buttons laid over a tile, a
 * coloured role name and a line whose height follows the headset note. A face chooses one source
 * for its picture when it is made, then looks there again on each change signal and decodes only
 * when the picture's text differs. The tile wrapper shows its buttons under the pointer, or
 * constantly where there is no mouse. The headset line turns its note into a target height and
 * moves towards it, announcing each step.
 */
#include "quorvel_screens/calls/call_face.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QEnterEvent>
#include <QInputDevice>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// Gives a null image for empty text and for text that yields no bytes, which is also what the
// avatar starts with. The decode width follows the face's size in its context.
QImage callFacePicture(const QString &text, double size, const QWidget *context)
{
    if (text.isEmpty())
        return {};
    const auto bytes = kit::picture_decode::pictureBytes(text);
    if (!bytes)
        return {};
    return kit::picture_decode::decodeCapped(*bytes, kit::picture_decode::faceDecodeWidth(context, size));
}

} // namespace

CallFace::CallFace(CallFaceSources sources, VoiceChannel space, QString id, QString name, double size,
                   CallFaceOptions options, QWidget *parent)
    : QWidget(parent), _sources(std::move(sources)), _space(std::move(space)), _id(std::move(id)), _name(std::move(name)),
      _size(size), _options(std::move(options))
{
    setObjectName(QStringLiteral("call-face-") + _id);
    _avatar = new faces::RippleAvatar(QImage(), _name, _options.level, _size, _options.muted, false, std::nullopt, this);
    // Mouse events go past the avatar to the face, so the avatar's area acts as part of it.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A room already open; a face never opens one.
    HangoutRoom *room = _sources.voice ? _sources.voice->heldHangout(_space) : nullptr;
    // A held room comes first, even for the own face. The choice is made once here and _look()
    // only follows it, so a room opened later does not change the source of an existing face.
    if (room) {
        _from = CallFaceFrom::room;
        _room = room;
        // The room's store tells when a person's picture arrives.
        connect(room, &HangoutRoom::changed, this, &CallFace::_look);
    } else if (_id == u"me") {
        _from = CallFaceFrom::profile;
        if (_sources.pictures.me)
            connect(_sources.pictures.me, &Me::changed, this, &CallFace::_look);
    } else if (!_options.username || _options.username->isEmpty()) {
        // Without a name there is nothing to match in the friend list. Ruling this out here is
        // also what lets _look() dereference the username in the friend list case.
        _from = CallFaceFrom::none;
    } else {
        _from = CallFaceFrom::friendList;
        if (_sources.pictures.buddies)
            connect(_sources.pictures.buddies, &Buddies::changed, this, &CallFace::_look);
    }
    // Shows what is known already, without waiting for a first signal.
    _look();
}

void CallFace::_look()
{
    // Stays empty when the source is gone or knows no picture, and _show() then clears a picture
    // shown before.
    QString picture;
    switch (_from) {
    case CallFaceFrom::room:
        if (_room) {
            // The id "me" is an alias used by the call screens; the room knows the person by a
            // real id, so it is exchanged before the lookup.
            const QString who = _id == u"me" ? _room->me() : _id;
            picture = hangout_screen::spacePictureNow(_sources.pictures, _room, who).value_or(QString());
        }
        break;
    case CallFaceFrom::profile:
        if (_sources.pictures.me)
            picture = _sources.pictures.me->pictureSharp();
        break;
    case CallFaceFrom::none:
        break;
    case CallFaceFrom::friendList:
        if (_sources.pictures.buddies)
            for (const Buddy &b : _sources.pictures.buddies->records())
                if (b.username == *_options.username) {
                    // The first record with this username decides, even if its picture is empty.
                    picture = b.picture;
                    break;
                }
        break;
    }
    _show(picture);
}

void CallFace::_show(const QString &picture)
{
    // The sources signal changes of many kinds, so comparing the text avoids decoding the same
    // picture again. On the first look an empty text also ends here, as the avatar already has a
    // null image.
    if (picture == _picture)
        return;
    _picture = picture;
    _avatar->setPicture(callFacePicture(_picture, _size, this));
}

void CallFace::setLevel(double level, bool muted)
{
    _options.level = level;
    _options.muted = muted;
    _avatar->setLevel(level, muted);
}

QSize CallFace::sizeHint() const { return _avatar->sizeHint(); }

void CallFace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = _avatar->sizeHint();
    // The avatar keeps its own size and is centred. A hint of 60 in a width of 100 starts at 20;
    // in a width of 50 it starts at -5 and is cut evenly on both sides.
    _avatar->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

CallFace *callFace(const CallFaceSources &sources, const VoiceChannel &space, const QString &id, const QString &name,
                   double size, CallFaceOptions options, QWidget *parent)
{
    return new CallFace(sources, space, id, name, size, std::move(options), parent);
}

// Returns the test itself by reference, so it can be replaced for all tiles at once. That is why
// toolsShown() has two pairs of brackets: the first fetches the function, the second runs it.
std::function<bool()> &TileTools::mouseHere()
{
    static std::function<bool()> here = [] {
        const auto devices = QInputDevice::devices();
        for (const QInputDevice *d : devices)
            if (d->type() == QInputDevice::DeviceType::Mouse || d->type() == QInputDevice::DeviceType::TouchPad)
                return true;
        // No device list at all (offscreen, some sessions): a desktop has a mouse.
        return devices.isEmpty();
    };
    return here;
}

QWidget *tileToolButton(const TileTool &tool, QWidget *parent)
{
    auto *b = new brisomar::BrisomarPressable(parent);
    b->setObjectName(QStringLiteral("tile-tool"));
    b->setSemanticLabel(tool.label);
    b->setAccessibleName(tool.label);
    b->setToolTip(tool.label);
    b->setHaptic(brisomar::HapticKind::light);
    // A tool without an action gets an empty one, so a tap has something to call.
    b->setOnTap(tool.onPressed ? tool.onPressed : [] {});
    b->setPainter([b, icon = tool.icon](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        const auto tokens = brisomar::tokensOf(b);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = tokens->color(state.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("brisomar-bg"));
        ground.setAlphaF(0.9);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(box);
        if (state.focused) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
            // Moved in by half the width of the pen, so the whole ring stays inside the box, which
            // the ground fills to its edge.
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        const double side = 16;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, tokens->color(QStringLiteral("app-ink")), 2,
                                                                 false, brisomar::pixelLookAt(b), false);
        p.save();
        p.translate(box.center() - QPointF(side / 2, side / 2));
        plan.painter.paint(p, QSizeF(side, side));
        p.restore();
    });
    b->setFixedSize(int(TileTools::kSide), int(TileTools::kSide));
    return b;
}

TileTools::TileTools(QList<TileTool> tools, QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("tile-tools"));
    // The wrapper becomes the child's parent and so its owner. The buttons are made after it and
    // start above it in the stacking order.
    _child->setParent(this);
    for (const TileTool &tool : tools)
        _buttons.push_back(tileToolButton(tool, this));
    _place();
}

bool TileTools::toolsShown() const { return !_buttons.isEmpty() && (_over || !mouseHere()()); }

QSize TileTools::sizeHint() const { return _child->sizeHint(); }

void TileTools::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _over = true;
    _place();
}

void TileTools::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _over = false;
    _place();
}

void TileTools::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

// Fills the wrapper with the child and sets the buttons along the top. Runs on each resize, enter
// and leave, because both position and visibility depend on them.
void TileTools::_place()
{
    _child->setGeometry(rect());
    const bool shown = toolsShown();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // From the end edge inwards.
    double at = kInset;
    for (QWidget *b : std::as_const(_buttons)) {
        // The first tool lies nearest the end edge: the distance is counted from the right, or
        // from the left in a right-to-left layout. Hidden buttons are moved too, so they are in
        // place when they appear.
        const int x = int(rtl ? at : width() - at - kSide);
        b->move(x, int(kInset));
        b->setVisible(shown);
        if (shown)
            b->raise();
        at += kSide + kApart;
    }
}

// Gives at most one tool. Flipping wins when both actions are set, and with neither the empty list
// makes TileTools show no buttons.
QList<TileTool> ownVideoTools(std::function<void()> change, std::function<void()> flip)
{
    if (flip)
        return {TileTool{.icon = lucide::refreshCw,
                         .label = stelvane::words::t(QStringLiteral("Flip camera")),
                         .onPressed = std::move(flip)}};
    if (change)
        return {TileTool{.icon = lucide::refreshCw,
                         .label = stelvane::words::t(QStringLiteral("Change camera")),
                         .onPressed = std::move(change)}};
    return {};
}

// Name and colour are taken from the role here, so a tag does not follow later changes to the
// role.
RoleTag::RoleTag(const Role &role, QWidget *parent) : QWidget(parent), _text(role.name), _color(role.shownColor())
{
    setObjectName(QStringLiteral("role-tag"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_text);
}

QColor RoleTag::ink() const
{
    const auto tokens = brisomar::tokensOf(const_cast<RoleTag *>(this));
    if (_color) {
        const QColor c = tokens->colorOf(*_color);
        // unused
        if (c.isValid())
            return c;
    }
    // Reached when the role has no colour and when the theme cannot make a valid one of it.
    return tokens->color(QStringLiteral("app-ink-2"));
}

// Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn with. At
// a text scale of 1.25 the size is 15 pixels; at 0.5 it would be 6 and is raised to 8.
static QFont roleTagFont(const QWidget *w)
{
    QFont f = w->font();
    f.setPixelSize(std::max(8, int(std::lround(12 * stelvane::view::textScaleAt(w))))); // "sm"
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize RoleTag::sizeHint() const
{
    const QFontMetrics fm(roleTagFont(this));
    return QSize(fm.horizontalAdvance(_text) + 2, fm.height());
}

void RoleTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(roleTagFont(this));
    p.setPen(ink());
    // A name as plain text, whatever it holds.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, _text);
}

void RoleTag::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The size policy is fixed, so the tag gets a new size only when the layout is told to ask for
    // the hint again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

HeadsetLine::HeadsetLine(QPointer<Voice> voice, QWidget *parent) : QWidget(parent), _voice(std::move(voice))
{
    setObjectName(QStringLiteral("headset-note-none"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    _size = new QVariantAnimation(this);
    _size->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step sets the real height and reports it, so that whatever holds the line can
    // move along with it.
    connect(_size, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _height = v.toInt();
        setFixedHeight(_height);
        Q_EMIT heightChanged();
    });
    // Stops following with the line, or with the voice.
    if (_voice)
        connect(_voice, &Voice::changed, this, &HeadsetLine::_look);
    _look();
}

// Length of the height change in milliseconds. Reduced motion in either the theme or the platform
// settings gives 0, which _settle() takes as a jump.
int HeadsetLine::sizeMotionMs()
{
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && t->reducedMotion())
        return 0;
    if (brisomar::BrisomarTheme::platformViewData(this).reducedMotion)
        return 0;
    return motionMs;
}

void HeadsetLine::_look()
{
    // A call that arrives while a look is under way, for instance from a listener of
    // heightChanged, only leaves a mark. The loop below then goes round once more, so the newer
    // state is seen without nesting.
    if (_busy) {
        _again = true;
        return;
    }
    do {
        _busy = true;
        _again = false;
        // Nothing to examine on this system: the line keeps its empty form.
        ++_looks;
        // An empty note closes the line to 0; otherwise it gets one text line and 8 pixels, so 24
        // for a font height of 16.
        _settle(note().isEmpty() ? 0 : fontMetrics().height() + 8);
        _busy = false;
    } while (_again);
}

void HeadsetLine::_settle(int height)
{
    // While moving, the request is compared with the target, not the present height. On the way
    // from 0 to 24, asking for 24 again leaves the motion alone, while asking for 0 at height 10
    // turns it round.
    if (height == (_size->state() == QAbstractAnimation::Running ? _size->endValue().toInt() : _height))
        return;
    _size->stop();
    const int ms = sizeMotionMs();
    if (ms == 0) {
        _height = height;
        setFixedHeight(_height);
        Q_EMIT heightChanged();
        return;
    }
    _size->setDuration(ms);
    // Starts from the height reached so far, so a motion cut short continues without a jump.
    _size->setStartValue(_height);
    _size->setEndValue(height);
    _size->start();
}

} // namespace quorvel
