/*
 * Turns text into summaries and suggested replies by asking a platform channel or, on a phone, the
 * phone's callbacks, and gives an empty answer instead of an error when neither can help. Requests
 * from summarize() and replies() pass through call(), which picks the route and records whether
 * the channel exists. Both keep a shared slot per distinct input, so repeated or simultaneous
 * requests wait on one piece of work. Qwen keeps the shape of a queued reviewer but has no model
 * behind it, so its answers are none.
 */
#include "quorvel_messaging/assistant/local_ai.h"

#include "stelvane_base/pending.h"
#include "stelvane_base/web/web_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace quorvel {

namespace {

// Runs the work to its end and puts the result in the slot. A failure completes the slot with an
// empty T, so whoever waits on it sees an ordinary empty answer, not an exception.
template <typename T>
QCoro::Task<void> settleInto(std::shared_ptr<stelvane::Pending<T>> slot, QCoro::Task<T> work) {
    try {
        T value = co_await std::move(work);
        slot->complete(std::move(value));
    } catch (const std::exception &) {
        slot->complete(T()); // a failure is remembered as none
    }
}

// Starts the work without waiting for it. A QCoro task begins running at once and goes on after
// its Task object is dropped, so the slot is still filled after this function returns.
template <typename T>
void keepAnswer(std::shared_ptr<stelvane::Pending<T>> slot, QCoro::Task<T> work) {
    auto settling = settleInto<T>(std::move(slot), std::move(work));
    Q_UNUSED(settling);
}

} // namespace

// ---- the local model ----

Qwen::Qwen(QObject *parent) : QObject(parent) {}
Qwen::~Qwen() = default;

QString Qwen::reviewInstructions() {
    return QStringLiteral(
        "You check messages from a group chat that a word filter flagged. Decide whether the message really breaks the rules: slurs or "
        "hate against people for who they are, abuse aimed at someone, threats, urging someone to hurt themselves, sexual harassment, or "
        "scams. Quoting or discussing such words, condemning them, words used in another sense, jokes with no one targeted, and ordinary "
        "swearing do not break the rules. Answer with one word, FINE, BREAKS or UNSURE, then a dash and one short sentence saying why.");
}

// The flag is set before the signal, so a handler of changed() already reads looked() as true.
// Later calls do nothing, which limits the signal to one per object.
QCoro::Task<void> Qwen::look() {
    // Nothing to look for on this desktop: the model is not supported here.
    if (!_looked) {
        _looked = true;
        Q_EMIT changed();
    }
    co_return;
}

QCoro::Task<void> Qwen::download() {
    auto looking = look();
    co_await std::move(looking);
}

QCoro::Task<std::optional<QString>> Qwen::answer(QString text) {
    auto asking = ask(reviewInstructions(), std::move(text));
    co_return co_await std::move(asking);
}

// Keeps callers in line although no model is asked: each call swaps its own slot into _queue and
// waits for the one it replaced. With calls A, B and C, B waits for A's slot and C for B's.
QCoro::Task<std::optional<QString>> Qwen::ask(QString system, QString text, bool json) {
    Q_UNUSED(system);
    Q_UNUSED(text);
    Q_UNUSED(json);
    // The object may be destroyed while this call waits its turn, so members are reached through
    // self after that point.
    QPointer<Qwen> self(this);
    auto before = _queue;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    _queue = mine;
    if (before && !before->done) {
        auto waiting = stelvane::outcome<bool>(before);
        co_await std::move(waiting);
    }
    if (self) {
        auto looking = look();
        co_await std::move(looking);
    }
    // This must run even when the object is gone, since the next call in line is waiting on this
    // slot.
    mine->complete(true);
    co_return std::nullopt;
}

// ---- the local AI channel ----

LocalAi::LocalAi(LocalAiDeps deps) : _d(std::move(deps)) {}
LocalAi::~LocalAi() = default;

// Chooses who answers one request. None covers a missing implementation, a failed channel call and
// an object destroyed during the first wait; exceptions from the phone callbacks pass through to
// the caller.
QCoro::Task<std::optional<QVariant>> LocalAi::call(QString method, QVariantMap arguments) {
    // Taken before the first wait, because afterwards this may no longer exist; the weak pointer
    // expires with the object and is checked before members are touched again.
    std::weak_ptr<bool> alive = _alive;
    if (_d.qwen) {
        auto looking = _d.qwen->look();
        co_await std::move(looking);
        if (alive.expired())
            co_return std::nullopt;
    }
    // Each path inside this block returns, so the channel is not tried on a phone and _available
    // stays as it was.
    if (_d.onPhone && _d.onPhone()) {
        if (method == QLatin1String("replies") && _d.phoneReplies) {
            auto asking = _d.phoneReplies(arguments.value(QStringLiteral("messages")).toList());
            const QStringList got = co_await std::move(asking);
            co_return QVariant(got);
        }
        if (method == QLatin1String("summarize") && _d.phoneSummarize) {
            auto asking = _d.phoneSummarize(arguments.value(QStringLiteral("text")).toString());
            const auto got = co_await std::move(asking);
            if (!got)
                co_return std::nullopt;
            co_return QVariant(*got);
        }
        if (!_d.phoneStatus)
            co_return std::nullopt;
        auto asking = _d.phoneStatus();
        const QString got = co_await std::move(asking);
        co_return QVariant(got);
    }
    // An unknown state does not equal false, so the first call goes through. Once the channel has
    // reported itself missing, later calls stop here.
    if (_available == false || !_d.channel)
        co_return std::nullopt;
    // The local copy keeps the callback alive while its task is suspended, even if the object and
    // its _d are destroyed meanwhile.
    auto channel = _d.channel;
    try {
        auto invoking = channel(method, arguments);
        QVariant got = co_await std::move(invoking);
        if (!alive.expired())
            _available = true;
        co_return got;
    } catch (const LocalAiMissing &) {
        if (!alive.expired())
            _available = false;
    } catch (const std::exception &) {
        // Any other failure answers none.
    }
    co_return std::nullopt;
}

