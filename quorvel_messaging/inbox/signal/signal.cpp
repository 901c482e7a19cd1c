/*
 * Keeps a Signal account's chats as JSON records, fed by a helper's events and answers, and builds
 * from them what the inbox shows. begin() asks for linking, but the outcome arrives through
 * event(); "linked" leads to signedIn(), which starts who() to fetch contacts and groups and then
 * missing names. Message, reaction, receipt and edit events change the records in _kept, followed
 * by save() and notifyListeners(). chats() and messagesOf() only read those records, the latter
 * through a per-message cache. Code resuming after a wait checks that the object still exists and,
 * where it matters, that no sign-out came between.
 */
#include "quorvel_messaging/inbox/signal/signal.h"

#include "quorvel_messaging/inbox/helper_launch.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"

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

// Replaces placeholder characters with "@name" and reports where each mention lies in the new
// text. "Hi ", one U+FFFC and "!" with a mention at 3, length 1, for Ann gives "Hi @Ann!" and a
// mention at 3, length 4. Without mentions the text comes back unchanged.
SignalShown signalMentions(const QString &text, const Json &mentions,
                           const std::function<std::optional<QString>(const QString &aci)> &nameOf) {
    SignalShown out;
    if (!mentions.is_array() || mentions.empty()) {
        out.text = text;
        return out;
    }
    struct Range {
        qint64 start;
        qint64 length;
        QString aci;
    };
    QList<Range> ranges;
    for (const Json &m : mentions) {
        if (!m.is_object())
            continue;
        const auto start = m.find("start");
        const auto length = m.find("length");
        if (start == m.end() || length == m.end() || !start->is_number() || !length->is_number())
            continue;
        const Range r{intOf(m, "start"), intOf(m, "length"), textOf(m, "aci")};
        // A range must lie wholly inside the text, counted in QString's UTF-16 units. In a text of
        // 5, start 4 with length 1 passes and length 2 is dropped.
        if (r.start < 0 || r.length <= 0 || r.start + r.length > text.size() || r.aci.isEmpty())
            continue;
        ranges.append(r);
    }
    // The loop below copies the text from left to right, so the ranges must come in order of
    // start.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    qint64 p = 0;
    for (const Range &r : ranges) {
        if (r.start < p)
            continue; // overlaps the one before
        out.text += text.mid(p, r.start - p);
        const QString own = text.mid(r.start, r.length);
        // Only a range made up wholly of U+FFFC is replaced by a name. Any other text under a
        // mention is kept as written and still marked.
        const bool placeholder = std::all_of(own.begin(), own.end(), [](QChar c) { return c == QChar(0xFFFC); });
        QString written = own;
        if (placeholder) {
            const QString name = nameOf ? nameOf(r.aci).value_or(QString()).trimmed() : QString();
            written = QLatin1Char('@') + (name.isEmpty() ? QStringLiteral("Someone") : name);
        }
        // Must come before the append, while out.text.size() is still the position where the
        // mention will begin. Placeholders at 0 and 2 with a space between, for Ann and Bo, give
        // "@Ann @Bo" with mentions at 0 (length 4) and 5 (length 3).
        out.mentions.append(InboxMention{int(out.text.size()), int(written.size()), r.aci, QString()});
        out.text += written;
        p = r.start + r.length;
    }
    out.text += text.mid(p);
    return out;
}

