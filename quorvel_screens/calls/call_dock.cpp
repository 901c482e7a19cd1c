/*
 * Builds the bar of round buttons for a call and keeps it in step with the session. Signals from
 * the session and its media are gathered into one queued rebuild, which turns the session's flags
 * into plain button records, empties the row, makes new widgets from the records and fits their
 * size to the allowed width. A button pointer is therefore good only until the next rebuild, and
 * callers look buttons up again by key. The bar paints itself as a see-through pill over a blurred
 * picture of what lies behind it.
 */
#include "quorvel_screens/calls/call_dock.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/calls/call_mini.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scope.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

CallRoundButton::CallRoundButton(const stelvane::icons::LucideIcon &icon, const QString &label, Kind kind, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _kind(kind)
{
    setAccessibleName(label);
    setToolTip(label);
    // Focus comes by click as well as by Tab, which is why the button has to remember how it
    // arrived before drawing a ring.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void CallRoundButton::setBare(bool bare)
{
    _bare = bare;
    update();
}

QSize CallRoundButton::sizeHint() const { return QSize(44, 44); }

void CallRoundButton::focusInEvent(QFocusEvent *event)
{
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *event);
    QAbstractButton::focusInEvent(event);
    update();
}

void CallRoundButton::focusOutEvent(QFocusEvent *event)
{
    // The flag carries over from one focus event to the next through the same function.
    // keyFocused() also asks for real focus, so no ring is drawn after focus is lost, whatever the
    // flag holds.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *event);
    QAbstractButton::focusOutEvent(event);
    update();
}

void CallRoundButton::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves one pixel around the circle. In a 44 pixel button the circle is 42 wide and runs from
    // 1 to 43, and the path of the focus ring, one pixel further out, follows the widget's edge.
    const double side = std::min(width(), height()) - 2;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    // The border gets a colour only for the normal kind. Left invalid for the other two, it
    // selects no pen when the circle is drawn.
    QColor ground, ink, border;
    switch (_kind) {
    case Kind::normal:
        ground = tokens->color(isDown() ? QStringLiteral("app-paper-3") : QStringLiteral("brisomar-bg"));
        ink = tokens->color(QStringLiteral("app-ink"));
        border = tokens->color(QStringLiteral("brisomar-border-subtle"));
        break;
    case Kind::on:
        ground = tokens->color(QStringLiteral("app-ink"));
        ink = tokens->color(QStringLiteral("app-paper"));
        break;
    case Kind::danger:
        ground = tokens->color(QStringLiteral("app-danger"));
        // A theme without this token gives an invalid colour, so a fixed red stands in and the
        // button keeps its ground.
        if (!ground.isValid())
            ground = QColor(0xe5, 0x48, 0x4d);
        if (isDown())
            ground.setAlphaF(0.8);
        ink = Qt::white;
        break;
    }
    // Bare, the pill behind draws the ground.
    if (!_bare) {
        p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(circle);
    }
    if (keyFocused()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
        p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    const double iconSide = 18.4; // 1.15 rem
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(_icon, ink, 2, false, brisomar::pixelLookAt(this), layoutDirection() == Qt::RightToLeft);
    p.save();
    // Centres the icon on the circle: with a centre at 22 it starts at 22 - 9.2 = 12.8 on both
    // axes. The icon keeps its size when the dock shrinks the button.
    p.translate(circle.center() - QPointF(iconSide / 2, iconSide / 2));
    plan.painter.paint(p, QSizeF(iconSide, iconSide));
    p.restore();
}

void sayMicLocked(QWidget *context, Voice &voice, VoiceSession &session)
{
    // Stays empty both when no room is found for the channel and when the room gives no reason;
    // either way the general sentence below is used.
    std::optional<QString> why;
    if (HangoutRoom *room = voice.hangoutFor(session.channel))
        why = room->micLockedWhy();
    // The room's own sentence, in the app's language like the fallback.
    kit::common::toast(context, brisomar::words::t(why ? *why : QStringLiteral("You can't unmute in this space.")));
}

CallDock::CallDock(QPointer<Voice> voice, QPointer<VoiceSession> session, std::function<void(QWidget *)> shareScreen, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _session(std::move(session)), _share(std::move(shareScreen))
{
    setObjectName(QStringLiteral("call-dock"));
    _backdrop = new brisomar::SiblingBackdrop(this, kBackdropBlur,
                                              []() -> stelvane::Clock & { return stelvane::Clock::instance(); });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(8);
    if (_session)
        connect(_session, &VoiceSession::changed, this, &CallDock::rebuildSoon);
    // Media changes lead to the same queued rebuild as session changes, so several of them
    // arriving together cost one pass.
    if (_voice && _voice->media()) {
        stelvane::voice::RtcMedia *media = _voice->media();
        connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &CallDock::rebuildSoon);
        connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &CallDock::rebuildSoon);
        connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &CallDock::rebuildSoon);
    }
    // The first pass is direct, so the device buttons can be looked up as soon as the constructor
    // returns. showEvent() repeats it when the dock sits in its tree.
    rebuild();
}

