// Telegram groups, people and blocking: a group's details and changes, the
// profiles of people and of the user, the contacts, and the blocked list.

#include "quorvel_messaging/inbox/telegram/telegram.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// A failed request is recognised by the @type of its answer, so this check comes before the
// answer's other fields are relied on.
bool isError(const Json &answer) { return textOf(answer, "@type") == QLatin1String("error"); }

// A missing key, a null and a value of another type all give an empty object. That lets lookups be
// chained without checks in between: with no profile_photo, asking for its small part and then for
// that part's id just finds nothing.
Json objectAt(const Json &o, const char *key) {
    if (!o.is_object())
        return Json::object();
    const auto it = o.find(key);
    return it != o.end() && it->is_object() ? *it : Json::object();
}

// An empty result means there was no whole number under the key, which keeps a real 0 apart from a
// missing value. A number written as text, such as "42", gives an empty result too.
std::optional<qint64> integerAt(const Json &o, const char *key) {
    if (!o.is_object())
        return std::nullopt;
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? std::optional(it->get<qint64>()) : std::nullopt;
}

// A part made up of spaces is skipped, so "Ann" with a last name of " " gives "Ann" and not a name
// with a trailing gap. The result is empty when both parts are blank, and callers supply their own
// fallback.
QString namesOf(const Json &user) {
    QStringList parts;
    for (const char *key : {"first_name", "last_name"})
        if (const QString part = textOf(user, key); !part.trimmed().isEmpty())
            parts.append(part);
    return parts.join(QLatin1Char(' ')).trimmed();
}

// Takes the first entry of the active usernames and drops a leading @, so callers can add their
// own @ or build a cache key from the bare name. No active username gives an empty string.
QString firstUsername(const Json &user) {
    const Json usernames = objectAt(user, "usernames");
    const auto active = usernames.find("active_usernames");
    if (active == usernames.end() || !active->is_array() || active->empty() || !active->front().is_string())
        return {};
    QString name = stelvane::toQString(active->front().get<std::string>());
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    return name;
}

// Keeps the digits and puts one + in front, so "44 20-7946" becomes "+44207946". Without any digit
// the result is empty rather than a lone +, which contacts() relies on to leave the number unset.
QString phoneOf(const Json &user) {
    QString digits;
    for (const QChar c : textOf(user, "phone_number"))
        if (c.isDigit())
            digits += c;
    return digits.isEmpty() ? QString() : QLatin1Char('+') + digits;
}

// Members and blocked people are named to Telegram by this object and not by a bare id.
Json userSender(qint64 user) { return Json{{"@type", "messageSenderUser"}, {"user_id", user}}; }

// The requests of a group change before its permissions, in order. A
// person's id that isn't a number ends them there: the change runs those
// before it and then fails.
struct ChangeSteps {
    // Sent one at a time by changeGroup, in this order: title, description, photo, timer, people
    // added, people removed, admins made, admins unmade.
    std::vector<Json> requests;
    // The text that failed to parse, kept so that the error can quote it. Once it is set, no
    // further request is added.
    std::optional<QString> badId;
};

