/*
 * Keeps one space's log in step with the files service and folds it into the listing. A refresh
 * ensures the space at the service, reads the pages after seq, has the entries opened by the host
 * and checked, appends them, then rebuilds list and saves a copy that _load can read back. The
 * fields entries, seq and strictAfter describe the same log and are reset together. Coroutines
 * hold their own copy of _alive and must look at it after each await before touching the space.
 */
#include "quorvel_messaging/files/files_space.h"

#include "quorvel_messaging/files/files_roster.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/kept_writer.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;

namespace {

const QString notConnected = QStringLiteral("Not connected to the relay yet.");

// Takes a number written as a float too, cutting off its fraction: 7.0 gives 7.
std::optional<qint64> wholeNumber(const Json &v) {
    if (v.is_number_float())
        return qint64(v.get<double>());
    return stelvane::jsonInteger(v);
}

std::optional<qint64> wholeAt(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : wholeNumber(*it);
}

} // namespace

QCoro::Task<std::vector<LoggedOp>> FilesSpaceHost::checkAside(std::vector<LoggedOp> entries, QString room) {
    // The work gets its own copies of the entries and the room, so it does not reach into this
    // coroutine's frame.
    auto checking = stelvane::runAside([entries, room] { return files_model::checkAll(entries, room); });
    co_return co_await std::move(checking);
}

// Starts with an empty listing under rules that know no owner, so list can be asked before
// anything is loaded.
FilesSpace::FilesSpace(FilesChannel channel_, FilesSpaceHost *host)
    : channel(std::move(channel_)), list(FilesList::read({}, std::make_shared<OwnerRules>(std::nullopt))),
      _host(host) {}

// Cleared first, so that coroutines still waiting, which share this flag, find the space gone when
// they resume.
FilesSpace::~FilesSpace() {
    *_alive = false;
    _dispose();
}

QString FilesSpace::room() const { return FileSeal::filesRoom(channel.seed); }

QString FilesSpace::_file() const {
    return QDir(_host->dataFolder()).filePath(QStringLiteral("spaces/%1.json").arg(room()));
}

// Unset values are left out rather than written as zero, so _load reads them back as unset.
Json FilesSpace::_kept() const {
    Json log = Json::array();
    for (const LoggedOp &e : entries)
        log.push_back(e.toJson());
    Json j{{"seq", seq}, {"log", std::move(log)}};
    if (strictAfter)
        j["sa"] = *strictAfter;
    if (info)
        j["info"] = info->toJson();
    return j;
}

void FilesSpace::_load() {
    const auto value = stelvane::KeptWriter::read(_file());
    if (!value)
        return;
    try {
        // Parsed into a local list first, so an entry that throws leaves the present ones as they
        // were.
        std::vector<LoggedOp> read;
        if (const auto log = value->find("log"); log != value->end() && log->is_array()) {
            const QString r = room();
            for (const Json &item : *log) {
                auto e = LoggedOp::fromJson(item);
                if (!e)
                    continue;
                // Entries kept with a verdict keep it; only those still unchecked are checked now.
                read.push_back(e->trust == OpTrust::unchecked ? e->checked(r) : std::move(*e));
            }
        }
        entries = std::move(read);
        seq = wholeAt(*value, "seq").value_or(0);
        strictAfter = wholeAt(*value, "sa");
        if (const auto i = value->find("info"); i != value->end() && i->is_object())
            info = FilesInfo::from(*i);
        loaded = true;
    } catch (const std::exception &e) {
        stelvane::devLog(u"files", QStringLiteral("kept copy of %1 unreadable: %2").arg(room(), stelvane::errorText(e)));
        return;
    }
    _reread();
}

// Folds the whole log anew rather than adding to the list, because a change of rules or roster can
// alter how earlier entries count.
void FilesSpace::_reread() {
    FilesList::ReadOptions options;
    // The judge captures the host and a copy of the channel, not the space itself.
    const FilesChannel c = channel;
    FilesSpaceHost *host = _host;
    options.rosters = [host, c](const Json &roster, const std::optional<LoggedRoster> &previous) {
        return host->logged(c, roster, previous);
    };
    const auto trusted = _host->trusted(channel);
    options.rulesVersion = trusted ? trusted->version() : 0;
    options.strictAfter = strictAfter;
    list = FilesList::read(entries, _host->rulesOf(channel), options);
}

// For when the service's log turns out shorter than the position held here. The old positions mean
// nothing in the new log, so strictAfter goes too, and the emptied state is saved over the old
// copy.
void FilesSpace::_startOver() {
    entries.clear();
    seq = 0;
    strictAfter.reset();
    skippedRoster = -1;
    _reread();
    _save();
}

void FilesSpace::_save() {
    // A save asked for after disposal must not start the cancelled writer again.
    if (disposed)
        return;
    if (!_writer)
        _writer = std::make_unique<stelvane::KeptWriter>([this] { return _file(); }, [this] { return _kept(); }, 300,
                                                         2000);
    _writer->save();
}

