/*
 * Turns a short statement into a signed, pasteable text block and checks such blocks again. make()
 * refuses or tidies the text, has the caller's function sign the bytes from signedBytes(), and
 * wraps the result between the two marker lines. check() takes the block apart, rebuilds the same
 * bytes from what it read and verifies the signature over them. Both directions go through tidy(),
 * so stray spaces or changed line ends don't break a signature. No state is kept between calls.
 */
#include "quorvel_messaging/me/proof.h"

#include "quorvel_messaging/me/handles.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <stdexcept>

namespace quorvel {

// check() finds a block by searching for these exact texts, and refuse() bars them from
// statements, so a statement can't end its own block early.
const QString Proof::kBegin = QStringLiteral("-----BEGIN QUORVEL PROOF-----");
const QString Proof::kEnd = QStringLiteral("-----END QUORVEL PROOF-----");

namespace {

// The pair has to be replaced first: "a\r\nb" becomes "a\nb", whereas turning lone carriage
// returns first would give "a\n\nb" and add a blank line.
QString lineEnds(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n'); }

QString trimEnds(const QString &line) {
    static const QRegularExpression ends(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    return QString(line).remove(ends);
}

// Builds a failed result that still carries whatever was read so far, so a caller can show the
// account or statement beside the reason. The flag ok stays at its default, false.
ProofCheck bad(const QString &why, const QString &did = {}, std::optional<QByteArray> key = std::nullopt,
               std::optional<QDateTime> at = std::nullopt, const QString &statement = {}) {
    ProofCheck c;
    c.why = why;
    c.did = did;
    c.key = std::move(key);
    c.signedAt = std::move(at);
    c.statement = statement;
    return c;
}

} // namespace

// Normalises line ends, trims spaces and tabs from each line and drops blank lines at both ends;
// blank lines inside stay. " a \r\n\r\nb\n" becomes "a\n\nb". Tidying a second time changes
// nothing, which check() relies on, since make() signed text that was already tidied. A change to
// these rules can invalidate proofs made earlier.
QString Proof::tidy(const QString &text) {
    QStringList lines = lineEnds(text).split(u'\n');
    for (QString &l : lines)
        l = trimEnds(l);
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

// Gives the reason a text can't be signed, or nullopt if it can. It judges the tidied form, so
// surrounding blank space doesn't count towards the limit.
std::optional<QString> Proof::refuse(const QString &text) {
    const QString t = tidy(text);
    if (t.isEmpty())
        return QStringLiteral("Write what you want to say first.");
    // Counts code points, not UTF-16 units: an emoji outside the basic plane counts as 1 here,
    // where QString::size() would say 2.
    const qsizetype n = t.toUcs4().size();
    if (n > kMostPoints)
        return QStringLiteral("That is %1 characters. A statement is %2 at most.").arg(n).arg(kMostPoints);
    if (t.contains(kBegin) || t.contains(kEnd))
        return QStringLiteral("A statement can't hold the lines that start and end a proof.");
    return std::nullopt;
}

// Converts to UTC first, so 01:30 at UTC+2 becomes 23:30 of the day before. Zero padding keeps the
// fixed width that check() demands, and fractions of a second are dropped.
QString Proof::timeOf(const QDateTime &time) {
    const QDateTime utc = time.toTimeZone(QTimeZone::utc());
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// These exact bytes are what gets signed, so changing the prefix, order or separators breaks every
// existing proof. The statement goes last because it is the part that may hold line breaks.
QByteArray Proof::signedBytes(const QString &account, const QString &time, const QString &statement) {
    return (QStringLiteral("quorvel-proof v1\n") + account + u'\n' + time + u'\n' + statement).toUtf8();
}

// publicKey must belong to the key that sign uses, otherwise check() rejects the finished block. A
// refusal is thrown inside the coroutine, so it reaches the caller when the task is awaited.
QCoro::Task<QString> Proof::make(QString text, QByteArray publicKey, Sign sign) {
    if (const auto why = refuse(text))
        throw std::invalid_argument(why->toStdString());
    const QString statement = tidy(text);
    const QString account = Did::ofKey(publicKey);
    const QString time = timeOf(stelvane::Clock::instance().now());
    auto signing = sign(signedBytes(account, time, statement));
    const QByteArray signature = co_await std::move(signing);
    // A 64-byte signature takes 86 characters without its two padding signs, the length check()
    // looks for.
    const QString sig = QString::fromLatin1(
        signature.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The empty string makes the blank line that tells check() where the header stops and the
    // statement starts.
    co_return QStringList{kBegin, QStringLiteral("Account: ") + account, QStringLiteral("Signed: ") + time,
                          QStringLiteral("Signature: ") + sig, QString(), statement, kEnd}
        .join(u'\n');
}

// Text around the block is ignored. The steps run from locating the block to the signature itself,
// and each failure returns at once with the fields known by then.
ProofCheck Proof::check(const QString &pasted) {
    const QString text = lineEnds(pasted);
    const qsizetype begin = text.indexOf(kBegin);
    const qsizetype end = begin < 0 ? -1 : text.indexOf(kEnd, begin + kBegin.size());
    if (begin < 0 || end < 0)
        return bad(QStringLiteral("No proof found. Paste the whole block, from its BEGIN line to its END line."));
    // The limit covers both marker lines and is applied before the block is split and parsed.
    if (end + kEnd.size() - begin > kMostBlock)
        return bad(QStringLiteral("That is too long to be a proof."));
    QStringList lines = text.mid(begin + kBegin.size(), end - begin - kBegin.size()).split(u'\n');
    for (QString &l : lines)
        l = trimEnds(l);
    // Blank lines after the BEGIN line have to go first, because the loop below takes the first
    // blank line as the end of the header.
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    QHash<QString, QString> header;
    qsizetype i = 0;
    for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0)
            return bad(QStringLiteral("The proof's lines were changed: \"") + lines[i] + QStringLiteral("\" isn't one of them."));
        // Splitting at the first colon leaves later ones in the value, as in a time like 07:08:09.
        // Names are compared in lower case, lines may come in any order, and a repeated name keeps
        // its last value.
        header.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const QString account = header.value(QStringLiteral("account"));
    const QString timeText = header.value(QStringLiteral("signed"));
    QString sigText = header.value(QStringLiteral("signature"));
    // Starts at the separating blank line, which tidy() then drops. Without such a line the
    // statement is empty.
    const QString statement = i < lines.size() ? tidy(lines.mid(i).join(u'\n')) : QString();
    const QByteArray key = Did::keyOf(account);
    if (key.isEmpty())
        return bad(QStringLiteral("The account it names isn't one this app can read."), account, std::nullopt,
                   std::nullopt, statement);
    std::optional<QDateTime> at;
    // The shape is tested before parsing because ISO parsing also takes other forms; parsing then
    // catches impossible values such as month 13.
    static const QRegularExpression timeShape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\z"));
    if (timeShape.match(timeText).hasMatch()) {
        const QDateTime parsed = QDateTime::fromString(timeText, Qt::ISODate);
        if (parsed.isValid())
            at = parsed;
    }
    // Also accepts the standard base64 alphabet by mapping it to the URL-safe one.
    sigText.replace(u'+', u'-').replace(u'/', u'_');
    static const QRegularExpression sigShape(QStringLiteral("^[A-Za-z0-9_-]{86}\\z"));
    QByteArray sig;
    if (sigShape.match(sigText).hasMatch()) {
        // Strict decoding of padded text wants a length divisible by 4: 86 characters plus the two
        // signs make 88, which decode to 64 bytes.
        const auto decoded = QByteArray::fromBase64Encoding((sigText + QStringLiteral("==")).toLatin1(),
                                                            QByteArray::Base64UrlEncoding |
                                                                QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            sig = *decoded;
    }
    if (sig.size() != 64 || !at)
        return bad(QStringLiteral("Part of the proof is missing or was changed."), account, key, at, statement);
    // Verifies over the time text as it was read, not over the parsed time, so the bytes match
    // what was signed.
    if (!stelvane::crypto::NetCrypto::verify(key, signedBytes(account, timeText, statement), sig))
        return bad(QStringLiteral("The signature doesn't match: the words, the time or the account were changed, "
                                  "or it was never signed by that account."),
                   account, key, at, statement);
    ProofCheck ok;
    ok.ok = true;
    ok.did = account;
    ok.key = key;
    ok.statement = statement;
    ok.signedAt = at;
    return ok;
}

} // namespace quorvel
