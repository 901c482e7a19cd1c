#pragma once

// One word index over the phrases of many packs. A text is made ready once
// (normalised, cut, lowered, split into words) for every pack sharing the
// index; its words are looked up in one table (word -> the phrases holding
// it whole), and only the phrases whose whole words are all in the text,
// with the phrases that hold no whole word, are searched at all.

#include "quorvel_messaging/plugins/pack/plugin_pack.h"

#include <unordered_map>
#include <vector>

namespace quorvel {

class PackTagIndex {
public:
    // Numbers the static phrases of a pack's tag rules ("any", then "all",
    // then "none", rule by rule); gives the first number.
    int add(const PluginPack &pack);
    // Forgets a pack's phrases (its numbers are not given again).
    void remove(int first, int count);

    // The text made ready, and which phrases could hit it; made once for
    // the same text however many packs ask.
    const stelvane::plugin_kit::PreparedText &ready(const QString &text);
    bool mayHit(int phrase) const
    {
        const size_t i = size_t(phrase);
        return _need[i] == 0 || (_marks[i] == _stamp && _seen[i] == _need[i]);
    }
    // Whether any of count phrases from first could hit the ready text.
    bool anyMayHit(int first, int count) const;

    // The time of the ready text, read once (by the first pack asking) for
    // the packs whose pass is known empty.
    template <typename Now>
    qint64 textTime(Now &&now)
    {
        if (!_timed) {
            _time = now();
            _timed = true;
        }
        return _time;
    }

    // What a pack's text is cut to before its search.
    static QString preparedSource(const QString &text);
    static QString cutSource(const QString &text);

private:
    void note(int phrase, const stelvane::plugin_kit::Phrase &p);
    // The table's open-addressed copy, asked once a word of every text.
    struct Slot {
        size_t word = 0;
        const std::vector<int> *phrases = nullptr; // none: an empty slot
    };
    void reslot();
    size_t slotOf(size_t word) const { return (word ^ (word >> 29)) & (_slots.size() - 1); }
    const std::vector<int> *holding(size_t word) const;
    std::vector<Slot> _slots;

    std::unordered_map<size_t, std::vector<int>> _byWord;
    std::vector<int> _wordless; // phrases holding no whole word: always searched
    std::vector<quint8> _need;   // per phrase, its distinct whole words (0: none)
    std::vector<quint32> _marks; // per phrase, the stamp of the text its count is of
    std::vector<quint8> _seen;   // per phrase, how many of its words that text holds
    quint32 _stamp = 0;
    std::vector<int> _hitFirsts; // sorted numbers marked for the ready text
    // The table's words, one bit of 4096 each: most words of a text are
    // no table word and are let go here, unlooked-up.
    static unsigned indexBitOf(size_t word) { return unsigned((word ^ (word >> 23) ^ (word >> 47)) & 4095u); }
    quint64 _indexBits[64] = {};
    bool _valid = false;
    bool _timed = false;
    qint64 _time = 0;
    QString _source;
    stelvane::plugin_kit::PreparedText _prepared;
};

} // namespace quorvel
