/*
 * Turns the tab-separated emoji table into entries and uses them for search, shortcode suggestions
 * and replacement while typing. The loader reads the bytes, parse builds a shared read-only table,
 * and the shortcode index is made from it on first use. Both expand functions compare the
 * composer's text before and after an edit and return a new value when that edit completed a code
 * or a face. The emoji sets at the end do not depend on the table; they map a chosen look to a
 * font family.
 */
#include "quorvel_messaging/message_text/emoji_data.h"

#include "stelvane_base/pending.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quorvel {

namespace {

QStringList spaced(const QString &column) { return column.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool isLetterOrDigit(char32_t c) { return c != 0 && (QChar::isLetter(c) || QChar::isNumber(c)); }

// Joins a surrogate pair into one code point, so a letter outside the basic plane is recognised
// too. At the start of the text it gives 0, which isLetterOrDigit counts as neither.
char32_t pointEndingAt(const QString &t, int i) {
    if (i <= 0)
        return 0;
    if (t.at(i - 1).isLowSurrogate() && i >= 2 && t.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(t.at(i - 2), t.at(i - 1));
    return t.at(i - 1).unicode();
}

// When one text merely extends the other, this is the length of the shorter one.
int commonPrefix(const QString &a, const QString &b) {
    const int n = int(std::min(a.size(), b.size()));
    int i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

bool breaksWord(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// An odd count before a word means a backtick is still open there, and callers then leave the word
// alone as code.
int backticksBefore(const QString &t, int end) { return int(QStringView(t).first(end).count(u'`')); }

} // namespace

// Table

EmojiData EmojiData::parse(const QString &text) {
    EmojiData out;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QList<QStringView> cols = line.split(u'\t');
        if (cols.size() < 7 || cols[0].isEmpty())
            continue;
        // A version that is no number keeps its row; "15.0" stays and "15.1" is dropped.
        bool ok = false;
        const double version = cols[2].toString().toDouble(&ok);
        if (ok && version > 15)
            continue;
        EmojiEntry e;
        e.emoji = cols[0].toString();
        e.group = cols[1].toInt();
        e.name = cols[3].toString();
        // Spaces separate the keywords, so an underscore stands for a space inside one:
        // "red_heart" becomes "red heart".
        for (QString k : spaced(cols[4].toString()))
            e.keywords << k.replace(QLatin1Char('_'), QLatin1Char(' '));
        e.tones = spaced(cols[5].toString());
        // Trimming removes a carriage return left on the last column when lines end in CR LF.
        e.shortcodes = spaced(cols[6].toString().trimmed());
        out.entries.append(std::move(e));
    }
    return out;
}

// Each word earns one score and the entry's total is their sum. For "red hea", an entry named "red
// heart" with the shortcode "heart" gets 50 for a name word that begins with "red" and 60 for a
// shortcode that begins with "hea", 110 in all.
QList<EmojiEntry> EmojiData::search(const QString &query) const {
    QString q = query.trimmed().toLower();
    if (q.startsWith(QLatin1Char(':')))
        q.remove(0, 1);
    if (q.endsWith(QLatin1Char(':')))
        q.chop(1);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = q.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    static const QRegularExpression nameBreaks(QStringLiteral("[ :\\-]"));
    std::vector<std::pair<int, int>> scored; // score, index
    for (int i = 0; i < entries.size(); ++i) {
        const EmojiEntry &e = entries[i];
        const QString name = e.name.toLower();
        const QStringList nameWords = name.split(nameBreaks, Qt::SkipEmptyParts);
        int total = 0;
        for (const QString &w : words) {
            int s = 0;
            const auto anyOf = [](const QStringList &list, auto test) { return std::any_of(list.begin(), list.end(), test); };
            // The tests run from strongest to weakest and the first that holds sets the score, so
            // their order must follow the scores.
            if (e.shortcodes.contains(w) || name == w)
                s = 100;
            else if (anyOf(e.shortcodes, [&](const QString &c) { return c.startsWith(w); }))
                s = 60;
            else if (anyOf(nameWords, [&](const QString &n) { return n.startsWith(w); }))
                s = 50;
            else if (anyOf(e.keywords, [&](const QString &k) { return k.toLower() == w; }))
                s = 45;
            else if (anyOf(e.keywords, [&](const QString &k) { return k.toLower().startsWith(w); }))
                s = 30;
            else if (name.contains(w))
                s = 15;
            // A word that matches nothing rules the entry out, however well the other words
            // scored.
            if (s == 0) {
                total = 0;
                break;
            }
            total += s;
        }
        if (total > 0)
            scored.push_back({total, i});
    }
    // Stable, so entries with equal totals stay in table order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<EmojiEntry> out;
    for (const auto &[s, i] : scored) {
        if (out.size() == 80)
            break;
        out.append(entries[i]);
    }
    return out;
}

// The index refers to this table instead of copying it, so the table must outlive every use of the
// index.
const EmojiShortcodes &EmojiData::shortcodes() const {
    if (!_shortcodes)
        _shortcodes = std::make_shared<EmojiShortcodes>(*this);
    return *_shortcodes;
}

// Loading

struct EmojiTableLoader::State {
    AssetReader reader;
    EmojiTable table;
    std::shared_ptr<stelvane::Pending<EmojiTable>> running;
};

EmojiTableLoader::AssetReader EmojiTableLoader::resourceReader() {
    return [](QString path) -> QCoro::Task<QByteArray> {
        QFile f(QStringLiteral(":/") + path);
        // Thrown inside the coroutine, so the caller meets the error at its co_await and not at
        // the call.
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the asset " + path.toStdString() + " is not in this copy of the app");
        co_return f.readAll();
    };
}

EmojiTableLoader::EmojiTableLoader(AssetReader reader) : _state(std::make_shared<State>()) {
    _state->reader = std::move(reader);
}

EmojiTableLoader::~EmojiTableLoader() = default;

EmojiTable EmojiTableLoader::loaded() const { return _state->table; }

QCoro::Task<EmojiTable> EmojiTableLoader::load() {
    // A share of its own keeps the state alive if the loader is destroyed while this load waits.
    std::shared_ptr<State> state = _state;
    if (state->table) {
        EmojiTable table = state->table;
        co_return table;
    }
    // A pending result here means that a read is under way and this call only has to wait for it.
    // A failed read leaves neither table nor pending result, so the next load tries again.
    if (!state->running) {
        state->running = std::make_shared<stelvane::Pending<EmojiTable>>();
        // Held separately because a reader that finishes without suspending clears the state's
        // pointer before the wait below begins.
        std::shared_ptr<stelvane::Pending<EmojiTable>> pending = state->running;
        // the read and parse, shared by every load while it runs
        auto body = [](std::shared_ptr<State> s, std::shared_ptr<stelvane::Pending<EmojiTable>> p) -> QCoro::Task<void> {
            try {
                auto reading = s->reader(QString::fromLatin1(EmojiData::path));
                const QByteArray bytes = co_await std::move(reading);
                auto table = std::make_shared<const EmojiData>(EmojiData::parse(QString::fromUtf8(bytes)));
                // The table is stored and the running mark cleared before completion, so a waiter
                // resumed by it already finds the finished state.
                s->table = table;
                s->running.reset();
                p->complete(table);
            } catch (...) {
                // Cleared before the failure is passed on, so a waiter that retries at once starts
                // a new read instead of joining the failed one.
                s->running.reset();
                p->fail(std::current_exception());
            }
        };
        // State and result go in as arguments because a coroutine keeps its parameters in its own
        // frame, while captures would end with the lambda. The task is not awaited; its outcome
        // arrives through the pending result.
        auto reading = body(state, pending);
        Q_UNUSED(reading);
        auto waiting = stelvane::outcome<EmojiTable>(pending);
        EmojiTable table = co_await std::move(waiting);
        co_return table;
    }
    auto waiting = stelvane::outcome<EmojiTable>(state->running);
    EmojiTable table = co_await std::move(waiting);
    co_return table;
}

// Shortcodes

EmojiShortcodes::EmojiShortcodes(const EmojiData &data) : _data(data) {
    for (int i = 0; i < data.entries.size(); ++i)
        for (const QString &c : data.entries[i].shortcodes) {
            const QString lower = c.toLower();
            // Inserting again would overwrite, so this check lets the earliest entry keep a
            // shortcode that several share.
            if (!_first.contains(lower))
                _first.insert(lower, i);
        }
}

std::optional<QString> EmojiShortcodes::emojiFor(const QString &shortcode) const {
    const auto it = _first.constFind(shortcode.toLower());
    if (it == _first.constEnd())
        return std::nullopt;
    return _data.entries[*it].emoji;
}

// Offers each entry at most once, under its best shortcode. For "smi", "smile" ranks 1 as a
// beginning and "big_smile" ranks 2 as a match inside, so an entry with both is shown as "smile".
QList<ShortcodeMatch> EmojiShortcodes::match(const QString &code, const QStringList &recent) const {
    if (code.isEmpty())
        return {};
    const QString c = code.toLower();
    struct Found {
        int rank;
        int recent;
        int length;
        int index;
        QString shortcode;
    };
    std::vector<Found> found;
    for (int i = 0; i < _data.entries.size(); ++i) {
        const EmojiEntry &e = _data.entries[i];
        int best = -1;
        QString kept;
        for (const QString &s0 : e.shortcodes) {
            const QString s = s0.toLower();
            const int rank = s == c ? 0 : s.startsWith(c) ? 1 : s.contains(c) ? 2 : -1;
            if (rank < 0)
                continue;
            // Among shortcodes of equal rank the shortest is kept, in its original case.
            if (best < 0 || rank < best || (rank == best && s0.size() < kept.size())) {
                best = rank;
                kept = s0;
            }
        }
        if (best < 0)
            continue;
        // An emoji missing from the recent list gets the list's size as its place, which puts it
        // behind all recent ones of the same rank.
        const qsizetype at = recent.indexOf(e.emoji);
        found.push_back({best, at < 0 ? int(recent.size()) : int(at), int(kept.size()), i, kept});
    }
    // Rank comes before recency, so an exact match stays ahead of a recently used emoji that
    // merely begins with the code.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.recent != b.recent)
            return a.recent < b.recent;
        if (a.length != b.length)
            return a.length < b.length;
        return a.index < b.index;
    });
    QList<ShortcodeMatch> out;
    for (const Found &f : found) {
        if (out.size() == 6)
            break;
        out.append({_data.entries[f.index], f.shortcode});
    }
    return out;
}

// From ":cat" to ":cat:" the caret is 5 and the common prefix 4, so the last colon is new. The
// code is "cat" with its opening colon at 0; if it is known, all five units give way to the emoji
// and the caret lands right after it.
std::optional<TextValue> EmojiShortcodes::expand(const TextValue &before, const TextValue &now) const {
    const qsizetype grew = now.text.size() - before.text.size();
    const int caret = now.end;
    // Growth of two units allows a last letter and the colon to arrive together, while a longer
    // paste is left as it is.
    if (!now.caret() || grew < 1 || grew > 2 || caret < 1 || caret > now.text.size() || now.text.at(caret - 1) != u':')
        return std::nullopt;
    const int changed = commonPrefix(before.text, now.text);
    // The closing colon must lie in the changed part; moving the caret behind an old one replaces
    // nothing.
    if (caret - 1 < changed)
        return std::nullopt;
    const auto query = ShortcodeQuery::at(now.text, caret - 1);
    // The opening colon must have been there before the edit.
    if (!query || query->colon >= changed)
        return std::nullopt;
    const auto emoji = emojiFor(query->code);
    if (!emoji)
        return std::nullopt;
    TextValue out;
    out.text = now.text.left(query->colon) + *emoji + now.text.mid(caret);
    out.start = out.end = int(query->colon + emoji->size());
    return out;
}

// Walks back over ASCII letters, digits and "_", "+", "-" to the colon, and needs at least two
// such characters after it.
std::optional<ShortcodeQuery> ShortcodeQuery::at(const QString &text, int end) {
    if (end < 0 || end > text.size())
        return std::nullopt;
    int i = end;
    while (i > 0) {
        const QChar c = text.at(i - 1);
        const bool codeChar = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'+' || c == u'-';
        if (!codeChar)
            break;
        --i;
    }
    if (end - i < 2 || i < 1 || text.at(i - 1) != u':')
        return std::nullopt;
    // A colon right after a letter or digit opens no code: in "10:30" the "0" before it rules "30"
    // out.
    if (isLetterOrDigit(pointEndingAt(text, i - 1)))
        return std::nullopt;
    return ShortcodeQuery{i - 1, text.mid(i, end - i)};
}

// Emoticons

std::optional<QString> Emoticons::emojiOf(const QString &emoticon) {
    // Built once, on the first call. Faces match by exact case, so ":S" has an emoji and ":s" has
    // none.
    static const QHash<QString, QString> table = [] {
        const struct {
            QStringList faces;
            const char16_t *emoji;
        } rows[] = {
            {{":)", ":-)", "(:"}, u"\U0001F642"},
            {{":D", ":-D"}, u"\U0001F603"},
            {{"xD", "XD"}, u"\U0001F606"},
            {{";)", ";-)"}, u"\U0001F609"},
            {{":P", ":p", ":-P", ":-p"}, u"\U0001F61B"},
            {{";P", ";p"}, u"\U0001F61C"},
            {{":O", ":o", ":-O", ":-o"}, u"\U0001F62E"},
            {{":(", ":-("}, u"\U0001F641"},
            {{":'("}, u"\U0001F622"},
            {{">:("}, u"\U0001F620"},
            {{":|", ":-|"}, u"\U0001F610"},
            {{":/", ":-/"}, u"\U0001F615"},
            {{":*", ":-*"}, u"\U0001F618"},
            {{"B-)"}, u"\U0001F60E"},
            {{":S"}, u"\U0001F616"},
            {{"<3"}, u"\u2764\uFE0F"},
            {{"</3"}, u"\U0001F494"},
            {{"o/"}, u"\U0001F44B"},
            {{"\\o/"}, u"\U0001F64C"},
        };
        QHash<QString, QString> t;
        for (const auto &r : rows)
            for (const QString &f : r.faces)
                t.insert(f, QString::fromUtf16(r.emoji));
        return t;
    }();
    const auto it = table.constFind(emoticon);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// When a space is typed after "hi :)", the caret is 6 and the word starts at 3. The two units of
// the face give way to the emoji, the space is kept, and the caret goes behind it: 3 + 2 + 1 = 6.
std::optional<TextValue> Emoticons::expand(const TextValue &before, const TextValue &now) {
    const int caret = now.end;
    if (!now.caret() || now.text.size() != before.text.size() + 1 || caret < 2 || caret > now.text.size())
        return std::nullopt;
    const QChar typed = now.text.at(caret - 1);
    // Taking the typed character out must give back the old text, so an edit that also changed
    // something else replaces nothing.
    if (!breaksWord(typed) || QString(now.text).remove(caret - 1, 1) != before.text)
        return std::nullopt;
    // The whole word has to be a face, so "ok:)" stays as typed.
    int start = caret - 1;
    while (start > 0 && !breaksWord(now.text.at(start - 1)))
        --start;
    const auto emoji = emojiOf(now.text.mid(start, caret - 1 - start));
    if (!emoji || backticksBefore(now.text, start) % 2 != 0)
        return std::nullopt;
    TextValue out;
    out.text = now.text.left(start) + *emoji + now.text.mid(caret - 1);
    out.start = out.end = int(start + emoji->size() + 1);
    return out;
}

// Looks only at the last word and keeps the blanks behind it, so "bye :) " still ends in its space
// after the change.
QString Emoticons::finished(const QString &text) {
    int end = int(text.size());
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    int start = end;
    while (start > 0 && !breaksWord(text.at(start - 1)))
        --start;
    // An empty or blank text has no last word and comes back unchanged.
    if (start == end)
        return text;
    const auto emoji = emojiOf(text.mid(start, end - start));
    if (!emoji || backticksBefore(text, start) % 2 != 0)
        return text;
    return text.left(start) + *emoji + text.mid(end);
}

// Sets

const QList<EmojiSet> &offeredEmojiSets() {
    static const QList<EmojiSet> sets = {
        {QStringLiteral("system"), QStringLiteral("This phone's"), std::nullopt,
         QStringLiteral("What Android draws: Samsung's on a Galaxy, Google's on a Pixel.")},
        {QStringLiteral("noto"), QStringLiteral("Noto"), QStringLiteral("Quorvel Emoji Noto"),
         QStringLiteral("Google's, as on a Pixel and in Google Messages.")},
        {QStringLiteral("twemoji"), QStringLiteral("Twemoji"), QStringLiteral("Quorvel Emoji Twemoji"),
         QStringLiteral("Flat and bright, from Twitter and Discord.")},
        {QStringLiteral("openmoji"), QStringLiteral("OpenMoji"), QStringLiteral("Quorvel Emoji OpenMoji"),
         QStringLiteral("Hand-drawn outlines with flat colour.")},
        {QStringLiteral("outline"), QStringLiteral("Outline"), QStringLiteral("Quorvel Emoji Outline"),
         QStringLiteral("One colour, in the text's own ink.")},
    };
    return sets;
}

EmojiSet emojiSet(const QString &id) {
    for (const EmojiSet &s : offeredEmojiSets())
        if (s.id == id)
            return s;
    // The fallback is the first row of the list, so "system" has to stay in front.
    return offeredEmojiSets().front();
}

std::optional<QString> emojiFamilyOf(const QString &id) { return emojiSet(id).family; }

void installEmojiFamilies() {
    const QStringList families = QFontDatabase::families();
    for (const EmojiSet &s : offeredEmojiSets()) {
        if (!s.family || families.contains(*s.family))
            continue;
        QFont::insertSubstitution(*s.family, QStringLiteral("Noto Color Emoji"));
    }
}

} // namespace quorvel
