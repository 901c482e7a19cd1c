// What the user does to Telegram chats and messages: texts, replies and
// files, reactions, deleting, reading, pinning, archiving, and the files
// and pictures fetched for them.

#include "quorvel_messaging/inbox/telegram/telegram.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"

#include <QFileInfo>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

bool isError(const Json &answer) { return textOf(answer, "@type") == QLatin1String("error"); }

// Ids the inbox passes are this network's own decimal ids.
qint64 idFrom(const QString &text) {
    // Text such as "12a" or an empty string leaves this flag false; without the check,
    // toLongLong's 0 would go out as a chat or message id.
    bool whole = false;
    const qint64 id = text.toLongLong(&whole);
    if (!whole)
        throw stelvane::UserError(QStringLiteral("That isn't a Telegram id: ") + text);
    return id;
}

Json formatted(const QString &text) { return Json{{"@type", "formattedText"}, {"text", std8(text)}}; }

// Offset and limit of 0 ask for the whole file from its start. A synchronous request is answered
// when the download has ended, any other at once, with progress following in updateFile. TDLib
// serves higher priorities first: fileOf, which waits, asks with 32, wantFile with 16 and
// userPhoto with 1.
Json download(qint64 file, int priority, bool synchronous) {
    return Json{{"@type", "downloadFile"}, {"file_id", file}, {"priority", priority}, {"offset", 0},
                {"limit", 0},           {"synchronous", synchronous}};
}

// The message content a local file goes out as.
Json contentFor(const QString &path, bool sticker, bool voice, const std::optional<QString> &caption) {
    const QString lower = path.toLower();
    // The part after the last dot, so "Trip.Day.JPG" gives "jpg". No dot gives an empty string,
    // and "/a.b/file" gives "b/file"; neither is in the sets, so such a file goes out as a
    // document.
    const QString ext = lower.contains(QLatin1Char('.')) ? lower.section(QLatin1Char('.'), -1) : QString();
    const Json file{{"@type", "inputFileLocal"}, {"path", std8(path)}};
    Json content;
    // With a file that isn't WebP the sticker flag is ignored and the extension decides below. The
    // return comes before the caption is set, because sticker content has no caption field. The
    // size is stated without reading the file.
    if (sticker && lower.endsWith(QLatin1String(".webp")))
        return Json{{"@type", "inputMessageSticker"}, {"sticker", file}, {"width", 512}, {"height", 512}};
    static const QSet<QString> photos{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                                      QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("bmp")};
    static const QSet<QString> videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                      QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("3gp")};
    // The voice flag outranks the extension, so an .mp4 recording becomes audio and not a video.
    // The title matters on the way back: media() prefers an audio's title to its file name.
    if (voice)
        content = Json{{"@type", "inputMessageAudio"}, {"audio", file}, {"title", "Voice message"}};
    else if (photos.contains(ext))
        content = Json{{"@type", "inputMessagePhoto"}, {"photo", file}};
    else if (ext == QLatin1String("gif"))
        content = Json{{"@type", "inputMessageAnimation"}, {"animation", file}};
    else if (videos.contains(ext))
        content = Json{{"@type", "inputMessageVideo"}, {"video", file}, {"supports_streaming", true}};
    else
        content = Json{{"@type", "inputMessageDocument"}, {"document", file}};
    if (caption)
        content["caption"] = formatted(*caption);
    return content;
}

} // namespace

void Telegram::refused(const Json &answer) {
    _error = plain(answer);
    notifyListeners();
}

QCoro::Task<void> Telegram::send(QString chatId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::nullopt);
    co_await std::move(sending);
}

// The checks of sendText are made here as well, before idFrom can throw: an empty reply or a
// network that isn't ready then ends quietly even when replyToId is no number.
QCoro::Task<void> Telegram::reply(QString chatId, QString replyToId, QString text) {
    if (text.trimmed().isEmpty() || _state != InboxState::ready)
        co_return;
    auto sending = sendText(std::move(chatId), std::move(text), idFrom(replyToId));
    co_await std::move(sending);
}

