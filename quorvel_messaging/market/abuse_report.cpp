/*
 * Turns an abuse report into JSON and back, seals that JSON into one Base64 text for several
 * reviewer keys, and opens such a text again. Sealing signs the JSON, encrypts reporter key,
 * signature and JSON once under a random report key, and wraps that report key once per reviewer
 * in a slot. Opening goes the other way: find the holder's slot by key id, have the holder unwrap
 * it, decrypt the body, then parse and verify. Both directions share the size constants and
 * signedText, so changing either makes texts sealed earlier unreadable or unverifiable.
 */
#include "quorvel_messaging/market/abuse_report.h"

#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_direct.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/key_seal.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QVariantMap>

#include <exception>

using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace quorvel::market {

namespace {

// 1 | one-time public key (33) | slot count (1) | slots | sealed body.
// A slot: the recipient's key id (16 bytes) and the wrapped report key.
// The body opens to the reporter's key (33) | signature (64) | report JSON.
constexpr char kFormat = 1;
constexpr int kKeySize = 33;
constexpr int kIdSize = 16;
constexpr int kReportKeySize = 32;
// Comes to 12 + 32 + 16 = 60 bytes, which makes a slot 16 + 60 = 76. openReport steps from slot to
// slot by that size, so key_seal::wrap has to return exactly 60 bytes.
constexpr int kWrappedSize = 12 + kReportKeySize + 16;
constexpr int kSlotSize = kIdSize + kWrappedSize;
constexpr int kSignatureSize = 64;

QByteArray keyIdBytes(const QByteArray &publicKey) { return NetCrypto::sha256(publicKey).left(kIdSize); }

// Three outcomes: a missing key gives an empty string, a string gives its text, and a value of
// another type, null included, gives none. Callers can thus accept a report that lacks a field and
// still reject one whose field has the wrong type.
std::optional<QString> textAt(const Json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

std::optional<conversation::ReportedMessage> messageFrom(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    conversation::ReportedMessage m;
    auto from = textAt(value, "f");
    auto name = textAt(value, "n");
    auto text = textAt(value, "t");
    if (!from || !name || !text)
        return std::nullopt;
    m.from = *from;
    m.name = *name;
    m.text = *text;
    if (value.contains("a")) {
        auto at = stelvane::jsonInteger(value["a"]);
        if (!at)
            return std::nullopt;
        m.at = *at;
    }
    // An absent flag keeps the default of ReportedMessage. A present one must be a real boolean: 1
    // or "true" rejects the message.
    for (auto [key, flag] : {std::pair{"r", &m.reported}, std::pair{"m", &m.mine}}) {
        if (!value.contains(key))
            continue;
        if (!value[key].is_boolean())
            return std::nullopt;
        *flag = value[key].get<bool>();
    }
    return m;
}

} // namespace

Json AbuseReport::toJson() const {
    Json who = Json::object();
    who["i"] = toStd(personId);
    who["u"] = toStd(personUsername);
    who["n"] = toStd(personName);
    Json where = Json::object();
    where["k"] = toStd(whereKind);
    where["n"] = toStd(whereName);
    Json list = Json::array();
    for (const conversation::ReportedMessage &m : messages)
        list.push_back(m.toJson());
    Json j = Json::object();
    // fromJson accepts no version but 1, so a change of this number has to be made on both sides.
    j["v"] = 1;
    j["kind"] = toStd(kind);
    j["reason"] = toStd(reason);
    j["note"] = toStd(note);
    j["who"] = std::move(who);
    j["where"] = std::move(where);
    j["messages"] = std::move(list);
    j["by"] = toStd(reporterUsername);
    j["at"] = at;
    j["platform"] = toStd(platform);
    j["app"] = toStd(appVersion);
    return j;
}

std::optional<AbuseReport> AbuseReport::fromJson(const Json &value) {
    if (!value.is_object() || stelvane::jsonInteger(value.value("v", Json())) != 1)
        return std::nullopt;
    AbuseReport r;
    auto kind = textAt(value, "kind");
    auto reason = textAt(value, "reason");
    auto note = textAt(value, "note");
    auto by = textAt(value, "by");
    auto platform = textAt(value, "platform");
    auto app = textAt(value, "app");
    if (!kind || kind->isEmpty() || !reason || !note || !by || !platform || !app)
        return std::nullopt;
    r.kind = *kind;
    // An empty or missing reason leaves the struct's default, "other"; whereKind below likewise
    // stays "chat". Of the texts, kind alone is refused when empty.
    if (!reason->isEmpty())
        r.reason = *reason;
    r.note = *note;
    r.reporterUsername = *by;
    r.platform = *platform;
    r.appVersion = *app;
    if (value.contains("at")) {
        auto at = stelvane::jsonInteger(value["at"]);
        if (!at)
            return std::nullopt;
        r.at = *at;
    }
    // A missing who or where reads as an empty object, whose texts then come out empty. A value of
    // another type rejects the report.
    const Json who = value.value("who", Json::object());
    const Json where = value.value("where", Json::object());
    if (!who.is_object() || !where.is_object())
        return std::nullopt;
    auto id = textAt(who, "i");
    auto username = textAt(who, "u");
    auto name = textAt(who, "n");
    auto whereKind = textAt(where, "k");
    auto whereName = textAt(where, "n");
    if (!id || !username || !name || !whereKind || !whereName)
        return std::nullopt;
    r.personId = *id;
    r.personUsername = *username;
    r.personName = *name;
    if (!whereKind->isEmpty())
        r.whereKind = *whereKind;
    r.whereName = *whereName;
    const Json list = value.value("messages", Json::array());
    if (!list.is_array())
        return std::nullopt;
    // One unreadable message rejects the whole report, so a reviewer is not shown a list with
    // silent gaps.
    for (const Json &item : list) {
        auto m = messageFrom(item);
        if (!m)
            return std::nullopt;
        r.messages.append(*m);
    }
    return r;
}

LinkSealOpener::LinkSealOpener(std::shared_ptr<SmsCalls> calls, QByteArray publicKey)
    : _calls(std::move(calls)), _public(std::move(publicKey)) {}

QCoro::Task<std::optional<QByteArray>> LinkSealOpener::openSlot(QByteArray oneTimePublic, QByteArray wrapped) {
    auto calls = _calls; // the call may outlive this holder
    if (!calls)
        co_return std::nullopt;
    // When the calls object is an SmsDirect, the slot is opened in place. Otherwise the request
    // travels by method name, with both byte arrays packed into a map.
    if (const auto *direct = dynamic_cast<const SmsDirect *>(calls.get()))
        co_return direct->openSealedHere(oneTimePublic, wrapped);
    QVariantMap args;
    args.insert(QStringLiteral("from"), oneTimePublic);
    args.insert(QStringLiteral("sealed"), wrapped);
    const QVariant answer = co_await calls->invokeMethod(QStringLiteral("openSealed"), args);
    // An answer of another type, an invalid QVariant included, counts as a slot that couldn't be
    // opened.
    if (answer.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return answer.toByteArray();
}

namespace abuse_report {

// The prefix binds the signature to this use, so something signed with the same key for another
// purpose doesn't verify as a report. seal and openReport both build the text here and have to get
// the same bytes.
QByteArray signedText(const QByteArray &reportJson) { return QByteArrayLiteral("quorvel-abuse-report v1\n") + reportJson; }

QCoro::Task<QString> seal(AbuseReport report, QList<QByteArray> reviewerKeys,
                          std::shared_ptr<stelvane::crypto::NetSigner> signer) {
    // Dumped once, because these exact bytes are both signed and sealed. openReport verifies over
    // the bytes it decrypted, not over a report dumped again, so key order and spacing can't upset
    // the signature.
    const QByteArray json = stelvane::dumpJson(report.toJson());
    const QByteArray signature = co_await signer->sign(signedText(json));
    const QByteArray reporterKey = signer->publicKey();
    // The body has no length fields: openReport cuts it at 33 and at 33 + 64 = 97. A key or
    // signature of another size would shift all that follows it.
    if (reporterKey.size() != kKeySize || signature.size() != kSignatureSize)
        throw stelvane::UserError(QStringLiteral("This report couldn't be signed."));

    const NetKeys oneTime = NetKeys::generate();
    const QByteArray reportKey = NetCrypto::randomBytes(kReportKeySize);
    QByteArray slotBytes;
    int count = 0;
    for (const QByteArray &key : reviewerKeys) {
        // The count is stored in a single byte, so 255 is the most it can hold. Keys that failed
        // to wrap don't use up a place.
        if (count == 255)
            break;
        auto wrapped = stelvane::crypto::key_seal::wrap(oneTime, key, reportKey);
        if (!wrapped)
            continue;
        slotBytes += keyIdBytes(key) + *wrapped;
        ++count;
    }
    if (count == 0)
        throw stelvane::UserError(QStringLiteral("No reviewer key can take this report."));

    QByteArray out;
    out += kFormat;
    out += oneTime.publicKey();
    // Where char is signed, a count above 127 is stored as a negative value; openReport reads it
    // back through quint8, so 200 comes back as 200.
    out += char(count);
    out += slotBytes;
    out += NetCrypto::seal(reportKey, reporterKey + signature + json);
    co_return QString::fromLatin1(out.toBase64());
}

QCoro::Task<std::optional<OpenedReport>> openReport(QString sealed, std::shared_ptr<SealOpener> keys) {
    auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !keys)
        co_return std::nullopt;
    const QByteArray bytes = *decoded;
    constexpr int head = 1 + kKeySize + 1;
    if (bytes.size() < head || bytes[0] != kFormat)
        co_return std::nullopt;
    const QByteArray oneTime = bytes.mid(1, kKeySize);
    const int count = quint8(bytes[1 + kKeySize]);
    // With two slots the body starts at 35 + 2 * 76 = 187, so at least 188 bytes are needed.
    // Checking this first keeps the slot reads below within the data.
    const qsizetype bodyAt = head + qsizetype(count) * kSlotSize;
    if (count == 0 || bytes.size() <= bodyAt)
        co_return std::nullopt;

    // The id is a hash prefix of the holder's public key, so the holder is asked about its own
    // slot only and not made to try each one.
    const QByteArray ownId = keyIdBytes(keys->publicKey());
    std::optional<QByteArray> wrapped;
    for (int i = 0; i < count && !wrapped; ++i) {
        const qsizetype at = head + qsizetype(i) * kSlotSize;
        if (bytes.mid(at, kIdSize) == ownId)
            wrapped = bytes.mid(at + kIdSize, kWrappedSize);
    }
    if (!wrapped)
        co_return std::nullopt;

    std::optional<QByteArray> reportKey;
    try {
        reportKey = co_await keys->openSlot(oneTime, *wrapped);
    } catch (const std::exception &) {
        co_return std::nullopt; // the holder could not answer: the report stays sealed
    }
    if (!reportKey || reportKey->size() != kReportKeySize)
        co_return std::nullopt;
    auto body = NetCrypto::open(*reportKey, bytes.mid(bodyAt));
    // At least one byte has to follow the 97 of key and signature, which keeps the three cuts
    // below in range.
    if (!body || body->size() <= kKeySize + kSignatureSize)
        co_return std::nullopt;
    const QByteArray reporterKey = body->left(kKeySize);
    const QByteArray signature = body->mid(kKeySize, kSignatureSize);
    const QByteArray json = body->mid(kKeySize + kSignatureSize);
    if (!NetCrypto::isPoint(reporterKey))
        co_return std::nullopt;
    auto parsed = stelvane::parseJson(json);
    if (!parsed)
        co_return std::nullopt;
    auto report = AbuseReport::fromJson(*parsed);
    if (!report)
        co_return std::nullopt;
    OpenedReport opened;
    opened.report = std::move(*report);
    opened.reporterKey = reporterKey;
    // A signature that doesn't match won't fail the opening: the report comes back with
    // signatureOk false, and the caller has to look at it. True shows that the owner of
    // reporterKey signed this JSON; the names written inside are still the reporter's own
    // statements.
    opened.signatureOk = NetCrypto::verify(reporterKey, signedText(json), signature);
    opened.reporterId = NetCrypto::idOf(reporterKey);
    co_return opened;
}

} // namespace abuse_report

} // namespace quorvel::market
