/*
 * Works out, for each text, which phrases of all the packs sharing the index could hit, by
 * counting the text's words and not by searching. add() and remove() keep the word table and
 * rebuild its fast copy; ready() prepares a text and fills the marks that mayHit() and anyMayHit()
 * then read. Those answers concern the last text made ready, so ready() must come first.
 */
#include "quorvel_messaging/plugins/pack/pack_index.h"

#include <QVarLengthArray>

#include <algorithm>

namespace quorvel {

using stelvane::plugin_kit::Phrase;
using stelvane::plugin_kit::PreparedText;

// Repeated words are dropped because ready() counts each word of a text once; a phrase needing one
// word twice would never reach its count.
void PackTagIndex::note(int phrase, const Phrase &p)
{
    std::vector<size_t> words = p.wholeWords();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // A phrase is at most 120 characters: its distinct words fit a byte.
    _need.push_back(quint8(words.size()));
    if (words.empty())
        _wordless.push_back(phrase);
    for (size_t w : words) {
        _byWord[w].push_back(phrase);
        const unsigned b = indexBitOf(w);
        _indexBits[b >> 6] |= quint64(1) << (b & 63);
    }
}

int PackTagIndex::add(const PluginPack &pack)
{
    const int first = int(_marks.size());
    int n = first;
    for (const PackTagRule &rule : pack.tagRules) {
        for (const auto *list : {&rule.any, &rule.all, &rule.none}) {
            for (const Phrase &p : *list)
                note(n++, p);
        }
    }
    _marks.resize(size_t(n), 0);
    _seen.resize(size_t(n), 0);
    _valid = false;
    reslot();
    return first;
}

// The entries per number stay, so other packs' numbers do not shift. The bits stay too: a stale
// one costs a lookup that finds nothing.
void PackTagIndex::remove(int first, int count)
{
    const auto gone = [first, count](int phrase) { return phrase >= first && phrase < first + count; };
    for (auto it = _byWord.begin(); it != _byWord.end();) {
        std::erase_if(it->second, gone);
        it = it->second.empty() ? _byWord.erase(it) : std::next(it);
    }
    std::erase_if(_wordless, gone);
    _valid = false;
    reslot();
}

// The size is a power of two, as the mask in slotOf() needs, and at least twice the words: 10
// words take 32 slots. The empty half ends the probing in holding(). Slots point into _byWord, so
// call this after every change to it.
void PackTagIndex::reslot()
{
    size_t size = 16;
    while (size < _byWord.size() * 2)
        size *= 2;
    _slots.assign(size, Slot{});
    for (const auto &[word, phrases] : _byWord) {
        size_t i = slotOf(word);
        while (_slots[i].phrases)
            i = (i + 1) & (size - 1);
        _slots[i] = Slot{word, &phrases};
    }
}

const std::vector<int> *PackTagIndex::holding(size_t word) const
{
    for (size_t i = slotOf(word);; i = (i + 1) & (_slots.size() - 1)) {
        const Slot &s = _slots[i];
        if (!s.phrases || s.word == word)
            return s.phrases;
    }
}

QString PackTagIndex::cutSource(const QString &text)
{
    QString cut = text.left(2000);
    // The cut may fall inside a surrogate pair; the lone half is dropped.
    if (!cut.isEmpty() && cut.at(cut.size() - 1).isHighSurrogate()) // read without a copy
        cut.chop(1);
    return cut;
}

QString PackTagIndex::preparedSource(const QString &text)
{
    return stelvane::plugin_kit::normalizeForPhrases(cutSource(text));
}

const PreparedText &PackTagIndex::ready(const QString &text)
{
    // The same text object is passed to every pack: its data tells first.
    if (_valid && _source.size() == text.size() && (_source.constData() == text.constData() || _source == text))
        return _prepared;
    _prepared.fill(cutSource(text), true);
    // Holding the text keeps its buffer alive, so an equal address above cannot be a reused one.
    _source = text;
    _valid = true;
    _timed = false;
    if (++_stamp == 0) { // wrapped: old marks could pass for new ones
        std::fill(_marks.begin(), _marks.end(), 0);
        _stamp = 1;
    }
    _hitFirsts.clear();
    // A phrase may hit once the text holds every one of its whole words.
    const auto mark = [this](int phrase) {
        const size_t i = size_t(phrase);
        // A new stamp voids all old counts at once; each is reset when first touched.
        if (_marks[i] != _stamp) {
            _marks[i] = _stamp;
            _seen[i] = 0;
        }
        if (++_seen[i] == _need[i])
            _hitFirsts.push_back(phrase);
    };
    for (int phrase : _wordless)
        _hitFirsts.push_back(phrase);
    // Each of the text's words once, and only those the table may hold.
    QVarLengthArray<size_t, 16> found;
    for (size_t w : _prepared.wordHashes) {
        const unsigned b = indexBitOf(w);
        if (!((_indexBits[b >> 6] >> (b & 63)) & 1u))
            continue;
        const std::vector<int> *phrases = holding(w);
        if (!phrases || std::find(found.begin(), found.end(), w) != found.end())
            continue;
        found.append(w);
        for (int phrase : *phrases)
            mark(phrase);
    }
    // anyMayHit() searches by halves and needs this order.
    std::sort(_hitFirsts.begin(), _hitFirsts.end());
    return _prepared;
}

bool PackTagIndex::anyMayHit(int first, int count) const
{
    const auto it = std::lower_bound(_hitFirsts.begin(), _hitFirsts.end(), first);
    return it != _hitFirsts.end() && *it < first + count;
}

} // namespace quorvel
