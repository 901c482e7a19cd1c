#pragma once

// Signal in the inbox. Signal offers no interface to other programs, so a
// helper program joins the account as one more linked device and speaks
// JSON lines with us: requests {"id","op",...}, answers {"id","ok",...} and
// events {"ev",...}. The chats, messages, names, numbers and group ids it
// reports are kept in "<folder>/chats.json"; files lie in "<folder>/files".

#include "quorvel_messaging/inbox/helper_chats.h"
#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"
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

class Signal : public InboxNetwork {
    Q_OBJECT
public:
    using Deps = HelperDeps; // ours is deskDir/signal

    explicit Signal(Deps deps, QObject *parent = nullptr);
    ~Signal() override;

    QString id() const override { return QStringLiteral("signal"); }
    QString name() const override { return QStringLiteral("Signal"); }
    std::optional<QString> helperName() const override { return QStringLiteral("signal"); }
    InboxState state() const override { return _state; }
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> account() const override { return _account; }
    std::optional<QString> linkUrl() const { return _linkUrl; }
    bool canSendFiles() const override { return true; }
    bool canBlock() const override { return true; }
    bool hasProfiles() const override { return true; }
    bool listsMembers() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxContact> contacts() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    std::optional<QString> faceOf(const QString &personId) const override;

    QCoro::Task<void> start(AppState *appState) override;
    // Starts linking: the helper's "qr", "linked" and "link_failed" events
    // carry it on.
    QCoro::Task<void> begin();
    QCoro::Task<void> signOut() override;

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
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change) override;
    QCoro::Task<std::optional<InboxProfile>> profileOf(QString user, QString username) override;
    QCoro::Task<std::optional<InboxProfile>> ownProfile() override;

    QString folder() const;
    QString file() const;
    QString filesFolder() const;
    // One request to the helper; gives the answer's "result".
    QCoro::Task<stelvane::Json> ask(QString op, stelvane::Json args = stelvane::Json::object());
    static qint64 limitMs(const QString &op);
    // The saved form of the store.
    stelvane::Json kept() const;
    HelperLink *link() const { return _link.get(); }

private:
    struct Media {
        stelvane::Json record;
        bool mine = false; // only the user's own sends are served from "local"
    };

    QCoro::Task<std::unique_ptr<HelperLink>> launch();
    void read();
    void heard(const stelvane::Json &line);
    void event(const QString &ev, const stelvane::Json &line);
    void signedIn(const stelvane::Json &status);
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
    void save();
    void fail(const std::exception &e);

    std::optional<QString> mentionName(const QString &aci) const;
    QString titleOf(const QString &chatId, bool group) const;
    QString snippet(const stelvane::Json &message) const;
    InboxMessage shown(const stelvane::Json &message) const;
    InboxMedia mediaOf(const stelvane::Json &media, bool mine) const;
    std::optional<QString> quoteName(const QString &author) const;
    std::optional<QString> nameOf(const QString &key) const;
    std::optional<QString> numberOf(const QString &aci) const;
    std::optional<QString> contactNumber(const QString &aci) const;
    std::optional<QString> authorOf(const QString &chatId, qint64 ts) const;
    stelvane::Json *find(const QString &chatId, qint64 ts);
    void appendMine(const QString &chatId, const stelvane::Json &record);
    QCoro::Task<std::optional<QString>> fetch(qint64 mediaId);
    QCoro::Task<void> sendOne(QString chatId, QString localTs, stelvane::Json args);

    Deps _deps;
    std::unique_ptr<HelperLink> _link;
    HelperCalls _calls;
    InboxState _state = InboxState::unavailable;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _linkUrl;
    HelperChats _kept;
    QHash<QString, std::optional<QString>> _faces;
    mutable QHash<qint64, Media> _mediaById;
    ShownMessages _shown;
    QHash<qint64, QString> _files;
    std::optional<qint64> _lastWho;
    QSet<QString> _askedNames;
    std::optional<QString> _me;
    stelvane::Json _contacts = stelvane::Json::object(); // aci -> number or null
    QHash<QString, std::pair<qint64, std::optional<InboxProfile>>> _profiles;
    FileFetches _fetches;
    // Raised by every sign-out: answers to requests sent before it belong to
    // the account that went.
    int _signOuts = 0;
    // Raised by every linking event: a "status" answer resumed after one
    // is older news and changes nothing.
    int _linkEvents = 0;
};

} // namespace quorvel
