#pragma once

// "Checking the relay": what the username watch found out about the relay
// in use, and the words that tell of the watch elsewhere.

#include "quorvel_screens/kit/day_words.h"
#include "quorvel_screens/settings/settings_tree.h"

#include <QString>

#include <functional>

namespace quorvel {
class Buddies;
class NameWatch;
class Net;
struct NameChange;
} // namespace quorvel

namespace quorvel::network {

// "No friends added by username yet", or how many usernames are asked about each day.
QString nameWatchWords(int watched);
// When the relay was last asked (0: never), and what the answers change.
QString nameWatchHint(qint64 lastAskedMs, qint64 nowMs);
// The name to show for an account in a notice: a friend's shown name, else
// the peer's name or address; "" when unknown.
QString friendName(const Net &net, const QString &id, const Buddies *friends = nullptr);
// The title of the note about the user's own username.
QString ownNameWords(const NameChange &note);
// The pane row's line: "Not checked yet" without a watch.
QString checkLine(const NameWatch *watch);

// The section; friendOf names an account id.
QWidget *relayCheckSection(const NameWatch *watch, const std::function<QString(const QString &)> &friendOf);
QList<QWidget *> routesCheckPage(QWidget *place, settings_screens::SettingsModel &model);

} // namespace quorvel::network
