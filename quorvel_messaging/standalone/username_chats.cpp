#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/bytes.h"

#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_files.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel {

using stelvane::Json;

namespace {

constexpr qint64 kSameMomentMs = 5000;

void log(const QString &line) { stelvane::devLog(u"chats", line); }

std::optional<qint64> numberOf(const Json &j) {
    if (j.is_number_integer())
        return j.get<qint64>();
    if (j.is_number_unsigned())
        return qint64(j.get<quint64>());
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    return std::nullopt;
}

QString textForm(const Json &j) {
    if (j.is_string())
        return stelvane::toQString(j.get<std::string>());
    return stelvane::toQString(j.dump());
}

std::optional<QString> optText(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    return textForm(*it);
}

// The body shown for a reply: the part after its quoted first line.
QString replyShown(const QString &text) {
    if (!text.startsWith(QLatin1String("> ")))
        return text;
    const int lf = text.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        return text;
    const QString quote = text.mid(2, lf - 2).trimmed();
    const QString body = text.mid(lf + 1).trimmed();
    return quote.isEmpty() || body.isEmpty() ? text : body;
}

std::optional<ChatRow> rowFrom(const Json &j) {
    if (!j.is_object())
        return std::nullopt;
    auto id = j.contains("i") ? numberOf(j["i"]) : std::nullopt;
    auto at = j.contains("t") ? numberOf(j["t"]) : std::nullopt;
    if (!id || !at)
        return std::nullopt;
    ChatRow r;
    r.id = *id;
    r.at = *at;
    r.body = j.contains("b") ? textForm(j["b"]) : QStringLiteral("null");
    r.state = j.contains("s") ? textForm(j["s"]) : QStringLiteral("null");
    r.outgoing = stelvane::jsonBool(j, "o");
    r.notice = optText(j, "n");
    r.mid = optText(j, "m");
    if (j.contains("k") && !j["k"].is_null()) {
        r.kept = numberOf(j["k"]);
        if (!r.kept)
            return std::nullopt;
    }
    // Parts came later: files written before have none, and a part that
    // can't be read is left out rather than the row.
    if (auto p = j.find("p"); p != j.end() && p->is_array())
        for (const Json &pj : *p) {
            const auto id = pj.is_object() && pj.contains("i") ? numberOf(pj["i"]) : std::nullopt;
            if (!id || !pj.contains("y") || !pj["y"].is_string())
                continue;
            ChatPart part;
            part.id = *id;
            part.type = textForm(pj["y"]);
            part.name = optText(pj, "n");
            const auto file = pj.contains("f") ? numberOf(pj["f"]) : std::nullopt;
            part.file = file && *file >= 0 && *file < 1024 ? int(*file) : 0;
            r.parts.append(part);
        }
    return r;
}

Json partsJson(const QList<ChatPart> &parts) {
    Json out = Json::array();
    for (const ChatPart &p : parts) {
        Json pj = {{"i", p.id}, {"y", stelvane::toStd(p.type)}};
        if (p.name)
            pj["n"] = stelvane::toStd(*p.name);
        pj["f"] = p.file;
        out.push_back(std::move(pj));
    }
    return out;
}

} // namespace

bool ChatRow::handed() const {
    return !notice && state != QLatin1String("failed") && state != QLatin1String("sending") && !body.isEmpty();
}

qint64 ChatThread::newest() const {
    if (rows.isEmpty())
        return made;
    qint64 best = rows.last().at;
    for (const ChatRow &r : rows)
        best = std::max(best, r.at);
    return best;
}

qint64 ChatThread::newestIn() const {
    qint64 best = 0;
    for (const ChatRow &r : rows)
        if (!r.outgoing)
            best = std::max(best, r.at);
    return best;
}

bool ChatThread::readTo(qint64 at) {
    if (readAt >= at)
        return false;
    readAt = at;
    if (unread && readAt >= newestIn())
        unread = false;
    return true;
}

qint64 ChatThread::lastAt() const { return rows.isEmpty() ? made : rows.last().at; }

