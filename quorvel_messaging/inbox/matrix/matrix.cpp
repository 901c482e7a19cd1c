/*
 * Keeps an account's Matrix rooms, messages and page tokens as JSON tables and keeps them in step
 * with a helper process that does the talking to the server. Requests go out through ask(); their
 * answers and the helper's pushed events pass through the same small set of handlers, so a message
 * that arrives both ways is stored once. chats(), messagesOf() and groupDetails() build the
 * inbox's types from the tables when called. A coroutine may outlive the object or the account
 * while it waits, so after a wait code checks a QPointer before using members, and often compares
 * _signOuts with the count it took earlier. start() has to get a link before requests can be
 * answered.
 */
#include "quorvel_messaging/inbox/matrix/matrix.h"

#include "quorvel_messaging/inbox/helper_launch.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// Caps only what kept() writes to disk; the lists in memory may grow past it as older pages are
// loaded.
constexpr int kKeptPerRoom = 200;

// Ids made here, for messages and reactions that have no id from the server, begin with "local-".
// The server knows nothing of them, so they must not be used as a target for a reply, a read
// marker or a redaction.
bool isLocal(const QString &id) { return id.startsWith(QLatin1String("local-")); }

// The sender's shown name: the display name, else the user id's local part.
QString shownNameOf(const Json &record) {
    // Of "@ada:server" the colon is at 4, so mid(1, 3) gives "ada". An id without the leading "@"
    // or without a colon is shown whole.
    if (const QString name = textOf(record, "name").trimmed(); !name.isEmpty())
        return name;
    const QString from = textOf(record, "from");
    const qsizetype colon = from.indexOf(QLatin1Char(':'));
    if (from.startsWith(QLatin1Char('@')) && colon > 0)
        return from.mid(1, colon - 1);
    return from;
}

// The key is the "mxc" address, and "local" counts only when there is none. sendFiles() and
// mediaOf() work the id out separately and must land on the same number, or a kept copy would not
// be found in _paths.
qint64 matrixMediaId(const Json &item) {
    QString key = textOf(item, "mxc");
    if (key.isEmpty())
        key = textOf(item, "local");
    return helper_media::mediaIdOf(Json(std8(key)));
}

// The sort is stable, so messages with the same "ts" stay in the order they were stored.
// receipt(), markRead() and the search for a thread's latest message all rely on the list running
// from old to new.
void sortByTime(Json &list) {
    std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
}

} // namespace

// The table has one record per reaction, keyed by its id, and this folds them by emoji. Two
// records of the same emoji, one from someone else and one from the user, give one entry with
// count 2 and mine true. Without a known user id no entry is mine.
QList<InboxReaction> matrixReactions(const Json &reactions, const std::optional<QString> &me) {
    QList<InboxReaction> out;
    if (!reactions.is_object())
        return out;
    for (auto it = reactions.begin(); it != reactions.end(); ++it) {
        const QString emoji = textOf(*it, "emoji");
        const bool mine = me && textOf(*it, "from") == *me;
        auto found = std::find_if(out.begin(), out.end(), [&](const InboxReaction &r) { return r.emoji == emoji; });
        if (found == out.end()) {
            out.append(InboxReaction{emoji, 1, mine});
        } else {
            ++found->count;
            found->mine = found->mine || mine;
        }
    }
    return out;
}

QString matrixMimeOf(const QString &path, bool voice) { return helper_media::sentMimeOf(path, voice); }

// The limit for an operation in milliseconds: 190 seconds for those in the first set, 75 for those
// in the second, 30 for others such as "status" and "rooms". A new operation gets the 30 seconds
// unless it is added to a set here.
qint64 Matrix::limitMs(const QString &op) {
    static const QSet<QString> slowest{QStringLiteral("download"), QStringLiteral("send_media"),
                                       QStringLiteral("verify_recovery_key")};
    static const QSet<QString> slow{
        QStringLiteral("login_password"), QStringLiteral("login_token"), QStringLiteral("sso_url"),
        QStringLiteral("send"),           QStringLiteral("react"),       QStringLiteral("redact"),
        QStringLiteral("read"),           QStringLiteral("messages"),    QStringLiteral("join"),
        QStringLiteral("leave"),          QStringLiteral("logout")};
    if (slowest.contains(op))
        return 190000;
    return slow.contains(op) ? 75000 : 30000;
}

// The base is built first, from other fields of deps, so moving the secrets out afterwards leaves
// nothing it still has to read.
Matrix::Matrix(Deps deps, QObject *parent)
    : HelperNetwork({deps.helpers, deps.deskDir, deps.log}, QStringLiteral("Matrix"), &Matrix::limitMs, parent),
      _secrets(std::move(deps.secrets)) {
    _calls.setOrder(HelperCalls::Order::idFirst);
}

Matrix::~Matrix() = default;

// Only the signed-out and signing-in states ask for credentials. An unavailable helper gives no
// step, as signing in could not work without it.
InboxStep Matrix::step() const {
    return _state == InboxState::signedOut || _state == InboxState::signingIn ? InboxStep::credentials
                                                                               : InboxStep::none;
}

// Sets the error text only: the state stays as it was, and callers notify listeners themselves. A
// UserError saying "x" becomes "Bad state: x", while exceptions of other kinds keep their plain
// text.
void Matrix::fail(const std::exception &e) {
    if (dynamic_cast<const InboxUnsupported *>(&e))
        _error = QStringLiteral("Unsupported operation: ") + stelvane::errorText(e);
    else if (const auto *said = dynamic_cast<const stelvane::UserError *>(&e))
        _error = QStringLiteral("Bad state: ") + said->sentence();
    else
        _error = stelvane::errorText(e);
}