// The record maps each person to one emoji; this turns it round into one entry per emoji with a
// count. Two people with a thumbs up and one with a heart give counts of 2 and 1, in the order
// first met.
QList<InboxReaction> signalReactions(const Json &reactions, const std::optional<QString> &me) {
    QList<InboxReaction> out;
    if (!reactions.is_object())
        return out;
    for (auto it = reactions.begin(); it != reactions.end(); ++it) {
        const QString emoji = it->is_string() ? stelvane::toQString(it->get<std::string>())
                                              : QString::fromUtf8(stelvane::dumpJson(*it));
        const QString who = stelvane::toQString(it.key());
        // An empty key counts as the user's own reaction, as does one equal to the account id.
        const bool mine = who.isEmpty() || (me && who == *me);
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

// Limits in milliseconds by operation name: 190 seconds for media transfers and group updates, 75
// for sends and group queries among others, and 30 for the rest, such as "contacts", "who" and
// "link".
qint64 Signal::limitMs(const QString &op) {
    static const QSet<QString> slowest{QStringLiteral("download"), QStringLiteral("send_media"),
                                       QStringLiteral("group_update")};
    static const QSet<QString> slow{QStringLiteral("send"),   QStringLiteral("react"),
                                    QStringLiteral("delete"), QStringLiteral("read"),
                                    QStringLiteral("groups"), QStringLiteral("group_info")};
    if (slowest.contains(op))
        return 190000;
    if (slow.contains(op))
        return 75000;
    return 30000;
}

Signal::Signal(Deps deps, QObject *parent)
    : LinkedDeviceNetwork(std::move(deps), {QStringLiteral("Signal"), &Signal::limitMs, HelperLog::signalLine, "aci"},
                          parent) {}

Signal::~Signal() = default;

// Only starts the linking. The code to show and the final result come later as "qr", "linked" or
// "link_failed" events.
QCoro::Task<void> Signal::begin() {
    if (!_link)
        co_return;
    QPointer<Signal> self(this);
    _error.reset();
    _linkUrl.reset();
    _state = InboxState::signingIn;
    notifyListeners();
    // Remembered so that a late failure of the request cannot undo what events have already
    // reported. If "linked" arrives first and the request then fails, the count differs and the
    // ready state stands.
    const int linkEvents = _linkEvents;
    try {
        auto asking = ask(QStringLiteral("link"), Json{{"name", "Stelvane"}});
        co_await std::move(asking);
    } catch (const std::exception &e) {
        if (!self || linkEvents != _linkEvents)
            co_return;
        fail(e);
        _state = InboxState::signedOut;
        notifyListeners();
    }
}

// The shown account is the number, or the name when the number is missing, null or empty. The
// state turns ready before who() starts, since nameMentioned() asks for names only in that state.
void Signal::signedIn(const Json &status) {
    const auto number = status.find("number");
    if (number != status.end() && !number->is_null()) {
        const QString n = textOf(status, "number");
        _account = !n.isEmpty() ? n : textOf(status, "name");
    } else if (const auto name = status.find("name"); name != status.end() && !name->is_null()) {
        _account = textOf(status, "name");
    } else {
        _account.reset();
    }
    if (const auto aci = status.find("aci"); aci != status.end() && !aci->is_null())
        _me = textOf(status, "aci");
    else
        _me.reset();
    _linkUrl.reset();
    _state = InboxState::ready;
    _error.reset();
    notifyListeners();
    detachedTask(who(), QStringLiteral("signal who"));
}

// Contacts and groups are taken before nameChats(), so that single requests go out only for chats
// those two lists left without a name.
QCoro::Task<void> Signal::who() {
    QPointer<Signal> self(this);
    const int signOuts = _signOuts;
    // Set before asking, so a "connected" event during the requests does not start a second round.
    _lastWho = stelvane::nowMs();
    try {
        auto asking = ask(QStringLiteral("contacts"));
        Json contacts = co_await std::move(asking);
        // A changed sign-out count means the answer belongs to an account that has since left, so
        // it must not be filed under the next one.
        if (!self || signOuts != _signOuts)
            co_return;
        takeContacts(contacts.is_null() ? Json::array() : contacts);
        auto grouping = ask(QStringLiteral("groups"));
        Json groups = co_await std::move(grouping);
        if (!self || signOuts != _signOuts)
            co_return;
        if (groups.is_array())
            for (const Json &g : groups) {
                if (!g.is_object())
                    break;
                takeGroup(g);
            }
        notifyListeners();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        stelvane::devLog(u"inbox", QStringLiteral("signal contacts: ") + stelvane::errorText(e));
    }
    // Also reached after a failed request: missing names are then still asked for one by one.
    if (!self || signOuts != _signOuts)
        co_return;
    auto naming = nameChats();
    co_await std::move(naming);
}

// Only filled values are taken over, so a partial record, say one with an avatar but no name, does
// not wipe a name or number learned earlier.
void Signal::takeName(const Json &person) {
    if (!person.is_object() || !person.contains("aci") || person["aci"].is_null())
        return;
    const QString aci = textOf(person, "aci");
    if (const QString name = textOf(person, "name").trimmed(); !name.isEmpty())
        _kept.names[std8(aci)] = std8(name);
    if (const auto avatar = person.find("avatar"); avatar != person.end() && avatar->is_string())
        _faces.insert(aci, stelvane::toQString(avatar->get<std::string>()));
    if (const QString number = textOf(person, "number").trimmed(); !number.isEmpty())
        _kept.numbers[std8(aci)] = std8(number);
}

void Signal::takeGroup(const Json &group) {
    if (!group.is_object() || !group.contains("id") || group["id"].is_null())
        return;
    const QString id = textOf(group, "id");
    _kept.addGroup(id);
    if (const QString title = textOf(group, "title").trimmed(); !title.isEmpty())
        _kept.names[std8(id)] = std8(title);
    else if (!_kept.names.contains(std8(id)))
        _kept.names[std8(id)] = "Signal group";
    if (const auto avatar = group.find("avatar"); avatar != group.end() && avatar->is_string())
        _faces.insert(id, stelvane::toQString(avatar->get<std::string>()));
}

void Signal::takeContacts(const Json &list) {
    if (!list.is_array())
        return;
    for (const Json &person : list) {
        if (!person.is_object())
            return;
        if (!person.contains("aci") || !person["aci"].is_string())
            continue;
        takeName(person);
        const QString number = textOf(person, "number").trimmed();
        // A contact without a number is stored as null, so it stays known as a contact.
        _contacts[std8(textOf(person, "aci"))] = number.isEmpty() ? Json() : Json(std8(number));
    }
}

QCoro::Task<void> Signal::nameChats() {
    QPointer<Signal> self(this);
    // The ids are copied first because events arriving during the waits below can add chats and
    // invalidate an iterator over _kept.chats.
    QStringList ids;
    for (auto it = _kept.chats.begin(); it != _kept.chats.end(); ++it)
        ids.append(stelvane::toQString(it.key()));
    for (const QString &id : ids) {
        if (!self)
            co_return;
        if (_kept.isGroup(id) || nameOf(id).value_or(QString()).trimmed().size() > 0)
            continue;
        if (_askedNames.contains(id))
            continue;
        // Marked before the request goes out, so another nameChats() or nameMentioned() running
        // meanwhile does not ask for the same person again.
        _askedNames.insert(id);
        auto asking = askName(id);
        co_await std::move(asking);
    }
}

// The id is taken by value because the coroutine can outlive the caller's string, as it does when
// nameMentioned() starts it detached.
QCoro::Task<void> Signal::askName(QString aci) {
    QPointer<Signal> self(this);
    const int signOuts = _signOuts;
    try {
        auto asking = ask(QStringLiteral("who"), Json{{"aci", std8(aci)}});
        const Json answer = co_await std::move(asking);
        if (!self || signOuts != _signOuts || !answer.is_object())
            co_return;
        takeName(answer);
        notifyListeners();
        save();
    } catch (const std::exception &e) {
        if (self)
            stelvane::devLog(u"inbox", QStringLiteral("signal who: ") + stelvane::errorText(e));
    }
}

void Signal::event(const QString &ev, const Json &line) {
    // Counted before the event is handled, so a begin() still waiting for its answer can tell that
    // linking has moved on.
    if (ev == QLatin1String("qr") || ev == QLatin1String("linked") || ev == QLatin1String("link_failed") ||
        ev == QLatin1String("unlinked"))
        ++_linkEvents;
    if (ev == QLatin1String("qr")) {
        _linkUrl = textOf(line, "url");
        _state = InboxState::signingIn;
        notifyListeners();
    } else if (ev == QLatin1String("linked")) {
        signedIn(line);
    } else if (ev == QLatin1String("link_failed")) {
        _linkUrl.reset();
        const QString said = textOf(line, "error");
        _error = !said.isEmpty() ? said : QStringLiteral("Linking did not finish. Try again.");
        _state = InboxState::signedOut;
        notifyListeners();
    } else if (ev == QLatin1String("unlinked")) {
        _account.reset();
        _error = QStringLiteral("Signal removed this device. Link it again to carry on.");
        _state = InboxState::signedOut;
        notifyListeners();
    } else if (ev == QLatin1String("contacts")) {
        takeContacts(line.contains("list") ? line["list"] : Json::array());
        notifyListeners();
    } else if (ev == QLatin1String("name")) {
        takeName(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("group")) {
        takeGroup(line);
        notifyListeners();
    } else if (ev == QLatin1String("connected")) {
        // Reconnecting fetches contacts and groups again at most about once a minute: 45 seconds
        // after the last round nothing happens, after 61 seconds who() runs.
        if (!_lastWho || stelvane::nowMs() - *_lastWho > 60000)
            detachedTask(who(), QStringLiteral("signal who"));
    } else if (ev == QLatin1String("message")) {
        // False means the message was already held, so a repeat costs neither a save nor a redraw.
        if (message(line)) {
            save();
            notifyListeners();
        }
    } else if (ev == QLatin1String("reaction")) {
        if (reaction(line)) {
            save();
            notifyListeners();
        }
    } else if (ev == QLatin1String("receipt")) {
        receipt(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("deleted")) {
        // Compared as text, the same form in which shown() uses the time stamp as a message id.
        // The whole record is removed, with its reactions and versions.
        const QString target = textOf(line, "target_ts");
        if (auto list = _kept.messages.find(std8(textOf(line, "chat"))); list != _kept.messages.end() && list->is_array())
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const Json &m) { return textOf(m, "ts") == target; }),
                        list->end());
        save();
        notifyListeners();
    } else if (ev == QLatin1String("edited")) {
        if (edited(line)) {
            save();
            notifyListeners();
        }
    }
}

// Files one message, sent or received, and returns false if it was already there. The list of a
// chat stays sorted by ts, which the duplicate search here and the last-message lookup in chats()
// rely on.
bool Signal::message(const Json &m) {
    const QString chat = textOf(m, "chat");
    const bool isGroup = isTrue(m, "group");
    if (isGroup)
        _kept.addGroup(chat);
    const QString from = textOf(m, "from");
    const QString name = textOf(m, "name").trimmed();
    const bool mine = isTrue(m, "mine");
    if (!name.isEmpty()) {
        // In a one-to-one chat the chat id is the other person's, so the name goes there, but not
        // for the user's own message, which would put the user's name on the other's chat. In a
        // group the name belongs to the sender.
        if (!isGroup && !mine)
            _kept.names[std8(chat)] = std8(name);
        else if (isGroup)
            _kept.names[std8(from)] = std8(name);
    }
    qint64 ts = stelvane::nowMs();
    if (const auto t = m.find("ts"); t != m.end() && !t->is_null()) {
        // A missing or null ts falls back to the current time. One of another type fails the
        // event, since the list could not be ordered by it.
        if (!t->is_number())
            throw stelvane::UserError(QStringLiteral("a message's ts is not a number"));
        ts = intOf(m, "ts");
    }
    Json &list = _kept.messages[std8(chat)];
    if (!list.is_array())
        list = Json::array();
    // Searched from the newest end and stopped at the first older record. With 100, 200, 300 held,
    // a new 200 passes 300 and meets 200: the same sender means a repeat, another sender lets the
    // search go on to 100 and stop.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const qint64 at = intOf(*it, "ts");
        if (at < ts)
            break;
        if (at == ts && textOf(*it, "from") == from)
            return false; // told twice
    }
    // Has to be worked out before the append, while back() is still the previous newest record.
    // With 300 last, a late 200 gives false and leads to the sort below.
    const bool inOrder = list.empty() || ts >= intOf(list.back(), "ts");
    Json record = Json::object();
    record["ts"] = ts;
    record["from"] = std8(from);
    record["mine"] = mine;
    record["text"] = std8(textOf(m, "text"));
    record["media"] = m.contains("media") && m["media"].is_array() ? m["media"] : Json::array();
    // A message of the user's own starts as "sent"; receipt() later raises it to "delivered" or
    // "read".
    record["state"] = mine ? "sent" : "received";
    if (m.contains("quote") && m["quote"].is_object())
        record["quote"] = m["quote"];
    if (m.contains("mentions") && m["mentions"].is_array() && !m["mentions"].empty())
        record["mentions"] = m["mentions"];
    list.push_back(std::move(record));
    if (m.contains("mentions"))
        nameMentioned(m["mentions"]);
    if (!inOrder) {
        Json &sorting = _kept.messages[std8(chat)];
        // Stable, so messages with the same time stamp keep the order in which they arrived.
        std::stable_sort(sorting.begin(), sorting.end(),
                         [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
    }
    // Must be read before the next line, which creates the entry if it is missing.
    const bool known = _kept.chats.contains(std8(chat));
    Json &entry = _kept.chats[std8(chat)];
    if (!entry.is_object())
        entry = Json::object();
    // Only after the chat has its entry, because nameChats() takes its ids from _kept.chats.
    if (!known && !_kept.isGroup(chat) && !nameOf(chat))
        detachedTask(nameChats(), QStringLiteral("signal names"));
    entry["last"] = ts;
    if (!mine)
        entry["unread"] = intOf(entry, "unread") + 1;
    return true;
}

// Reactions are keyed by sender, so each person has one per message and a new emoji replaces the
// old. Returns false when the chat or the message is not held.
bool Signal::reaction(const Json &r) {
    const auto list = _kept.messages.find(std8(textOf(r, "chat")));
    const auto target = r.find("target_ts");
    if (list == _kept.messages.end() || !list->is_array() || target == r.end() || !target->is_number())
        return false;
    const qint64 ts = intOf(r, "target_ts");
    for (Json &m : *list) {
        // The default of -1 keeps a record without a ts from matching a real time stamp.
        if (intOf(m, "ts", -1) != ts)
            continue;
        const std::string from = std8(textOf(r, "from"));
        Json reactions = m.contains("reactions") && m["reactions"].is_object() ? m["reactions"] : Json::object();
        const std::string emoji = std8(textOf(r, "emoji"));
        if (isTrue(r, "remove")) {
            // A removal counts only if it names the emoji now held. If someone has changed from a
            // thumbs up to a heart, a late removal of the thumbs up leaves the heart.
            if (reactions.contains(from) && reactions[from].is_string() && reactions[from].get<std::string>() == emoji)
                reactions.erase(from);
        } else {
            reactions[from] = emoji;
        }
        m["reactions"] = std::move(reactions);
        return true;
    }
    return false;
}

// Looks through all chats, because the message is matched by time stamp alone. Any kind other than
// "read" is taken as delivery.
void Signal::receipt(const Json &r) {
    const bool read = textOf(r, "kind") == QLatin1String("read");
    QSet<QString> stamps;
    if (const auto ts = r.find("ts"); ts != r.end() && ts->is_array())
        for (const Json &one : *ts)
            stamps.insert(one.is_string() ? stelvane::toQString(one.get<std::string>())
                                          : QString::fromUtf8(stelvane::dumpJson(one)));
    if (stamps.isEmpty())
        return;
    for (auto list = _kept.messages.begin(); list != _kept.messages.end(); ++list) {
        if (!list->is_array())
            continue;
        for (Json &m : *list)
            if (isTrue(m, "mine") && stamps.contains(textOf(m, "ts")) && textOf(m, "state") != QLatin1String("read"))
                m["state"] = read ? "read" : "delivered";
    }
}

// Replaces the text of a held message and adds the previous one to its versions. Editing "a" to
// "b" and then "c" leaves the text "c" and the versions "a", "b". The ts stays, so the message
// keeps its id and place.
bool Signal::edited(const Json &e) {
    const auto list = _kept.messages.find(std8(textOf(e, "chat")));
    if (list == _kept.messages.end() || !list->is_array())
        return false;
    const QString target = textOf(e, "target_ts");
    for (Json &m : *list) {
        if (textOf(m, "ts") != target)
            continue;
        const QString newText = textOf(e, "text");
        const QString oldText = textOf(m, "text");
        const Json newMentions = e.contains("mentions") && !e["mentions"].is_null() ? e["mentions"] : Json::array();
        const Json oldMentions = m.contains("mentions") && !m["mentions"].is_null() ? m["mentions"] : Json::array();
        // An edit that changes neither text nor mentions is ignored, so one delivered twice does
        // not add a second version.
        if (newText == oldText && stelvane::dumpJson(newMentions) == stelvane::dumpJson(oldMentions))
            return false;
        Json versions = Json::array();
        if (const auto v = m.find("versions"); v != m.end() && v->is_array())
            for (const Json &one : *v)
                versions.push_back(one.is_string() ? one : Json(stelvane::dumpJson(one).toStdString()));
        // Versions are kept as plain strings without mentions, so the names are written into the
        // old text now, before its mentions are replaced below.
        const SignalShown before =
            signalMentions(oldText, oldMentions, [this](const QString &aci) { return mentionName(aci); });
        versions.push_back(std8(before.text));
        m["versions"] = std::move(versions);
        m["text"] = std8(newText);
        // Old mentions must not stay when the edit brings none: their positions were counted in
        // the old text.
        if (e.contains("mentions") && e["mentions"].is_array())
            m["mentions"] = e["mentions"];
        else
            m.erase("mentions");
        m["edited"] = true;
        if (e.contains("mentions"))
            nameMentioned(e["mentions"]);
        return true;
    }
    return false;
}

// Asks for the names of mentioned people who would otherwise show as "@Someone". People with any
// known name or number, and the user, are passed over.
void Signal::nameMentioned(const Json &mentions) {
    if (!mentions.is_array() || _state != InboxState::ready)
        return;
    for (const Json &m : mentions) {
        const QString aci = m.is_object() ? textOf(m, "aci") : QString();
        if (aci.isEmpty() || (_me && aci == *_me) || mentionName(aci))
            continue;
        if (_askedNames.contains(aci))
            continue;
        _askedNames.insert(aci);
        detachedTask(askName(aci), QStringLiteral("signal who"));
    }
}

std::optional<QString> Signal::numberOf(const QString &aci) const { return _kept.numberOf(aci); }

// Tries the name, then the kept number, then the contact list's number; for the user it is the
// name or "You". With none of these, signalMentions() writes "Someone".
std::optional<QString> Signal::mentionName(const QString &aci) const {
    if (!aci.isEmpty() && _me && aci == *_me)
        return nameOf(aci).value_or(QStringLiteral("You"));
    if (const QString name = nameOf(aci).value_or(QString()).trimmed(); !name.isEmpty())
        return name;
    if (const auto number = numberOf(aci))
        return number;
    return contactNumber(aci);
}

// Never empty: unlike mentionName() it ends in a fixed title. Groups skip the numbers, which
// belong to people.
QString Signal::titleOf(const QString &chatId, bool group) const {
    if (const QString name = nameOf(chatId).value_or(QString()).trimmed(); !name.isEmpty())
        return name;
    if (group)
        return QStringLiteral("Signal group");
    if (const auto number = numberOf(chatId))
        return *number;
    if (const auto number = contactNumber(chatId))
        return *number;
    return QStringLiteral("Signal contact");
}

// The preview line of a chat: the text with mentions written out, else a word for the first
// attachment by its mime type. "image/png" gives "Photo" and "application/pdf" gives "File"; with
// neither text nor media it is empty.
QString Signal::snippet(const Json &message) const {
    const QString text = signalMentions(textOf(message, "text"), message.contains("mentions") ? message["mentions"] : Json(),
                                        [this](const QString &aci) { return mentionName(aci); })
                             .text.trimmed();
    if (!text.isEmpty())
        return text;
    const auto media = message.find("media");
    if (media == message.end() || !media->is_array() || media->empty())
        return {};
    const QString mime = media->front().is_object() ? textOf(media->front(), "mime") : QString();
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("Photo");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("Video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("Voice message");
    return QStringLiteral("File");
}

// Built afresh on each call, with nothing cached. A chat without messages is still listed, with an
// empty preview.
QList<InboxChat> Signal::chats() const {
    QList<InboxChat> out;
    out.reserve(qsizetype(_kept.chats.size()));
    for (auto it = _kept.chats.begin(); it != _kept.chats.end(); ++it) {
        InboxChat c;
        c.network = id();
        c.id = stelvane::toQString(it.key());
        const bool group = _kept.isGroup(c.id);
        const Json *last = nullptr;
        // The last record is the newest, since message() keeps the list sorted by ts.
        if (const auto msgs = _kept.messages.find(it.key()); msgs != _kept.messages.end() && msgs->is_array() && !msgs->empty())
            last = &msgs->back();
        c.title = titleOf(c.id, group);
        // An entry that is not an object gets time 0, which puts it at the bottom of the
        // newest-first order.
        c.at = QDateTime::fromMSecsSinceEpoch(it->is_object() ? intOf(*it, "last") : 0);
        c.last = last ? snippet(*last) : QString();
        c.unread = it->is_object() ? int(intOf(*it, "unread")) : 0;
        c.group = group;
        if (const auto face = _faces.constFind(c.id); face != _faces.cend())
            c.avatar = *face;
        c.mine = last && isTrue(*last, "mine");
        out.append(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const InboxChat &a, const InboxChat &b) { return a.at > b.at; });
    return out;
}

InboxMedia Signal::mediaOf(const Json &media, bool mine) const {
    const qint64 mediaId = helper_media::mediaIdOf(media.contains("pointer") ? media["pointer"] : Json());
    // Making a message also registers its media here under the id handed to the screen, so whoever
    // empties this table must clear _shown too, or kept messages would hold ids no longer in it.
    _mediaById.insert(mediaId, Media{media, mine});
    InboxMedia item;
    item.kind = InboxMedia::kindOf(textOf(media, "mime"), isTrue(media, "sticker"));
    item.id = mediaId;
    // The path is set only once the file is at hand, which is why messagesOf() counts _files among
    // the things that make messages anew.
    if (const auto path = _files.constFind(mediaId); path != _files.cend())
        item.path = *path;
    if (media.contains("name") && !media["name"].is_null())
        item.name = textOf(media, "name");
    item.size = intOf(media, "size");
    item.width = int(intOf(media, "width"));
    item.height = int(intOf(media, "height"));
    return item;
}

// Here the user is always "You", whereas mentionName() prefers the user's own name. None means no
// author or nothing known about them.
std::optional<QString> Signal::quoteName(const QString &author) const {
    if (author.isEmpty())
        return std::nullopt;
    if (_me && author == *_me)
        return QStringLiteral("You");
    if (const auto name = nameOf(author))
        return name;
    if (const auto number = numberOf(author))
        return number;
    return contactNumber(author);
}

// Builds the screen's message from one record. Whatever it reads outside the record must also be
// in the context messagesOf() passes, or cached messages would keep old values.
InboxMessage Signal::shown(const Json &e) const {
    InboxMessage m;
    m.id = textOf(e, "ts");
    const SignalShown text = signalMentions(textOf(e, "text"), e.contains("mentions") ? e["mentions"] : Json(),
                                            [this](const QString &aci) { return mentionName(aci); });
    m.text = text.text;
    m.mentions = text.mentions;
    m.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "ts"));
    m.mine = isTrue(e, "mine");
    m.from = m.mine ? _me.value_or(QString()) : textOf(e, "from");
    if (!m.mine)
        m.sender = nameOf(m.from).value_or(QString());
    const QString state = textOf(e, "state");
    // Only "sending" and "failed" are passed on; "received", "delivered" and "read" all show as
    // "sent".
    m.state = state == QLatin1String("sending") || state == QLatin1String("failed") ? state : QStringLiteral("sent");
    if (const auto media = e.find("media"); media != e.end() && media->is_array())
        for (const Json &one : *media)
            if (one.is_object())
                m.media.append(mediaOf(one, m.mine));
    m.reactions = signalReactions(e.contains("reactions") ? e["reactions"] : Json(), _me);
    if (const auto quote = e.find("quote"); quote != e.end() && quote->is_object()) {
        // The quoted message's ts is also its id on the screen, so replyTo can be matched against
        // it. Absent or null fields leave the reply's own fields unset.
        if (quote->contains("ts") && !(*quote)["ts"].is_null())
            m.replyTo = textOf(*quote, "ts");
        if (quote->contains("text") && !(*quote)["text"].is_null())
            m.quoteText = textOf(*quote, "text");
        m.quoteFrom = quoteName(textOf(*quote, "author"));
    }
    m.edited = isTrue(e, "edited");
    if (const auto versions = e.find("versions"); versions != e.end() && versions->is_array())
        for (const Json &v : *versions)
            m.versions.append(v.is_string() ? stelvane::toQString(v.get<std::string>())
                                            : QString::fromUtf8(stelvane::dumpJson(v)));
    return m;
}

// A chat with no records passes null and gives an empty list. While revision() stands still, the
// cached list is returned without calling either function below.
QList<InboxMessage> Signal::messagesOf(const QString &chatId) const {
    const auto it = _kept.messages.find(std8(chatId));
    return _shown.of(
        chatId, it == _kept.messages.end() ? nullptr : &*it, revision(),
        [this] {
            // All that a shown message reads beside its record.
            QList<qint64> held = _files.keys();
            // QHash gives its keys in no fixed order. Unsorted, the same files could compare as
            // different and every message of the chat would be made again.
            std::sort(held.begin(), held.end());
            Json files = Json::array();
            for (const qint64 mediaId : held)
                files.push_back(Json::array({mediaId, std8(_files.value(mediaId))}));
            return Json::array({_kept.names, _kept.numbers, _contacts, _me ? Json(std8(*_me)) : Json(), files});
        },
        [this](const Json &record) { return shown(record); });
}

std::optional<QString> Signal::faceOf(const QString &personId) const {
    const auto it = _faces.constFind(personId);
    return it == _faces.cend() ? std::nullopt : *it;
}


// Clears what was learned for the account now leaving, so the next one starts without its faces,
// id or link.
void Signal::forgetAccount() {
    _shown.clear();
    // The account's people go with it: the next account must not see them.
    _kept.forgetPeople();
    _faces.clear();
    _me.reset();
    // Without this, people already asked about under the old account would not be asked about
    // again under the next.
    _askedNames.clear();
    _profiles.clear();
    // With no last time, the next "connected" event fetches contacts at once instead of waiting
    // out the minute.
    _lastWho.reset();
    _linkUrl.reset();
}

} // namespace quorvel
