/*
 * Turns the JSON events of a linked WhatsApp device into kept chats, messages, names and
 * reactions, and builds the chat and message lists of the inbox from them. Data enters through
 * event(), which picks a handler by event name, and through who(), which asks for contacts and
 * groups after linking or on a connect. Both write into _kept, then call save() and
 * notifyListeners() where something changed that must last or be seen. take() is the one place
 * that appends a message: it drops repeated ids and keeps each chat's array ordered by ts, which
 * chats() relies on when it treats the last element as the newest. _idCache is derived from
 * _kept.messages and can be rebuilt from it at any time.
 */
#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"

#include "quorvel_messaging/inbox/helper_launch.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"
#include "quorvel_messaging/inbox/signal/signal.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

const QString kUserServer = QStringLiteral("@s.whatsapp.net");

// Gives ids one text form whatever JSON type they arrive in: the string "42" and the integer 42
// both become "42". Null becomes an empty string, and other types fall back to their serialized
// JSON.
QString jsonText(const Json &v) {
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    if (v.is_null())
        return {};
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return QString::fromUtf8(stelvane::dumpJson(v));
}

Json chatEntry() { return Json{{"unread", 0}}; }

} // namespace

std::optional<QString> whatsAppNumberOf(const QString &jid) {
    const qsizetype at = jid.indexOf(QLatin1Char('@'));
    if (at < 1 || !jid.endsWith(kUserServer) || at != jid.size() - kUserServer.size())
        return std::nullopt;
    return QLatin1Char('+') + jid.left(at);
}

// Builds the details from a group_info style object, tolerating missing or wrongly typed fields.
// names maps jids to names already kept, and is consulted only for people who come without a name
// of their own.
GroupDetails whatsAppGroupDetails(const Json &info, const Json &names) {
    GroupDetails d;
    const QString title = textOf(info, "title").trimmed();
    d.title = title.isEmpty() ? QStringLiteral("WhatsApp group") : title;
    d.description = textOf(info, "description");
    if (info.contains("avatar") && info["avatar"].is_string())
        d.avatar = textOf(info, "avatar");
    d.timer = int(intOf(info, "timer"));
    if (const auto people = info.find("people"); people != info.end() && people->is_array())
        for (const Json &p : *people) {
            if (!p.is_object())
                continue;
            GroupPerson person;
            person.id = textOf(p, "jid");
            const QString number = textOf(p, "number").trimmed();
            if (!number.isEmpty())
                person.number = number;
            QString name = textOf(p, "name").trimmed();
            // The name falls back in order: the one sent with the person, the one kept for the
            // jid, the number, then a fixed placeholder. A person with no name and no number is
            // therefore still listed.
            if (name.isEmpty())
                if (const auto kept = names.find(std8(person.id)); kept != names.end() && kept->is_string())
                    name = stelvane::toQString(kept->get<std::string>());
            if (name.isEmpty())
                name = number;
            person.name = name.isEmpty() ? QStringLiteral("Someone on WhatsApp") : name;
            person.admin = isTrue(p, "admin");
            person.owner = isTrue(p, "owner");
            person.me = isTrue(p, "me");
            d.people.append(person);
        }
    // Only the exact word "admins" turns a restriction on; a missing or different value leaves the
    // group open in these details.
    d.editInfoAdminsOnly = textOf(info, "edit_info") == QLatin1String("admins");
    d.addPeopleAdminsOnly = textOf(info, "add_members") == QLatin1String("admins");
    d.announcementsOnly = isTrue(info, "announcements_only");
    return d;
}

// Chooses the type from the extension alone, without opening the file. "Photo.JPG" gives "jpg"
// after lowercasing and so image/jpeg.
QString whatsAppMimeOf(const QString &path, bool voice) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The last dot of the whole path counts, even one in a folder name: "dir.d/file" gives
    // "d/file", which is not in the table and ends as application/octet-stream.
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    // Tested before voice, so an mp3 sent as a voice message keeps its real type; other voice
    // files are declared as Ogg Opus whatever their extension.
    if (ext == QLatin1String("mp3"))
        return QStringLiteral("audio/mpeg");
    if (voice)
        return QStringLiteral("audio/ogg; codecs=opus");
    static const QHash<QString, QString> byExt{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")}, {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},   {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},   {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")}};
    return byExt.value(ext, QStringLiteral("application/octet-stream"));
}

