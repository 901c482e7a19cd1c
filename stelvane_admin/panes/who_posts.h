#pragma once

// Who may post in a space (the role newcomers get), the HTML that puts a
// space's chat on a web page, and the colours of a person's dot.

#include <QColor>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace stelvane::admin {

class SpaceRoom;

enum class WhoPosts { all, comment, some };
QString whoPostsName(WhoPosts choice);
std::optional<WhoPosts> whoPostsOf(const QString &name);
// The line the card shows under the chosen option.
QString whoPostsLine(WhoPosts choice);

// What the room's roster says of newcomers.
WhoPosts whoPostsIn(const SpaceRoom &room);
// Gives newcomers the choice's role (adding "commenter" or "viewer" first
// when the roster lacks it); true when the roster was published.
QCoro::Task<bool> setWhoPosts(QPointer<SpaceRoom> room, WhoPosts choice);

// The two lines of HTML; mode is "chat", "live" or "feed", theme "auto",
// "light" or "dark".
QString embedSnippet(const QString &link, const QString &mode = QStringLiteral("chat"),
                     const QString &theme = QStringLiteral("auto"));
// The chat script's address on the public site.
QString chatScriptAddress();

namespace person_dot {
// One of seven hues by the sum of the id's UTF-16 code units.
QColor hueOf(const QString &id);
// The name's first character (a whole code point) upper-cased, "?" when empty.
QString letterOf(const QString &name);
} // namespace person_dot

} // namespace stelvane::admin
