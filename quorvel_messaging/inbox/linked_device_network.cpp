/*
 * Carries out the account's life cycle, file fetches and blocking by sending requests to the
 * helper with ask() and applying the answers to the members. The object may be destroyed while a
 * coroutine waits, so a QPointer is checked before members are used again. Two counters guard
 * against stale answers: start() compares _linkEvents, and fetch() compares _signOuts, with the
 * value noted before waiting. Files go from _mediaById, which holds the records, through fetch()
 * into _files, which remembers where each one lies on disk.
 */
#include "quorvel_messaging/inbox/linked_device_network.h"

#include "quorvel_messaging/inbox/helper_launch.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

LinkedDeviceNetwork::LinkedDeviceNetwork(Deps deps, Helper helper, QObject *parent)
    : HelperNetwork(std::move(deps), helper.displayName, helper.limits, parent), _helper(std::move(helper)) {
    // These helpers read a request's "id" and "op" before its arguments.
    _calls.setOrder(HelperCalls::Order::idFirst);
}

LinkedDeviceNetwork::~LinkedDeviceNetwork() = default;

// Only stores the sentence in _error; it does not notify listeners.
void LinkedDeviceNetwork::fail(const std::exception &e) {
    // The request layer's failures are state errors.
    if (const auto *said = dynamic_cast<const stelvane::UserError *>(&e))
        _error = QStringLiteral("Bad state: ") + said->sentence();
    else
        _error = stelvane::errorText(e);
}

QCoro::Task<void> LinkedDeviceNetwork::start(AppState *appState) {
    QPointer<LinkedDeviceNetwork> self(this);
    useState(appState);
    const QString helper = id();
    auto locating = locateHelper(_deps.helpers, helper);
    const auto path = co_await std::move(locating);
    if (!self)
        co_return;
    // Stays null when no helper was located. takeLink() is still called with it, and its false
    // return ends the start before any request is made.
    std::unique_ptr<HelperLink> link;
    if (path) {
        // The helper keeps its own session: no seal key.
        auto launching =
            launchHelper({_deps.helpers, helper, folder(), std::nullopt, helper, _helper.logLine, _deps.log}, path);
        link = co_await std::move(launching);
        if (!self)
            co_return;
    }
    if (!takeLink(std::move(link)))
        co_return;
    try {
        // Noted before asking: if a linking event arrives while the question is open, the numbers
        // differ and signedIn() is not called with the outdated status.
        const int linkEvents = _linkEvents;
        auto asking = ask(QStringLiteral("status"));
        const Json status = co_await std::move(asking);
        if (!self || linkEvents != _linkEvents)
            co_return;
        if (status.is_object() && isTrue(status, "linked"))
            signedIn(status);
    } catch (const std::exception &e) {
        // A failed status question is only logged. It does not set _error, and start() still
        // finishes normally.
        if (self)
            stelvane::devLog(u"inbox", helper + QStringLiteral(" status: ") + stelvane::errorText(e));
    }
}

