/*
 * Plays, measures, previews and copies the sound and video files of a file card. A part holds only
 * its index in the card, so the card is read again from the row's text each time, and pathOf turns
 * the index into a local path for the methods that need the file. Playback keeps one engine and
 * the id of its part; play swaps them and heard reports progress. The object can go while a fetch
 * or an opening is awaited, so coroutines that touch members afterwards check _alive first.
 */
#include "quorvel_messaging/spaces/card_media.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/spaces/space_files.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>

#include <chrono>

namespace quorvel {

using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;

namespace {

qint64 millisOf(Micros m) { return std::chrono::duration_cast<std::chrono::milliseconds>(m).count(); }

bool playsAsPart(const SpaceFile &f) {
    const FileKind kind = FileKind::of(f.name, f.mime);
    return kind == FileKind::audio || kind == FileKind::video;
}

// Lets an engine finish its release before it goes.
QCoro::Task<void> releaseThen(std::unique_ptr<VideoEngine> engine) {
    // The engine is a by-value parameter and so lives in the coroutine until its release is over,
    // even when the object that owned it is gone. A failed release is logged and the engine is
    // still disposed of.
    try {
        auto releasing = engine->release();
        co_await std::move(releasing);
    } catch (const std::exception &e) {
        stelvane::devLog(u"chats", QStringLiteral("a voice message's player did not let go: ") + stelvane::errorText(e));
    }
    engine->dispose();
}

// A copy the player may delete, beside the system's other temporary files.
QString copyForPlayer(const QString &path) {
    const QString ending = QFileInfo(path).suffix();
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("stelvane-video-XXXXXX") +
                                              (ending.isEmpty() ? QString() : QLatin1Char('.') + ending)));
    // The file has to outlast this QTemporaryFile object, so automatic removal is off and the copy
    // loop must remove a half-written copy itself.
    copy.setAutoRemove(false);
    QFile source(path);
    if (!copy.open() || !source.open(QIODevice::ReadOnly))
        throw stelvane::UserError(QStringLiteral("the video couldn't be copied to play it"));
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // An empty chunk before the end means the read failed; without this test the loop would
        // never finish.
        if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) {
            copy.remove();
            throw stelvane::UserError(QStringLiteral("the video couldn't be copied to play it"));
        }
    }
    copy.close();
    return copy.fileName();
}

} // namespace

CardMedia::CardMedia(Store store, Engines engines) : _store(std::move(store)), _engines(std::move(engines)) {}

CardMedia::~CardMedia() {
    // Resetting this first makes the weak pointers held by waiting coroutines expire, which tells
    // them not to touch members.
    _alive.reset();
    if (_engine) {
        // Dropping the task doesn't stop it: a QCoro coroutine starts at once and runs on by
        // itself.
        auto t = releaseThen(std::move(_engine));
        Q_UNUSED(t);
    }
}

QList<ChatPart> CardMedia::partsOf(const QString &body) {
    QList<ChatPart> parts;
    const auto card = FileCard::of(body, std::nullopt, QString());
    if (!card || card->files.isEmpty())
        return parts;
    for (int i = 0; i < card->files.size(); ++i) {
        const SpaceFile &f = card->files[i];
        // One file that is neither sound nor video makes the whole card an ordinary message, so
        // the parts gathered so far are dropped too.
        if (!playsAsPart(f))
            return {};
        ChatPart p;
        // A missing or generic type says nothing about the content, so the file's name decides
        // instead.
        p.type = f.mime.isEmpty() || f.mime.endsWith(QLatin1String("/octet-stream")) ? FileKind::mimeOf(f.name) : f.mime;
        p.name = f.name;
        p.file = i;
        parts.append(p);
    }
    return parts;
}

QCoro::Task<QString> CardMedia::pathOf(ChatRow row, ChatPart part) {
    const auto card = FileCard::of(row.body, row.at, QString());
    // The row's text may differ from the one the part was made from, so the index is checked
    // against the card as it reads now.
    if (!card || part.file < 0 || part.file >= card->files.size())
        throw stelvane::UserError(QStringLiteral("the message no longer says where its file is"));
    FilesStore *store = _store ? _store() : nullptr;
    if (!store)
        throw stelvane::UserError(QStringLiteral("the files are not open yet"));
    auto fetching = store->fetch(filesChannelOf(FileCard::channelOf(card->seed)), card->files[part.file]);
    const QString path = co_await std::move(fetching);
    co_return path;
}