// Builds the requests without sending anything. Permissions are left out because they depend on
// the chat's current ones, which changeGroup has to read first. Fields left unset in the change
// add no request.
ChangeSteps changeSteps(qint64 chat, const GroupChange &change) {
    ChangeSteps out;
    auto &requests = out.requests;
    if (change.title)
        requests.push_back(Json{{"@type", "setChatTitle"}, {"chat_id", chat}, {"title", std8(change.title->trimmed())}});
    if (change.description)
        requests.push_back(Json{{"@type", "setChatDescription"},
                                {"chat_id", chat},
                                {"description", std8(change.description->trimmed())}});
    // An unset photo leaves the group's picture alone, while a set but empty path sends a null
    // photo, which takes the picture away.
    if (change.photo) {
        Json photo;
        if (!change.photo->isEmpty())
            photo = Json{{"@type", "inputChatPhotoStatic"},
                         {"photo", {{"@type", "inputFileLocal"}, {"path", std8(*change.photo)}}}};
        requests.push_back(Json{{"@type", "setChatPhoto"}, {"chat_id", chat}, {"photo", photo}});
    }
    if (change.timer)
        requests.push_back(
            Json{{"@type", "setChatMessageAutoDeleteTime"}, {"chat_id", chat}, {"message_auto_delete_time", *change.timer}});
    // Records a bad id in the result as a side effect, so the loops below need only return when
    // they get nothing back.
    auto idOfPerson = [&out](const QString &id) -> std::optional<qint64> {
        bool ok = false;
        const qint64 n = id.toLongLong(&ok);
        if (!ok)
            out.badId = id;
        return ok ? std::optional<qint64>(n) : std::nullopt;
    };
    // Adding {"5", "x"} queues the request for 5, stores "x" as the bad id and returns, so no
    // removal or admin change is queued after it.
    for (const QString &id : change.add) {
        const auto user = idOfPerson(id);
        if (!user)
            return out;
        requests.push_back(Json{{"@type", "addChatMember"}, {"chat_id", chat}, {"user_id", *user}, {"forward_limit", 100}});
    }
    // The rights given to each new admin. can_promote_members is false, so someone made admin here
    // can't make further admins.
    const Json rights{{"@type", "chatAdministratorRights"}, {"can_manage_chat", true},    {"can_change_info", true},
                      {"can_delete_messages", true},        {"can_invite_users", true},   {"can_restrict_members", true},
                      {"can_pin_messages", true},           {"can_manage_video_chats", true}, {"can_promote_members", false}};
    // The order of this table is the order in which the changes are sent. An id listed under both
    // admin and unadmin therefore ends as a plain member. The pointers refer to lists inside the
    // change, which outlives the loop.
    const std::pair<const QStringList *, Json> statuses[] = {
        {&change.remove, Json{{"@type", "chatMemberStatusLeft"}}},
        {&change.admin, Json{{"@type", "chatMemberStatusAdministrator"}, {"custom_title", ""}, {"can_be_edited", true},
                             {"rights", rights}}},
        {&change.unadmin, Json{{"@type", "chatMemberStatusMember"}}},
    };
    for (const auto &[ids, status] : statuses)
        for (const QString &id : *ids) {
            const auto user = idOfPerson(id);
            if (!user)
                return out;
            requests.push_back(Json{{"@type", "setChatMemberStatus"},
                                    {"chat_id", chat},
                                    {"member_id", userSender(*user)},
                                    {"status", status}});
        }
    return out;
}

} // namespace

// Lays the asked-for rules over the current permissions and keeps the rest as they are. The rules
// say "admins only" while Telegram's flags say what members may do, so each value is inverted.
// With can_send_photos and can_invite_users both true, announcementsOnly = true turns off
// can_send_photos and leaves can_invite_users on.
Json telegramPermissions(const Json &current, std::optional<bool> addPeopleAdminsOnly, std::optional<bool> announcementsOnly,
                         std::optional<bool> editInfoAdminsOnly) {
    Json out = current.is_object() ? current : Json::object();
    out["@type"] = "chatPermissions";
    if (announcementsOnly) {
        // Switches each sending permission already present, whatever its kind, so new can_send_
        // flags are covered without being listed here. Turning announcements off likewise turns
        // all of them on.
        for (auto it = out.begin(); it != out.end(); ++it)
            if (it.key().rfind("can_send_", 0) == 0)
                *it = !*announcementsOnly;
        // The loop changes just the keys it finds. This one is set by name so that it exists even
        // when the current permissions lack it, and telegramGroupDetails reads the rule back from
        // it.
        out["can_send_basic_messages"] = !*announcementsOnly;
    }
    if (editInfoAdminsOnly)
        out["can_change_info"] = !*editInfoAdminsOnly;
    if (addPeopleAdminsOnly)
        out["can_invite_users"] = !*addPeopleAdminsOnly;
    return out;
}