// Finds the helper, gets the seal key, launches, takes the link and then asks whether a session is
// already there. Each wait is followed by a check that the object still exists.
QCoro::Task<void> Matrix::start(AppState *appState) {
    QPointer<Matrix> self(this);
    useState(appState);
    auto locating = locateHelper(_deps.helpers, QStringLiteral("matrix"));
    const auto path = co_await std::move(locating);
    if (!self)
        co_return;
    // Stays null when the helper isn't found or its folder can't be made. takeLink() is still
    // called with it and decides whether to go on.
    std::unique_ptr<HelperLink> link;
    bool keyless = false;
    if (path && QDir().mkpath(folder())) {
        std::optional<QByteArray> key;
        // A failure to get the key is only logged. The key then stays empty, so a thrown error and
        // a missing key end in the same branch below.
        try {
            auto keying = HelperSeal::keyFor(QStringLiteral("matrix"), folder(), _secrets);
            key = co_await std::move(keying);
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", QStringLiteral("matrix: no seal key: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return;
        if (key) {
            auto launching = launchHelper({_deps.helpers, QStringLiteral("matrix"), folder(), key,
                                           QStringLiteral("matrix"), HelperLog::matrixLine, _deps.log},
                                          path);
            link = co_await std::move(launching);
            if (!self)
                co_return;
        } else {
            // Without its key the helper would keep the session unsealed.
            stelvane::devLog(u"inbox", QStringLiteral("matrix: not started without a seal key"));
            keyless = true;
        }
    }
    // A link that is already held is left to run even if no key could be had this time.
    if (keyless && !_link) {
        // The helper is there: what is missing is the key, not the helper.
        _state = InboxState::unavailable;
        _error = QStringLiteral("Matrix isn't running: the key that seals its sign-in couldn't be kept here.");
        notifyListeners();
        co_return;
    }
    if (!takeLink(std::move(link)))
        co_return;
    try {
        // Taken before the request, so a sign-out during the wait makes this answer stale and it
        // can't bring the old account back.
        const int signOuts = _signOuts;
        auto asking = ask(QStringLiteral("status"));
        Json status = co_await std::move(asking);
        if (!self || signOuts != _signOuts)
            co_return;
        // A null answer counts as an empty object: neither flag is set and the state stays as it
        // is.
        if (status.is_null())
            status = Json::object();
        if (!status.is_object())
            co_return;
        if (isTrue(status, "logged_in")) {
            signedIn(status);
        } else if (isTrue(status, "resuming")) {
            // While the session is still resuming, the user id alone serves as the account's
            // label. Unlike signedIn(), this branch neither saves nor asks for the rooms.
            _me = _account = textOf(status, "user_id");
            _state = InboxState::ready;
            notifyListeners();
        }
    } catch (const std::exception &e) {
        if (self)
            stelvane::devLog(u"inbox", QStringLiteral("matrix status: ") + stelvane::errorText(e));
    }
}

// Makes the account current from a status record. With the name "Ada" and the id "@ada:server" the
// label is "Ada (@ada:server)"; without a name it is the id alone. The room list is fetched as a
// detached task, so callers don't wait for it and the account shows before its rooms arrive.
void Matrix::signedIn(const Json &status) {
    _me = textOf(status, "user_id");
    const QString name = textOf(status, "name").trimmed();
    _account = name.isEmpty() ? *_me : name + QStringLiteral(" (") + *_me + QLatin1Char(')');
    _verified = isTrue(status, "verified");
    _state = InboxState::ready;
    _error.reset();
    save();
    notifyListeners();
    detachedTask(refreshRooms(), QStringLiteral("matrix rooms"));
}

// Replaces the whole room table with the helper's list and drops the messages of rooms that are no
// longer in it.
QCoro::Task<void> Matrix::refreshRooms() {
    QPointer<Matrix> self(this);
    const int signOuts = _signOuts;
    auto asking = ask(QStringLiteral("rooms"));
    Json rooms = co_await std::move(asking);
    if (!self || signOuts != _signOuts)
        co_return;
    // No result is no rooms; a result of another kind changes nothing.
    if (rooms.is_null())
        rooms = Json::array();
    if (!rooms.is_array())
        co_return;
    // Built aside and swapped in at the end, so one entry that isn't an object leaves the old
    // rooms and messages untouched.
    Json table = Json::object();
    for (const Json &room : rooms) {
        if (!room.is_object())
            co_return;
        table[std8(textOf(room, "id"))] = room;
    }
    _rooms = std::move(table);
    // erase() returns the next position, so the iterator moves on by itself only when the room is
    // kept.
    for (auto it = _messages.begin(); it != _messages.end();) {
        if (_rooms.contains(it.key()))
            ++it;
        else
            it = _messages.erase(it);
    }
    save();
    notifyListeners();
}

// Sorts the helper's pushed events to their handlers; an event with another name is ignored. The
// "ev" field is taken off the copy first because room and message bodies are stored as they come
// and it would end up in the saved file.
void Matrix::event(const QString &ev, const Json &line) {
    Json body = line;
    body.erase("ev");
    if (ev == QLatin1String("synced")) {
        detachedTask(refreshRooms(), QStringLiteral("matrix rooms"));
    } else if (ev == QLatin1String("logged_out")) {
        ++_signOuts; // pages and room lists still on their way belong to the account that left
        _rooms = Json::object();
        _messages = Json::object();
        _end = Json::object();
        _account.reset();
        _me.reset();
        _verified = false;
        _state = InboxState::signedOut;
        const QString said = textOf(line, "error");
        _error = !said.isEmpty() ? said : QStringLiteral("Matrix signed this device out. Sign in again to carry on.");
        save();
        notifyListeners();
    } else if (ev == QLatin1String("room")) {
        // The record replaces the stored room whole, so fields missing from the new one are gone.
        _rooms[std8(textOf(body, "id"))] = body;
        save();
        notifyListeners();
    } else if (ev == QLatin1String("room_gone")) {
        const std::string room = std8(textOf(line, "room"));
        _rooms.erase(room);
        _messages.erase(room);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("message")) {
        message(body);
    } else if (ev == QLatin1String("reaction")) {
        reaction(body);
    } else if (ev == QLatin1String("redacted")) {
        redacted(textOf(line, "room"), textOf(line, "target"));
    } else if (ev == QLatin1String("receipt")) {
        receipt(textOf(line, "room"), textOf(line, "id"));
    }
}

// Returns a pointer into the stored list. It holds only until that list grows, shrinks or is
// sorted, so it must not be kept across a co_await or a call to message().
Json *Matrix::find(const QString &roomId, const QString &id) {
    const auto list = _messages.find(std8(roomId));
    if (list == _messages.end() || !list->is_array())
        return nullptr;
    for (Json &m : *list)
        if (textOf(m, "id") == id)
            return &m;
    return nullptr;
}

// Takes in one message, whether pushed as an event or read from a page by load(). It either edits
// an earlier message, merges with the entry that stands for the same message, or is added as new.
// Because known ids are merged, feeding the same record twice leaves one entry.
void Matrix::message(const Json &record) {
    const QString room = textOf(record, "room");
    // Checked before anything is stored, so a bad record changes nothing. When the record came
    // from a page, the catch in load() turns this into the shown error.
    if (record.contains("media") && !record["media"].is_null() && !record["media"].is_array())
        throw stelvane::UserError(QStringLiteral("a message's media is not a list"));
    Json &list = _messages[std8(room)];
    if (!list.is_array())
        list = Json::array();
    // An edit changes the text of the message it names and is never listed itself. It counts only
    // if that message is loaded and has the same sender, so one person's record can't rewrite
    // another's words.
    if (record.contains("replaces") && !record["replaces"].is_null()) {
        Json *edited = find(room, textOf(record, "replaces"));
        if (!edited || textOf(*edited, "from") != textOf(record, "from"))
            return;
        (*edited)["text"] = std8(textOf(record, "text"));
        (*edited)["edited"] = true;
        save();
        notifyListeners();
        return;
    }
    const QString id = textOf(record, "id");
    const bool mine = isTrue(record, "mine");
    Json *same = find(room, id);
    // The server's copy of an own message may arrive before the answer to "send". Then no entry
    // has its id yet, and the first local one that is still "sending" with the same text is taken
    // to be it. With two pending "ok" messages, the first copy to arrive takes the earlier echo
    // and the second the later one.
    Json *echo = nullptr;
    if (!same && mine)
        for (Json &m : list)
            if (textOf(m, "state") == QLatin1String("sending") && textOf(m, "text") == textOf(record, "text") &&
                isLocal(textOf(m, "id"))) {
                echo = &m;
                break;
            }
    // The new record wins except for what only the old entry knows: its reactions are kept, and so
    // is its thread when the record names none. The state is given by the caller, as an echo
    // becomes "sent" while a known message keeps its own.
    auto merged = [&](const Json &old, const char *state) {
        Json copy = record;
        copy["state"] = state;
        copy["reactions"] = old.contains("reactions") && old["reactions"].is_object() ? old["reactions"] : Json::object();
        if (!(copy.contains("thread") && !copy["thread"].is_null()) && old.contains("thread") && !old["thread"].is_null())
            copy["thread"] = old["thread"];
        return copy;
    };
    if (echo) {
        *echo = merged(*echo, "sent");
    } else if (same) {
        // Keeps a state such as "read", so loading the newest page again doesn't set a read
        // message back to "sent".
        const std::string state = same->contains("state") && (*same)["state"].is_string()
                                      ? (*same)["state"].get<std::string>()
                                      : std::string("sent");
        *same = merged(*same, state.c_str());
    } else {
        Json copy = record;
        copy["state"] = mine ? "sent" : "received";
        list.push_back(std::move(copy));
    }
    // Older pages are added behind newer messages, so the list has to be put back in time order.
    // Pointers into it, such as same and echo, no longer point to a known message after this.
    sortByTime(_messages[std8(room)]);
    Json &entry = _rooms[std8(room)];
    if (!entry.is_object())
        entry = Json{{"id", std8(room)}, {"title", "Matrix"}, {"is_direct", false}, {"unread", 0}, {"ts", 0}};
    const qint64 ts = intOf(record, "ts");
    // Only a message at least as new as the room's own time becomes the preview. With the room at
    // 5000, a message of 3000 from an older page leaves it alone, while one of exactly 5000
    // replaces it.
    if (ts >= intOf(entry, "ts")) {
        entry["ts"] = ts;
        const bool media = record.contains("media") && record["media"].is_array() && !record["media"].empty();
        entry["last"] = Json{{"id", std8(id)},
                             {"from", std8(textOf(record, "from"))},
                             {"text", std8(textOf(record, "text"))},
                             {"ts", ts},
                             {"mine", mine},
                             {"media", media},
                             {"undecryptable", isTrue(record, "undecryptable")}};
    }
    save();
    notifyListeners();
}

// Stores the reaction under its own id, so the same one from a page and from an event is counted
// once, and redacted() can find it by that id. A reaction to a message that isn't loaded is
// dropped.
void Matrix::reaction(const Json &r) {
    Json *target = find(textOf(r, "room"), textOf(r, "target"));
    if (!target)
        return;
    Json reactions = target->contains("reactions") && (*target)["reactions"].is_object() ? (*target)["reactions"]
                                                                                        : Json::object();
    reactions[std8(textOf(r, "id"))] = Json{{"from", std8(textOf(r, "from"))}, {"emoji", std8(textOf(r, "emoji"))}};
    (*target)["reactions"] = std::move(reactions);
    save();
    notifyListeners();
}

// The target may be a message or a reaction, and the caller needn't know which. Messages are tried
// first.
void Matrix::redacted(const QString &roomId, const QString &target) {
    const auto list = _messages.find(std8(roomId));
    if (list == _messages.end() || !list->is_array())
        return;
    const auto before = list->size();
    list->erase(std::remove_if(list->begin(), list->end(), [&](const Json &m) { return textOf(m, "id") == target; }),
                list->end());
    // An unchanged size means no message had this id, so it is looked for among the reactions of
    // each message in the room.
    if (list->size() == before)
        for (Json &m : *list)
            if (m.contains("reactions") && m["reactions"].is_object() && m["reactions"].contains(std8(target))) {
                Json copy = m["reactions"];
                copy.erase(std8(target));
                m["reactions"] = std::move(copy);
            }
    save();
    notifyListeners();
}

// A receipt for one message covers those before it too, so the user's own messages up to and
// including it become "read". Those still sending or failed never reached the server and keep
// their state. An unknown id changes nothing.
void Matrix::receipt(const QString &roomId, const QString &id) {
    const auto list = _messages.find(std8(roomId));
    if (list == _messages.end() || !list->is_array())
        return;
    const auto at = std::find_if(list->begin(), list->end(), [&](const Json &m) { return textOf(m, "id") == id; });
    if (at == list->end())
        return;
    for (auto it = list->begin(); it != at + 1; ++it) {
        const QString state = textOf(*it, "state");
        if (isTrue(*it, "mine") && state != QLatin1String("sending") && state != QLatin1String("failed"))
            (*it)["state"] = "read";
    }
    save();
    notifyListeners();
}

bool Matrix::isInvite(const QString &roomId) const {
    const auto room = _rooms.find(std8(roomId));
    return room != _rooms.end() && isTrue(*room, "invite");
}

// An entry in _end is the token to go on from. No entry means no page has been loaded yet, and an
// empty one means there is nothing further to ask for; both give false.
bool Matrix::hasOlder(const QString &chatId) const {
    const auto end = _end.find(std8(chatId));
    return end != _end.end() && !textOf(_end, std8(chatId).c_str()).isEmpty();
}

// Errors from "join" pass to the caller; sendText() catches them itself.
QCoro::Task<void> Matrix::acceptInvite(QString roomId) {
    QPointer<Matrix> self(this);
    auto asking = ask(QStringLiteral("join"), Json{{"room", std8(roomId)}});
    co_await std::move(asking);
    if (!self)
        co_return;
    // The room is looked up after the wait, as it may have gone meanwhile. The flag has to be
    // cleared before load(), which returns at once for an invite.
    if (auto room = _rooms.find(std8(roomId)); room != _rooms.end() && room->is_object())
        (*room)["invite"] = false;
    notifyListeners();
    detachedTask(load(roomId, false), QStringLiteral("matrix page"));
}

// Fetches one page of up to 30 messages: the newest, or with older set the one that starts at the
// token kept in _end. Invites are left out until they are accepted.
QCoro::Task<void> Matrix::load(QString chatId, bool older) {
    if (_state != InboxState::ready || isInvite(chatId))
        co_return;
    QPointer<Matrix> self(this);
    Json args{{"room", std8(chatId)}};
    if (older) {
        const QString token = textOf(_end, std8(chatId).c_str());
        if (token.isEmpty())
            co_return;
        args["from"] = std8(token);
    }
    args["limit"] = 30;
    // A page that comes after a sign-out belongs to the account that left.
    const int signOuts = _signOuts;
    try {
        auto asking = ask(QStringLiteral("messages"), std::move(args));
        const Json page = co_await std::move(asking);
        if (!self || signOuts != _signOuts)
            co_return;
        if (page.is_object() && page.contains("messages") && page["messages"].is_array()) {
            // The page is taken from its last entry to its first: [c, b, a] is stored as a, b, c.
            // An edit is therefore applied after the entries that stand behind it in the page, and
            // the message it names may be one of them.
            const Json &messages = page["messages"];
            for (auto it = messages.rbegin(); it != messages.rend(); ++it)
                if (it->is_object())
                    message(*it);
        }
        // Reactions come after the messages because reaction() drops one whose target isn't stored
        // yet.
        if (page.is_object() && page.contains("reactions") && page["reactions"].is_array())
            for (const Json &r : page["reactions"])
                if (r.is_object())
                    reaction(r);
        // Loading the newest page again must not move the token back. If older pages have brought
        // it to "t3", a later newest page ending at "t1" leaves it, or the same older pages would
        // be fetched again.
        if (older || !_end.contains(std8(chatId)))
            _end[std8(chatId)] = std8(textOf(page, "end"));
        save();
        notifyListeners();
    } catch (const std::exception &e) {
        if (!self || signOuts != _signOuts)
            co_return;
        fail(e);
        notifyListeners();
    }
}

// Builds the chat list from the room table, newest first. Rooms with the same time keep the
// table's order.
QList<InboxChat> Matrix::chats() const {
    QList<InboxChat> out;
    out.reserve(qsizetype(_rooms.size()));
    for (auto it = _rooms.begin(); it != _rooms.end(); ++it) {
        const Json &room = *it;
        InboxChat c;
        c.network = id();
        c.id = textOf(room, "id");
        if (c.id.isEmpty())
            c.id = stelvane::toQString(it.key());
        const QString title = textOf(room, "title");
        c.title = title.trimmed().isEmpty() ? stelvane::words::t(QStringLiteral("Matrix room")) : title;
        c.at = QDateTime::fromMSecsSinceEpoch(intOf(room, "ts"));
        const bool direct = isTrue(room, "is_direct");
        const bool invite = isTrue(room, "invite");
        const Json last = room.contains("last") && room["last"].is_object() ? room["last"] : Json();
        // An invite has a fixed line of text and counts as one unread, whatever number the room
        // holds, so it stands out in the list.
        if (invite) {
            c.last = stelvane::words::t(direct ? QStringLiteral("Wants to chat with you") : QStringLiteral("Invited you to this room"));
            c.unread = 1;
        } else {
            if (last.is_object()) {
                // The order matters: a message that can't be decrypted says so first, then the
                // text is shown, and "Attachment" appears only when media came without a caption.
                if (isTrue(last, "undecryptable"))
                    c.last = stelvane::words::t(QStringLiteral("Encrypted message"));
                else if (const QString text = textOf(last, "text").trimmed(); !text.isEmpty())
                    c.last = text;
                else if (isTrue(last, "media"))
                    c.last = stelvane::words::t(QStringLiteral("Attachment"));
            }
            c.unread = int(intOf(room, "unread"));
        }
        c.group = !direct;
        if (room.contains("avatar") && room["avatar"].is_string())
            c.avatar = textOf(room, "avatar");
        c.mine = isTrue(last, "mine");
        c.stranger = invite;
        out.append(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const InboxChat &a, const InboxChat &b) { return a.at > b.at; });
    return out;
}

// Besides describing the item, this records it in _media, where fetch() looks it up. A file can
// therefore be fetched only after messagesOf() has listed its message.
InboxMedia Matrix::mediaOf(const Json &item, bool sticker, bool mine) const {
    const qint64 mediaId = matrixMediaId(item);
    _media.insert(mediaId, Media{item, mine});
    InboxMedia m;
    m.kind = InboxMedia::kindOf(textOf(item, "mime"), sticker);
    m.id = mediaId;
    if (const auto path = _paths.constFind(mediaId); path != _paths.cend())
        m.path = *path;
    if (item.contains("name") && item["name"].is_string())
        m.name = textOf(item, "name");
    m.size = intOf(item, "size");
    m.width = int(intOf(item, "width"));
    m.height = int(intOf(item, "height"));
    // Whole thousands only: a stored 12500 gives 12, and 999 gives 0.
    m.duration = int(intOf(item, "duration") / 1000);
    return m;
}

QList<InboxMessage> Matrix::messagesOf(const QString &chatId) const {
    QList<InboxMessage> out;
    const auto list = _messages.find(std8(chatId));
    if (list == _messages.end() || !list->is_array())
        return out;
    // The pointers lead into the stored list, which this function doesn't change, so they hold
    // until it returns. The index is filled first so that a reply finds its message wherever that
    // stands in the list.
    QHash<QString, const Json *> byId;
    for (const Json &e : *list)
        byId.insert(textOf(e, "id"), &e);
    out.reserve(qsizetype(list->size()));
    for (const Json &e : *list) {
        InboxMessage m;
        m.id = textOf(e, "id");
        m.text = isTrue(e, "undecryptable") ? stelvane::words::t(QStringLiteral("This message is encrypted and this device has no key for it yet."))
                                            : textOf(e, "text");
        m.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "ts"));
        m.mine = isTrue(e, "mine");
        if (!m.mine)
            m.sender = shownNameOf(e);
        m.from = textOf(e, "from");
        const QString state = textOf(e, "state");
        // The inbox is told only "sending", "failed" or "sent". The stored "read" and "received",
        // or a missing state, all become "sent".
        m.state = state == QLatin1String("sending") || state == QLatin1String("failed") ? state : QStringLiteral("sent");
        const bool sticker = textOf(e, "kind") == QLatin1String("m.sticker");
        // A sticker is known either by the message's kind or by the flag sendFiles() puts on the
        // item.
        if (const auto media = e.find("media"); media != e.end() && media->is_array())
            for (const Json &item : *media)
                if (item.is_object())
                    m.media.append(mediaOf(item, sticker || isTrue(item, "sticker"), m.mine));
        m.reactions = matrixReactions(e.contains("reactions") ? e["reactions"] : Json(), _me);
        if (e.contains("reply_to") && e["reply_to"].is_string()) {
            m.replyTo = textOf(e, "reply_to");
            // The quote is filled in only when the answered message is loaded; otherwise replyTo
            // stands alone.
            if (const Json *answered = byId.value(*m.replyTo)) {
                if (answered->contains("text") && (*answered)["text"].is_string())
                    m.quoteText = textOf(*answered, "text");
                m.quoteFrom = isTrue(*answered, "mine") ? stelvane::words::t(QStringLiteral("You")) : shownNameOf(*answered);
            }
        }
        // A message whose thread is its own id is the one the thread hangs from, so it is shown as
        // an ordinary message.
        if (const QString thread = textOf(e, "thread"); !thread.isEmpty() && thread != m.id)
            m.thread = thread;
        m.edited = isTrue(e, "edited");
        out.append(std::move(m));
    }
    return out;
}