QCoro::Task<std::optional<QByteArray>> CardMedia::bytes(ChatRow row, ChatPart part) {
    auto fetching = pathOf(std::move(row), std::move(part));
    const QString path = co_await std::move(fetching);
    auto reading = stelvane::runAside([path]() -> std::optional<QByteArray> {
        QFile f(path);
        // A file of exactly mostBytes (64 MiB) is still read; one byte more gives nothing, as does
        // a file that can't be opened.
        if (f.size() > mostBytes || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    });
    co_return co_await std::move(reading);
}

// Measures on an engine of its own, so a message that is playing isn't disturbed. The answer is 0
// when there is no engine, when the file can't be opened or when this object went during the
// fetch.
QCoro::Task<qint64> CardMedia::lengthMs(ChatRow row, ChatPart part) {
    const std::weak_ptr<int> alive = _alive;
    auto fetching = pathOf(std::move(row), std::move(part));
    const QString path = co_await std::move(fetching);
    // The _engines member is read next, so this must come first. Past that point only locals are
    // used and no second check is needed.
    if (alive.expired())
        co_return 0;
    const VideoEngines engines = _engines ? _engines() : VideoEngines::mediaPlayer();
    std::unique_ptr<VideoEngine> engine = engines.make ? engines.make() : nullptr;
    if (!engine)
        co_return 0;
    auto opening = engine->open(path);
    co_await std::move(opening);
    const qint64 ms = engine->now().error ? 0 : millisOf(engine->now().duration);
    auto releasing = releaseThen(std::move(engine));
    co_await std::move(releasing);
    co_return ms;
}

// Works from the card alone and fetches nothing. Anything the card lacks is left out of the map,
// and a part that no longer fits the card gives an empty one.
QCoro::Task<QVariantMap> CardMedia::preview(ChatRow row, ChatPart part) {
    QVariantMap m;
    const auto card = FileCard::of(row.body, row.at, QString());
    if (!card || part.file < 0 || part.file >= card->files.size())
        co_return m;
    const SpaceFile &f = card->files[part.file];
    m.insert(QStringLiteral("bytes"), f.size);
    if (f.width > 0 && f.height > 0) {
        m.insert(QStringLiteral("videoWidth"), f.width);
        m.insert(QStringLiteral("videoHeight"), f.height);
    }
    // The sender's still, made when the video was put in their space.
    if (f.thumb && !f.thumb->isEmpty()) {
        const QImage still = QImage::fromData(*f.thumb);
        // The sender's bytes count as a picture only if they decode; otherwise no still is
        // offered.
        if (!still.isNull()) {
            m.insert(QStringLiteral("picture"), *f.thumb);
            m.insert(QStringLiteral("width"), still.width());
            m.insert(QStringLiteral("height"), still.height());
        }
    }
    co_return m;
}

QCoro::Task<std::optional<QString>> CardMedia::copyToPlay(ChatRow row, ChatPart part) {
    auto fetching = pathOf(std::move(row), std::move(part));
    const QString path = co_await std::move(fetching);
    auto copying = stelvane::runAside([path] { return copyForPlayer(path); });
    const QString copy = co_await std::move(copying);
    co_return copy;
}

QCoro::Task<void> CardMedia::play(ChatRow row, ChatPart part) {
    // The same part still has its engine, so it resumes where it was paused, or from the start
    // once it has ended.
    if (_engine && _part == part.id) {
        if (_engine->now().ended())
            _engine->seek(Micros(0));
        _engine->play();
        co_return;
    }
    const std::weak_ptr<int> alive = _alive;
    // Taken now because part is moved into pathOf below.
    const qint64 id = part.id;
    auto fetching = pathOf(std::move(row), std::move(part));
    const QString path = co_await std::move(fetching);
    if (alive.expired())
        co_return;
    // The old message is stopped only once the new file is at hand, so it keeps playing during the
    // fetch and also when the fetch fails.
    stop();
    const VideoEngines engines = _engines ? _engines() : VideoEngines::mediaPlayer();
    _engine = engines.make ? engines.make() : nullptr;
    if (!_engine)
        throw stelvane::UserError(QStringLiteral("nothing here can play sound"));
    _part = id;
    // Kept to recognise this engine later: after a wait, _engine may already hold another one.
    VideoEngine *engine = _engine.get();
    connect(engine, &VideoEngine::changed, this, [this, engine] {
        if (_engine.get() == engine)
            heard();
    });
    auto opening = engine->open(path);
    co_await std::move(opening);
    // While the file was opening, a later play may have replaced the engine. In that case this
    // pointer may dangle, so it is compared but not used.
    if (alive.expired() || _engine.get() != engine)
        co_return;
    // The error is copied out before stop gives the engine away.
    if (const auto error = engine->now().error) {
        stop();
        throw stelvane::UserError(*error);
    }
    engine->play();
}

void CardMedia::pause() {
    if (_engine)
        _engine->pause();
}

// When a 5 second message ends, this tells position 0, duration 5000 and playing false.
void CardMedia::heard() {
    const auto &now = _engine->now();
    // Played to its end, the message goes back to its start.
    const bool ended = now.ended();
    tell({{QStringLiteral("part"), _part},
          {QStringLiteral("position"), ended ? qint64(0) : millisOf(now.position)},
          {QStringLiteral("duration"), millisOf(now.duration)},
          {QStringLiteral("playing"), now.playing && !ended}});
}

void CardMedia::stop() {
    if (!_engine)
        return;
    // Disconnected before the release, so that changes the engine reports while letting go aren't
    // told as playback.
    disconnect(_engine.get(), nullptr, this, nullptr);
    // The move leaves _engine null, which is how pause, play and a second stop know that nothing
    // is loaded.
    auto t = releaseThen(std::move(_engine));
    Q_UNUSED(t);
    _part = -1;
}

} // namespace quorvel
