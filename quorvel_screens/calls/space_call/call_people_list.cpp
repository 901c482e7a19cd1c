/*
 * Builds the list of people in a call, with the invite row, the video grid and the waiting block
 * around it, and keeps it current. CallEveryone turns a voice session into SpaceCall snapshots and
 * makes a new CallPeopleList for each change; the list lays itself out in _rebuild, either as one
 * scrolling column or as videos beside the people. Voice levels take a shorter path, through
 * setLevels down to the rows and the grid, without building anything anew. Free functions work out
 * status, sizes and fit, so that building and resizing use the same sums. The banner and the
 * headset note are handed in from outside and are carried over from one build to the next.
 */
#include "quorvel_screens/calls/space_call/call_people_list.h"

#include "quorvel_screens/calls/call_marks.h"

#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/calls/space_call/call_video_grid.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_icons/src/icon_data.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::space_design {

namespace lucide = stelvane::icons::lucide;

// The first match wins. Music comes before the microphone, and a mute set for everyone comes
// before one set for this user alone. So a person who plays music while muted shows the music
// line.
PersonStatus personStatus(const SpaceCall &call, const SpacePerson &p, const CallLevelMap &levels) {
    using Ink = PersonStatus::Ink;
    if (p.playing)
        return {*p.playing == u"paused" ? Ink::quiet : Ink::green, QStringLiteral("music"), *p.playing};
    if (p.muted && (p.mutedForAll || p.mutedHere))
        return p.mutedForAll ? PersonStatus{Ink::red, QStringLiteral("lock"), QStringLiteral("muted for everyone")}
                             : PersonStatus{Ink::red, QStringLiteral("volume-x"), QStringLiteral("muted for you")};
    if (!p.muted)
        return SpaceCall::isTalking(p, levels) ? PersonStatus{Ink::green, QStringLiteral("mic"), QStringLiteral("talking")}
                                               : PersonStatus{Ink::quiet, QStringLiteral("mic"), QStringLiteral("listening")};
    // The moderator's mute is told only on the user's own row. If the role is what locks the
    // microphone, the plain "muted" below is used.
    if (p.isMe && call.micLocked && !call.roleLocked)
        return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted by a moderator")};
    return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted")};
}

// Quiet sound up to 0.04 leaves the mark at its normal size. Above that it grows with the level:
// 0.5 gives 1.175, and from 0.6 on it stays at 1.21, the size that paintEvent reserves room for.
double micMarkScale(double level) { return level <= 0.04 ? 1 : 1 + std::min(level, 0.6) * 0.35; }

QString comingLabel(int coming) {
    return coming == 1 ? QStringLiteral("1 person in the call") : QStringLiteral("%1 people in the call").arg(coming);
}

// Picks the richest waiting block that fits the height x, dropping the face first and then the
// invite line. With steps of 4 and text sizes of 15 and 13 the texts need 48.8, so the faces need
// 216.8, 152.8 and 128.8, both texts alone 64.8 and the title alone 36. A height of 160 thus gives
// the 56 face with a gap of 24.
WaitingFit fitWaiting(double x, double md, double sm, const std::function<double(int)> &space) {
    const double texts = space(1) + 1.6 * md + 1.6 * sm;
    // Largest first, since the loop returns at the first face that fits.
    const std::pair<double, int> tries[] = {{88, 10}, {56, 6}, {40, 5}};
    for (const auto &[face, step] : tries) {
        const double gap = space(step);
        if (x >= 2 * gap + face + texts)
            return {face, gap, true, true};
    }
    if (x >= space(4) + texts)
        return {0, space(4), true, true};
    if (x >= space(3) + 1.6 * md)
        return {0, space(3), false, true};
    return {};
}

// What is left of the height h under the people card, where r is a row's padding above and below.
// With h at 600, two people, no wait, r at 12 and steps of 4, each row takes 63 with its divider,
// and 396 remain. The result is not held at 0: a long list makes it negative.
double freeUnderCard(double h, bool wait, int people, int coming, double r, const std::function<double(int)> &space) {
    const double w = wait ? space(2) + 34 : 0;
    return h - (w + 48 + (coming + people) * (2 * r + 38 + 1) + space(1) + 2 * space(3) + 2);
}