// Works from its arguments alone and sends no requests, so groupDetails has to gather everything
// first. An ownStatus that is empty or has another type counts as no admin powers.
GroupDetails telegramGroupDetails(const Json &chat, const QString &description, const std::optional<QString> &inviteLink,
                                  std::optional<int> total, const Json &ownStatus, const QList<TelegramMemberRow> &rows,
                                  const std::optional<QString> &avatar) {
    const QString own = textOf(ownStatus, "@type");
    const bool creator = own == QLatin1String("chatMemberStatusCreator");
    const bool admin = creator || own == QLatin1String("chatMemberStatusAdministrator");
    const Json rights = objectAt(ownStatus, "rights");
    const Json permissions = objectAt(chat, "permissions");
    // A right counts only for an admin. The creator is let through separately below, without
    // looking at the rights object.
    auto right = [&](const char *key) { return admin && isTrue(rights, key); };
    GroupDetails d;
    const QString title = textOf(chat, "title").trimmed();
    d.title = !title.isEmpty() ? title : QStringLiteral("Telegram group");
    d.description = description;
    d.avatar = avatar;
    d.timer = int(intOf(chat, "message_auto_delete_time"));
    for (const TelegramMemberRow &row : rows) {
        GroupPerson p;
        p.id = row.id;
        p.name = !row.name.isEmpty() ? row.name : QStringLiteral("Someone");
        // The stored number may or may not carry its +. "4420" becomes "+4420", and "+4420" first
        // becomes "++4420" and then loses one. An empty number leaves the person's number unset.
        if (row.number && !row.number->isEmpty()) {
            QString number = QLatin1Char('+') + *row.number;
            if (number.startsWith(QLatin1String("++")))
                number.remove(0, 1);
            p.number = number;
        }
        p.admin = row.status == QLatin1String("chatMemberStatusAdministrator") || row.status == QLatin1String("chatMemberStatusCreator");
        p.owner = row.status == QLatin1String("chatMemberStatusCreator");
        p.me = row.me;
        d.people.append(p);
    }
    // A missing permission reads as not allowed for members, so these two rules show as admins
    // only when the chat carries no permissions.
    d.editInfoAdminsOnly = !isTrue(permissions, "can_change_info");
    d.addPeopleAdminsOnly = !isTrue(permissions, "can_invite_users");
    // Unlike the two rules above, this one needs an explicit false. A missing or non-boolean value
    // leaves the group shown as open to messages.
    d.announcementsOnly = permissions.contains("can_send_basic_messages") && permissions["can_send_basic_messages"].is_boolean() &&
                          !permissions["can_send_basic_messages"].get<bool>();
    d.inviteLink = inviteLink;
    d.features = GroupDetails::everyFeature();
    // Editing the details and adding people are also open to a plain member when the group's own
    // permissions allow it. Removing people, making admins and setting rules below need the
    // creator or a matching admin right.
    d.canEditInfo = creator || right("can_change_info") || isTrue(permissions, "can_change_info");
    d.canAddPeople = creator || right("can_invite_users") || isTrue(permissions, "can_invite_users");
    d.canRemovePeople = creator || right("can_restrict_members");
    d.canMakeAdmins = creator || right("can_promote_members");
    d.canSetRules = creator || right("can_restrict_members");
    d.total = total;
    return d;
}

