/*
 * Judges messages and names by whole-word matches against a blocked and a held word list, with a
 * text digest and a signature check beside that. Texts and list entries pass through the same
 * folding, so the two compare alike. Names reuse the message check, and no state is kept between
 * calls.
 */
#include "quorvel_messaging/automod/automod_check.h"

#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using stelvane::crypto::NetCrypto;

namespace {

// Lower case, accents and compatibility forms folded, everything but
// letters and digits turned into single spaces.
QString folded(const QString &text) {
    // Decomposition splits an accented letter into base letter and mark, and the loop drops the
    // mark without a space, so the word stays whole: "Café, NOW!" becomes " cafe now ".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString out;
    out.reserve(decomposed.size() + 2);
    out += QLatin1Char(' ');
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // A letter beyond U+FFFF arrives as two surrogates, neither of which counts as a letter
        // alone, so both are let through.
        if (c.isLetterOrNumber() || c.isSurrogate())
            out += c;
        else if (!out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
    }
    if (!out.endsWith(QLatin1Char(' ')))
        out += QLatin1Char(' ');
    return out;
}

// The rule's word list entries that stand whole in the folded text.
QStringList found(const QString &foldedText, const QStringList &words) {
    QStringList hits;
    for (const QString &w : words) {
        // The space on each side makes the match whole-word: "art" is not found in " party ", but
        // is in " art ". This needs the outer spaces folded() puts around even the first and last
        // word.
        const QString f = folded(w).trimmed();
        if (!f.isEmpty() && foldedText.contains(QLatin1Char(' ') + f + QLatin1Char(' ')))
            hits << w;
    }
    return hits;
}

// Blocked words outrank held ones: a text with both gets block, score 1, and reasons naming the
// blocked words only.
AutomodVerdict checkOne(const QString &text, const AutomodRules &rules) {
    AutomodVerdict v;
    const QString f = folded(text);
    const QStringList blocked = found(f, rules.blocked);
    const QStringList held = found(f, rules.held);
    if (!blocked.isEmpty()) {
        v.action = AutomodAction::block;
        v.score = 1;
        for (const QString &w : blocked)
            v.reasons << QStringLiteral("blocked word \"%1\"").arg(w);
    } else if (!held.isEmpty()) {
        v.action = AutomodAction::hold;
        v.score = 0.5;
        for (const QString &w : held)
            v.reasons << QStringLiteral("held word \"%1\"").arg(w);
    }
    return v;
}

} // namespace

AutomodVerdict automodCheck(const QString &text, const AutomodRules &rules) {
    if (rules.level == AutomodRules::Level::off)
        return {};
    AutomodVerdict v = checkOne(text, rules);
    // A right-to-left override shows the text backwards: judge both readings.
    if (text.contains(QChar(0x202E))) {
        QString reversed = text;
        std::reverse(reversed.begin(), reversed.end());
        AutomodVerdict other = checkOne(reversed, rules);
        // Relies on AutomodAction's values rising with severity. On a tie the verdict on the text
        // as stored stays, with its reasons.
        if (other.action > v.action)
            v = other;
    }
    return v;
}

AutomodNameVerdict automodCheckName(const QString &name, const AutomodRules &rules) {
    if (rules.level == AutomodRules::Level::off || !rules.flag)
        return {};
    const AutomodVerdict v = automodCheck(name, rules);
    // Only allow passes, so a held word fails a name just as a blocked one does.
    return {v.action == AutomodAction::allow, v.reasons};
}

QString automodWords(const QString &text) { return NetCrypto::hex(NetCrypto::sha256(text.toUtf8())); }

namespace automod_signed {

bool _signedBy(const QString &publicKeyHex, const QString &signerId, const QByteArray &signedBytes,
               const QString &signatureHex) {
    try {
        const QByteArray key = NetCrypto::unhex(publicKeyHex);
        const QByteArray sig = NetCrypto::unhex(signatureHex);
        // The key must first yield signerId; otherwise a valid signature by some other key would
        // pass as this signer's.
        return NetCrypto::idOf(key) == signerId && NetCrypto::verify(key, signedBytes, sig);
    } catch (const std::exception &) {
        return false; // not hex: does not verify
    }
}

} // namespace automod_signed

} // namespace quorvel