// Restores what kept() wrote. It stops at the first part of the wrong kind and keeps what was read
// before it: a bad room entry leaves the account and the earlier rooms in place but loads no
// messages or page tokens.
void Matrix::read() {
    const auto parsed = stelvane::KeptWriter::read(file());
    if (!parsed)
        return;
    const Json &saved = *parsed;
    if (saved.contains("me") && saved["me"].is_string())
        _me = textOf(saved, "me");
    if (saved.contains("account") && saved["account"].is_string())
        _account = textOf(saved, "account");
    _verified = isTrue(saved, "verified");
    if (const auto rooms = saved.find("rooms"); rooms != saved.end()) {
        if (!rooms->is_object())
            return;
        for (auto it = rooms->begin(); it != rooms->end(); ++it) {
            if (!it->is_object())
                return;
            _rooms[it.key()] = *it;
        }
    }
    if (const auto messages = saved.find("messages"); messages != saved.end()) {
        if (!messages->is_object())
            return;
        for (auto it = messages->begin(); it != messages->end(); ++it) {
            if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const Json &e) { return e.is_object(); }))
                return;
            _messages[it.key()] = *it;
        }
    }
    if (const auto end = saved.find("end"); end != saved.end()) {
        if (!end->is_object())
            return;
        // _end holds strings only, as load() passes them on as tokens. A saved number such as 42
        // becomes "42".
        for (auto it = end->begin(); it != end->end(); ++it)
            _end[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    }
}

