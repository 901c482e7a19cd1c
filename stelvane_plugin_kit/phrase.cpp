/*
 * Compiles a phrase into a case-insensitive pattern plus cheaper tests derived from it, and
 * searches prepared texts with them. compile() checks the text, walks it once for the pattern and
 * the literal runs, then passes the runs to takeRuns() and calls takePlain(). PreparedText::fill()
 * hashes a text's words and sets a filter bit for each. find() goes from the cheapest test to the
 * dearest: filter bits, word hashes, anchor, then a plain scan or the pattern. Phrase and text
 * meet through these hashes, so both sides must split, fold and hash words alike.
 */
#include "stelvane_plugin_kit/phrase.h"

#include <QStringList>

#include <array>
#include <string_view>

namespace stelvane::plugin_kit {

namespace {

const QString kWordStart = QStringLiteral("(?<![\\p{L}\\p{N}])");
const QString kWordEnd = QStringLiteral("(?![\\p{L}\\p{N}])");
const QString kBlanks = QStringLiteral("[ \\t\\x{00A0}]+");
// The possessive *+ never gives characters back, so a token takes a word to its end and a failing
// match doesn't retry shorter pieces of it.
const QString kOneWord = QStringLiteral("[\\p{L}\\p{N}][\\p{L}\\p{N}'\\-]*+");
// A dot or comma counts only with a digit after it: from "1,234.50." this takes "1,234.50" and
// leaves the last dot.
const QString kNumber = QStringLiteral("[0-9](?:[0-9]|[.,][0-9])*+");

// Gives the pattern of a token name, or none for an unknown name, which compile() turns into an
// error. Each pattern has exactly one capturing group, since find() reads the token from group 1;
// a further group has to be non-capturing.
std::optional<QString> tokenPattern(const QString &name)
{
    if (name == u"word")
        return QStringLiteral("(") + kOneWord + QStringLiteral(")");
    // The repeat is greedy but can give back whole words. For "play {words} now" on "play a b now"
    // it first takes "a b now", then returns " now" so that the rest of the phrase can match.
    if (name == u"words")
        return QStringLiteral("(") + kOneWord + QStringLiteral("(?:[ \\t]++") + kOneWord + QStringLiteral("){0,3})");
    if (name == u"number")
        return QStringLiteral("(") + kNumber + QStringLiteral(")");
    if (name == u"amount")
        return QStringLiteral("((?:[$\\x{20AC}\\x{00A3}\\x{00A5}] ?)?") + kNumber + QStringLiteral(")");
    return std::nullopt;
}

bool wordChar(QChar c) { return c.isLetterOrNumber(); }

bool forbidden(QChar c)
{
    const auto cat = c.category();
    return c == u'\n' || c == u'\r' || cat == QChar::Other_Control || cat == QChar::Other_Format
           || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || c == QChar(0xFEFF);
}

bool blank(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x00A0); }

} // namespace

QString normalizeForPhrases(const QString &text)
{
    // Every character replaced is at or above U+00A0: most texts stay shared.
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() < 0xA0;
    if (plain)
        return text;
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x00A0: case 0x2007: case 0x202F: c = u' '; break;
        case 0x02BC: case 0x2018: case 0x2019: case 0x201B: c = u'\''; break;
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: c = u'-'; break;
        case 0x201C: case 0x201D: case 0x201F: c = u'"'; break;
        default: break;
        }
    }
    return out;
}

