// The reading side: pages of a space's messages, their conversion and
// threading, and the senders' names from the messages and the People API.

#include "quorvel_messaging/inbox/google_chat/google_chat.h"

#include "quorvel_messaging/inbox/network_http.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

#include <QRegularExpression>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

const QString kDirectoryScope = QStringLiteral("https://www.googleapis.com/auth/directory.readonly");

QString senderNameOf(const Json &m) { return m.contains("sender") ? textOf(m["sender"], "name") : QString(); }

// The pointer leads into o and is valid only while o lives; null covers both a missing key and a
// value that isn't an array.
const Json *listIn(const Json &o, const char *key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_array() ? &*it : nullptr;
}

} // namespace

// Links go first, so that underscores inside an address are gone before the emphasis marks are
// paired. A labelled link shrinks to its label and "*bold*" becomes "bold". A mark has to touch
// the text it wraps, so "2 * 3 * 4" stays as it is.
QString GoogleChat::plainFormatted(const QString &text) {
    static const QRegularExpression link(QStringLiteral("<(https?://[^|>]+)\\|([^>]+)>"));
    static const QRegularExpression mention(QStringLiteral("<users/[^>]+>"));
    static const QRegularExpression emphasis(QStringLiteral("([*_~])(\\S(?:.*?\\S)?)\\1"));
    QString out = text;
    out.replace(link, QStringLiteral("\\2"));
    out.replace(mention, QStringLiteral("@someone"));
    out.replace(emphasis, QStringLiteral("\\2"));
    return out;
}

// Converts one resource and, as a side effect, records its thread in _threadOf for reply() and
// withReplies(). The name is required because it serves as the message's id in later requests.
InboxMessage GoogleChat::message(const Json &r) {
    if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
        throw stelvane::UserError(QStringLiteral("Google Chat sent a message without a name"));
    InboxMessage m;
    m.id = textOf(r, "name");
    if (const auto thread = r.find("thread"); thread != r.end() && thread->is_object() && (*thread).contains("name") &&
                                              (*thread)["name"].is_string())
        _threadOf.insert(m.id, textOf(*thread, "name"));
    const QString sender = senderNameOf(r);
    m.from = sender;
    // _me holds the bare id, so "users/" is put in front before comparing; with no _me nothing
    // counts as own.
    m.mine = _me && sender == QStringLiteral("users/") + *_me;
    if (!m.mine) {
        const QString shown = r.contains("sender") ? textOf(r["sender"], "displayName") : QString();
        // A name already learned wins over the one in the message, and "Someone" is the last
        // resort. load() therefore runs learnNames() before converting.
        m.sender = _names.contains(sender) ? _names.value(sender)
                                           : (!shown.isEmpty() ? shown : QStringLiteral("Someone"));
    }
    QString text = r.contains("text") && r["text"].is_string()
                       ? textOf(r, "text")
                       : plainFormatted(r.contains("formattedText") && r["formattedText"].is_string()
                                            ? textOf(r, "formattedText")
                                            : QString());
    QStringList lines;
    if (const Json *attachments = listIn(r, "attachment"))
        for (const Json &a : *attachments) {
            const QString named = textOf(a, "contentName");
            lines.append(QStringLiteral("📎 ") + (!named.isEmpty() ? named : stelvane::words::t(QStringLiteral("Attachment"))));
        }
    // The text "See this" with one file gives "See this", then "📎 report.pdf" on its own line.
    // Blank text is left out so the message doesn't begin with an empty line.
    if (!lines.isEmpty()) {
        if (!text.trimmed().isEmpty())
            lines.prepend(text);
        text = lines.join(QLatin1Char('\n'));
    }
    if (text.trimmed().isEmpty() && r.contains("cardsV2"))
        text = QStringLiteral("Card");
    m.text = text;
    const auto at = r.contains("createTime") && r["createTime"].is_string()
                        ? network_http::isoTime(textOf(r, "createTime"))
                        : std::nullopt;
    // A missing or unreadable createTime falls back to now, so the message still has a place in
    // time.
    m.at = at.value_or(stelvane::Clock::instance().now());
    // load() splits its list on this value: anything else is treated as a local message not yet
    // sent.
    m.state = QStringLiteral("sent");
    if (const Json *summaries = listIn(r, "emojiReactionSummaries"))
        for (const Json &s : *summaries) {
            // Reactions without a Unicode emoji are skipped, as there is no character to show.
            const auto emoji = s.is_object() ? s.find("emoji") : s.end();
            if (emoji == s.end() || !emoji->is_object() || !emoji->contains("unicode") || !(*emoji)["unicode"].is_string())
                continue;
            m.reactions.append(InboxReaction{textOf(*emoji, "unicode"), int(intOf(s, "reactionCount", 1)), false});
        }
    return m;
}