// Applies the change step by step and returns the group as it stands afterwards. There is no
// rollback: if the third request is refused, the first two stay in force and the refusal is
// thrown. The parameters are taken by value because the coroutine still uses them after it has
// been suspended.
QCoro::Task<std::optional<GroupDetails>> Telegram::changeGroup(QString chatId, GroupChange change) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("Telegram isn't connected"));
    bool whole = false;
    const qint64 chat = chatId.toLongLong(&whole);
    if (!whole)
        throw stelvane::UserError(QStringLiteral("That isn't a Telegram id: ") + chatId);
    // The object can be destroyed while a request is pending. This pointer then turns null, so it
    // is tested after a wait and before members are touched again.
    QPointer<Telegram> self(this);
    // Each step waits up to 120 s; a refusal ends the change there.
    auto step = [this](Json request) -> QCoro::Task<Json> {
        auto asking = ask(std::move(request), 120000);
        Json answer = co_await std::move(asking);
        if (isError(answer))
            throw stelvane::UserError(plain(answer));
        co_return answer;
    };
    // Adds the check that the object still exists to each step, so the loop below can't send its
    // next request through a destroyed one.
    auto run = [&](Json request) -> QCoro::Task<void> {
        auto asking = step(std::move(request));
        co_await std::move(asking);
        if (!self)
            throw stelvane::UserError(QStringLiteral("Telegram isn't running"));
    };
    // Leaving wins over everything else in the same change. There is no group left to describe, so
    // the result is empty.
    if (change.leave) {
        {
            Json request = Json{{"@type", "leaveChat"}, {"chat_id", chat}};
            co_await run(std::move(request));
        }
        co_return std::nullopt;
    }
    ChangeSteps steps = changeSteps(chat, change);
    for (Json &request : steps.requests) {
        auto running = run(std::move(request));
        co_await std::move(running);
    }
    // Thrown only after the queued requests have run, so the people listed before the bad id have
    // already been changed. The permissions below are then not touched.
    if (steps.badId)
        throw stelvane::UserError(QStringLiteral("That isn't a Telegram id: ") + *steps.badId);
    // The request carries a whole set of permissions, so the current ones are read first and
    // passed back with just the asked-for rules altered. One read and one write cover all three
    // rules.
    if (change.announcementsOnly || change.editInfoAdminsOnly || change.addPeopleAdminsOnly) {
        auto reading = ask(Json{{"@type", "getChat"}, {"chat_id", chat}});
        const Json current = co_await std::move(reading);
        if (!self)
            co_return std::nullopt;
        const Json permissions = isError(current) ? Json::object() : objectAt(current, "permissions");
        {
            Json request = Json{{"@type", "setChatPermissions"},
                          {"chat_id", chat},
                          {"permissions", telegramPermissions(permissions, change.addPeopleAdminsOnly, change.announcementsOnly,
                                                              change.editInfoAdminsOnly)}};
            co_await run(std::move(request));
        }
    }
    // Reads the group again instead of working out the result from the change, so the caller sees
    // what Telegram now holds.
    auto reading = groupDetails(chatId);
    co_return co_await std::move(reading);
}

