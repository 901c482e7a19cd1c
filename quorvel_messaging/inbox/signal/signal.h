#pragma once

// Signal in the inbox. Signal offers no interface to other programs, so a
// helper program joins the account as one more linked device and speaks
// JSON lines with us: requests {"id","op",...}, answers {"id","ok",...} and
// events {"ev",...}. The chats, messages, names, numbers and group ids it
// reports are kept in "<folder>/chats.json"; files lie in "<folder>/files".

#include "quorvel_messaging/inbox/linked_device_network.h"
#include "quorvel_messaging/inbox/shown_messages.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class HelperStore;

// The shown form of a Signal text: each mention range over U+FFFC becomes
// "@" and the person's name ("@Someone" without one); other ranges keep
// their letters. Bad, empty or overlapping ranges are left out.
struct SignalShown {
    QList<InboxMention> mentions;
    QString text;
};
SignalShown signalMentions(const QString &text, const stelvane::Json &mentions,
                           const std::function<std::optional<QString>(const QString &aci)> &nameOf);

// One reaction per emoji, in the order first met; a key that is empty or
// the user's own marks it as theirs.
QList<InboxReaction> signalReactions(const stelvane::Json &reactions, const std::optional<QString> &me);

// A helper's group object as the group drawer shows it.
GroupDetails signalGroupDetails(const stelvane::Json &group, const stelvane::Json &names);

// The request's "change" object: only what the change sets.
stelvane::Json signalGroupChange(const GroupChange &change);

// The MIME type a file is sent as.
QString signalMimeOf(const QString &path, bool voice);

class Signal : public LinkedDeviceNetwork {
    Q_OBJECT
public:
    explicit Signal(Deps deps, QObject *parent = nullptr);
    ~Signal() override;

    QString id() const override { return QStringLiteral("signal"); }
    QString name() const override { return QStringLiteral("Signal"); }
    bool hasProfiles() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    std::optional<QString> faceOf(const QString &personId) const override;

    // Starts linking: the helper's "qr", "linked" and "link_failed" events
    // carry it on.
    QCoro::Task<void> begin();

    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override;
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change) override;
    QCoro::Task<std::optional<InboxProfile>> profileOf(QString user, QString username) override;
    QCoro::Task<std::optional<InboxProfile>> ownProfile() override;

    static qint64 limitMs(const QString &op);

private:
    void event(const QString &ev, const stelvane::Json &line) override;
    void signedIn(const stelvane::Json &status) override;
    void forgetAccount() override;
    std::optional<QString> downloadName(qint64 mediaId, const stelvane::Json &media) const override;
    QCoro::Task<void> who();
    void takeName(const stelvane::Json &person);
    void takeGroup(const stelvane::Json &group);
    void takeContacts(const stelvane::Json &list);
    QCoro::Task<void> nameChats();
    void nameMentioned(const stelvane::Json &mentions);
    QCoro::Task<void> askName(QString aci);
    bool message(const stelvane::Json &m);
    bool reaction(const stelvane::Json &r);
    void receipt(const stelvane::Json &r);
    bool edited(const stelvane::Json &e);
    void dropChat(const QString &chatId);

    std::optional<QString> mentionName(const QString &aci) const;
    QString titleOf(const QString &chatId, bool group) const;
    QString snippet(const stelvane::Json &message) const;
    InboxMessage shown(const stelvane::Json &message) const;
    InboxMedia mediaOf(const stelvane::Json &media, bool mine) const;
    std::optional<QString> quoteName(const QString &author) const;
    std::optional<QString> numberOf(const QString &aci) const;
    std::optional<QString> authorOf(const QString &chatId, qint64 ts) const;
    stelvane::Json *find(const QString &chatId, qint64 ts);
    void appendMine(const QString &chatId, const stelvane::Json &record);
    QCoro::Task<void> sendOne(QString chatId, QString localTs, stelvane::Json args);

    QHash<QString, std::optional<QString>> _faces;
    ShownMessages _shown;
    QSet<QString> _askedNames;
    QHash<QString, std::pair<qint64, std::optional<InboxProfile>>> _profiles;
};

} // namespace quorvel
