#pragma once

// The phone link: every call to the phone goes through one replaceable call
// target. A phone build keeps the native channel; the console makes its link
// on the in-process answerer (StandaloneCalls) at start-up and turns
// standalone on. Each link is its own: two clients in one process each have
// theirs.

#include "quorvel_messaging/standalone/shared_fetch.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel {


// A call target: one method name and an optional argument map (an invalid
// QVariant means no map at all), answered asynchronously with any channel
// value or null. A target may fail the call by throwing.
class Sms;

class SmsCalls {
public:
    virtual ~SmsCalls() = default;
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) = 0;
    // The link that calls through this target from now on; an in-process
    // answerer tells it of changes.
    virtual void attached(Sms &link) { Q_UNUSED(link); }
};

// The default target: the native channel of a phone build. This desktop has
// no native side, so every method is answered with null.
class ChannelCalls : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override;
};

// One page of the phone's conversations, kept as the answer maps; the
// conversation decoder lives with the plug-in layer.
struct ConversationPage {
    QList<QVariantMap> items;
    std::optional<qint64> next;
    std::optional<QDateTime> floor;
};

class Sms : public QObject {
    Q_OBJECT
public:
    // On the given call target; none: the native channel.
    explicit Sms(std::shared_ptr<SmsCalls> target = nullptr, QObject *parent = nullptr);

    // The call target; read at the moment of each call.
    std::shared_ptr<SmsCalls> calls() const { return _calls; }
    void setCalls(std::shared_ptr<SmsCalls> target);
    // The native channel object (the phone mode's target).
    std::shared_ptr<SmsCalls> channel() const { return _channel; }
    // The native side in place of the desktop's, which answers nothing (a
    // stand-in phone); a link already calling the given target, or the old
    // channel, is then on the native channel: the phone build.
    void setChannel(std::shared_ptr<SmsCalls> native);

    bool standalone() const { return _standalone; }
    void setStandalone(bool on) { _standalone = on; }

    bool can() const { return _calls == _channel; } // the target is the native channel
    bool remote() const { return !can(); }
    bool paired() const { return remote() && !standalone(); }
    bool followsPhone() const { return paired(); }
    bool ownNetwork() const { return !paired(); }
    static bool canRecordVoice() { return true; }

    // Where requestPermissions records its analytics event (the app shell's).
    using Analytics = std::function<void(QString event, QVariantMap properties)>;
    void setAnalytics(Analytics analytics) { _analytics = std::move(analytics); }

    // Subscribes to the native event channel once; this desktop has none, so
    // only the flag is kept.
    void listen();
    bool listening() const { return _listening; }
    // One event of the native channel, as a map with a "type".
    void dispatchEvent(const QVariant &event);

    // Preferences, app control and developer log.
    QCoro::Task<void> setPref(QString key, QString value);
    QCoro::Task<QHash<QString, QString>> prefs();
    QCoro::Task<void> prefsWritten();
    QCoro::Task<bool> restartApp();
    QCoro::Task<void> wipeHere(std::optional<QString> note);
    QCoro::Task<std::optional<QHash<QString, qint64>>> systemPalette();
    void devLog(QString tag, QString line);
    QCoro::Task<std::pair<QStringList, QString>> devLogRead();
    QCoro::Task<void> devLogClear();
    QCoro::Task<bool> openLink(QString url);
    QCoro::Task<void> shareText(QString subject, QString text);
    int pendingPrefCount() const { return int(_pendingPrefs.size()); }

    // Secrets and identity.
    QCoro::Task<void> secretKeep(QString name, QString value);
    QCoro::Task<std::optional<QString>> secretRead(QString name);
    QCoro::Task<QByteArray> identityExport();
    QCoro::Task<void> identityImport(QByteArray scalar, QByteArray publicKey);
    QCoro::Task<bool> identityForget();
    QCoro::Task<NetIdentity> netIdentity();
    QCoro::Task<QByteArray> netSign(QByteArray message);
    QCoro::Task<QList<NetPeer>> netPeers();

