/*
 * Carries the composer's text and attached items into a send, and back into the field when the
 * send fails. send() shows a pending message, empties the composer, then takes the group's road,
 * the friend's road or the phone's texts. State reaches the view through signals: textPut replaces
 * the field's text, changed tells that something moved, reload follows an attempt. Texts, voice
 * notes and stickers share one sending flag, so one under way keeps the others from starting. The
 * coroutines hold a QPointer to the sender and test it before touching members after a wait,
 * because the sender may be gone by then.
 */
#include "quorvel_screens/conversation/composer/thread_sender.h"

#include "brisomar/src/haptics/haptics.h"
#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/friends/friend_files.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_base/quietly.h"

#include <QDateTime>
#include <QFile>

namespace quorvel::conversation {

namespace {

// The screen's own words, through the word table.
QString w(const char *text) { return stelvane::words::t(QString::fromUtf8(text)); }

QString saidText(const std::exception &e) {
    return saidOf(stelvane::errorText(e));
}

// A usage event; a failing log never stops or hides a send.
void tell(const SendRoads &roads, const QString &event, const QVariantMap &props) {
    // Calling an empty std::function would throw, so a missing road is tested first.
    if (!roads.analytics)
        return;
    try {
        roads.analytics(event, props);
    } catch (const std::exception &) {
        stelvane::logCaught(u"conversation", QStringLiteral("a usage event was not kept"));
    }
}

// The words of a failed send back in the field, before what was typed since.
QString withPutBack(const QString &words, const QString &now) {
    // "hello" put back before "wait" gives "hello", a line break, then "wait". If either side is
    // empty, the other comes back alone, without a stray line break.
    if (words.isEmpty())
        return now;
    if (now.isEmpty())
        return words;
    return words + QLatin1Char('\n') + now;
}

// A friend by username is not reached by the phone's texts: why the send stops, if any is one.
void refuseByUsername(const QStringList &addresses, const QStringList &files, const SendRoads &roads) {
    // One username among several addresses refuses the whole send, since the phone would get the
    // list in a single call.
    bool anyName = false;
    for (const QString &a : addresses)
        anyName = anyName || UsernameChats::isUsername(a);
    if (anyName) {
        // Files are judged before the connection, so a send with both troubles is told about the
        // files.
        if (!files.isEmpty())
            throw NotSent(w("pictures and files go to a friend by username from the phone "
                            "itself, or from a computer with an account of its own"));
        if (roads.ownNetwork) {
            // The port's own last refusal is preferred; the general sentence stands in when the
            // road is empty or has no reason to give.
            const std::optional<QString> why = roads.friendRefusal ? roads.friendRefusal() : std::nullopt;
            throw NotSent(why.value_or(w("no connection. A friend by username is reached over the internet, through the relay")));
        }
        throw NotSent(w("a friend by username is written to from the phone itself, or "
                        "from a computer with an account of its own"));
    }
}

} // namespace

ThreadSender::ThreadSender(SendRoads roads, ThreadShape shape, QString usageKind, QObject *parent)
    : QObject(parent), _roads(std::move(roads)), _shape(std::move(shape)), _usageKind(std::move(usageKind)) {}

void ThreadSender::setShape(ThreadShape shape) {
    _shape = std::move(shape);
    Q_EMIT changed();
}

qint64 ThreadSender::nowUs() const {
    if (_roads.nowUs)
        return _roads.nowUs();
    // Qt counts milliseconds here while pending messages are stamped in microseconds: 1500 ms
    // becomes 1500000.
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Unlike setText, which the view calls and which emits nothing, this also tells the view to
// replace what the field shows.
void ThreadSender::writeIn(const QString &text) {
    _text = text;
    Q_EMIT textPut(text);
}

int ThreadSender::attach(const QStringList &items) {
    // putBack appends files without looking at the limit, so the list can already be over it; the
    // max keeps the room from going below zero. With room for two, five items give the first two
    // and the answer 2.
    const int room = std::max(0, kMostAttached - int(_attached.size()));
    const int taken = std::min(room, int(items.size()));
    if (taken == 0)
        return 0;
    _attached << items.mid(0, taken);
    Q_EMIT changed();
    return taken;
}

void ThreadSender::removeAttached(int index) {
    if (index < 0 || index >= _attached.size())
        return;
    _attached.removeAt(index);
    Q_EMIT changed();
}

bool ThreadSender::canSend() const {
    // During an edit only the text counts: attached items can't stand in for it, and a send under
    // way doesn't block it.
    if (editing())
        return !_text.trimmed().isEmpty();
    return (!_text.trimmed().isEmpty() || !_attached.isEmpty()) && !_sending;
}

QString ThreadSender::eventKind(const std::exception &e) const {
    // NotSent derives from UserError, so it must be tested first or it would be reported as the
    // broader kind.
    if (dynamic_cast<const NotSent *>(&e))
        return QStringLiteral("NotSent");
    if (dynamic_cast<const stelvane::UserError *>(&e))
        return QStringLiteral("UserError");
    return QStringLiteral("Error");
}

Message ThreadSender::showPending(const QString &body, const QStringList &files) {
    const qint64 at = nowUs();
    // Part i is paired with file i below, so pendingMessage has to give at least one part per
    // file, in the files' order.
    Message m = pendingMessage(body, files, at);
    // The pending bubble draws its pictures from the same fetches.
    if (_roads.phone)
        for (int i = 0; i < files.size(); ++i)
            _roads.phone->putPart(m.parts[i].id, _roads.phone->photoFetch(files[i]));
    // The list is kept newest first. The returned copy carries the key by which dropPending finds
    // this entry later.
    _pending.prepend(m);
    Q_EMIT changed();
    return m;
}

void ThreadSender::dropPending(const Message &pending) {
    // The key is copied out first, as the argument may refer to an entry of the very list that
    // shrinks below. A message already settled is simply not found, and no signal goes out.
    const QString key = pending.key();
    const auto before = _pending.size();
    _pending.removeIf([&](const Message &m) { return m.key() == key; });
    if (_pending.size() != before)
        Q_EMIT changed();
}

void ThreadSender::settle(const QList<Message> &stored) {
    // Uses the same clock that stamped the pending messages, so an injected clock and the wall
    // clock are never mixed when ages are compared.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowUs() / 1000);
    const auto before = _pending.size();
    _pending.removeIf([&](const Message &p) { return pendingSettled(p, stored, now); });
    if (_pending.size() != before)
        Q_EMIT changed();
}

void ThreadSender::storeEmptyDraft() {
    Q_EMIT draftStopped();
    if (!_roads.phone)
        return;
    QPointer<Sms> phone = _roads.phone;
    const qint64 thread = _shape.thread;
    // The lambda captures nothing on purpose: captures live in the closure, which dies when this
    // function returns, while parameters are copied into the coroutine's own frame and outlast the
    // wait.
    auto store = [](QPointer<Sms> phone, qint64 thread) -> QCoro::Task<void> {
        try {
            co_await phone->setDraft(thread, QString());
        } catch (const std::exception &e) {
            if (phone)
                phone->devLog(QStringLiteral("composer"), QStringLiteral("draft not cleared: ") + stelvane::errorText(e));
        }
    };
    // Nobody awaits this task; it runs on after its handle is gone. That is why the failure is
    // caught inside, where it can still be logged.
    auto t = store(phone, thread);
    Q_UNUSED(t);
}

// A send that failed gives back what it took: the words, the files that did
// not go, and the reply while the user has not started another.
void ThreadSender::putBack(const std::optional<Message> &shown, const QString &words, const QStringList &files,
                           const std::optional<Message> &reply, quint64 replyStarts) {
    if (shown)
        dropPending(*shown);
    writeIn(withPutBack(words, _text));
    // Files that went stay sent: only the words come back.
    _attached << files;
    // The counter tells whether a reply was started since the send. If it was 4 at the send and is
    // 5 now, the old reply stays dropped, even when the newer one was already stopped. An edit
    // also keeps it out, because startEdit clears the reply and the two modes exclude each other.
    if (reply && _replyStarts == replyStarts && !_editing)
        _replyTo = reply;
}

QCoro::Task<void> ThreadSender::send() {
    const QString words = _text.trimmed();
    // Each early return here comes before any change, so the composer keeps its text, items and
    // reply.
    if ((words.isEmpty() && _attached.isEmpty()) || _sending)
        co_return;
    const QStringList addresses = _shape.addresses();
    if (addresses.isEmpty())
        co_return;
    // What a failure must give back is copied before the first wait, since the user can type,
    // attach or start another reply while the send runs.
    QPointer<ThreadSender> self(this);
    const QStringList files = _attached;
    const std::optional<Message> reply = _replyTo;
    const quint64 replyStarts = _replyStarts;
    QString body = words;
    // Only the body carries the quoted reply. The bare words are kept apart, so a failed send
    // returns what was typed and not the quote.
    if (reply && !words.isEmpty())
        body = dmReplyBody(effects::sentWith(reply->body).text, words);
    _replyTo.reset();
    // Kept for the failure event too, which adds the error's kind. The files are told by number
    // only.
    QVariantMap props{{QStringLiteral("chat"), QStringLiteral("thread")},
                      {QStringLiteral("kind"), _usageKind},
                      {QStringLiteral("files"), int(files.size())}};
    tell(_roads, QStringLiteral("message_sent"), props);
    std::optional<Message> shown;
    if (!body.isEmpty() || !files.isEmpty())
        shown = showPending(body, files);
    // Set before the first wait, so a second call made meanwhile returns at the check above.
    _sending = true;
    brisomar::haptic(brisomar::HapticKind::light);
    _attached.clear();
    writeIn(QString());
    storeEmptyDraft();
    Q_EMIT changed();
    // The shape may be replaced by setShape during a wait, and the sender may vanish; the local
    // copies keep this send on the roads it started with.
    const ThreadShape shape = _shape;
    const SendRoads roads = _roads;
    // Tells the handler below whether the files are already delivered and must not return to the
    // composer.
    bool filesWent = false;
    try {
        if (shape.isQuorvel()) {
            auto t = sendWords(body);
            co_await std::move(t);
        } else {
            bool sent = false;
            const bool one = addresses.size() == 1;
            const QString address = addresses.first();
            // A lone address without files tries the friend's road first, whether or not it is a
            // username. An answer of false is no error: a phone number then falls through to the
            // phone's texts, while a username is stopped by refuseByUsername.
            if (files.isEmpty() && one && !body.isEmpty() && roads.ownNetwork && roads.friendText) {
                auto t = roads.friendText(address, body);
                sent = co_await std::move(t);
            } else if (!files.isEmpty() && one && roads.ownNetwork && UsernameChats::isUsername(address)) {
                if (!roads.friendFiles)
                    throw NotSent(w("no connection"));
                try {
                    auto t = roads.friendFiles(address, files);
                    co_await std::move(t);
                } catch (const FriendFilesRefused &e) {
                    // Turned into NotSent so that the toast shows its sentence and the failure
                    // event counts it as a refusal.
                    throw NotSent(e.sentence());
                }
                // Must be set before the words are tried: if they fail, the handler would
                // otherwise attach the delivered files again.
                filesWent = true;
                // The files stand as their card now; only the words wait.
                if (self && shown && !body.isEmpty()) {
                    self->dropPending(*shown);
                    // shown now points to the bubble with the words alone, so a later failure or
                    // success removes the right one.
                    shown = self->showPending(body, {});
                }
                if (!body.isEmpty()) {
                    bool went = false;
                    if (roads.friendText) {
                        auto t = roads.friendText(address, body);
                        went = co_await std::move(t);
                    }
                    if (!went) {
                        const std::optional<QString> why = roads.friendRefusal ? roads.friendRefusal() : std::nullopt;
                        // The throw leads to putBack with an empty file list: the words return to
                        // the field, the files stay sent.
                        throw NotSent(w("the files went, the words did not: ") +
                                      why.value_or(w("no connection")));
                    }
                }
                // Keeps the delivered message from also going out through the phone below.
                sent = true;
                if (self && shown)
                    self->dropPending(*shown);
            }
            if (!sent) {
                // Runs before the phone is looked at, so a username gets its own explanation and
                // not a bare "no connection".
                refuseByUsername(addresses, files, roads);
                if (!roads.phone)
                    throw NotSent(w("no connection"));
                auto t = roads.phone->send(addresses, body, files);
                // The phone answers with the thread the message landed in, and the view is told to
                // follow it.
                const qint64 thread = co_await std::move(t);
                if (self)
                    Q_EMIT self->follow(thread);
            }
        }
    } catch (const std::exception &e) {
        // The event and the sound use local copies, so they still happen when the sender is gone;
        // only putBack and the toast need it.
        QVariantMap failed = props;
        failed.insert(QStringLiteral("error"), eventKind(e));
        tell(roads, QStringLiteral("message_failed"), failed);
        if (roads.failedSound)
            roads.failedSound();
        if (self) {
            self->putBack(shown, words, filesWent ? QStringList() : files, reply, replyStarts);
            Q_EMIT self->toast(w("Couldn't send: ") + saidText(e), true);
        }
    }
    if (!self)
        co_return;
    // Reached after success and failure alike. After a phone, group or plain friend send the
    // pending bubble is still there; settle removes it once the stored messages account for it.
    self->_sending = false;
    Q_EMIT self->changed();
    Q_EMIT self->reload();
}

// Shows no pending message and touches no composer state. Errors are thrown to the caller, so
// send, retry and applyEdit can each word their own toast.
QCoro::Task<void> ThreadSender::sendWords(QString text) {
    QPointer<ThreadSender> self(this);
    const ThreadShape shape = _shape;
    const SendRoads roads = _roads;
    if (!shape.isQuorvel()) {
        if (!roads.phone)
            throw NotSent(w("no connection"));
        auto t = roads.phone->send(shape.addresses(), text, {});
        const qint64 thread = co_await std::move(t);
        if (self)
            Q_EMIT self->follow(thread);
        co_return;
    }
    if (shape.closed)
        throw NotSent(*shape.closed);
    bool went = false;
    if (roads.groupText) {
        // Reading groupId relies on isQuorvel being true only for a shape that has one.
        auto t = roads.groupText(*shape.groupId, text);
        went = co_await std::move(t);
    }
    // A missing road and an answer of false end in the same refusal.
    if (!went)
        throw NotSent(w("no connection. A group of friends needs the internet"));
}

QCoro::Task<void> ThreadSender::retry(Message message, std::optional<QString> body) {
    QPointer<ThreadSender> self(this);
    // A body is given when the failed message was edited first; otherwise the old words go again.
    const QString text = body.value_or(message.body);
    QPointer<Sms> phone = _roads.phone;
    // A failed picture message is resent by its id, in place. No second message is made, so there
    // is no old row to delete afterwards.
    if (!_shape.isQuorvel() && message.kind == QLatin1String("mms")) {
        try {
            if (!phone)
                throw NotSent(w("no connection"));
            auto t = phone->resendMms(message.id, body);
            co_await std::move(t);
        } catch (const std::exception &e) {
            if (self)
                Q_EMIT self->toast(w("Couldn't send: ") + saidText(e), true);
        }
        if (self)
            Q_EMIT self->reload();
        co_return;
    }
    // The failed row stays until the new send was taken, so a refused send
    // loses nothing.
    bool taken = false;
    try {
        auto t = sendWords(text);
        co_await std::move(t);
        taken = true;
    } catch (const std::exception &e) {
        if (self) {
            // The failed row is still in the list at this point, so the words are both there and
            // in the field.
            self->writeIn(withPutBack(text.trimmed(), self->_text));
            Q_EMIT self->toast(w("Couldn't send: ") + saidText(e), true);
        }
    }
    if (taken) {
        // A try of its own: the words have gone by now, so a failed delete must not put them back,
        // and it gets a different toast.
        try {
            if (phone) {
                auto t = phone->deleteMessage(message);
                co_await std::move(t);
            }
        } catch (const std::exception &e) {
            if (self)
                Q_EMIT self->toast(w("Couldn't delete: ") + saidText(e), true);
        }
    }
    if (self)
        Q_EMIT self->reload();
}

void ThreadSender::startReply(const Message &message) {
    // Ending the edit first brings back the draft that was set aside, so the reply starts from the
    // user's own text.
    if (editing())
        cancelEdit();
    _replyTo = message;
    // putBack compares this count to see whether a newer reply has taken the place of the one it
    // holds.
    ++_replyStarts;
    Q_EMIT changed();
    Q_EMIT focusField();
}

void ThreadSender::stopReplying() {
    _replyTo.reset();
    Q_EMIT changed();
}

void ThreadSender::startEdit(const Message &message) {
    // The draft is saved only on entering edit mode. Going straight from editing one message to
    // another, the field holds the first message's text, which would overwrite the real draft.
    if (!editing())
        _draftBeforeEdit = _text;
    _replyTo.reset();
    _editing = message;
    writeIn(message.body);
    Q_EMIT changed();
    Q_EMIT focusField();
}

void ThreadSender::cancelEdit() {
    if (!editing())
        return;
    // The mode ends before the text is written, so whoever hears textPut already finds editing()
    // false.
    _editing.reset();
    writeIn(_draftBeforeEdit);
    _draftBeforeEdit.clear();
    Q_EMIT changed();
}

ThreadSender::Saved ThreadSender::saveEdit() {
    if (!_editing)
        return Saved::nothing;
    const QString t = _text.trimmed();
    // A copy, because cancelEdit empties _editing before the message is used again below.
    const Message message = *_editing;
    // Outer white space doesn't count: " hi " against "hi" is no change. An emptied text ends the
    // edit and leaves the message as it was.
    if (t.isEmpty() || t == message.body.trimmed()) {
        cancelEdit();
        return Saved::ended;
    }
    // A failed message is sent again with the new words through retry, not edited in the store.
    if (message.state == QLatin1String("failed")) {
        cancelEdit();
        auto r = stelvane::quietly(QStringLiteral("conversation"), QStringLiteral("a retry failed"), retry(message, t));
        Q_UNUSED(r);
        return Saved::retried;
    }
    // The edit stays open while the screen asks; applyEdit closes it.
    return Saved::ask;
}

QCoro::Task<void> ThreadSender::applyEdit(Message message, QString text, bool correction) {
    QPointer<ThreadSender> self(this);
    // The message and text came by value, so closing the edit can't change what is stored below.
    cancelEdit();
    QPointer<Sms> phone = _roads.phone;
    try {
        if (!phone)
            throw NotSent(w("no connection"));
        auto e = phone->editMessage(message, text);
        co_await std::move(e);
        // The correction goes out only after the store took the edit; a failed edit throws past
        // it.
        if (correction && self) {
            auto s = self->sendWords(correctionText(text));
            co_await std::move(s);
        }
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(w("Couldn't edit: ") + stelvane::errorText(e), true);
    }
    if (self)
        Q_EMIT self->reload();
}

bool ThreadSender::upEdits(int key, Qt::KeyboardModifiers modifiers, const QList<Message> &timeline) {
    // The cheap tests come before the timeline is searched, and nothing has changed when the
    // answer is false.
    if (key != Qt::Key_Up || !upEditsLast(_text, modifiers) || editing() || !_roads.phoneBuild)
        return false;
    const std::optional<Message> last = lastEditable(timeline);
    if (!last)
        return false;
    startEdit(*last);
    return true;
}

namespace {

// A free coroutine holding only the phone, so it can finish after the sender is gone, as record
// needs.
QCoro::Task<void> cancelRecording(QPointer<Sms> phone) {
    if (!phone)
        co_return;
    try {
        co_await phone->cancelVoice();
    } catch (const std::exception &e) {
        // Nothing is left to cancel on this side.
        if (phone)
            phone->devLog(QStringLiteral("voice"), QStringLiteral("cancel: ") + stelvane::errorText(e));
    }
}

} // namespace

QCoro::Task<void> ThreadSender::record() {
    if (_sending || _recording || !_roads.phone)
        co_return;
    QPointer<ThreadSender> self(this);
    QPointer<Sms> phone = _roads.phone;
    std::optional<qint64> seconds;
    try {
        auto t = phone->startVoice();
        seconds = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(saidText(e), true);
        co_return;
    }
    // The recording began while the sender disappeared. Nobody is left to send or discard it, so
    // it is cancelled here.
    if (!self) {
        if (seconds) {
            auto c = cancelRecording(phone);
            Q_UNUSED(c);
        }
        co_return;
    }
    // No seconds and no exception is taken as a barred microphone; thrown errors were handled
    // above.
    if (!seconds) {
        Q_EMIT toast(w("Turn on microphone access for desktop apps in Windows Settings › Privacy & "
                       "security › Microphone to record a voice message."),
                     true);
        co_return;
    }
    // Connected once per sender; a connection for each recording would show the toast several
    // times for one stop.
    if (!_hearsVoiceStops && phone) {
        _hearsVoiceStops = true;
        connect(phone, &Sms::voiceStopped, this, [this] {
            // A recording that was sent or discarded has already been reset, so a stop heard after
            // that says nothing.
            if (!_recording)
                return;
            _recording.reset();
            Q_EMIT changed();
            Q_EMIT toast(w("The recording was thrown away when you left Stelvane."), false);
        });
    }
    brisomar::haptic(brisomar::HapticKind::light);
    _recording = seconds;
    Q_EMIT changed();
}

QCoro::Task<void> ThreadSender::sendVoice() {
    if (_shape.people.isEmpty() || _sending || !_roads.phone) {
        // A voice note that can't go now is thrown away, so it doesn't keep recording.
        discardVoice();
        co_return;
    }
    QPointer<ThreadSender> self(this);
    QPointer<Sms> phone = _roads.phone;
    // Cleared before the wait, so a voiceStopped signal during the send doesn't claim the
    // recording was thrown away.
    _recording.reset();
    _sending = true;
    Q_EMIT changed();
    brisomar::haptic(brisomar::HapticKind::light);
    try {
        auto t = phone->sendVoice(_shape.addresses());
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(w("Couldn't send the voice message: ") + saidText(e), true);
    }
    if (!self)
        co_return;
    self->_sending = false;
    Q_EMIT self->changed();
    Q_EMIT self->reload();
}

void ThreadSender::discardVoice() {
    // The cancel isn't awaited: the composer leaves recording mode at once, whatever the phone
    // answers.
    auto c = cancelRecording(_roads.phone);
    Q_UNUSED(c);
    _recording.reset();
    Q_EMIT changed();
}

QCoro::Task<void> ThreadSender::sendSticker(StickerPick pick, bool encrypted) {
    if (_shape.people.isEmpty() || _sending || !pick || !_roads.phone)
        co_return;
    QPointer<ThreadSender> self(this);
    QPointer<Sms> phone = _roads.phone;
    std::optional<QString> path;
    try {
        auto t = pick(encrypted);
        path = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(w("Couldn't send the sticker: ") + stelvane::errorText(e), true);
        co_return;
    }
    // No path ends quietly, without a toast, and before the sending flag was set.
    if (!path || !self)
        co_return;
    _sending = true;
    Q_EMIT changed();
    brisomar::haptic(brisomar::HapticKind::light);
    try {
        // A shipped sticker first, never a file of that name where the app runs.
        const QString shipped = QStringLiteral(":/") + *path;
        // ":/" is the prefix of Qt's built-in resources: "a/b.webp" is looked up as ":/a/b.webp"
        // and read from disk only if that is missing.
        QFile file(QFile::exists(shipped) ? shipped : *path);
        if (!file.open(QIODevice::ReadOnly))
            throw NotSent(w("the sticker could not be read"));
        const QByteArray bytes = file.readAll();
        auto t = phone->sendSticker(_shape.addresses(), bytes, stickerName(*path));
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(w("Couldn't send the sticker: ") + stelvane::errorText(e), true);
    }
    if (!self)
        co_return;
    self->_sending = false;
    Q_EMIT self->changed();
    Q_EMIT self->reload();
}

std::optional<QString> ThreadSender::sendLaterRefusal() const {
    // The first reason that holds is the one shown, so attached pictures are named even when the
    // text is empty too.
    if (!_attached.isEmpty())
        return w("Pictures can't be scheduled yet. Send them now, or schedule the words alone.");
    if (!scheduleTarget(_shape))
        return w("Messages here can't be scheduled.");
    if (_text.trimmed().isEmpty())
        return w("Write something to schedule it.");
    return std::nullopt;
}

void ThreadSender::scheduledDone() {
    // The words now belong to the schedule, so both the field and the stored draft are emptied.
    writeIn(QString());
    storeEmptyDraft();
    Q_EMIT changed();
}

} // namespace quorvel::conversation
