/*
 * Lists where a file can be sent and carries out the user's choice. sendFileToChat gathers the
 * spaces and friends and shows them as choices, each of which starts a coroutine of its own. Both
 * coroutines first get the file onto this device, then hand its path to sendPathToRoom or
 * sendPathToFriend. Those two answer with a sentence when something went wrong and with nothing on
 * success, and the answer becomes a toast. Objects that can go away during a wait are held by
 * QPointer and tested again afterwards.
 */
#include "quorvel_screens/files/send_to_chat.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <chrono>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {
kit::ChoicesOptions titled(QString title) {
    kit::ChoicesOptions o;
    o.title = std::move(title);
    return o;
}
} // namespace

namespace send_to_chat {

// Pairs each space that may take files with a sort key, sorts by the key alone and drops the keys
// again. Without mayPostFiles every space that has no group passes.
std::vector<VoiceChannel> chatsFor(const std::vector<VoiceChannel> &spaces,
                                   const std::function<bool(const VoiceChannel &)> &mayPostFiles,
                                   const std::function<std::optional<QString>(const QString &circleSeed)> &circleName) {
    std::vector<std::pair<QString, VoiceChannel>> keyed;
    for (const VoiceChannel &space : spaces) {
        if (space.group || (mayPostFiles && !mayPostFiles(space)))
            continue;
        // A space outside circles keeps the empty key and so sorts before every key that starts
        // with 1.
        QString key;
        if (space.circle) {
            const QString name = circleName ? circleName(*space.circle).value_or(QString()) : QString();
            // The name orders the circles whatever their case, and the seed after it keeps two
            // circles of the same name from mixing their spaces. The null character sorts below
            // any other, so Book comes before Bookshop whatever their seeds are. A circle whose
            // name isn't known has an empty name and comes ahead of the named ones.
            key = QStringLiteral("1") + name.toLower() + QChar(u'\0') + *space.circle;
        }
        keyed.emplace_back(key, space);
    }
    // Stable, so the spaces of one circle, whose keys are equal, stay in the order they were
    // given.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<VoiceChannel> out;
    for (auto &[key, space] : keyed)
        out.push_back(std::move(space));
    return out;
}

std::vector<Buddy> friendsFor(bool ownNetwork, const QList<Buddy> &onePerUsername,
                              const std::function<bool(const Buddy &)> &elsewhere) {
    std::vector<Buddy> out;
    // Friends are offered only on the user's own network; elsewhere the list is empty whatever it
    // was given.
    if (!ownNetwork)
        return out;
    // Without an elsewhere function no friend is left out for being on another network.
    for (const Buddy &b : onePerUsername)
        if (b.state == QLatin1String("yes") && !(elsewhere && elsewhere(b)))
            out.push_back(b);
    std::stable_sort(out.begin(), out.end(),
                     [](const Buddy &a, const Buddy &b) { return a.shown().toLower() < b.shown().toLower(); });
    return out;
}

namespace {
// Trims again after each @ taken off, so "@ @ann " becomes "ann" and a text of nothing but @ signs
// becomes empty.
QString bare(QString text) {
    text = text.trimmed();
    while (text.startsWith(QLatin1Char('@')))
        text = text.mid(1).trimmed();
    return text;
}
} // namespace

// Falls back to the username when the nickname is empty once spaces and @ signs are taken away.
QString friendShown(const Buddy &buddy) {
    const QString nick = bare(buddy.name);
    return nick.isEmpty() ? bare(buddy.username) : nick;
}

QString friendHandle(const Buddy &buddy) { return QStringLiteral("@") + bare(buddy.username); }

// anyFriend picks the second line: with friends in the list it speaks of them, without any it
// tells that a friend by username could be a destination as well.
QString sheetTitle(const QString &fileName, bool anyFriend) {
    return stelvane::words::t(QStringLiteral("Send {name} to"), {{QStringLiteral("name"), fileName}}) + QLatin1Char('\n') +
           stelvane::words::t(anyFriend ? QStringLiteral("A space's chat, or a friend on your relay. Texts can't carry it.")
                                        : QStringLiteral("It goes into a space's chat, or to a friend by username on your relay."));
}

// Feeds chatsFor from the running app. Without Voice there are no channels and the list is empty;
// without Circles every space counts as allowed and no circle has a name.
std::vector<VoiceChannel> chatsForFiles(const SendToChatServices &s) {
    if (!s.voice)
        return {};
    QPointer<Circles> circles = s.circles;
    return chatsFor(
        s.voice->channels(),
        [circles](const VoiceChannel &space) {
            // Both permissions are needed, as the file goes in as a message: writing alone or
            // files alone leaves the space out.
            return !circles || (circles->allows(space, CirclePerm::write) && circles->allows(space, CirclePerm::files));
        },
        [circles](const QString &seed) -> std::optional<QString> {
            const Circle *c = circles ? circles->bySeed(seed) : nullptr;
            return c ? std::optional<QString>(c->manifest.name) : std::nullopt;
        });
}

std::vector<Buddy> friendsForFiles(const SendToChatServices &s) {
    if (!s.buddies)
        return {};
    QPointer<Buddies> buddies = s.buddies;
    // An unset ownNetwork counts as not being on the own network, which gives no friends.
    return friendsFor(s.ownNetwork && s.ownNetwork(), Buddies::onePerUsername(s.buddies->friends()),
                      [buddies](const Buddy &b) { return buddies && buddies->elsewhere(b); });
}

bool mayAttachIn(const Circles *circles, const HangoutRoom &room) {
    // A read-only space takes posts from its signers only.
    return mayAttachInSpace(circles, room, std::nullopt);
}

// Posts the file and then watches the room's outgoing list until the message has left it or
// failed. The room may be destroyed during any wait, so it is tested again at the top of each
// turn.
QCoro::Task<std::optional<QString>> sendPathToRoom(QPointer<HangoutRoom> room, QString path,
                                                   std::shared_ptr<FilesStore> store, bool mayAttach) {
    if (!room)
        co_return stelvane::words::t(QStringLiteral("It didn't go."));
    // Kept as a copy, since the failure sentence may need it after several waits.
    const QString spaceName = room->channel().name;
    // The room's own note, if it has one, goes before the general sentence about the role.
    if (!mayAttach)
        co_return room->removedNote().value_or(
            stelvane::words::t(QStringLiteral("Your role in {space} can't send files."), {{QStringLiteral("space"), spaceName}}));
    const std::shared_ptr<OutgoingMessage> message =
        room->sendFiles({HangoutRoom::FileToSend{false, path}}, std::move(store), HangoutRoom::FilesPost{});
    if (!message)
        co_return stelvane::words::t(QStringLiteral("It couldn't be read to send."));
    // Looked at once at once, then on each change of the room.
    for (;;) {
        if (!room)
            co_return stelvane::words::t(QStringLiteral("It didn't go."));
        const auto &out = room->outgoing();
        // Leaving the outgoing list is what counts as sent. This is asked before failed(), which
        // is looked at only while the message is still listed.
        if (std::find(out.begin(), out.end(), message) == out.end())
            co_return std::nullopt;
        if (message->failed()) {
            // The message's own error comes first, then the first file that has one, then the
            // general sentence, so the user always reads some reason.
            QString why = message->error.value_or(QString());
            for (const auto &f : message->files)
                if (why.isEmpty() && f->error)
                    why = *f->error;
            if (why.isEmpty())
                why = stelvane::words::t(QStringLiteral("It didn't go."));
            co_return stelvane::words::t(QStringLiteral("{error} It waits in {space}'s chat, with Try again."),
                                         {{QStringLiteral("error"), why}, {QStringLiteral("space"), spaceName}});
        }
        // Woken by the room's next change, or after a second. A direct
        // connection, so no queued call reaches a wait that is over when the
        // room tells of several changes at once.
        auto woke = std::make_shared<stelvane::Pending<bool>>();
        // The guard is the context of both the connection and the timer, so deleting it ends the
        // two together. Each turn of the loop makes its own guard and its own result.
        auto *guard = new QObject;
        QObject::connect(room.data(), &HangoutRoom::changed, guard, [woke] { woke->complete(true); });
        // A destroyed room sends no further change. The timer wakes the loop all the same, and the
        // test at its top then ends the wait.
        QTimer::singleShot(1000, guard, [woke] { woke->complete(false); });
        auto waiting = stelvane::outcome<bool>(woke);
        co_await std::move(waiting);
        guard->deleteLater();
    }
}

// Uploads the file to the channel shared with this friend, then sends a card that names it as a
// text. The upload has to come first, because the card carries the stored file that it returns.
QCoro::Task<std::optional<QString>> sendPathToFriend(Buddy buddy, QString path, SendToChatServices s, QString name) {
    std::optional<QByteArray> key;
    if (s.mineKey) {
        auto t = s.mineKey();
        key = co_await std::move(t);
    }
    // A missing key function, a function that gives no key and a missing store all end in the same
    // sentence.
    if (!key || !s.store)
        co_return stelvane::words::t(QStringLiteral("Files to a friend need a Stelvane account on this device."));
    // The upload's channel and the card take the same seed, so the card names the channel the file
    // went into.
    const QString seed = FileCard::seedOf(*key, buddy.id);
    const VoiceChannel space = FileCard::channelOf(seed);
    QString clean = SpaceFile::cleanName(name);
    if (clean.isEmpty())
        clean = QStringLiteral("File");
    const QFileInfo info(path);
    // Tested before anything is uploaded. A folder fails here as well as a missing path.
    if (!info.isFile())
        co_return stelvane::words::t(QStringLiteral("It couldn't be read to send."));
    auto file = std::make_shared<OutgoingFile>();
    file->path = path;
    file->name = clean;
    file->size = info.size();
    file->mime = FileKind::mimeOf(clean);
    file->retryable = true;
    std::optional<SpaceFile> stored;
    std::optional<QString> failed;
    // A coroutine can't wait inside a catch block, so the handlers only note the sentence and the
    // clearing up comes after them. FilesError is caught first because it brings a sentence of its
    // own.
    try {
        auto up = s.store->uploadForChat(space, file, s.username ? s.username().value_or(QString()) : QString(), {},
                                         FileCard::thumbMost(1));
        stored = co_await std::move(up);
    } catch (const FilesError &e) {
        failed = e.sentence();
    } catch (const std::exception &e) {
        failed = stelvane::words::t(QStringLiteral("It didn't go up: ")) + QString::fromUtf8(e.what());
    }
    // Past this block stored holds a value: the try either filled it or left a sentence in failed.
    if (failed) {
        s.store->drop(*file);
        co_return failed;
    }
    FileCard card;
    card.seed = seed;
    card.files = {*stored};
    bool sent = false;
    if (s.sendText) {
        auto t = s.sendText(friendHandle(buddy), card.words());
        sent = co_await std::move(t);
    }
    if (sent)
        co_return std::nullopt;
    // Asked only after the send, as it tells of the last one. Without a refusal the cause is given
    // as a missing connection, also when sendText isn't set.
    const std::optional<QString> refusal = s.lastRefusal ? s.lastRefusal() : std::nullopt;
    co_return refusal.value_or(
        stelvane::words::t(QStringLiteral("No connection. A friend by username is reached over the internet, through the relay.")));
}

} // namespace send_to_chat

