/*
 * Builds the sheet of actions on one space and the two confirmations that take it off the user's
 * lists. showHangoutMenu finds the space's room, lets spaceMenuChoices assemble the rows and hands
 * them to the kit's sheet; the delete row then opens a second sheet. Delete and leave both pass
 * through confirmGoing into forgetSpace, so they differ in words and icon but do the same work.
 * The handlers run long after the function that built them has returned, so they hold widgets,
 * room and voice through QPointer and copy the services and the channel.
 */
#include "quorvel_screens/spaces/space_menu.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

struct Goodbye {
    QString title;
    QString choice;
    stelvane::icons::LucideIcon icon;
    QString toast;
};

// Everything comes by value: the coroutine outlives the choice that starts it, and a reference
// would dangle after the first suspension.
QCoro::Task<void> forgetSpace(QPointer<QWidget> context, QPointer<Voice> voice, VoiceChannel channel, QString told) {
    if (!voice)
        co_return;
    // The view is cleared before the forgetting is awaited, so the space is not left on view
    // meanwhile. The seed decides, so a channel copy with another name still matches.
    if (voice->viewing() && voice->viewing()->seed == channel.seed)
        voice->view(std::nullopt);
    // The caller drops the task, so nobody else would receive an exception. Returning from the
    // handler also skips the toast, which would otherwise announce a success.
    try {
        co_await voice->forget(channel);
    } catch (const std::exception &e) {
        // The choice's work ends here; the sheet has closed already.
        stelvane::devLog(u"space", QStringLiteral("forgetting a space failed: ") +
                                                        QString::fromUtf8(e.what()));
        co_return;
    }
    // The wait may outlast the page: the widget can be destroyed or hidden by now.
    if (context && context->isVisible())
        kit::common::toast(context, told);
}

stelvane::view::Route *confirmGoing(QWidget *context, const SpaceServices &s, const VoiceChannel &channel,
                                    const Goodbye &words) {
    QPointer<QWidget> kept(context);
    const QPointer<Voice> voice = s.voice;
    const QString told = words.toast;
    // Dropping the returned task does not stop forgetSpace; it runs on by itself.
    kit::Choice choice{words.choice, words.icon, [kept, voice, channel, told] {
                           auto t = forgetSpace(kept, voice, channel, told);
                           Q_UNUSED(t);
                       },
                       true};
    kit::ChoicesOptions options;
    options.title = words.title;
    return kit::common::showChoices(context, {choice}, options);
}

void openSettings(QWidget *context, const SpaceServices &s, const VoiceChannel &channel) {
    if (context)
        kit::common::push(context, new HangoutSettingsScreen(s, channel));
}

} // namespace

// Without a circles service nothing is refused.
bool circleInvites(const SpaceServices &s, const VoiceChannel &channel) {
    return !s.circles || s.circles->allows(channel, CirclePerm::invite);
}

// The order here is the order on the sheet. With no onOpen, no room and no invite service the
// result is the caller's choices, then settings, then delete.
QList<kit::Choice> spaceMenuChoices(QWidget *context, const SpaceServices &s, const VoiceChannel &channel,
                                    HangoutRoom *room, const QList<kit::Choice> &more, std::function<void()> onOpen) {
    QPointer<QWidget> kept(context);
    QList<kit::Choice> out;
    if (onOpen)
        out.append({QStringLiteral("Open"), lucide::messageCircle, std::move(onOpen)});
    out.append(more);
    out.append({QStringLiteral("Settings and permissions"), lucide::shieldCheck, [kept, s, channel] {
                    if (kept)
                        openSettings(kept, s, channel);
                }});
    // Exporting needs a live room both now and when the row is pressed, hence the second check
    // inside.
    if (room && s.exportChat) {
        QPointer<HangoutRoom> r(room);
        out.append({QStringLiteral("Export chat"), lucide::download, [kept, s, r] {
                        if (kept && r)
                            s.exportChat(kept, r);
                    }});
    }
    // All three must agree: a way to invite, the room's permission and the circle's. While there
    // is no room its permission is not asked and the circle alone decides.
    if (s.invite && (!room || room->can(Perm::invite)) && circleInvites(s, channel))
        out.append({QStringLiteral("Invite people"), lucide::userPlus, [kept, s, channel] {
                        if (kept)
                            s.invite(kept, channel);
                    }});
    out.append({QStringLiteral("Delete space"), lucide::trash,
                [kept, s, channel] {
                    if (kept)
                        confirmDeleteHangout(kept, s, channel);
                },
                true});
    return out;
}

stelvane::view::Route *showHangoutMenu(QWidget *context, const SpaceServices &s, const VoiceChannel &channel,
                                       const QList<kit::Choice> &more, std::function<void()> onOpen) {
    kit::ChoicesOptions options;
    options.title = channel.name;
    // Without voice the room stays null, which drops the export row.
    HangoutRoom *room = s.voice ? s.voice->hangoutFor(channel) : nullptr;
    return kit::common::showChoices(context, spaceMenuChoices(context, s, channel, room, more, std::move(onOpen)),
                                    options);
}

stelvane::view::Route *confirmDeleteHangout(QWidget *context, const SpaceServices &s, const VoiceChannel &channel) {
    const QList<std::pair<QString, QString>> name{{QStringLiteral("name"), channel.name}};
    return confirmGoing(context, s, channel,
                        {stelvane::words::t(QStringLiteral("Delete {name}? It goes from this phone and your computer; "
                                                           "people who have the link keep it."),
                                            name),
                         QStringLiteral("Delete space"), lucide::trash,
                         stelvane::words::t(QStringLiteral("Deleted {name}"), name)});
}

stelvane::view::Route *confirmLeaveHangout(QWidget *context, const SpaceServices &s, const VoiceChannel &channel) {
    const QList<std::pair<QString, QString>> name{{QStringLiteral("name"), channel.name}};
    return confirmGoing(context, s, channel,
                        {stelvane::words::t(QStringLiteral("Leave {name}? It goes from your list; its link brings you back."),
                                            name),
                         QStringLiteral("Leave space"), lucide::logOut, stelvane::words::t(QStringLiteral("Left {name}"), name)});
}

} // namespace quorvel::hangout_screen