// Time limit in milliseconds for one operation: 190 seconds when media is transferred, 75 seconds
// for the listed slow operations and 30 seconds for the rest. Of the two questions who() asks,
// "groups" falls under 75 seconds and "contacts" under 30.
qint64 WhatsApp::limitMs(const QString &op) {
    static const QSet<QString> slow{QStringLiteral("send"),   QStringLiteral("react"),      QStringLiteral("delete"),
                                    QStringLiteral("read"),   QStringLiteral("groups"),     QStringLiteral("group_info"),
                                    QStringLiteral("pair_phone")};
    if (op == QLatin1String("download") || op == QLatin1String("send_media"))
        return 190000;
    return slow.contains(op) ? 75000 : 30000;
}

WhatsApp::WhatsApp(Deps deps, QObject *parent)
    : LinkedDeviceNetwork(std::move(deps),
                          {QStringLiteral("WhatsApp"), &WhatsApp::limitMs, HelperLog::whatsAppLine, "jid"}, parent) {}

WhatsApp::~WhatsApp() = default;

// A code is needed both before linking starts and while it is running; in other states there is
// nothing for the user to do.
InboxStep WhatsApp::step() const {
    return _state == InboxState::signedOut || _state == InboxState::signingIn ? InboxStep::code : InboxStep::none;
}

// Moves to the ready state once the device is linked. Listeners are told before who() is started,
// so the account shows as ready without waiting for contacts and groups.
void WhatsApp::signedIn(const Json &info) {
    const QString number = textOf(info, "number").trimmed();
    const QString name = textOf(info, "name").trimmed();
    // The account label is the number if there is one, otherwise the name, otherwise unset.
    _account = !number.isEmpty() ? std::optional(number) : !name.isEmpty() ? std::optional(name) : std::nullopt;
    // _me must not survive from an earlier account, because it decides which quotes read "You" and
    // which reactions count as one's own.
    if (info.contains("jid") && info["jid"].is_string())
        _me = textOf(info, "jid");
    else
        _me.reset();
    // The link and pairing code have served their purpose by now, so both are cleared along with
    // any earlier error.
    _linkUrl.reset();
    _pairCode.reset();
    _state = InboxState::ready;
    _error.reset();
    notifyListeners();
    detachedTask(who(), QStringLiteral("whatsapp who"));
}

// Asks for contacts, then groups, and merges both into the kept names. Saving and notifying happen
// once, after both answers are in.
QCoro::Task<void> WhatsApp::who() {
    // The object can be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<WhatsApp> self(this);
    // A changed count means a sign-out happened during the wait. The answer then belongs to the
    // old account and is dropped.
    const int signOuts = _signOuts;
    // Set before the first question rather than after the answers, so a "connected" event arriving
    // meanwhile does not start a second round.
    _lastWho = stelvane::Clock::instance().monotonicMs();
    try {
        auto asking = ask(QStringLiteral("contacts"));
        const Json contacts = co_await std::move(asking);
        if (!self || signOuts != _signOuts)
            co_return;
        takeContacts(contacts.is_null() ? Json::array() : contacts);
        auto grouping = ask(QStringLiteral("groups"));
        const Json groups = co_await std::move(grouping);
        if (!self || signOuts != _signOuts)
            co_return;
        if (groups.is_array())
            for (const Json &g : groups)
                if (g.is_object())
                    takeGroup(g);
        notifyListeners();
        save();
    } catch (const std::exception &e) {
        // A failure is only logged. The account remains usable, and titles fall back to numbers or
        // placeholders.
        if (self)
            stelvane::devLog(u"inbox", QStringLiteral("whatsapp contacts: ") + stelvane::errorText(e));
    }
}

