#pragma once

// Phrases of plug-in packs: plain words matched case-insensitively, with at
// most one token in braces that captures words. Every literal is escaped, so
// no pack can write a pattern of its own.
//
// Grammar: literal text; "{{" and "}}" for a brace; a run of blanks matches
// one or more blanks; one token of "{word}" (one word), "{words}" (one to four
// words), "{number}" (digits with "." or "," between them) or "{amount}" (a
// number, optionally after a currency sign). A phrase needs a letter or digit
// outside its token. Words at the phrase's ends match whole words only.

#include <QRegularExpression>
#include <algorithm>
#include <vector>
#include <QString>

#include <optional>
#include <stdexcept>

namespace stelvane::plugin_kit {

// Replaces look-alike blanks, quotes and dashes by their plain forms.
QString normalizeForPhrases(const QString &text);

// A text made ready for phrase search once: its lower-case form and its
// lower-case words (maximal runs of letters and digits).
struct PreparedText {
    QString text;
    QString lower;
    std::vector<size_t> wordHashes; // hashes of the case-folded words, in text order
    quint64 wordBits[4] = {0, 0, 0, 0}; // a quick filter: one bit of 256 per word
    bool ascii = false; // text is ASCII, and lower its lower-case form unit for unit
    static PreparedText of(const QString &text);
    // Made ready again for another text, normalised first when asked.
    void fill(const QString &source, bool normalize);
    // The hash of one case-folded word.
    static size_t hashOf(QStringView word);
    static unsigned bitOf(size_t hash) { return unsigned((hash ^ (hash >> 32)) & 255u); }
    bool hasWord(size_t hash) const
    {
        const unsigned b = bitOf(hash);
        return (wordBits[b >> 6] >> (b & 63)) & 1u && std::find(wordHashes.begin(), wordHashes.end(), hash) != wordHashes.end();
    }
};

class PhraseError : public std::runtime_error {
public:
    PhraseError(QString code, QString message)
        : std::runtime_error(message.toStdString()), code(std::move(code)), message(std::move(message))
    {
    }
    QString code;
    QString message;
    QString toText() const { return QStringLiteral("PhraseError(") + code + QStringLiteral("): ") + message; }
};

struct PhraseHit {
    QString whole;
    std::optional<QString> token; // none when the phrase has no token
};

class Phrase {
public:
    // Throws PhraseError for a text that is no phrase.
    static Phrase compile(const QString &text);

    std::optional<PhraseHit> find(const PreparedText &text) const;
    bool matches(const PreparedText &text) const { return find(text).has_value(); }
    // False when the text surely lacks a word every match holds whole (a
    // quick test; true says nothing yet).
    bool mayHit(const PreparedText &text) const;

    const QString &source() const { return _source; }
    const std::optional<QString> &anchor() const { return _anchor; }
    bool anchorIsWholeWord() const { return _anchorWhole; }
    bool hasToken() const { return _hasToken; }
    // Hashes (as in PreparedText) of the words every match holds whole.
    const std::vector<size_t> &wholeWords() const { return _wholeWords; }
    QString pattern() const { return _pattern.pattern(); }
    QString toText() const { return QStringLiteral("Phrase(") + _source + QLatin1Char(')'); }

private:
    // The longest ASCII run as the quick anchor, and the runs that are whole words.
    void takeRuns(const QStringList &literalRuns, const QList<bool> &runTouchesToken);
    QString _source;
    std::optional<QString> _anchor;
    bool _anchorWhole = false; // the anchor is always a whole word of a match
    std::vector<size_t> _wholeWords; // hashes of the words every match holds whole
    quint64 _wordBits[4] = {0, 0, 0, 0}; // their bits in a prepared text's filter
    bool _hasToken = false;
    QRegularExpression _pattern;
    // A phrase of ASCII and no token, as its lower-case pieces between
    // blank runs: in an ASCII text it is found without its pattern.
    void takePlain(bool wordStart, bool wordEnd);
    std::optional<PhraseHit> findPlain(const PreparedText &text) const;
    std::vector<QString> _plain;
    bool _plainStart = false, _plainEnd = false; // whole words at its ends
};

} // namespace stelvane::plugin_kit