// Gathers the chat, the user's own membership, the full info and the members, then hands them to
// telegramGroupDetails. An empty result means not connected, a bad id, a chat that isn't a group,
// or this object gone; a refused getChat is thrown.
QCoro::Task<std::optional<GroupDetails>> Telegram::groupDetails(QString chatId) {
    bool whole = false;
    const qint64 chat = chatId.toLongLong(&whole);
    if (_state != InboxState::ready || !whole)
        co_return std::nullopt;
    QPointer<Telegram> self(this);
    auto getting = ask(Json{{"@type", "getChat"}, {"chat_id", chat}});
    const Json c = co_await std::move(getting);
    if (!self)
        co_return std::nullopt;
    if (isError(c))
        throw stelvane::UserError(plain(c));
    const Json type = objectAt(c, "type");
    const QString kind = textOf(type, "@type");
    const bool basic = kind == QLatin1String("chatTypeBasicGroup");
    // A channel also arrives as a supergroup, told apart by is_channel. Channels and private chats
    // get an empty result.
    if (!basic && !(kind == QLatin1String("chatTypeSupergroup") && !isTrue(type, "is_channel")))
        co_return std::nullopt;
    auto me = myId();
    const std::optional<qint64> own = co_await std::move(me);
    if (!self)
        co_return std::nullopt;
    Json membership = Json::object();
    if (own) {
        auto asking = ask(Json{{"@type", "getChatMember"}, {"chat_id", chat}, {"member_id", userSender(*own)}});
        membership = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
    }
    // A basic group's full info already holds its members, while a supergroup's members need a
    // request of their own.
    Json full, members;
    std::optional<qint64> total;
    if (basic) {
        auto asking = ask(Json{{"@type", "getBasicGroupFullInfo"}, {"basic_group_id", intOf(type, "basic_group_id")}});
        full = co_await std::move(asking);
        members = full.value("members", Json::array());
    } else {
        const qint64 group = intOf(type, "supergroup_id");
        auto asking = ask(Json{{"@type", "getSupergroupFullInfo"}, {"supergroup_id", group}});
        full = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        // Asks for a single page of up to 200 members, so a larger group is listed in part and its
        // total tells the reader so.
        auto listing = ask(Json{{"@type", "getSupergroupMembers"},
                                {"supergroup_id", group},
                                {"filter", {{"@type", "supergroupMembersFilterRecent"}}},
                                {"offset", 0},
                                {"limit", 200}});
        const Json page = co_await std::move(listing);
        members = page.value("members", Json::array());
        // The page's own count comes first, and the full info's count stands in when the page has
        // none. Basic groups leave the total unset.
        total = integerAt(page, "total_count") ? integerAt(page, "total_count") : integerAt(full, "member_count");
    }
    if (!self)
        co_return std::nullopt;
    QList<TelegramMemberRow> rows;
    if (members.is_array())
        for (const Json &m : members) {
            // A member that isn't a user has no user_id and is skipped, as are people who have
            // left or been banned.
            const auto user = integerAt(objectAt(m, "member_id"), "user_id");
            const QString status = textOf(objectAt(m, "status"), "@type");
            if (!user || status == QLatin1String("chatMemberStatusLeft") || status == QLatin1String("chatMemberStatusBanned"))
                continue;
            // An unknown person costs one request, waited for before the next row. The answer is
            // kept in _tdUsers, so later loads, profiles and contacts find it there.
            if (!_tdUsers.contains(*user)) {
                auto asking = ask(Json{{"@type", "getUser"}, {"user_id", *user}});
                const Json found = co_await std::move(asking);
                if (!self)
                    co_return std::nullopt;
                if (textOf(found, "@type") == QLatin1String("user"))
                    _tdUsers.insert(*user, found);
            }
            TelegramMemberRow row;
            row.id = QString::number(*user);
            // Looked up afresh after the wait above, because the map may have changed meanwhile
            // and an older iterator could be stale. If the lookup of the user failed, the row
            // still appears with the name in _userNames, or "Someone".
            if (const auto known = _tdUsers.constFind(*user); known != _tdUsers.cend()) {
                row.name = namesOf(*known);
                row.number = textOf(*known, "phone_number");
            } else {
                row.name = _userNames.value(*user, QStringLiteral("Someone"));
            }
            row.status = status;
            row.me = own && *user == *own;
            rows.append(row);
        }
    // A refused full info costs the description and the invite link, not the whole result.
    const QString description = isError(full) ? QString() : textOf(full, "description");
    const Json link = objectAt(full, "invite_link");
    const std::optional<QString> invite = link.contains("invite_link") ? std::optional(textOf(link, "invite_link")) : std::nullopt;
    std::optional<QString> avatar;
    for (const InboxChat &row : chats())
        if (row.id == chatId)
            avatar = row.avatar;
    // The total is passed on only when it says more than the rows do: 1200 members with 200 rows
    // gives 1200, while 150 with 150 rows gives nothing.
    const std::optional<int> shownTotal = total && *total > rows.size() ? std::optional<int>(int(*total)) : std::nullopt;
    co_return telegramGroupDetails(c, description, invite, shownTotal, objectAt(membership, "status"), rows, avatar);
}

