/*
 * Turns chat messages, their quotes, mentions and polls, and people's activities into JSON with
 * short keys and back. The values come from peers, so a part that breaks its rules is dropped or
 * cut, and a message without its required fields gives none. HangoutMessage::fromJson() calls the
 * other readers in a fixed order, since which key holds the text depends on the extras accepted
 * before it. Messages are changed by copying. what() serves both fallback(), which goes into the
 * JSON, and summary(), which goes into quotes.
 */
#include "quorvel_messaging/spaces/hangout_message.h"

#include "quorvel_messaging/me/handles.h"
#include "stelvane_base/given.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

// Counts the UTF-16 units trimmed() takes off the front, the distance mention offsets must move
// when a text is trimmed.
int leadingBlanks(const QString &s) {
    int n = 0;
    while (n < s.size() && s[n].isSpace())
        ++n;
    return n;
}

std::optional<QString> textAt(const Json &map, const char *key) { return stelvane::jsonText(map, key); }

std::optional<qint64> integerAt(const Json &map, const char *key) {
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return stelvane::jsonInteger(*it);
}

const Json *findIn(const Json &map, const char *key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Control characters and line separators become spaces; trimmed and cut to
// 60 code points.
QString cleanActivityText(const QString &text) {
    QString s = text;
    for (QChar &c : s) {
        const ushort u = c.unicode();
        if (u <= 0x1F || u == 0x7F || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return MessageCard::_cut(s, 60);
}

} // namespace

// --- SpaceReply -------------------------------------------------------------

SpaceReply SpaceReply::of(const HangoutMessage &message) {
    // simplified() folds line breaks into single spaces, so the quote is one line, and summary()
    // gives a sticker without text something to quote. A line of 200 units becomes 139 plus the
    // ellipsis, exactly 140, which fromJson() leaves uncut.
    QString line = message.summary().simplified();
    if (line.size() > 140)
        line = line.left(139) + QStringLiteral("…");
    return {message.id, message.from, message.name, line};
}

Json SpaceReply::toJson() const {
    return Json{{"id", stelvane::toStd(id)}, {"f", stelvane::toStd(from)}, {"n", stelvane::toStd(name)},
                {"x", stelvane::toStd(text)}};
}

std::optional<SpaceReply> SpaceReply::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = textAt(value, "id");
    const auto x = textAt(value, "x");
    if (!id || id->isEmpty() || id->size() > 64 || !x)
        return std::nullopt;
    SpaceReply r;
    r.id = *id;
    r.text = x->trimmed();
    if (r.text.size() > 140)
        r.text = r.text.left(139) + QStringLiteral("…");
    r.from = textAt(value, "f").value_or(QString());
    r.name = names::bareName(textAt(value, "n").value_or(QString()));
    return r;
}

// --- Mention ----------------------------------------------------------------

std::vector<Mention> Mention::checked(std::vector<Mention> mentions, const QString &text) {
    static const QRegularExpression idPattern(QStringLiteral("^[0-9A-Za-z_.:-]{1,64}\\z"));
    // Order decides who wins an overlap: of (0,5) and (0,9) the shorter comes first and is kept;
    // the longer then starts before end = 5 and is dropped.
    std::stable_sort(mentions.begin(), mentions.end(), [](const Mention &a, const Mention &b) {
        return a.start != b.start ? a.start < b.start : a.length < b.length;
    });
    std::vector<Mention> out;
    int end = 0;
    for (const Mention &m : mentions) {
        if (int(out.size()) >= mostMentions)
            break;
        if (!out.empty() && m.start < end)
            continue;
        // Must stand before the slice below, whose front() and back() need a span inside the text.
        // The sum is taken in 64 bits because two large ints could overflow.
        if (m.start < 0 || m.length < 2 || m.length > 81 || qint64(m.start) + m.length > text.size())
            continue;
        if (!idPattern.match(m.id).hasMatch())
            continue;
        const QStringView span = QStringView(text).mid(m.start, m.length);
        if (span.front() != QLatin1Char('@'))
            continue;
        const qsizetype after = m.start + m.length;
        // A span may not end between the two halves of a surrogate pair, or the marked part would
        // hold half a character.
        if (after < text.size() && text[after].isLowSurrogate() && span.back().isHighSurrogate())
            continue;
        if (span.contains(QLatin1Char('\n')) || span.front().isSpace() || span.back().isSpace())
            continue;
        out.push_back(m);
        end = m.start + m.length;
    }
    return out;
}

// For "  @ann hi" the mention (2,4) moves by -2 to (0,4), which is "@ann" in the trimmed text. A
// span that began in the blanks gets a negative start and checked() drops it.
std::vector<Mention> Mention::trimmed(const std::vector<Mention> &mentions, const QString &text) {
    const int shift = leadingBlanks(text);
    std::vector<Mention> moved;
    moved.reserve(mentions.size());
    for (const Mention &m : mentions)
        moved.push_back(m.moved(-shift));
    return checked(std::move(moved), text.trimmed());
}

std::vector<Mention> Mention::listFromJson(const Json &value, const QString &text) {
    std::vector<Mention> out;
    if (!value.is_array())
        return out;
    int seen = 0;
    for (const Json &e : value) {
        // Bad entries count towards the 120 too, which bounds the work. Being above mostMentions,
        // the limit leaves room for some bad entries among the good.
        if (seen++ >= 120)
            break;
        if (!e.is_array() || e.size() != 3 || !e[2].is_string())
            continue;
        const auto start = stelvane::jsonInteger(e[0]);
        const auto length = stelvane::jsonInteger(e[1]);
        // Both numbers are bounded while still 64 bits wide; narrowing to int first could wrap a
        // huge value into a valid-looking one.
        if (!start || !length || *start < 0 || *start > text.size() || *length < 0 || *length > 81)
            continue;
        out.push_back({int(*start), int(*length), stelvane::toQString(e[2].get<std::string>())});
    }
    return checked(std::move(out), text);
}

Json Mention::toJson() const { return Json::array({start, length, stelvane::toStd(id)}); }

Json Mention::listToJson(const std::vector<Mention> &mentions) {
    Json list = Json::array();
    for (const Mention &m : mentions)
        list.push_back(m.toJson());
    return list;
}

// --- BlendTag ---------------------------------------------------------------

// --- PollSpec ---------------------------------------------------------------

std::optional<PollSpec> PollSpec::of(const QStringList &options, bool multi) {
    PollSpec p;
    p.multi = multi;
    for (const QString &o : options) {
        const QString t = o.trimmed();
        if (t.isEmpty())
            continue;
        p.options << t.left(80);
        if (p.options.size() == 10)
            break;
    }
    if (p.options.size() < 2)
        return std::nullopt;
    return p;
}

std::optional<PollSpec> PollSpec::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const Json *o = findIn(value, "o");
    if (!o || !o->is_array())
        return std::nullopt;
    PollSpec p;
    int seen = 0;
    for (const Json &e : *o) {
        // Stops after ten entries read, not ten kept as in of(): twelve entries whose first three
        // are blank give seven options here and nine there.
        if (seen++ >= 10)
            break;
        if (!e.is_string())
            continue;
        const QString t = stelvane::toQString(e.get<std::string>()).trimmed();
        if (!t.isEmpty())
            p.options << t.left(80);
    }
    if (p.options.size() < 2)
        return std::nullopt;
    // A missing key compares unequal to 1, so absent means single choice; toJson() relies on that
    // and writes m only for a multi poll.
    p.multi = integerAt(value, "m") == 1;
    return p;
}

