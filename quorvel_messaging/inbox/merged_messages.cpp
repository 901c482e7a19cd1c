// The linked chats' messages: the members' lists merged, the own texts
// turned into inbox messages, and one file id for every file of a merged list.

#include "quorvel_messaging/inbox/merged_chats.h"

#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace quorvel {

namespace {

// Joins a member's link key to that member's message id. mergedCopy, the _memberMessages keys and
// split must use the same character, or a merged id can't be traced back to its member.
const QChar kSep = kInboxKeySep;

// Reduces a text's state to the three shown here. Four waiting states become "sending", so
// "queued" shows as "sending"; an empty or unknown state counts as "sent".
QString textState(const QString &state) {
    if (state == QLatin1String("failed"))
        return QStringLiteral("failed");
    static const QStringList sending{QStringLiteral("sending"), QStringLiteral("pending"), QStringLiteral("queued"),
                                     QStringLiteral("waiting")};
    return sending.contains(state) ? QStringLiteral("sending") : QStringLiteral("sent");
}

// A folder of ours alone: a real folder (no link), owned by this user, 0700.
bool ownFolder(const QString &dir) {
    // Looked at before anything is changed through a planted link.
    const QFileInfo before(dir);
    // A missing folder passes, since it is made next. exists() follows links, so a link pointing
    // nowhere looks missing there and has to be caught by isSymLink.
    if (before.isSymLink() || (before.exists() && (!before.isDir() || before.ownerId() != ::getuid())))
        return false;
    if (!stelvane::durable::ensureOwnerOnlyDir(dir))
        return false;
    // Looked at afresh, as the folder may have changed since the first look. Qt reports the Owner
    // bits and, for the current user, the User bits, so the exact comparison names both sets; a
    // folder at 0750 adds a group bit and is refused.
    QFileInfo info(dir);
    info.setCaching(false);
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() &&
           info.permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

// Cutting at the first separator leaves a message id that holds further separators whole, but
// means a link key may not contain one. A key without a separator gives nothing.
std::optional<std::pair<QString, QString>> MergedChats::split(const QString &key) {
    const qsizetype at = key.indexOf(kSep);
    if (at < 0)
        return std::nullopt;
    return std::pair{key.left(at), key.mid(at + 1)};
}

// Members number their files independently, so file 7 of two members needs two ids here: the first
// asked for gets 1, the next 2. The same pair gets its earlier id back, which keeps ids steady
// when a list is rebuilt. Both maps are filled together, because fileOf and wantFile go from the
// id back to the pair.
qint64 MergedChats::fileIdOf(const QString &key, qint64 memberFile) const {
    const QPair<QString, qint64> pair{key, memberFile};
    const auto it = _fileIds.constFind(pair);
    if (it != _fileIds.cend())
        return *it;
    const qint64 id = _nextFileId++;
    _fileIds.insert(pair, id);
    _fileKeys.insert(id, pair);
    return id;
}

// Rewrites a member's message for the merged list. The reply target gets the same prefix as the
// id, so that it still matches the merged id of the message it answers.
InboxMessage MergedChats::mergedCopy(const QString &key, const LinkedMember &m, const InboxMessage &message) const {
    InboxMessage out = message;
    out.id = key + kSep + message.id;
    out.via = viaOf(key);
    if (message.replyTo)
        out.replyTo = key + kSep + *message.replyTo;
    out.thread.reset();
    // A text's media already carry merged ids from textItem. Mapping them a second time would give
    // ids that _textSources doesn't know, and their files could not be found.
    if (m.network)
        for (InboxMedia &item : out.media) {
            item.id = fileIdOf(key, item.id);
            if (item.thumb)
                item.thumb = fileIdOf(key, *item.thumb);
        }
    return out;
}

// Merges the members' lists by time and keeps the result until something changes. The signature
// lists each member's address with its revision, or for texts the converted version, so a new
// revision, an added or removed member, or another member order leads to a new merge.
QList<InboxMessage> MergedChats::messagesOf(const QString &person) const {
    const QList<LinkedMember> members = membersOf(person);
    QString signature;
    for (const LinkedMember &m : members)
        signature += m.address + QLatin1Char('#') +
                     QString::number(m.network ? m.network->revision() : _convertedVersion.value(m.address, 0)) +
                     kInboxListSep;
    const auto cached = _merged.constFind(person);
    if (cached != _merged.cend() && cached->signature == signature)
        return cached->list;
    QList<InboxMessage> gathered;
    for (const LinkedMember &m : members) {
        const QList<InboxMessage> own = m.network ? m.network->shownMessages(m.chatId) : _converted.value(m.address);
        for (const InboxMessage &message : own) {
            // The member's own message is kept under its merged id, because canEdit and
            // canDeleteForEveryone must hand the network the message with its original ids.
            _memberMessages.insert(m.address + kSep + message.id, message);
            gathered.append(mergedCopy(m.address, m, message));
        }
    }
    // The sort is stable: messages of the same millisecond stay in member order, and within a
    // member in that member's order.
    std::stable_sort(gathered.begin(), gathered.end(), [](const InboxMessage &a, const InboxMessage &b) {
        return a.at.toMSecsSinceEpoch() < b.at.toMSecsSinceEpoch();
    });
    _merged.insert(person, MergedList{signature, gathered});
    return gathered;
}

// Finds the network, chat and message id behind a merged id. The member is looked up at each call,
// so a link that no longer resolves gives nothing, as does a text; each caller decides what that
// means.
std::optional<MergedChats::Acting> MergedChats::actingOn(const QString &key) const {
    const auto parts = split(key);
    if (!parts)
        return std::nullopt;
    const auto m = member(parts->first);
    if (!m || !m->network)
        return std::nullopt;
    return Acting{m->network, m->chatId, parts->second};
}

QCoro::Task<void> MergedChats::reply(QString person, QString key, QString text) {
    if (const auto on = actingOn(key); on && on->network) {
        auto replying = on->network->reply(on->chatId, on->messageId, std::move(text));
        co_await std::move(replying);
        co_return;
    }
    // A text, or a member that no longer resolves, has no network to reply through, so the words
    // go out as an ordinary send to the person, without the reference to the message.
    auto sending = send(std::move(person), std::move(text));
    co_await std::move(sending);
}

QCoro::Task<void> MergedChats::react(QString, QString key, QString emoji, bool remove) {
    const auto on = actingOn(key);
    if (!on || !on->network)
        throw InboxUnsupported(QStringLiteral("Reactions can't be put on texts from here"));
    auto reacting = on->network->react(on->chatId, on->messageId, std::move(emoji), remove);
    co_await std::move(reacting);
}

QCoro::Task<void> MergedChats::editMessage(QString, QString key, QString text) {
    const auto on = actingOn(key);
    if (!on || !on->network)
        throw InboxUnsupported(QStringLiteral("This message can't be changed from here"));
    auto editing = on->network->editMessage(on->chatId, on->messageId, std::move(text));
    co_await std::move(editing);
}

QCoro::Task<void> MergedChats::deleteMessage(QString, QString key, bool forEveryone) {
    const auto on = actingOn(key);
    // Unlike react and editMessage, which throw for a text, deleting one ends quietly and leaves
    // it in place.
    if (!on || !on->network)
        co_return;
    auto deleting = on->network->deleteMessage(on->chatId, on->messageId, forEveryone);
    co_await std::move(deleting);
}

// Asks the member's network about its own copy of the message. Until messagesOf has merged that
// message there is no such copy, and the answer is no.
bool MergedChats::canEdit(const InboxMessage &message) const {
    const auto on = actingOn(message.id);
    const auto own = _memberMessages.constFind(message.id);
    return on && on->network && own != _memberMessages.cend() && on->network->canEdit(*own);
}

bool MergedChats::canDeleteForEveryone(const QString &, const InboxMessage &message) const {
    const auto on = actingOn(message.id);
    const auto own = _memberMessages.constFind(message.id);
    return on && on->network && own != _memberMessages.cend() && on->network->canDeleteForEveryone(on->chatId, *own);
}

// Loads all members side by side: a QCoro task starts running when it is made, so the tasks are
// already under way when the second loop awaits them. Texts are read in one go, so a request for
// older messages skips them.
QCoro::Task<void> MergedChats::load(QString person, bool older) {
    std::vector<QCoro::Task<void>> running;
    for (const LinkedMember &m : membersOf(person)) {
        if (m.network)
            running.push_back(m.network->load(m.chatId, older));
        else if (!older)
            running.push_back(loadText(m.address));
    }
    // One member's failure must not stop the waiting for the others. The first error is held back
    // and thrown once every task has ended; later ones are dropped.
    std::exception_ptr first;
    for (auto &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// --- the own texts

QCoro::Task<void> MergedChats::loadText(QString key) {
    // The first five characters of a text's link key are its prefix; what follows is the address
    // that _texts is keyed by.
    const auto noted = _texts.constFind(key.mid(5));
    if (noted == _texts.cend() || !_deps.phone)
        co_return;
    followThreads();
    // The object may be destroyed while the phone is read, so it is checked before a member is
    // touched again. The thread number is copied out first, since _texts may change meanwhile and
    // leave the iterator invalid.
    QPointer<MergedChats> self(this);
    const qint64 thread = noted->thread;
    try {
        auto reading = _deps.phone->messages(thread, 300);
        QList<Message> read = co_await std::move(reading);
        if (!self)
            co_return;
        // Turned round before it is stored; messagesOf's stable sort keeps this order for texts
        // with equal times.
        std::reverse(read.begin(), read.end());
        _rawTexts.insert(key, read);
        remakeText(key);
        notifyListenersNow();
    } catch (const std::exception &e) {
        // The error ends here, so texts that can't be read don't make load fail for the other
        // members, and the messages converted earlier stay shown.
        stelvane::devLog(u"inbox", QStringLiteral("linked: ") + key + QStringLiteral("'s texts were not read: ") +
                                       stelvane::errorText(e));
    }
}

// Connects once, at the first load of texts. Without a phone the flag stays unset, so a later call
// can still connect.
void MergedChats::followThreads() {
    if (_threadsFollowed || !_deps.phone)
        return;
    _threadsFollowed = true;
    connect(_deps.phone, &Sms::changes, this, [this](qint64 thread) {
        // Reads again just the conversations that were converted before; one not yet opened waits
        // for its own load.
        for (auto it = _converted.cbegin(); it != _converted.cend(); ++it) {
            const auto noted = _texts.constFind(it.key().mid(5));
            if (noted != _texts.cend() && noted->thread == thread) {
                auto reading = loadText(it.key());
                Q_UNUSED(reading);
            }
        }
    });
}

// Converts the kept raw texts again without asking the phone, which is how a newly brought file's
// path gets into its message. The raised version changes the signature in messagesOf; without it
// the old merged list would still be returned.
void MergedChats::remakeText(const QString &key) {
    const auto raw = _rawTexts.constFind(key);
    if (raw == _rawTexts.cend())
        return;
    QList<InboxMessage> made;
    for (const Message &m : *raw)
        if (m.kind != QLatin1String("pending"))
            made.append(fromText(key, m));
    _converted.insert(key, made);
    _convertedVersion[key] += 1;
}

// Registers where a text's file comes from and fills in its local path if it was brought before.
// The id depends on the key and member file number alone, so a remade message finds the path
// stored under the same id.
InboxMedia MergedChats::textItem(const QString &key, qint64 memberFile, TextSource source, InboxMedia item) {
    item.id = fileIdOf(key, memberFile);
    _textSources.insert(item.id, std::move(source));
    const auto path = _textPaths.constFind(item.id);
    if (path != _textPaths.cend())
        item.path = *path;
    item.duration = 0;
    item.thumb.reset();
    return item;
}

QList<InboxMedia> MergedChats::textMedia(const QString &key, const Message &message) {
    QList<InboxMedia> media;
    for (const Attachment &part : message.parts) {
        const QString name = part.name.value_or(QString());
        InboxMedia item;
        // A part without a type is judged by its name.
        const bool picture = part.type.startsWith(QLatin1String("image/")) ||
                             (part.untyped() && FileKind::drawsAsPicture(name));
        if (picture)
            item.kind = name.section(QLatin1Char('/'), -1).startsWith(QLatin1String("quorvel-sticker"))
                            ? QStringLiteral("sticker")
                            : QStringLiteral("photo");
        else if (part.type.startsWith(QLatin1String("video/")))
            item.kind = QStringLiteral("video");
        else
            item.kind = part.isAudio() ? QStringLiteral("audio") : QStringLiteral("file");
        item.name = name;
        media.append(textItem(key, part.id, PartSource{part.id, name}, item));
    }
    return media;
}

InboxMessage MergedChats::fromText(const QString &key, const Message &message) {
    InboxMessage out;
    // The kind stands before the number, so texts of different kinds with the same number get
    // different ids. The link key is added later, by mergedCopy.
    out.id = message.kind + QString::number(message.id);
    out.at = message.date;
    out.mine = message.outgoing;
    out.state = textState(message.state);
    out.text = message.body;
    std::optional<FileCard> card;
    // A text without parts may be a file card written out in its body. A message with parts is not
    // tried as one.
    if (message.parts.isEmpty())
        card = FileCard::of(message.body, message.date.toMSecsSinceEpoch(),
                            message.outgoing ? QStringLiteral("me") : message.address);
    if (!card) {
        out.media = textMedia(key, message);
        return out;
    }
    // The body was the card itself, so it is not shown as words; the card's files take its place.
    out.text.clear();
    const VoiceChannel space = FileCard::channelOf(card->seed);
    for (qsizetype i = 0; i < card->files.size(); ++i) {
        const SpaceFile &file = card->files[i];
        InboxMedia item;
        item.kind = InboxMedia::kindOf(file.mime);
        item.name = file.name;
        item.size = file.size;
        item.width = file.width;
        item.height = file.height;
        // Cards have no part numbers, so a number is worked out from the message: the first two
        // files of message 7 get -36 and -37. Being the same at each conversion, it leads fileIdOf
        // to the same id.
        const qint64 memberFile = -(5 * message.id + i + 1);
        out.media.append(textItem(key, memberFile, CardSource{space, file}, item));
    }
    return out;
}

// --- files

QString MergedChats::partsFolder() const {
    const QString base = _deps.tempDir.isEmpty() ? QDir::tempPath() : _deps.tempDir;
    return QDir(base).filePath(QStringLiteral("quorvel-text-files"));
}

QCoro::Task<std::optional<QString>> MergedChats::partFile(PartSource source) {
    // Kept in a folder of this user alone: the name is easy to guess.
    const QString top = partsFolder();
    // Each part has its own folder and the file in it a fixed name, so part 42 lies at 42/part and
    // the sender's file name has no say in the path.
    const QString dir = QDir(top).filePath(QString::number(source.part));
    if (!ownFolder(top) || !ownFolder(dir))
        throw stelvane::UserError(QStringLiteral("the folder for texts' files isn't this user's alone"));
    const QString path = QDir(dir).filePath(QStringLiteral("part"));
    const QFileInfo there(path);
    // An empty file doesn't count as brought and is read again. Anything longer is taken as
    // complete, so the write below must not leave a partial file under this name.
    if (there.exists() && !there.isSymLink() && there.isFile() && there.size() > 0)
        co_return path;
    std::optional<QByteArray> bytes;
    if (_deps.readPart) {
        auto reading = _deps.readPart(source.part);
        bytes = co_await std::move(reading);
    } else if (_deps.phone) {
        auto reading = _deps.phone->part(source.part);
        bytes = co_await std::move(reading);
    }
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    QString error;
    if (!stelvane::durable::writeAtomic(path, *bytes, stelvane::durable::Access::OwnerOnly, &error))
        throw stelvane::UserError(error);
    co_return path;
}

QCoro::Task<std::optional<QString>> MergedChats::textFile(qint64 fileId) {
    // A file brought once is answered from memory, without a new look at the disk.
    if (const auto known = _textPaths.constFind(fileId); known != _textPaths.cend())
        co_return *known;
    const auto source = _textSources.constFind(fileId);
    if (source == _textSources.cend())
        co_return std::nullopt;
    // Copied, because _textSources may change during the awaits below and the iterator would no
    // longer hold.
    const TextSource from = *source;
    QPointer<MergedChats> self(this);
    std::optional<QString> path;
    try {
        if (const auto *card = std::get_if<CardSource>(&from)) {
            // Thrown inside the try, so like a failed read it is logged and the caller gets no
            // path.
            if (!_deps.fetchCardFile)
                throw stelvane::UserError(QStringLiteral("files of cards can't be brought here"));
            auto fetching = _deps.fetchCardFile(card->space, card->file);
            path = co_await std::move(fetching);
        } else {
            auto bringing = partFile(std::get<PartSource>(from));
            path = co_await std::move(bringing);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("linked: a file of a conversation of texts was not brought: ") +
                                       stelvane::errorText(e));
        co_return std::nullopt;
    }
    if (!self || !path || path->isEmpty())
        co_return std::nullopt;
    // Stored before the texts are remade, since textItem reads the path from here; listeners are
    // told last, when the new list can be merged.
    _textPaths.insert(fileId, *path);
    if (const auto key = _fileKeys.constFind(fileId); key != _fileKeys.cend()) {
        remakeText(key->first);
        notifyListenersNow();
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> MergedChats::fileOf(qint64 fileId) {
    // Asked first, because texts' files are in _fileKeys too but have no network to ask.
    if (_textSources.contains(fileId)) {
        auto bringing = textFile(fileId);
        co_return co_await std::move(bringing);
    }
    const auto key = _fileKeys.constFind(fileId);
    if (key == _fileKeys.cend())
        co_return std::nullopt;
    const qint64 memberFile = key->second;
    const auto m = member(key->first);
    if (!m || !m->network)
        co_return std::nullopt;
    auto asking = m->network->fileOf(memberFile);
    co_return co_await std::move(asking);
}

QCoro::Task<void> MergedChats::bringText(qint64 fileId) {
    QPointer<MergedChats> self(this);
    auto bringing = textFile(fileId);
    co_await std::move(bringing);
    // textFile turns a failed fetch into an empty result, so this is reached then too, and the
    // file can be wanted again.
    if (self)
        self->_bringing.remove(fileId);
}

void MergedChats::wantFile(qint64 fileId) {
    if (_textSources.contains(fileId)) {
        if (_textPaths.contains(fileId) || _bringing.contains(fileId))
            return;
        // Marked before the task is made: it starts at once and may finish within the call. Marked
        // afterwards, the id would stay in _bringing and later wishes for the file would be
        // ignored.
        _bringing.insert(fileId);
        auto running = bringText(fileId); // runs on by itself
        Q_UNUSED(running);
        return;
    }
    const auto key = _fileKeys.constFind(fileId);
    if (key == _fileKeys.cend())
        return;
    if (const auto m = member(key->first); m && m->network)
        m->network->wantFile(key->second);
}

} // namespace quorvel
