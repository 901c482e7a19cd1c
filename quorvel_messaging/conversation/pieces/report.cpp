/*
 * Builds the report of one message: its writer, the conversation's name and the messages around
 * it. target() filters the timeline, finds the message in it by key, turns the rest into quotes
 * and lets withContext() cut out the window and mark the reported one. The toJson() methods then
 * write the result under short keys.
 */
#include "quorvel_messaging/conversation/pieces/report.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel::conversation {

stelvane::Json ReportedMessage::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["f"] = from.toStdString();
    j["n"] = name.toStdString();
    j["a"] = at;
    j["t"] = text.toStdString();
    j["r"] = reported;
    j["m"] = mine;
    return j;
}

stelvane::Json ReportTarget::toJson() const {
    stelvane::Json who = stelvane::Json::object();
    who["i"] = friendId.toStdString();
    who["u"] = username.toStdString();
    who["n"] = name.toStdString();
    stelvane::Json where = stelvane::Json::object();
    where["k"] = whereKind.toStdString();
    where["n"] = whereName.toStdString();
    stelvane::Json list = stelvane::Json::array();
    for (const ReportedMessage &m : messages)
        list.push_back(m.toJson());
    stelvane::Json j = stelvane::Json::object();
    j["who"] = std::move(who);
    j["where"] = std::move(where);
    j["messages"] = std::move(list);
    return j;
}

namespace report {

namespace {

QString reportWords(const char *text) { return QCoreApplication::translate("Report", text); }

// An incoming message without an address can be pinned to a person only in a one-to-one chat;
// otherwise the address stays empty.
QString writerAddress(const Message &m, const ThreadPeople &who) {
    if (!m.address.isEmpty())
        return m.address;
    return who.people.size() == 1 ? who.people.front().address : QString();
}

// Tries the sender seen in the thread, then the single person of a one-to-one chat, then the bare
// address, with "They" when even that is empty.
QString writerName(const Message &m, const ThreadPeople &who) {
    if (m.outgoing)
        return reportWords("You");
    if (auto found = who.senders.constFind(m.address); found != who.senders.constEnd())
        return found->label();
    if (who.people.size() == 1)
        return who.people.front().label();
    if (m.address.isEmpty())
        return reportWords("They");
    return m.address;
}

} // namespace

bool reportable(const QList<Person> &people, bool group) {
    // all_of is true for an empty list, so without the isEmpty() test a chat with no people would
    // count as reportable.
    if (!people.isEmpty() &&
        std::all_of(people.begin(), people.end(), [](const Person &p) { return p.address.startsWith(u'@'); }))
        return true;
    return group;
}

QList<ReportedMessage> withContext(QList<ReportedMessage> list, int index) {
    QList<ReportedMessage> out;
    // Clamped to the list: with 10 messages, index 2 gives 0 to 7 and index 8 gives 3 to 9.
    const int from = std::max(0, index - 5), to = std::min(int(list.size()) - 1, index + 5);
    for (int i = from; i <= to; ++i) {
        ReportedMessage m = list[i];
        // Counts UTF-16 units, not visible characters. The cut is made on a copy of the message.
        if (m.text.size() > 1000)
            m.text = m.text.left(1000);
        m.reported = i == index;
        out.append(m);
    }
    return out;
}

ReportTarget target(const ReportFacts &facts, const Message &message) {
    // Pending messages and notices are dropped before the index is found, so the five on either
    // side are real messages. The index fits quoted as well, which is built from this list one for
    // one.
    QList<Message> context;
    for (const Message &m : facts.timeline)
        if (m.kind != u"pending" && !m.notice)
            context.append(m);
    int index = -1;
    for (int i = 0; i < context.size(); ++i)
        if (context[i].key() == message.key()) {
            index = i;
            break;
        }
    const QString me = facts.myUsername.isEmpty() ? QStringLiteral("me") : QStringLiteral("@") + facts.myUsername;
    QList<ReportedMessage> quoted;
    for (const Message &m : context)
        quoted.append({m.outgoing ? me : writerAddress(m, facts.who), writerName(m, facts.who),
                       m.date.toMSecsSinceEpoch(), m.body, false, m.outgoing});

    ReportTarget t;
    const QString address = writerAddress(message, facts.who);
    // Only an address with "@" holds a user name. It is compared in lower case without the sign,
    // so "@Ann" finds the friend "ann"; with no match friendId stays empty.
    if (address.startsWith(u'@')) {
        t.username = address.mid(1).toLower();
        for (const auto &[username, id] : facts.friends)
            if (username.toLower() == t.username) {
                t.friendId = id;
                break;
            }
    }
    t.name = writerName(message, facts.who);
    // The conversation's own name comes first unless empty, then the group's, then the other
    // person's label; with none of these whereName stays empty.
    if (facts.conversationName && !facts.conversationName->isEmpty())
        t.whereName = *facts.conversationName;
    else if (facts.groupName)
        t.whereName = *facts.groupName;
    else if (facts.who.people.size() == 1)
        t.whereName = facts.who.people.front().label();
    // The message is not in the filtered timeline, for instance because it is a notice, so it is
    // quoted alone and marked as reported.
    if (index < 0)
        t.messages = {{address, t.name, message.date.toMSecsSinceEpoch(), message.body, true, false}};
    else
        t.messages = withContext(quoted, index);
    return t;
}

} // namespace report

} // namespace quorvel::conversation