UsernameChats::UsernameChats(Buddies buddies, SignedIn signedIn, NoteRead noteRead, Save save, Changed changed)
    : _buddies(std::move(buddies))
    , _signedIn(std::move(signedIn))
    , _noteRead(std::move(noteRead))
    , _save(std::move(save))
    , _changed(std::move(changed)) {}

qint64 UsernameChats::now() { return stelvane::Clock::instance().nowMs(); }

quint32 UsernameChats::hash30(const QString &text) {
    quint32 h = 2166136261u; // FNV-1a over the UTF-8 bytes
    for (char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h & ((1u << 30) - 1);
}

void UsernameChats::insertThread(ChatThread t) {
    const qint64 id = t.id;
    _threads.emplace(id, std::move(t));
    _order.push_back(id);
}

int UsernameChats::load(const Json &state) {
    _threads.clear();
    _order.clear();
    _lastKept = 0;
    _nextRow = 1;
    qint64 maxRow = 0;
    if (state.is_object() && state.contains("next") && !state["next"].is_null()) {
        if (auto next = numberOf(state["next"]))
            _nextRow = *next;
        else
            log(QStringLiteral("the next row id is not a number; taken from the rows"));
    }
    if (state.is_object() && state.contains("threads") && !state["threads"].is_null() &&
        !state["threads"].is_array())
        throw StoreError(QStringLiteral("The chats could not be read."));
    const Json empty = Json::array();
    const Json &threads = state.is_object() && state.contains("threads") && state["threads"].is_array()
                              ? state["threads"]
                              : empty;
    int skippedThreads = 0, skippedRows = 0;
    for (const Json &tj : threads) {
        if (!tj.is_object() || !tj.contains("id") || !numberOf(tj["id"])) {
            ++skippedThreads;
            continue;
        }
        ChatThread t;
        t.id = *numberOf(tj["id"]);
        if (_threads.count(t.id)) {
            ++skippedThreads;
            continue;
        }
        t.address = tj.contains("a") ? textForm(tj["a"]) : QStringLiteral("null");
        t.made = tj.contains("m") && numberOf(tj["m"]) ? *numberOf(tj["m"]) : now();
        t.unread = stelvane::jsonBool(tj, "u");
        t.readAt = tj.contains("ra") && numberOf(tj["ra"]) ? *numberOf(tj["ra"]) : 0;
        t.archived = stelvane::jsonBool(tj, "ar");
        t.pinned = stelvane::jsonBool(tj, "p");
        t.muted = stelvane::jsonBool(tj, "mu");
        t.draft = optText(tj, "d");
        if (tj.contains("rows") && tj["rows"].is_array()) {
            for (const Json &rj : tj["rows"]) {
                auto row = rowFrom(rj);
                if (!row) {
                    ++skippedRows;
                    continue;
                }
                maxRow = std::max(maxRow, row->id);
                for (const ChatPart &part : row->parts)
                    maxRow = std::max(maxRow, part.id);
                if (row->kept)
                    _lastKept = std::max(_lastKept, *row->kept);
                t.rows.append(*row);
            }
        }
        if (!t.unread && t.readAt == 0)
            t.readAt = t.newest();
        insertThread(std::move(t));
    }
    if (skippedThreads || skippedRows)
        log(QStringLiteral("skipped %1 unreadable chats and %2 unreadable messages").arg(skippedThreads).arg(skippedRows));
    // Row ids are never reused, whatever the file says.
    _nextRow = std::max(_nextRow, maxRow + 1);
    return skippedThreads + skippedRows;
}

Json UsernameChats::toJson() const {
    Json threads = Json::array();
    for (qint64 id : _order) {
        const ChatThread &t = _threads.at(id);
        Json rows = Json::array();
        for (const ChatRow &r : t.rows) {
            Json row = {{"i", r.id}, {"b", stelvane::toStd(r.body)}, {"t", r.at}, {"o", r.outgoing},
                        {"s", stelvane::toStd(r.state)}};
            if (r.notice)
                row["n"] = stelvane::toStd(*r.notice);
            if (r.mid)
                row["m"] = stelvane::toStd(*r.mid);
            if (r.kept)
                row["k"] = *r.kept;
            if (!r.parts.isEmpty())
                row["p"] = partsJson(r.parts);
            rows.push_back(std::move(row));
        }
        Json tj = Json::object();
        tj["id"] = t.id;
        tj["a"] = stelvane::toStd(t.address);
        tj["m"] = t.made;
        tj["u"] = t.unread;
        tj["ra"] = t.readAt;
        tj["ar"] = t.archived;
        tj["p"] = t.pinned;
        tj["mu"] = t.muted;
        tj["d"] = t.draft ? Json(stelvane::toStd(*t.draft)) : Json(nullptr);
        tj["rows"] = std::move(rows);
        threads.push_back(std::move(tj));
    }
    Json out = Json::object();
    out["next"] = _nextRow;
    out["threads"] = std::move(threads);
    return out;
}

ChatThread *UsernameChats::thread(qint64 id) {
    auto it = _threads.find(id);
    return it == _threads.end() ? nullptr : &it->second;
}

ChatThread &UsernameChats::threadWith(const QString &address) {
    const QString lower = address.toLower();
    for (qint64 id : _order) {
        ChatThread &t = _threads.at(id);
        if (t.address.toLower() == lower)
            return t;
    }
    qint64 id = qint64(hash30(lower) | 1u);
    while (_threads.count(id))
        id += 2;
    ChatThread t;
    t.id = id;
    t.address = address;
    t.made = now();
    t.pinned = isNotes(address);
    insertThread(std::move(t));
    return _threads.at(id);
}

void UsernameChats::changed(qint64 thread) {
    if (_save)
        _save();
    if (_changed)
        _changed(thread);
}

bool UsernameChats::notesHere(const QString &address) const {
    return isNotes(address) && _signedIn && _signedIn();
}

QList<ChatThread *> UsernameChats::sorted(bool archived) {
    const bool signedIn = _signedIn && _signedIn();
    if (signedIn) {
        bool haveNotes = false;
        for (qint64 id : _order)
            haveNotes = haveNotes || isNotes(_threads.at(id).address);
        if (!haveNotes) {
            threadWith(QString::fromLatin1(kNotes)).pinned = true;
            if (_save)
                _save();
        }
    }
    QList<ChatThread *> out;
    for (qint64 id : _order) {
        ChatThread &t = _threads.at(id);
        if (t.archived != archived)
            continue;
        if (t.rows.isEmpty() && !t.draft && !(signedIn && isNotes(t.address)))
            continue;
        out.append(&t);
    }
    std::stable_sort(out.begin(), out.end(), [](const ChatThread *a, const ChatThread *b) {
        return a->lastAt() > b->lastAt();
    });
    return out;
}

QVariantMap UsernameChats::conversation(const ChatThread &t) const {
    QVariantMap m;
    m.insert(QStringLiteral("id"), t.id);
    m.insert(QStringLiteral("date"), std::min(now(), t.lastAt()));
    m.insert(QStringLiteral("people"), QVariantList{person(t.address)});
    QString snippet;
    if (!t.rows.isEmpty()) {
        const ChatRow &last = t.rows.last();
        snippet = replyShown(last.body);
        if (last.outgoing && !isNotes(t.address))
            snippet = QStringLiteral("You: ") + snippet;
    }
    m.insert(QStringLiteral("snippet"), snippet);
    m.insert(QStringLiteral("unread"), t.unread);
    m.insert(QStringLiteral("error"), !t.rows.isEmpty() && t.rows.last().state == QLatin1String("failed"));
    m.insert(QStringLiteral("archived"), t.archived);
    m.insert(QStringLiteral("pinned"), t.pinned);
    m.insert(QStringLiteral("muted"), t.muted);
    m.insert(QStringLiteral("blocked"), false);
    m.insert(QStringLiteral("draft"), t.draft ? QVariant(*t.draft) : QVariant::fromValue(nullptr));
    m.insert(QStringLiteral("encrypted"), true);
    return m;
}

QVariantList UsernameChats::messages(qint64 threadId, qint64 limit) const {
    QVariantList out;
    auto it = _threads.find(threadId);
    if (it == _threads.end())
        return out;
    const ChatThread &t = it->second;
    qsizetype from = 0;
    if (limit > 0 && limit < t.rows.size())
        from = t.rows.size() - limit;
    for (qsizetype i = t.rows.size() - 1; i >= from; --i) {
        const ChatRow &r = t.rows[i];
        QVariantMap m;
        m.insert(QStringLiteral("id"), r.id);
        m.insert(QStringLiteral("kind"), QStringLiteral("sms"));
        m.insert(QStringLiteral("address"), t.address);
        // A text that is all voice messages and videos shows only them.
        m.insert(QStringLiteral("body"), r.parts.isEmpty() ? r.body : QString());
        m.insert(QStringLiteral("date"), r.at);
        m.insert(QStringLiteral("outgoing"), r.outgoing);
        m.insert(QStringLiteral("state"), r.state);
        m.insert(QStringLiteral("encrypted"), true);
        m.insert(QStringLiteral("via"), QStringLiteral("net"));
        if (r.notice)
            m.insert(QStringLiteral("notice"), *r.notice);
        if (!r.parts.isEmpty()) {
            QVariantList parts;
            for (const ChatPart &p : r.parts) {
                QVariantMap pm{{QStringLiteral("id"), p.id}, {QStringLiteral("type"), p.type}};
                if (p.name)
                    pm.insert(QStringLiteral("name"), *p.name);
                parts.append(pm);
            }
            m.insert(QStringLiteral("parts"), parts);
        }
        out.append(m);
    }
    return out;
}

QVariantMap UsernameChats::person(const QString &address) const {
    QVariantMap m;
    m.insert(QStringLiteral("address"), address);
    if (isNotes(address)) {
        m.insert(QStringLiteral("name"), QCoreApplication::translate("chats", "Notes"));
        return m;
    }
    auto buddy = buddyAt(address);
    m.insert(QStringLiteral("name"), buddy ? QVariant(buddy->shown()) : QVariant::fromValue(nullptr));
    // The face asks the friend list for the picture (kept apart from this list).
    if (buddy && !buddy->id.isEmpty())
        m.insert(QStringLiteral("photo"), QStringLiteral("friend:") + buddy->id);
    return m;
}

std::optional<FriendRecord> UsernameChats::buddyAt(const QString &address) const {
    if (!isUsername(address) || !_buddies)
        return std::nullopt;
    const QString name = address.mid(1).toLower();
    QList<FriendRecord> matching;
    for (const FriendRecord &b : _buddies())
        if (b.state == QLatin1String("yes") && b.username.toLower() == name)
            matching.append(b);
    const auto one = FriendRecord::onePerUsername(matching);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

QVariantList UsernameChats::search(const QString &query) const {
    QString q = query.toLower();
    q.remove(QLatin1Char('@'));
    QVariantList out;
    if (!_buddies)
        return out;
    for (const FriendRecord &b : _buddies()) {
        if (b.state != QLatin1String("yes"))
            continue;
        if (!q.isEmpty() && !b.username.toLower().contains(q) && !b.nickname.toLower().contains(q))
            continue;
        QVariantMap m;
        m.insert(QStringLiteral("name"), bareName(b.nickname.isEmpty() ? b.username : b.nickname));
        m.insert(QStringLiteral("address"), addressOf(b.username));
        out.append(m);
    }
    return out;
}

QCoro::Task<qint64> UsernameChats::send(QString address, QString text) {
    if (text.isEmpty())
        throw stelvane::UserError(QStringLiteral("Only words can be sent to a friend by username yet"));
    const qint64 id = threadWith(address).id;
    bool sent = false;
    if (_sender)
        sent = co_await _sender(address, text);
    if (!sent) {
        // The thread may have been deleted meanwhile; the row goes to the one
        // held before the wait, made again when needed.
        ChatThread *t = thread(id);
        if (!t)
            t = &threadWith(address);
        ChatRow row;
        row.id = _nextRow++;
        row.body = text;
        row.at = now();
        row.outgoing = true;
        row.state = QStringLiteral("failed");
        t->rows.append(row);
        changed(t->id);
        co_return t->id;
    }
    co_return id;
}

void UsernameChats::markRead(qint64 id) {
    ChatThread *t = thread(id);
    if (!t)
        return;
    const bool wasUnread = t->unread;
    const bool moved = t->readTo(t->newest());
    t->unread = false;
    if (wasUnread || moved) {
        changed(t->id);
        if (_noteRead)
            _noteRead(t->address, t->readAt);
    }
}

void UsernameChats::readThere(const QString &address, qint64 at) {
    const QString lower = address.toLower();
    for (qint64 id : _order) {
        ChatThread &t = _threads.at(id);
        if (t.address.toLower() != lower)
            continue;
        if (t.readTo(at))
            changed(t.id);
        return;
    }
}

void UsernameChats::archive(qint64 id, bool archived) {
    if (ChatThread *t = thread(id)) {
        t->archived = archived;
        changed(id);
    }
}

void UsernameChats::flag(const QString &name, qint64 id, bool on) {
    ChatThread *t = thread(id);
    if (!t)
        return;
    if (name == QLatin1String("pinned"))
        t->pinned = on;
    else if (name == QLatin1String("muted"))
        t->muted = on;
    changed(id);
}

std::optional<QString> UsernameChats::draft(qint64 id) const {
    auto it = _threads.find(id);
    return it == _threads.end() ? std::nullopt : it->second.draft;
}

void UsernameChats::setDraft(qint64 id, const QString &text) {
    ChatThread *t = thread(id);
    if (!t)
        return;
    t->draft = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (_save)
        _save();
}

void UsernameChats::remove(const QList<qint64> &ids) {
    bool any = false;
    for (qint64 id : ids) {
        if (_threads.erase(id)) {
            _order.erase(std::remove(_order.begin(), _order.end(), id), _order.end());
            any = true;
        }
    }
    if (any)
        changed(-1);
}

ChatThread *UsernameChats::threadOfRow(qint64 rowId, int *index) {
    for (qint64 id : _order) {
        ChatThread &t = _threads.at(id);
        for (int i = 0; i < t.rows.size(); ++i) {
            if (t.rows[i].id == rowId) {
                if (index)
                    *index = i;
                return &t;
            }
        }
    }
    return nullptr;
}

void UsernameChats::deleteRow(qint64 rowId) {
    ChatThread *t = threadOfRow(rowId);
    if (!t)
        return;
    t->rows.removeIf([rowId](const ChatRow &r) { return r.id == rowId; });
    changed(t->id);
}

bool UsernameChats::joinRelabelled() {
    QSet<QString> plain, relay;
    if (_buddies) {
        for (const FriendRecord &b : _buddies()) {
            const QString u = b.username.toLower();
            (u.contains(QLatin1Char('@')) ? relay : plain).insert(u);
        }
    }
    bool joined = false;
    const std::vector<qint64> snapshot = _order;
    for (qint64 id : snapshot) {
        auto it = _threads.find(id);
        if (it == _threads.end() || !isUsername(it->second.address))
            continue;
        const QString name = it->second.address.mid(1).toLower();
        const int at = name.indexOf(QLatin1Char('@'), 1);
        if (at < 1 || relay.contains(name) || !plain.contains(name.left(at)))
            continue;
        ChatThread &target = threadWith(addressOf(name.left(at)));
        if (target.id == id)
            continue;
        ChatThread &old = _threads.at(id);
        target.rows.append(old.rows);
        std::stable_sort(target.rows.begin(), target.rows.end(),
                         [](const ChatRow &a, const ChatRow &b) { return a.at < b.at; });
        target.unread = target.unread || old.unread;
        target.readAt = std::max(target.readAt, old.readAt);
        target.pinned = target.pinned || old.pinned;
        if (!target.draft)
            target.draft = old.draft;
        _threads.erase(id);
        _order.erase(std::remove(_order.begin(), _order.end(), id), _order.end());
        joined = true;
    }
    if (joined)
        changed(-1);
    return joined;
}

qint64 UsernameChats::keptNow() {
    qint64 t = now();
    if (t <= _lastKept)
        t = _lastKept + 1;
    _lastKept = t;
    return t;
}

ChatRow *UsernameChats::held(ChatThread &t, const QString &mid, const QString &body, qint64 at,
                             const std::optional<QString> &state) {
    for (ChatRow &r : t.rows)
        if (r.mid && *r.mid == mid)
            return &r;
    ChatRow *best = nullptr;
    for (ChatRow &r : t.rows) {
        if (r.mid || r.notice || !r.outgoing || r.body != body || std::llabs(r.at - at) > kSameMomentMs)
            continue;
        if (!best || std::llabs(r.at - at) < std::llabs(best->at - at))
            best = &r;
    }
    if (!best)
        return nullptr;
    const bool wasHanded = best->handed();
    best->mid = mid;
    if (best->state == QLatin1String("failed"))
        best->state = state.value_or(QStringLiteral("sending"));
    if (!wasHanded && best->handed())
        best->kept = keptNow();
    if (_save)
        _save();
    return best;
}

qint64 UsernameChats::textOut(const QString &address, const QString &body, std::optional<qint64> at,
                              std::optional<QString> mid, std::optional<QString> state) {
    ChatThread &t = threadWith(address);
    if (mid && mid->isEmpty())
        mid.reset();
    if (mid) {
        if (ChatRow *found = held(t, *mid, body, at.value_or(now()), state)) {
            const qint64 rowId = found->id;
            if (found->outgoing && t.readTo(found->at))
                changed(t.id);
            return rowId;
        }
    }
    ChatRow row;
    row.id = _nextRow++;
    row.body = body;
    row.at = at.value_or(now());
    row.outgoing = true;
    row.state = state.value_or(QStringLiteral("sending"));
    row.mid = mid;
    row.kept = keptNow();
    giveParts(row);
    if (at) {
        qsizetype pos = t.rows.size();
        for (qsizetype i = 0; i < t.rows.size(); ++i) {
            if (t.rows[i].at > row.at) {
                pos = i;
                break;
            }
        }
        t.rows.insert(pos, row);
    } else {
        t.rows.append(row);
    }
    t.draft.reset();
    t.readTo(row.at);
    changed(t.id);
    return row.id;
}

void UsernameChats::giveParts(ChatRow &row) {
    if (!_partsOf)
        return;
    row.parts = _partsOf(row.body);
    for (ChatPart &p : row.parts)
        p.id = _nextRow++;
}

std::optional<std::pair<ChatRow, ChatPart>> UsernameChats::partAt(qint64 partId) const {
    for (qint64 id : _order)
        for (const ChatRow &r : _threads.at(id).rows)
            for (const ChatPart &p : r.parts)
                if (p.id == partId)
                    return std::pair{r, p};
    return std::nullopt;
}

qint64 UsernameChats::textIn(const QString &address, const QString &body, qint64 at, const QString &mid) {
    ChatThread &t = threadWith(address);
    if (!mid.isEmpty())
        for (const ChatRow &r : t.rows)
            if (!r.outgoing && r.mid && *r.mid == mid)
                return r.id;
    // A sender's clock behind the read mark must not file the text as read.
    if (at <= t.readAt)
        at = t.readAt + 1;
    ChatRow row;
    row.id = _nextRow++;
    row.body = body;
    row.at = at;
    row.outgoing = false;
    row.state = QStringLiteral("received");
    if (!mid.isEmpty())
        row.mid = mid;
    row.kept = keptNow();
    giveParts(row);
    qsizetype pos = t.rows.size();
    for (qsizetype i = 0; i < t.rows.size(); ++i)
        if (t.rows[i].at > row.at) {
            pos = i;
            break;
        }
    t.rows.insert(pos, row);
    came(t, at);
    changed(t.id);
    return row.id;
}

void UsernameChats::textState(qint64 rowId, const QString &state) {
    int index = -1;
    ChatThread *t = threadOfRow(rowId, &index);
    if (!t)
        return;
    ChatRow &r = t->rows[index];
    const bool wasHanded = r.handed();
    if (state != QLatin1String("sent") || r.state == QLatin1String("sending"))
        r.state = state;
    if (!wasHanded && r.handed())
        r.kept = keptNow();
    changed(t->id);
}

void UsernameChats::dropRow(qint64 rowId) {
    int index = -1;
    ChatThread *t = threadOfRow(rowId, &index);
    if (t && t->rows[index].state == QLatin1String("sending"))
        deleteRow(rowId);
}

void UsernameChats::came(ChatThread &t, qint64 at) {
    if (at > t.readAt)
        t.archived = false;
    if (t.id == _openThread) {
        if (t.readTo(at) && _noteRead)
            _noteRead(t.address, t.readAt);
    } else if (at > t.readAt) {
        t.unread = true;
    }
}

void UsernameChats::callNote(const QString &address, const QString &body, qint64 at, bool out) {
    ChatThread &t = threadWith(address);
    if (!out && at <= t.readAt)
        at = t.readAt + 1;
    ChatRow row;
    row.id = _nextRow++;
    row.body = body;
    row.at = at;
    row.outgoing = out;
    row.state = out ? QStringLiteral("sent") : QStringLiteral("received");
    row.notice = QStringLiteral("call");
    t.rows.append(row);
    if (!out)
        came(t, at);
    changed(t.id);
}

QVariantList UsernameChats::states() const {
    QVariantList out;
    if (!_buddies)
        return out;
    QList<FriendRecord> yes;
    for (const FriendRecord &b : _buddies())
        if (b.state == QLatin1String("yes"))
            yes.append(b);
    for (const FriendRecord &b : FriendRecord::onePerUsername(yes)) {
        QVariantList others;
        for (const FriendRecord &o : yes)
            if (o.id != b.id && o.username.toLower() == b.username.toLower())
                others.append(o.id);
        const QString address = addressOf(b.username);
        QVariantMap m;
        m.insert(QStringLiteral("address"), address);
        m.insert(QStringLiteral("state"), QStringLiteral("on"));
        m.insert(QStringLiteral("friend"), QStringLiteral("yes"));
        m.insert(QStringLiteral("hasQuorvel"), true);
        m.insert(QStringLiteral("person"), person(address));
        m.insert(QStringLiteral("id"), b.id);
        m.insert(QStringLiteral("others"), others);
        out.append(m);
    }
    return out;
}

QVariantList UsernameChats::peersOf(const QList<FriendRecord> &buddies, const IdentityKeys &keys) {
    QVariantList out;
    for (const FriendRecord &b : buddies) {
        if (b.state != QLatin1String("yes") && b.state != QLatin1String("asked") && b.state != QLatin1String("invited"))
            continue;
        const auto decoded = stelvane::base64Strict(b.key.toLatin1());
        if (!decoded || decoded->size() != 33)
            continue;
        if (IdentityKeys::idOf(*decoded) != b.id)
            continue;
        auto conversation = keys.conversationKey(*decoded);
        if (!conversation)
            continue;
        QVariantMap m;
        m.insert(QStringLiteral("id"), b.id);
        m.insert(QStringLiteral("address"), b.state == QLatin1String("yes") ? addressOf(b.username) : QString());
        m.insert(QStringLiteral("key"), IdentityKeys::derive(*conversation, QStringLiteral("pair")));
        out.append(m);
    }
    return out;
}

} // namespace quorvel