// The picture that goes to disk. A missing user id or account is written as null, which read()
// passes over.
Json Matrix::kept() const {
    Json out = Json::object();
    out["me"] = _me ? Json(std8(*_me)) : Json();
    out["account"] = _account ? Json(std8(*_account)) : Json();
    out["verified"] = _verified;
    out["rooms"] = _rooms;
    Json messages = Json::object();
    // Only the end of a long list is written: of 250 messages the first 50 are left out and the
    // last 200 kept.
    for (auto it = _messages.begin(); it != _messages.end(); ++it)
        messages[it.key()] = it->size() <= size_t(kKeptPerRoom) ? *it : Json(it->end() - kKeptPerRoom, it->end());
    out["messages"] = std::move(messages);
    out["end"] = _end;
    return out;
}

// The writer is made on first use. Its callbacks take the file name and the content when they are
// called, and through a QPointer, so a call after the object has gone gets an empty name and an
// empty object.
void Matrix::save() {
    if (!_writer) {
        QPointer<Matrix> self(this);
        _writer = std::make_unique<stelvane::KeptWriter>([self] { return self ? self->file() : QString(); },
                                                         [self] { return self ? self->kept() : Json::object(); },
                                                         2000, 10000);
    }
    _writer->save();
}

// Clears the account here whether or not the helper manages to log out; a failed logout is only
// logged.
QCoro::Task<void> Matrix::signOut() {
    QPointer<Matrix> self(this);
    // Raised before the request to make answers already on their way stale, and again after it to
    // catch requests that were begun while the logout was waiting.
    ++_signOuts;
    try {
        auto asking = ask(QStringLiteral("logout"));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        if (self)
            stelvane::devLog(u"inbox", QStringLiteral("matrix logout: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    ++_signOuts;
    _rooms = Json::object();
    _messages = Json::object();
    _end = Json::object();
    // The remembered paths lead into the folder removed next, so both go together.
    _paths.clear();
    if (QDir files(filesFolder()); files.exists() && !files.removeRecursively())
        qDebug().noquote() << filesFolder() + QStringLiteral(": could not be removed");
    _account.reset();
    _me.reset();
    _verified = false;
    // Without a link there is nothing to sign in through, so the state says unavailable rather
    // than signed out.
    _state = _link ? InboxState::signedOut : InboxState::unavailable;
    save();
    notifyListeners();
}

// --- the user's actions

QCoro::Task<void> Matrix::sendText(QString roomId, QString text, std::optional<QString> replyTo,
                                   std::optional<QString> thread) {
    // Shared by send(), reply() and replyInThread(). It shows a local echo at once, asks the
    // helper to send, and then turns the echo into the real message or marks it failed.
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<Matrix> self(this);
    // Writing into an invited room accepts the invite first. If joining fails, nothing is echoed
    // or sent and the error is shown.
    if (isInvite(roomId)) {
        try {
            auto joining = acceptInvite(roomId);
            co_await std::move(joining);
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            fail(e);
            notifyListeners();
            co_return;
        }
        if (!self)
            co_return;
    }
    const qint64 now = stelvane::nowMs();
    // For a message in a thread, the newest one there with an id from the server. Local ids are
    // passed over, since the helper couldn't answer to them.
    std::optional<QString> latest;
    if (thread)
        if (const auto list = _messages.find(std8(roomId)); list != _messages.end() && list->is_array())
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                if (textOf(*it, "thread") == *thread && !isLocal(textOf(*it, "id"))) {
                    latest = textOf(*it, "id");
                    break;
                }
    const QString localId = QStringLiteral("local-%1").arg(now);
    Json echo{{"id", std8(localId)}, {"room", std8(roomId)}, {"from", std8(_me.value_or(QString()))},
              {"mine", true},        {"ts", now},            {"text", std8(text)},
              {"media", Json::array()}, {"state", "sending"}};
    // The echo carries only a reply the user chose. The thread's latest message, used below as a
    // fallback target, goes into the request alone, so the echo shows no quote for it.
    if (replyTo)
        echo["reply_to"] = std8(*replyTo);
    if (thread)
        echo["thread"] = std8(*thread);
    Json &list = _messages[std8(roomId)];
    if (!list.is_array())
        list = Json::array();
    list.push_back(echo);
    notifyListeners();
    Json args{{"room", std8(roomId)}, {"text", std8(text)}};
    // An explicit reply wins over the thread's latest message.
    if (const auto target = replyTo ? replyTo : latest)
        args["reply_to"] = std8(*target);
    if (thread)
        args["thread"] = std8(*thread);
    try {
        auto asking = ask(QStringLiteral("send"), std::move(args));
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        const QString given = textOf(answer, "id");
        // Looked up again because the table may have changed during the wait; the list reference
        // from above must not be used here.
        if (auto held = _messages.find(std8(roomId)); held != _messages.end() && held->is_array()) {
            // True when the server's copy was stored under its own id first. If message() matched
            // it to the echo by text, no entry has the local id any more and the loop finds
            // nothing. If it didn't, the echo is still there and is removed so the message isn't
            // shown twice.
            const bool already = !given.isEmpty() && std::any_of(held->begin(), held->end(), [&](const Json &m) {
                                     return textOf(m, "id") == given;
                                 });
            for (auto it = held->begin(); it != held->end(); ++it) {
                if (textOf(*it, "id") != localId)
                    continue;
                if (already) {
                    // The iterator is no longer valid after this, which is why the loop ends right
                    // after the entry is handled.
                    held->erase(it);
                } else {
                    if (!given.isEmpty())
                        (*it)["id"] = std8(given);
                    (*it)["state"] = "sent";
                }
                break;
            }
        }
        _error.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The echo may have gone meanwhile, for instance with a sign-out; then only the error is
        // set.
        if (Json *failed = find(roomId, localId))
            (*failed)["state"] = "failed";
        fail(e);
    }
    save();
    notifyListeners();
}

QCoro::Task<void> Matrix::send(QString chatId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::nullopt, std::nullopt);
    co_await std::move(sending);
}

QCoro::Task<void> Matrix::reply(QString chatId, QString replyToId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::move(replyToId), std::nullopt);
    co_await std::move(sending);
}

// No reply target is given, so sendText() answers the thread's latest message.
QCoro::Task<void> Matrix::replyInThread(QString chatId, QString threadId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::nullopt, std::move(threadId));
    co_await std::move(sending);
}

