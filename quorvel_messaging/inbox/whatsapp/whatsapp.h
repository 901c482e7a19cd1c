#pragma once

// WhatsApp in the inbox, through a helper program that holds the session as
// a linked device of the user's phone and speaks JSON lines with us. The
// chats, messages, names, numbers and group ids it reports are kept in
// "<folder>/chats.json"; sent and downloaded files lie in "<folder>/files".

#include "quorvel_messaging/inbox/linked_device_network.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel {

class HelperStore;

// A helper's group answer as the group drawer shows it (nothing offered to
// change).
GroupDetails whatsAppGroupDetails(const stelvane::Json &info, const stelvane::Json &names);
// The MIME type a file is sent as.
QString whatsAppMimeOf(const QString &path, bool voice);
// "+" and the digits of a person's JID on WhatsApp's user server; else none.
std::optional<QString> whatsAppNumberOf(const QString &jid);

class WhatsApp : public LinkedDeviceNetwork {
    Q_OBJECT
public:
    explicit WhatsApp(Deps deps, QObject *parent = nullptr);
    ~WhatsApp() override;

    QString id() const override { return QStringLiteral("whatsapp"); }
    QString name() const override { return QStringLiteral("WhatsApp"); }
    InboxStep step() const override;
    std::optional<QString> pairCode() const { return _pairCode; }
    QList<InboxChat> chats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    std::optional<QString> faceOf(const QString &personId) const override;
    bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const override;

    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;

    static qint64 limitMs(const QString &op);

private:
    void event(const QString &ev, const stelvane::Json &line) override;
    void signedIn(const stelvane::Json &info) override;
    void forgetAccount() override;
    std::optional<QString> downloadName(qint64 mediaId, const stelvane::Json &entry) const override;
    QCoro::Task<void> who();
    void takeName(const stelvane::Json &m);
    void takeGroup(const stelvane::Json &m);
    void takeContacts(const stelvane::Json &list);
    bool take(const stelvane::Json &m);
    void history(const stelvane::Json &h);
    bool reaction(const stelvane::Json &r);
    QSet<QString> &idsOf(const QString &chatId);
    stelvane::Json *find(const QString &chatId, const QString &messageId);
    QCoro::Task<void> sendText(QString chatId, QString text, stelvane::Json quote);

    std::optional<QString> numberKept(const QString &jid) const;
    QString titleOf(const QString &chatId, bool group) const;
    QString snippet(const stelvane::Json &record) const;
    InboxMedia mediaOf(const stelvane::Json &entry, bool mine) const;
    std::optional<QString> quoteName(const QString &jid) const;

    std::optional<QString> _pairCode;
    QHash<QString, QString> _faces;
    QHash<QString, QSet<QString>> _idCache;
};

} // namespace quorvel