    // Requests handed to a followed phone.
    QCoro::Task<QVariantMap> voiceSync(QVariantMap what);
    QCoro::Task<QVariantMap> me(QVariantMap what);
    QCoro::Task<QVariantMap> buddies(QVariantMap what);
    QCoro::Task<QVariantMap> telegram(QVariantMap what);
    QCoro::Task<void> buddiesKeep(QString json);
    QCoro::Task<QString> buddiesKept();

    // Contacts, people and the phone's state.
    QCoro::Task<Person> contact(QString address);
    QCoro::Task<QList<QHash<QString, std::optional<QString>>>> searchContacts(QString query);
    QCoro::Task<QList<Person>> blockedNumbers();
    QCoro::Task<void> setBlocked(QString address, bool blocked);
    QCoro::Task<QList<Person>> people(qint64 thread);
    QCoro::Task<std::optional<QString>> ownNumber();
    QCoro::Task<std::optional<QByteArray>> photo(QString uri); // cached
    QCoro::Task<SmsStatus> status();
    QCoro::Task<SmsStatus> requestPermissions();
    QCoro::Task<SmsStatus> requestSms();
    QCoro::Task<bool> requestDefault();
    QCoro::Task<Arriving> arriving();
    QCoro::Task<bool> keyboardHere();

    // Threads.
    QCoro::Task<ConversationPage> conversationsPage(qint64 limit = 0, qint64 offset = 0, bool pinned = false,
                                                    bool archived = false);
    QCoro::Task<std::optional<QVariantMap>> conversation(qint64 thread);
    QCoro::Task<qint64> threadFor(QStringList addresses);
    QCoro::Task<qint64> archivedCount();
    QCoro::Task<void> archive(qint64 thread, bool archived);
    QCoro::Task<void> deleteThread(qint64 thread);
    QCoro::Task<void> deleteThreads(QList<qint64> threads);
    QCoro::Task<void> markRead(qint64 thread);
    QCoro::Task<void> threadFlag(QString name, qint64 thread, bool on);
    QCoro::Task<void> setThreadName(qint64 thread, QString name);
    QCoro::Task<std::optional<QString>> draft(qint64 thread);
    QCoro::Task<void> setDraft(qint64 thread, QString text);
    QCoro::Task<void> setOpenThread(std::optional<qint64> thread);
    QCoro::Task<void> cancelNotification(qint64 thread);
    QCoro::Task<void> openInApp(qint64 thread);
    QCoro::Task<bool> isRcsGroup(qint64 thread);

    // Messages and MMS.
    QCoro::Task<QList<Message>> messages(qint64 thread, qint64 limit = 300);
    QCoro::Task<qint64> send(QStringList addresses, QString body, QStringList attachments = {});
    QCoro::Task<qint64> sendSticker(QStringList addresses, QByteArray picture, QString name);
    QCoro::Task<void> editMessage(Message message, QString body);
    QCoro::Task<void> deleteMessage(Message message);
    QCoro::Task<void> resendMms(qint64 id, std::optional<QString> body);
    QCoro::Task<void> retryDownload(Message message);
    QCoro::Task<std::optional<QByteArray>> part(qint64 id); // cached
    QCoro::Task<VideoPreview> videoPreview(Attachment attachment); // cached
    QCoro::Task<std::optional<QString>> videoFile(Attachment attachment);
    QCoro::Task<std::chrono::milliseconds> voiceLength(qint64 part); // cached
    QCoro::Task<MmsStatus> mmsStatus();
    QCoro::Task<qint64> mmsRetry();
    QCoro::Task<bool> addHiddenLists(QHash<QString, qint64> threads, QStringList msgs);

    // Voice notes.
    QCoro::Task<std::optional<qint64>> startVoice(bool file = false);
    QCoro::Task<double> voiceLevel();
    QCoro::Task<QString> finishVoice();
    QCoro::Task<void> cancelVoice();
    QCoro::Task<qint64> sendVoice(QStringList addresses);
    QCoro::Task<void> playVoice(qint64 part);
    QCoro::Task<void> pauseVoice();
    QCoro::Task<void> stopVoice();

