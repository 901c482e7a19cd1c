#pragma once

// Spaces joined by text message: the texter's device keeps the people in a
// space by text, asks members present for their numbers (sealed to it
// alone), and texts them the space's messages.

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class AppState;
class Circles;
class CircleSpace;
class Sms;

// A space room as texting sees it; the spaces service gives its rooms this
// face.
class SmsRoom {
public:
    virtual ~SmsRoom() = default;
    virtual VoiceChannel channel() const = 0;
    // This device's account id in the room.
    virtual QString me() const = 0;
    virtual QStringList present() const = 0;
    // Sealed with the space's key, to the members present, not kept.
    virtual void say(const stelvane::Json &message) = 0;
    // Posts a chat message as the user.
    virtual void post(const QString &text) = 0;
};

// A space message as it is texted.
struct SmsMessage {
    QString from;
    QString name;
    QString text;
    qint64 at = 0;
    QStringList files;
    bool sticker = false;
    bool voice = false;
};

struct TextedPerson {
    QString number;
    QString name;
    qint64 since = 0;
    std::optional<QString> member;

    stelvane::Json toJson() const;
    static std::optional<TextedPerson> fromJson(const stelvane::Json &value);
};

std::optional<QString> smsTexterOf(const CircleSpace &space);
std::optional<QByteArray> smsNumberKey(const stelvane::crypto::NetKeys &keys, const QString &publicHex);
std::optional<stelvane::Json> numberAnswer(const QString &texterKey, const QString &number, const QString &name);
struct NumberAnswer {
    QString name;
    QString number;
};
std::optional<NumberAnswer> openNumberAnswer(const stelvane::crypto::NetKeys &keys, const stelvane::Json &message);
QString smsTextFor(const SmsMessage &message);

class SmsSpaces : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 freshForMs = 600000;
    static constexpr int mostMembers = 20;

    // Texts through the given phone link, or the store's when none.
    explicit SmsSpaces(Sms *phone = nullptr, QObject *parent = nullptr);

    // Also follows the phone link's threads for texts back.
    void setStore(AppState *store);
    AppState *store() const { return _store.data(); }

    // What the service reads of the rest of the app; each has a default.
    // The circles: none until the spaces service hands its own.
    std::function<Circles *()> circles;
    std::function<QString()> me;
    // The user's number and name the texts tell; none by default (the
    // spaces service gives the profile's).
    std::function<std::optional<QString>()> myNumber;
    std::function<QString()> myName;
    std::function<QString(const QString &id)> nameOf;
    std::function<SmsRoom *(const VoiceChannel &)> roomFor;
    // Texts one number; the phone link's send by default.
    std::function<QCoro::Task<void>(QString number, QString text)> sendOne;
    std::function<qint64()> clock;

    std::vector<VoiceChannel> mine() const;
    std::vector<TextedPerson> people(const QString &seed) const;
    QSet<QString> stopped(const QString &seed) const;
    // Numbers that texted STOP: never added again, by hand or by answer.
    QSet<QString> saidStop(const QString &seed) const;
    // Whether this user lets its number be handed to the space's texter.
    bool sharesNumber(const QString &seed) const;
    void setSharesNumber(const QString &seed, bool on);

    QCoro::Task<bool> add(VoiceChannel space, QString name, QString number, std::optional<QString> member);
    QCoro::Task<void> remove(VoiceChannel space, QString number);

    void roomChanged(SmsRoom *room);
    void signal(SmsRoom *room, const QString &from, const stelvane::Json &message);
    void heard(SmsRoom *room, const std::vector<SmsMessage> &messages);
    // A text that came from a number: STOP takes it out of every space
    // this device texts for.
    QCoro::Task<bool> textIn(QString number, QString body);
    // Reads a phone thread that changed: a new text from a number in one of
    // this device's texted spaces goes into the space, marked, and to the
    // space's other texted people; STOP takes the number out (textIn).
    QCoro::Task<void> textsBack(qint64 thread);

    bool takesAnswer(const QString &seed, const QString &id);
    static std::optional<std::vector<TextedPerson>> makeRoomFor(const std::vector<TextedPerson> &people,
                                                                const QSet<QString> &stopped, const QString &member,
                                                                const QString &number);

Q_SIGNALS:
    void changed();

private:
    static QString keyOf(const QString &seed);
    const CircleSpace *spaceOf(const VoiceChannel &channel) const;
    bool isMine(const QString &seed) const;
    void keep(const QString &seed, const std::vector<TextedPerson> &people);
    void setStopped(const QString &seed, const QString &number, bool on);
    void setSaidStop(const QString &seed, const QString &number);
    QSet<QString> setAt(const QString &key) const;
    void writeSet(const QString &key, const QSet<QString> &set);
    QCoro::Task<void> send(QStringList numbers, QString text);
    const stelvane::crypto::NetKeys &keys();
    void answerAsk(SmsRoom *room, const QString &from, const QString &key);
    Sms *phone() const;
    // Posts a texted line in the space's room, or holds it until the room is there.
    void postTexted(const VoiceChannel &space, const QString &line);

    QPointer<Sms> _phone;
    QPointer<AppState> _store;
    std::optional<stelvane::crypto::NetKeys> _keys;
    QHash<QString, QSet<QString>> _asked;
    QHash<QString, QSet<QString>> _answered;
    // The texter's latest ask per space while the user does not share the number.
    struct HeldAsk {
        VoiceChannel channel;
        QString from;
        QString key;
    };
    QHash<QString, HeldAsk> _heldAsks;
    QHash<QString, QStringList> _textedWaiting;
    QPointer<Sms> _followed;
};

} // namespace quorvel
