/*
 * Turns the entries of the conversation list, which come as one of four kinds, into the flat
 * RowProps a row shows, and words those props for badges and screen readers. rowPropsOf() picks
 * the branch by the kind held and gets its preview through snippetPreview() or spacePreview()
 * where the text needs more than joining into one line. Counts of zero become an empty optional,
 * and the wording methods rely on that to tell a number from a plain unread mark.
 */
#include "quorvel_screens/conversation_list/row_props.h"

#include "quorvel_messaging/wallet/pay_card.h"

#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/message_text/message_format.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/souls/souls.h"
#include "stelvane_base/words.h"

namespace quorvel::conversation_list {

namespace {

// The pair is replaced first, so "a\r\nb" becomes "a b" with one space and not two.
QString oneLine(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The user's own last text, as the row says it in the language in use.
QString ownLine(const QString &text) {
    return stelvane::words::t(QStringLiteral("You: {text}")).replace(QStringLiteral("{text}"), text);
}

} // namespace

QString snippetPreview(const QString &snippet) {
    // The store puts "You: " before the user's own last text; the cards are
    // read from the text after it, and the own mark goes back in front.
    const QString own = QStringLiteral("You: ");
    // "You: " is five characters, so "You: hi" gives mine and the text "hi". The stored mark is
    // fixed English; ownLine() puts back the one for the language in use.
    const bool mine = snippet.startsWith(own);
    const QString text = mine ? snippet.mid(own.size()) : snippet;
    // A reaction sent as a sentence reads the same whoever's phone wrote it.
    if (const auto reaction = reactionSnippet(text))
        return mine ? ownLine(oneLine(*reaction)) : oneLine(*reaction);
    const QString shown =
        oneLine(MessageFormat::plain(FileCard::preview(wallet::pay_card::walletPreview(SoulsCard::preview(text)))));
    return mine ? ownLine(shown) : shown;
}

// The last message comes first, then the voice count: with no summary, 3 in voice gives "3 in
// voice · Join any time", and 0 gives "No messages yet".
QString spacePreview(const ListSpace &space) {
    if (!space.lastSummary.isEmpty())
        return stelvane::words::ownWords(oneLine(space.lastSummary));
    if (space.inVoice <= 0)
        return QStringLiteral("No messages yet");
    return QString::number(space.inVoice) + QStringLiteral(" in voice \u00b7 Join any time");
}

RowProps rowPropsOf(const ListEntry &entry, const QDateTime &now) {
    RowProps r;
    r.key = entry.key;
    r.pinned = entry.pinned;
    if (const auto *c = std::get_if<ListConversation>(&entry.item)) {
        r.title = c->title();
        r.unread = c->unread;
        r.muted = c->muted;
        r.blocked = c->blocked;
        r.encrypted = c->encrypted;
        r.notSent = c->error;
        // A draft outranks a failed send in the preview, while notSent stays set beside it. A
        // draft of nothing but spaces counts as none.
        if (c->draft && !c->draft->trimmed().isEmpty()) {
            r.draft = true;
            r.preview = oneLine(*c->draft);
        } else if (c->error) {
            r.preview = stelvane::words::t(QStringLiteral("Not sent"));
        } else {
            r.preview = stelvane::words::ownWords(snippetPreview(c->snippet));
        }
        for (const Person &p : c->people) {
            r.faces << p.label();
            r.facePhotos << p.photo.value_or(QString());
        }
        // With nobody in the conversation its id stands in, so the face still has something to be
        // told by.
        r.faceId = c->people.isEmpty() ? QString::number(c->id) : c->people.first().address;
        // A date of 0 means none, and the time stays empty instead of showing 1970.
        if (c->date > 0)
            r.time = kit::common::listWhen(QDateTime::fromMSecsSinceEpoch(c->date), now);
    } else if (const auto *chat = std::get_if<InboxChat>(&entry.item)) {
        r.title = chat->title.isEmpty() ? stelvane::words::t(QStringLiteral("Unknown")) : chat->title;
        r.unread = chat->unreadCount > 0;
        r.count = chat->unreadCount > 0 ? std::optional<int>(chat->unreadCount) : std::nullopt;
        r.mentions = chat->mentions;
        r.muted = chat->muted;
        r.preview = oneLine(chat->lastText);
        // The own mark goes on only when there is text, so an empty chat does not read as a bare
        // "You: ".
        if (chat->outgoing && !r.preview.isEmpty())
            r.preview = ownLine(r.preview);
        r.preview = stelvane::words::ownWords(r.preview);
        r.faces << r.title;
        // The Claude chat shows the assistant's own face, which its address names.
        r.faceId = chat->network == QLatin1String("claude") && chat->id == QLatin1String("claude") ? QStringLiteral("claude:claude") : entry.key;
        if (chat->lastAt > 0)
            r.time = kit::common::listWhen(QDateTime::fromMSecsSinceEpoch(chat->lastAt), now);
    } else if (const auto *circle = std::get_if<ListCircle>(&entry.item)) {
        const ListConversation &c = circle->record;
        r.title = c.title();
        // The record's own flag can mark a circle unread without a number; count is then empty and
        // badgeLabel() says "Unread".
        r.unread = circle->unread > 0 || c.unread;
        r.count = circle->unread > 0 ? std::optional<int>(circle->unread) : std::nullopt;
        r.mentions = circle->mentions;
        r.inVoice = circle->inVoice;
        r.preview = stelvane::words::ownWords(oneLine(c.snippet));
        r.faces << r.title;
        r.faceId = c.people.isEmpty() ? circle->seed : c.people.first().address;
        if (circle->showTime && c.date > 0)
            r.time = kit::common::listWhen(QDateTime::fromMSecsSinceEpoch(c.date), now);
    } else {
        // The last kind is taken without a test. std::get throws if the entry holds anything else,
        // so a new kind of entry needs its own branch above.
        const ListSpace &s = std::get<ListSpace>(entry.item);
        r.title = s.name;
        r.unread = s.unread > 0;
        r.count = s.unread > 0 ? std::optional<int>(s.unread) : std::nullopt;
        r.mentions = s.mentions > 0;
        r.inVoice = s.inVoice;
        r.badge = s.kind;
        r.preview = spacePreview(s);
        r.faces << s.name;
        r.faceId = s.seed.isEmpty() ? s.room : s.seed;
        // The time is left out while somebody is in voice; spoken() makes the same choice between
        // the two.
        if (s.inVoice <= 0 && entry.at > 0)
            r.time = kit::common::listWhen(QDateTime::fromMSecsSinceEpoch(entry.at), now);
    }
    return r;
}

// A mention leads and the count follows: a mention with count 3 gives "Mentions you, 3 unread",
// count 3 alone "3 unread", and unread without a count "Unread".
QString RowProps::badgeLabel() const {
    using stelvane::words::t;
    const QString n = count ? QString::number(*count) : QString();
    if (mentions)
        return t(QStringLiteral("Mentions you")) +
               (count && *count >= 1 ? t(QStringLiteral(", {count} unread")).replace(QStringLiteral("{count}"), n) : QString());
    if (count && *count >= 1)
        return t(QStringLiteral("{count} unread")).replace(QStringLiteral("{count}"), n);
    return unread ? t(QStringLiteral("Unread")) : QString();
}

// The marker as plain text with its leading space: a count of 4 gives " (4)", or " (@4)" with a
// mention. Without a count it is " (new)" or " (@)".
QString RowProps::retroMarker() const {
    if (!unread)
        return {};
    if (!count || *count < 1)
        return mentions ? QStringLiteral(" (@)") : QStringLiteral(" (new)");
    return QStringLiteral(" (") + (mentions ? QStringLiteral("@") : QString()) + QString::number(*count) +
           QLatin1Char(')');
}

// Parts are joined in a fixed order and empty ones left out. Title "Ana", time "10:24", preview
// "See you" and 2 unread read in English as "Ana, 10:24, See you, 2 unread".
QString RowProps::spoken() const {
    using stelvane::words::t;
    QStringList parts{title};
    if (selecting)
        parts << (selected ? t(QStringLiteral("selected")) : t(QStringLiteral("not selected")));
    if (encrypted)
        parts << t(QStringLiteral("Encrypted"));
    if (inVoice > 0)
        parts << t(QStringLiteral("{count} in voice")).replace(QStringLiteral("{count}"), QString::number(inVoice));
    else if (!time.isEmpty())
        parts << time;
    // One text is spoken out of note, draft, summary and preview, in that order. The retro style
    // passes over the note and goes on to the others.
    if (!note.isEmpty() && style != RowStyle::retro)
        parts << noteWords;
    else if (draft)
        parts << t(QStringLiteral("Draft: ")) + preview;
    else if (summary)
        parts << t(QStringLiteral("Summary")) + QStringLiteral(": ") + preview;
    else if (!preview.isEmpty())
        parts << preview;
    if (unread)
        parts << badgeLabel();
    return parts.join(QStringLiteral(", "));
}

// Asks plateOf for a conversation with exactly one person, not a group and without a name of its
// own; a name of only spaces counts as none. Other entries, or an unset plateOf, give an empty
// string.
QString rowPlateOf(const ListEntry &entry, const std::function<QString(const QString &address)> &plateOf) {
    const auto *c = std::get_if<ListConversation>(&entry.item);
    if (!plateOf || !c || c->group || c->people.size() != 1 || (c->name && !c->name->trimmed().isEmpty()))
        return {};
    return plateOf(c->people.first().address);
}

} // namespace quorvel::conversation_list
