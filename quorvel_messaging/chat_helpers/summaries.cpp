/*
 * Keeps a summary for each unread conversation and makes the lacking ones through a single worker.
 * want() queues a conversation, work() drains the queue one at a time with make() doing the
 * fetching and summarising, and of() reads the result back, with changed() as the cue to read
 * again. Both want() and of() go through kept(), which looks in the memory hash before the
 * settings store. A record counts only while its time equals the conversation's last message time,
 * and "no summary" is recorded too.
 */
#include "quorvel_messaging/chat_helpers/summaries.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"

#include <exception>

namespace quorvel {

namespace {
QString keyOf(qint64 id) { return QStringLiteral("summary_") + QString::number(id); }
} // namespace

Summaries::Conversation Summaries::Conversation::fromMap(const QVariantMap &m) {
    Conversation c;
    c.id = m.value(QStringLiteral("id")).toLongLong();
    c.lastMs = m.value(QStringLiteral("date")).toLongLong();
    c.unread = m.value(QStringLiteral("unread")).toBool();
    for (const QVariant &p : m.value(QStringLiteral("people")).toList())
        c.people.append(Person::from(p.toMap()));
    return c;
}

Summaries::Deps Summaries::Deps::of(Sms &phone) {
    QPointer<Sms> link(&phone);
    Deps d;
    // The guarded pointer makes a call after the phone object is destroyed throw instead of
    // reaching into freed memory; make() catches that and reports no summary.
    d.messages = [link](qint64 thread, qint64 limit) -> QCoro::Task<QList<Message>> {
        if (!link)
            throw std::runtime_error("the phone link is gone");
        auto asking = link->messages(thread, limit);
        co_return co_await std::move(asking);
    };
    return d; // no summariser: the status stays "unknown"
}

QCoro::Task<std::optional<QString>> Summaries::none() { co_return std::nullopt; }

Summaries::Summaries(Deps deps, QObject *parent) : QObject(parent), _deps(std::move(deps)) {}

Summaries::~Summaries() = default;

bool Summaries::chosen(const AppState &settings) { return settings.flag(QStringLiteral("summaries"), true); }

std::optional<Summaries::Record> Summaries::kept(qint64 id) {
    if (const auto it = _summaries.constFind(id); it != _summaries.cend())
        return *it;
    if (!_settings)
        return std::nullopt;
    const QString value = _settings->choice(keyOf(id), QString());
    // The stored value is the time, a tab and the text: "1700000000000", tab, "Lunch at noon". A
    // position below 1 covers both no tab (-1) and no time in front of it (0). Nothing after the
    // tab means a summary was tried and gave none.
    const qsizetype tab = value.indexOf(u'\t');
    if (tab < 1)
        return std::nullopt;
    bool ok = false;
    const qint64 at = value.left(tab).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString text = value.mid(tab + 1);
    Record r{at, text.isEmpty() ? std::nullopt : std::optional(text)};
    _summaries.insert(id, r);
    return r;
}

std::optional<QString> Summaries::of(const Conversation &c) {
    if (!_settings || !c.unread || !chosen(*_settings))
        return std::nullopt;
    const auto r = kept(c.id);
    return r && r->at == c.lastMs ? r->text : std::nullopt;
}

void Summaries::want(const Conversation &c) {
    if (!_settings || _status != u"available" || !c.unread || !chosen(*_settings))
        return;
    // A record without text stops here as well, so a conversation that gave no summary is not
    // tried again until its last time changes.
    if (const auto r = kept(c.id); r && r->at == c.lastMs)
        return;
    if (_queued.contains(c.id))
        return;
    _queued.insert(c.id);
    _queue.push_back(c);
    // The coroutine runs on after its Task is dropped. If a worker is already looping, this call
    // returns at once and that worker picks up the new entry.
    auto running = work();
    Q_UNUSED(running);
}

QCoro::Task<void> Summaries::work() {
    if (_working)
        co_return;
    _working = true;
    QPointer<Summaries> self(this);
    while (self && !_queue.empty()) {
        const Conversation c = _queue.front();
        _queue.pop_front();
        // The id leaves the set before the wait below, so a message arriving while this summary is
        // being made can queue the conversation again.
        _queued.remove(c.id);
        std::optional<QString> text;
        try {
            auto making = make(c);
            text = co_await std::move(making);
        } catch (const std::exception &e) {
            // Nobody waits for the worker: the failure ends here, the queue goes on.
            stelvane::devLog(u"summaries", QStringLiteral("no summary of conversation %1: %2")
                                               .arg(c.id)
                                               .arg(QString::fromUtf8(e.what())));
            continue;
        }
        // The object may have been destroyed during the wait; no member may be touched before this
        // check.
        if (!self)
            co_return;
        // Stored under the time the conversation had when queued. An exception skips this step, so
        // that conversation can be wanted again.
        _summaries.insert(c.id, {c.lastMs, text});
        if (_settings)
            _settings->set(keyOf(c.id), QString::number(c.lastMs) + u'\t' + text.value_or(QString()));
        if (text)
            Q_EMIT changed();
    }
    if (self)
        _working = false;
}

QCoro::Task<std::optional<QString>> Summaries::make(Conversation c) {
    QList<Message> messages;
    try {
        auto asking = _deps.messages(c.id, mostMessages);
        messages = co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"summaries", QStringLiteral("no messages of conversation %1: %2")
                                           .arg(c.id)
                                           .arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
    const auto text = conversationFor(messages, c.people);
    if (!text || !_deps.summarize)
        co_return std::nullopt;
    auto summarizing = _deps.summarize(*text);
    const std::optional<QString> summary = co_await std::move(summarizing);
    if (!summary || summary->trimmed().isEmpty())
        co_return std::nullopt;
    co_return summary->trimmed();
}

std::optional<QString> Summaries::conversationFor(const QList<Message> &newestFirst, const QList<Person> &people) {
    QList<const Message *> kept;
    for (qsizetype i = 0; i < newestFirst.size() && i < mostMessages; ++i) {
        const Message &m = newestFirst[i];
        // The list runs newest first, so stopping at the first outgoing message leaves just what
        // came in since the user last wrote.
        if (m.outgoing)
            break;
        if (!m.body.trimmed().isEmpty())
            kept.append(&m);
    }
    // One text of 179 characters gives nothing and one of 180 is summarised, while two messages of
    // any length are enough.
    if (kept.isEmpty() || (kept.size() == 1 && kept.front()->body.trimmed().size() < shortText))
        return std::nullopt;
    auto nameOf = [&](const QString &address) {
        for (const Person &p : people)
            if (p.address == address && p.name && !p.name->trimmed().isEmpty())
                return p.name->trimmed();
        // With a single other person, their name serves even when the address does not match
        // exactly.
        if (people.size() == 1 && people.front().name && !people.front().name->trimmed().isEmpty())
            return people.front().name->trimmed();
        return QStringLiteral("Them");
    };
    QStringList lines;
    // Walks backwards to put the oldest message first; line breaks in a body become spaces so that
    // each message stays on one line.
    for (auto it = kept.crbegin(); it != kept.crend(); ++it)
        lines << nameOf((*it)->address) + QStringLiteral(": ") + QString((*it)->body).replace(u'\n', u' ').trimmed();
    return lines.join(u'\n');
}

} // namespace quorvel
