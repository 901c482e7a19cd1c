/*
 * Keeps one note as a version history, stored through the settings and exchanged with the
 * account's other devices. Typing goes into a pending text that flush turns into a version, sends
 * and stores; a version heard from the network goes through take, which may merge it and send the
 * merge on. fold brings earlier messages into the same note and remembers how far it got. Pending
 * text has to be flushed before the history takes in anything else, since the history knows
 * nothing of it.
 */
#include "quorvel_screens/chat_helpers/notes_doc.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QCryptographicHash>

#include <exception>

namespace quorvel {

using stelvane::Json;
using stelvane::notes::NoteHistory;

namespace {
constexpr auto kKey = "notes_doc";
constexpr auto kKind = "note-mine";
// Versions held back for a parent still on its way.
constexpr qsizetype kMaxWaiting = 64;

QString editId() {
    return QStringLiteral("s") + QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(9).toHex());
}
// The id follows from the text alone, so devices that fold the same text arrive at the same id;
// editId is random instead, so that separate edits stay distinct.
QString foldId(const QString &text) {
    return QStringLiteral("f") +
           QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}
} // namespace

// ---- port

AppNotesPort::AppNotesPort(AppState *settings, Sms *phone, Net *net) : _settings(settings), _phone(phone), _net(net) {}

bool AppNotesPort::ownNetwork() const { return _phone && _phone->ownNetwork(); }

QString AppNotesPort::read() const { return _settings ? _settings->choice(QString::fromLatin1(kKey), QString()) : QString(); }

void AppNotesPort::write(const QString &text) {
    if (_settings)
        _settings->keep(QString::fromLatin1(kKey), text);
}

qint64 AppNotesPort::nowMs() const { return stelvane::nowMs(); }

Net *AppNotesPort::net() const { return _net.data(); }

std::optional<QString> AppNotesPort::ownAccount() const { return _net ? _net->me() : std::nullopt; }

// The body comes by value because the coroutine can outlive the caller's string. No member is read
// after the wait, so the port may be gone by then. Missing parts, unreadable JSON and exceptions
// all answer false.
QCoro::Task<bool> AppNotesPort::send(QString body, bool kept) {
    QPointer<Net> net = _net;
    if (!_settings || !ownNetwork() || !net)
        co_return false;
    const auto parsed = stelvane::parseJson(body.toUtf8());
    if (!parsed)
        co_return false;
    try {
        auto sending = net->sendMine(Envelope::make(QString::fromLatin1(kKind), {.body = *parsed}),
                                     kept ? QStringLiteral("kept") : QStringLiteral("live"));
        const Delivery d = co_await std::move(sending);
        co_return d.sent();
    } catch (const std::exception &e) {
        stelvane::devLog(u"notes", QStringLiteral("the note's version was not sent: %1").arg(QString::fromUtf8(e.what())));
        co_return false;
    }
}

// ---- document

NotesDoc::NotesDoc(AppNotesPort port, QObject *parent)
    : QObject(parent), _port(std::move(port)), _history(std::make_unique<NoteHistory>(NoteHistory::empty())) {
    load();
}

NotesDoc::~NotesDoc() {
    if (Net *net = _port.net(); net && _hearing >= 0)
        net->dropHandler(_hearing);
}

void NotesDoc::load() {
    const QString saved = _port.read();
    const auto value = saved.isEmpty() ? std::nullopt : stelvane::parseJson(saved.toUtf8());
    if (!value)
        return;
    // Two stored shapes are read: an object with the history under "history", as keepNow writes
    // it, or the bare history itself.
    const bool wrapped = value->is_object() && value->contains("history");
    *_history = NoteHistory::fromJson(wrapped ? (*value)["history"] : *value);
    if (value->is_object() && value->contains("folded"))
        _folded = stelvane::jsonInteger((*value)["folded"]);
}

// Pending text wins over the history, so a reader sees what was typed before it is a version.
QString NotesDoc::text() const { return _pending ? *_pending : _history->text(); }

bool NotesDoc::empty() const { return !_history->head() && !_pending; }

void NotesDoc::edited(const QString &text) {
    if (text == this->text())
        return;
    _pending = text;
    if (!_saveTimer) {
        _saveTimer = stelvane::Clock::instance().createTimer(this);
        _saveTimer->setSingleShot(true);
        connect(_saveTimer, &stelvane::Timer::timeout, this, &NotesDoc::flush);
    }
    // Starting again on each edit pushes the save back, so a run of quick edits becomes one
    // version once typing pauses for saveDelayMs.
    _saveTimer->start(saveDelayMs);
    Q_EMIT changed();
}

void NotesDoc::flush() {
    // A direct call, as from take or fold, also cancels the timer, which would otherwise fire for
    // text already saved.
    if (_saveTimer)
        _saveTimer->stop();
    if (!_pending)
        return;
    const QString text = *_pending;
    _pending.reset();
    if (const auto message = _history->save(text, _port.nowMs(), editId()))
        tell(QString::fromUtf8(stelvane::dumpJson(message->toJson())));
    keepNow();
}

void NotesDoc::keepNow() {
    Json doc = {{"history", _history->toJson()}};
    if (_folded)
        doc["folded"] = *_folded;
    _port.write(QString::fromUtf8(stelvane::dumpJson(doc)));
}