// Turns a custom emoji status into the plain emoji its sticker stands for, or an empty string when
// there is no status or no sticker. No member is used after the wait, so it needs no check that
// the object still exists.
QCoro::Task<QString> Telegram::emojiStatus(Json status) {
    if (!status.is_object() || status.empty())
        co_return QString();
    // The id may sit inside the status's type or directly on the status, and both places are tried
    // in that order.
    QString id = textOf(objectAt(status, "type"), "custom_emoji_id");
    if (id.isEmpty())
        id = textOf(status, "custom_emoji_id");
    if (id.isEmpty())
        co_return QString();
    bool whole = false;
    const qint64 n = id.toLongLong(&whole);
    // The id is sent as a number when it parses as one, and otherwise as the text it came as.
    auto asking = ask(Json{{"@type", "getCustomEmojiStickers"}, {"custom_emoji_ids", Json::array({whole ? Json(n) : Json(std8(id))})}});
    const Json answer = co_await std::move(asking);
    const auto stickers = answer.find("stickers");
    if (stickers == answer.end() || !stickers->is_array() || stickers->empty())
        co_return QString();
    co_return textOf(stickers->front(), "emoji");
}

// A picture that userPhoto can already supply is returned without a request. Otherwise the small
// size is downloaded.
QCoro::Task<std::optional<QString>> Telegram::profilePhoto(Json user) {
    if (const auto path = userPhoto(user))
        co_return path;
    const auto id = integerAt(objectAt(objectAt(user, "profile_photo"), "small"), "id");
    if (!id)
        co_return std::nullopt;
    QPointer<Telegram> self(this);
    // The synchronous flag makes Telegram answer when the download has ended, so the wait is
    // limited to 15 s and a slow picture can't hold up the profile for longer.
    auto asking = ask(Json{{"@type", "downloadFile"}, {"file_id", *id}, {"priority", 8}, {"offset", 0}, {"limit", 0},
                           {"synchronous", true}},
                      15000);
    const Json answer = co_await std::move(asking);
    if (!self || textOf(answer, "@type") != QLatin1String("file"))
        co_return std::nullopt;
    // The finished file goes through fileUpdated first, so the rest of the class learns of it as
    // well as this caller.
    fileUpdated(answer);
    co_return localOf(answer);
}

// Shared by profileOf and ownProfile. Only a user that can't be fetched gives an empty result; a
// failed full info, emoji or picture just leaves its field empty.
QCoro::Task<std::optional<InboxProfile>> Telegram::profileOfUser(qint64 userId) {
    QPointer<Telegram> self(this);
    if (!_tdUsers.contains(userId)) {
        auto asking = ask(Json{{"@type", "getUser"}, {"user_id", userId}});
        const Json found = co_await std::move(asking);
        if (!self || textOf(found, "@type") != QLatin1String("user"))
            co_return std::nullopt;
        _tdUsers.insert(userId, found);
    }
    // A copy, because the cache may change during the waits that follow.
    const Json user = _tdUsers.value(userId);
    auto asking = ask(Json{{"@type", "getUserFullInfo"}, {"user_id", userId}});
    const Json full = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    InboxProfile p;
    p.user = QString::number(userId);
    p.name = namesOf(user);
    p.username = firstUsername(user);
    if (textOf(full, "@type") == QLatin1String("userFullInfo")) {
        // Bots may have no bio, so their short description fills the same field when the bio is
        // blank.
        p.bio = textOf(objectAt(full, "bio"), "text").trimmed();
        if (p.bio.isEmpty())
            p.bio = textOf(objectAt(full, "bot_info"), "short_description").trimmed();
    }
    auto emoji = emojiStatus(objectAt(user, "emoji_status"));
    p.status = co_await std::move(emoji);
    if (!self)
        co_return std::nullopt;
    auto picture = profilePhoto(user);
    p.avatar = co_await std::move(picture);
    if (!self)
        co_return std::nullopt;
    p.phone = phoneOf(user);
    p.bot = textOf(objectAt(user, "type"), "@type") == QLatin1String("userTypeBot");
    if (!p.bot) {
        // A status held in _statuses is preferred over the one stored with the user. Bots are left
        // without a presence.
        const Json status = _statuses.contains(userId) ? _statuses.value(userId) : objectAt(user, "status");
        if (const auto presence = telegramPresence(status))
            p.presence = presence->words(stelvane::Clock::instance().now()).value_or(QString());
    }
    co_return p;
}