// Sends the files one after another, each waiting for the last. The first failure ends the run:
// files already sent stay in the chat and the rest are not tried.
QCoro::Task<void> Matrix::sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Matrix> self(this);
    // A file answered after a sign-out belongs to the account that left.
    const int signOuts = _signOuts;
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QString mime = matrixMimeOf(path, voice);
        const QString name = helper_media::bareName(path);
        // The caption goes with the last file only: three files get "", "" and then the caption.
        const QString text = i == paths.size() - 1 ? caption : QString();
        try {
            auto asking = ask(QStringLiteral("send_media"), Json{{"room", std8(chatId)},
                                                                 {"path", std8(path)},
                                                                 {"mime", std8(mime)},
                                                                 {"name", std8(name)},
                                                                 {"text", std8(text)}});
            const Json answer = co_await std::move(asking);
            if (!self || signOuts != _signOuts)
                co_return;
            const qint64 now = stelvane::nowMs();
            // The chat shows this kept copy, so the user's own file needs no download. The item
            // carries its place as "local", where fetch() finds it later.
            const QString local = helper_media::keepSent(filesFolder(), path, now, i, name);
            Json item = answer.is_object() && answer.contains("media") && answer["media"].is_object() ? answer["media"]
                                                                                                     : Json::object();
            item["local"] = std8(local);
            if (sticker)
                item["sticker"] = true;
            // The index keeps two files sent within the same millisecond apart, as in
            // "local-<now>-0" and "local-<now>-1".
            const QString id = !textOf(answer, "id").isEmpty() ? textOf(answer, "id")
                                                               : QStringLiteral("local-%1-%2").arg(now).arg(i);
            // The pushed event may have stored the message during the wait. Then only its media is
            // replaced, which adds the local copy without a second entry.
            if (Json *held = find(chatId, id)) {
                (*held)["media"] = Json::array({item});
            } else {
                Json &list = _messages[std8(chatId)];
                if (!list.is_array())
                    list = Json::array();
                list.push_back(Json{{"id", std8(id)},
                                    {"room", std8(chatId)},
                                    {"from", std8(_me.value_or(QString()))},
                                    {"mine", true},
                                    {"ts", now},
                                    {"text", std8(text)},
                                    {"media", Json::array({item})},
                                    {"state", "sent"}});
            }
            // Entered after "local" is set, because an item without an "mxc" gets its id from that
            // field.
            _paths.insert(matrixMediaId(item), local);
        } catch (const std::exception &e) {
            if (!self || signOuts != _signOuts)
                co_return;
            fail(e);
            break;
        }
    }
    save();
    notifyListeners();
}

