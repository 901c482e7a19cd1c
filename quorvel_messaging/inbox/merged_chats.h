#pragma once

// The linked chats: every chat of one person, on outside networks and in the
// own texts, shown as one chat. Which chats are one person is kept by
// ChatLinks; this network builds the row, the merged messages and where a
// send goes from the member networks and the noted text conversations. It has
// no connection of its own and is always ready.

#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvel {

class ChatLinks;
class Sms;

// One own text conversation as the conversation list holds it.
struct TextConversation {
    qint64 thread = 0;
    qint64 date = 0; // ms of the last message
    bool dateLocal = false;
    QList<Person> people;
    bool group = false;
    QString snippet;
    bool unread = false;
    bool archived = false;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> name;

    // The set name, else the people's names joined by ", ", else "Unknown".
    QString title() const;
    // The one person's address of a one-to-one conversation, else none.
    std::optional<QString> soleAddress() const;
};

// One link key that resolves now: a chat of a network, or a text conversation.
struct LinkedMember {
    QString address; // the link key
    std::optional<InboxChat> chat;
    QString chatId; // a text member's address
    QPointer<InboxNetwork> network;
    std::optional<TextConversation> text;

    bool isText() const { return text.has_value(); }
    qint64 timeMs() const;
    QString name() const;
};

class MergedChats : public InboxNetwork {
    Q_OBJECT
public:
    // The ways out of the network; an empty one falls back to the phone link.
    struct Deps {
        QPointer<ChatLinks> links;
        QPointer<Sms> phone;
        // A text to an address: to a friend over the app, else as a text message.
        std::function<QCoro::Task<void>(QString address, QString text)> sendWords;
        std::function<bool(const QString &address)> isFriend;
        std::function<QCoro::Task<void>(QString address, QString caption, QStringList files)> sendTextFiles;
        std::function<QCoro::Task<void>(QString handle, QStringList files)> sendFriendFiles;
        std::function<QCoro::Task<std::optional<QByteArray>>(qint64 part)> readPart;
        // A card's file brought from its space; gives the local path.
        std::function<QCoro::Task<QString>(VoiceChannel space, SpaceFile file)> fetchCardFile;
        // The folder picture parts are kept under; the system's temporary folder when empty.
        QString tempDir;
    };

    explicit MergedChats(Deps deps, QObject *parent = nullptr);
    ~MergedChats() override;

    // The links this network reads; the screens link and separate through it.
    ChatLinks *links() const;

    // The inbox the members live in; followed for changes from now on.
    void useInbox(Inbox *inbox);

    QString id() const override { return QStringLiteral("linked"); }
    QString name() const override;
    InboxState state() const override { return InboxState::ready; }
    QList<InboxChat> chats() const override;
    QList<InboxChat> archivedChats() const override;
    QStringList reactionChoices() const override;
    bool canReply() const override;
    bool canReact() const override;
    bool canSendFiles() const override;
    std::optional<InboxPresence> presenceOf(const QString &person) const override;
    void watching(const std::optional<QString> &person) override;