// Lists the buttons in row order, reaching into a pill for the button it wraps. The cast of the
// layout holds because the constructor installs a QHBoxLayout.
QList<CallRoundButton *> CallDock::buttons() const
{
    QList<CallRoundButton *> out;
    auto *row = static_cast<QHBoxLayout *>(layout());
    for (int i = 0; i < row->count(); ++i) {
        QWidget *w = row->itemAt(i)->widget();
        if (auto *pill = qobject_cast<DevicePill *>(w))
            out.push_back(pill->action());
        else if (auto *b = qobject_cast<CallRoundButton *>(w))
            out.push_back(b);
    }
    return out;
}

// Finds a button by the key it carries as object name. Null when the key is not in the row at
// present, as with call-pop-out while the call has no picture. Do not keep the result across a
// rebuild, which deletes the widget.
CallRoundButton *CallDock::button(const QString &key) const
{
    for (CallRoundButton *b : buttons())
        if (b->objectName() == key)
            return b;
    return nullptr;
}

// Works from the button outwards and relies on the pill being the button's direct parent. A plain
// button has the dock as parent, fails the cast and is passed over.
DevicePill *CallDock::pill(const QString &key) const
{
    for (CallRoundButton *b : buttons())
        if (auto *pill = qobject_cast<DevicePill *>(b->parentWidget()))
            if (b->objectName() == key)
                return pill;
    return nullptr;
}

