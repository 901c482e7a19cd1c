#pragma once

// Matrix in the inbox, through a helper program that holds the session, the
// encryption keys and the homeserver connection, sealed with a key from the
// secret store. The rooms, their newest messages and the older-page tokens
// are kept in "<folder>/chats.json"; files lie in "<folder>/files".

#include "quorvel_messaging/inbox/helper_chats.h"
#include "quorvel_messaging/inbox/helper_network.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>

namespace stelvane {
class KeptWriter;
}

namespace quorvel {

class HelperStore;

// One reaction per emoji in the order first met; the user's when one of
// them is from me.
QList<InboxReaction> matrixReactions(const stelvane::Json &reactions, const std::optional<QString> &me);
// The MIME type a file is sent as.
QString matrixMimeOf(const QString &path, bool voice);

class Matrix : public HelperNetwork {
    Q_OBJECT
public:
    struct Deps {
        QPointer<HelperStore> helpers;
        SealSecrets secrets;
        QString deskDir; // the app's data folder; ours is deskDir/matrix
        HelperLink::Log log;
    };

    explicit Matrix(Deps deps, QObject *parent = nullptr);
    ~Matrix() override;

    QString id() const override { return QStringLiteral("matrix"); }
    QString name() const override { return QStringLiteral("Matrix"); }
    InboxStep step() const override;
    bool canSendFiles() const override { return true; }
    bool hasThreads() const override { return true; }
    bool hasOlder(const QString &chatId) const override;
    bool listsMembers() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const override;

    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> replyInThread(QString chatId, QString threadId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override;
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change) override;

    bool isInvite(const QString &roomId) const;
    QCoro::Task<void> acceptInvite(QString roomId);

    static qint64 limitMs(const QString &op);
    stelvane::Json kept() const;

private:
    struct Media {
        stelvane::Json item;
        bool mine = false; // only the user's own sends are served from "local"
    };

    void read() override;
    void event(const QString &ev, const stelvane::Json &line) override;
    void signedIn(const stelvane::Json &status);
    QCoro::Task<void> refreshRooms();
    void message(const stelvane::Json &record);
    void reaction(const stelvane::Json &r);
    void redacted(const QString &roomId, const QString &target);
    void receipt(const QString &roomId, const QString &id);
    stelvane::Json *find(const QString &roomId, const QString &id);
    InboxMedia mediaOf(const stelvane::Json &item, bool sticker, bool mine) const;
    QCoro::Task<void> sendText(QString roomId, QString text, std::optional<QString> replyTo,
                               std::optional<QString> thread);
    QCoro::Task<std::optional<QString>> fetch(qint64 mediaId);
    void save();
    void fail(const std::exception &e);

    SealSecrets _secrets;
    bool _verified = false;
    stelvane::Json _rooms = stelvane::Json::object();
    stelvane::Json _messages = stelvane::Json::object();
    stelvane::Json _end = stelvane::Json::object();
    mutable QHash<qint64, Media> _media;
    QHash<qint64, QString> _paths;
    FileFetches _fetches;
    std::unique_ptr<stelvane::KeptWriter> _writer;
};

} // namespace quorvel
