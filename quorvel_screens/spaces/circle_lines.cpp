/*
 * Gathers and draws the system notes of a space's chat, and draws the faces beside its messages.
 * chatSystemNotes merges the circle's and the blend's notes into one list by time, and
 * CircleSystemLine turns one note into a centred row. ChatFace puts a picture from spaceFace
 * between the layers of the person's decoration, either for good or only under the pointer, as
 * chatPictureFrames decides when the face is built. ClaudeFace is a fixed-size widget that leaves
 * its painting to the kit.
 */
#include "quorvel_screens/spaces/circle_lines.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QDateTime>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

// The switch has no default label, so a compiler that checks enum switches can point out a kind
// added later. The kinds that break, and any value outside the enum, share the minus icon.
const stelvane::icons::LucideIcon &noteIcon(SystemNoteKind k) {
    switch (k) {
    case SystemNoteKind::joined:
        return lucide::userPlus;
    case SystemNoteKind::removed:
    case SystemNoteKind::kicked:
        return lucide::userMinus;
    case SystemNoteKind::admin:
    case SystemNoteKind::unadmin:
        return lucide::shieldCheck;
    case SystemNoteKind::blendIn:
    case SystemNoteKind::blendAdded:
        return lucide::circleCheck;
    case SystemNoteKind::relayOffered:
    case SystemNoteKind::relayAccepted:
        return lucide::hardDrive;
    case SystemNoteKind::blendOut:
    case SystemNoteKind::blendLeft:
    case SystemNoteKind::relayWithdrawn:
    case SystemNoteKind::relayDeclined:
        break;
    }
    return lucide::circleMinus;
}

using kit::TokenIcon;

} // namespace

std::vector<CircleSystemNote> chatSystemNotes(Circles *circles, const VoiceChannel &channel) {
    std::vector<CircleSystemNote> out;
    if (!circles)
        return out;
    if (const Circle *circle = circles->circleOf(channel)) {
        // The first match wins: a space that is both the system and the greeting space shows only
        // the system notes. Any other space of the circle adds nothing here, though blend notes
        // may still follow.
        if (CircleWelcome::systemSpace(circle->manifest) == channel.seed)
            out = circles->systemNotesIn(*circle);
        else if (CircleWelcome::greetSpace(circle->manifest) == channel.seed)
            out = circles->greetingsIn(*circle);
    }
    if (channel.blended && circles->blends())
        for (const CircleSystemNote &n : circles->blends()->notesIn(channel.seed))
            out.push_back(n);
    // The stable sort keeps notes with equal times in the order they were added, so a circle's
    // note stays ahead of a blend's from the same millisecond.
    std::stable_sort(out.begin(), out.end(),
                     [](const CircleSystemNote &a, const CircleSystemNote &b) { return a.at < b.at; });
    return out;
}

// Takes milliseconds since the epoch. H has no leading zero, so five past nine in the morning
// reads 9:05; the zone decides the hour shown.
QString systemLineClock(qint64 at, const QTimeZone &zone) {
    return QDateTime::fromMSecsSinceEpoch(at, zone).toString(QStringLiteral("H:mm"));
}