// Looks a person up by id, or by username when the id isn't a number, and keeps the answer for a
// while. The id decides the cache key when both are given.
QCoro::Task<std::optional<InboxProfile>> Telegram::profileOf(QString user, QString username) {
    if (_state != InboxState::ready)
        co_return std::nullopt;
    username = username.trimmed();
    if (username.startsWith(QLatin1Char('@')))
        username.remove(0, 1);
    // The prefixes keep ids and usernames apart in one map, and lower case makes "Ann" and "@ann"
    // share the key "n:ann".
    const QString key = !user.isEmpty() ? QStringLiteral("u:") + user
                        : !username.isEmpty() ? QStringLiteral("n:") + username.toLower()
                                              : QString();
    if (key.isEmpty())
        co_return std::nullopt;
    const qint64 now = stelvane::nowMs();
    // Held for five minutes, 300,000 ms, counted from when the lookup began. An empty result is
    // held as well, so a name that wasn't found isn't searched again until then.
    if (const auto held = _profiles.constFind(key); held != _profiles.cend() && now - held->first < 5 * 60 * 1000)
        co_return held->second;
    QPointer<Telegram> self(this);
    std::optional<InboxProfile> profile;
    bool whole = false;
    const qint64 id = user.toLongLong(&whole);
    if (whole) {
        auto building = profileOfUser(id);
        profile = co_await std::move(building);
    } else if (!username.isEmpty()) {
        auto searching = ask(Json{{"@type", "searchPublicChat"}, {"username", std8(username)}});
        const Json found = co_await std::move(searching);
        if (!self)
            co_return std::nullopt;
        if (textOf(found, "@type") == QLatin1String("chat")) {
            const Json type = objectAt(found, "type");
            // A username can also belong to a group, a channel or another chat that isn't private.
            // Those have no user profile, so the chat's own title and photo fill one in.
            if (textOf(type, "@type") == QLatin1String("chatTypePrivate")) {
                auto building = profileOfUser(intOf(type, "user_id"));
                profile = co_await std::move(building);
            } else {
                InboxProfile p;
                p.user = textOf(found, "id");
                p.name = textOf(found, "title");
                p.username = username;
                p.avatar = photo(found);
                profile = p;
            }
        }
    }
    if (!self)
        co_return std::nullopt;
    _profiles.insert(key, {now, profile});
    // Stores the profile under its other key too. A search for "@Ann" that finds user 42 is kept
    // as "n:ann" and "u:42", so a later lookup by id needs no request. Ids that aren't positive
    // numbers get no "u:" entry here.
    if (profile) {
        if (!profile->username.isEmpty())
            _profiles.insert(QStringLiteral("n:") + profile->username.toLower(), {now, profile});
        if (const qint64 n = profile->user.toLongLong(&whole); whole && n > 0)
            _profiles.insert(QStringLiteral("u:") + profile->user, {now, profile});
    }
    co_return profile;
}

QCoro::Task<std::optional<InboxProfile>> Telegram::ownProfile() {
    if (_state != InboxState::ready)
        co_return std::nullopt;
    QPointer<Telegram> self(this);
    auto me = myId();
    const std::optional<qint64> own = co_await std::move(me);
    if (!self || !own)
        co_return std::nullopt;
    auto building = profileOfUser(*own);
    co_return co_await std::move(building);
}

