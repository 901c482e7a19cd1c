/*
 * Works out what one message can offer: its reactions, its menu rows and its screen effects.
 * choices() turns the facts about a message and its thread into rows, tying each row to a callback
 * from the caller; nothing is carried out here. Both choices() and offeredEffects() lean on
 * isReactable(), so an unsettled message loses "Reply" and the effects together. The remaining
 * functions prepare text for sheets and effects.
 */
#include "quorvel_screens/conversation/pieces/message_menu.h"

#include "quorvel_messaging/friends/file_card.h"

#include "stelvane_icons/src/icon_data.h"

#include <QCoreApplication>

namespace quorvel::conversation {

namespace {
QString menuWords(const char *text) { return QCoreApplication::translate("MessageMenu", text); }
} // namespace

const QStringList &quickReactions() {
    static const QStringList list = {
        QStringLiteral("\u2764\uFE0F"), QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("😂"),
        QStringLiteral("\u203C\uFE0F"), QStringLiteral("❓"), QStringLiteral("😮"), QStringLiteral("😢"),
        QStringLiteral("🙏"),           QStringLiteral("🎉"), QStringLiteral("🔥"),
    };
    return list;
}

bool isReactable(const Message &message) {
    static const QStringList unsettled = {QStringLiteral("sending"), QStringLiteral("waiting"),
                                          QStringLiteral("failed"), QStringLiteral("pending_download"),
                                          QStringLiteral("downloading")};
    // Kind and state are separate tests: a message of another kind is still refused while its
    // state is, say, "downloading".
    return message.kind != u"pending" && !unsettled.contains(message.state) && !message.notice;
}

QSet<QString> myReactions(const QList<Reaction> &reactions) {
    QSet<QString> mine;
    for (const Reaction &r : reactions)
        if (r.from.isEmpty())
            mine.insert(r.emoji);
    return mine;
}

namespace message_menu {

// An empty list differs from no list: a notice with no body, off the phone channel, can yield a
// list without rows, while a pending message yields nullopt. The order of the blocks below is the
// order of the rows.
std::optional<QList<kit::Choice>> choices(const MessageMenuFacts &facts, const MessageMenuActions &actions) {
    namespace icon = stelvane::icons::lucide;
    const Message &m = facts.message;
    if (m.kind == u"pending")
        return std::nullopt;
    const bool reactable = isReactable(m);
    QList<kit::Choice> out;
    auto add = [&](const char *label, const stelvane::icons::LucideIcon &i, const std::function<void()> &action,
                   bool danger = false) {
        kit::Choice c{menuWords(label), i, action};
        c.danger = danger;
        out.append(c);
    };
    if (reactable && facts.hasPeople)
        add("Reply", icon::reply, actions.reply);
    if (!m.body.isEmpty())
        add("Copy text", icon::copy, actions.copy);
    // A failed message that may be edited and retried gets both "Edit and send again" and, further
    // down, "Send again".
    if (facts.canEdit && facts.phone)
        add(m.state == u"failed" ? "Edit and send again" : "Edit", icon::pencil, actions.edit);
    if (m.edited && m.original)
        add("Show original", icon::clock, actions.showOriginal);
    if (m.state == u"failed" && facts.canRetry)
        add("Send again", icon::rotateCcw, actions.retry);
    if (effects::effectFor(m.body))
        add("Play effect", icon::sparkles, actions.playEffect);
    // Notice lines skip plugins, snooze and report, but can still be copied or deleted.
    if (!m.notice) {
        out.append(facts.plugins);
        if (facts.snooze)
            out.append(*facts.snooze);
        if (facts.reportable && !m.outgoing)
            add("Report", icon::flag, actions.report);
    }
    if (facts.phone)
        add("Delete message", icon::trash, actions.remove, true);
    return out;
}

QString sheetTitle(const QString &text) {
    // Text of exactly 80 stays whole; 81 becomes 80 and the ellipsis.
    return text.size() > 80 ? text.left(80) + QStringLiteral("…") : text;
}

QList<effects::ScreenEffect> offeredEffects(const Message &message, bool effectsOn) {
    using E = effects::ScreenEffect;
    // An empty list also makes the popover leave out its "Effects" row.
    if (!isReactable(message) || !effectsOn)
        return {};
    return {E::confetti, E::balloons,    E::fireworks, E::celebration, E::hearts,      E::kisses, E::snow,
            E::lasers,   E::quorvels,    E::wow,       E::thanks,      E::goodNight,   E::goodMorning,
            E::getWell,  E::bye,         E::hungry,    E::sorry,       E::party,       E::echo,   E::spotlight};
}

QString snoozePreview(const QString &text) {
    return text.isEmpty() ? menuWords("A picture or a file") : FileCard::preview(text);
}

QString effectText(const QString &text) { return effects::sentWith(text).text; }

} // namespace message_menu

} // namespace quorvel::conversation