Json PollSpec::toJson() const {
    Json list = Json::array();
    for (const QString &o : options)
        list.push_back(stelvane::toStd(o));
    Json j{{"o", std::move(list)}};
    if (multi)
        j["m"] = 1;
    return j;
}

// --- GameActivity -----------------------------------------------------------

Json GameActivity::toJson() const {
    Json j{{"n", stelvane::toStd(name)}, {"s", since}};
    // Without k the reader takes the activity for a game. An empty artist and a length of 0 are
    // left off and read back as those same defaults.
    if (music) {
        j["k"] = "m";
        if (!artist.isEmpty())
            j["a"] = stelvane::toStd(artist);
        if (length > 0)
            j["l"] = length;
    }
    return j;
}

std::optional<GameActivity> GameActivity::fromJson(const Json &value, qint64 now) {
    if (!value.is_object())
        return std::nullopt;
    const auto n = textAt(value, "n");
    if (!n)
        return std::nullopt;
    GameActivity g;
    g.name = cleanActivityText(*n);
    if (g.name.isEmpty())
        return std::nullopt;
    g.music = textAt(value, "k") == QStringLiteral("m");
    if (g.music) {
        const auto l = integerAt(value, "l");
        // The upper bound is three hours in ms. A length outside the range stays 0, unknown, and
        // at() then reports no position.
        if (l && *l > 0 && *l <= 10800000)
            g.length = *l;
        if (const auto a = textAt(value, "a"))
            g.artist = cleanActivityText(*a);
    }
    // A start in the future or more than 7 days (604800000 ms) back is replaced by now, so the
    // activity reads as just begun.
    constexpr qint64 weekMs = 7LL * 24 * 3600 * 1000;
    const auto s = integerAt(value, "s");
    // Compared without subtracting the peer's number, which may be anything.
    g.since = s && *s <= now && *s >= now - weekMs ? *s : now;
    return g;
}

