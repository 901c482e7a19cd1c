// What the user does in an account helper's chats: texts with their local
// echo, replies, files, edits, deletes, reactions, typing, downloads and
// finding people. Each is one request to the helper and a change here.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using network_json::detachedTask;
using network_json::fetchAhead;
using network_json::intOf;
using network_json::isTrue;
using network_json::sortByTs;
using network_json::std8;
using network_json::textOf;

// A plain text is a reply with no quote: everything goes through sendText, which reply and
// replyInThread share.
QCoro::Task<void> AccountHelper::send(QString chatId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::nullopt);
    co_await std::move(sending);
}

// The text shows at once as a "sending" echo under a local id, then the helper is asked, then
// settleEcho turns the echo into the sent message or markEcho marks it failed. Blank text or a
// helper that isn't ready ends it silently, with no echo. A failed request is kept in _error and
// not thrown on, so callers see a normal end.
QCoro::Task<void> AccountHelper::sendText(QString chatId, QString text, std::optional<Json> quote) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    // The helper can be destroyed while a request is awaited. After each co_await this pointer is
    // tested before any member is touched.
    QPointer<AccountHelper> self(this);
    Json &list = _messages[std8(chatId)];
    if (!list.is_array())
        list = Json::array();
    // The number serves as both id and time. If local-1000 is already held, the second text
    // becomes local-1001 with ts 1001, so it also sorts after the first.
    qint64 now = stelvane::nowMs();
    // Two sends in one millisecond keep apart.
    while (heldMessage(chatId, QStringLiteral("local-%1").arg(now)))
        ++now;
    const QString localId = QStringLiteral("local-%1").arg(now);
    Json echo{{"id", std8(localId)}, {"ts", now},        {"from", std8(_me.value_or(QString()))}, {"mine", true},
              {"text", std8(text)},  {"media", Json::array()}, {"state", "sending"}};
    if (quote)
        echo["quote"] = *quote;
    // Asked here because the next line moves the echo away. A text inside a thread doesn't raise
    // the chat's "last".
    const bool threaded = inThread(echo);
    list.push_back(std::move(echo));
    Json &entry = _chats[std8(chatId)];
    if (!entry.is_object())
        entry = Json{{"unread", 0}, {"last", 0}};
    // "last" only moves forward here: with 5000 held, a text stamped 4000 leaves it alone.
    if (!threaded && now > intOf(entry, "last"))
        entry["last"] = now;
    // Listeners are told before the request starts, so the echo is seen while the answer is still
    // awaited.
    notifyListeners();
    Json args{{"to", std8(chatId)}, {"text", std8(text)}};
    if (quote)
        args["quote"] = *quote;
    try {
        auto asking = ask(QStringLiteral("send"), std::move(args));
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        settleEcho(chatId, localId, answer);
    } catch (const std::exception &e) {
        // The text stays in the chat, marked failed; the error says why.
        if (!self)
            co_return;
        markEcho(chatId, localId, QStringLiteral("failed"));
        _error = stelvane::errorText(e);
    }
    // Reached after success and failure alike, so a failed text is stored with its state too.
    save();
    notifyListeners();
}

// Joins the helper's answer to the echo. Either the echo takes over the id and time from the
// answer, or it is dropped because the real message is already in the list.
void AccountHelper::settleEcho(const QString &chatId, const QString &localId, const Json &answer) {
    _error.reset();
    Json *echo = heldMessage(chatId, localId);
    // The echo may have been deleted, or its state changed, while the request was out. Then the
    // answer has nothing left to settle.
    if (!echo || textOf(*echo, "state") != QLatin1String("sending"))
        return;
    const QString id = textOf(answer, "id");
    // Giving the echo this id would leave two entries for one message, so the echo goes and the
    // held one stays. The erase shifts the array, so the echo pointer must not be used after it.
    if (!id.isEmpty() && heldMessage(chatId, id)) {
        // The helper's event brought it first, under another text.
        Json &list = _messages[std8(chatId)];
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Json &m) { return textOf(m, "id") == localId; }),
                   list.end());
        return;
    }
    if (!id.isEmpty())
        (*echo)["id"] = std8(id);
    // Without a numeric "ts" in the answer the echo keeps its local time.
    if (const auto ts = answer.is_object() ? answer.find("ts") : answer.end(); answer.is_object() &&
                                                                                 ts != answer.end() && ts->is_number())
        (*echo)["ts"] = intOf(answer, "ts");
    (*echo)["state"] = "sent";
    // The new time can change the order. An echo stamped 1000 and answered with 1400 must move
    // behind a message from 1200. Sorting moves entries between slots, so the echo pointer is done
    // with by now.
    sortByTs(_messages[std8(chatId)]);
}

