/*
 * Builds the sheet shown for one person of a call: a head with face, name and status, a list of
 * rows, and for others a moderation footer where their space's room is open. showPerson collects
 * what the sheet needs, has personHead and personChoices build its parts, and hands followPerson
 * the task of refilling the rows when the call, the session or the pin changes. The rows are
 * therefore built again and again from the live voice and session, and their closures hold guarded
 * pointers, because those objects can go while the sheet stays open. Whether a row exists and what
 * it says is decided by small functions without side effects, such as stageRowOf, friendRowOf and
 * levelerWords, which take plain values and return nothing when the row does not apply.
 */
#include "quorvel_screens/calls/person_sheet.h"

#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/me/faces/activity_card.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_screens/calls/role_choice.h"
#include "quorvel_messaging/calls/leveler.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

// A label in one of the look's text sizes, weights and inks, read again
// with the look.
class TokenLine : public kit::Restyled<QLabel> {
public:
    // Size, ink and weight are kept as token names, not as resolved values, so that applyTokens
    // can look them up again under another look.
    TokenLine(const QString &text, QString size, QString ink, QString weight)
        : _size(std::move(size)), _ink(std::move(ink)), _weight(std::move(weight))
    {
        setText(text);
        // QLabel by default guesses the format, and a name that looks like markup would then be
        // drawn as rich text.
        setTextFormat(Qt::PlainText); // a peer's own words
    }

protected:
    // The token's font size is multiplied by the text scale at this widget, so a size of 14 under
    // a scale of 1.5 is asked for as 21.
    void applyTokens(const brisomar::Tokens &t) override
    {
        const QColor ink = t.color(_ink);
        kit::inkLabel(this, kit::pageText(t, t.fontSize(_size) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0, _weight),
                      ink);
    }

private:
    QString _size, _ink, _weight;
};