// With since 1000 and length 5000, now 4000 gives 3000 and now 9000 gives 5000. Games and unknown
// lengths give 0.
qint64 GameActivity::at(qint64 now) const {
    if (!music || length <= 0 || since > now)
        return 0;
    return std::min(now - since, length);
}

QString GameActivity::words(qint64 now) const {
    if (music)
        return QStringLiteral("Listening to ") + name + (artist.isEmpty() ? QString() : QStringLiteral(" · ") + artist);
    // A start ahead of now counts as zero minutes. Minutes are rounded down: 7530000 ms is 125
    // minutes, shown as 2 h 5 min, and exactly 120 minutes show as 2 h.
    const qint64 minutes = std::max<qint64>(0, now - since) / 60000;
    const QString playing = QStringLiteral("Playing ") + name;
    if (minutes < 1)
        return playing;
    if (minutes < 60)
        return playing + QStringLiteral(" · %1 min").arg(minutes);
    QString out = playing + QStringLiteral(" · %1 h").arg(minutes / 60);
    if (minutes % 60 >= 1)
        out += QStringLiteral(" %1 min").arg(minutes % 60);
    return out;
}

// --- HangoutMessage ---------------------------------------------------------

const QString &HangoutMessage::stickerPattern() {
    static const QString pattern = QStringLiteral("^[a-z]{1,24}-[0-9a-z_]{1,24}\\z");
    return pattern;
}

QString HangoutMessage::newId() { return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(8)); }

Json HangoutMessage::toJson() const {
    Json j = Json::object();
    j["id"] = stelvane::toStd(id);
    // x is a plain rendering that includes what() when there are extras; w then carries the bare
    // text. The sender is not written: fromJson() gets it from its caller.
    j["x"] = stelvane::toStd(fallback());
    j["at"] = at;
    j["n"] = stelvane::toStd(name);
    if (extras())
        j["w"] = stelvane::toStd(text);
    if (!files.empty()) {
        Json list = Json::array();
        for (const SpaceFile &f : files) {
            Json fj = f.toJson();
            // u and at are left off because fromJson() fills them from the message's own name and
            // time.
            fj.erase("u");
            fj.erase("at");
            list.push_back(std::move(fj));
        }
        j["a"] = std::move(list);
    }
    if (sticker)
        j["st"] = stelvane::toStd(*sticker);
    if (voice && !files.empty())
        j["vo"] = 1;
    if (!mentions.empty())
        j["mn"] = Mention::listToJson(mentions);
    if (poll)
        j["pl"] = poll->toJson();
    if (note)
        j["pn"] = note->toJson();
    if (edited)
        j["ed"] = *edited;
    if (reply)
        j["rp"] = reply->toJson();
    if (thread)
        j["th"] = stelvane::toStd(*thread);
    if (blend)
        j["cb"] = blend->toJson();
    if (paid) {
        Json pr = Json::object();
        for (auto it = paid->begin(); it != paid->end(); ++it)
            if (!it.value().is_null())
                pr[it.key()] = it.value();
        j["pr"] = std::move(pr);
    }
    if (!cards.empty()) {
        Json list = Json::array();
        for (const MessageCard &c : cards)
            list.push_back(c.toJson());
        j["em"] = std::move(list);
    }
    return j;
}

