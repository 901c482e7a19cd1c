#include "quorvel_messaging/standalone/sms_records.h"

#include "quorvel_messaging/kinds/file_kind.h"
#include "stelvane_base/bytes.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel {

SmsTypeError::SmsTypeError(const QString &detail)
    : stelvane::UserError(QStringLiteral("The phone link gave an answer that could not be read."))
    , _detail(detail) {}

namespace smsvalue {

bool isNull(const QVariant &v) {
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }
bool isMap(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant &v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}
bool isBytes(const QVariant &v) { return v.typeId() == QMetaType::QByteArray; }

std::optional<QByteArray> bytesOf(const QVariant &v) {
    if (isBytes(v))
        return v.toByteArray();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QByteArray out;
    const QVariantList list = v.toList();
    out.reserve(list.size());
    for (const QVariant &item : list) {
        if (!isNumber(item))
            return std::nullopt;
        const qint64 b = item.toLongLong();
        if (b < 0 || b > 255)
            return std::nullopt;
        out.append(char(b));
    }
    return out;
}

static QVariant valueAt(const QVariantMap &m, const QString &key) {
    auto it = m.constFind(key);
    return it == m.constEnd() ? QVariant() : *it;
}

static qint64 truncated(const QVariant &v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qint64(std::trunc(v.toDouble()));
    return v.toLongLong();
}

QString text(const QVariantMap &m, const QString &key, const QString &fallback) {
    return optText(m, key).value_or(fallback);
}

std::optional<QString> optText(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    if (isNull(v))
        return std::nullopt;
    if (!isText(v))
        throw SmsTypeError(key + QStringLiteral(" is not a text"));
    return v.toString();
}

std::optional<qint64> optInt(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    if (isNull(v))
        return std::nullopt;
    if (!isNumber(v))
        throw SmsTypeError(key + QStringLiteral(" is not a number"));
    return truncated(v);
}

qint64 intOr(const QVariantMap &m, const QString &key, qint64 fallback) {
    return optInt(m, key).value_or(fallback);
}

qint64 requiredInt(const QVariantMap &m, const QString &key) {
    auto v = optInt(m, key);
    if (!v)
        throw SmsTypeError(key + QStringLiteral(" is missing"));
    return *v;
}

std::optional<double> optReal(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    if (isNull(v))
        return std::nullopt;
    if (!isNumber(v))
        throw SmsTypeError(key + QStringLiteral(" is not a number"));
    return v.toDouble();
}

bool setFlag(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

bool unlessFalse(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    return !(v.typeId() == QMetaType::Bool && !v.toBool());
}

std::optional<bool> optFlag(const QVariantMap &m, const QString &key) {
    const QVariant v = valueAt(m, key);
    if (isNull(v))
        return std::nullopt;
    if (v.typeId() != QMetaType::Bool)
        throw SmsTypeError(key + QStringLiteral(" is not a truth value"));
    return v.toBool();
}

QDateTime timeOf(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

QVariantMap mapOf(const QVariant &v, const QString &what) {
    if (!isMap(v))
        throw SmsTypeError(what + QStringLiteral(" is not a map"));
    return v.toMap();
}

QVariantList listOf(const QVariant &v, const QString &what) {
    if (!isList(v))
        throw SmsTypeError(what + QStringLiteral(" is not a list"));
    return v.toList();
}

QString textOf(const QVariant &v, const QString &what) {
    if (!isText(v))
        throw SmsTypeError(what + QStringLiteral(" is not a text"));
    return v.toString();
}

qint64 intOf(const QVariant &v, const QString &what) {
    if (!isNumber(v))
        throw SmsTypeError(what + QStringLiteral(" is not a number"));
    return truncated(v);
}

QString textForm(const QVariant &v) {
    if (isNull(v))
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

} // namespace smsvalue

using namespace smsvalue;

namespace {

std::optional<QDateTime> optTime(const QVariantMap &m, const QString &key) {
    auto ms = optInt(m, key);
    if (!ms)
        return std::nullopt;
    return timeOf(*ms);
}

} // namespace

Person Person::from(const QVariantMap &m) {
    Person p;
    p.address = text(m, QStringLiteral("address"));
    p.name = optText(m, QStringLiteral("name"));
    p.photo = optText(m, QStringLiteral("photo"));
    p.business = optText(m, QStringLiteral("business"));
    return p;
}

QString Person::label() const {
    if (name && !name->isEmpty())
        return *name;
    if (business && !business->isEmpty())
        return *business;
    return address;
}

Attachment Attachment::from(const QVariantMap &m) {
    Attachment a;
    a.id = requiredInt(m, QStringLiteral("id"));
    a.type = text(m, QStringLiteral("type"));
    a.name = optText(m, QStringLiteral("name"));
    return a;
}

bool Attachment::untyped() const {
    return type.isEmpty() || type.endsWith(QLatin1String("/octet-stream"));
}

bool Attachment::isImage() const {
    return type.startsWith(QLatin1String("image/")) || (untyped() && FileKind::drawsAsPicture(name.value_or(QString())));
}

bool Attachment::isAudio() const {
    if (type.startsWith(QLatin1String("audio/")) || type == QLatin1String("application/ogg") ||
        type == QLatin1String("application/x-ogg"))
        return true;
    static const QStringList audio = {QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
                                      QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                      QStringLiteral("wav"), QStringLiteral("flac")};
    return untyped() && audio.contains(FileKind::endingOf(name.value_or(QString())));
}

QString Attachment::ending() const {
    static const QRegularExpression shortEnding(QStringLiteral("^[a-z0-9]{2,4}\\z"));
    const QString n = name.value_or(QString());
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    const QString after = dot < 0 ? QString() : n.mid(dot + 1).toLower();
    if (shortEnding.match(after).hasMatch())
        return after;
    if (type == QLatin1String("video/3gpp") || type == QLatin1String("audio/3gpp"))
        return QStringLiteral("3gp");
    if (type == QLatin1String("video/quicktime"))
        return QStringLiteral("mov");
    if (type == QLatin1String("video/webm"))
        return QStringLiteral("webm");
    if (type == QLatin1String("audio/amr"))
        return QStringLiteral("amr");
    if (type.startsWith(QLatin1String("audio/")))
        return QStringLiteral("m4a");
    return QStringLiteral("mp4");
}

Message Message::from(const QVariantMap &m) {
    Message msg;
    msg.id = requiredInt(m, QStringLiteral("id"));
    auto kind = optText(m, QStringLiteral("kind"));
    if (!kind)
        throw SmsTypeError(QStringLiteral("kind is missing"));
    msg.kind = *kind;
    msg.address = text(m, QStringLiteral("address"));
    msg.body = text(m, QStringLiteral("body"));
    msg.date = timeOf(requiredInt(m, QStringLiteral("date")));
    msg.outgoing = setFlag(m, QStringLiteral("outgoing"));
    msg.state = text(m, QStringLiteral("state"), QStringLiteral("sent"));
    const QVariant parts = m.value(QStringLiteral("parts"));
    if (!isNull(parts)) {
        for (const QVariant &p : listOf(parts, QStringLiteral("parts")))
            msg.parts.append(Attachment::from(mapOf(p, QStringLiteral("part"))));
    }
    msg.edited = setFlag(m, QStringLiteral("edited"));
    msg.original = optText(m, QStringLiteral("original"));
    msg.encrypted = setFlag(m, QStringLiteral("encrypted"));
    msg.notice = optText(m, QStringLiteral("notice"));
    msg.why = optText(m, QStringLiteral("why"));
    msg.missing = optText(m, QStringLiteral("missing"));
    msg.via = optText(m, QStringLiteral("via"));
    msg.read = unlessFalse(m, QStringLiteral("read"));
    const QVariant reactions = m.value(QStringLiteral("reactions"));
    if (!isNull(reactions)) {
        for (const QVariant &r : listOf(reactions, QStringLiteral("reactions")))
            msg.reactions.append(textForm(r));
    }
    return msg;
}

bool E2eState::isId(const QVariant &v) {
    return isText(v) && stelvane::isLowerHex(v.toString(), 32);
}

E2eState E2eState::from(const QVariantMap &m) {
    E2eState s;
    s.address = text(m, QStringLiteral("address"));
    s.state = text(m, QStringLiteral("state"), QStringLiteral("none"));
    s.verified = setFlag(m, QStringLiteral("verified"));
    const QVariant id = m.value(QStringLiteral("id"));
    if (isId(id))
        s.id = id.toString();
    const QVariant others = m.value(QStringLiteral("others"));
    if (isList(others)) {
        for (const QVariant &o : others.toList())
            if (isId(o))
                s.others.append(o.toString());
    }
    s.changed = setFlag(m, QStringLiteral("changed"));
    s.safety = optText(m, QStringLiteral("safety"));
    const QVariant person = m.value(QStringLiteral("person"));
    if (!isNull(person))
        s.person = Person::from(mapOf(person, QStringLiteral("person")));
    s.hasQuorvel = setFlag(m, QStringLiteral("hasQuorvel"));
    s.declined = setFlag(m, QStringLiteral("declined"));
    s.plain = intOr(m, QStringLiteral("plain"), 0);
    s.friendState = text(m, QStringLiteral("friend"));
    return s;
}

E2eState E2eState::withFriend(const QString &f) const {
    E2eState copy = *this;
    copy.friendState = f;
    return copy;
}

SmsStatus SmsStatus::from(const QVariantMap &m) {
    SmsStatus s;
    s.isDefault = setFlag(m, QStringLiteral("isDefault"));
    s.contacts = setFlag(m, QStringLiteral("contacts"));
    s.notifications = setFlag(m, QStringLiteral("notifications"));
    s.phone = setFlag(m, QStringLiteral("phone"));
    s.gmInstalled = setFlag(m, QStringLiteral("gmInstalled"));
    s.bridge = setFlag(m, QStringLiteral("bridge"));
    s.sms = setFlag(m, QStringLiteral("sms"));
    s.gmDefault = setFlag(m, QStringLiteral("gmDefault"));
    const QVariant bubbles = m.value(QStringLiteral("bubbles"));
    if (isText(bubbles))
        s.bubbles = bubbles.toString();
    const QVariant battery = m.value(QStringLiteral("battery"));
    if (battery.typeId() == QMetaType::Bool)
        s.battery = battery.toBool();
    return s;
}

Arriving Arriving::from(const QVariantMap &m) {
    Arriving a;
    a.old = optText(m, QStringLiteral("old"));
    a.oldLabel = optText(m, QStringLiteral("oldLabel"));
    a.oldInstalled = setFlag(m, QStringLiteral("oldInstalled"));
    a.oldHasRcs = setFlag(m, QStringLiteral("oldHasRcs"));
    a.texts = optInt(m, QStringLiteral("texts"));
    a.recentTexts = optInt(m, QStringLiteral("recentTexts"));
    a.pictures = optInt(m, QStringLiteral("pictures"));
    a.lastReceived = optTime(m, QStringLiteral("lastReceived"));
    a.samsungChats = optInt(m, QStringLiteral("samsungChats"));
    a.sideloaded = setFlag(m, QStringLiteral("sideloaded"));
    return a;
}

Computer Computer::from(const QVariantMap &m) {
    Computer c;
    c.id = text(m, QStringLiteral("id"));
    c.name = text(m, QStringLiteral("name"), QStringLiteral("A computer"));
    c.mode = text(m, QStringLiteral("mode"), QStringLiteral("both"));
    c.relay = text(m, QStringLiteral("relay"));
    const qint64 since = intOr(m, QStringLiteral("since"), 0);
    if (since != 0)
        c.since = timeOf(since);
    const qint64 seen = intOr(m, QStringLiteral("seen"), 0);
    if (seen != 0)
        c.seen = timeOf(seen);
    c.via = optText(m, QStringLiteral("via"));
    return c;
}

PairingState PairingState::from(const QVariantMap &m) {
    PairingState p;
    p.phase = text(m, QStringLiteral("phase"), QStringLiteral("none"));
    p.name = text(m, QStringLiteral("name"));
    p.mode = text(m, QStringLiteral("mode"), QStringLiteral("both"));
    p.offered = text(m, QStringLiteral("offered"), QStringLiteral("both"));
    p.relay = text(m, QStringLiteral("relay"));
    p.code = optText(m, QStringLiteral("code"));
    p.mine = setFlag(m, QStringLiteral("mine"));
    p.theirs = setFlag(m, QStringLiteral("theirs"));
    p.error = optText(m, QStringLiteral("error"));
    return p;
}

MmsAttempt MmsAttempt::from(const QVariantMap &m) {
    MmsAttempt a;
    a.at = timeOf(requiredInt(m, QStringLiteral("at")));
    a.ok = setFlag(m, QStringLiteral("ok"));
    a.detail = text(m, QStringLiteral("detail"));
    return a;
}

QString MmsAttempt::line() const {
    const QString when = at.toString(Qt::ISODate).left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
    return (ok ? QStringLiteral("worked") : QStringLiteral("failed")) + QStringLiteral(": ") + detail +
           QStringLiteral(" (") + when + QStringLiteral(")");
}

MmsStatus MmsStatus::from(const QVariantMap &m) {
    MmsStatus s;
    s.dataOn = optFlag(m, QStringLiteral("dataOn"));
    s.carrier = optText(m, QStringLiteral("carrier"));
    s.sim = unlessFalse(m, QStringLiteral("sim"));
    s.allowed = optFlag(m, QStringLiteral("allowed"));
    s.maxBytes = optInt(m, QStringLiteral("maxBytes"));
    const QVariant send = m.value(QStringLiteral("lastSend"));
    if (!isNull(send))
        s.lastSend = MmsAttempt::from(mapOf(send, QStringLiteral("lastSend")));
    const QVariant download = m.value(QStringLiteral("lastDownload"));
    if (!isNull(download))
        s.lastDownload = MmsAttempt::from(mapOf(download, QStringLiteral("lastDownload")));
    s.waiting = intOr(m, QStringLiteral("waiting"), 0);
    return s;
}

QString MmsStatus::report() const {
    auto said = [](const std::optional<bool> &v, const QString &yes, const QString &no) {
        return v ? (*v ? yes : no) : QStringLiteral("not said");
    };
    QStringList lines;
    lines << QStringLiteral("Stelvane 0.13.62, picture messages");
    lines << QStringLiteral("Carrier: ") + carrier.value_or(QStringLiteral("not said"));
    lines << QStringLiteral("SIM for texts: ") + (sim ? QStringLiteral("yes") : QStringLiteral("none"));
    lines << QStringLiteral("Mobile data: ") + said(dataOn, QStringLiteral("on"), QStringLiteral("off"));
    lines << QStringLiteral("Allowed by the carrier's settings: ") +
                 said(allowed, QStringLiteral("yes"), QStringLiteral("no"));
    lines << QStringLiteral("Largest message: ") +
                 (maxBytes ? QString::number(*maxBytes / 1024) + QStringLiteral(" KB") : QStringLiteral("not said"));
    lines << QStringLiteral("Last sent: ") + (lastSend ? lastSend->line() : QStringLiteral("none yet"));
    lines << QStringLiteral("Last fetched: ") + (lastDownload ? lastDownload->line() : QStringLiteral("none yet"));
    lines << QStringLiteral("Waiting to be fetched: ") + QString::number(waiting);
    return lines.join(QLatin1Char('\n'));
}

GmChannel GmChannel::from(const QVariantMap &m) {
    GmChannel c;
    c.id = textForm(m.value(QStringLiteral("id")));
    const QVariant name = m.value(QStringLiteral("name"));
    c.name = isNull(name) ? c.id : textForm(name);
    c.loud = setFlag(m, QStringLiteral("loud"));
    c.conversation = optText(m, QStringLiteral("conversation"));
    c.title = optText(m, QStringLiteral("title"));
    return c;
}

VoicePlayback VoicePlayback::from(const QVariantMap &m) {
    VoicePlayback v;
    v.part = intOr(m, QStringLiteral("part"), -1);
    v.position = std::chrono::milliseconds(intOr(m, QStringLiteral("position"), 0));
    v.duration = std::chrono::milliseconds(intOr(m, QStringLiteral("duration"), 0));
    v.playing = setFlag(m, QStringLiteral("playing"));
    return v;
}

UpdateState UpdateState::from(const QVariantMap &m) {
    UpdateState u;
    u.phase = text(m, QStringLiteral("phase"), QStringLiteral("idle"));
    u.current = text(m, QStringLiteral("current"));
    u.available = optText(m, QStringLiteral("available"));
    u.progress = optReal(m, QStringLiteral("progress"));
    u.error = optText(m, QStringLiteral("error"));
    u.autoUpdate = unlessFalse(m, QStringLiteral("auto"));
    u.canInstall = unlessFalse(m, QStringLiteral("canInstall"));
    u.source = text(m, QStringLiteral("source"));
    u.required = optText(m, QStringLiteral("required"));
    return u;
}

OpenRequest OpenRequest::from(const QVariantMap &m) {
    OpenRequest r;
    r.thread = optInt(m, QStringLiteral("thread"));
    const QVariant addresses = m.value(QStringLiteral("addresses"));
    if (!isNull(addresses)) {
        for (const QVariant &a : listOf(addresses, QStringLiteral("addresses")))
            r.addresses.append(textOf(a, QStringLiteral("address")));
    }
    r.body = optText(m, QStringLiteral("body"));
    r.desk = setFlag(m, QStringLiteral("desk"));
    r.pair = optText(m, QStringLiteral("pair"));
    r.inbox = optText(m, QStringLiteral("inbox"));
    r.circle = optText(m, QStringLiteral("circle"));
    r.add = optText(m, QStringLiteral("add"));
    r.relay = optText(m, QStringLiteral("relay"));
    return r;
}

VideoPreview VideoPreview::from(const QVariant &v) {
    VideoPreview p;
    if (!isMap(v))
        return p;
    const QVariantMap m = v.toMap();
    const QVariant picture = m.value(QStringLiteral("picture"));
    if (!isNull(picture)) {
        auto bytes = bytesOf(picture);
        if (!bytes)
            throw SmsTypeError(QStringLiteral("picture is not bytes"));
        p.picture = *bytes;
    }
    p.length = std::chrono::milliseconds(intOr(m, QStringLiteral("millis"), 0));
    p.width = intOr(m, QStringLiteral("width"), 0);
    p.height = intOr(m, QStringLiteral("height"), 0);
    p.videoWidth = intOr(m, QStringLiteral("videoWidth"), 0);
    p.videoHeight = intOr(m, QStringLiteral("videoHeight"), 0);
    p.bytes = intOr(m, QStringLiteral("bytes"), 0);
    return p;
}

} // namespace quorvel
