#pragma once

// One person of the call in a sheet: who they are, and for others their
// volume and muting them for oneself; for the user, mute and deafen.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/choices.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

struct CallObjects;

class CallPin;
class Voice;
class VoiceSession;

// The status line under the name: "You", "Left the call", "@name",
// "Guest, from a link" or "In the call".
// username: the person's, as their space's room knows it; empty: the one
// their call state told, if any.
QString personStatus(VoiceSession *session, const QString &id, const QString &username = {});

// The automatic leveller's word on a person's gain (dB); none while it is off.
std::optional<QString> levelerWords(bool active, double db);

// The sheet's head: face, name and status (and what they are doing). The
// face finds its picture where the client's call objects say, when given.
QWidget *personHead(QPointer<Voice> voice, QPointer<VoiceSession> session, const QString &id, const QString &name,
                    const CallObjects *objects = nullptr);

// "Pin" or "Unpin", where the person can be pinned or is pinned now.
std::optional<kit::Choice> pinChoice(QPointer<CallPin> pin, QPointer<VoiceSession> session, const QString &id);

// The row offering friendship with a person of that username: none when
// they are a friend already; not pressable while any record of them exists.
struct FriendRow {
    QString title;
    bool enabled = true;
};
std::optional<FriendRow> friendRowOf(const QString &username, const QList<Buddy> &records);

// On a stage, for a manager who outranks the person: bring a listener up,
// or move a speaker back to the audience.
struct StageRow {
    QString title;
    bool bringUp = false; // else to the audience
};
std::optional<StageRow> stageRowOf(bool stage, bool canManage, bool outranks, bool listens, bool handRaised);

// The sheet's rows about the person, the pin first where it applies. The
// client's call objects are those above context unless given; late answers
// of its rows are said on sheet, while it is shown (on context when none).
QList<kit::Choice> personChoices(QWidget *context, QPointer<Voice> voice, QPointer<VoiceSession> session,
                                 const QString &id, const QString &name, const CallObjects *objects = nullptr,
                                 std::function<QWidget *()> sheet = {});

void showPerson(QWidget *context, QPointer<Voice> voice, QPointer<VoiceSession> session, QString id, QString name);

} // namespace quorvel