    QCoro::Task<void> send(QString person, QString text) override;
    QCoro::Task<void> sendFiles(QString person, QStringList files, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> markRead(QString person) override;
    QCoro::Task<void> pin(QString person, bool on) override;
    QCoro::Task<void> archive(QString person, bool on) override;
    QCoro::Task<void> deleteChat(QString person) override;

    // --- members and routing
    QList<LinkedMember> membersOf(const QString &person) const;
    std::optional<QString> target(const QString &person) const;
    void choose(const QString &person, const QString &key);
    std::optional<InboxChat> chatOf(const QString &person) const;
    std::optional<QString> foldedInto(const QString &key) const;
    bool foldsText(const TextConversation &conversation) const;
    // query in lower case.
    bool answers(const QString &person, const QString &query) const;
    QString placeName(const QString &key) const;
    QString viaOf(const QString &key) const;

    // --- screen state
    void writing(const std::optional<QString> &person);
    std::optional<QString> writingNow() const { return _writing; }
    // The own text conversations the list holds; whether a linked one changed.
    bool noteTexts(const QList<TextConversation> &conversations);
    QList<TextConversation> texts() const { return _texts.values(); }
    void notifyListenersNow();

    // --- messages
    QList<InboxMessage> messagesOf(const QString &person) const override;
    QCoro::Task<void> load(QString person, bool older) override;
    QCoro::Task<void> reply(QString person, QString key, QString text) override;
    QCoro::Task<void> react(QString person, QString key, QString emoji, bool remove) override;
    QCoro::Task<void> editMessage(QString person, QString key, QString text) override;
    QCoro::Task<void> deleteMessage(QString person, QString key, bool forEveryone) override;
    bool canEdit(const InboxMessage &message) const override;
    bool canDeleteForEveryone(const QString &person, const InboxMessage &message) const override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 fileId) override;
    void wantFile(qint64 fileId) override;
    InboxMessage fromText(const QString &key, const Message &message);

    // A merged key cut at its first U+001E.
    static std::optional<std::pair<QString, QString>> split(const QString &key);

private:
    struct Acting {
        QPointer<InboxNetwork> network;
        QString chatId;
        QString messageId;
    };
    struct PartSource {
        qint64 part = 0;
        QString name;
    };
    struct CardSource {
        VoiceChannel space;
        SpaceFile file;
    };
    using TextSource = std::variant<PartSource, CardSource>;

    std::optional<LinkedMember> member(const QString &key) const;
    std::optional<LinkedMember> memberFor(const QList<LinkedMember> &members, const std::optional<QString> &key) const;
    QList<InboxChat> peopleChats(bool archived) const;
    InboxChat recordOf(const QString &person, const QList<LinkedMember> &members) const;
    std::optional<LinkedMember> writer() const;
    void changedSoon();
    void followed();
    std::optional<Acting> actingOn(const QString &key) const;
    qint64 fileIdOf(const QString &key, qint64 memberFile) const;
    InboxMessage mergedCopy(const QString &key, const LinkedMember &m, const InboxMessage &message) const;
    QList<InboxMedia> textMedia(const QString &key, const Message &message);
    InboxMedia textItem(const QString &key, qint64 memberFile, TextSource source, InboxMedia item);
    QCoro::Task<void> loadText(QString key);
    void remakeText(const QString &key);
    void followThreads();
    QCoro::Task<std::optional<QString>> textFile(qint64 fileId);
    QCoro::Task<void> bringText(qint64 fileId);
    QCoro::Task<std::optional<QString>> partFile(PartSource source);
    QString partsFolder() const;
    QCoro::Task<void> sendWords(QString address, QString text);
    bool isFriend(const QString &address) const;

    Deps _deps;
    QPointer<Inbox> _inbox;
    QHash<QString, TextConversation> _texts; // by address
    bool _changeScheduled = false;
    bool _notifying = false;
    std::optional<QString> _writing;
    std::optional<QString> _watching;
    std::optional<QString> _nameOverride;

    // the message level
    QHash<QString, QList<Message>> _rawTexts;
    QHash<QString, QList<InboxMessage>> _converted;
    QHash<QString, int> _convertedVersion;
    struct MergedList {
        QString signature;
        QList<InboxMessage> list;
    };
    mutable QHash<QString, MergedList> _merged;
    mutable QHash<QString, InboxMessage> _memberMessages;
    mutable qint64 _nextFileId = 1;
    mutable QHash<QPair<QString, qint64>, qint64> _fileIds;
    mutable QHash<qint64, QPair<QString, qint64>> _fileKeys;
    QHash<qint64, TextSource> _textSources;
    QHash<qint64, QString> _textPaths;
    QSet<qint64> _bringing;
    bool _threadsFollowed = false;
};

} // namespace quorvel