// Does nothing when the echo is gone, for instance deleted while the request was out.
void AccountHelper::markEcho(const QString &chatId, const QString &localId, const QString &state) {
    if (Json *echo = heldMessage(chatId, localId))
        (*echo)["state"] = std8(state);
}

// Builds the quote from the message held here, without asking the helper, and gives nothing when
// the message isn't held. The const_cast is there because heldMessage isn't const; the message is
// only read.
std::optional<Json> AccountHelper::quoteOf(const QString &chatId, const QString &target) const {
    const Json *held = const_cast<AccountHelper *>(this)->heldMessage(chatId, target);
    if (!held)
        return std::nullopt;
    // For the user's own messages the author is taken from _me and not from the stored "from".
    const bool mine = isTrue(*held, "mine");
    return Json{{"id", std8(target)},
                {"text", std8(textOf(*held, "text"))},
                {"author", std8(mine ? _me.value_or(QString()) : textOf(*held, "from"))},
                {"ts", intOf(*held, "ts")}};
}

// If the message isn't held there is no quote, and the text goes out as a plain one. The quote is
// looked up first because chatId is moved into sendText.
QCoro::Task<void> AccountHelper::reply(QString chatId, QString replyToId, QString text) {
    auto quote = quoteOf(chatId, replyToId);
    auto sending = sendText(std::move(chatId), std::move(text), std::move(quote));
    co_await std::move(sending);
}

QCoro::Task<void> AccountHelper::replyInThread(QString chatId, QString threadId, QString text) {
    auto quote = quoteOf(chatId, threadId);
    // Unlike reply, a thread whose first message isn't held still gets a quote with just its id,
    // so the text keeps naming its thread.
    if (!quote)
        quote = Json{{"id", std8(threadId)}};
    auto sending = sendText(std::move(chatId), std::move(text), std::move(quote));
    co_await std::move(sending);
}

// Files go one after another, each awaited before the next. There is no echo: an entry appears
// only once the helper has answered. A failure sets _error and is thrown on, so the files after it
// aren't sent, while those before it stay in the list.
QCoro::Task<void> AccountHelper::sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                           bool voice) {
    Q_UNUSED(voice);
    if (_state != InboxState::ready)
        co_return;
    QPointer<AccountHelper> self(this);
    const QString files = QDir(folder()).filePath(QStringLiteral("files"));
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QString mime = helper_media::mimeOfPath(path);
        // The caption goes with the last file only. Of three files, 0 and 1 carry an empty text
        // and 2 carries the caption.
        const QString text = i == paths.size() - 1 ? caption : QString();
        // Only the file's own name goes out, never the folders above it.
        const QString name = helper_media::bareName(path);
        Json answer;
        try {
            auto asking = ask(QStringLiteral("send_media"), Json{{"to", std8(chatId)}, {"path", std8(path)},
                                                                 {"mime", std8(mime)}, {"name", std8(name)},
                                                                 {"text", std8(text)}});
            answer = co_await std::move(asking);
        } catch (const std::exception &e) {
            if (self) {
                _error = stelvane::errorText(e);
                notifyListeners();
            }
            throw;
        }
        if (!self)
            co_return;
        // The helper's time is used if it gives one, otherwise the time of the answer's arrival.
        const qint64 ts = intOf(answer, "ts", stelvane::nowMs());
        QString id = textOf(answer, "id");
        // The index keeps files apart that share a time: local-1000-0 and local-1000-1.
        if (id.isEmpty())
            id = QStringLiteral("local-%1-%2").arg(ts).arg(i);
        // The message may already be in the list under this id. Then no second entry and no copy
        // is made.
        if (!heldMessage(chatId, id)) {
            const QString copy = helper_media::keepSent(files, path, ts, i, name);
            Json media{{"local", std8(copy)}, {"mime", std8(mime)}, {"name", std8(name)},
                       {"pointer", Json{{"local", std8(copy)}}}};
            if (sticker)
                media["sticker"] = true;
            // The media id is worked out from the pointer, and the copy is entered under it, so
            // fileOf finds the file at once with no download.
            _localFiles.insert(helper_media::mediaIdOf(media["pointer"]), copy);
            Json &list = _messages[std8(chatId)];
            if (!list.is_array())
                list = Json::array();
            list.push_back(Json{{"id", std8(id)},       {"ts", ts},
                                {"from", std8(_me.value_or(QString()))}, {"mine", true},
                                {"text", std8(text)},   {"media", Json::array({media})},
                                {"state", "sent"}});
            // A stable sort, so messages with the same time keep the order they were added in.
            std::stable_sort(list.begin(), list.end(),
                             [](const Json &a, const Json &b) { return intOf(a, "ts") < intOf(b, "ts"); });
        }
        Json &entry = _chats[std8(chatId)];
        if (!entry.is_object())
            entry = Json{{"unread", 0}, {"last", 0}};
        entry["last"] = ts;
        _error.reset();
    }
    save();
    notifyListeners();
}

