/*
 * Sends, edits and deletes the user's messages, and carries messages with files through their
 * upload. Text goes from send to sendWith, which builds the message, and on to _postMine, which
 * checks it, adds it to the history and hands it to the courier. A message with files first waits
 * in _outgoing while _push uploads them, and then takes the same path through sendWith. Being in
 * _outgoing is what marks such a message as still wanted, so it is checked again after the
 * uploads.
 */
#include "quorvel_messaging/spaces/hangout_posts.h"

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

bool HangoutPosts::send(const QString &text, std::vector<Mention> mentions, std::optional<SpaceReply> reply,
                        std::optional<QString> thread) {
    HangoutRoom::Post p;
    p.text = text;
    p.mentions = std::move(mentions);
    p.reply = std::move(reply);
    p.thread = std::move(thread);
    return sendWith(p);
}

// Builds the message from the post and returns false when it is empty, its sticker is malformed,
// or the user may not write in that place. Write permission is asked here even for file posts,
// since the role may have changed during the upload.
bool HangoutPosts::sendWith(const HangoutRoom::Post &post) {
    QString text = post.text.trimmed();
    static const QRegularExpression sticker(HangoutMessage::stickerPattern());
    if (post.sticker && !sticker.match(*post.sticker).hasMatch())
        return false;
    const bool attached = !post.files.empty() || post.sticker;
    if (text.isEmpty() && !attached)
        return false;
    if (!_room._moderation->mayWriteIn(post.thread))
        return false;
    // Comes after the empty check and depends on attached, because the length limit differs for
    // text that goes with a file or sticker.
    text.truncate(HangoutMessage::mostTextFor(attached));

    HangoutMessage m;
    // A file post brings the id its waiting message already had; other posts get a new one.
    m.id = post.id.value_or(HangoutMessage::newId());
    m.from = _room.me();
    m.name = post.byName.value_or(_room._myName);
    m.at = stelvane::nowMs();
    // A sticker wins over files, which are then left out; otherwise the first ten go along.
    if (!post.sticker)
        m.files.assign(post.files.begin(), post.files.begin() + std::min<size_t>(post.files.size(), 10));
    m.sticker = post.sticker;
    m.voice = post.voice && post.files.size() == 1 && !post.sticker;
    m.text = text;
    // The mentions were made for the untrimmed text, so trimmed gets post.text, while checked gets
    // the text as it will be sent.
    m.mentions = Mention::checked(Mention::trimmed(post.mentions, post.text), text);
    if (!attached)
        m.note = post.note;
    // An explicit reply wins. Without one, a post in a thread quotes the message the thread hangs
    // on.
    if (post.reply)
        m.reply = post.reply;
    else if (post.thread)
        m.reply = _room._history->_quoteOf(*post.thread);
    m.thread = post.thread;
    m.blend = _room._myBlendTag();
    // Must come after the fields above are filled in, as it works on the message as a whole.
    m = HangoutRoom::fitted(m);

    return _postMine(std::move(m));
}

// One of the user's own messages, past automod and the paid stamp, into the
// list and out to the room; false when it may not go.
bool HangoutPosts::_postMine(HangoutMessage m) {
    // Automod goes first, so a blocked message never reaches the stamp hook.
    const auto verdict = _ownVerdict(automodTextOf(m));
    if (verdict == AutomodAction::block)
        return false;
    // Without a hook the message goes on unstamped. With one, an empty result stops it, and
    // otherwise the hook's copy replaces the message, so the lines below must use that copy.
    if (_room.hooks.paidStamp) {
        auto stamped = _room.hooks.paidStamp(m);
        if (!stamped)
            return false;
        m = std::move(*stamped);
    }
    // Block has already returned, so any verdict left is a milder one: the message still goes out,
    // but its id is remembered as held.
    if (verdict)
        _heldMine(m.id);
    const Json what = withKind("msg", m.toJson());
    _room._history->_add({m});
    _room._courier->_say(what, true);
    _room._noteSaid();
    return true;
}

// Gives no value both for moderators, who are exempt, and for text that automod allows, so callers
// can treat any value as an action to handle.
std::optional<AutomodAction> HangoutPosts::_ownVerdict(const QString &text) const {
    if (_room._moderation->_moderator(_room.me()))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(text, _room._automod->automod());
    if (v.action == AutomodAction::allow)
        return std::nullopt;
    return v.action;
}