// Answers from what is already in memory and sends nothing. A contact whose user hasn't been
// loaded into _tdUsers is left out until it has.
QList<InboxContact> Telegram::contacts() const {
    QList<InboxContact> out;
    for (const qint64 id : _contactIds) {
        const auto user = _tdUsers.constFind(id);
        if (user == _tdUsers.cend() || id == 777000 || _serviceUsers.contains(id))
            continue;
        InboxContact c;
        c.network = this->id();
        c.id = QString::number(id);
        const QString username = firstUsername(*user);
        const QString names = namesOf(*user);
        // Falls back from the person's names to the @username and then to "Someone", so the name
        // sorted on below isn't empty.
        c.name = !names.isEmpty() ? names : !username.isEmpty() ? QLatin1Char('@') + username : QStringLiteral("Someone");
        if (const QString phone = phoneOf(*user); !phone.isEmpty())
            c.number = phone;
        c.avatar = userPhoto(*user);
        if (!username.isEmpty())
            c.handle = QLatin1Char('@') + username;
        out.append(c);
    }
    // Ignores case, and the stable sort keeps contacts with equal names in the order the loop
    // added them.
    std::stable_sort(out.begin(), out.end(), [](const InboxContact &a, const InboxContact &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QCoro::Task<void> Telegram::block(QString chatId, QString name, bool on) {
    bool whole = false;
    const qint64 chat = chatId.toLongLong(&whole);
    std::optional<qint64> person;
    // A known private chat gives the id of the person in it. The end iterator stands in for an id
    // that isn't a number, so such an id finds nothing and leads to the error below.
    if (const auto known = whole ? _tdChats.constFind(chat) : _tdChats.cend(); known != _tdChats.cend()) {
        const Json type = objectAt(*known, "type");
        person = textOf(type, "@type") == QLatin1String("chatTypePrivate") ? intOf(type, "user_id") : chat;
    } else if (whole) {
        person = chat;
    }
    if (!person)
        throw stelvane::UserError(QStringLiteral("Only a person can be blocked"));
    QPointer<Telegram> self(this);
    // Blocking names the main block list, and unblocking sends null in its place.
    auto asking = ask(Json{{"@type", "setMessageSenderBlockList"},
                           {"sender_id", userSender(*person)},
                           {"block_list", on ? Json{{"@type", "blockListMain"}} : Json()}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (isError(answer))
        throw stelvane::UserError(plain(answer));
    // The local record changes only after Telegram has accepted, so a refused request leaves it as
    // it was.
    auto keeping = InboxNetwork::block(chatId, name, on);
    co_await std::move(keeping);
}

// Brings the locally kept list into line with Telegram's. When the read fails, the local list is
// left untouched rather than emptied.
QCoro::Task<void> Telegram::refreshBlocked() {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Telegram> self(this);
    auto asking =
        ask(Json{{"@type", "getBlockedMessageSenders"}, {"block_list", {{"@type", "blockListMain"}}}, {"offset", 0}, {"limit", 100}});
    const Json answer = co_await std::move(asking);
    if (!self || isError(answer))
        co_return;
    QList<std::pair<QString, QString>> people;
    if (const auto senders = answer.find("senders"); senders != answer.end() && senders->is_array())
        for (const Json &s : *senders) {
            const auto user = integerAt(s, "user_id");
            if (!user)
                continue;
            // The name comes from _userNames, then from the title of the chat with the same id,
            // and may remain empty.
            QString name = _userNames.value(*user);
            if (name.isEmpty())
                name = textOf(_tdChats.value(*user, Json::object()), "title");
            people.append({QString::number(*user), name});
        }
    // Entries are dropped only when the people read account for the whole total. With 250 blocked
    // and a page of 100, someone absent from the page may still be blocked, so nothing is removed
    // and the 100 are just added or renewed.
    if (intOf(answer, "total_count") <= people.size()) {
        QSet<QString> there;
        for (const auto &p : people)
            there.insert(p.first);
        for (const QString &gone : localList(QStringLiteral("blocked")))
            if (!there.contains(gone))
                keepBlocked(gone, QString(), false);
    }
    for (const auto &[id, name] : people)
        keepBlocked(id, name);
    // Called once after all the updates, so listeners see the finished list.
    notifyListeners();
}

} // namespace quorvel
