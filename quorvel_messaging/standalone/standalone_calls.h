#pragma once

// The in-process answerer of the phone link on the console: settings, the
// friend list, this device's network identity, named secrets and the chats
// by username, kept on disk through StandaloneFiles.
//
// Start-up: files = StandaloneFiles(account folder); calls = on(files);
// co_await calls->loadAgain(); setRestart / setOpenLink; the client's phone
// link made on calls, with standalone on.

#include "quorvel_messaging/standalone/chat_part_media.h"
#include "quorvel_messaging/standalone/identity_keys.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_direct.h"
#include "quorvel_messaging/standalone/standalone_files.h"
#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/json.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <vector>
#include <functional>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel {

// Thrown by load when the user chose to keep an identity that cannot be used.
class IdentityKept : public StoreError {
public:
    using StoreError::StoreError;
};

class StandaloneCalls : public QObject, public SmsCalls, public SmsDirect {
    Q_OBJECT
public:
    using Restart = std::function<QCoro::Task<bool>()>;
    using OpenLink = std::function<QCoro::Task<bool>(QString url)>;
    // Asked before a kept identity that cannot be opened or used is replaced;
    // why is the sentence that says what is wrong. True makes a new one.
    using AskNewIdentity = std::function<QCoro::Task<bool>(QString why)>;
    // Desktop media calls (voice messages, picture picking): method, arguments.
    using DesktopMedia = std::function<QCoro::Task<QVariant>(QString method, QVariantMap args)>;

    static std::shared_ptr<StandaloneCalls> on(std::shared_ptr<StandaloneFiles> files);
    ~StandaloneCalls() override;

    // load, up to 3 attempts 400 ms apart; the third failure is thrown, and
    // IdentityKept at once.
    QCoro::Task<void> loadAgain();
    QCoro::Task<void> load();

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override;
    // The link told when the preferences or a chat change: the last one
    // attached, while it still calls here.
    void attached(Sms &link) override;

    QCoro::Task<void> wipe(std::optional<QString> note);

    void setRestart(Restart restart) { _restart = std::move(restart); }
    void setOpenLink(OpenLink openLink) { _openLink = std::move(openLink); }
    // Without it, an unusable identity is set aside and a new one made.
    void setAskNewIdentity(AskNewIdentity ask) { _askNewIdentity = std::move(ask); }
    void setDesktopMedia(DesktopMedia media) { _media = std::move(media); }
    // What plays and shows the chats' voice messages and videos; without it
    // their calls are answered as on a desktop with none.
    void setPartMedia(std::shared_ptr<ChatPartMedia> media);
    // Whether the user has a username (the notes-to-self chat needs one).
    void setSignedIn(std::function<bool()> signedIn) { _signedIn = std::move(signedIn); }
    // Read marks for the friends layer, when its port runs (filled at start-up).
    void setNoteRead(std::function<void(QString, qint64)> noteRead) { _noteRead = std::move(noteRead); }

    // Completes when every state write queued before the call has ended.
    QCoro::Task<void> writesFinished();
    // Runs every queued state write now, and the kept one (the application
    // is about to quit).
    void drainWrites();
    int queuedWrites() const { return int(_queue.size()); }
    // A state write that fails keeps the newest state in memory; it is
    // written again every 3 s and with each later change until it reaches
    // the disk (writeTrouble when it first fails, writesBack once written).
    bool unwritten() const { return _unwritten.has_value(); }
    // Why the kept state could not be written; none while nothing is kept.
    std::optional<QString> writeProblem() const;
    // When the first change that is not on disk was made (ms since the epoch).
    qint64 unwrittenSince() const { return _unwrittenSince; }
    // Writes the kept state now; true when nothing is left unwritten.
    bool retryWrites();
    // What was told about the store so far (damaged files set aside).
    const QStringList &notices() const { return _notices; }

    UsernameChats &chats() { return *_chats; }
    StandaloneFiles &files() { return *_files; }
    const IdentityKeys &keys() const { return _keys; }
    NetIdentity netIdentityHere() const override;
    QByteArray netSignHere(const QByteArray &message) const override;
    std::optional<QByteArray> openSealedHere(const QByteArray &from, const QByteArray &sealed) const override;
    QByteArray identityExportHere() const override;
    void identityImportHere(const QByteArray &scalar) override;
    void secretKeepHere(const QString &name, const QString &value) override;
    std::optional<QString> secretReadHere(const QString &name) const override;
    QHash<QString, QString> prefsHere() const override;
    void setPrefHere(const QString &key, const QString &value) override;
    void buddiesKeepHere(const std::optional<QString> &json) override;
    QString buddiesKeptHere() const override;
    bool wiped() const { return _wiped; }
    QString buddiesText() const { return _buddies; }
    QList<FriendRecord> buddyList() const;

Q_SIGNALS:
    void wrote(quint64 seq);
    // The state could not be written where it was before: why says so.
    void writeTrouble(QString why);
    // The kept state is written.
    void writesBack();
    // A sentence about the store for the user (a damaged file set aside).
    void noticed(QString sentence);

private:
    explicit StandaloneCalls(std::shared_ptr<StandaloneFiles> files);

    QCoro::Task<QVariant> answer(QString method, QVariantMap args);
    // The calls about a chat row's voice message or video; none for others.
    QCoro::Task<std::optional<QVariant>> answerPart(QString method, QVariantMap args);
    using AnswerNow = QVariant (*)(StandaloneCalls &calls, const QVariantMap &args);
    static const QHash<QString, AnswerNow> &answersNow();
    void save();
    void pump();
    void runOneWrite();
    void writeFailed(QByteArray text, const QString &why);
    void writtenAgain();
    void stopRetry();
    IdentityKeys identity();
    std::optional<QString> identityProblem() const;
    Sms *listener() const;
    QVariantMap conversationsPage(const QVariantMap &args);

    std::shared_ptr<StandaloneFiles> _files;
    IdentityKeys _keys;
    stelvane::Json _prefs = stelvane::Json::object();
    QString _buddies = QStringLiteral("[]");
    std::unique_ptr<UsernameChats> _chats;
    Restart _restart;
    OpenLink _openLink;
    AskNewIdentity _askNewIdentity;
    DesktopMedia _media;
    std::shared_ptr<ChatPartMedia> _partMedia;
    std::function<bool()> _signedIn;
    std::function<void(QString, qint64)> _noteRead;
    QPointer<Sms> _link;
    bool _wiped = false;

    struct Write {
        quint64 seq;
        QByteArray text;
    };
    std::deque<Write> _queue;
    quint64 _lastSeq = 0;
    quint64 _doneSeq = 0;
    bool _pumpPosted = false;
    std::optional<QString> _lastWriteError;
    std::optional<QByteArray> _unwritten; // the newest state that is not on disk
    qint64 _unwrittenSince = 0;
    bool _toldUnsaved = false; // said, as the application quits, what is not saved
    stelvane::Timer *_retry = nullptr;
    QStringList _notices;
    // Coroutines waiting for a write (by its number) to end.
    std::vector<std::pair<quint64, std::coroutine_handle<>>> _waiters;
};

} // namespace quorvel
