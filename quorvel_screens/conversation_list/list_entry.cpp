/*
 * Turns the phone link's loose records into typed conversations and wraps each kind of row in a
 * ListEntry with a key, a time and a lit state, which arranged() sorts for display. Key and lit
 * state are worked out beforehand, so the sort never looks at the item. Search folds both sides:
 * ConversationSearch folds the query once, and each conversation keeps its folded texts in a slot
 * shared with its copies.
 */
#include "quorvel_screens/conversation_list/list_entry.h"

#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/fold.h"
#include "quorvel_messaging/message_text/message_format.h"
#include "stelvane_base/words.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quorvel::conversation_list {

namespace {

bool flagOf(const QVariantMap &m, const char *key) { return m.value(QLatin1String(key)).toBool(); }

// A missing key, a null and a nullptr value all give nullopt, while a present empty string stays a
// value, so a caller can tell "not set" from "set to nothing".
std::optional<QString> optTextOf(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QLatin1String(key));
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr)
        return std::nullopt;
    return v.toString();
}

qint64 msOf(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toMSecsSinceEpoch();
    return v.toLongLong();
}

QString straightQuotes(QString s) { return kit::fold::fold(s); }

} // namespace

ListConversation ListConversation::from(const QVariantMap &m) {
    ListConversation c;
    c.id = m.value(QStringLiteral("id")).toLongLong();
    c.date = msOf(m.value(QStringLiteral("date")));
    for (const QVariant &p : m.value(QStringLiteral("people")).toList())
        c.people.append(Person::from(p.toMap()));
    c.snippet = m.value(QStringLiteral("snippet")).toString();
    c.unread = flagOf(m, "unread");
    c.error = flagOf(m, "error");
    c.archived = flagOf(m, "archived");
    c.pinned = flagOf(m, "pinned");
    c.muted = flagOf(m, "muted");
    c.blocked = flagOf(m, "blocked");
    c.encrypted = flagOf(m, "encrypted");
    c.group = flagOf(m, "group");
    c.draft = optTextOf(m, "draft");
    c.name = optTextOf(m, "name");
    return c;
}

QString ListConversation::title() const {
    if (name && !name->trimmed().isEmpty())
        return *name;
    QStringList names;
    for (const Person &p : people)
        names << p.label();
    return names.isEmpty() ? stelvane::words::t(QStringLiteral("Unknown")) : names.join(QStringLiteral(", "));
}

QString ListEntry::keyOf(const ListItem &item) {
    if (const auto *c = std::get_if<ListConversation>(&item))
        return textKey(c->id);
    if (const auto *chat = std::get_if<InboxChat>(&item))
        return chatKey(chat->network, chat->id);
    if (const auto *circle = std::get_if<ListCircle>(&item))
        return circleKey(circle->seed);
    // The checks above leave only ListSpace here. A fifth kind added to ListItem without its own
    // branch would make std::get throw.
    return spaceKey(std::get<ListSpace>(item).room);
}

bool isUnreadRow(const ListItem &item) {
    if (const auto *c = std::get_if<ListConversation>(&item))
        return c->unread && !c->muted;
    if (const auto *chat = std::get_if<InboxChat>(&item))
        return chat->unreadCount > 0 && !chat->muted;
    if (const auto *circle = std::get_if<ListCircle>(&item))
        return circle->unread > 0 || circle->record.unread;
    return std::get<ListSpace>(item).unread > 0;
}

ListEntry ListEntry::of(const ListItem &item, std::optional<qint64> at, bool pinned, std::optional<bool> unread) {
    ListEntry e;
    e.item = item;
    e.key = keyOf(item);
    e.pinned = pinned;
    if (const auto *c = std::get_if<ListConversation>(&item)) {
        e.at = at.value_or(c->date);
        // A muted conversation is not lit unless the caller passes unread itself; this is the only
        // kind that heeds that argument.
        e.unread = unread.value_or(c->unread && !c->muted);
    } else if (const auto *chat = std::get_if<InboxChat>(&item)) {
        e.at = at.value_or(chat->lastAt);
        e.unread = isUnreadRow(item); // always the chat's own
    } else if (const auto *circle = std::get_if<ListCircle>(&item)) {
        e.at = at.value_or(circle->record.date);
        e.unread = isUnreadRow(item);
    } else {
        e.at = at.value_or(0);
        e.unread = isUnreadRow(item);
    }
    return e;
}