// The strings are taken by value because the coroutine still needs chatId after the wait, when a
// caller's reference could be gone.
QCoro::Task<void> Telegram::sendText(QString chatId, QString text, std::optional<qint64> replyTo) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    Json request{{"@type", "sendMessage"},
                 {"chat_id", idFrom(chatId)},
                 {"input_message_content", {{"@type", "inputMessageText"}, {"text", formatted(text)}}}};
    if (replyTo)
        request["reply_to"] = Json{{"@type", "inputMessageReplyToMessage"}, {"message_id", *replyTo}};
    // The object may be destroyed while the answer is on its way. The QPointer then turns null, so
    // no member may be touched after the wait until it has been checked.
    QPointer<Telegram> self(this);
    auto asking = ask(std::move(request));
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    // A successful sendMessage is answered with the new message itself, often still pending, so it
    // can be shown at once. Should updateNewMessage bring the same id, add replaces the entry and
    // no second copy appears.
    if (textOf(answer, "@type") == QLatin1String("message"))
        add(chatId, {message(answer)});
    else
        refused(answer);
}

// Sends one message per path, in list order, and waits for each answer before the next request.
// The first refusal ends the run; files sent before it stay sent and stay in the list.
QCoro::Task<void> Telegram::sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) {
    if (_state != InboxState::ready)
        co_return;
    const qint64 chat = idFrom(chatId);
    const QString words = caption.trimmed();
    QPointer<Telegram> self(this);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The caption belongs to the last file alone: three paths with "Trip" go out with no
        // caption, no caption and "Trip".
        const bool last = i == paths.size() - 1;
        const Json content =
            contentFor(paths[i], sticker, voice, last && !words.isEmpty() ? std::optional(words) : std::nullopt);
        auto asking = ask(Json{{"@type", "sendMessage"}, {"chat_id", chat}, {"input_message_content", content}}, 120000);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (textOf(answer, "@type") != QLatin1String("message")) {
            refused(answer);
            co_return;
        }
        add(chatId, {message(answer)});
    }
}

// Unlike the sending methods, this one throws, so the caller that awaits it learns why the
// reaction failed. The reactions on the kept message aren't changed here.
QCoro::Task<void> Telegram::react(QString chatId, QString messageId, QString emoji, bool remove) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("Telegram isn't connected"));
    Json request{{"@type", remove ? "removeMessageReaction" : "addMessageReaction"},
                 {"chat_id", idFrom(chatId)},
                 {"message_id", idFrom(messageId)},
                 {"reaction_type", {{"@type", "reactionTypeEmoji"}, {"emoji", std8(emoji)}}}};
    if (!remove) {
        request["is_big"] = false;
        request["update_recent_reactions"] = true;
    }
    auto asking = ask(std::move(request));
    const Json answer = co_await std::move(asking);
    if (!isError(answer))
        co_return;
    if (textOf(answer, "message") == QLatin1String("REACTION_INVALID"))
        throw stelvane::UserError(QStringLiteral("This chat doesn't take ") + emoji + QStringLiteral(" as a reaction"));
    throw stelvane::UserError(plain(answer));
}