namespace {

using Say = std::function<void(const QString &, brisomar::BrisomarToastTone)>;

// The file on this device, with "Getting …" while it comes.
QCoro::Task<QString> localCopy(std::shared_ptr<FilesStore> store, FilesChannel source, SpaceFile file, Say say) {
    // Only a file that isn't cached yet gets the toast; the path comes from fetch in both cases.
    if (!store->cached(file))
        say(stelvane::words::t(QStringLiteral("Getting {name}…"), {{QStringLiteral("name"), file.name}}),
            brisomar::BrisomarToastTone::neutral);
    auto t = store->fetch(source, file);
    co_return co_await std::move(t);
}

void sayFailure(const Say &say, const std::exception &e) {
    if (const auto *files = dynamic_cast<const FilesError *>(&e)) {
        if (files->status() != -1) // stopped by the user
            say(files->sentence(), brisomar::BrisomarToastTone::danger);
        // Returns for every FilesError, so that one stopped by the user ends without a toast and
        // doesn't reach the general sentence below.
        return;
    }
    say(stelvane::words::t(QStringLiteral("Couldn't send it: ")) + QString::fromUtf8(e.what()), brisomar::BrisomarToastTone::danger);
}

QString sendingTo(const QString &name, const QString &to) {
    return stelvane::words::t(QStringLiteral("Sending {name} to {to}"), {{QStringLiteral("name"), name}, {QStringLiteral("to"), to}});
}

void sayOutcome(const Say &say, const std::optional<QString> &sentence, const QString &name, const QString &to) {
    if (sentence)
        say(*sentence, brisomar::BrisomarToastTone::danger);
    else
        say(stelvane::words::t(QStringLiteral("{name} sent to {to}"), {{QStringLiteral("name"), name}, {QStringLiteral("to"), to}}),
            brisomar::BrisomarToastTone::success);
}

// Takes its arguments by value, because it runs on after the choice that started it has returned.
// The file is fetched before the space is held, so a slow download doesn't keep the space held.
QCoro::Task<void> sendIntoSpace(SendToChatServices s, FilesChannel source, SpaceFile file, VoiceChannel space, Say say) {
    QPointer<Voice> voice = s.voice;
    bool held = false;
    try {
        auto local = localCopy(s.store, source, file, say);
        const QString path = co_await std::move(local);
        HangoutRoom *room = nullptr;
        if (voice) {
            auto hold = voice->hold(space);
            room = co_await std::move(hold);
            // Set once the hold has come back, even if it brought no room, so each finished hold
            // is released once. When hold throws, it stays false and nothing is released.
            held = true;
        }
        // Reached without a room when Voice is gone as well as when the hold gave none.
        if (!room) {
            say(stelvane::words::t(QStringLiteral("Not connected to the relay yet. Try again in a moment.")),
                brisomar::BrisomarToastTone::danger);
        } else {
            say(sendingTo(file.name, space.name), brisomar::BrisomarToastTone::neutral);
            // The right to attach is asked again here, as it may have changed since the list of
            // choices was made.
            auto sending = send_to_chat::sendPathToRoom(room, path, s.store, send_to_chat::mayAttachIn(s.circles, *room));
            const std::optional<QString> sentence = co_await std::move(sending);
            sayOutcome(say, sentence, file.name, space.name);
        }
    } catch (const std::exception &e) {
        sayFailure(say, e);
    }
    // Stands after the catch so that success and failure both pass through it, and because a catch
    // block can't wait. Voice may have gone in the meantime.
    if (held && voice) {
        auto release = voice->release(space);
        co_await std::move(release);
    }
}

// The friend's counterpart of sendIntoSpace, with the same steps but no room to hold or release.
QCoro::Task<void> sendToFriend(SendToChatServices s, FilesChannel source, SpaceFile file, Buddy buddy, Say say) {
    try {
        auto local = localCopy(s.store, source, file, say);
        const QString path = co_await std::move(local);
        const QString shown = send_to_chat::friendShown(buddy);
        say(sendingTo(file.name, shown), brisomar::BrisomarToastTone::neutral);
        // The name is handed over on its own, as sendPathToFriend doesn't take it from the path.
        auto sending = send_to_chat::sendPathToFriend(buddy, path, s, file.name);
        const std::optional<QString> sentence = co_await std::move(sending);
        sayOutcome(say, sentence, file.name, shown);
    } catch (const std::exception &e) {
        sayFailure(say, e);
    }
}

} // namespace

