/*
 * Turns the question of who may post into the role a room gives its newcomers, and back. Reading
 * goes from the newcomer role's id to its permissions; writing makes sure the needed role is on
 * the roster, then names it as the newcomer role. Apart from that, plain string functions build
 * the HTML embed for a space's chat, and person_dot picks a colour and a letter from an id and a
 * name.
 */
#include "stelvane_admin/panes/who_posts.h"

#include "stelvane_admin/panes/space_room.h"
#include "quorvel_messaging/net/site_host.h"

namespace stelvane::admin {
namespace {

const QString kMember = QStringLiteral("member");

// Called only for comment and some; for all, setWhoPosts uses the member role and adds nothing.
// The ids matter: setWhoPosts looks them up to see whether the role is there already.
SpaceRole addedRole(WhoPosts choice) {
    SpaceRole r;
    if (choice == WhoPosts::comment) {
        r.id = QStringLiteral("commenter");
        r.name = QStringLiteral("Commenter");
        r.perms = {QStringLiteral("invite"), QStringLiteral("comment")};
    } else {
        r.id = QStringLiteral("viewer");
        r.name = QStringLiteral("Viewer");
        r.perms = {QStringLiteral("invite")};
    }
    r.rank = 5;
    return r;
}

QString escaped(QString value) {
    // The ampersand goes first: done later, it would escape again the ampersands that the other
    // two replacements put in.
    value.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    value.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    value.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return value;
}

QString attribute(const QString &name, const QString &value) {
    return name + QStringLiteral("=\"") + escaped(value) + QLatin1Char('"');
}

} // namespace

QString whoPostsName(WhoPosts choice) {
    switch (choice) {
    case WhoPosts::all: return QStringLiteral("all");
    case WhoPosts::comment: return QStringLiteral("comment");
    case WhoPosts::some: break;
    }
    return QStringLiteral("some");
}

// Searches through whoPostsName, so the two can't disagree; the match is exact, and "All" gives
// nothing.
std::optional<WhoPosts> whoPostsOf(const QString &name) {
    for (WhoPosts w : {WhoPosts::all, WhoPosts::comment, WhoPosts::some})
        if (whoPostsName(w) == name)
            return w;
    return std::nullopt;
}

QString whoPostsLine(WhoPosts choice) {
    switch (choice) {
    case WhoPosts::all: return QStringLiteral("Everyone who comes in writes.");
    case WhoPosts::comment:
        return QStringLiteral("Members and up post; newcomers reply under posts, in their threads. A feed.");
    case WhoPosts::some: break;
    }
    return QStringLiteral("Newcomers read along; only people you give a role write.");
}

// The member id counts as all without a look at its permissions. For other roles chat outranks
// comment, so a role with both gives all, and an id the roster doesn't have gives some.
WhoPosts whoPostsIn(const SpaceRoom &room) {
    const QString id = room.newcomer();
    if (id == kMember)
        return WhoPosts::all;
    const std::optional<SpaceRole> role = room.roleById(id);
    if (role && role->perms.contains(QStringLiteral("chat")))
        return WhoPosts::all;
    if (role && role->perms.contains(QStringLiteral("comment")))
        return WhoPosts::comment;
    return WhoPosts::some;
}

QCoro::Task<bool> setWhoPosts(QPointer<SpaceRoom> room, WhoPosts choice) {
    if (!room)
        co_return false;
    if (choice == WhoPosts::all) {
        auto set = room->setNewcomer(kMember);
        co_return co_await std::move(set);
    }
    const SpaceRole role = addedRole(choice);
    // A newcomer role has to exist before it is named. One already on the roster under this id is
    // used as it stands, with its permissions unchanged.
    if (!room->roleById(role.id)) {
        auto save = room->saveRole(role);
        const bool saved = co_await std::move(save);
        if (!saved || !room)
            co_return false;
    }
    auto set = room->setNewcomer(role.id);
    co_return co_await std::move(set);
}

QString chatScriptAddress() { return quorvel::siteOrigin() + QStringLiteral("/sdk/stelvane-chat.js"); }

QString embedSnippet(const QString &link, const QString &mode, const QString &theme) {
    // Mode "chat" and theme "auto" are not written out: with both, only the space attribute
    // appears, while "feed" and "dark" add two more.
    QStringList attrs{attribute(QStringLiteral("space"), link)};
    if (mode != QStringLiteral("chat"))
        attrs << attribute(QStringLiteral("mode"), mode);
    if (theme != QStringLiteral("auto"))
        attrs << attribute(QStringLiteral("theme"), theme);
    return QStringLiteral("<script src=\"") + chatScriptAddress() + QStringLiteral("\" defer></script>\n") +
           QStringLiteral("<stelvane-chat ") + attrs.join(QLatin1Char(' ')) + QStringLiteral("></stelvane-chat>");
}

namespace person_dot {

QColor hueOf(const QString &id) {
    static const QRgb hues[] = {0x8FC1E3, 0x7FD8C4, 0xC9A6F5, 0xF2A07B, 0x9FD3F0, 0xE9CF86, 0xF0A3CF};
    // "ab" sums to 97 + 98 = 195, and 195 % 7 = 6 picks the last hue; an empty id picks the first.
    // The same letters in another order give the same hue.
    quint64 sum = 0;
    for (QChar c : id)
        sum += c.unicode();
    return QColor(hues[sum % 7]);
}

QString letterOf(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair is taken whole, as half of one is no character. Upper-casing may lengthen
    // the result: "ß" becomes "SS".
    const int n = (name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate()) ? 2 : 1;
    return name.left(n).toUpper();
}

} // namespace person_dot

} // namespace stelvane::admin