// The held text changes only after the helper has accepted the edit. If the request throws, the
// error passes to the caller and the old text stays.
QCoro::Task<void> AccountHelper::editMessage(QString chatId, QString messageId, QString text) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("edit"),
                      Json{{"to", std8(chatId)}, {"target", std8(messageId)}, {"text", std8(text)}});
    co_await std::move(asking);
    if (!self)
        co_return;
    if (Json *held = heldMessage(chatId, messageId)) {
        (*held)["text"] = std8(text);
        (*held)["edited"] = true;
    }
    save();
    notifyListeners();
}

// The helper is given the message's id as the target of an edit. An id such as local-1000 was made
// up here, so a message still carrying one can't be edited.
bool AccountHelper::canEdit(const InboxMessage &message) const {
    return _service.workspaces && message.mine && !message.id.startsWith(QLatin1String("local-")) &&
           !message.id.startsWith(QLatin1String("in-"));
}

// Without forEveryone no request is made and the message goes from the local list only. With it
// the helper is asked first, and a failure leaves the message in place, sets _error and is thrown
// on.
QCoro::Task<void> AccountHelper::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    QPointer<AccountHelper> self(this);
    if (forEveryone) {
        try {
            auto asking = ask(QStringLiteral("delete"), Json{{"to", std8(chatId)}, {"target", std8(messageId)}});
            co_await std::move(asking);
        } catch (const std::exception &e) {
            if (self) {
                _error = stelvane::errorText(e);
                notifyListeners();
            }
            throw;
        }
        if (!self)
            co_return;
    }
    // Looked up with find, since indexing would create an entry for a chat that has no messages.
    if (const auto list = _messages.find(std8(chatId)); list != _messages.end() && list->is_array())
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const Json &m) { return textOf(m, "id") == messageId; }),
                    list->end());
    save();
    notifyListeners();
}

QCoro::Task<void> AccountHelper::deleteChat(QString chatId) {
    QPointer<AccountHelper> self(this);
    auto hiding = InboxNetwork::deleteChat(chatId);
    co_await std::move(hiding);
    if (!self)
        co_return;
    // The entry stays, hidden by the local list; its messages go.
    _messages.erase(std8(chatId));
    save();
}

QCoro::Task<void> AccountHelper::react(QString chatId, QString messageId, QString emoji, bool remove) {
    // Throws where sendText would return quietly, so the caller learns that the reaction wasn't
    // made.
    if (_state != InboxState::ready)
        throw stelvane::UserError(_service.name + QStringLiteral(" isn't connected"));
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("react"), Json{{"to", std8(chatId)},
                                                    {"target", std8(messageId)},
                                                    {"emoji", std8(emoji)},
                                                    {"remove", remove}});
    co_await std::move(asking);
    // The reaction is entered under the user's own id, and only once the helper has accepted it.
    if (self)
        reaction(chatId, messageId, _me.value_or(QString()), emoji, remove);
}