namespace {

// One button of the dock: its key, look and words, and what a press does.
struct CallDockButton {
    QString key;
    stelvane::icons::LucideIcon icon;
    QString label;
    CallRoundButton::Kind kind;
    // Is handed the pressed button, which some handlers pass on as the widget their toast or
    // window action starts from.
    std::function<void(CallRoundButton *)> press;
    QString devices = {}; // the device kind of its menu
};

// The microphone, sound, camera and screen buttons, as the session stands.
std::vector<CallDockButton> callDockDeviceButtons(const VoiceSession &now, QPointer<VoiceSession> session, QPointer<Voice> voice,
                                                  std::function<void(QWidget *)> share)
{
    using Kind = CallRoundButton::Kind;
    // These copies decide only icon, label and kind. The handlers read the live session instead,
    // so a second press that comes before the queued rebuild toggles from the current state and
    // not from the one drawn.
    const bool muted = now.muted, deafened = now.deafened, camera = now.video, sharing = now.screen;
    return {
        {QStringLiteral("call-mic"), muted ? lucide::micOff : lucide::mic, muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
         muted ? Kind::on : Kind::normal,
         [session, voice](CallRoundButton *b) {
             if (!session)
                 return;
             // While this flag is set a press explains itself with a toast and leaves the mute
             // state alone.
             if (session->notHeard) {
                 if (voice)
                     sayMicLocked(b, *voice, *session);
                 return;
             }
             session->setMuted(!session->muted);
         },
         QStringLiteral("audioinput")},
        {QStringLiteral("call-speaker"), deafened ? lucide::headphoneOff : lucide::headphones,
         deafened ? QStringLiteral("Hear again") : QStringLiteral("Deafen"), deafened ? Kind::on : Kind::normal,
         [session](CallRoundButton *) {
             if (session)
                 session->setDeafened(!session->deafened);
         },
         QStringLiteral("audiooutput")},
        {QStringLiteral("call-camera"), camera ? lucide::video : lucide::videoOff,
         camera ? QStringLiteral("Turn video off") : QStringLiteral("Turn video on"), camera ? Kind::on : Kind::normal,
         [session](CallRoundButton *) {
             if (!session)
                 return;
             // The result is not looked at here. The button keeps its look until a change signal
             // leads to a rebuild.
             auto t = session->setVideo(!session->video);
             Q_UNUSED(t);
         },
         QStringLiteral("videoinput")},
        {QStringLiteral("call-share"), lucide::screenShare, sharing ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"),
         sharing ? Kind::on : Kind::normal,
         [share = std::move(share)](CallRoundButton *b) {
             if (share)
                 share(b);
             else
                 kit::common::toast(b, QStringLiteral("Screen sharing is not in this build."));
         }},
    };
}

// "Pop out" while the call has a picture for the floating window, the mini
// window where calls run on this computer and the client has one, then Leave.
void addCallDockWindowButtons(std::vector<CallDockButton> &shown, const CallObjects *objects, const VoiceSession &session,
                              QPointer<Voice> voice)
{
    using Kind = CallRoundButton::Kind;
    // objects may be null, for instance when the dock is not yet placed under a scope, and then
    // the row has neither Pop out nor the mini window.
    if (objects && objects->pictures && objects->pictures->anyIn(session)) {
        // The window pointer and the callback are copied out, so a later press does not reach back
        // into objects.
        QPointer<CallFloat> floating = objects->floating;
        auto closeShell = objects->closeShell;
        shown.push_back({QStringLiteral("call-pop-out"), lucide::pictureInPicture, QStringLiteral("Pop out"), Kind::normal,
                         [floating, closeShell](CallRoundButton *b) { popOutCall(b, floating, closeShell); }});
    }
    QPointer<CallMini> mini = objects ? objects->mini : nullptr;
    if (mini && mini->here())
        shown.push_back({QStringLiteral("call-mini"), lucide::minimize, QStringLiteral("Mini window"), Kind::normal,
                         [mini](CallRoundButton *b) {
                             auto t = toggleCallMini(b, mini);
                             Q_UNUSED(t);
                         }});
    // Added last and without a condition, so Leave ends the row whatever stands before it.
    shown.push_back({QStringLiteral("call-leave"), lucide::phoneOff, QStringLiteral("Leave"), Kind::danger,
                     [voice](CallRoundButton *) {
                         if (!voice)
                             return;
                         auto t = voice->leave();
                         Q_UNUSED(t);
                     }});
}

// Empties the dock's row; each button goes once a press on it is handled.
void clearCallDockRow(QHBoxLayout *row)
{
    // takeAt() hands over the layout item, which is why it is deleted here. The widget is not the
    // item's to delete and is dealt with separately.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taken off the dock at once, so old buttons do not stand among the new ones, but
            // destroyed later from the event loop because a handler further up the stack may still
            // be using the button. A pill takes its inner button along.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// Makes the buttons into the row, those with a device menu in their pill,
// and gives the focus back to the one that had it.
void placeCallDockButtons(QWidget *dock, QHBoxLayout *row, QPointer<Voice> voice, const std::vector<CallDockButton> &shown,
                          const QString &focusedKey, bool keyFocused)
{
    for (const CallDockButton &made : shown) {
        auto *b = new CallRoundButton(made.icon, brisomar::words::t(made.label), made.kind, dock);
        b->setObjectName(made.key);
        // The action is copied into the handler since the records are gone once the rebuild
        // returns. With the dock as context the connection also ends with the dock.
        QObject::connect(b, &QAbstractButton::clicked, dock, [b, press = made.press] { press(b); });
        if (!made.devices.isEmpty()) {
            auto *pill = new DevicePill(voice, b, made.devices, dock);
            row->addWidget(pill);
            pill->show();
        } else {
            row->addWidget(b);
        }
        // A child added to a parent that is already visible starts hidden. It is shown before
        // focus is asked for, as Qt does not give focus to a hidden widget straight away.
        b->show();
        // The keys' focus stays the keys' (its ring too) on the button made anew.
        if (made.key == focusedKey)
            b->setFocus(keyFocused ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

// Drawn at 80 % outside the phone build; where the page is narrower than
// that, the buttons draw closer, then smaller, so the bar stays inside it.
struct DockFit {
    // Whole number arithmetic: 352 / 10 gives 35.
    int side = 44 * 8 / 10;
    int gap = 8;
};
// Works out button side and gap for a row. Five plain buttons with margins of 18 need 18 + 175 +
// 32 = 225. If 220 is allowed, the gap of 4 is enough: the room of 186 gives 37, held at 35. If
// 200 is allowed, the room is 166 and the side becomes 33, for a total of 199.
DockFit dockFit(int buttons, int pills, int margins, std::optional<int> most)
{
    DockFit fit;
    const auto width = [&](const DockFit &f) {
        return margins + buttons * f.side + pills * DevicePill::kMenuWidth + std::max(0, buttons - 1) * f.gap;
    };
    // With no limit set the full size stands. The test for an empty row also keeps the division
    // below from dividing by zero.
    if (!most || buttons == 0 || width(fit) <= *most)
        return fit;
    fit.gap = 4;
    const int room = *most - margins - pills * DevicePill::kMenuWidth - (buttons - 1) * fit.gap;
    // The side stays between 20 and its full size, so even a negative room gives 20.
    fit.side = std::clamp(room / buttons, 20, fit.side);
    return fit;
}

} // namespace

void CallDock::rebuildSoon()
{
    // One queued call serves all changes that come before it runs.
    if (_posted)
        return;
    _posted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change signalled during it queues another pass
            // and is not lost.
            _posted = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void CallDock::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Focus has to be noted before the row is emptied, because a removed button loses it and
    // keyFocused() would then be false. The key, not the pointer, carries it over to the new
    // button. An empty key matches no button.
    const QWidget *focused = focusWidget();
    const QString focusedKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    const auto *focusedButton = qobject_cast<const CallRoundButton *>(focused);
    const bool keyFocused = focusedButton && focusedButton->keyFocused();
    clearCallDockRow(row);
    // A session that has been destroyed leaves the row empty.
    if (!_session)
        return;
    std::vector<CallDockButton> shown = callDockDeviceButtons(*_session, _session, _voice, _share);
    addCallDockWindowButtons(shown, CallScope::peek(this), *_session, _voice);
    placeCallDockButtons(this, row, _voice, shown, focusedKey, keyFocused);
    // Sizes are settled before the signal goes out, so a listener that measures the bar gets its
    // new width.
    fitRow();
    Q_EMIT rebuilt();
}

void CallDock::setMostWidth(int most)
{
    // The limit is unset until the first call, and an unset value equals no number, so that call
    // goes through.
    if (_most == most)
        return;
    _most = most;
    fitRow();
}

void CallDock::fitRow()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    int buttons = 0;
    int pills = 0;
    for (int i = 0; i < row->count(); ++i)
        if (QWidget *b = row->itemAt(i)->widget()) {
            // A pill counts as a button and as a pill, matching the width formula in dockFit(),
            // which adds its menu width on top of the common side.
            ++buttons;
            pills += qobject_cast<DevicePill *>(b) != nullptr;
        }
    const QMargins m = row->contentsMargins();
    const DockFit fit = dockFit(buttons, pills, m.left() + m.right(), _most);
    row->setSpacing(fit.gap);
    for (int i = 0; i < row->count(); ++i)
        if (QWidget *b = row->itemAt(i)->widget())
            b->setFixedSize(qobject_cast<DevicePill *>(b) ? fit.side + DevicePill::kMenuWidth : fit.side, fit.side);
    // Tells the layout around the dock to ask for its size again.
    updateGeometry();
}

void CallDock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The client's objects are found once the dock is placed in its tree.
    if (!_placed) {
        // Once only: hiding and showing the dock again keeps its buttons, and later changes arrive
        // through the signals.
        _placed = true;
        rebuild();
        // A toast (the shared screen's note, say) never hides the buttons.
        brisomar::BrisomarToast::of(this).keepClearOf(this);
    }
}

void CallDock::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = tokens->color(QStringLiteral("brisomar-bg"));
    ground.setAlphaF(0.82);
    // Moved in by half a pixel so that the one pixel border falls on whole pixels and is not cut
    // at the edge.
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The call behind, blurred, under the see-through ground.
    if (!_backdrop->image().isNull()) {
        QPainterPath pill;
        // A radius of half the height makes the ends full half circles, and the clip keeps the
        // square image inside them.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.save();
        p.setClipPath(pill);
        p.drawImage(QPointF(0, 0), _backdrop->image());
        p.restore();
    } else {
        // No picture yet: one is asked for and this paint goes on with the ground alone.
        _backdrop->soon();
    }
    p.setPen(QPen(tokens->color(QStringLiteral("brisomar-border-subtle")), 1));
    p.setBrush(ground);
    p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
}

} // namespace quorvel