QCoro::Task<void> LinkedDeviceNetwork::signOut() {
    QPointer<LinkedDeviceNetwork> self(this);
    const QString helper = id();
    // Marks downloads already under way as belonging to the old account: a fetch() that noted 4
    // finds 5 or more when it resumes and discards its result.
    ++_signOuts;
    try {
        auto asking = ask(QStringLiteral("unlink"));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        // A failed unlink does not stop the sign-out; the local data below is cleared either way.
        if (self)
            stelvane::devLog(u"inbox", helper + QStringLiteral(" unlink: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    ++_signOuts; // and what was asked while the unlink ran
    _kept.forgetChats();
    _contacts = Json::object();
    _files.clear();
    _mediaById.clear();
    forgetAccount();
    // The folder goes after _files and _mediaById are emptied, so no entry still points into it. A
    // folder that cannot be removed is reported in the debug output and the sign-out carries on.
    if (QDir files(filesFolder()); files.exists() && !files.removeRecursively())
        qDebug().noquote() << filesFolder() + QStringLiteral(": could not be removed");
    _account.reset();
    _state = InboxState::signedOut;
    save();
    // Comes last, so listeners that read the state on this signal find the account already gone.
    notifyListeners();
}

// A person stored with a null number gives the same empty result as a person who is not in
// _contacts at all.
std::optional<QString> LinkedDeviceNetwork::contactNumber(const QString &person) const {
    const auto it = _contacts.find(std8(person));
    if (it == _contacts.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

QList<InboxContact> LinkedDeviceNetwork::contacts() const {
    return helperContacts(
        id(), _contacts, _me, [this](const QString &person) { return nameOf(person); },
        [this](const QString &person) { return faceOf(person); });
}

void LinkedDeviceNetwork::read() { _kept.read(file()); }

Json LinkedDeviceNetwork::kept() const { return _kept.kept(); }

void LinkedDeviceNetwork::save() {
    // Hands over a function for the path instead of the path itself, so file() is evaluated when
    // it is called.
    _kept.save(this, [this] { return file(); });
}

QCoro::Task<std::optional<QString>> LinkedDeviceNetwork::fileOf(qint64 mediaId) {
    if (const auto known = _files.constFind(mediaId); known != _files.cend())
        co_return *known;
    // The media id is the key under which the fetch runs, and fetch() itself fills _files on
    // success, so later calls return above without suspending. A failed fetch leaves no entry
    // there and can be tried again.
    auto fetching = _fetches.once(this, mediaId, [this, mediaId] { return fetch(mediaId); });
    const auto path = co_await std::move(fetching);
    co_return path;
}

void LinkedDeviceNetwork::wantFile(qint64 mediaId) {
    fetchAhead([this, mediaId] { return fileOf(mediaId); }, id() + QStringLiteral(" file"));
}

// Tries the cheapest source first: the user's own local copy, then a complete file already in the
// folder, then a download from the helper. Yields none when the record is unknown, has no usable
// pointer, or the download fails.
QCoro::Task<std::optional<QString>> LinkedDeviceNetwork::fetch(qint64 mediaId) {
    const auto known = _mediaById.constFind(mediaId);
    if (known == _mediaById.cend())
        co_return std::nullopt;
    // Copied out of the hash because _mediaById may change while the download is awaited; pointer
    // below refers into this copy, not into the hash.
    const Json media = known->record;
    // A "local" copy is served only for the user's own sends, from our files.
    if (const QString local = textOf(media, "local"); !local.isEmpty() && known->mine)
        if (const auto inside = helper_media::insideFiles(filesFolder(), local)) {
            _files.insert(mediaId, *inside);
            co_return *inside;
        }
    const auto pointer = media.find("pointer");
    const auto named = pointer != media.end() && pointer->is_object() ? downloadName(mediaId, media) : std::nullopt;
    if (!named)
        co_return std::nullopt;
    const QString target = QDir(filesFolder()).filePath(*named);
    const qint64 size = intOf(media, "size");
    // A file left from an earlier run is reused without asking the helper, once heldWhole()
    // accepts it against the size in the record.
    if (heldWhole(target, size)) {
        _files.insert(mediaId, target);
        co_return target;
    }
    QPointer<LinkedDeviceNetwork> self(this);
    const int signOuts = _signOuts;
    try {
        const Json where = *pointer;
        // fetchWhole() chooses the path the helper writes to and passes it in as part; target is
        // the final place. The pointer is captured by value, so the request does not depend on
        // this frame's variables.
        auto fetching = fetchWhole(
            [this, where](QString part) { return ask(QStringLiteral("download"), Json{{"pointer", where}, {"path", std8(part)}}); },
            target, size, name());
        co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        // The account was signed out during the download. signOut() has already cleared _files and
        // the folder, so the late file is dropped instead of being recorded again.
        if (signOuts != _signOuts) {
            dropLateDownload(target);
            co_return std::nullopt;
        }
        _files.insert(mediaId, target);
        notifyListeners();
        co_return target;
    } catch (const std::exception &e) {
        // An error is shown only if the account it concerns is still the current one; after a
        // sign-out just the leftover file is dealt with.
        if (self && signOuts == _signOuts)
            fail(e);
        else if (self)
            dropLateDownload(target);
    }
    co_return std::nullopt;
}

QCoro::Task<void> LinkedDeviceNetwork::block(QString personId, QString name, bool on) {
    // Refused before anything is sent. As this is a coroutine, the caller meets the exception when
    // awaiting the task.
    if (_kept.isGroup(personId))
        throw stelvane::UserError(QStringLiteral("Only a person can be blocked"));
    QPointer<LinkedDeviceNetwork> self(this);
    auto asking = ask(QStringLiteral("block"), Json{{_helper.personKey, std8(personId)}, {"on", on}});
    // The helper is asked first: if it refuses, the exception leaves this method and the base
    // class's block() is not reached, so the app does not record a block the network did not make.
    co_await std::move(asking);
    if (!self)
        co_return;
    auto blocking = InboxNetwork::block(personId, name, on);
    co_await std::move(blocking);
}

QCoro::Task<void> LinkedDeviceNetwork::refreshBlocked() {
    if (_state != InboxState::ready)
        co_return;
    QPointer<LinkedDeviceNetwork> self(this);
    Json rows;
    try {
        auto asking = ask(QStringLiteral("blocked"));
        rows = co_await std::move(asking);
    } catch (const std::exception &e) {
        if (self)
            stelvane::devLog(u"inbox", id() + QStringLiteral(" blocked: ") + stelvane::errorText(e));
        // On failure the blocked list already held stays as it is.
        co_return;
    }
    if (!self)
        co_return;
    takeBlocked(*this, rows, _helper.personKey);
    notifyListeners();
}

} // namespace quorvel