// Tells the helper at most once in 3000 ms, counted over all chats together. After a call at
// 10000, one at 12500 is dropped and one at 13000 goes out. A negative _lastTyping means none has
// been sent yet.
void AccountHelper::typing(const QString &chatId) {
    const qint64 now = stelvane::nowMs();
    if (_lastTyping >= 0 && now - _lastTyping < 3000)
        return;
    _lastTyping = now;
    // The lambda captures nothing and takes its values as parameters. Parameters are kept in the
    // coroutine's frame, while captures would die with the lambda object, which goes when typing
    // returns.
    auto telling = [](AccountHelper *self, Json args) -> QCoro::Task<void> {
        auto asking = self->ask(QStringLiteral("typing"), std::move(args));
        co_await std::move(asking);
    };
    detachedTask(telling(this, Json{{"to", std8(chatId)}}), _service.id + QStringLiteral(" typing"));
}

// Answers from the table of known files first; otherwise fetch does the work and enters what it
// finds in that table for the next call.
QCoro::Task<std::optional<QString>> AccountHelper::fileOf(qint64 mediaId) {
    if (const auto known = _localFiles.constFind(mediaId); known != _localFiles.constEnd()) {
        const QString path = *known; // a copy: co_return would move from the table
        co_return path;
    }
    // The fetch runs while this lives (the fetches are its own).
    auto fetching = _fetches.once(this, mediaId, [this, mediaId] { return fetch(mediaId); });
    co_return co_await std::move(fetching);
}

// Takes the same way as fileOf but hands nothing back. The gain is the entry in _localFiles, which
// a later fileOf call reads.
void AccountHelper::wantFile(qint64 mediaId) {
    fetchAhead([this, mediaId] { return fileOf(mediaId); }, _service.id + QStringLiteral(" file"));
}

