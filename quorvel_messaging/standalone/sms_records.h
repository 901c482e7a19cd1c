/*
 * Holds the answers and events of the messaging link as plain value structs, with the error for a
 * value of the wrong kind and the small readers that take values out of a map. The member
 * initialisers are what a record made without a map holds, while std::optional marks a value that
 * may be absent and keeps that apart from zero, false or an empty text. Where several fields
 * decide one question, a const method on the record answers it, so callers needn't repeat the
 * rule. The records at the end have no from() and are filled by the code that makes them.
 */
#pragma once

// Records of the phone link: what the rest of the app works with instead of
// the answer maps. Each from() reads one map, fills defaults for missing keys
// and throws SmsTypeError when a key holds a value of the wrong kind.

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace quorvel {

// An answer or event of the wrong kind.
class SmsTypeError : public stelvane::UserError {
public:
    explicit SmsTypeError(const QString &detail);
    const QString &detail() const { return _detail; }

private:
    QString _detail;
};

namespace smsvalue {
// A null answer: nothing, or an explicit null.
bool isNull(const QVariant &v);
bool isNumber(const QVariant &v);
bool isText(const QVariant &v);
bool isMap(const QVariant &v);
bool isList(const QVariant &v);
bool isBytes(const QVariant &v);
// Byte arrays, or lists of byte values (how the channel codec hands them).
std::optional<QByteArray> bytesOf(const QVariant &v);

QString text(const QVariantMap &m, const QString &key, const QString &fallback = {});
// The opt readers return an optional, so a caller can tell an absent value from an empty text, a
// zero or a false.
std::optional<QString> optText(const QVariantMap &m, const QString &key);
std::optional<qint64> optInt(const QVariantMap &m, const QString &key);
qint64 intOr(const QVariantMap &m, const QString &key, qint64 fallback);
qint64 requiredInt(const QVariantMap &m, const QString &key);
std::optional<double> optReal(const QVariantMap &m, const QString &key);
bool setFlag(const QVariantMap &m, const QString &key);
bool unlessFalse(const QVariantMap &m, const QString &key);
std::optional<bool> optFlag(const QVariantMap &m, const QString &key);
QDateTime timeOf(qint64 ms);
// In this group, what is the caller's name for the value, such as "addresses" or "thread"; there
// is no key here to name it by.
QVariantMap mapOf(const QVariant &v, const QString &what);
QVariantList listOf(const QVariant &v, const QString &what);
QString textOf(const QVariant &v, const QString &what);
qint64 intOf(const QVariant &v, const QString &what);
// The text form of any value ("5" for 5, "null" for null, "true" for true).
QString textForm(const QVariant &v);
} // namespace smsvalue

struct Person {
    QString address;
    std::optional<QString> name;
    std::optional<QString> photo;
    std::optional<QString> business;

    static Person from(const QVariantMap &m);
    QString label() const;
};

struct Attachment {
    qint64 id = 0;
    QString type;
    std::optional<QString> name;

    static Attachment from(const QVariantMap &m);
    bool untyped() const;
    bool isImage() const;
    bool isAudio() const;
    QString ending() const;
};

struct Message {
    qint64 id = 0;
    QString kind;
    QString address;
    QString body;
    QDateTime date;
    // A message made without a map counts as incoming, already read and in state "sent".
    bool outgoing = false;
    QString state = QStringLiteral("sent");
    QList<Attachment> parts;
    bool edited = false;
    std::optional<QString> original;
    bool encrypted = false;
    std::optional<QString> notice;
    std::optional<QString> why;
    std::optional<QString> missing;
    std::optional<QString> via;
    bool read = true;
    QStringList reactions;

    static Message from(const QVariantMap &m);
    // Joins kind and id because the number alone may occur under two kinds: id 7 of kind "a" gives
    // "a:7", id 7 of kind "b" gives "b:7".
    QString key() const { return kind + QLatin1Char(':') + QString::number(id); }
};

struct E2eState {
    QString address;
    QString state = QStringLiteral("none");
    bool verified = false;
    std::optional<QString> id;
    QStringList others;
    bool changed = false;
    std::optional<QString> safety;
    std::optional<Person> person;
    bool hasQuorvel = false;
    bool declined = false;
    qint64 plain = 0;
    // friend is a C++ keyword, so the member can't bear the key's name. It starts empty, which
    // isFriend() takes as no.
    QString friendState; // JSON key "friend"

    static E2eState from(const QVariantMap &m);
    static bool isId(const QVariant &v);
    bool on() const { return state == QLatin1String("on"); }
    // A "yes" counts only while the state is "on"; once the state changes, the same friendState no
    // longer makes a friend.
    bool isFriend() const { return on() && friendState == QLatin1String("yes"); }
    // Needs the state "none", so offerable() and on() are never true together. A declined offer
    // stays closed even when hasQuorvel is true.
    bool offerable() const { return state == QLatin1String("none") && hasQuorvel && !declined; }
    // The count matters only while the state is "on": plain = 3 warns with "on" and doesn't with
    // "none".
    bool plainWarning() const { return on() && plain > 0; }
    // Const, so the change comes back in the returned record and this one stays as it was.
    E2eState withFriend(const QString &f) const;
};

struct SmsStatus {
    bool isDefault = false;
    bool contacts = false;
    bool notifications = false;
    bool phone = false;
    bool gmInstalled = false;
    bool bridge = false;
    bool sms = false;
    bool gmDefault = false;
    std::optional<QString> bubbles;
    // Three answers: empty when nothing was told, else true or false. Test has_value() before
    // reading it as a flag.
    std::optional<bool> battery;

    static SmsStatus from(const QVariantMap &m);
    // Being the default is enough by itself; otherwise bridge and sms must both hold. So isDefault
    // true with sms false, as the standalone "status" call answers, is usable.
    bool usable() const { return isDefault || (bridge && sms); }
};

struct Arriving {
    std::optional<QString> old;
    std::optional<QString> oldLabel;
    bool oldInstalled = false;
    bool oldHasRcs = false;
    // An empty count means it isn't known, which differs from a count of 0.
    std::optional<qint64> texts;
    std::optional<qint64> recentTexts;
    std::optional<qint64> pictures;
    std::optional<QDateTime> lastReceived;
    std::optional<qint64> samsungChats;
    bool sideloaded = false;

    static Arriving from(const QVariantMap &m);
};

struct Computer {
    QString id;
    QString name = QStringLiteral("A computer");
    QString mode = QStringLiteral("both");
    QString relay;
    std::optional<QDateTime> since;
    std::optional<QDateTime> seen;
    std::optional<QString> via;

    static Computer from(const QVariantMap &m);
};

struct PairingState {
    QString phase = QStringLiteral("none");
    QString name;
    QString mode = QStringLiteral("both");
    QString offered = QStringLiteral("both");
    QString relay;
    std::optional<QString> code;
    bool mine = false;
    bool theirs = false;
    std::optional<QString> error;

    static PairingState from(const QVariantMap &m);
};

struct MmsAttempt {
    QDateTime at;
    bool ok = false;
    QString detail;

    static MmsAttempt from(const QVariantMap &m);
    QString line() const;
};

struct MmsStatus {
    std::optional<bool> dataOn;
    std::optional<QString> carrier;
    // Starts as true, unlike dataOn and allowed, which start empty: for those two an unknown
    // answer stays apart from a no.
    bool sim = true;
    std::optional<bool> allowed;
    std::optional<qint64> maxBytes;
    std::optional<MmsAttempt> lastSend;
    std::optional<MmsAttempt> lastDownload;
    qint64 waiting = 0;

    static MmsStatus from(const QVariantMap &m);
    QString report() const;
};

struct GmChannel {
    QString id;
    QString name;
    bool loud = false;
    std::optional<QString> conversation;
    std::optional<QString> title;

    static GmChannel from(const QVariantMap &m);
};

struct VoicePlayback {
    // Starts at -1, so a record that names no part isn't taken for part 0.
    qint64 part = -1;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    bool playing = false;

    static VoicePlayback from(const QVariantMap &m);
};

struct UpdateState {
    QString phase = QStringLiteral("idle");
    QString current;
    std::optional<QString> available;
    // Empty while there is no progress to tell; 0.0 is a progress of its own.
    std::optional<double> progress;
    std::optional<QString> error;
    // auto is a C++ keyword, hence the longer member name.
    bool autoUpdate = true; // JSON key "auto"
    bool canInstall = true;
    QString source;
    std::optional<QString> required;

    static UpdateState from(const QVariantMap &m);
};

struct OpenRequest {
    // An optional and not a number with a special value, so a request without a thread can't be
    // mistaken for thread 0.
    std::optional<qint64> thread;
    QStringList addresses;
    std::optional<QString> body;
    bool desk = false;
    std::optional<QString> pair;
    std::optional<QString> inbox;
    std::optional<QString> circle;
    std::optional<QString> add;
    std::optional<QString> relay;

    static OpenRequest from(const QVariantMap &m);
};

struct VideoPreview {
    std::optional<QByteArray> picture;
    std::chrono::milliseconds length{0};
    qint64 width = 0;
    qint64 height = 0;
    qint64 videoWidth = 0;
    qint64 videoHeight = 0;
    qint64 bytes = 0;

    // No map at all gives the empty preview.
    static VideoPreview from(const QVariant &v);
    // Looks at the picture and the length only. A length of 1 ms without a picture isn't empty,
    // while a preview that knows just its bytes or sizes still is.
    bool empty() const { return !picture && length.count() == 0; }
};

// Small records of the facade's answers.
struct NetIdentity {
    QString id;
    // Raw bytes; the "netIdentity" call turns them into base64 text for its answer.
    QByteArray key;
};

struct NetPeer {
    QString address;
    QString id;
    QByteArray key;
};

struct NetSms {
    QString address;
    QByteArray bytes;
};

struct ChatAction {
    QString text;
    qint64 thread = 0;
    QString what;
};

struct KeptFile {
    QString name;
    QString path;
    qint64 size = 0;
};

struct ScanResult {
    // Kept apart from text, so a scan that was refused differs from one that merely read nothing.
    bool denied = false;
    std::optional<QString> text;
};

} // namespace quorvel