// Unlike sending, this throws when not connected, and errors from the helper pass to the caller
// too instead of going to fail().
QCoro::Task<void> Matrix::react(QString chatId, QString messageId, QString emoji, bool remove) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("Matrix isn't connected"));
    QPointer<Matrix> self(this);
    if (!remove) {
        auto asking = ask(QStringLiteral("react"),
                          Json{{"room", std8(chatId)}, {"event", std8(messageId)}, {"emoji", std8(emoji)}});
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        const QString id = !textOf(answer, "id").isEmpty() ? textOf(answer, "id")
                                                           : QStringLiteral("local-%1").arg(stelvane::nowMs());
        // Stored at once instead of waiting for the event. When the event comes with the same id
        // it overwrites this record, so the count stays right.
        reaction(Json{{"room", std8(chatId)},
                      {"id", std8(id)},
                      {"target", std8(messageId)},
                      {"from", std8(_me.value_or(QString()))},
                      {"emoji", std8(emoji)}});
        co_return;
    }
    // The ids are gathered first because redacted() changes the table being walked and each
    // request waits. Only the user's own reactions with this emoji are taken.
    QStringList mine;
    if (const Json *target = find(chatId, messageId); target && target->contains("reactions"))
        for (auto it = (*target)["reactions"].begin(); it != (*target)["reactions"].end(); ++it)
            if (_me && textOf(*it, "from") == *_me && textOf(*it, "emoji") == emoji)
                mine.append(stelvane::toQString(it.key()));
    for (const QString &reactionId : mine) {
        auto asking = ask(QStringLiteral("redact"), Json{{"room", std8(chatId)}, {"event", std8(reactionId)}});
        co_await std::move(asking);
        if (!self)
            co_return;
        redacted(chatId, reactionId);
    }
}