// Calls made while a refresh runs wait for that one instead of starting another, and share its
// outcome, including an exception.
QCoro::Task<void> FilesSpace::refresh() {
    auto pending = _running;
    if (!pending) {
        pending = std::make_shared<stelvane::Pending<bool>>();
        // Must be set before the body starts: the body runs at once up to its first suspension and
        // may even finish there, and clearing _running would then come too early.
        _running = pending;
        auto alive = _alive;
        // What the body needs comes as parameters, which live in the coroutine's frame. Captures
        // would live in the lambda object, which is gone when this call ends.
        auto body = [](FilesSpace *self, std::shared_ptr<stelvane::Pending<bool>> done,
                       std::shared_ptr<bool> alive) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                auto refreshing = self->_refresh();
                co_await std::move(refreshing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (*alive && self->_running == done)
                self->_running.reset();
            if (failure)
                done->fail(failure);
            else
                done->complete(true);
        };
        auto run = body(this, pending, alive);
        Q_UNUSED(run);
    }
    auto waiting = stelvane::outcome<bool>(pending);
    co_await std::move(waiting);
}

QCoro::Task<void> FilesSpace::_refresh() {
    auto alive = _alive;
    refreshedAt = QDateTime::currentDateTimeUtc();
    const auto client = _host->api(channel);
    if (!client) {
        // With a loaded copy, being offline is no error, as the listing can still be shown.
        if (loaded)
            error.reset();
        else
            error = FilesError(notConnected, 0);
        offline = true;
        _reread();
        _host->moved();
        co_return;
    }
    busy = true;
    offline = false;
    _host->moved();
    // Held back until busy is cleared and the host told, then thrown on.
    std::exception_ptr other;
    try {
        bool again = false;
        try {
            auto reading = _read(client);
            co_await std::move(reading);
        } catch (const FilesError &e) {
            if (e.status() != 404)
                throw;
            again = true;
        }
        if (!*alive)
            co_return;
        // A 404 may mean the service no longer has the space, so it is ensured afresh and read
        // once more. A second 404 is reported like other failures.
        if (again) {
            ensured = false;
            auto reading = _read(client);
            co_await std::move(reading);
            if (!*alive)
                co_return;
        }
        error.reset();
        loaded = true;
        _reread();
        _save();
    } catch (const FilesError &e) {
        if (!*alive)
            co_return;
        // A FilesError is left in this field rather than thrown, so those waiting on refresh see
        // it complete normally and must look here.
        error = e;
        _reread();
    } catch (...) {
        other = std::current_exception();
    }
    if (!*alive)
        co_return;
    busy = false;
    _host->moved();
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<void> FilesSpace::_ensure(std::shared_ptr<FilesApi> client) {
    auto alive = _alive;
    const auto roster = _host->trusted(channel);
    const qint64 v = roster ? roster->version() : 0;
    // Asked again only when the trusted roster is newer: ensured at version 3, a version 4 asks
    // again, another 3 does not.
    if (ensured && ensuredVersion >= v)
        co_return;
    const std::optional<Json> statement = roster ? _host->statement(*roster) : std::nullopt;
    const std::optional<QString> circle = _host->circleHash(channel);
    FilesInfo answer;
    bool without = false;
    try {
        auto asking = client->ensure(circle, channel.ownerKey, statement);
        answer = co_await std::move(asking);
    } catch (const FilesError &e) {
        // A statement that is too large (413), or a failure with status 0, is tried again without
        // the statement. The retry waits until after the handler, since co_await is not allowed
        // inside one.
        if (!statement || (e.status() != 413 && e.status() != 0))
            throw;
        without = true;
    }
    if (without) {
        auto asking = client->ensure(circle, channel.ownerKey, std::nullopt);
        answer = co_await std::move(asking);
    }
    if (!*alive)
        co_return;
    info = answer;
    // Compared only when both sides name an owner.
    if (!answer.owner.isEmpty() && !channel.ownerKey.isEmpty() && answer.owner != channel.ownerKey)
        throw FilesError(QStringLiteral("This space's files are held by someone else."), 403);
    // With seq at 40 here and 12 in the answer, the service's log is a different one, so the kept
    // entries are dropped.
    if (answer.seq < seq)
        _startOver();
    // Set only after the checks above, so a failure makes the next refresh ask again.
    ensured = true;
    ensuredVersion = v;
}

QCoro::Task<void> FilesSpace::_read(std::shared_ptr<FilesApi> client) {
    auto alive = _alive;
    // Comes before seq is read below, because it may start the log over and set seq back to 0.
    auto ensuring = _ensure(client);
    co_await std::move(ensuring);
    if (!*alive)
        co_return;
    const QByteArray key = FileSeal::filesKey(channel.seed);
    const QString r = room();
    // The position and the entries read are kept together, so that a failure
    // later in the read loses neither.
    qint64 at = seq;
    std::vector<LoggedOp> fresh;
    bool waiting = false;
    bool more = true;
    while (more && !waiting) {
        auto asking = client->log(at);
        const FilesApi::LogPage page = co_await std::move(asking);
        if (!*alive)
            co_return;
        if (page.seq < at) {
            _startOver();
            at = 0;
            fresh.clear();
            continue;
        }
        for (const Json &item : page.ops) {
            const auto s = item.find("s");
            const auto position = s == item.end() ? std::nullopt : wholeNumber(*s);
            // One entry without a position fails the whole read, and none of the fresh entries are
            // kept.
            if (!position)
                throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
            // Skips what was read already, so an entry served twice is added once and positions
            // only rise.
            if (*position <= at)
                continue;
            QByteArray sealed;
            // Missing or malformed text becomes empty bytes and still goes to the host, so a bad
            // entry does not block those after it by itself.
            if (const auto o = stelvane::jsonText(item, "o"))
                sealed = stelvane::base64Strict(stelvane::toStd(*o)).value_or(QByteArray());
            const auto opened = _host->openEntry(channel, key, sealed);
            if (opened.waiting) {
                // The position stays before this entry, so the next read begins with it once its
                // key is here.
                waiting = true;
                break;
            }
            LoggedOp e;
            e.seq = *position;
            if (const auto by = item.find("by"); by != item.end())
                e.by = by->is_string() ? stelvane::toQString(by->get<std::string>()) : stelvane::toQString(by->dump());
            e.at = wholeAt(item, "at").value_or(0);
            e.op = opened.op;
            e.trust = OpTrust::unsignedOp;
            e.servedVersion = wholeAt(item, "rv");
            // Half of the SHA-256 digest, 16 bytes, written as 32 hex digits.
            e.shortHash = NetCrypto::hex(NetCrypto::sha256(sealed).left(16));
            e.casMark = wholeAt(item, "c") == 1;
            fresh.push_back(std::move(e));
            at = *position;
        }
        // An empty page ends the loop even if more is promised, or the same position would be
        // asked for without end.
        more = page.more && !page.ops.empty();
    }
    _waitKey(waiting);
    std::vector<LoggedOp> checked;
    // Up to eight entries are checked right here; larger batches go to the worker.
    if (fresh.size() < 9) {
        checked = files_model::checkAll(fresh, r);
    } else {
        auto checking = _host->checkAside(std::move(fresh), r);
        checked = co_await std::move(checking);
        if (!*alive)
            co_return;
    }
    // Entries and position change with no await between them, and before info is asked for, so a
    // failure there can't leave one without the other.
    for (LoggedOp &e : checked)
        entries.push_back(std::move(e));
    seq = at;
    auto asking = client->info();
    FilesInfo now = co_await std::move(asking);
    if (!*alive)
        co_return;
    info = std::move(now);
    // Set once, at the first sight of cas, so later reads don't shift the mark.
    if (info->cas && !strictAfter)
        strictAfter = seq;
}

void FilesSpace::_waitKey(bool waiting) {
    if (!waiting) {
        keyWait.reset();
        return;
    }
    std::function<void()> taken;
    // A callback is made only for the first wait. Later calls pass an empty one and keep the
    // subscription already held, unless the host returns none, which ends the wait.
    if (!keyWait) {
        std::weak_ptr<bool> alive = _alive;
        taken = [this, alive] {
            const auto live = alive.lock();
            if (!live || !*live || disposed)
                return;
            auto again = refresh();
            Q_UNUSED(again);
        };
    }
    auto sub = _host->awaitKey(channel, taken);
    if (!sub)
        keyWait.reset();
    else if (!keyWait)
        keyWait = std::move(sub);
}

void FilesSpace::_listen() {
    if (pings || channel.textRoom.isEmpty())
        return;
    std::weak_ptr<bool> alive = _alive;
    // Holds the flag weakly and tests it before touching the space, as a message may arrive during
    // or after disposal.
    pings = _host->roomMessages(channel.textRoom, [this, alive](QByteArray payload) {
        const auto live = alive.lock();
        if (live && *live && !disposed)
            _heard(payload);
    });
}

void FilesSpace::_heard(const QByteArray &payload) {
    const auto plain = NetCrypto::open(channel.voiceKey, payload);
    if (!plain)
        return;
    const auto value = stelvane::parseJson(*plain);
    if (!value || !value->is_object() || stelvane::jsonText(*value, "t") != QStringLiteral("files"))
        return;
    // With seq at 20, a ping for 20 is old news and one for 21 brings a refresh. A ping without a
    // usable position refreshes too.
    if (const auto s = value->find("seq"); s != value->end()) {
        const auto position = stelvane::jsonInteger(*s);
        if (position && *position <= seq)
            return;
    }
    auto again = refresh();
    Q_UNUSED(again);
}

void FilesSpace::_dispose() {
    // Set before the rest is let go, so that a callback or save arriving late does nothing.
    disposed = true;
    timer.reset();
    pings.reset();
    keyWait.reset();
    if (_writer)
        _writer->cancel();
}

} // namespace quorvel