namespace {

const QColor kGreen(0x2f, 0xb3, 0x5a);
const QColor kRed(0xdd, 0x3a, 0x30);

// The returned function holds the tokens found at this moment, so ask for a new one after a change
// of theme instead of keeping it. Without a theme a step is 4.
std::function<double(int)> spacingAt(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return [t](int n) { return t ? t->space(n) : 4.0 * n; };
}

QColor tokenAt(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

double radiusAt(const QWidget *w, const char *name, double fallback) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->radius(QString::fromLatin1(name)) : fallback;
}

using call_marks::fontAt;

const stelvane::icons::LucideIcon &statusIcon(const QString &name) { return call_marks::markIcon(name); }

void paintIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, QPointF centre, double side, const QColor &ink,
               bool rtl) {
    p.save();
    // Moves the origin to the icon's top left corner, so callers can pass a centre; the save and
    // restore around it keep the shift from reaching later drawing.
    p.translate(centre.x() - side / 2, centre.y() - side / 2);
    brisomar::planAppIcon(icon, ink, 2, false, false, rtl).painter.paint(p, {side, side});
    p.restore();
}

// A centred line of the waiting block, in its size and ink.
class WaitingText : public kit::Restyled<QLabel> {
public:
    WaitingText(const QString &text, QString size, bool strong) : _size(std::move(size)), _strong(strong) {
        setText(text);
        // QLabel guesses at rich text by default; plain text makes it show the string as written.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignHCenter);
        setWordWrap(true);
    }

protected:
    // The size is scaled by the app's text scale here, so the font follows both the theme and the
    // user's text size each time the tokens are applied.
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.colorOf(_strong ? QStringLiteral("var(--app-ink)") : QStringLiteral("var(--app-ink-3)"));
        kit::inkLabel(this,
                      kit::pageText(t, t.fontSize(_size) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                    _strong ? QStringLiteral("semibold") : QStringLiteral("regular")),
                      ink);
    }

private:
    QString _size;
    bool _strong;
};

QLabel *waitingText(const QString &text, const QString &size, bool semibold, const QString &objectName) {
    auto *label = new WaitingText(text, size, semibold);
    label->setObjectName(objectName);
    return label;
}