void NotesDoc::tell(const QString &body) {
    // Nobody waits for it: a version not sent stays in the history.
    auto sending = _port.send(body, true);
    // QCoro starts a task at once and lets it run on after the task object is dropped, so the send
    // is not cancelled here.
    Q_UNUSED(sending);
}

// An empty note starts from all the messages; a note with text but no mark only gets the mark;
// otherwise just the messages later than the mark are added. With a mark of 100 and messages at
// 90, 100 and 130, only the last is added and the mark becomes 130, so folding the same list again
// adds nothing.
void NotesDoc::fold(const QList<Earlier> &earlier) {
    qint64 newest = _folded.value_or(0);
    for (const Earlier &e : earlier)
        newest = std::max(newest, e.at);
    if (empty()) {
        _folded = newest;
        QStringList bodies;
        for (const Earlier &e : earlier)
            bodies << e.body;
        const QString text = foldedText(bodies);
        if (text.isEmpty()) {
            keepNow();
            return;
        }
        if (const auto message = _history->start(text, foldId(text)))
            tell(QString::fromUtf8(stelvane::dumpJson(message->toJson())));
        keepNow();
        Q_EMIT changed();
        return;
    }
    if (!_folded) {
        // Written here before any fold: the earlier messages count as in it.
        _folded = newest;
        keepNow();
        return;
    }
    const qint64 before = *_folded;
    _folded = newest;
    QStringList bodies;
    for (const Earlier &e : earlier)
        if (e.at > before)
            bodies << e.body;
    const QString added = foldedText(bodies);
    if (added.isEmpty()) {
        keepNow();
        return;
    }
    QString current = text();
    while (!current.isEmpty() && current.back().isSpace())
        current.chop(1);
    // The new mark is already set, so the flush below stores it together with the longer text. "a"
    // with trailing blank lines and an added "b" become "a", one empty line, "b".
    edited(current.isEmpty() ? added : current + QStringLiteral("\n\n") + added);
    flush();
    Q_EMIT changed();
}

QString NotesDoc::foldedText(const QStringList &texts) {
    QStringList out;
    for (const QString &t : texts) {
        QString piece = t.trimmed();
        if (piece.isEmpty())
            continue;
        // A piece that opens with the paperclip keeps only its first line.
        if (piece.startsWith(QStringLiteral("\U0001F4CE ")))
            piece = piece.section(u'\n', 0, 0);
        out << piece;
    }
    return out.join(QStringLiteral("\n\n"));
}

bool NotesDoc::heard(const Received &received) {
    if (received.envelope.kind() != QLatin1String(kKind))
        return false;
    const std::optional<QString> own = _port.ownAccount();
    // Only a sealed message whose sender is this very account may change the note, and only while
    // there is a store to keep it in.
    if (!received.sealed || !own || received.peer.id != *own || !_port.hasStore()) {
        stelvane::devLog(u"notes", QStringLiteral("a note version not from this account's devices was dropped"));
        return false;
    }
    return take(received.envelope.body());
}

void NotesDoc::hearOnNet() {
    Net *net = _port.net();
    if (_hearing >= 0 || !net)
        return;
    // The handler holds a guarded pointer, so a call after this object is gone does nothing.
    // _hearing also keeps a second call from registering twice.
    QPointer<NotesDoc> self(this);
    _hearing = net->onReceived([self](const Received &r) {
        if (self)
            self->heard(r);
    });
}

bool NotesDoc::take(const Json &body) {
    using Kind = stelvane::notes::NoteTaken::Kind;
    // What is being written becomes a version first, so a merge keeps it.
    flush();
    // Read after the flush, so the comparison at the end shows only what the incoming version
    // changed.
    const QString before = _history->text();
    const auto taken = _history->take(body);
    switch (taken.kind) {
    case Kind::refused:
        stelvane::devLog(u"notes", QStringLiteral("a note version that does not read was dropped"));
        return false;
    case Kind::held: return true;
    case Kind::waiting:
        _waiting.append(stelvane::dumpJson(body));
        // A 65th waiting version pushes out the one that has waited longest. The queue is not part
        // of what keepNow writes.
        if (_waiting.size() > kMaxWaiting)
            _waiting.removeFirst();
        return true;
    case Kind::older:
    case Kind::advanced:
    case Kind::merged: break;
    }
    if (taken.merge)
        tell(QString::fromUtf8(stelvane::dumpJson(taken.merge->toJson())));
    // A parent has come: what waited for it may follow now.
    for (bool moved = true; moved && !_waiting.isEmpty();) {
        // Each version that leaves the queue may be the parent of one earlier in it, so the scan
        // starts over. With C before B in the queue, and B following the version just taken, the
        // first pass takes B and the second takes C. It ends when a whole pass removes nothing.
        moved = false;
        for (qsizetype k = 0; k < _waiting.size(); ++k) {
            const auto held = stelvane::parseJson(_waiting[k]);
            const auto again = held ? _history->take(*held) : stelvane::notes::NoteTaken{};
            if (again.kind == Kind::waiting)
                continue;
            _waiting.removeAt(k);
            if (again.merge)
                tell(QString::fromUtf8(stelvane::dumpJson(again.merge->toJson())));
            moved = true;
            break;
        }
    }
    keepNow();
    // The history is stored even when the text came out the same; only a different text is
    // announced.
    if (_history->text() != before)
        Q_EMIT changed();
    return true;
}

} // namespace quorvel