void sendFileToChat(QWidget *context, FilesChannel source, SpaceFile file, SendToChatServices s) {
    // The toasts of a send come after the sheet has gone: the host is taken now.
    QPointer<QWidget> host = context;
    Say say = [host](const QString &text, brisomar::BrisomarToastTone tone) {
        if (host)
            kit::common::toast(host, text, std::nullopt, tone);
    };
    const std::vector<VoiceChannel> spaces = send_to_chat::chatsForFiles(s);
    const std::vector<Buddy> friends = send_to_chat::friendsForFiles(s);
    // Without a store nothing could be fetched or sent, so that ends like having no destination at
    // all.
    if (!s.store || (spaces.empty() && friends.empty())) {
        say(QString::fromUtf8(send_to_chat::nowhere()), brisomar::BrisomarToastTone::neutral);
        return;
    }
    QList<kit::Choice> choices;
    for (const VoiceChannel &space : spaces) {
        // The circle's name becomes the choice's second text; a space outside circles, or one
        // whose circle isn't found, gets an empty one.
        const Circle *circle = space.circle && s.circles ? s.circles->bySeed(*space.circle) : nullptr;
        choices << kit::Choice{space.name,
                               space.kind == SpaceKind(SpaceKind::Files) ? lucide::folder : lucide::messageCircle,
                               [s, source, file, space, say] {
                                   // A QCoro task starts at the call and runs on when its Task
                                   // object is dropped. The lambda holds copies, so the send
                                   // doesn't depend on the sheet.
                                   auto t = sendIntoSpace(s, source, file, space, say);
                                   Q_UNUSED(t);
                               },
                               false, {}, circle ? circle->manifest.name : QString()};
    }
    for (const Buddy &buddy : friends)
        choices << kit::Choice{send_to_chat::friendShown(buddy), lucide::userRound,
                               [s, source, file, buddy, say] {
                                   auto t = sendToFriend(s, source, file, buddy, say);
                                   Q_UNUSED(t);
                               },
                               false, {}, send_to_chat::friendHandle(buddy)};
    kit::common::showChoices(context, choices,
                             titled(send_to_chat::sheetTitle(file.name, !friends.empty())));
}

} // namespace quorvel