// The card's first row: "Invite to space", inert without an action.
class InviteRow : public QWidget {
public:
    explicit InviteRow(std::function<void(QWidget *)> invite) : _invite(std::move(invite)) {
        setObjectName(QStringLiteral("tg-invite"));
        setAccessibleName(QStringLiteral("Invite to space"));
        // Without an action the row is disabled, takes no focus and shows the plain cursor; the
        // painting and the input handlers test _invite as well.
        setEnabled(bool(_invite));
        setFocusPolicy(_invite ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(_invite ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Makes Qt repaint the row as the pointer enters and leaves, which the underMouse test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        return {200, 24 + std::max(38, QFontMetrics(fontAt(this, "md", 600)).height())};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_invite)
            p.setOpacity(0.4);
        // One less than the card's radius, because the row lies inside the card's 1-px border.
        const double r = std::max(0.0, radiusAt(this, "xl", 16) - 1);
        if (_invite && underMouse()) {
            QPainterPath top;
            // The rounded shape is stretched below the row by r and then cut to the row, so the
            // top corners are round and the bottom edge stays straight against the divider.
            top.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
            p.fillPath(top.intersected([&] { QPainterPath b; b.addRect(rect()); return b; }()), tokenAt(this, "app-paper-3", Qt::lightGray));
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor accent = tokenAt(this, "app-accent", QColor(0x3b, 0x82, 0xf6));
        // The icon is centred in a slot of 38 that starts 18 in, and the text starts at 18 + 38 +
        // 18 = 74. A person's row uses the same numbers for face and name, so the columns line up.
        const double iconX = rtl ? width() - 18 - 19 : 18 + 19;
        paintIcon(p, lucide::link, {iconX, height() / 2.0}, 22, accent, rtl);
        p.setFont(fontAt(this, "md", 600));
        p.setPen(accent);
        const QRectF text = rtl ? QRectF(14, 0, width() - 14 - 18 - 38 - 18, height())
                                : QRectF(18 + 38 + 18, 0, width() - 18 - 38 - 18 - 14, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(p.font()).elidedText(QStringLiteral("Invite to space"), Qt::ElideRight, int(text.width())));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(accent, 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Letting go outside the row cancels the press.
        if (_invite && rect().contains(e->position().toPoint()))
            _invite(this);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (_invite && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
            return _invite(this);
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void(QWidget *)> _invite;
};

// A 1-px rule starting 74 in from the start edge.
class CardDivider : public QWidget {
public:
    CardDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // 74 is where the names start, so the rule runs under the text and not under the faces.
        p.fillRect(rtl ? QRect(0, 0, width() - 74, 1) : QRect(74, 0, width() - 74, 1), tokenAt(this, "app-rule", Qt::lightGray));
    }
};

// The card: paper, a rule around it, every corner rounded.
class PeopleCard : public QWidget {
public:
    PeopleCard() { setObjectName(QStringLiteral("tg-people-card")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = radiusAt(this, "xl", 16);
        p.setPen(QPen(tokenAt(this, "app-rule", Qt::lightGray), 1));
        p.setBrush(tokenAt(this, "app-paper-2", QColor(0xf4, 0xf4, 0xf4)));
        // A 1-px pen straddles its path; moving the path in by half a pixel keeps the whole line
        // inside the widget and crisp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// The scroll area takes ownership of the content and stretches it to its own width, so the content
// only ever scrolls up and down.
QScrollArea *scrollOf(QWidget *content, const QString &name) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // setWidget switches the content's background fill on, so switching it off has to come after
    // this call.
    scroll->setWidget(content);
    // The scroll area fills its widget; the ground shows through instead.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

QColor statusColor(const PersonStatus &status, const QWidget *context) {
    switch (status.ink) {
    case PersonStatus::Ink::green:
        return kGreen;
    case PersonStatus::Ink::red:
        return kRed;
    case PersonStatus::Ink::quiet:
        break;
    }
    // Quiet ink is the only one taken from the theme; green and red are the same in each theme.
    return tokenAt(context, "app-ink-3", Qt::gray);
}

space_design::SpaceFace *callFaceOf(const SpaceCall &call, const SpacePerson &person, double size, QWidget *parent,
                                    OutsideRoom outside) {
    return new space_design::SpaceFace(call, person, size, parent, outside);
}

// An empty result means that the person has no role label, or that no colour was found for the
// role; the row then uses the ordinary ink.
std::optional<QColor> personNameInk(const SpacePerson &person, const Roster *roster, const QWidget *context) {
    if (!roster || !person.roleLabel(roster))
        return std::nullopt;
    // Roles are matched by name, and the loop runs to the end, so of two ranked roles with the
    // same name the later one counts.
    std::optional<Role> role;
    if (person.role)
        for (const Role &r : roster->ranked())
            if (r.name == *person.role)
                role = r;
    // A label without a role is the owner's.
    if (!role)
        role = Role::defaults().front();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(context));
    if (t)
        return hangout_screen::roleInk(*t, *role);
    if (const std::optional<QString> c = role->shownColor())
        return QColor(*c);
    return std::nullopt;
}

// CallPersonRow

CallPersonRow::CallPersonRow(SpaceCall call, SpacePerson person, double pad, bool last, QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _person(std::move(person)), _pad(pad), _last(last) {
    setObjectName(QStringLiteral("tg-row-") + _person.id);
    setAccessibleName(_person.isMe ? QStringLiteral("You") : _person.name);
    setFocusPolicy(_call.openPerson ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_call.openPerson ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    _face = callFaceOf(_call, _person, 38, this);
    _face->setObjectName(QStringLiteral("tg-face-") + _person.id);
    // Clicks on the face fall through to the row, which opens the person.
    _face->setAttribute(Qt::WA_TransparentForMouseEvents);
    _status = personStatus(_call, _person, _call.levels);
    // A muted person's level counts as 0 here and in setLevels, so the mark stays at its normal
    // size whatever the map says.
    _level = _person.muted ? 0 : _call.levels.value(_person.id, 0.0);
}

std::optional<QColor> CallPersonRow::nameInk() const {
    return personNameInk(_person, _call.room ? &_call.room->roster() : nullptr, this);
}

void CallPersonRow::setLevels(const CallLevelMap &levels) {
    const PersonStatus status = personStatus(_call, _person, levels);
    const double level = _person.muted ? 0 : levels.value(_person.id, 0.0);
    const bool redraw = !(status == _status) || std::abs(micMarkScale(level) - micMarkScale(_level)) >= 0.0035;
    _status = status;
    _level = level;
    _face->setLevels(levels);
    if (redraw)
        update();
}

QSize CallPersonRow::sizeHint() const {
    const double lines = QFontMetrics(fontAt(this, "md", 600)).height() + 2 + QFontMetrics(fontAt(this, "sm", 400)).height();
    // With a padding of 12 the row is 62 high as long as the two text lines fit in the face's 38.
    // Larger text makes it taller.
    return {240, int(std::ceil(2 * _pad + std::max(38.0, lines)))};
}

void CallPersonRow::resizeEvent(QResizeEvent *) { _placeFace(); }

// The face stands at the start edge, which a change of direction moves.
void CallPersonRow::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        _placeFace();
}

// The height follows the text size: asked again on a change of look.
bool CallPersonRow::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (kit::isStyleEvent(e)) {
        updateGeometry();
        _placeFace();
    }
    return handled;
}

void CallPersonRow::_placeFace() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The ripples reach past the face's 38 square, centred on it.
    const QSize f = _face->sizeHint();
    const int x = rtl ? width() - 18 - 38 : 18;
    // The face widget is centred on its 38 square, so a wider one starts further out: at 60 wide,
    // left to right, its x is 18 - 11 = 7.
    _face->setGeometry(x + (38 - f.width()) / 2, (height() - f.height()) / 2, f.width(), f.height());
}

void CallPersonRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The hover fill appears only where a click would do something.
    if (_over && _call.openPerson) {
        const double r = std::max(0.0, radiusAt(this, "xl", 16) - 1);
        QPainterPath fill;
        if (_last) {
            // The last row's fill follows the card's rounded bottom corners: the shape reaches r
            // above the row and is cut back to it, which leaves the top edge straight.
            fill.addRoundedRect(QRectF(rect()).adjusted(0, -r, 0, 0), r, r);
            QPainterPath box;
            box.addRect(rect());
            fill = fill.intersected(box);
        } else {
            fill.addRect(rect());
        }
        p.fillPath(fill, tokenAt(this, "app-paper-3", Qt::lightGray));
    }
    const QColor status = statusColor(_status, this);
    // From the end edge: the microphone mark, then the video mark.
    double end = width() - 14;
    const double mark = 22 * micMarkScale(_level);
    // 1.21 is the largest scale micMarkScale gives. Reserving that width at all times keeps the
    // text from shifting as the mark grows and shrinks with the voice.
    const double markBox = 22 * 1.21;
    const double cy = height() / 2.0;
    // Positions are worked out left to right and mirrored here, and for the text in box, so the
    // sums below need no second version for right-to-left.
    auto atX = [&](double fromEnd) { return rtl ? width() - fromEnd : fromEnd; };
    paintIcon(p, statusIcon(_status.icon), {atX(end - markBox / 2), cy}, mark, status, rtl);
    end -= markBox;
    if (_person.video) {
        end -= 10;
        paintIcon(p, lucide::video, {atX(end - 9), cy}, 18, tokenAt(this, "app-ink-3", Qt::gray), rtl);
        end -= 18;
    }
    // On a row 360 wide, end goes from 346 to 319.38 after the microphone and to 291.38 after a
    // video mark. With this gap it is 283.38, which leaves 209.38 for text that starts at 74.
    end -= 8;
    const double start = 18 + 38 + 18;
    const double textWidth = std::max(0.0, end - start);
    const QFont nameFont = fontAt(this, "md", 600), noteFont = fontAt(this, "sm", 400);
    // "listening" is the resting state and is drawn in regular weight; the other states are
    // semibold. The metrics are taken from the same font, so the line is elided at its true width.
    const QFont statusFont = fontAt(this, "sm", _status.text == u"listening" ? 400 : 600);
    const QFontMetrics nm(nameFont), sm(noteFont), stm(statusFont);
    const double top = cy - (nm.height() + 2 + stm.height()) / 2.0;
    // A tag takes the place of the "guest" note, so a tagged guest shows the tag alone.
    const QString note = _person.tag ? *_person.tag : _person.guest ? QStringLiteral("guest") : QString();
    const double noteWidth = note.isEmpty() ? 0 : sm.horizontalAdvance(note) + spacingAt(this)(2);
    // The note's width is set aside first, so a long name is shortened before its note is.
    const QString name = nm.elidedText(_person.isMe ? QStringLiteral("You") : _person.name, Qt::ElideRight,
                                       int(std::max(0.0, textWidth - noteWidth)));
    const double nameWidth = nm.horizontalAdvance(name);
    auto box = [&](double from, double w, double y, double h) {
        return rtl ? QRectF(width() - from - w, y, w, h) : QRectF(from, y, w, h);
    };
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // Peers' names, tags and lines are drawn as the text they are.
    p.setFont(nameFont);
    p.setPen(nameInk().value_or(tokenAt(this, "app-ink", Qt::black)));
    p.drawText(box(start, nameWidth + 1, top, nm.height()), side | Qt::AlignVCenter, name);
    if (!note.isEmpty()) {
        p.setFont(noteFont);
        p.setPen(tokenAt(this, "app-ink-3", Qt::gray));
        const double from = start + nameWidth + spacingAt(this)(2);
        p.drawText(box(from, std::max(0.0, end - from), top, nm.height()), side | Qt::AlignVCenter,
                   sm.elidedText(note, Qt::ElideRight, int(std::max(0.0, end - from))));
    }
    p.setFont(statusFont);
    p.setPen(status);
    p.drawText(box(start, textWidth, top + nm.height() + 2, stm.height()), side | Qt::AlignVCenter,
               stm.elidedText(_status.text, Qt::ElideRight, int(textWidth)));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokenAt(this, "app-accent", palette().highlight().color()), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

void CallPersonRow::_open() {
    // The row passes itself as the widget to open from, along with its own copy of the person.
    // Without a handler, clicks and keys do nothing.
    if (_call.openPerson)
        _call.openPerson(this, _person);
}

void CallPersonRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        _open();
}

void CallPersonRow::contextMenuEvent(QContextMenuEvent *e) {
    // Accepting the event stops it from travelling on to the parent widgets; the menu gesture then
    // opens the person just as a click does.
    e->accept();
    _open();
}

void CallPersonRow::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return _open();
    QWidget::keyPressEvent(e);
}

void CallPersonRow::enterEvent(QEnterEvent *e) {
    _over = true;
    update();
    QWidget::enterEvent(e);
}

void CallPersonRow::leaveEvent(QEvent *e) {
    _over = false;
    update();
    QWidget::leaveEvent(e);
}

// CallPeopleList

namespace {

// Tells a widget's new size to a function, for as long as both live.
class SizeWatch : public QObject {
public:
    // The watched widget is the parent, so it deletes the watch along with itself, and callers
    // need not keep the pointer.
    SizeWatch(QWidget *watched, std::function<void(QSize)> onSize) : QObject(watched), _onSize(std::move(onSize)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize)
            _onSize(static_cast<QWidget *>(o)->size());
        // False lets the event go on to the widget, which still has to handle its own resize.
        return false;
    }

private:
    std::function<void(QSize)> _onSize;
};

} // namespace

CallPeopleList::CallPeopleList(SpaceCall call, bool wide, std::optional<double> cap, QWidget *parent)
    : CallPeopleList(std::move(call), wide, cap, true, parent) {}

CallPeopleList::CallPeopleList(SpaceCall call, bool wide, std::optional<double> cap, bool videos, QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _wide(wide), _cap(cap), _videos(videos) {
    setObjectName(QStringLiteral("tg-people"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Builds before the widget has its real size; resizeEvent and setShownHeight correct the
    // layout later.
    _rebuild();
}

// True when videos and people can stand apart: videos are wanted, the page is wide, a cap is given
// and somebody has video. Code that reads *_cap relies on this check, as a true result means the
// cap is set.
bool CallPeopleList::split() const { return _videos && _wide && _cap && !_call.withVideo().empty(); }

QSize CallPeopleList::sizeHint() const { return {360, 480}; }

QList<CallPersonRow *> CallPeopleList::rows() const { return findChildren<CallPersonRow *>(); }

// Either widget may be null, and its place is then left out. Both are moved into the new layout by
// _rebuild.
void CallPeopleList::setTop(QWidget *banner, QWidget *headset) {
    _banner = banner;
    _headset = headset;
    _builtWidth = -1;
    _rebuild();
}

// Applies a new visible height as cheaply as it can: the grid is told its room, and the list is
// built again only if a different waiting block now fits.
void CallPeopleList::setShownHeight(double height) {
    if (height == _shown)
        return;
    _shown = height;
    // Beside the people the grid follows its own viewport through SizeWatch, so this path is for
    // the single column.
    if (_grid && !_side) {
        const auto space = spacingAt(this);
        const double free = freeUnderCard(_shown, _call.wait.has_value(), int(_call.people.size()), _call.coming, _pad(), space);
        // In the split the grid gets at least 80 % of the height, even if the card is then pushed
        // below the fold. With 700 shown and 300 free it is given 560, and without the split 300.
        _grid->setAvailableHeight(split() ? std::max(free, 0.8 * _shown) : free, 0.6 * _shown);
    }
    // The waiting block depends on the height only when the chat lies below and nobody else is in
    // the call.
    if (!_call.chatBelow || !_call.others().empty())
        return;
    const WaitingFit now = _fitNow();
    // The gap needs no test of its own, because each step of fitWaiting differs from the next in
    // the face or in one of these flags.
    if (now.face != _fit.face || now.waiting != _fit.waiting || now.invite != _fit.invite)
        _rebuild();
}

void CallPeopleList::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const bool side = split() && width() >= 760;
    // The margin that centres a column of _cap: with a cap of 620, a width of 740 gives 60 on each
    // side. It is held at 0 on narrower pages.
    const int m = split() ? int(std::max(0.0, (width() - *_cap) / 2)) : 0;
    // The split's margin follows the width; other widths lay themselves out.
    if (side != _side || (split() && !side && m != _builtWidth))
        _rebuild();
    // Comes after the possible rebuild, so that a newly built grid also gets the new height.
    setShownHeight(height());
}

WaitingFit CallPeopleList::_fitNow() const {
    const auto space = spacingAt(this);
    // Without the chat below there is room to spare, so the full block is used without measuring.
    if (!_call.chatBelow)
        return {88, space(10), true, true};
    const double free = freeUnderCard(_shown, _call.wait.has_value(), int(_call.people.size()), _call.coming, _pad(), space);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CallPeopleList *>(this));
    // The texts are as tall as the app's text size makes them.
    const double ts = stelvane::view::textScaleAt(this);
    const double md = (t ? t->fontSize(QStringLiteral("md")) : 15) * ts, sm = (t ? t->fontSize(QStringLiteral("sm")) : 13) * ts;
    return fitWaiting(free, md, sm, space);
}

void CallPeopleList::_waiting(QVBoxLayout *into) {
    // Kept so that setShownHeight can tell whether a later height calls for a different block.
    _fit = _fitNow();
    if (!_fit.waiting)
        return;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("tg-waiting-block"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, int(_fit.gap), 0, 0);
    column->setSpacing(0);
    if (_fit.face > 0) {
        // The user's own picture is theirs in the room.
        const QString own = _call.room ? _call.room->me() : _call.me().id;
        auto *face = hangout_screen::spaceFace(_call.looks.pictures, _call.room, own, QStringLiteral("You"), _fit.face);
        face->setObjectName(QStringLiteral("tg-alone-me"));
        column->addWidget(face, 0, Qt::AlignHCenter);
        column->addSpacing(int(_fit.gap));
    }
    // Both texts wait while the call still joins.
    column->addWidget(space_design::onceThrough(
        _call, waitingText(QStringLiteral("Waiting for others to join"), QStringLiteral("md"), true, QStringLiteral("tg-waiting"))));
    if (_fit.invite) {
        column->addSpacing(int(spacingAt(this)(1)));
        column->addWidget(space_design::onceThrough(
            _call, waitingText(QStringLiteral("Invite people, and they'll show up here as they join."), QStringLiteral("sm"),
                               false, QStringLiteral("tg-waiting-invite"))));
    }
    into->addWidget(block);
}

void CallPeopleList::setLevels(const CallLevelMap &levels) {
    // Stored as well as passed on, because rows made by a later rebuild read their first level
    // from _call.
    _call.levels = levels;
    for (CallPersonRow *row : rows())
        row->setLevels(levels);
    if (_grid)
        _grid->setLevels(levels);
}

QWidget *CallPeopleList::_coming(double pad) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // The placeholder row pads itself by a spacing step above and below; the
    // rest of the real row's padding goes around it, so both are as tall.
    const double own = t ? t->space(1) : 4;
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < _call.coming; ++i) {
        column->addWidget(new CardDivider);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        // The padding left over once the placeholder has added its own. With pad at 12 and own at
        // 4 this is 8, and 8 + 4 + 38 + 4 + 8 is 62, the height of a real row.
        const int v = int(std::max(0.0, pad - own));
        line->setContentsMargins(18, v, 14, v);
        QWidget *bones = SkeletonPeople::row(t.get(), i, false, 38);
        // The bars start where a real row's name does.
        if (bones->layout())
            bones->layout()->setSpacing(18);
        line->addWidget(bones);
        column->addWidget(row);
    }
    // One skeleton wraps all the placeholder rows, so the number of people is announced once and
    // not row by row.
    auto *skeleton = new kit::Skeleton(rows, comingLabel(_call.coming));
    skeleton->setObjectName(QStringLiteral("tg-coming"));
    return skeleton;
}

QWidget *CallPeopleList::_card() {
    auto *card = new PeopleCard;
    auto *column = new QVBoxLayout(card);
    // Keeps the rows off the 1-px border that the card paints; freeUnderCard counts these two
    // pixels.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    std::function<void(QWidget *)> invite;
    // The function is left empty when the call has no invite action, since InviteRow takes an
    // empty one to mean inert.
    if (_call.invite)
        invite = [call = _call](QWidget *context) { call.invite(context); };
    column->addWidget(new InviteRow(std::move(invite)));
    for (size_t i = 0; i < _call.people.size(); ++i) {
        column->addWidget(new CardDivider);
        column->addWidget(new CallPersonRow(_call, _call.people[i], _pad(), i + 1 == _call.people.size()));
    }
    if (_call.coming > 0)
        column->addWidget(_coming(_pad()));
    return card;
}

// Wraps a child in a box with side margins. A null child gives null, which the callers test before
// they add anything, spacing included.
QWidget *CallPeopleList::_inset(QWidget *child, int margin) {
    if (!child)
        return nullptr;
    auto *box = new QWidget;
    auto *line = new QVBoxLayout(box);
    line->setContentsMargins(margin, 0, margin, 0);
    child->setParent(nullptr);
    line->addWidget(child);
    // setParent hides a widget, so it has to be shown again. That happens after it has joined the
    // box, because a widget shown without a parent would open as a window.
    child->show();
    return box;
}

void CallPeopleList::_clear() {
    // The banner and the headset note outlive the pieces around them.
    for (QWidget *kept : {_banner.data(), _headset.data()})
        if (kept) {
            kept->hide();
            // Moved out of the old body before that is deleted; a widget deletes its children, so
            // the two would otherwise go with it.
            kept->setParent(this);
        }
    if (_body) {
        _body->hide();
        // Deletion waits for the event loop, so a handler still running inside the old body can
        // finish.
        _body->deleteLater();
        _body = nullptr;
    }
    // The grid belonged to the old body, and clearing the pointer keeps setLevels and
    // setShownHeight off it until a new one is made.
    _grid = nullptr;
}

// Throws the whole body away and builds it again for the present width, height and call. _clear
// has to come first, as it saves the banner and the headset note and drops the old grid.
void CallPeopleList::_rebuild() {
    _clear();
    const auto space = spacingAt(this);
    // Until a shown height has been set, the widget's own height stands in for it.
    const double W = width(), H = _shown > 0 ? _shown : height();
    _side = split() && W >= 760;
    const std::vector<SpacePerson> video = _videos ? _call.withVideo() : std::vector<SpacePerson>{};
    const int s1 = int(space(1)), s2 = int(space(2)), s3 = int(space(3));
    if (_side) {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(s3, s1, s3, s3);
        row->setSpacing(s3);
        auto *left = new QWidget;
        auto *column = new QVBoxLayout(left);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (QWidget *b = _inset(_banner, 0))
            column->addWidget(b), column->addSpacing(s2);
        if (QWidget *h = _inset(_headset, 0))
            column->addWidget(h);
        _grid = new CallVideoGrid(_call, video, H, true, H);
        auto *videos = scrollOf(_grid, QStringLiteral("tg-videos-scroll"));
        QPointer<CallVideoGrid> grid = _grid;
        // The watch belongs to the viewport while the grid is a separate widget, so the grid is
        // held weakly and tested before use.
        new SizeWatch(videos->viewport(), [grid](QSize s) {
            if (grid)
                grid->setAvailableHeight(s.height(), s.height());
        });
        column->addWidget(videos, 1);
        row->addWidget(left, 1);
        auto *sideList = new QWidget;
        auto *sideColumn = new QVBoxLayout(sideList);
        sideColumn->setContentsMargins(0, 0, 0, 0);
        sideColumn->addWidget(_card());
        sideColumn->addStretch(1);
        auto *sideScroll = scrollOf(sideList, QStringLiteral("tg-people-side"));
        sideScroll->setFixedWidth(int(sideWidth));
        row->addWidget(sideScroll);
        _body = body;
    } else {
        const int m = split() ? int(std::max(0.0, (W - *_cap) / 2)) : 0;
        // Remembered so that resizeEvent rebuilds only when the margin really changes.
        _builtWidth = m;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(s3, s1, s3, s3);
        column->setSpacing(0);
        if (QWidget *b = _inset(_banner, m))
            column->addWidget(b), column->addSpacing(s2);
        if (QWidget *h = _inset(_headset, m))
            column->addWidget(h);
        if (!video.empty()) {
            const double free = freeUnderCard(H, _call.wait.has_value(), int(_call.people.size()), _call.coming, _pad(), space);
            // The same sums as in setShownHeight; if one is changed without the other, the grid
            // jumps at the first resize.
            _grid = new CallVideoGrid(_call, video, split() ? std::max(free, 0.8 * H) : free, split(), 0.6 * H);
            column->addWidget(_grid);
            column->addSpacing(s3);
        }
        column->addWidget(_inset(_card(), m));
        if (_call.others().empty())
            _waiting(column);
        column->addStretch(1);
        auto *scroll = scrollOf(content, QStringLiteral("tg-people-scroll"));
        if (_cap && !split()) {
            // Kept to the cap in the middle.
            auto *middle = new QWidget;
            auto *row = new QHBoxLayout(middle);
            row->setContentsMargins(0, 0, 0, 0);
            // Below the cap the scroll area takes the full width, since it alone has a stretch;
            // above it the surplus goes to the two sides.
            scroll->setMaximumWidth(int(*_cap));
            row->addStretch(0);
            row->addWidget(scroll, 1);
            row->addStretch(0);
            _body = middle;
        } else {
            _body = scroll;
        }
    }
    _column->addWidget(_body);
}

// CallEveryone

CallEveryone::CallEveryone(SpaceCall call, QPointer<VoiceSession> session, QWidget *parent)
    : CallEveryone(std::move(call), std::move(session), true, parent) {}

CallEveryone::CallEveryone(SpaceCall call, QPointer<VoiceSession> session, bool videos, QWidget *parent)
    : QWidget(parent), _given(std::move(call)), _session(std::move(session)), _videos(videos) {
    setObjectName(QStringLiteral("tg-everyone"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_session)
        connect(_session, &VoiceSession::changed, this, &CallEveryone::_rebuildSoon);
    // Levels are followed only if the session has media at this point. The CallLevels object is a
    // child of this widget and lives as long as it does.
    if (_session && _session->media) {
        auto *levels = new CallLevels(_session, _given.music, this);
        connect(levels, &CallLevels::changed, this, [this, levels] {
            // _list is read when the signal arrives, not captured, because each rebuild puts a new
            // list in its place.
            if (_list)
                _list->setLevels(levels->value());
        });
    }
    _rebuild();
}

// Gathers the changes made in one turn of the event loop into a single rebuild: five signals in a
// row cost one.
void CallEveryone::_rebuildSoon() {
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled while it runs is posted again and not
        // lost.
        _posted = false;
        _rebuild();
    });
}

void CallEveryone::_rebuild() {
    SpaceCall call = _given;
    // The live snapshot is used only while this session is still the voice's live call; otherwise
    // the snapshot given at the start is shown.
    if (_session && _given.voice && _given.voice->liveCall() == _session) {
        call = SpaceCall::live(*_given.voice, *_session, _given.music);
        // The live snapshot is made from the voice, the session and the music alone, so the looks
        // and the page's actions are copied over from the given one.
        call.looks = _given.looks;
        call.invite = _given.invite;
        call.openPerson = _given.openPerson;
    }
    if (_list) {
        // Hidden at once, because deletion comes later and the old list would otherwise share the
        // column with the new one for a moment.
        _list->hide();
        _list->deleteLater();
    }
    // Passing false for wide means split() is never true here: the list stays a single column, at
    // most 620 wide and centred.
    _list = new CallPeopleList(call, false, 620, _videos);
    _column->addWidget(_list);
}

} // namespace quorvel::space_design