// Keeps each id once and drops the oldest beyond mostOwnHeld, so the list stays bounded.
void HangoutPosts::_heldMine(const QString &id) {
    if (std::find(_ownHeld.begin(), _ownHeld.end(), id) != _ownHeld.end())
        return;
    _ownHeld.push_back(id);
    while (int(_ownHeld.size()) > HangoutRoom::mostOwnHeld)
        _ownHeld.pop_front();
}

// Polls, stickers, notes and voice messages cannot be edited, and losing the right to write in the
// thread ends editing as well.
bool HangoutPosts::canEdit(const HangoutMessage &message) const {
    return isPlain(message) && HangoutRoom::samePerson(message.from, _room.me()) &&
           _room._moderation->mayWriteIn(message.thread);
}

bool HangoutPosts::edit(const HangoutMessage &message, const QString &newText, const std::vector<Mention> &mentions) {
    if (!canEdit(message))
        return false;
    QString text = newText.trimmed();
    // Text may be emptied only when files remain to show.
    if (text.isEmpty() && message.files.empty())
        return false;
    text.truncate(HangoutMessage::mostTextFor(!message.files.empty()));
    if (text == message.text)
        return false;
    const auto verdict = _ownVerdict(automodTextOf(message.withText(text)));
    if (verdict == AutomodAction::block)
        return false;
    if (verdict)
        _heldMine(message.id);
    // Each edit must carry a later time than the message or its last edit, even with a slow clock:
    // for a message sent at 7000, never edited, and a clock at 6500, the stamp is 7001.
    const qint64 stamp = std::max(stelvane::nowMs(), message.edited.value_or(message.at) + 1);
    const std::vector<Mention> checked = Mention::checked(Mention::trimmed(mentions, newText), text);
    _room._history->_applyEdit(message.id, text, checked, stamp);
    Json what{{"t", "edit"}, {"id", stelvane::toStd(message.id)}, {"x", stelvane::toStd(text)}};
    if (!checked.empty())
        what["mn"] = Mention::listToJson(checked);
    what["ed"] = stamp;
    _room._courier->_say(what, true);
    return true;
}

// Authors may delete their own messages even without the right to write. Holding manageMessages is
// not enough for someone else's: the user must also outrank the author, unless they own the room
// or _blendMod allows it.
bool HangoutPosts::canDelete(const HangoutMessage &message) const {
    const QString id = _room.me();
    return message.from == id ||
           (_room._moderation->_roster.can(id, Perm::manageMessages) &&
            _room._moderation->_roster.outranks(id, message.from)) ||
           _room._moderation->_roster.isOwner(id) || _room._blendMod(id, message.from, message.blend);
}

void HangoutPosts::deleteMessage(const HangoutMessage &message) {
    if (!canDelete(message))
        return;
    // message may be the room's own copy, which the drop takes away.
    const QString id = message.id;
    _room._history->_drop(id);
    _room._courier->_say(Json{{"t", "del"}, {"id", stelvane::toStd(id)}}, true);
}

std::shared_ptr<OutgoingMessage> HangoutPosts::sendFiles(const std::vector<HangoutRoom::FileToSend> &paths,
                                                         std::shared_ptr<FilesStore> store,
                                                         const HangoutRoom::FilesPost &post) {
    if (!store || !_room._moderation->mayWriteIn(post.thread))
        return nullptr;
    auto out = std::make_shared<OutgoingMessage>();
    // Counts paths, not accepted files: of twelve paths with the third missing, the first ten are
    // looked at and nine files result.
    for (size_t i = 0; i < paths.size() && i < 10; ++i) {
        const QFileInfo info(paths[i].path);
        if (!info.exists() || !info.isFile())
            continue; // a size that cannot be read
        QString name = paths[i].path;
        // Both separators are cut, whatever the platform, so "a\b/c.txt" becomes "c.txt". With no
        // separator lastIndexOf gives -1 and the whole name stays.
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        auto f = std::make_shared<OutgoingFile>();
        f->path = paths[i].path;
        f->owned = paths[i].owned;
        f->name = SpaceFile::cleanName(name);
        f->size = info.size();
        f->mime = FileKind::mimeOf(f->name);
        f->retryable = true;
        out->files.push_back(std::move(f));
    }
    if (out->files.empty())
        return nullptr;
    out->id = HangoutMessage::newId();
    out->thread = post.thread;
    out->reply = post.reply;
    out->text = post.text.trimmed().left(2000);
    out->mentions = Mention::trimmed(post.mentions, post.text);
    out->voice = post.voice && out->files.size() == 1;
    // Must precede _push, which runs at once up to its first suspension and gives up on a message
    // that is not in the list.
    _outgoing.push_back(out);
    Q_EMIT _room.changed();
    // Dropping the task does not stop the coroutine; it runs on by itself and reports through the
    // message and changed().
    auto t = _push(out, std::move(store));
    Q_UNUSED(t);
    return out;
}