// Hiding a message just here is the base's work. For everyone, the message leaves the list only
// after the helper's redaction has succeeded; on failure it stays and the error is shown.
QCoro::Task<void> Matrix::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    if (!forEveryone) {
        auto hiding = InboxNetwork::deleteMessage(chatId, messageId, false);
        co_await std::move(hiding);
        co_return;
    }
    QPointer<Matrix> self(this);
    try {
        auto asking = ask(QStringLiteral("redact"), Json{{"room", std8(chatId)}, {"event", std8(messageId)}});
        co_await std::move(asking);
        if (!self)
            co_return;
        redacted(chatId, messageId);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        fail(e);
        notifyListeners();
    }
}

// A local id names nothing on the server, so a message that is still sending or has failed can't
// be redacted there.
bool Matrix::canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const {
    Q_UNUSED(chatId);
    return message.mine && !isLocal(message.id);
}

// Clears the count here first and tells the server afterwards. A failed request is only logged and
// the count stays at 0.
QCoro::Task<void> Matrix::markRead(QString chatId) {
    const auto room = _rooms.find(std8(chatId));
    if (room == _rooms.end() || !room->is_object())
        co_return;
    // The newest message from someone else that has a server id. If none is loaded, the room's
    // last message serves instead.
    std::optional<QString> point;
    if (const auto list = _messages.find(std8(chatId)); list != _messages.end() && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (!isLocal(textOf(*it, "id")) && !isTrue(*it, "mine")) {
                point = textOf(*it, "id");
                break;
            }
    if (!point && room->contains("last") && (*room)["last"].is_object() && (*room)["last"].contains("id"))
        point = textOf((*room)["last"], "id");
    const std::optional<QString> readTo =
        room->contains("read_up_to") && (*room)["read_up_to"].is_string() ? std::optional(textOf(*room, "read_up_to"))
                                                                          : std::nullopt;
    // Nothing is sent when the count is 0 and the marker already stands at this point. Two missing
    // markers count as equal, so an empty room asks nothing either.
    if (intOf(*room, "unread") == 0 && point == readTo)
        co_return;
    (*room)["unread"] = 0;
    (*room)["read_up_to"] = point ? Json(std8(*point)) : Json();
    save();
    notifyListeners();
    Json args{{"room", std8(chatId)}};
    if (point)
        args["event"] = std8(*point);
    // Members are not touched after the wait, so no guard for a deleted object is needed here.
    try {
        auto asking = ask(QStringLiteral("read"), std::move(args));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("matrix read: ") + stelvane::errorText(e));
    }
}

// A remembered path is used only while its file still exists; otherwise the item goes through
// fetch() again.
QCoro::Task<std::optional<QString>> Matrix::fileOf(qint64 mediaId) {
    if (const auto known = _paths.constFind(mediaId); known != _paths.cend() && QFileInfo(*known).isFile())
        co_return *known;
    auto fetching = _fetches.once(this, mediaId, [this, mediaId] { return fetch(mediaId); });
    const auto path = co_await std::move(fetching);
    co_return path;
}

void Matrix::wantFile(qint64 mediaId) {
    fetchAhead([this, mediaId] { return fileOf(mediaId); }, QStringLiteral("matrix file"));
}