namespace {

// hashOf() and ofAscii() both start and step with these two values: a word must get the same hash
// from either, or phrases would miss words in one kind of text.
constexpr size_t kHashStart = 14695981039346656037ull;
constexpr size_t kHashStep = 1099511628211ull;

[[gnu::always_inline]] inline void addWord(PreparedText &p, size_t h)
{
    // The filter is 256 bits in four 64-bit parts: b >> 6 picks the part, b & 63 the bit in it.
    // Bit 130 is bit 2 of part 2. takeRuns() lays out a phrase's bits the same way, which lets
    // mayHit() compare part by part.
    p.wordHashes.push_back(h);
    const unsigned b = PreparedText::bitOf(h);
    p.wordBits[b >> 6] |= quint64(1) << (b & 63);
}

// Per ASCII character: 1 a letter or digit, 2 a capital.
constexpr auto kAsciiKinds = [] {
    std::array<quint8, 128> k{};
    for (int c = 0; c < 128; ++c)
        k[size_t(c)] = quint8(((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? 1 : 0) | (c >= 'A' && c <= 'Z' ? 3 : 0));
    return k;
}();

// An ASCII text split into words, hashed lower-cased as they go, and
// lowered (copied only when it holds a capital). False when it holds
// another character.
bool ofAscii(PreparedText &p)
{
    // This test has to come first: the table has 128 entries and is indexed by the characters
    // without a further check.
    if (!QtPrivate::isAscii(QStringView(p.text)))
        return false;
    const char16_t *chars = reinterpret_cast<const char16_t *>(p.text.constData());
    const qsizetype n = p.text.size();
    // A letter's or digit's lower case is itself with 32 set; only a
    // capital lacks it.
    char16_t allSet = 0x20;
    for (qsizetype i = 0; i < n;) {
        while (i < n && !(kAsciiKinds[chars[i]] & 1))
            ++i;
        if (i == n)
            break;
        size_t h = kHashStart;
        for (; i < n && (kAsciiKinds[chars[i]] & 1); ++i) {
            allSet &= chars[i];
            // Setting 32 lower-cases a letter and leaves a digit alone ('5' is 0x35 and has it
            // already), so the hash equals hashOf() of the folded word.
            h = (h ^ char16_t(chars[i] | 0x20)) * kHashStep;
        }
        addWord(p, h);
    }
    p.lower = p.text;
    if (!allSet) {
        char16_t *lowered = reinterpret_cast<char16_t *>(p.lower.data()); // the copy is made here, once
        // Only a capital has 2 in its kind, which shifted by 4 is 32: 'A' (0x41) becomes 'a'
        // (0x61). Setting 32 on every character would turn '[' (0x5B) into '{' (0x7B).
        for (qsizetype i = 0; i < n; ++i)
            lowered[i] = char16_t(lowered[i] | ((kAsciiKinds[lowered[i]] & 2u) << 4));
    }
    return true;
}

} // namespace

size_t PreparedText::hashOf(QStringView word)
{
    // FNV-1a over the UTF-16 units: cheap, and the same for texts and phrases.
    size_t h = kHashStart;
    for (QChar c : word) {
        h ^= c.unicode();
        h *= kHashStep;
    }
    return h;
}

PreparedText PreparedText::of(const QString &text)
{
    PreparedText p;
    p.fill(text, false);
    return p;
}

// An ASCII text takes the quick way through ofAscii(); another is normalised if asked, then split
// into words on its case-folded form. ascii stays false even if normalising leaves only ASCII
// characters, so find() uses the pattern for such a text.
void PreparedText::fill(const QString &source, bool normalize)
{
    // Its buffers are kept: one prepared text is filled for text after text.
    text = source;
    wordHashes.clear();
    std::fill(std::begin(wordBits), std::end(wordBits), 0);
    ascii = ofAscii(*this);
    if (ascii) // an ASCII text is its own normal form
        return;
    wordHashes.clear();
    std::fill(std::begin(wordBits), std::end(wordBits), 0);
    if (normalize)
        text = normalizeForPhrases(source);
    lower = text.toLower();
    const QString folded = text.toCaseFolded(); // words by case folding, as the patterns match
    const QChar *chars = folded.constData();
    const qsizetype n = folded.size();
    qsizetype start = -1;
    // The extra step at i == n counts as no word character, which closes a word that runs to the
    // end of the text.
    for (qsizetype i = 0; i <= n; ++i) {
        const bool word = i < n && chars[i].isLetterOrNumber();
        if (word && start < 0)
            start = i;
        else if (!word && start >= 0) {
            addWord(*this, hashOf(QStringView(chars + start, i - start)));
            start = -1;
        }
    }
}

namespace {

// Refuses a phrase that is empty, too long, or holds a character it can't.
void checkPhraseText(const QString &text, const QString &quoted)
{
    if (text.isEmpty())
        throw PhraseError(QStringLiteral("phrase_bad_text"), QStringLiteral("A phrase can't be empty."));
    if (text.size() > 120)
        throw PhraseError(QStringLiteral("phrase_bad_text"),
                          QStringLiteral("A phrase is at most 120 characters: this one is %1.").arg(text.size()));
    bool bad = text.front().isSpace() || text.back().isSpace();
    for (QChar c : text)
        bad = bad || forbidden(c);
    if (bad)
        throw PhraseError(QStringLiteral("phrase_bad_text"),
                          quoted + QStringLiteral(" holds a character a phrase can't (a line break, an invisible one, "
                                                  "or a space at either end)."));
}

} // namespace

// Keeps as anchor the longest ASCII run of at least three characters, the first one among equals.
// A run beside a token isn't taken as a whole word: "no{number}" matches "no5", whose only word is
// "no5", so demanding the hash of "no" would reject that text. A longer run of that kind may still
// be the anchor, which find() then looks up as a substring.
void Phrase::takeRuns(const QStringList &literalRuns, const QList<bool> &runTouchesToken)
{
    for (qsizetype i = 0; i < literalRuns.size(); ++i) {
        const QString &r = literalRuns[i];
        bool ascii = r.size() >= 3;
        for (QChar c : r)
            ascii = ascii && c.unicode() < 128;
        if (ascii && (!_anchor || r.size() > _anchor->size())) {
            _anchor = r.toLower();
            // Bounded by literals that are no letters or digits, or by the
            // phrase's whole-word ends: a whole word of every match.
            _anchorWhole = !runTouchesToken[i];
        }
        if (!runTouchesToken[i]) {
            const size_t h = PreparedText::hashOf(QStringView(r.toCaseFolded()));
            _wholeWords.push_back(h);
            const unsigned b = PreparedText::bitOf(h);
            _wordBits[b >> 6] |= quint64(1) << (b & 63);
        }
    }
}

bool Phrase::mayHit(const PreparedText &text) const
{
    for (int i = 0; i < 4; ++i) {
        if (_wordBits[i] & ~text.wordBits[i])
            return false;
    }
    return true;
}

Phrase Phrase::compile(const QString &text)
{
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    checkPhraseText(text, quoted);

    // Split into literal runs and at most one token.
    QString pattern;
    QStringList literalRuns; // runs of letters and digits outside the token
    QList<bool> runTouchesToken;
    QString run;
    bool runAfterToken = false;
    bool hasToken = false;
    bool firstIsWord = false, lastIsWord = false, any = false;
    // Closes the current run and notes whether it touches the token on either side. runAfterToken
    // is cleared even when the run is empty, so in "{number} th" the blank parts "th" from the
    // token.
    auto endRun = [&](bool beforeToken = false) {
        if (!run.isEmpty()) {
            literalRuns << run;
            runTouchesToken << (runAfterToken || beforeToken);
        }
        run.clear();
        runAfterToken = false;
    };
    auto literal = [&](QChar c) {
        if (wordChar(c))
            run += c;
        else
            endRun();
        if (!any)
            firstIsWord = wordChar(c);
        lastIsWord = wordChar(c);
        any = true;
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // Doubled braces must be tested before single ones: "{{word}}" is the literal "{word}",
        // not a token.
        if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
            literal(c);
            pattern += QRegularExpression::escape(QStringLiteral("{"));
            i += 2;
        } else if (c == u'}' && i + 1 < text.size() && text[i + 1] == u'}') {
            literal(c);
            pattern += QRegularExpression::escape(QStringLiteral("}"));
            i += 2;
        } else if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close < 0)
                throw PhraseError(QStringLiteral("phrase_bad_brace"),
                                  quoted + QStringLiteral(" has a brace that isn't closed."));
            if (hasToken)
                throw PhraseError(QStringLiteral("phrase_two_tokens"),
                                  quoted + QStringLiteral(" holds more than one token."));
            const auto token = tokenPattern(text.mid(i + 1, close - i - 1));
            if (!token)
                throw PhraseError(QStringLiteral("phrase_bad_token"),
                                  quoted + QStringLiteral(" couldn't be made into a pattern."));
            endRun(true);
            if (!any)
                firstIsWord = true;
            lastIsWord = true;
            any = true;
            hasToken = true;
            pattern += *token;
            i = close + 1;
            runAfterToken = true;
        } else if (c == u'}') {
            throw PhraseError(QStringLiteral("phrase_bad_brace"),
                              quoted + QStringLiteral(" has a brace that isn't closed."));
        } else if (blank(c)) {
            qsizetype j = i;
            while (j < text.size() && blank(text[j]))
                ++j;
            literal(c);
            pattern += kBlanks;
            i = j;
        } else {
            literal(c);
            pattern += QRegularExpression::escape(QString(c));
            ++i;
        }
    }
    endRun();
    if (literalRuns.isEmpty())
        throw PhraseError(QStringLiteral("phrase_no_words"),
                          quoted + QStringLiteral(" needs a letter or digit outside its token."));

    Phrase p;
    p._source = text;
    p._hasToken = hasToken;
    p.takeRuns(literalRuns, runTouchesToken);
    // A guard is added only at an end that is a letter, a digit or the token. "c++" gets none at
    // its end and so is found in "c++11".
    p._pattern = QRegularExpression((firstIsWord ? kWordStart : QString()) + pattern + (lastIsWord ? kWordEnd : QString()),
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::UseUnicodePropertiesOption);
    if (!p._pattern.isValid())
        throw PhraseError(QStringLiteral("phrase_bad_token"), quoted + QStringLiteral(" couldn't be made into a pattern."));
    p._pattern.optimize();
    p.takePlain(firstIsWord, lastIsWord);
    return p;
}