bool HangoutPosts::_isOutgoing(const std::shared_ptr<OutgoingMessage> &message) const {
    return std::find(_outgoing.begin(), _outgoing.end(), message) != _outgoing.end();
}

// Uploads what is not stored yet, then posts the message. The arguments are shared pointers held
// by value, so message and store outlive the suspensions.
QCoro::Task<void> HangoutPosts::_push(std::shared_ptr<OutgoingMessage> message, std::shared_ptr<FilesStore> store) {
    // The room may be destroyed while an upload is awaited, so self is tested before this object
    // or _room is touched again.
    QPointer<HangoutRoom> self(&_room);
    // The files share 24576, with at most 18432 for one: a single file gets 18432, two get 12288
    // each, ten get 2457 each. The list is never empty, as sendFiles refuses that, so the division
    // holds.
    const int budget = std::min(18432, 24576 / int(message->files.size()));
    std::vector<std::pair<std::shared_ptr<OutgoingFile>, QCoro::Task<SpaceFile>>> uploads;
    for (const auto &f : message->files) {
        // On a retry, files that went up earlier are not uploaded again.
        if (f->stored)
            continue;
        auto tell = [self] {
            if (self)
                Q_EMIT self->changed();
        };
        uploads.emplace_back(f, store->uploadForChat(_room._channel, f, _room._myName, tell, budget)); // all at once
    }
    for (auto &[file, upload] : uploads) {
        // Caught per file, so one failure leaves the other uploads to be awaited and noted.
        try {
            file->stored = co_await std::move(upload);
            file->error.reset();
            file->waitNote.reset();
        } catch (const std::exception &e) {
            stelvane::logCaught(u"spaces", QStringLiteral("file for a space message not uploaded"));
            const QString why = stelvane::errorText(e);
            file->error = why.isEmpty() ? QStringLiteral("It didn't go up.") : why;
        }
        if (self && _isOutgoing(message))
            Q_EMIT _room.changed();
    }
    if (!self || !_isOutgoing(message))
        co_return;
    std::vector<SpaceFile> stored;
    for (const auto &f : message->files) {
        // One file without a stored copy holds back the whole message, which stays in _outgoing
        // for retry or discard.
        if (!f->stored)
            co_return; // stays with its file errors
        stored.push_back(*f->stored);
    }
    HangoutRoom::Post post;
    post.id = message->id;
    post.text = message->text;
    post.files = std::move(stored);
    post.voice = message->voice;
    post.mentions = message->mentions;
    post.reply = message->reply;
    post.thread = message->thread;
    // Leaves the waiting list only once posted. A refused message stays with its error, and its
    // files remain stored.
    if (sendWith(post))
        std::erase(_outgoing, message);
    else
        message->error =
            _room._moderation->_removedNote.value_or(QStringLiteral("Your role can't send messages here."));
    Q_EMIT _room.changed();
}

void HangoutPosts::discard(const std::shared_ptr<OutgoingMessage> &message, const std::shared_ptr<FilesStore> &store) {
    if (!_isOutgoing(message))
        return;
    // Removed before the cancelling, so a _push that resumes finds the message gone and does not
    // post it.
    std::erase(_outgoing, message);
    if (store)
        for (const auto &f : message->files)
            if (f->transfer && !f->stored)
                store->cancel(f->transfer);
    Q_EMIT _room.changed();
}

void HangoutPosts::retry(const std::shared_ptr<OutgoingMessage> &message, std::shared_ptr<FilesStore> store) {
    if (!_isOutgoing(message) || !store)
        return;
    // Old errors are cleared before the new run. If every file is already stored, _push uploads
    // nothing and goes straight to posting.
    message->error.reset();
    for (const auto &f : message->files)
        f->error.reset();
    Q_EMIT _room.changed();
    auto t = _push(message, std::move(store));
    Q_UNUSED(t);
}

} // namespace quorvel