// Tries a local copy, then a file from an earlier download, then a new download. Gives nothing for
// an unknown id, an entry with no usable pointer or a failed download.
QCoro::Task<std::optional<QString>> AccountHelper::fetch(qint64 mediaId) {
    const auto found = _media.constFind(mediaId);
    if (found == _media.constEnd())
        co_return std::nullopt;
    // A copy, since _media may change while the download is awaited. The pointer found below
    // points into this copy.
    const Json entry = *found;
    const QString files = QDir(folder()).filePath(QStringLiteral("files"));
    if (const QString local = textOf(entry, "local"); !local.isEmpty() && entry["local"].is_string()) {
        // A copy is served only from the helper's own files.
        const auto inside = helper_media::insideFiles(files, local);
        // A path that is turned down isn't entered in the table, and the result is empty without
        // trying a download.
        if (inside)
            _localFiles.insert(mediaId, *inside);
        co_return inside;
    }
    const auto pointer = entry.find("pointer");
    // A pointer with "local" names a file on this machine, as sendFiles makes them, so there is
    // nothing for the helper to download.
    if (pointer == entry.end() || !pointer->is_object() || pointer->contains("local"))
        co_return std::nullopt;
    // The name depends only on the media id and the type, so the same media gets the same path
    // each time: id 42 with the extension .jpg gives 42.jpg.
    const QString target =
        QDir(files).filePath(QString::number(mediaId) + helper_media::extensionFor(textOf(entry, "mime"),
                                                                                     textOf(entry, "name")));
    // Being there is enough to count as downloaded, which is why a failed download has to remove
    // its file.
    if (QFileInfo(target).isFile()) {
        _localFiles.insert(mediaId, target);
        co_return target;
    }
    QDir().mkpath(files);
    QPointer<AccountHelper> self(this);
    try {
        auto asking = ask(QStringLiteral("download"), Json{{"pointer", *pointer}, {"path", std8(target)}});
        co_await std::move(asking);
    } catch (const std::exception &e) {
        // A cut download must not pass for the file next time.
        QFile::remove(target);
        // The removal needs only the path and runs even if the helper is gone; recording the error
        // needs the helper.
        if (self)
            _error = stelvane::errorText(e);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    _localFiles.insert(mediaId, target);
    notifyListeners();
    co_return target;
}

std::optional<QString> AccountHelper::faceOf(const QString &personId) const {
    const auto it = _avatars.find(std8(personId));
    if (it == _avatars.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

// Joins two sources, the one-to-one chats and the people found by earlier searches, and lists each
// person once, sorted by name without regard to case.
QList<InboxContact> AccountHelper::people() const {
    if (_state != InboxState::ready)
        return {};
    const QSet<QString> hidden =
        localList(QStringLiteral("deleted")) + localList(QStringLiteral("blocked")) + heldIds();
    const QString me = _me.value_or(QString());
    QHash<QString, QString> direct; // person -> chat
    QStringList order;
    for (auto it = _chats.begin(); it != _chats.end(); ++it) {
        const QString chatId = stelvane::toQString(it.key());
        if (isTrue(*it, "group") || hidden.contains(chatId))
            continue;
        // A chat counts as one-to-one when it isn't a group and lists exactly one member.
        const auto members = it->find("members");
        if (members == it->end() || !members->is_array() || members->size() != 1)
            continue;
        const QString who = textOf((*members)[0], "id");
        // If a person has two such chats, the first one met is kept and later ones are passed
        // over.
        if (who.isEmpty() || who == me || direct.contains(who))
            continue;
        direct.insert(who, chatId);
        order.append(who);
    }
    QList<InboxContact> out;
    for (const QString &who : order) {
        const QString chatId = direct.value(who);
        const Json &entry = _chats[std8(chatId)];
        InboxContact c;
        c.network = _service.id;
        c.id = who;
        const auto n = nameOf(who);
        // A missing or empty name falls back to the chat's title.
        c.name = n && !n->isEmpty() ? *n : titleOf(chatId, entry);
        // _found holds the handle first and the name second. Someone never searched for yields an
        // empty pair, so no handle is set.
        if (const QString handle = _found.value(who).first; !handle.isEmpty())
            c.handle = QLatin1Char('@') + handle;
        c.avatar = faceOf(who);
        // The chat's own picture stands in only when the person has none.
        if (!c.avatar && entry.contains("avatar") && entry["avatar"].is_string())
            c.avatar = textOf(entry, "avatar");
        out.append(c);
    }
    for (auto it = _found.constBegin(); it != _found.constEnd(); ++it) {
        // People with a one-to-one chat were listed above, so they are left out here, as is the
        // user.
        if (direct.contains(it.key()) || it.key() == me)
            continue;
        InboxContact c;
        c.network = _service.id;
        c.id = it.key();
        c.name = it->second;
        if (!it->first.isEmpty())
            c.handle = QLatin1Char('@') + it->first;
        c.avatar = faceOf(it.key());
        out.append(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const InboxContact &a, const InboxContact &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// Looks only through people() and sends no request; searchPeople uses it for its result.
QList<InboxContact> AccountHelper::findPeople(const QString &query) const {
    const QString q = query.trimmed();
    if (q.isEmpty() || _state != InboxState::ready)
        return {};
    QList<InboxContact> out;
    for (const InboxContact &c : people())
        if (contactAnswers(c, q))
            out.append(c);
    return out;
}

// Where the service can search, the helper's results are first added to _found, and then
// findPeople picks from everyone known. A failed search is only logged, and the people already
// known are still returned.
QCoro::Task<QList<InboxContact>> AccountHelper::searchPeople(QString query) {
    const QString q = query.trimmed();
    if (q.isEmpty() || _state != InboxState::ready)
        co_return QList<InboxContact>();
    if (_service.peopleSearch) {
        QPointer<AccountHelper> self(this);
        Json answer;
        try {
            auto asking = ask(QStringLiteral("people"), Json{{"query", std8(q)}});
            answer = co_await std::move(asking);
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", QStringLiteral("people search: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return QList<InboxContact>();
        if (answer.is_array())
            for (const Json &one : answer) {
                const QString id = textOf(one, "id");
                const QString name = textOf(one, "name").trimmed();
                // A result without an id or a name can't be listed, so it is skipped and the rest
                // still count.
                if (!one.is_object() || id.isEmpty() || name.isEmpty())
                    continue;
                // A newer result replaces the handle and name from an earlier search, but a name
                // already in _names is kept.
                _found.insert(id, {textOf(one, "handle").trimmed(), name});
                if (!_names.contains(std8(id)))
                    _names[std8(id)] = std8(name);
            }
    }
    co_return findPeople(q);
}

} // namespace quorvel
