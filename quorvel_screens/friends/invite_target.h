#pragma once

// What the invite-people sheet invites into: a circle or one space, with its
// name, join link, shared words, how friends get an in-app invite and who
// is already inside.

#include "quorvel_messaging/friends/buddy.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class Circle;
class Circles;
class Voice;
class VoiceChannel;

struct InviteTarget {
    QString kind; // "circle" or "space"
    QString name;
    QString link;
    QString words;
    // Sends the friends an in-app invite; gives the account ids it missed.
    std::function<QCoro::Task<QStringList>(QList<Buddy> friends)> share;
    // The account ids already inside; none for circles.
    std::function<QSet<QString>()> inside;
    // The place's face for the sheet's head; none for spaces.
    std::function<QWidget *()> face;
    std::optional<QString> note;
    QString copied;

    // relayHost: the relay mark's host for the link, empty for none.
    static InviteTarget circle(const Circle &circle, QPointer<Circles> circles, const QString &relayHost = {});
    static InviteTarget space(const VoiceChannel &space, std::function<QSet<QString>()> inside,
                              std::function<QCoro::Task<QStringList>(QList<Buddy>)> share, QString words,
                              const QString &relayHost = {});
};

namespace space_invite {
QString spaceInviteWords(const VoiceChannel &space, const QString &relayHost = {});
// The members of the user's own call when it is in this space's room, else
// those the relay reports present there.
QSet<QString> inSpace(const Voice &voice, const VoiceChannel &space);
// The space's link with the relay mark.
QString spaceLink(const VoiceChannel &space, const QString &relayHost);
} // namespace space_invite

} // namespace quorvel
