#pragma once

// Telegram in the inbox, through TDLib's JSON interface: requests and
// answers are JSON objects kinded by "@type". This build carries no TDLib
// client, so the network says it is not here; the request layer and the
// sign-in steps are whole for a client attached through `attach`.

#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The mentions of a TDLib message, placed in its shown text.
QList<InboxMention> telegramMentions(const stelvane::Json &message, const QString &shown);
// One reaction per emoji reaction of the interaction info, in TDLib's order.
QList<InboxReaction> telegramReactions(const stelvane::Json &interactionInfo);
// A user status as a presence; none for an unknown kind.
std::optional<InboxPresence> telegramPresence(const stelvane::Json &status);
// The chat permissions a group's rules ask, from the ones it has.
stelvane::Json telegramPermissions(const stelvane::Json &current, std::optional<bool> addPeopleAdminsOnly,
                                   std::optional<bool> announcementsOnly, std::optional<bool> editInfoAdminsOnly);
// One member row of a group as read from TDLib.
struct TelegramMemberRow {
    QString id;
    QString name;
    std::optional<QString> number;
    QString status;
    bool me = false;
};
GroupDetails telegramGroupDetails(const stelvane::Json &chat, const QString &description,
                                  const std::optional<QString> &inviteLink, std::optional<int> total,
                                  const stelvane::Json &ownStatus, const QList<TelegramMemberRow> &rows,
                                  const std::optional<QString> &avatar);

class Telegram : public InboxNetwork {
    Q_OBJECT
public:
    using Send = std::function<void(const stelvane::Json &request)>;

    explicit Telegram(QObject *parent = nullptr);
    ~Telegram() override;

    QString id() const override { return QStringLiteral("telegram"); }
    QString name() const override { return QStringLiteral("Telegram"); }
    std::optional<QString> helperName() const override { return QStringLiteral("tdjson"); }
    InboxState state() const override { return _state; }
    InboxStep step() const override { return _step; }
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> account() const override { return _account; }
    std::optional<QString> passwordHint() const { return _passwordHint; }
    std::optional<QString> codeSentTo() const { return _codeSentTo; }
    QList<InboxChat> chats() const override;
    QList<InboxChat> archivedChats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return _messages.value(chatId); }
    bool hasOlder(const QString &chatId) const override { return !_atStart.contains(chatId); }
    QStringList reactionChoices() const override;
    std::optional<InboxPresence> presenceOf(const QString &userId) const override;
    std::optional<InboxPresence> presenceOfNumber(const QString &number) const override;
    void watching(const std::optional<QString> &chatId) override;
    QCoro::Task<void> load(QString chatId, bool older) override;

    QCoro::Task<void> start(AppState *appState) override;
    // The sign-in screen opens: without a client, Telegram is not here.
    QCoro::Task<void> begin();
    QCoro::Task<void> sendPhone(QString number);
    QCoro::Task<void> sendCode(QString code);
    QCoro::Task<void> sendPassword(QString password);
    // The link the user's phone approves; throws stelvane::UserError.
    QCoro::Task<QString> askLoginLink();
    QCoro::Task<void> signOut() override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const override;
    QCoro::Task<void> pin(QString chatId, bool on) override;
    QCoro::Task<void> archive(QString chatId, bool on) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;
    std::optional<QString> faceOf(const QString &userId) const override;
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override;
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change) override;
    QCoro::Task<std::optional<InboxProfile>> profileOf(QString user, QString username) override;
    QCoro::Task<std::optional<InboxProfile>> ownProfile() override;
    QList<InboxContact> contacts() const override;
    QCoro::Task<void> block(QString chatId, QString name, bool on) override;
    QCoro::Task<void> refreshBlocked() override;
    // A finished download: its path into the messages that show it, and
    // into the chat and user pictures.
    void messageFile(const stelvane::Json &file);
    void fileUpdated(const stelvane::Json &file);

    // One request awaiting its answer; never throws: a failure is an
    // object whose "@type" is "error".
    QCoro::Task<stelvane::Json> ask(stelvane::Json request, qint64 waitMs = 30000);
    // The user's own id, asked once with getMe.
    QCoro::Task<std::optional<qint64>> myId();
    // The sentence for the user of an error answer.
    static QString plain(const stelvane::Json &answer);

    // A running client: where requests go. The client's reader hands every
    // object TDLib returns to `heard`, and a sign-in link to `offerLink`.
    void attach(Send send);
    void heard(const stelvane::Json &object);
    void offerLink(const QString &link);
    bool hasClient() const { return bool(_td); }

    // Conversions of TDLib's objects as the lists and the chat show them.
    InboxChat chat(const stelvane::Json &tdChat) const;
    InboxMessage message(const stelvane::Json &tdMessage);
    QString text(const stelvane::Json &tdMessage) const;
    std::optional<QString> event(const stelvane::Json &tdMessage) const;
    QList<InboxMedia> media(const stelvane::Json &content);