QCoro::Task<void> Telegram::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    QPointer<Telegram> self(this);
    auto asking = ask(Json{{"@type", "deleteMessages"},
                           {"chat_id", idFrom(chatId)},
                           {"message_ids", Json::array({idFrom(messageId)})},
                           {"revoke", forEveryone}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    // The message leaves the kept list after TDLib has agreed, so on an error it stays there and
    // _error holds the reason.
    if (isError(answer)) {
        _error = plain(answer);
    } else {
        QList<InboxMessage> kept = _messages.value(chatId);
        kept.removeIf([&](const InboxMessage &m) { return m.id == messageId; });
        _messages.insert(chatId, kept);
    }
    notifyListeners();
}

bool Telegram::canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const {
    // The key is chat id, slash, message id, as in "-100/456", built just as message() builds it
    // when TDLib says that a message can be deleted for all.
    return _deletableForAll.contains(chatId + QLatin1Char('/') + message.id);
}

QCoro::Task<void> Telegram::markRead(QString chatId) {
    if (_state != InboxState::ready)
        co_return;
    const qint64 chat = idFrom(chatId);
    QList<qint64> ids;
    for (const InboxMessage &m : _messages.value(chatId)) {
        bool whole = false;
        const qint64 id = m.id.toLongLong(&whole);
        if (!m.mine && whole)
            ids.append(id);
    }
    const Json record = _tdChats.value(chat, Json::object());
    // With nothing from others kept, as when the chat was never loaded, the last message in the
    // chat record stands in, so the chat can still be marked as read.
    if (ids.isEmpty())
        if (const auto last = record.find("last_message");
            last != record.end() && last->is_object() && last->contains("id") && (*last)["id"].is_number_integer())
            ids.append((*last)["id"].get<qint64>());
    if (ids.isEmpty())
        co_return;
    Json list = Json::array();
    // The kept list runs oldest first, so its tail holds the newest ids. With 250 ids the loop
    // starts at 150 and sends 100; with 40 the max turns -60 into 0 and all go.
    for (qsizetype i = std::max<qsizetype>(0, ids.size() - 100); i < ids.size(); ++i)
        list.push_back(ids[i]);
    if (_td)
        _td(Json{{"@type", "viewMessages"}, {"chat_id", chat}, {"message_ids", list}, {"force_read", true}});
    // The count is cleared at once, without waiting for TDLib to report it; a count already at 0
    // skips the rebuild and its notice to listeners.
    if (intOf(record, "unread_count") > 0) {
        Json read = record;
        read["unread_count"] = 0;
        _tdChats.insert(chat, read);
        rebuild();
    }
}

QCoro::Task<void> Telegram::pin(QString chatId, bool on) {
    QPointer<Telegram> self(this);
    // Success changes no list here: _pinned follows when takeUpdate receives updateChatPosition.
    auto asking = ask(Json{{"@type", "toggleChatIsPinned"},
                           {"chat_list", {{"@type", "chatListMain"}}},
                           {"chat_id", idFrom(chatId)},
                           {"is_pinned", on}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (isError(answer))
        _error = plain(answer);
    notifyListeners();
}

QCoro::Task<void> Telegram::archive(QString chatId, bool on) {
    QPointer<Telegram> self(this);
    // TDLib never holds a chat in the main list and the archive at once, and adding it to one
    // takes it out of the other. Unarchiving is therefore adding to the main list.
    auto asking = ask(Json{{"@type", "addChatToList"},
                           {"chat_id", idFrom(chatId)},
                           {"chat_list", {{"@type", on ? "chatListArchive" : "chatListMain"}}}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (isError(answer))
        _error = plain(answer);
    notifyListeners();
}

QCoro::Task<void> Telegram::deleteChat(QString chatId) {
    const qint64 chat = idFrom(chatId);
    QPointer<Telegram> self(this);
    const QString type = textOf(_tdChats.value(chat, Json::object()).value("type", Json::object()), "@type");
    // A group is left before its history is deleted, otherwise the user would stay a member and
    // new messages could bring the chat back. A chat missing from _tdChats has an empty type and
    // skips this step.
    if (type == QLatin1String("chatTypeBasicGroup") || type == QLatin1String("chatTypeSupergroup")) {
        auto leaving = ask(Json{{"@type", "leaveChat"}, {"chat_id", chat}});
        co_await std::move(leaving);
        if (!self)
            co_return;
    }
    auto asking =
        ask(Json{{"@type", "deleteChatHistory"}, {"chat_id", chat}, {"remove_from_chat_list", true}, {"revoke", false}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (isError(answer)) {
        _error = plain(answer);
    } else {
        _mainList.remove(chat);
        _archiveList.remove(chat);
        _messages.remove(chatId);
        rebuild();
    }
    notifyListeners();
}

QCoro::Task<std::optional<QString>> Telegram::fileOf(qint64 mediaId) {
    if (const auto known = _paths.constFind(mediaId); known != _paths.cend())
        co_return *known;
    QPointer<Telegram> self(this);
    auto asking = ask(download(mediaId, 32, true), 300000);
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    if (textOf(answer, "@type") == QLatin1String("file")) {
        // The answer takes the same way as an updateFile, so messages that show the file get its
        // path too, not just this caller.
        messageFile(answer);
        co_return localOf(answer);
    }
    refused(answer);
    co_return std::nullopt;
}

void Telegram::wantFile(qint64 mediaId) {
    if (_paths.contains(mediaId))
        return;
    // A repeat within 20 seconds of the last request is dropped. Asked at 1000 ms, a call at 15000
    // does nothing and one at 21000 asks again.
    const qint64 now = stelvane::nowMs();
    if (const auto asked = _askedAtMs.constFind(mediaId); asked != _askedAtMs.cend() && now - *asked < 20000)
        return;
    _askedAtMs.insert(mediaId, now);
    _downloading.insert(mediaId);
    if (_td)
        _td(download(mediaId, 16, false));
}

// Progress reports of an unfinished file end at the check of path. A finished one is kept in
// _paths even if no message shows it yet, since one() looks there for messages converted later.
void Telegram::messageFile(const Json &file) {
    const auto id = file.contains("id") && file["id"].is_number_integer() ? std::optional(file["id"].get<qint64>())
                                                                          : std::nullopt;
    const auto path = localOf(file);
    if (!id || !path)
        return;
    _paths.insert(*id, *path);
    // message() noted which chats show each file, so just their lists are gone through.
    const auto chats = _fileChats.constFind(*id);
    if (chats == _fileChats.cend())
        return;
    for (const QString &chatId : *chats) {
        const auto kept = _messages.constFind(chatId);
        if (kept == _messages.cend())
            continue;
        QList<InboxMessage> fresh = *kept;
        for (InboxMessage &m : fresh)
            for (InboxMedia &item : m.media) {
                if (item.id == *id)
                    item.path = *path;
                if (item.thumb == *id)
                    item.thumbPath = *path;
            }
        _messages.insert(chatId, fresh);
    }
    notifyListeners();
}

std::optional<QString> Telegram::userPhoto(const Json &user) const {
    const Json photo = user.value("profile_photo", Json::object());
    const Json small = photo.is_object() ? photo.value("small", Json::object()) : Json::object();
    if (const auto path = localOf(small))
        return path;
    if (small.is_object() && small.contains("id") && small["id"].is_number_integer()) {
        const qint64 id = small["id"].get<qint64>();
        // A file id is asked for once, however often the picture is wanted; photo() shares the
        // set. Until then there is no picture, and fileUpdated puts the finished file into the
        // user record for the next call.
        if (!_photoAsked.contains(id)) {
            _photoAsked.insert(id);
            if (_td)
                _td(download(id, 1, false));
        }
    }
    return std::nullopt;
}

std::optional<QString> Telegram::faceOf(const QString &userId) const {
    bool whole = false;
    const qint64 id = userId.toLongLong(&whole);
    const auto user = whole ? _tdUsers.constFind(id) : _tdUsers.cend();
    return user != _tdUsers.cend() ? userPhoto(*user) : std::nullopt;
}

void Telegram::fileUpdated(const Json &file) {
    if (!file.contains("id") || !file["id"].is_number_integer() ||
        !isTrue(file.value("local", Json::object()), "is_downloading_completed"))
        return;
    const qint64 id = file["id"].get<qint64>();
    auto holds = [&](const Json &record, const char *key) {
        const Json photo = record.value(key, Json::object());
        return photo.is_object() && photo.value("small", Json::object()).value("id", Json(-1)) == Json(id);
    };
    bool chats = false;
    for (auto it = _tdChats.begin(); it != _tdChats.end(); ++it)
        if (holds(*it, "photo")) {
            (*it)["photo"]["small"] = file;
            chats = true;
        }
    bool users = false;
    for (auto it = _tdUsers.begin(); it != _tdUsers.end(); ++it)
        if (holds(*it, "profile_photo")) {
            (*it)["profile_photo"]["small"] = file;
            users = true;
        }
    // The built chat lists hold avatar paths, so a new chat picture needs a rebuild, which
    // notifies by itself. User pictures are read from the records on each call of userPhoto, so a
    // notice is enough.
    if (chats)
        rebuild();
    else if (users)
        notifyListeners();
}

} // namespace quorvel