// Leaves _plain empty for a phrase with a token or a character outside ASCII, which find() takes
// as the sign to use the pattern. _source and _hasToken must be set before the call. "Buy {{Now"
// gives the pieces "buy" and "{now".
void Phrase::takePlain(bool wordStart, bool wordEnd)
{
    if (_hasToken)
        return;
    for (QChar c : _source) {
        if (c.unicode() >= 128)
            return;
    }
    // "{{" and "}}" stand for one brace; blanks (a space or a tab here) part pieces.
    QString piece;
    for (qsizetype i = 0; i < _source.size(); ++i) {
        const QChar c = _source[i];
        if (blank(c)) {
            if (!piece.isEmpty())
                _plain.push_back(piece);
            piece.clear();
            continue;
        }
        if ((c == u'{' || c == u'}') && i + 1 < _source.size() && _source[i + 1] == c)
            ++i;
        piece += c.toLower();
    }
    if (!piece.isEmpty())
        _plain.push_back(piece);
    _plainStart = wordStart;
    _plainEnd = wordEnd;
}

namespace {

bool asciiWordChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

} // namespace

std::optional<PhraseHit> Phrase::findPlain(const PreparedText &text) const
{
    // As the pattern matches in an ASCII text: the leftmost start whose
    // pieces follow with one or more blanks between them, whole words at
    // the ends; no case, as the lower-case text is read.
    const QString &s = text.lower;
    const qsizetype n = s.size();
    const std::u16string_view lower(reinterpret_cast<const char16_t *>(s.constData()), size_t(n));
    const std::u16string_view first(reinterpret_cast<const char16_t *>(_plain.front().constData()), size_t(_plain.front().size()));
    for (qsizetype from = 0;;) {
        const size_t found = lower.find(first, size_t(from));
        if (found == std::u16string_view::npos)
            return std::nullopt;
        const qsizetype start = qsizetype(found);
        // A rejected start moves the search on by one character: for "cat" in "concat cat" the
        // find at 3 fails on the "n" before it, and the next, at 7, is the hit.
        from = start + 1;
        if (_plainStart && start > 0 && asciiWordChar(s[start - 1].unicode()))
            continue;
        qsizetype at = start + first.size();
        bool ok = true;
        for (size_t k = 1; ok && k < _plain.size(); ++k) {
            qsizetype b = at;
            while (b < n && (s[b] == u' ' || s[b] == u'\t'))
                ++b;
            // b > at asks for at least one blank. After a failed piece, at may lie past the end,
            // so ok is tested before at is used below.
            ok = b > at && QStringView(s).sliced(b).startsWith(_plain[k]);
            at = b + _plain[k].size();
        }
        if (!ok || (_plainEnd && at < n && asciiWordChar(s[at].unicode())))
            continue;
        PhraseHit hit;
        // In an ASCII text lower and text have the same positions, so the hit is cut from text and
        // keeps its capitals.
        hit.whole = text.text.mid(start, at - start).trimmed();
        return hit;
    }
}

std::optional<PhraseHit> Phrase::find(const PreparedText &text) const
{
    if (!mayHit(text))
        return std::nullopt;
    for (size_t h : _wholeWords) {
        if (!text.hasWord(h))
            return std::nullopt;
    }
    // A whole-word anchor was already looked up among _wholeWords; only one beside a token needs
    // the substring search.
    if (_anchor && !_anchorWhole && !text.lower.contains(*_anchor))
        return std::nullopt;
    if (!_plain.empty() && text.ascii)
        return findPlain(text);
    const QRegularExpressionMatch m = _pattern.match(text.text);
    if (!m.hasMatch())
        return std::nullopt;
    PhraseHit hit;
    hit.whole = m.captured(0).trimmed();
    if (_hasToken)
        hit.token = m.captured(1).trimmed();
    return hit;
}

} // namespace stelvane::plugin_kit
