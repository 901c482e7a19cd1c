#pragma once

// WhatsApp in the inbox, through a helper program that holds the session as
// a linked device of the user's phone and speaks JSON lines with us. The
// chats, messages, names, numbers and group ids it reports are kept in
// "<folder>/chats.json"; sent and downloaded files lie in "<folder>/files".

#include "quorvel_messaging/inbox/helper_chats.h"
#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"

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

class WhatsApp : public InboxNetwork {
    Q_OBJECT
public:
    using Deps = HelperDeps; // ours is deskDir/whatsapp

    explicit WhatsApp(Deps deps, QObject *parent = nullptr);
    ~WhatsApp() override;

    QString id() const override { return QStringLiteral("whatsapp"); }
    QString name() const override { return QStringLiteral("WhatsApp"); }
    std::optional<QString> helperName() const override { return QStringLiteral("whatsapp"); }
    InboxState state() const override { return _state; }
    InboxStep step() const override;
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> account() const override { return _account; }
    std::optional<QString> linkUrl() const { return _linkUrl; }
    std::optional<QString> pairCode() const { return _pairCode; }
    bool canSendFiles() const override { return true; }
    bool canBlock() const override { return true; }
    bool listsMembers() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxContact> contacts() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    std::optional<QString> faceOf(const QString &personId) const override;
    bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const override;

    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;
    QCoro::Task<void> block(QString personId, QString name, bool on) override;
    QCoro::Task<void> refreshBlocked() override;
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;

    QString folder() const;
    QString file() const;
    QString filesFolder() const;
    QCoro::Task<stelvane::Json> ask(QString op, stelvane::Json args = stelvane::Json::object());
    static qint64 limitMs(const QString &op);
    stelvane::Json kept() const;

private:
    struct Media {
        stelvane::Json entry;
        bool mine = false; // only the user's own sends are served from "local"
    };

    void read();
    void heard(const stelvane::Json &line);
    void event(const QString &ev, const stelvane::Json &line);
    void signedIn(const stelvane::Json &info);
    QCoro::Task<void> who();
    void takeName(const stelvane::Json &m);
    void takeGroup(const stelvane::Json &m);
    void takeContacts(const stelvane::Json &list);
    bool take(const stelvane::Json &m);
    void history(const stelvane::Json &h);
    bool reaction(const stelvane::Json &r);
    QSet<QString> &idsOf(const QString &chatId);
    stelvane::Json *find(const QString &chatId, const QString &messageId);
    void save();
    void fail(const std::exception &e);
    QCoro::Task<void> sendText(QString chatId, QString text, stelvane::Json quote);
    QCoro::Task<std::optional<QString>> fetch(qint64 mediaId);

    std::optional<QString> nameOf(const QString &jid) const;
    std::optional<QString> numberKept(const QString &jid) const;
    std::optional<QString> contactNumber(const QString &jid) const;
    QString titleOf(const QString &chatId, bool group) const;
    QString snippet(const stelvane::Json &record) const;
    InboxMedia mediaOf(const stelvane::Json &entry, bool mine) const;
    std::optional<QString> quoteName(const QString &jid) const;

    Deps _deps;
    std::unique_ptr<HelperLink> _link;
    HelperCalls _calls;
    InboxState _state = InboxState::unavailable;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _linkUrl;
    std::optional<QString> _pairCode;
    HelperChats _kept;
    QHash<QString, QString> _faces;
    stelvane::Json _contacts = stelvane::Json::object(); // jid -> number or null
    mutable QHash<qint64, Media> _mediaById;
    QHash<qint64, QString> _paths;
    std::optional<QString> _me;
    std::optional<qint64> _lastWho;
    QHash<QString, QSet<QString>> _idCache;
    FileFetches _fetches;
    int _signOuts = 0;
    int _linkEvents = 0;
};

} // namespace quorvel