// Tries the user's own sent copy, then an earlier download, then the helper. The result is empty
// for an id mediaOf() hasn't recorded, for an item with no source, and when a download fails.
QCoro::Task<std::optional<QString>> Matrix::fetch(qint64 mediaId) {
    const auto known = _media.constFind(mediaId);
    if (known == _media.cend())
        co_return std::nullopt;
    // Copied because _media may be changed by mediaOf() during the download, and the iterator
    // would not survive that.
    const Json item = known->item;
    // A "local" copy is served only for the user's own sends, from our files.
    if (const QString local = textOf(item, "local"); !local.isEmpty() && known->mine)
        if (const auto inside = helper_media::insideFiles(filesFolder(), local)) {
            _paths.insert(mediaId, *inside);
            co_return *inside;
        }
    const QString mxc = textOf(item, "mxc");
    if (mxc.isEmpty())
        co_return std::nullopt;
    const auto ext = helper_media::extensionOf(textOf(item, "name"));
    // The file is named by the media id plus the name's extension, if it has one: id 42 with the
    // extension "jpg" gives "42.jpg".
    const QString target = QDir(filesFolder()).filePath(QString::number(mediaId) + (ext ? QLatin1Char('.') + *ext : QString()));
    const qint64 size = intOf(item, "size");
    if (QFileInfo held(target); held.isFile()) {
        // A size below 1 means none was stated, so the file found is accepted. With 5000 stated, a
        // file of 3000 is removed and fetched again, while one of 5000 or more is used.
        if (size < 1 || held.size() >= size) {
            _paths.insert(mediaId, target);
            co_return target;
        }
        QFile::remove(target);
    }
    // The download goes to a ".part" name, so a broken one never stands under the name the check
    // above accepts.
    const QString part = target + QStringLiteral(".part");
    QPointer<Matrix> self(this);
    const int signOuts = _signOuts;
    try {
        if (!QDir().mkpath(filesFolder()))
            throw stelvane::UserError(QStringLiteral("%1 can't be made").arg(filesFolder()));
        auto asking = ask(QStringLiteral("download"),
                          Json{{"mxc", std8(mxc)}, {"file", item.contains("file") ? item["file"] : Json()}, {"path", std8(part)}});
        co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        // The account left while the file was on its way, so it must not enter _paths or stay on
        // disk for the next one.
        if (signOuts != _signOuts) {
            dropLateDownload(target);
            co_return std::nullopt;
        }
        const QFileInfo came(part);
        if (!came.isFile() || (size > 0 && came.size() < size))
            throw stelvane::UserError(QStringLiteral("The file did not come whole from Matrix"));
        // QFile::rename() doesn't overwrite, so a file that has appeared under the target name has
        // to go first.
        QFile::remove(target);
        if (!QFile::rename(part, target))
            throw stelvane::UserError(QStringLiteral("%1 can't be written").arg(target));
        _paths.insert(mediaId, target);
        notifyListeners();
        co_return target;
    } catch (const std::exception &e) {
        // The partial file goes whatever the cause. The error is shown only if the same account is
        // still signed in.
        QFile::remove(part);
        if (self && signOuts == _signOuts)
            fail(e);
        else if (self)
            dropLateDownload(target);
    }
    co_return std::nullopt;
}

// Leaving is the one change carried out; the rest throw before anything is asked. The room is
// dropped here without waiting for a "room_gone" event, which would then find nothing left to
// erase.
QCoro::Task<std::optional<GroupDetails>> Matrix::changeGroup(QString chatId, GroupChange change) {
    if (!change.leave)
        throw InboxUnsupported(QStringLiteral("Change this room in Element: Stelvane can leave it"));
    QPointer<Matrix> self(this);
    auto asking = ask(QStringLiteral("leave"), Json{{"room", std8(chatId)}});
    co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    _rooms.erase(std8(chatId));
    _messages.erase(std8(chatId));
    save();
    notifyListeners();
    co_return std::nullopt;
}

// Gives nothing for an unknown room or a direct chat. The helper isn't asked: members' names come
// from the messages loaded here.
QCoro::Task<std::optional<GroupDetails>> Matrix::groupDetails(QString chatId) {
    const auto room = _rooms.find(std8(chatId));
    if (room == _rooms.end() || !room->is_object() || isTrue(*room, "is_direct"))
        co_return std::nullopt;
    // names holds the last display name a sender was seen with, shown the name of their latest
    // message. If "@ada:server" wrote first as "Ada" and later without a name, shown says "ada"
    // but names still says "Ada", so names is asked first.
    QHash<QString, QString> names;
    QHash<QString, QString> shown;
    if (const auto list = _messages.find(std8(chatId)); list != _messages.end() && list->is_array())
        for (const Json &m : *list) {
            const QString from = textOf(m, "from");
            if (const QString name = textOf(m, "name").trimmed(); !name.isEmpty())
                names.insert(from, name);
            shown.insert(from, shownNameOf(m));
        }
    GroupDetails d;
    d.title = room->contains("title") && !(*room)["title"].is_null() ? textOf(*room, "title") : QStringLiteral("Matrix room");
    if (room->contains("avatar") && (*room)["avatar"].is_string())
        d.avatar = textOf(*room, "avatar");
    if (_me) {
        GroupPerson me;
        me.id = *_me;
        me.name = QStringLiteral("You");
        me.me = true;
        d.people.append(me);
    }
    if (const auto members = room->find("members"); members != room->end() && members->is_array())
        for (const Json &member : *members) {
            GroupPerson p;
            // A member that isn't a string is shown as its JSON text rather than left out.
            p.id = member.is_string() ? stelvane::toQString(member.get<std::string>())
                                      : QString::fromUtf8(stelvane::dumpJson(member));
            // Someone with no loaded message falls through to shownNameOf() with the id alone,
            // which gives its local part.
            if (names.contains(p.id))
                p.name = names.value(p.id);
            else if (shown.contains(p.id))
                p.name = shown.value(p.id);
            else
                p.name = shownNameOf(Json{{"from", std8(p.id)}});
            d.people.append(p);
        }
    d.features = {GroupFeature::leave};
    co_return d;
}

} // namespace quorvel