// Sorts indices rather than entries, so the variants move once, after sorting. A pinned read row
// is group 1 and an unpinned unread row group 2; a key in held lifts its row from 1 to 0 or from 3
// to 2. The comparator reads entries, so nothing may be moved out before the sort ends.
QList<ListEntry> arranged(QList<ListEntry> entries, const QSet<QString> &held) {
    auto group = [&held](const ListEntry &e) {
        const bool lit = e.unread || held.contains(e.key);
        return e.pinned ? (lit ? 0 : 1) : (lit ? 2 : 3);
    };
    std::vector<std::pair<int, qsizetype>> order;
    order.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.emplace_back(group(entries[i]), i);
    std::sort(order.begin(), order.end(), [&entries](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        const ListEntry &x = entries[a.second];
        const ListEntry &y = entries[b.second];
        if (x.at != y.at)
            return x.at > y.at;
        return x.key < y.key;
    });
    QList<ListEntry> out;
    out.reserve(entries.size());
    for (const auto &[g, i] : order)
        out.append(std::move(entries[i]));
    return out;
}

QString notePreviewWords(const QString &text) {
    // Takes a run of leading marks in one go, so "> - [x] Buy milk" becomes "Buy milk". Apart from
    // ">", a mark needs a blank after it, which keeps "-5 degrees" whole.
    static const QRegularExpression markers(QStringLiteral(
        R"(^[ \t\f\v\r]*(#{1,6}[ \t\f\v]+|[-*+][ \t\f\v]+(\[[ xX]\][ \t\f\v]+)?|[0-9]+[.)][ \t\f\v]+|>[ \t\f\v]*)+)"));
    static const QRegularExpression rule(QStringLiteral(R"(^[-|: ]+\z)"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList kept;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line.remove(markers);
        line = line.trimmed();
        // Only the fence lines go; code between them stays in the preview. A line such as
        // "|---|:--|" holds nothing but rule characters and is dropped too.
        if (line.isEmpty() || line.startsWith(QLatin1String("```")) || rule.match(line).hasMatch())
            continue;
        kept << MessageFormat::plain(line);
    }
    QString out = kept.join(QLatin1Char(' '));
    out.replace(spaces, QStringLiteral(" "));
    if (out.size() > 200) {
        out = out.left(200);
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}

QString countText(qint64 n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" conversation") : QStringLiteral(" conversations"));
}

QString wakeDay(const QDateTime &at, const QDateTime &now) { return snoozeWakeDay(at, now); }

QString wakeText(const QDateTime &at, const QDateTime &now) { return snoozeWakeText(at, now); }

// Keeps the ASCII digits of the query apart, so "(555) 12" can be compared as "55512" with
// addresses whatever their punctuation.
ConversationSearch::ConversationSearch(const QString &typed) {
    _q = kit::fold::fold(typed.trimmed());
    for (QChar ch : _q)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            _digits += ch;
}

// Fills the shared slot on the first call and never refreshes it, so snippet, draft and people
// must be final before the first search.
const ConversationFolded &ListConversation::folded() const {
    if (!_folded->folded) {
        ConversationFolded made;
        ConversationFolded *f = &made;
        f->texts = kit::fold::fold(snippet);
        // The separator keeps a query from matching across the end of the snippet and the start of
        // the draft.
        if (draft)
            f->texts += QChar(0x1f) + kit::fold::fold(*draft);
        for (const Person &p : people) {
            f->names << straightQuotes(p.label());
            QString digits;
            for (QChar ch : p.address)
                if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                    digits += ch;
            f->numbers << digits;
        }
        _folded->folded = std::move(made);
    }
    return *_folded->folded;
}

// Tries texts, then names, then numbers; an empty query matches everything. Numbers count only
// from three digits: "12" looks at texts and names alone, while "room 101" also finds an address
// containing 101.
bool ConversationSearch::matches(const ListConversation &c) const {
    if (_q.isEmpty())
        return true;
    const ConversationFolded &f = c.folded();
    if (f.texts.contains(_q))
        return true;
    for (const QString &name : f.names)
        if (name.contains(_q))
            return true;
    if (_digits.size() >= 3)
        for (const QString &digits : f.numbers)
            if (digits.contains(_digits))
                return true;
    return false;
}

} // namespace quorvel::conversation_list