// Applies one event to the state. An unknown event name matches no branch and changes nothing.
void WhatsApp::event(const QString &ev, const Json &line) {
    static const QSet<QString> linking{QStringLiteral("qr"), QStringLiteral("linked"), QStringLiteral("link_failed"),
                                       QStringLiteral("unlinked")};
    // Counts the events that alter the link itself; "pair_code" is not among them, since it only
    // supplies a code to show.
    if (linking.contains(ev))
        ++_linkEvents;
    if (ev == QLatin1String("qr")) {
        // An event without a usable url clears the old one, so an outdated link does not stay on
        // show.
        if (line.contains("url") && line["url"].is_string())
            _linkUrl = textOf(line, "url");
        else
            _linkUrl.reset();
        _state = InboxState::signingIn;
        notifyListeners();
    } else if (ev == QLatin1String("pair_code")) {
        if (line.contains("code") && line["code"].is_string())
            _pairCode = textOf(line, "code");
        else
            _pairCode.reset();
        notifyListeners();
    } else if (ev == QLatin1String("linked")) {
        signedIn(line);
    } else if (ev == QLatin1String("link_failed")) {
        _linkUrl.reset();
        _pairCode.reset();
        _state = InboxState::signedOut;
        const QString said = textOf(line, "error");
        _error = !said.isEmpty() ? said : QStringLiteral("Linking did not finish. Try again.");
        notifyListeners();
    } else if (ev == QLatin1String("banned")) {
        const QString said = textOf(line, "error");
        // Only the error text is set here; the state stays as it was, unlike for "unlinked" and
        // "link_failed".
        _error = !said.isEmpty() ? said : QStringLiteral("WhatsApp temporarily banned this account.");
        notifyListeners();
    } else if (ev == QLatin1String("unlinked")) {
        _account.reset();
        _state = InboxState::signedOut;
        _error = QStringLiteral("WhatsApp removed this device. Link it again to carry on.");
        notifyListeners();
    } else if (ev == QLatin1String("connected")) {
        // Connections can drop and return often, so contacts are asked for again only if the last
        // round began over a minute ago. With _lastWho at 100000, a connect at 150000 is skipped
        // and one at 170000 starts who().
        if (!_lastWho || stelvane::Clock::instance().monotonicMs() - *_lastWho > 60000)
            detachedTask(who(), QStringLiteral("whatsapp who"));
    } else if (ev == QLatin1String("contacts")) {
        takeContacts(line.contains("list") ? line["list"] : Json::array());
        notifyListeners();
    } else if (ev == QLatin1String("name")) {
        takeName(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("group")) {
        takeGroup(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("history")) {
        history(line);
    } else if (ev == QLatin1String("message")) {
        // take() returns false for a message already kept; leaving here keeps a repeated delivery
        // from raising the unread count twice.
        if (!take(line))
            return;
        if (!isTrue(line, "mine")) {
            // take() has already made sure this entry is an object, so the count can be raised
            // directly.
            Json &entry = _kept.chats[std8(textOf(line, "chat"))];
            entry["unread"] = intOf(entry, "unread") + 1;
        }
        save();
        notifyListeners();
    } else if (ev == QLatin1String("edited")) {
        // An edit replaces only the text. The id and ts stay, so the list needs no new sort, and
        // an edit of a message that is not kept is dropped.
        Json *record = find(textOf(line, "chat"), textOf(line, "target_id"));
        if (!record)
            return;
        (*record)["text"] = std8(textOf(line, "text"));
        save();
        notifyListeners();
    } else if (ev == QLatin1String("reaction")) {
        if (reaction(line)) {
            save();
            notifyListeners();
        }
    } else if (ev == QLatin1String("receipt")) {
        // Any kind other than "read" counts as "delivered".
        const char *word = textOf(line, "kind") == QLatin1String("read") ? "read" : "delivered";
        QSet<QString> ids;
        // Missing or null ids leave the set empty, so no message matches; a value of another type
        // ends the handling.
        if (const auto given = line.find("ids"); given != line.end() && !given->is_null()) {
            if (!given->is_array())
                return;
            for (const Json &id : *given)
                ids.insert(jsonText(id));
        }
        if (auto list = _kept.messages.find(std8(textOf(line, "chat"))); list != _kept.messages.end() && list->is_array())
            for (Json &m : *list)
                if (isTrue(m, "mine") && ids.contains(textOf(m, "id")) && textOf(m, "state") != QLatin1String("read"))
                    m["state"] = word;
        save();
        notifyListeners();
    } else if (ev == QLatin1String("deleted")) {
        const QString chat = textOf(line, "chat");
        const QString target = textOf(line, "target_id");
        if (auto list = _kept.messages.find(std8(chat)); list != _kept.messages.end() && list->is_array())
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const Json &m) { return textOf(m, "id") == target; }),
                        list->end());
        // idsOf() detects changes by count alone, so a removal balanced by an addition could go
        // unnoticed. Dropping the entry forces a rebuild.
        _idCache.remove(chat);
        save();
        notifyListeners();
    }
}