// One line of plain text, cut with an ellipsis to the width it is given.
class OneLine : public TokenLine {
public:
    OneLine(const QString &text, QString size, QString ink, QString weight)
        : TokenLine(text, std::move(size), std::move(ink), std::move(weight))
    {
        // With Ignored the layout disregards the width the text would like, so a long name cannot
        // widen the sheet; the line gets what is left and cuts itself to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    // As narrow as its ellipsis: a longer name is cut, not squeezed.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
    }

protected:
    // Replaces QLabel's own painting, which has no ellipsis. The text is cut afresh on each paint
    // while text() keeps the full words, so neither a resize nor a later setText needs further
    // handling.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The side comes from the reading direction alone; an alignment set on the label is not
        // read by this painting.
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(rect(), int(side | Qt::AlignVCenter), fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

namespace {

// The person's username: as their call state tells it, else as the open
// room of the call's space remembers it.
QString usernameIn(const Voice *voice, VoiceSession *session, const QString &id)
{
    // The id "me" stands for the user, and an empty answer means that no username is known. The
    // call state is asked first; somebody who has left is no longer a member there, so the lookup
    // then goes on to the room.
    if (!session || id == u"me")
        return {};
    if (const VoiceMember *member = session->member(id); member && member->username)
        return *member->username;
    // A group call has no space room to ask, so the search ends here for it.
    if (!voice || session->channel.group)
        return {};
    const HangoutRoom *room = voice->heldHangout(session->channel);
    return room ? room->usernameOf(id) : QString();
}

// Brings a listener up to speak or moves a speaker to the audience; says so
// where that was refused.
void changeSpeaker(QPointer<QWidget> context, QPointer<HangoutRoom> room, QString id, bool up)
{
    // The coroutine lambda captures nothing and takes all it needs as parameters, which are copied
    // into the coroutine's frame. Captures would live in the local body object, and that is gone
    // as soon as this function returns, while the coroutine may still be waiting.
    auto body = [](QPointer<QWidget> where, QPointer<HangoutRoom> held, QString person, bool on) -> QCoro::Task<void> {
        // It stays false when the call throws, so an exception and a plain refusal end in the same
        // toast.
        bool ok = false;
        try {
            // The room is used here before the first wait, directly after the null check at the
            // end of the function, and is not touched again after the wait.
            auto t = held->moderation().setSpeaker(person, on);
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("stage change: ") + QString::fromUtf8(e.what()));
        }
        // The wait may outlast the sheet, so the widget is checked for being alive and visible
        // before anything is shown on it.
        if (!ok && where && where->isVisible())
            kit::common::toast(where, QStringLiteral("That couldn't be changed"), std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    if (room)
        body(std::move(context), std::move(room), std::move(id), up);
}

// Asks the person to be friends; says who was asked, or why not.
void askFriend(QPointer<QWidget> context, QPointer<Buddies> buddies, QString username)
{
    // Built like changeSpeaker's coroutine: no captures, all state in parameters. An empty failure
    // stands for success, and the text of an exception becomes the toast.
    auto body = [](QPointer<QWidget> where, QPointer<Buddies> list, QString u) -> QCoro::Task<void> {
        QString failure;
        try {
            auto t = list->add(u, std::nullopt);
            co_await std::move(t);
        } catch (const std::exception &e) {
            failure = stelvane::errorText(e);
        }
        // Once the widget is gone or hidden the outcome is dropped, good or bad; the request
        // itself has been made all the same.
        if (!where || !where->isVisible())
            co_return;
        if (failure.isEmpty())
            kit::common::toast(where, QStringLiteral("Asked @") + u);
        else
            kit::common::toast(where, failure, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    if (buddies)
        body(std::move(context), std::move(buddies), std::move(username));
}

} // namespace

// No value means the leveller is off and its line should vanish, which differs from the leveller
// being on and leaving the person as they are.
std::optional<QString> levelerWords(bool active, double db)
{
    if (!active)
        return std::nullopt;
    // The bound matches the rounding below: anything from 0.5 up rounds to at least 1, so "0 dB"
    // cannot appear. A gain of 0.4 reads "as they are", 0.5 reads "up 1 dB" and -3.4 reads "down 3
    // dB".
    if (std::abs(db) < 0.5)
        return QStringLiteral("Auto leveler: as they are");
    return QStringLiteral("Auto leveler: ") + (db > 0 ? QStringLiteral("up") : QStringLiteral("down")) + QLatin1Char(' ') +
           QString::number(qint64(std::round(std::abs(db)))) + QStringLiteral(" dB");
}

// Names are compared exactly, case included. The result is empty for an unknown username and for
// an existing friend; otherwise the row is there, pressable or not.
std::optional<FriendRow> friendRowOf(const QString &username, const QList<Buddy> &records)
{
    if (username.isEmpty())
        return std::nullopt;
    std::optional<Buddy> first;
    for (const Buddy &b : records) {
        if (b.username != username)
            continue;
        // A friendship anywhere in the list wins, so the loop must not stop at the first match:
        // with the records "asked" and then "yes" for one name, no row is offered.
        if (b.state == u"yes")
            return std::nullopt;
        if (!first)
            first = b;
    }
    FriendRow row;
    // The wording depends on the first matching record. "asked" gives "Friend request sent", while
    // a record in some other state keeps the "Add" title, though the row is disabled.
    row.title = first && first->state == u"asked" ? QStringLiteral("Friend request sent")
                                                  : QStringLiteral("Add @") + username + QStringLiteral(" as a friend");
    row.enabled = !first.has_value();
    return row;
}

// Stage, right to manage and higher rank must all hold, or there is no row. The raised hand alters
// the words for a listener and has no effect on a speaker's row: listens and handRaised both true
// give "Bring up to speak (hand raised)" with bringUp true.
std::optional<StageRow> stageRowOf(bool stage, bool canManage, bool outranks, bool listens, bool handRaised)
{
    if (!stage || !canManage || !outranks)
        return std::nullopt;
    if (!listens)
        return StageRow{QStringLiteral("Move to the audience"), false};
    return StageRow{handRaised ? QStringLiteral("Bring up to speak (hand raised)") : QStringLiteral("Bring up to speak"), true};
}

// The order of the tests is the priority. The user is answered before the session is looked at, a
// missing session counts as having left, and a guest is called a guest even when a username is
// known. The username passed in wins over the one in the call state.
QString personStatus(VoiceSession *session, const QString &id, const QString &username)
{
    if (id == u"me")
        return QStringLiteral("You");
    const VoiceMember *member = session ? session->member(id) : nullptr;
    if (!member)
        return QStringLiteral("Left the call");
    if (member->guest)
        return QStringLiteral("Guest, from a link");
    if (!username.isEmpty())
        return QStringLiteral("@") + username;
    if (member->username)
        return QStringLiteral("@") + *member->username;
    return QStringLiteral("In the call");
}

// The head is created without a parent, so the caller has to hand it to something that owns it;
// showPerson puts it in the options as the header. Voice, session and objects may each be null.
QWidget *personHead(QPointer<Voice> voice, QPointer<VoiceSession> session, const QString &id, const QString &name,
                    const CallObjects *objects)
{
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("sheet-person"));
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(16, 12, 16, 4);
    auto *top = new QHBoxLayout;
    // The person's talking face, its picture found as the call's faces find theirs.
    const QString username = usernameIn(voice, session, id);
    // The option stays unset when there is no username, so that the face is not told to look up an
    // empty one.
    CallFaceOptions faceOptions;
    if (!username.isEmpty())
        faceOptions.username = username;
    // Without call objects the face gets default picture sources, and without a session a default
    // channel, so the head can still be built after the call is gone.
    CallFace *face = callFace(CallFaceSources{voice, objects ? objects->faces : hangout_screen::PictureSources{}},
                              session ? session->channel : VoiceChannel{}, id, name, 44, faceOptions);
    face->setObjectName(QStringLiteral("sheet-face"));
    // Still in the sheet: no room kept for ripples.
    face->avatar()->setReach(0);
    // The reach counts towards the room the face takes, so the layout has to ask for its size
    // again.
    face->updateGeometry();
    top->addWidget(face);
    auto *words = new QVBoxLayout;
    // The name is written once for the life of this head, whereas the status below follows the
    // session.
    auto *title = new OneLine(name, QStringLiteral("lg"), QStringLiteral("app-ink"), QStringLiteral("bold"));
    title->setObjectName(QStringLiteral("sheet-name"));
    auto *status = new OneLine(personStatus(session, id, usernameIn(voice, session, id)), QStringLiteral("sm"),
                               QStringLiteral("app-ink-3"), QStringLiteral("regular"));
    status->setObjectName(QStringLiteral("sheet-status"));
    // "Left the call" once they have.
    if (session)
        QObject::connect(session, &VoiceSession::changed, status, [status, voice, session, id] {
            // The username is looked up again on each change, as the room may know it by now or
            // the person may have left. The label is the connection's context object, so the
            // connection ends with it and the plain pointer captured here is not used afterwards.
            status->setText(personStatus(session, id, usernameIn(voice, session, id)));
        });
    words->addWidget(title);
    words->addWidget(status);
    top->addLayout(words, 1);
    column->addLayout(top);
    // What they are doing now, as their presence in the call's space says.
    const HangoutRoom *room = voice && session && id != u"me" ? voice->heldHangout(session->channel) : nullptr;
    const HangoutPerson *present = room ? room->person(id) : nullptr;
    // The activity is read once, while the head is being built; no connection here adds, changes
    // or removes the card later.
    if (present && present->game) {
        // The card gets a function for the time rather than a number, so it can ask for the
        // present moment whenever it needs it.
        auto *activity = new conversation_list::ActivityCard(*present->game, [] { return stelvane::Clock::instance().nowMs(); });
        column->addSpacing(8);
        column->addWidget(activity);
    }
    return head;
}

namespace {

// The volume of another person, with the leveller's line under it; laid
// out as the sheet's rows are.
class VolumeLine : public kit::Restyled<QWidget> {
public:
    // Voice is used here without a check and must not be null; the row in personChoices tests it
    // just before building this widget. The session may be null, and then the leveller's line
    // stays hidden.
    VolumeLine(QPointer<Voice> voice, QPointer<VoiceSession> session, const QString &id, const QString &name)
    {
        auto *column = new QVBoxLayout(this);
        column->setSpacing(0);
        auto *volume = new QWidget;
        volume->setObjectName(QStringLiteral("sheet-volume-line"));
        _line = new QHBoxLayout(volume);
        _line->setContentsMargins(0, 0, 0, 0);
        _icon = new brisomar::AppIcon(lucide::volume2, 18);
        _icon->setStrokeWidth(2);
        _line->addWidget(_icon);
        QLabel *amount = new TokenLine(VolumeSlider::percent(voice->volumeOf(id)), QStringLiteral("sm"), QStringLiteral("app-ink"),
                                       QStringLiteral("semibold"));
        amount->setObjectName(QStringLiteral("sheet-volume-amount"));
        amount->setMinimumWidth(44); // wider only when a larger text size needs it
        amount->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
        // A stored gain outside 0 to 2 is clamped for the slider's start, so 2.5 places it at 2.
        auto *slider = new VolumeSlider(
            std::clamp(voice->volumeOf(id), 0.0, 2.0),
            [voice, id, amount](double gain) {
                if (!voice)
                    return;
                voice->setVolume(id, gain);
                // The amount is read back from the voice instead of being taken from the slider,
                // so the label shows what was actually kept.
                amount->setText(VolumeSlider::percent(voice->volumeOf(id)));
            },
            QStringLiteral("Volume for ") + name, 2);
        slider->setObjectName(QStringLiteral("sheet-volume"));
        _line->addWidget(slider, 1);
        _line->addWidget(amount);
        column->addWidget(volume);
        // What the automatic leveller does to them, while it works.
        _leveler = new TokenLine(QString(), QStringLiteral("xs"), QStringLiteral("app-ink-3"), QStringLiteral("regular"));
        _leveler->setObjectName(QStringLiteral("leveler-line"));
        // One closure serves the first fill and both signals, so the line cannot differ between
        // them. It shows words only while the person is in the call and the leveller is active.
        const auto follow = [voice, session, id, leveler = _leveler] {
            const bool here = session && session->member(id);
            const std::optional<QString> words =
                voice ? levelerWords(voice->leveler().active(), voice->leveler().dbOf(id)) : std::nullopt;
            leveler->setText(words.value_or(QString()));
            leveler->setVisible(here && words.has_value());
        };
        follow();
        // The label is the context of both connections, so they end when the line is destroyed, as
        // happens when a row is rebuilt.
        QObject::connect(&voice->leveler(), &AutoLeveler::changed, _leveler, follow);
        if (session)
            QObject::connect(session, &VoiceSession::changed, _leveler, follow);
        column->addWidget(_leveler);
    }

protected:
    // The order matters: the icon is resized before its size hint is read for the leveller's
    // indent. An icon hint of 18 and a gap of 12 would start the words 30 in. Text scales below 1
    // leave the icon at 18, while 1.5 makes it 27.
    void applyTokens(const brisomar::Tokens &t) override
    {
        const int s3 = int(std::round(t.space(3))), s4 = int(std::round(t.space(4)));
        layout()->setContentsMargins(s4, s3, s4, s3);
        _line->setSpacing(s3);
        // The icon grows with the text size, as the other rows' icons do.
        _icon->setIconSize(18 * std::max(1.0, stelvane::view::textScaleAt(this)));
        // The leveller's words start where the rows' titles do.
        _leveler->setContentsMargins(_icon->sizeHint().width() + s3, 0, 0, 0);
    }

private:
    QHBoxLayout *_line = nullptr;
    brisomar::AppIcon *_icon = nullptr;
    QLabel *_leveler = nullptr;
};

} // namespace

namespace {

// The sheet's rows follow the call: the spaces service, the session and the
// pin; once the person has left, the sheet shows what is left of them.
// The place of a row's icon, left empty.
QWidget *noIcon()
{
    auto *none = new QWidget;
    none->setFixedSize(0, 0);
    return none;
}

// A row's switch showing a state; turning it reports the new one.
std::function<QWidget *()> switchOf(QString label, bool on, std::function<void(bool)> changed)
{
    // Returns a maker of switches, not a switch. Each call builds a new one showing the state
    // captured when the row was made, so a later state appears only after the rows are built
    // again.
    return [label = std::move(label), on, changed = std::move(changed)] {
        auto *sw = new brisomar::BrisomarSwitch;
        // The value is set before the handler is attached, so that showing the first state cannot
        // be reported as the user turning the switch.
        sw->setValue(on);
        sw->setAccessibleName(label);
        sw->setOnChanged(changed);
        return sw;
    };
}

// Connects whichever of the three sources exist to one deferred refill. The sheet is the context
// of each connection, so all of them end with it.
void followPerson(kit::ChoiceSheet *sheet, QPointer<Voice> voice, QPointer<VoiceSession> session, QPointer<CallPin> pin)
{
    QPointer<kit::ChoiceSheet> held(sheet);
    // Each connect copies the closure below; the shared flag makes the copies act as one, so a
    // change of the voice, the session and the pin in the same turn leads to a single refill.
    auto posted = std::make_shared<bool>(false);
    // Once after a burst of notices, never inside the press that made one.
    const auto again = [held, posted] {
        if (!held || *posted)
            return;
        *posted = true;
        // A zero timer fires once control is back in the event loop, when the row whose press
        // caused the change is no longer running its handler. The flag is cleared before the
        // refill, so a change reported during the refill posts another one instead of being lost.
        QTimer::singleShot(0, held, [held, posted] {
            *posted = false;
            if (held)
                held->refill();
        });
    };
    if (voice)
        QObject::connect(voice, &Voice::changed, sheet, again);
    if (session)
        QObject::connect(session, &VoiceSession::changed, sheet, again);
    if (pin)
        QObject::connect(pin, &CallPin::changed, sheet, again);
}

} // namespace

std::optional<kit::Choice> pinChoice(QPointer<CallPin> pin, QPointer<VoiceSession> session, const QString &id)
{
    if (!pin || !session)
        return std::nullopt;
    // Somebody pinned now gets the row even if they could no longer be pinned, because otherwise
    // the pin could not be taken off from here.
    const bool pinned = pin->inCall(session) == id;
    if (!pinned && !CallPin::canPin(*session, id))
        return std::nullopt;
    const QString detail = pinned ? QStringLiteral("Back among the others.")
                           : id == u"me" ? QStringLiteral("Keep your picture large. Only you see it that way.")
                                         : QStringLiteral("Keep their picture large. Only you see it that way.");
    // The press toggles the pin as it is at that moment, while title and icon come from the time
    // of building; the refill on the pin's change keeps the two in step.
    kit::Choice row{pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), pinned ? lucide::pinOff : lucide::pin,
                    [pin, session, id] {
                        if (pin && session)
                            pin->toggle(session, id);
                    },
                    false, {}, detail};
    row.key = QStringLiteral("sheet-pin");
    return row;
}

// The user's own rows: the microphone, hearing and the camera.
static QList<kit::Choice> ownChoices(QWidget *context, QPointer<Voice> voice, QPointer<VoiceSession> session)
{
    // All rows here need the session, so the list is empty without one. The room is looked up only
    // for calls of a space; for a group it stays null and the role row is left out.
    QList<kit::Choice> choices;
    if (!session)
        return choices;
    const bool muted = session->muted;
    HangoutRoom *room = voice && !session->channel.group ? voice->heldHangout(session->channel) : nullptr;
    // Pressing the row flips the state found at that moment, whereas the switch passes on the
    // state it was turned to. Both end in the same setter.
    kit::Choice mute{QStringLiteral("Mute"), lucide::micOff, [session] {
                         if (session)
                             session->setMuted(!session->muted);
                     }};
    mute.leading = noIcon;
    mute.trailing = switchOf(QStringLiteral("Mute"), muted, [session](bool on) {
        if (session)
            session->setMuted(on);
    });
    mute.staysOpen = true;
    mute.key = QStringLiteral("sheet-mute");
    // Why the microphone stays off, while it is locked.
    if (session->notHeard) {
        // The room may give a reason of its own; without a room or a reason the general sentence
        // is used.
        const std::optional<QString> why = room ? room->micLockedWhy() : std::nullopt;
        mute.detail = why ? *why : QStringLiteral("You can't unmute in this space.");
    }
    choices << mute;
    kit::Choice deafen{QStringLiteral("Deafen"), lucide::headphones,
                       [session] {
                           // Reads the state at the press, like the mute row, so the press does
                           // not depend on how fresh the row is.
                           if (session)
                               session->setDeafened(!session->deafened);
                       },
                       false, noIcon, QStringLiteral("Hear nobody, and say nothing.")};
    deafen.trailing = switchOf(QStringLiteral("Deafen"), session->deafened, [session](bool on) {
        if (session)
            session->setDeafened(on);
    });
    deafen.staysOpen = true;
    choices << deafen;
    // Another camera, while the camera is on and no screen is shown.
    if (session->video && !session->screen) {
        kit::Choice camera{QStringLiteral("Change camera"), lucide::video,
                           [context = QPointer<QWidget>(context), voice] {
                               // The camera list opens on the widget the rows were built for, so
                               // nothing happens once that is gone.
                               if (context)
                                   showCameraChoices(context, voice);
                           }};
        camera.key = QStringLiteral("sheet-camera");
        choices << camera;
    }
    // The user's own role in the space, as its roster says.
    if (room && room->joined()) {
        kit::Choice role{QStringLiteral("Your role"), lucide::shieldCheck, {}};
        // The role is read now and captured; a change in the roster shows after the next refill.
        role.trailing = [role = room->roster().roleOf(room->me())] { return new RoleTag(role); };
        role.key = QStringLiteral("sheet-role");
        role.staysOpen = true; // said, not pressable
        choices << role;
    }
    return choices;
}

// Runs once to open the sheet and again for each refill, so it must read everything afresh and
// have no effects beyond building rows. For somebody who has left, both branches below are skipped
// and at most the pin remains. The objects given win over those found above context, which on a
// refill may be a different widget.
QList<kit::Choice> personChoices(QWidget *context, QPointer<Voice> voice, QPointer<VoiceSession> session,
                                 const QString &id, const QString &name, const CallObjects *given,
                                 std::function<QWidget *()> sheet)
{
    QList<kit::Choice> choices;
    // Late answers speak on the sheet, and only while it is shown.
    const auto said = [sheet, context = QPointer<QWidget>(context)]() -> QPointer<QWidget> {
        // The sheet is asked for when a row speaks, not when it is built: during the first build
        // it does not exist yet.
        QWidget *on = sheet ? sheet() : nullptr;
        return on ? QPointer<QWidget>(on) : context;
    };
    const CallObjects *objects = given ? given : CallScope::peek(context);
    // The client's pin, first of the rows where it applies.
    if (objects)
        if (std::optional<kit::Choice> pin = pinChoice(objects->pin, session, id))
            choices << *pin;
    if (id == u"me") {
        choices << ownChoices(context, voice, session);
    } else if (session && session->member(id) && voice) {
        // The row's press sets the opposite of this snapshot, and the switch sets its own new
        // state. The snapshot is renewed when a change reported by the voice refills the rows.
        const bool silenced = voice->silenced(id);
        kit::Choice silence{QStringLiteral("Mute for me"), lucide::volumeX,
                            [voice, id, silenced] {
                                if (voice)
                                    voice->setSilenced(id, !silenced);
                            },
                            false, {}, QStringLiteral("Only you stop hearing them. They aren't told.")};
        silence.trailing = switchOf(QStringLiteral("Mute ") + name + QStringLiteral(" for me"), silenced, [voice, id](bool on) {
            if (voice)
                voice->setSilenced(id, on);
        });
        silence.staysOpen = true;
        choices << silence;
        // Muted by a moderator, and not for the user to undo: said, not offered.
        HangoutRoom *room = session->channel.group ? nullptr : voice->heldHangout(session->channel);
        // Shown only to those who cannot lift the mute themselves. It needs a joined room, so it
        // does not appear in group calls.
        if (room && room->joined() && room->mutedForAll(id) && !room->canMuteForAll(id)) {
            kit::Choice locked{QStringLiteral("Muted for everyone"), lucide::lock, {}, false, {},
                               QStringLiteral("A moderator muted them. Only a moderator can unmute them.")};
            locked.key = QStringLiteral("muted-for-everyone");
            locked.staysOpen = true; // said, not pressable
            choices << locked;
        }
        // Their volume: the same slider through every refill, so a drag goes on.
        kit::Choice volume{QStringLiteral("Volume for ") + name, lucide::volume2, {}};
        volume.key = QStringLiteral("sheet-volume-row");
        // The widget is made later than the row, so the voice is tested again at that point; an
        // empty widget takes the slider's place if it has gone.
        volume.whole = [voice, session, id, name]() -> QWidget * {
            return voice ? static_cast<QWidget *>(new VolumeLine(voice, session, id, name)) : new QWidget;
        };
        choices << volume;
        // A manager of a stage moves people between the speakers and the audience.
        if (room && room->joined()) {
            const VoiceMember *member = session->member(id);
            // The rank is asked as the user over this person, in that order; swapping the two
            // would offer the row to those who are outranked.
            if (const std::optional<StageRow> stage = stageRowOf(room->stage(), room->canManage(), room->roster().outranks(room->me(), id),
                                                                 room->listens(id), member && member->hand)) {
                // The direction is fixed when the row is built, so the press does what the title
                // said even if the person has moved meanwhile.
                kit::Choice row{stage->title, stage->bringUp ? lucide::megaphone : lucide::headphones,
                                [held = QPointer<HangoutRoom>(room), said, id, up = stage->bringUp] {
                                    if (held)
                                        changeSpeaker(said(), held, id, up);
                                }};
                row.key = QStringLiteral("stage-speaker");
                row.staysOpen = true;
                choices << row;
            }
        }
        const QString username = usernameIn(voice, session, id);
        // A friend request to someone the user knows by username only.
        QPointer<Buddies> buddies = objects ? objects->buddies : QPointer<Buddies>();
        // A person without a known username gets no row here, since friendRowOf returns nothing
        // for an empty name.
        if (buddies)
            if (const std::optional<FriendRow> friendRow = friendRowOf(username, buddies->records())) {
                kit::Choice row{friendRow->title, lucide::userPlus, {}};
                row.key = QStringLiteral("sheet-friend");
                row.staysOpen = true;
                // Without an action the row does nothing when pressed; it stays visible so that a
                // request already sent can be read.
                if (friendRow->enabled)
                    row.action = [buddies, said, username] {
                        if (buddies)
                            askFriend(said(), buddies, username);
                    };
                else
                    row.opacity = 0.5; // drawn, not pressable
                choices << row;
            }
        // A known username is copied with its sign, as in "@user"; without one the displayed name
        // is copied as it is.
        const QString copied = username.isEmpty() ? name : QStringLiteral("@") + username;
        kit::Choice copy{QStringLiteral("Copy name"), lucide::copy, [said, copied] {
                             QApplication::clipboard()->setText(copied);
                             if (const QPointer<QWidget> on = said())
                                 kit::common::toast(on, QStringLiteral("Copied"));
                         }};
        copy.key = QStringLiteral("sheet-copy");
        copy.staysOpen = true;
        choices << copy;
    }
    return choices;
}

// Opens the sheet for one person. The order counts: objects are copied, rows and head are built,
// the sheet is shown, its pointer is stored, and only then are the signals followed, so that a
// refill finds the sheet in place.
void showPerson(QWidget *context, QPointer<Voice> voice, QPointer<VoiceSession> session, QString id, QString name)
{
    // The client's objects as they stand above the caller, which may go
    // (a tile of someone who left) while the sheet stays.
    const auto objects = std::make_shared<std::optional<CallObjects>>();
    // A copy is taken, held in shared memory, so the refill closure can use it after the scope it
    // came from has been destroyed.
    if (const CallObjects *above = CallScope::peek(context))
        *objects = *above;
    // Filled in after the sheet is shown; until then sheetNow returns null and messages fall back
    // to the caller's widget. It is a guarded pointer and owns nothing, so the closures holding it
    // do not keep the sheet alive.
    auto sheetAt = std::make_shared<QPointer<QWidget>>();
    const auto sheetNow = [sheetAt]() -> QWidget * { return sheetAt->data(); };
    const QList<kit::Choice> choices =
        personChoices(context, voice, session, id, name, objects->has_value() ? &**objects : nullptr, sheetNow);
    kit::ChoicesOptions options;
    options.usage = QStringLiteral("drawer/call-person");
    options.header = personHead(voice, session, id, name, objects->has_value() ? &**objects : nullptr);
    // Under another person's rows, the space's own rows about them while its
    // room is open and they are in the call.
    QPointer<QWidget> moderation;
    if (voice && session && !session->channel.group && id != u"me" && session->member(id))
        if (HangoutRoom *room = voice->heldHangout(session->channel); room && room->joined())
            options.footer = moderation = new hangout_screen::HangoutModeration(room, id, name);
    // The caller's widget is preferred while it lives, and the sheet itself takes its place
    // afterwards.
    options.refill = [at = QPointer<QWidget>(context), sheetAt, sheetNow, voice, session, id, name, objects] {
        QWidget *where = at ? at.data() : sheetAt->data();
        return personChoices(where, voice, session, id, name, objects->has_value() ? &**objects : nullptr, sheetNow);
    };
    stelvane::view::Route *route = kit::common::showChoices(context, choices, options);
    // No route, or a route with another kind of page, leaves nothing to follow, and the function
    // ends without connecting anything.
    auto *sheet = route ? qobject_cast<kit::ChoiceSheet *>(route->page()) : nullptr;
    if (!sheet)
        return;
    *sheetAt = sheet;
    followPerson(sheet, voice, session, objects->has_value() ? (*objects)->pin : QPointer<CallPin>());
    // Once they have left, the sheet keeps only their head and the pin.
    if (moderation && session)
        QObject::connect(session, &VoiceSession::changed, moderation, [moderation, session, id] {
            // The footer is hidden instead of deleted, so it comes back if the person joins again
            // while the sheet is open.
            if (moderation && session)
                moderation->setVisible(session->member(id) != nullptr);
        });
}

} // namespace quorvel