private:
    QCoro::Task<void> auth(stelvane::Json request);
    void forget();
    void settle() const;
    void add(const QString &chatId, const QList<InboxMessage> &messages);
    void rebuild();
    bool writable(qint64 chatId) const;
    static bool muted(const stelvane::Json &settings);
    std::optional<QString> flagOf(qint64 userId) const;
    std::optional<QString> photo(const stelvane::Json &tdChat) const;
    QString who(const std::optional<qint64> &userId, const std::optional<qint64> &sender, bool outgoing) const;
    InboxMedia one(const QString &kind, const stelvane::Json &file, const stelvane::Json &dims, qint64 duration,
                   std::optional<QString> name, const stelvane::Json &thumb);
    std::optional<QString> localOf(const stelvane::Json &file) const;
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<qint64> replyTo);
    std::optional<QString> userPhoto(const stelvane::Json &tdUser) const;
    // A refusal's sentence into `error`, and the listeners told.
    void refused(const stelvane::Json &answer);
    QCoro::Task<std::optional<InboxProfile>> profileOfUser(qint64 userId);
    QCoro::Task<std::optional<QString>> profilePhoto(stelvane::Json tdUser);
    QCoro::Task<QString> emojiStatus(stelvane::Json status);
    // The client's reader keeps these from TDLib's updates.
    void takeUpdate(const stelvane::Json &update);

    Send _td;
    QPointer<AppState> _settings;
    InboxState _state = InboxState::unavailable;
    InboxStep _step = InboxStep::none;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _passwordHint;
    std::optional<QString> _codeSentTo;
    std::optional<qint64> _myId;
    qint64 _askCount = 0;
    QHash<QString, std::shared_ptr<stelvane::Pending<stelvane::Json>>> _pending;
    QHash<qint64, stelvane::Json> _tdChats;
    QHash<qint64, qint64> _mainList;
    QHash<qint64, QString> _userNames;
    QHash<QString, QList<InboxMessage>> _messages;
    QSet<QString> _atStart;
    mutable QList<InboxChat> _chats;
    QSet<qint64> _contactIds;
    mutable QSet<qint64> _photoAsked;
    QHash<qint64, stelvane::Json> _tdUsers;
    QSet<qint64> _serviceUsers;
    QSet<qint64> _pinned;
    QHash<qint64, qint64> _archiveList;
    mutable QList<InboxChat> _archived;
    mutable bool _dirty = false;
    QSet<QString> _deletableForAll;
    QHash<QString, stelvane::Json> _tdMessages;
    QHash<QString, QStringList> _versions;
    QHash<qint64, stelvane::Json> _statuses;
    QHash<QString, qint64> _byNumber;
    QHash<qint64, QSet<QString>> _fileChats;
    QHash<qint64, QString> _paths;
    std::optional<QString> _watched;
    QSet<qint64> _downloading;
    QHash<qint64, qint64> _askedAtMs;
    QHash<QString, std::pair<qint64, std::optional<InboxProfile>>> _profiles;
    std::shared_ptr<stelvane::Pending<QString>> _loginLink;
};

} // namespace quorvel