std::optional<HangoutMessage> HangoutMessage::fromJson(const Json &value, const QString &from) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = textAt(value, "id");
    const auto x = textAt(value, "x");
    const auto at = integerAt(value, "at");
    if (!id || !x || !at)
        return std::nullopt;
    HangoutMessage m;
    m.id = *id;
    m.from = from;
    m.at = *at;
    m.name = names::bareName(textAt(value, "n").value_or(QString()));

    if (const Json *a = findIn(value, "a"); a && a->is_array()) {
        int seen = 0;
        for (const Json &e : *a) {
            if (seen++ >= mostFiles)
                break;
            if (!e.is_object())
                continue;
            Json entry = e;
            // Overwrites u in a copy of the entry, so the file takes the message's name whatever
            // the entry claims.
            entry["u"] = stelvane::toStd(m.name);
            if (auto f = SpaceFile::fromJson(entry, from, m.at))
                m.files.push_back(std::move(*f));
        }
    }
    static const QRegularExpression sticker(stickerPattern());
    // A message keeps one kind of extra: a valid sticker discards the files, files rule out a
    // poll, and each of these rules out cards. This is settled before the text is read, as
    // extras() picks its source.
    if (const auto st = textAt(value, "st"); st && sticker.match(*st).hasMatch()) {
        m.sticker = *st;
        m.files.clear();
    }
    if (!m.sticker && m.files.empty())
        if (const Json *pl = findIn(value, "pl"))
            m.poll = PollSpec::fromJson(*pl);
    if (!m.sticker && m.files.empty() && !m.poll)
        if (const Json *em = findIn(value, "em"))
            m.cards = MessageCard::listFromJson(*em);

    // With extras the words are in w. If the extras were refused, x is used, so a poll left with
    // one option still reads as its fallback: the poll label, then the question.
    const QString raw = m.extras() ? textAt(value, "w").value_or(QString()) : *x;
    m.text = raw.trimmed();
    // A poll is left out here because its text is the question: a sticker, files or cards may
    // stand without words, a poll may not.
    const bool otherExtras = m.sticker || !m.files.empty() || !m.cards.empty();
    if (m.text.isEmpty() && !otherExtras)
        return std::nullopt;
    const int limit = m.poll ? 300 : mostTextFor(m.sticker || !m.files.empty());
    if (m.text.size() > limit)
        m.text.truncate(limit);

    if (const Json *mn = findIn(value, "mn")) {
        // Offsets refer to the raw text, so they are checked there, moved by the trimmed blanks
        // and checked again on the final text. That drops spans lost to the cut: with 4000 units
        // left, (3998,5) would end at 4003.
        const int shift = leadingBlanks(raw);
        std::vector<Mention> moved;
        for (const Mention &mention : Mention::listFromJson(*mn, raw))
            moved.push_back(mention.moved(-shift));
        m.mentions = Mention::checked(std::move(moved), m.text);
    }
    m.voice = integerAt(value, "vo") == 1 && m.files.size() == 1 && !m.sticker;
    if (!m.extras())
        if (const Json *pn = findIn(value, "pn"))
            m.note = PluginChatNote::fromJson(*pn);
    m.edited = integerAt(value, "ed");
    if (const Json *rp = findIn(value, "rp"))
        m.reply = SpaceReply::fromJson(*rp);
    if (const auto th = textAt(value, "th"); th && !th->isEmpty() && th->size() <= 64 && *th != m.id)
        m.thread = *th;
    if (const Json *cb = findIn(value, "cb"))
        m.blend = BlendTag::fromJson(*cb);
    if (const Json *pr = findIn(value, "pr"); pr && pr->is_object() && pr->size() <= 4)
        m.paid = *pr; // object keys are texts already
    return m;
}

// An unset field keeps its value. That is why edited can be set this way but not taken back.
HangoutMessage HangoutMessage::copyWith(const Changes &changes) const {
    HangoutMessage m = *this;
    if (changes.edited)
        m.edited = changes.edited;
    stelvane::setIfGiven(m.files, changes.files);
    stelvane::setIfGiven(m.mentions, changes.mentions);
    stelvane::setIfGiven(m.text, changes.text);
    return m;
}

HangoutMessage HangoutMessage::withText(const QString &newText) const {
    Changes c;
    c.text = newText;
    return copyWith(c);
}

HangoutMessage HangoutMessage::withFiles(std::vector<SpaceFile> newFiles) const {
    Changes c;
    c.files = std::move(newFiles);
    return copyWith(c);
}