    // Files, pictures and chat backgrounds.
    QCoro::Task<QStringList> pickImages();
    QCoro::Task<QStringList> pickFiles();
    QCoro::Task<QString> cacheCopy(QString uri);
    QCoro::Task<KeptFile> keepFile(QString uri);
    QCoro::Task<void> openFile(QString path, std::optional<QString> name);
    QCoro::Task<std::optional<QString>> importBackground(QString uri, QString name);
    QCoro::Task<void> deleteBackground(QString name);
    QCoro::Task<void> shareBackground(QStringList addresses, qint64 thread, QString raw);
    QCoro::Task<bool> quorvelPeers(QStringList addresses);

    // Calls, reminders and actions on the phone.
    QCoro::Task<void> callStarted(QString name, bool video, bool screen = false);
    QCoro::Task<void> callEnded();
    QCoro::Task<void> callNote(QString address, QString body, qint64 atMs, bool out);
    QCoro::Task<void> ringIncoming();
    QCoro::Task<void> ringEnded();
    QCoro::Task<void> cancelInbox();
    QCoro::Task<bool> remind(qint64 atMs, QString body, qint64 thread, QString title);
    QCoro::Task<bool> addEvent(bool allDay, qint64 beginMs, QString notes, QString title);
    QCoro::Task<void> dial(QString address);
    QCoro::Task<bool> openMap(QString place);
    QCoro::Task<bool> addContact(QString address);

    // Pairing of computers with the phone.
    QCoro::Task<QList<Computer>> computers();
    QCoro::Task<QStringList> phoneAddresses();
    QCoro::Task<bool> unrestrictedBattery();
    QCoro::Task<void> unpairComputer(QString id);
    QCoro::Task<void> setComputerMode(QString id, QString mode);
    QCoro::Task<void> deskNotificationSettings();
    QCoro::Task<PairingState> pairing();
    QCoro::Task<QString> pairingCodeName(QString code);
    QCoro::Task<PairingState> beginPairing(QString code);
    QCoro::Task<PairingState> setPairingMode(QString mode);
    QCoro::Task<void> confirmPairing();
    QCoro::Task<void> cancelPairing();
    QCoro::Task<void> pairingShown();
    QCoro::Task<ScanResult> scanPairingCode();

    // Text encryption between app users.
    QCoro::Task<E2eState> e2e(QString address);
    QCoro::Task<QList<E2eState>> e2eList();
    QCoro::Task<E2eState> e2eOffer(QString address);
    QCoro::Task<void> e2eOff(QString address);
    QCoro::Task<void> e2eVerify(QString address, bool verified);
    QCoro::Task<void> e2eReset();
    QCoro::Task<std::optional<QString>> e2eMine();
    QCoro::Task<void> e2ePlainSeen(QString address);
    QCoro::Task<void> friendSet(QString address, QString state);

    // Net texting.
    QCoro::Task<qint64> netTextOut(QString address, QString body, qint64 atMs, std::optional<QString> mid,
                                   std::optional<QString> state = std::nullopt);
    QCoro::Task<void> netTextState(qint64 id, QString state);
    // Files a friend's text taken from the network; gives its row id.
    QCoro::Task<qint64> netTextIn(QString address, QString body, qint64 atMs, QString mid);
    QCoro::Task<void> netTextDrop(qint64 id);
    // A conversation read up to at on another of the user's devices.
    QCoro::Task<void> netReadThere(QString address, qint64 at);
    QCoro::Task<void> netSmsSend(QString address, QByteArray bytes);
    QCoro::Task<QList<NetSms>> netSmsDrain();
    QCoro::Task<bool> netSmsAvailable();

    // Groups of the phone's texting.
    QCoro::Task<QString> groupDraft(QString id, QString name, QStringList addresses);
    QCoro::Task<QVariantMap> groupSave(QString state);
    QCoro::Task<void> groupNote(QString id, QString body);
    QCoro::Task<QString> groupMember(QString address);
    QCoro::Task<qint64> groupTextOut(QString id, QString body);
    QCoro::Task<void> groupTextState(qint64 row, QString state);
    // Every stored group, as one JSON list text ("[]" when the store answers
    // null); a member's text taken in.
    QCoro::Task<QString> groupList();
    QCoro::Task<void> groupTextIn(QString id, QString from, QString body, qint64 atMs, QString mid);