// The first message of a thread in the list is its head, so the list has to be oldest first. With
// A, B and C, where A and C share a thread, C becomes a reply quoting A and B stays as it is. If
// an older page later brings an earlier message of that thread, the next run makes that one the
// head.
QList<InboxMessage> GoogleChat::withReplies(const QList<InboxMessage> &messages) const {
    // These pointers lead into messages, which must not change while they are in use; comparing
    // addresses below tells the head from its replies.
    QHash<QString, const InboxMessage *> heads;
    for (const InboxMessage &m : messages)
        if (const auto thread = _threadOf.constFind(m.id); thread != _threadOf.cend() && !heads.contains(*thread))
            heads.insert(*thread, &m);
    QList<InboxMessage> out;
    out.reserve(messages.size());
    for (const InboxMessage &m : messages) {
        const auto thread = _threadOf.constFind(m.id);
        const InboxMessage *head = thread != _threadOf.cend() ? heads.value(*thread) : nullptr;
        if (!head || head == &m) {
            out.append(m);
            continue;
        }
        InboxMessage reply = m;
        reply.replyTo = head->id;
        reply.quoteText = head->text;
        reply.quoteFrom = head->mine ? QStringLiteral("You") : head->sender;
        reply.thread = head->id;
        reply.cards.clear();
        reply.cardsOnly = false;
        out.append(std::move(reply));
    }
    return out;
}

// Fetches the newest page or, with older, the one the stored token names, and merges it into the
// held list. A failure goes to setError(), which may pause the polling or sign out.
QCoro::Task<void> GoogleChat::load(QString chatId, bool older) {
    if (_state != InboxState::ready || paused())
        co_return;
    // An absent entry means no page was loaded yet, an entry holding nullopt that the oldest page
    // was reached; both end a call for older messages.
    const auto token = _nextPage.constFind(chatId);
    if (older && (token == _nextPage.cend() || !*token))
        co_return;
    QList<std::pair<QString, QString>> query{{QStringLiteral("pageSize"), QStringLiteral("50")},
                                             {QStringLiteral("orderBy"), QStringLiteral("createTime desc")}};
    if (older)
        query.append({QStringLiteral("pageToken"), **token});
    QPointer<GoogleChat> self(this);
    try {
        auto asking = call("GET", resource(chatId) + QStringLiteral("/messages"), std::nullopt, query);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        QList<Json> resources;
        if (const Json *list = listIn(answer, "messages"))
            for (const Json &r : *list)
                resources.append(r);
        // Polling the newest page leaves a stored token alone, or paging back would start over
        // from the second page after each poll.
        const QString next = textOf(answer, "nextPageToken");
        const std::optional<QString> nextPage =
            answer.contains("nextPageToken") && answer["nextPageToken"].is_string() && !next.isEmpty()
                ? std::optional(next)
                : std::nullopt;
        auto learning = learnNames(resources);
        co_await std::move(learning);
        if (!self)
            co_return;
        QList<InboxMessage> page;
        for (const Json &r : resources)
            page.append(message(r));
        // Only a page taken in moves the token: after a failure the same page
        // is asked for again, not skipped.
        if (older || !_nextPage.contains(chatId))
            _nextPage.insert(chatId, nextPage);
        ChatMessages merged;
        // Read again after the waits, so messages sent in the meantime aren't lost.
        merged.insert(chatId, _messages.value(chatId));
        mergePage(merged, chatId, page);
        QList<InboxMessage> all = merged.value(chatId);
        // The list is cut at the first message not yet sent. Only the part before it is threaded
        // and supplies _last; the rest is put back at the end unchanged.
        const auto firstUnsent =
            std::find_if(all.begin(), all.end(), [](const InboxMessage &m) { return m.state != QLatin1String("sent"); });
        QList<InboxMessage> sent = withReplies(QList<InboxMessage>(all.begin(), firstUnsent));
        if (!sent.isEmpty())
            _last.insert(chatId, sent.back());
        sent.append(QList<InboxMessage>(firstUnsent, all.end()));
        _messages.insert(chatId, sent);
        _lastError.reset();
        calm();
        notifyListeners();
    } catch (const std::exception &e) {
        if (self)
            setError(e);
    }
}