CircleSystemLine::CircleSystemLine(CircleSystemNote note, const QTimeZone &zone, QWidget *parent)
    : QWidget(parent), _note(std::move(note)) {
    // Reads _note, since the parameter has already been moved from; the rest of the constructor
    // does the same.
    setObjectName(QStringLiteral("system-note-%1-%2-%3").arg(systemNoteWord(_note.k), _note.i).arg(_note.at));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    // This stretch and its twin at the end share the spare width, which centres the icon, words
    // and time as one group.
    row->addStretch(1);
    auto *icon = new TokenIcon(noteIcon(_note.k), 13, QStringLiteral("app-ink-3"));
    icon->setStrokeWidth(2);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    auto *words = new ClampedText(_note.line(), QStringLiteral("xs"), QStringLiteral("app-ink-2"), 600, 2);
    words->setObjectName(QStringLiteral("system-note-words"));
    words->setAlignment(Qt::AlignHCenter);
    row->addWidget(words, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto *time = new SpaceText(systemLineClock(_note.at, zone), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    time->setObjectName(QStringLiteral("system-note-time"));
    row->addWidget(time, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// The user's own decoration comes from their profile and not from the room, so without a profile
// it is empty even if the room knows one. An empty result means no frame, and ChatFace then never
// dresses.
QString chatFaceBorder(const SpaceServices &s, const HangoutRoom *room, const QString &id) {
    if (!room)
        return {};
    if (id == room->me())
        return s.pictures.me ? s.pictures.me->cosmetics().of(CosmeticKind::decoration) : QString();
    return room->wornBy(id).of(CosmeticKind::decoration);
}

// Without settings, frames count as on.
bool chatPictureFrames(const SpaceServices &s) {
    return !s.settings || s.settings->flag(QStringLiteral("chat_picture_frames"), true);
}

ChatFace::ChatFace(const SpaceServices &s, HangoutRoom *room, const QString &id, const QString &name, double size,
                   QWidget *parent)
    : QWidget(parent), _id(id), _border(chatFaceBorder(s, room, id)), _framesOn(chatPictureFrames(s)),
      _size(size) {
    setObjectName(QStringLiteral("chat-face-") + id);
    // The face takes the square of its size: a bordered one draws its frame
    // in it, a plain one its whole circle, whose room for marks round it
    // stands over the square's edge and is drawn only with a mark.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // Inside the square the picture leaves the frame's box its room.
    const double inner = !_border.isEmpty() && _framesOn ? size / plates::kFrameBoxRatio : size;
    // The filter can only catch layout requests that arrive after it is installed, so the first
    // centring is called by hand.
    _face = spaceFace(s.pictures, room, id, name, inner, this);
    _face->installEventFilter(this);
    centreFace();
    if (!_border.isEmpty() && _framesOn)
        _dress(true);
}

// The hint is raised to the minimum size, which covers a face without a valid hint. A face larger
// than the square gets a negative offset: 48 in a square of 40 starts at -4, so it stands over
// equally on both sides.
void ChatFace::centreFace() {
    const QSize face = _face->sizeHint().expandedTo(_face->minimumSize());
    _face->setGeometry(QRect(QPoint((width() - face.width()) / 2, (height() - face.height()) / 2), face));
}

bool ChatFace::eventFilter(QObject *watched, QEvent *e) {
    // The picture's child is built anew when the picture arrives.
    if (watched == _face && e->type() == QEvent::LayoutRequest)
        centreFace();
    // The request is only observed here; passing it to the base lets the face still handle its own
    // layout.
    return QWidget::eventFilter(watched, e);
}

// Safe to repeat in either direction: a second call with true finds the layer and returns, and
// deleting null does nothing. Only the front layer is removed, as the back one is built only with
// frames on, when the pointer handlers leave the dressing alone.
void ChatFace::_dress(bool on) {
    if (!on) {
        delete _dressed;
        // Cleared so that the next entry of the pointer builds the layer again instead of taking
        // it for present.
        _dressed = nullptr;
        return;
    }
    if (_dressed || _border.isEmpty())
        return;
    const QPoint centre(width() / 2, height() / 2);
    const double picture = _size / plates::kFrameBoxRatio;
    if (_framesOn && !_behind) {
        // The frame's back layer under the picture.
        auto *behind = new plates::LotusDecoration(_border, picture, true, this);
        behind->centreOn(centre);
        // Children stack in the order they are made, and the picture already exists, so the back
        // layer has to be lowered to get beneath it.
        behind->lower();
        _behind = behind;
        _behind->show();
    }
    // The layer over the picture; with frames off on an empty square of the
    // face's size, taking no pointer events.
    _dressed = new QWidget(this);
    _dressed->setObjectName(QStringLiteral("chat-face-dressed-") + _id);
    _dressed->setAttribute(Qt::WA_TransparentForMouseEvents);
    _dressed->setGeometry(rect());
    auto *over = new plates::LotusDecoration(_border, picture, false, _dressed);
    // The same centre fits here because the layer covers the whole face from its origin, so both
    // share coordinates.
    over->centreOn(centre);
    // A child added to a widget already on screen stays hidden until shown, which is the case when
    // the pointer brings the layer up.
    _dressed->show();
    _dressed->raise();
}

// With frames on, the dressing from the constructor stays, so entering and leaving change nothing.
void ChatFace::enterEvent(QEnterEvent *e) {
    QWidget::enterEvent(e);
    if (!_framesOn)
        _dress(true);
}

void ChatFace::leaveEvent(QEvent *e) {
    QWidget::leaveEvent(e);
    if (!_framesOn)
        _dress(false);
}

ClaudeFace::ClaudeFace(double size, bool square, QWidget *parent) : QWidget(parent), _square(square) {
    setObjectName(QStringLiteral("claude-face"));
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(QStringLiteral("Claude"));
}

void ClaudeFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Fills the widget's whole rectangle, which is the size rounded up: 40.5 is painted as 41.
    kit::paintClaudeFace(p, rect(), _square);
}

} // namespace quorvel::hangout_screen
