/*
 * Turns two identity keys and ids into one 60-digit number that is the same on both sides, and
 * keeps the verified marks as one JSON object, id to key text, in the app's choices. of() checks
 * both keys before half() makes 30 digits for each person; compare() then matches scanned text
 * against such a number.
 */
#include "quorvel_messaging/friends/safety_number.h"

#include "quorvel_messaging/app_state.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/json.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

const QString SafetyNumber::kCodePrefix = QStringLiteral("stelvane-safety:1:");
const QString SafetyNumber::kVerifiedKey = QStringLiteral("safety_verified");

namespace {

QHash<QString, QString> &halvesMade() {
    static QHash<QString, QString> made;
    return made;
}

QByteArray sha512(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha512); }

Json marksOf(const AppState &state) {
    const auto parsed = stelvane::parseJson(state.choice(SafetyNumber::kVerifiedKey, QString()).toUtf8());
    // Missing or unreadable marks count as none, so the next setVerified() starts a fresh object.
    if (!parsed || !parsed->is_object())
        return Json::object();
    return *parsed;
}

} // namespace

std::optional<QByteArray> SafetyNumber::keyBytes(const QString &key) {
    // \z, unlike $, refuses a trailing line break.
    static const QRegularExpression hex(QStringLiteral("^0[23][0-9a-fA-F]{64}\\z"));
    if (hex.match(key).hasMatch())
        return QByteArray::fromHex(key.toLower().toLatin1());
    const auto decoded = stelvane::base64Strict(key.toLatin1());
    if (!decoded || decoded->size() != 33)
        return std::nullopt;
    const char first = decoded->at(0);
    if (first != 2 && first != 3)
        return std::nullopt;
    return decoded;
}

QString SafetyNumber::half(const QString &id, const QString &key) {
    const auto k = keyBytes(key);
    if (!k)
        throw std::invalid_argument("not an identity key");
    // Built from the decoded bytes, so the hex and base64 spellings of one key share an entry.
    const QString memo = id + QLatin1Char(':') + QString::fromLatin1(k->toHex());
    if (const auto it = halvesMade().constFind(memo); it != halvesMade().constEnd())
        return *it;
    QByteArray d = sha512(QByteArrayLiteral("quorvel safety v1") + *k + id.toUtf8());
    // With the first hash this makes 5200 rounds, which is why finished halves are remembered.
    for (int i = 0; i < 5199; ++i)
        d = sha512(d + *k);
    QString out;
    // Each group takes five digest bytes as a big-endian number and keeps its last five digits,
    // zeros included: 00 00 01 86 a1 is 100001 and gives "00001".
    for (int j = 0; j < 6; ++j) {
        quint64 v = 0;
        for (int b = 0; b < 5; ++b)
            v = (v << 8) | quint8(d[5 * j + b]);
        out += QStringLiteral("%1").arg(v % 100000, 5, 10, QLatin1Char('0'));
    }
    halvesMade().insert(memo, out);
    return out;
}

std::optional<QString> SafetyNumber::of(const QString &myId, const QString &myKey, const QString &theirId,
                                        const QString &theirKey) {
    if (!keyBytes(myKey) || !keyBytes(theirKey))
        return std::nullopt;
    const QString mine = half(myId, myKey);
    const QString theirs = half(theirId, theirKey);
    // Sorting the halves gives both friends the same text, whichever half is their own.
    return mine < theirs ? mine + theirs : theirs + mine;
}

QStringList SafetyNumber::groups(const QString &number) {
    QStringList out;
    // A rest shorter than five digits is left out.
    for (qsizetype i = 0; i + 5 <= number.size(); i += 5)
        out.append(number.mid(i, 5));
    return out;
}

SafetyScan SafetyNumber::compare(const QString &scanned, const QString &number) {
    const QString t = scanned.trimmed();
    if (!t.startsWith(kCodePrefix))
        return SafetyScan::notOne;
    return t.mid(kCodePrefix.size()) == number ? SafetyScan::same : SafetyScan::other;
}

bool SafetyNumber::verified(const AppState &state, const QString &id, const QString &key) {
    const Json marks = marksOf(state);
    const std::string k = toStd(id);
    // The mark belongs to the key as well as the id, so a friend whose key changes is no longer
    // verified.
    return marks.contains(k) && marks[k].is_string() && toQString(marks[k].get<std::string>()) == key;
}

void SafetyNumber::setVerified(AppState &state, const QString &id, const QString &key, bool on) {
    Json marks = marksOf(state);
    if (on)
        marks[toStd(id)] = toStd(key);
    else
        marks.erase(toStd(id));
    state.set(kVerifiedKey, QString::fromUtf8(stelvane::dumpJson(marks)));
}

} // namespace quorvel