HangoutMessage HangoutMessage::edit(const QString &newText, std::vector<Mention> newMentions, qint64 stamp) const {
    Changes c;
    c.edited = stamp;
    c.mentions = std::move(newMentions);
    c.text = newText;
    return copyWith(c);
}

// Unlike in copyWith(), an empty note or reply counts as a value: it removes the one the message
// had.
HangoutMessage HangoutMessage::fit(const QString &shownName, std::optional<PluginChatNote> withNote,
                                   std::optional<SpaceReply> withReply) const {
    HangoutMessage m = *this;
    m.name = shownName;
    m.note = std::move(withNote);
    m.reply = std::move(withReply);
    return m;
}

HangoutMessage HangoutMessage::withPaid(const Json &receipt) const {
    HangoutMessage m = *this;
    m.paid = receipt;
    return m;
}

QString HangoutMessage::what() const {
    if (sticker)
        return QStringLiteral("Sticker");
    if (poll)
        return QStringLiteral("📊 Poll");
    if (voice)
        return QStringLiteral("🎤 Voice message");
    if (!files.empty()) {
        QStringList names;
        for (const SpaceFile &f : files)
            names << f.name;
        // Up to three names are listed in full. Five files read as the first two and 3 more, so
        // the number shown is at least 2.
        if (names.size() <= 3)
            return QStringLiteral("📎 ") + names.join(QStringLiteral(", "));
        return QStringLiteral("📎 ") + names.mid(0, 2).join(QStringLiteral(", ")) +
               QStringLiteral(" and %1 more").arg(names.size() - 2);
    }
    if (!cards.empty())
        return cards.front().title.isEmpty() ? cards.front().kind : cards.front().title;
    return {};
}

QString HangoutMessage::fallback() const {
    if (!extras())
        return text;
    if (!cards.empty())
        return MessageCard::fallback(text, cards);
    return text.isEmpty() ? what() : what() + QLatin1Char('\n') + text;
}

QString HangoutMessage::summary() const {
    if (extras())
        return text.isEmpty() ? what() : what() + QStringLiteral(" · ") + text;
    if (const auto line = PluginChatNote::recordingLine(text))
        return line->second;
    return text;
}

// Each part gets its own line, so the end of one and the start of the next do not run together
// into a word. A new field with words has to be added here for automod to judge it.
QString automodTextOf(const HangoutMessage &m) {
    QStringList parts;
    auto add = [&](const QString &s) {
        if (!s.isEmpty())
            parts << s;
    };
    add(m.text);
    if (m.poll)
        for (const QString &o : m.poll->options)
            add(o);
    for (const SpaceFile &f : m.files)
        add(f.name);
    for (const MessageCard &c : m.cards) {
        add(c.title.isEmpty() ? c.kind : c.title);
        add(c.description);
        add(c.footer);
        for (const MessageCard::Field &f : c.fields)
            add(f.name.isEmpty() ? f.value : f.name + QLatin1Char(' ') + f.value);
        for (const MessageCard::Action &a : c.actions)
            add(a.label);
    }
    return parts.join(QLatin1Char('\n'));
}

// --- OutgoingMessage --------------------------------------------------------

bool OutgoingMessage::failed() const {
    if (error)
        return true;
    return std::any_of(files.begin(), files.end(), [](const auto &f) { return f->error.has_value(); });
}

// Also true when nothing failed, so it says something only once failed() is true. An error on the
// message itself rules out a retry; otherwise each failed file has to allow one.
bool OutgoingMessage::retryable() const {
    if (error)
        return false;
    return std::all_of(files.begin(), files.end(), [](const auto &f) { return !f->error || f->retryable; });
}

double OutgoingMessage::progress() const {
    qint64 total = 0;
    for (const auto &f : files)
        total += f->size;
    // Guards the division below. With no files, all_of over nothing is true and the result is 1;
    // files of size 0 give 1 once all are stored.
    if (total <= 0)
        return std::all_of(files.begin(), files.end(), [](const auto &f) { return f->stored.has_value(); }) ? 1.0 : 0.0;
    double done = 0;
    // Files weigh by size, and a stored one counts in full whatever its progress says: size 100
    // stored and size 300 at one half give 250 of 400, or 0.625.
    for (const auto &f : files)
        done += (f->stored ? 1.0 : f->progress) * double(f->size);
    return done / double(total);
}

} // namespace quorvel