// Merges what is known about one person. Empty or missing fields leave the kept values alone,
// while a name that is given replaces the old one, unlike the sender names in take(), which only
// fill gaps.
void WhatsApp::takeName(const Json &m) {
    if (!m.is_object() || !m.contains("jid") || !m["jid"].is_string())
        return;
    const QString jid = textOf(m, "jid");
    if (const QString name = textOf(m, "name").trimmed(); !name.isEmpty())
        _kept.names[std8(jid)] = std8(name);
    if (m.contains("avatar") && m["avatar"].is_string())
        _faces.insert(jid, textOf(m, "avatar"));
    if (const QString number = textOf(m, "number").trimmed(); !number.isEmpty())
        _kept.numbers[std8(jid)] = std8(number);
}

// Registers the id as a group even when no title came with it, so that names in its messages are
// credited to the sender and not to the chat.
void WhatsApp::takeGroup(const Json &m) {
    if (!m.is_object() || !m.contains("id") || !m["id"].is_string())
        return;
    const QString id = textOf(m, "id");
    _kept.addGroup(id);
    if (const QString title = textOf(m, "title").trimmed(); !title.isEmpty())
        _kept.names[std8(id)] = std8(title);
    if (m.contains("avatar") && m["avatar"].is_string())
        _faces.insert(id, textOf(m, "avatar"));
}

void WhatsApp::takeContacts(const Json &list) {
    if (!list.is_array())
        return;
    for (const Json &person : list) {
        if (!person.is_object() || !person.contains("jid") || !person["jid"].is_string())
            continue;
        takeName(person);
        const QString number = textOf(person, "number").trimmed();
        // A contact without a number is recorded as null, which keeps the jid listed as a contact.
        _contacts[std8(textOf(person, "jid"))] = number.isEmpty() ? Json() : Json(std8(number));
    }
}

// Returns the set of message ids of a chat, used to spot repeats without scanning the list for
// each message. The reference points into _idCache, so it must not be held across another
// insertion into that hash.
QSet<QString> &WhatsApp::idsOf(const QString &chatId) {
    const Json &records = _kept.messages[std8(chatId)];
    const qsizetype count = records.is_array() ? qsizetype(records.size()) : 0;
    auto it = _idCache.find(chatId);
    // The cached set is trusted only while its size equals the number of records. If five records
    // are kept and the set holds four ids, it is rebuilt from the records.
    if (it != _idCache.end() && it->size() == count)
        return *it;
    QSet<QString> ids;
    if (records.is_array())
        for (const Json &r : records)
            ids.insert(textOf(r, "id"));
    return *_idCache.insert(chatId, ids);
}

// Returns a pointer into the kept array so that callers can change the record in place. It is
// valid only until that array is appended to, sorted or erased from; nullptr means no such chat or
// message.
Json *WhatsApp::find(const QString &chatId, const QString &messageId) {
    const auto list = _kept.messages.find(std8(chatId));
    if (list == _kept.messages.end() || !list->is_array())
        return nullptr;
    for (Json &m : *list)
        if (textOf(m, "id") == messageId)
            return &m;
    return nullptr;
}