// Only a string counts as a status. None, another type or an exception from a phone callback all
// become "unavailable".
QCoro::Task<QString> LocalAi::status() {
    try {
        auto asking = call(QStringLiteral("status"), {});
        const auto got = co_await std::move(asking);
        if (got && got->typeId() == QMetaType::QString)
            co_return got->toString();
    } catch (const std::exception &) {
        // Shown as unavailable.
    }
    co_return QStringLiteral("unavailable");
}

QCoro::Task<std::optional<QString>> LocalAi::summarize(QString text, bool message) {
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    // The first letter keeps the two kinds apart: "hi" is stored as "chi" for a conversation and
    // "mhi" for a message, so one never receives the other's summary.
    QString key = QStringLiteral("c") + text;
    if (message)
        key[0] = QLatin1Char('m');
    auto &kept = _summaries;
    auto it = kept.byKey.find(key);
    std::shared_ptr<stelvane::Pending<std::optional<QString>>> slot;
    if (it != kept.byKey.end()) {
        slot = it->second;
    } else {
        slot = std::make_shared<stelvane::Pending<std::optional<QString>>>();
        // byKey and order must change together. The oldest inserted key leaves first, and finding
        // a key again does not renew it: with 200 kept, a 201st pushes out the first. Callers
        // already waiting on a removed slot hold their own pointer to it.
        kept.byKey[key] = slot;
        kept.order.push_back(key);
        while (int(kept.order.size()) > mostKept) {
            kept.byKey.erase(kept.order.front());
            kept.order.pop_front();
        }
        // The values come in as parameters, not captures, because the lambda object is gone by the
        // time the suspended coroutine resumes, while parameters are copied into its frame.
        auto work = [](LocalAi *ai, QString text, bool message) -> QCoro::Task<std::optional<QString>> {
            QVariantMap arguments;
            arguments.insert(QStringLiteral("text"), text);
            QString kind = QStringLiteral("conversation");
            if (message)
                kind = QStringLiteral("message");
            arguments.insert(QStringLiteral("kind"), kind);
            auto asking = ai->call(QStringLiteral("summarize"), arguments);
            const auto got = co_await std::move(asking);
            if (!got)
                co_return std::nullopt;
            const QString summary = got->toString().trimmed();
            if (summary.isEmpty())
                co_return std::nullopt;
            co_return summary;
        };
        keepAnswer<std::optional<QString>>(slot, work(this, text, message));
    }
    auto waiting = stelvane::outcome<std::optional<QString>>(slot);
    co_return co_await std::move(waiting);
}

QCoro::Task<std::optional<QStringList>> LocalAi::replies(QList<LocalAiMessage> messages) {
    // Keeps the newest twelve: of 15 messages the first 3 go. Blank ones are dropped after this
    // cut, so fewer than twelve may be sent.
    if (messages.size() > 12)
        messages = messages.mid(messages.size() - 12);
    QList<LocalAiMessage> used;
    for (const LocalAiMessage &m : messages)
        if (!m.text.trimmed().isEmpty())
            used << m;
    // There is nothing to reply to when the last message with text is the user's own.
    if (used.isEmpty() || used.last().mine)
        co_return std::nullopt;
    QStringList parts;
    // One message becomes its flag, sender, U+0001 and text, and U+0000 parts the messages. The
    // time is left out, so the same exchange with other times finds the same slot.
    for (const LocalAiMessage &m : used)
        parts << QChar(m.mine ? u'1' : u'0') + m.who + QChar(0x0001) + m.text;
    const QString key = parts.join(QChar(0x0000));
    auto &kept = _replies;
    auto it = kept.byKey.find(key);
    std::shared_ptr<stelvane::Pending<std::optional<QStringList>>> slot;
    if (it != kept.byKey.end()) {
        slot = it->second;
    } else {
        slot = std::make_shared<stelvane::Pending<std::optional<QStringList>>>();
        kept.byKey[key] = slot;
        kept.order.push_back(key);
        while (int(kept.order.size()) > mostKept) {
            kept.byKey.erase(kept.order.front());
            kept.order.pop_front();
        }
        auto work = [](LocalAi *ai, QList<LocalAiMessage> used) -> QCoro::Task<std::optional<QStringList>> {
            QVariantList list;
            for (const LocalAiMessage &m : used) {
                QVariantMap one;
                one.insert(QStringLiteral("mine"), m.mine);
                one.insert(QStringLiteral("who"), m.who);
                one.insert(QStringLiteral("text"), m.text);
                one.insert(QStringLiteral("at"), m.at);
                list << one;
            }
            QVariantMap arguments;
            arguments.insert(QStringLiteral("messages"), list);
            auto asking = ai->call(QStringLiteral("replies"), arguments);
            const auto got = co_await std::move(asking);
            QStringList out;
            // Entries that are not strings or are blank are passed over without using up one of
            // the three places.
            if (got)
                for (const QVariant &v : got->toList()) {
                    if (v.typeId() != QMetaType::QString)
                        continue;
                    const QString t = v.toString().trimmed();
                    if (!t.isEmpty() && out.size() < 3)
                        out << t;
                }
            if (out.isEmpty())
                co_return std::nullopt;
            co_return out;
        };
        keepAnswer<std::optional<QStringList>>(slot, work(this, used));
    }
    auto waiting = stelvane::outcome<std::optional<QStringList>>(slot);
    co_return co_await std::move(waiting);
}

} // namespace quorvel
