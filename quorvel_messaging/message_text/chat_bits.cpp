/*
 * Packs a reply and its quote into one plain text and takes them apart again. dmReplyBody builds
 * the quote through dmReplyShown, so answering a reply quotes that reply's body and not the quote
 * above it.
 */
#include "quorvel_messaging/message_text/chat_bits.h"

#include "quorvel_messaging/message_text/text_cut.h"

namespace quorvel {

std::optional<DmReply> dmReplyOf(const QString &text) {
    if (!text.startsWith(QLatin1String("> ")))
        return std::nullopt;
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        return std::nullopt;
    // In "> hi\nyes" the line feed is at 4, so two units from position 2 give "hi" and the rest
    // gives "yes".
    DmReply r{text.mid(2, lf - 2).trimmed(), text.mid(lf + 1).trimmed()};
    if (r.quote.isEmpty() || r.body.isEmpty())
        return std::nullopt;
    return r;
}

QString dmReplyShown(const QString &text) {
    const auto r = dmReplyOf(text);
    return r ? r->body : text;
}

QString dmReplyQuote(const QString &repliedTo) {
    const QString shown = dmReplyShown(repliedTo).trimmed();
    const QString line = shown.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty())
        return QStringLiteral("A picture or a file");
    if (line.size() <= 80)
        return line;
    return cutUnits(line, 79) + QChar(0x2026);
}

QString dmReplyBody(const QString &repliedTo, const QString &reply) {
    return QStringLiteral("> ") + dmReplyQuote(repliedTo) + QLatin1Char('\n') + reply;
}

std::optional<QString> ComposerHandoff::take(const QString &key) {
    const auto it = _waiting.constFind(key);
    if (it == _waiting.constEnd())
        return std::nullopt;
    // Copied out first, because erasing the entry destroys the stored text.
    QString text = *it;
    _waiting.erase(it);
    return text;
}

bool isNotes(const QString &chatId) { return chatId == QLatin1String("@:notes"); }

} // namespace quorvel