// Stores one message, live or from history, and returns false if its id is already kept. It
// neither saves nor counts unread messages, since event() and history() treat those differently.
bool WhatsApp::take(const Json &m) {
    const QString chat = textOf(m, "chat");
    // Must come before isGroup() below, or the first message of a new group would give the group
    // its sender's name.
    if (isTrue(m, "group"))
        _kept.addGroup(chat);
    const QString from = textOf(m, "from");
    const QString name = textOf(m, "name").trimmed();
    const bool mine = isTrue(m, "mine");
    if (!name.isEmpty() && !mine) {
        // In a group the name belongs to the sender; in a direct chat the chat id itself stands
        // for the other person. A name already kept wins over the one carried by the message.
        const std::string key = std8(_kept.isGroup(chat) ? from : chat);
        if (!_kept.names.contains(key))
            _kept.names[key] = std8(name);
    }
    Json &records = _kept.messages[std8(chat)];
    if (!records.is_array())
        records = Json::array();
    QSet<QString> &ids = idsOf(chat);
    QString id = textOf(m, "id");
    if (!id.isEmpty() && ids.contains(id))
        return false;
    qint64 ts = stelvane::nowMs();
    // A message without a ts is dated now. A ts that is not a number throws before the record is
    // added to the list.
    if (const auto t = m.find("ts"); t != m.end() && !t->is_null()) {
        if (!t->is_number())
            throw stelvane::UserError(QStringLiteral("a message's ts is not a number"));
        ts = intOf(m, "ts");
    }
    Json &list = _kept.messages[std8(chat)];
    // Must be worked out before the push, while back() is still the previous newest record. With
    // 100 and 200 kept, 200 or 250 is in order, but 150 is not.
    const bool inOrder = list.empty() || ts >= intOf(list.back(), "ts");
    // Readers and lookups need an id, so one is made from the time: ts 1700 gives "in-1700".
    if (id.isEmpty())
        id = QStringLiteral("in-%1").arg(ts);
    Json record{{"id", std8(id)},
                {"ts", ts},
                {"from", std8(from)},
                {"mine", mine},
                {"text", std8(textOf(m, "text"))},
                {"media", m.contains("media") && m["media"].is_array() ? m["media"] : Json::array()},
                {"state", mine ? "sent" : "received"}};
    if (m.contains("quote") && m["quote"].is_object())
        record["quote"] = m["quote"];
    if (m.contains("reactions") && m["reactions"].is_object())
        record["reactions"] = m["reactions"];
    list.push_back(std::move(record));
    // Keeps the set in step with the list, which lets the next idsOf() call reuse it instead of
    // rebuilding.
    ids.insert(id);
    // Sorting is skipped for the usual case of a newest message. The stable sort keeps messages
    // with equal ts in order of arrival.
    if (!inOrder)
        std::stable_sort(list.begin(), list.end(),
                         [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
    Json &entry = _kept.chats[std8(chat)];
    if (!entry.is_object())
        entry = chatEntry();
    // The time only moves forward, so an old message from history does not push the chat down the
    // list.
    if (intOf(entry, "last") < ts)
        entry["last"] = ts;
    return true;
}

// Merges a batch of past messages for one chat. Repeats are dropped by take(), so the same history
// can arrive more than once.
void WhatsApp::history(const Json &h) {
    const QString chat = textOf(h, "chat");
    if (isTrue(h, "group"))
        _kept.addGroup(chat);
    if (const QString name = textOf(h, "name").trimmed(); !name.isEmpty() && !_kept.names.contains(std8(chat)))
        _kept.names[std8(chat)] = std8(name);
    // Must be read before the loop, because take() creates the chat entry and the chat would no
    // longer look new.
    const bool isNew = !_kept.chats.contains(std8(chat));
    if (const auto messages = h.find("messages"); messages != h.end() && !messages->is_null()) {
        if (!messages->is_array())
            return;
        for (const Json &m : *messages)
            if (m.is_object())
                take(m);
    }
    Json &entry = _kept.chats[std8(chat)];
    if (!entry.is_object())
        entry = chatEntry();
    // The unread count given by history is used only for a chat first seen here. A chat already
    // kept holds its own count, which live messages have been raising.
    if (isNew)
        entry["unread"] = intOf(h, "unread");
    if (const qint64 last = intOf(h, "last"); intOf(entry, "last") < last)
        entry["last"] = last;
    // Reached without a time when, for example, the history has neither messages nor a last value;
    // 0 places the chat at the bottom.
    if (!entry.contains("last"))
        entry["last"] = 0;
    save();
    notifyListeners();
}

// Reactions are stored as one emoji per sender, so a second reaction from the same person replaces
// the first. A removal flag or an empty emoji erases the sender's entry. Returns false only if the
// target message is not kept.
bool WhatsApp::reaction(const Json &r) {
    Json *record = find(textOf(r, "chat"), textOf(r, "target_id"));
    if (!record)
        return false;
    const std::string from = std8(textOf(r, "from"));
    Json reactions = record->contains("reactions") && (*record)["reactions"].is_object() ? (*record)["reactions"]
                                                                                        : Json::object();
    const QString emoji = textOf(r, "emoji");
    if (!isTrue(r, "remove") && !emoji.isEmpty())
        reactions[from] = std8(emoji);
    else
        reactions.erase(from);
    (*record)["reactions"] = std::move(reactions);
    return true;
}

std::optional<QString> WhatsApp::numberKept(const QString &jid) const { return _kept.numberOf(jid); }

// Finds the best title available. Groups stop at the fixed text because the number lookups further
// down make sense only for a person; the number read from the jid is the last resort before the
// placeholder.
QString WhatsApp::titleOf(const QString &chatId, bool group) const {
    if (const QString name = nameOf(chatId).value_or(QString()).trimmed(); !name.isEmpty())
        return name;
    if (group)
        return QStringLiteral("WhatsApp group");
    if (const auto n = numberKept(chatId))
        return *n;
    if (const auto n = contactNumber(chatId))
        return *n;
    if (const auto n = whatsAppNumberOf(chatId))
        return *n;
    return QStringLiteral("WhatsApp contact");
}

// One line of preview for the chat list: the text if there is any, otherwise a word for the first
// attachment. A record with neither gives an empty string.
QString WhatsApp::snippet(const Json &record) const {
    if (const QString text = textOf(record, "text").trimmed(); !text.isEmpty())
        return text;
    const auto media = record.find("media");
    if (media == record.end() || !media->is_array() || media->empty())
        return {};
    const QString mime = textOf(media->front(), "mime");
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("Photo");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("Video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("Voice message");
    return QStringLiteral("File");
}

// Follows the same order of sources as titleOf(), but says "You" for the own jid and returns
// nullopt instead of a placeholder when nothing is known.
std::optional<QString> WhatsApp::quoteName(const QString &jid) const {
    if (jid.isEmpty())
        return std::nullopt;
    if (_me && jid == *_me)
        return QStringLiteral("You");
    if (const auto n = nameOf(jid))
        return n;
    if (const auto n = numberKept(jid))
        return n;
    if (const auto n = contactNumber(jid))
        return n;
    return whatsAppNumberOf(jid);
}

QList<InboxChat> WhatsApp::chats() const {
    QList<InboxChat> out;
    out.reserve(qsizetype(_kept.chats.size()));
    for (auto it = _kept.chats.begin(); it != _kept.chats.end(); ++it) {
        InboxChat c;
        c.network = id();
        c.id = stelvane::toQString(it.key());
        c.group = _kept.isGroup(c.id);
        const Json *last = nullptr;
        // The array is sorted by ts, so its last element is the newest message. A chat without
        // messages still gets a row, with an empty preview.
        if (const auto msgs = _kept.messages.find(it.key()); msgs != _kept.messages.end() && msgs->is_array() && !msgs->empty())
            last = &msgs->back();
        c.title = titleOf(c.id, c.group);
        c.at = QDateTime::fromMSecsSinceEpoch(intOf(*it, "last"));
        c.last = last ? snippet(*last) : QString();
        c.unread = int(intOf(*it, "unread"));
        if (const auto face = _faces.constFind(c.id); face != _faces.cend())
            c.avatar = *face;
        c.mine = last && isTrue(*last, "mine");
        out.append(std::move(c));
    }
    // Newest chat first; chats with the same time keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(), [](const InboxChat &a, const InboxChat &b) { return a.at > b.at; });
    return out;
}

// Besides filling the item, this remembers the entry and its direction in _mediaById under the
// media id, so the attachment can be found again from the id alone.
InboxMedia WhatsApp::mediaOf(const Json &entry, bool mine) const {
    const Json pointer = entry.contains("pointer") ? entry["pointer"] : Json();
    const qint64 mediaId = helper_media::mediaIdOf(pointer);
    _mediaById.insert(mediaId, Media{entry, mine});
    InboxMedia item;
    const bool sticker = isTrue(entry, "sticker") || textOf(pointer, "kind") == QLatin1String("sticker");
    item.kind = InboxMedia::kindOf(textOf(entry, "mime"), sticker);
    item.id = mediaId;
    // The path is set only when a file is already recorded for this media id; otherwise it keeps
    // its default.
    if (const auto path = _files.constFind(mediaId); path != _files.cend())
        item.path = *path;
    if (entry.contains("name") && entry["name"].is_string())
        item.name = textOf(entry, "name");
    item.size = intOf(entry, "size");
    item.width = int(intOf(entry, "width"));
    item.height = int(intOf(entry, "height"));
    return item;
}

QList<InboxMessage> WhatsApp::messagesOf(const QString &chatId) const {
    QList<InboxMessage> out;
    const auto it = _kept.messages.find(std8(chatId));
    if (it == _kept.messages.end() || !it->is_array())
        return out;
    out.reserve(qsizetype(it->size()));
    for (const Json &e : *it) {
        if (!e.is_object())
            continue;
        InboxMessage m;
        m.id = textOf(e, "id");
        m.text = textOf(e, "text");
        m.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "ts"));
        m.mine = isTrue(e, "mine");
        // Own messages are credited to the current _me rather than the stored "from", and sender
        // is left at its default.
        if (m.mine) {
            m.from = _me.value_or(QString());
        } else {
            m.from = textOf(e, "from");
            // Shows the kept name, otherwise the number contained in the jid, otherwise nothing.
            m.sender = nameOf(m.from).value_or(whatsAppNumberOf(m.from).value_or(QString()));
        }
        const QString state = textOf(e, "state");
        // Only "sending" and "failed" are passed on. Stored values such as "delivered", "read" and
        // "received" all come out as "sent".
        m.state = state == QLatin1String("sending") || state == QLatin1String("failed") ? state : QStringLiteral("sent");
        if (const auto media = e.find("media"); media != e.end() && media->is_array())
            for (const Json &one : *media)
                if (one.is_object())
                    m.media.append(mediaOf(one, m.mine));
        // Uses the reaction reader shared with Signal; _me is passed so that one's own reactions
        // can be told apart.
        m.reactions = signalReactions(e.contains("reactions") ? e["reactions"] : Json(), _me);
        if (const auto quote = e.find("quote"); quote != e.end() && quote->is_object()) {
            if (quote->contains("id") && !(*quote)["id"].is_null())
                m.replyTo = textOf(*quote, "id");
            if (quote->contains("text") && (*quote)["text"].is_string())
                m.quoteText = textOf(*quote, "text");
            m.quoteFrom = quoteName(textOf(*quote, "author"));
        }
        out.append(std::move(m));
    }
    return out;
}

std::optional<QString> WhatsApp::faceOf(const QString &personId) const {
    const auto it = _faces.constFind(personId);
    return it == _faces.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Finishes at once without asking for anything. The co_return is what makes this body a coroutine,
// so callers can await it like any other load.
QCoro::Task<void> WhatsApp::load(QString chatId, bool older) {
    // Older messages come only as "history" events.
    Q_UNUSED(chatId);
    Q_UNUSED(older);
    co_return;
}


// The id sets can be rebuilt from the records by idsOf(), so clearing them loses no data.
void WhatsApp::forgetAccount() {
    // Names, numbers and groups stay.
    _idCache.clear();
}

} // namespace quorvel