// Takes names from the messages where they have them and asks people() only for senders still
// unnamed. A name in a message replaces a learned one, so a renamed sender is followed.
QCoro::Task<void> GoogleChat::learnNames(QList<Json> resources) {
    const QString own = _me ? QStringLiteral("users/") + *_me : QString();
    QSet<QString> unnamed;
    for (const Json &r : resources) {
        const QString user = senderNameOf(r);
        if (user.isEmpty() || user == own)
            continue;
        const QString shown = textOf(r["sender"], "displayName").trimmed();
        if (!shown.isEmpty())
            _names.insert(user, shown);
        else if (!_names.contains(user))
            unnamed.insert(user);
    }
    auto asking = people(unnamed);
    co_await std::move(asking);
}

QCoro::Task<void> GoogleChat::people(QSet<QString> users) {
    QStringList wanted;
    for (const QString &u : users)
        if (!_names.contains(u) && u.startsWith(QLatin1String("users/")))
            wanted.append(u);
    // Empty _scopes means they aren't known, so the request is tried; known scopes without the
    // directory one rule it out.
    if (wanted.isEmpty() || (!_scopes.isEmpty() && !_scopes.contains(kDirectoryScope)))
        co_return;
    // A set has no fixed order; sorting makes the address the same for the same users.
    wanted.sort();
    QStringList fields;
    // "users/123" is asked for as "people/123", sent as "people%2F123"; the 6 cut off is the
    // length of "users/".
    for (const QString &u : wanted)
        fields.append(QStringLiteral("resourceNames=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("people/") + u.mid(6))));
    QPointer<GoogleChat> self(this);
    try {
        auto asking = call("GET", _deps.peopleApi + QStringLiteral("/people:batchGet?") + fields.join(QLatin1Char('&')) +
                                      QStringLiteral("&personFields=names,photos"));
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (const Json *responses = listIn(answer, "responses"))
            for (const Json &one : *responses) {
                const QString asked = textOf(one, "requestedResourceName");
                if (!one.is_object() || !one.contains("person") || !one["person"].is_object() ||
                    !asked.startsWith(QLatin1String("people/")))
                    continue;
                // Turned back into the "users/…" form under which _names and _faces are looked up.
                // A photo is kept even when no name came.
                const QString user = QStringLiteral("users/") + asked.mid(7);
                const Json &person = one["person"];
                if (const Json *names = listIn(person, "names"); names && !names->empty())
                    if (const QString name = textOf(names->front(), "displayName").trimmed(); !name.isEmpty())
                        _names.insert(user, name);
                if (const Json *photos = listIn(person, "photos"); photos && !photos->empty() &&
                                                                   photos->front().is_object() &&
                                                                   photos->front().contains("url") &&
                                                                   photos->front()["url"].is_string())
                    _faces.insert(user, textOf(photos->front(), "url"));
            }
    } catch (const GoogleChatStatus &s) {
        // A 429 is passed up so that load() opens the pause. Other statuses end here, because the
        // page can be shown with "Someone" instead of a name.
        if (s.status() == 429)
            throw;
    } catch (const std::exception &e) {
        // The users stay unnamed until a later page brings them again.
        stelvane::devLog(u"inbox", QStringLiteral("googlechat people: ") + stelvane::errorText(e));
    }
}

} // namespace quorvel