    // Updates of the app on the phone.
    QCoro::Task<UpdateState> update();
    QCoro::Task<void> updateCheck(bool install = false);
    QCoro::Task<void> updateInstall();
    QCoro::Task<void> allowInstalls();
    QCoro::Task<void> setAutoUpdate(bool on);
    QCoro::Task<void> updateOnPage();

    // System pages of the phone.
    QCoro::Task<void> openAppInfo();
    QCoro::Task<void> notificationSettings();
    QCoro::Task<void> bubbleSettings();
    QCoro::Task<void> openDefaultApps();
    QCoro::Task<void> openRcsOff();
    QCoro::Task<std::optional<bool>> openBridgeAccess();
    QCoro::Task<void> openOldApp();

    // Google Messages on the phone.
    QCoro::Task<QList<GmChannel>> gmChannels();
    QCoro::Task<std::optional<bool>> openGm();
    QCoro::Task<std::optional<bool>> openGmNotifications();
    QCoro::Task<std::optional<bool>> openGmChannel(GmChannel channel);
    QCoro::Task<QVariantMap> gmWebState();
    QCoro::Task<QVariantMap> gmWebPair();
    QCoro::Task<QVariantMap> gmWebPairGoogle(QHash<QString, QString> cookies);
    QCoro::Task<QVariantMap> gmWebUnpair();

    // Translation and on-device language models.
    QCoro::Task<QVariantMap> translate(QString text, QStringList known, QString to, bool wifiOnly);
    QCoro::Task<QList<QVariantMap>> translateLanguages();
    QCoro::Task<bool> translateModel(QString tag);
    QCoro::Task<QString> summaryStatus();
    QCoro::Task<std::optional<QString>> summarize(QString text);
    QCoro::Task<QStringList> smartReplies(QVariantList messages);

    // Cache sizes (tests and diagnostics).
    int partCacheSize() const { return int(_partOrder.size()); }
    int videoCacheSize() const { return int(_videoOrder.size()); }
    // Puts a fetch in the part cache under a (negative) pending id.
    void putPart(qint64 id, SharedFetch<std::optional<QByteArray>> fetch);
    SharedFetch<std::optional<QByteArray>> photoFetch(const QString &uri);

    static constexpr int kMediaCacheBound = 40;

Q_SIGNALS:
    void changes(qint64 thread); // -1: all threads
    void reads(qint64 thread);
    void opens(quorvel::OpenRequest request);
    void updates(quorvel::UpdateState state);
    void leaveCalls();
    void ringActions(QString action);
    void prefsChanged();
    void deskChanged();
    void voicePlayback(quorvel::VoicePlayback playback);
    void voiceFull();
    void voiceStopped();
    void netSms(quorvel::NetSms item);
    void sharedFiles(QStringList uris);
    void chatActions(quorvel::ChatAction action);
    void wakes();

private:
    QCoro::Task<QVariant> call(QString method, QVariant arguments = QVariant());
    static QCoro::Task<void> tracked(std::shared_ptr<SmsCalls> target, QString key, QString value);

    std::shared_ptr<SmsCalls> _channel;
    std::shared_ptr<SmsCalls> _calls;
    bool _standalone = false;
    Analytics _analytics;
    bool _listening = false;
    quint64 _nextPref = 0;
    QHash<quint64, SharedFetch<bool>> _pendingPrefs;
    QHash<QString, SharedFetch<std::optional<QByteArray>>> _photoCache;
    QHash<qint64, SharedFetch<std::optional<QByteArray>>> _partCache;
    QList<qint64> _partOrder; // oldest first
    QHash<qint64, SharedFetch<VideoPreview>> _videoCache;
    QList<qint64> _videoOrder;
    QHash<qint64, SharedFetch<std::chrono::milliseconds>> _voiceLengths;
};

// Merges two lists of conversation maps by thread id ("id"); the second
// wins; only keeps the given thread ids; the latest "date" first, then the
// larger id.
QList<QVariantMap> mergeConversations(const std::optional<QList<QVariantMap>> &first,
                                      const QList<QVariantMap> &second,
                                      const std::optional<QSet<qint64>> &only = std::nullopt);

} // namespace quorvel
