// The asking step of the human check: a chat that appears on a guarded
// network after the check began, from someone who is not a contact and to
// whom the user never wrote, is held and asked a small sum; the newest reply
// after the question is judged.

#include "quorvel_messaging/inbox/human_check.h"

#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace quorvel {

void HumanCheck::watch(Inbox *inbox) {
    _inbox = inbox;
    if (!inbox)
        return;
    for (InboxNetwork *network : inbox->networks()) {
        QPointer<InboxNetwork> net(network);
        connect(network, &stelvane::Notifier::changed, this, [this, net] {
            if (!net || !guards(net->id()))
                return;
            // Changes come in bursts: look once they settle.
            if (_dirty.isEmpty())
                QTimer::singleShot(0, this, &HumanCheck::lookAtDirty);
            _dirty.insert(net->id());
        });
    }
}

void HumanCheck::lookAtDirty() {
    const QSet<QString> dirty = std::exchange(_dirty, {});
    if (!_inbox)
        return;
    for (const QString &id : dirty)
        if (InboxNetwork *network = _inbox->named(id))
            look(network);
}

bool HumanCheck::shouldHold(InboxNetwork *network, const InboxChat &chat) const {
    const bool groups = _deps.groupsToo && _deps.groupsToo();
    if ((chat.group && !groups) || chat.mine || chat.official)
        return false;
    const auto contacts = network->contacts();
    if (std::any_of(contacts.begin(), contacts.end(), [&](const InboxContact &c) { return c.id == chat.id; }))
        return false;
    // A chat the user has written in is theirs already.
    const auto messages = network->messagesOf(chat.id);
    return std::none_of(messages.begin(), messages.end(), [](const InboxMessage &m) { return m.mine; });
}

void HumanCheck::look(InboxNetwork *network) {
    const QString id = network->id();
    if (!guards(id) || network->state() != InboxState::ready)
        return;
    NetState &st = state(id);
    const qint64 now = stelvane::nowMs();
    const QList<InboxChat> chats = network->chats();
    bool dirty = false;
    if (!st.since) {
        st.since = now;
        dirty = true;
    }
    for (const InboxChat &chat : chats) {
        const auto record = st.chats.constFind(chat.id);
        if (record != st.chats.constEnd()) {
            if (record->state == HoldState::asked)
                judge(network, chat.id, *record);
            continue;
        }
        if (st.knownSet.contains(chat.id))
            continue;
        st.known.append(chat.id);
        st.knownSet.insert(chat.id);
        dirty = true;
        // Chats from before the check began are never held.
        if (chat.at.toMSecsSinceEpoch() <= *st.since || !shouldHold(network, chat))
            continue;
        HoldRecord held;
        held.name = chat.title;
        held.heldAt = now;
        put(id, chat.id, held);
        auto asking = ask(network, chat.id, false);
        Q_UNUSED(asking);
    }
    if (dirty) {
        save(id);
        changed(network);
    }
}

void HumanCheck::judge(InboxNetwork *network, const QString &chatId, const HoldRecord &record) {
    if (_asking.contains(network->id() + QLatin1Char(':') + chatId))
        return;
    const qint64 after = std::max(record.tried, record.judged);
    const auto messages = network->messagesOf(chatId);
    const auto reply = std::find_if(messages.rbegin(), messages.rend(), [&](const InboxMessage &m) {
        return !m.mine && m.at.toMSecsSinceEpoch() > after;
    });
    if (reply == messages.rend())
        return;
    HoldRecord r = record;
    r.judged = reply->at.toMSecsSinceEpoch();
    const bool right = r.challenge && r.challenge->accepts(reply->text);
    if (right)
        r.state = HoldState::passed;
    else if (++r.tries >= 2)
        r.state = HoldState::failed;
    const bool again = r.state == HoldState::asked;
    put(network->id(), chatId, r);
    save(network->id());
    changed(network);
    if (again) {
        auto asking = ask(network, chatId, true);
        Q_UNUSED(asking);
    }
}

namespace {

// Networks whose send never fails outward keep a failed text in the chat,
// marked "failed": the newest own copy of the question tells.
bool questionFailed(const InboxNetwork &network, const QString &chatId, const QString &question) {
    const QList<InboxMessage> messages = network.messagesOf(chatId);
    const auto own = std::find_if(messages.rbegin(), messages.rend(),
                                  [&](const InboxMessage &m) { return m.mine && m.text == question; });
    return own != messages.rend() && own->state == QLatin1String("failed");
}

} // namespace

QCoro::Task<void> HumanCheck::ask(QPointer<InboxNetwork> network, QString chatId, bool again) {
    QPointer<HumanCheck> self(this);
    const QString netId = network->id();
    const QString key = netId + QLatin1Char(':') + chatId;
    if (_asking.contains(key))
        co_return;
    _asking.insert(key);
    const auto before = recordOf(netId, chatId);
    HoldRecord r = before.value_or(HoldRecord{});
    // A second try asks the same question again.
    const HumanChallenge challenge =
        again && r.challenge ? *r.challenge
                             : HumanChallenge::sum(QRandomGenerator::global()->bounded(2, 10),
                                                   QRandomGenerator::global()->bounded(2, 10));
    r.challenge = challenge;
    r.tried = stelvane::nowMs();
    const QString question = challenge.message(again);
    // A network that is not ready drops a send without a word.
    bool sent = network->state() == InboxState::ready;
    try {
        if (sent) {
            auto sending = network->send(chatId, question);
            co_await std::move(sending);
        }
    } catch (const std::exception &e) {
        sent = false;
        stelvane::devLog(u"inbox", netId + QStringLiteral(": the check's question: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    if (sent && network && questionFailed(*network, chatId, question))
        sent = false;
    _asking.remove(key);
    // The user may have let the chat in or blocked it meanwhile.
    const auto now = recordOf(netId, chatId);
    if (now && !now->held())
        co_return;
    r.state = sent ? HoldState::asked : HoldState::unsent;
    put(netId, chatId, r);
    save(netId);
    changed(network);
}

} // namespace quorvel
