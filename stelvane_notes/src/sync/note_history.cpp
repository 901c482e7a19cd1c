/*
 * Keeps a note's versions, linked to their parents, with one of them as the head, and folds in
 * versions that arrive as messages. Local edits enter through start and save, arriving ones
 * through take; a version that is accepted is stored by put, may become the head, and is followed
 * by a trim. Versions sit in one vector with an index from id to position, so the two must change
 * together, and a pointer from find holds only until the next put or trim. A version with parents
 * travels as line changes and is rebuilt from its first parent's text.
 */
#include "stelvane_notes/src/sync/note_history.h"

#include "stelvane_base/json.h"

#include <QCryptographicHash>

#include <algorithm>

namespace stelvane::notes {

namespace {

// Trimming starts above kTrimAbove versions. kMaxVersions limits how many stay at all, kMaxTexts
// how many besides the head keep their text.
constexpr int kTrimAbove = 24;
constexpr size_t kMaxVersions = 600;
constexpr int kMaxTexts = 24;

// A JSON integer written without fraction or exponent.
bool isWholeNumber(const Json &j) { return j.is_number_integer(); }

} // namespace

// Answers none when a field is missing or of the wrong type, except that t may be absent or null.
// Stored histories and arriving messages are both read through here.
std::optional<NoteVersion> NoteVersion::fromJson(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    auto i = json.find("i"), p = json.find("p"), g = json.find("g"), at = json.find("at"), t = json.find("t");
    if (i == json.end() || !i->is_string() || p == json.end() || !p->is_array() || g == json.end()
        || !isWholeNumber(*g) || at == json.end() || !isWholeNumber(*at))
        return std::nullopt;
    NoteVersion v;
    v.i = toQString(i->get<std::string>());
    for (const Json &parent : *p) {
        if (!parent.is_string())
            return std::nullopt;
        v.p << toQString(parent.get<std::string>());
    }
    // A version naming itself as a parent is refused; longer loops are left to the seen set in
    // lineage.
    if (v.p.contains(v.i))
        return std::nullopt;
    // Too large a g is held at INT64_MAX and a negative one refused, whereas an at beyond the
    // range is refused.
    if (g->is_number_unsigned())
        v.g = qint64(std::min<std::uint64_t>(g->get<std::uint64_t>(), std::uint64_t(INT64_MAX)));
    else if ((v.g = g->get<qint64>()) < 0)
        return std::nullopt;
    if (at->is_number_unsigned() && at->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    v.at = at->get<qint64>();
    if (t != json.end() && !t->is_null()) {
        if (!t->is_string())
            return std::nullopt;
        v.t = toQString(t->get<std::string>());
    }
    return v;
}

Json NoteVersion::toJson() const {
    Json parents = Json::array();
    for (const QString &id : p)
        parents.push_back(toStd(id));
    Json out = {{"i", toStd(i)}, {"p", parents}, {"g", g}, {"at", at}};
    // A version whose text was trimmed is written without t and loads again in that state.
    if (t)
        out["t"] = toStd(*t);
    return out;
}

// Writes the form take reads. A version without parents carries its full text, since there is
// nothing its changes could be applied to.
Json NoteVersionMessage::toJson() const {
    Json parents = Json::array();
    for (const QString &id : version.p)
        parents.push_back(toStd(id));
    Json out = {{"k", "v"}, {"i", toStd(version.i)}, {"p", parents}, {"g", version.g}, {"at", version.at},
                {"d", line_merge::changesToJson(changes)}};
    if (version.p.isEmpty())
        out["t"] = toStd(version.t.value_or(QString()));
    return out;
}

NoteHistory NoteHistory::fromJson(const Json &json) {
    NoteHistory h;
    if (!json.is_object())
        return h;
    auto versions = json.find("versions");
    if (versions != json.end() && versions->is_array()) {
        for (const Json &entry : *versions) {
            std::optional<NoteVersion> v = NoteVersion::fromJson(entry);
            if (!v)
                continue;
            // A repeated id overwrites the earlier entry in place, so ids stay unique and the
            // index stays right.
            if (auto at = h._index.find(v->i); at != h._index.end()) {
                h._versions[*at] = *v;
            } else {
                h._index.insert(v->i, h._versions.size());
                h._versions.push_back(*v);
            }
        }
    }
    auto head = json.find("head");
    if (head != json.end() && head->is_string()) {
        const QString id = toQString(head->get<std::string>());
        const NoteVersion *v = h.find(id);
        // A head that is unknown or has no text is dropped, which leaves the history without a
        // head.
        if (v && v->t)
            h._headId = id;
    }
    return h;
}

Json NoteHistory::toJson() const {
    Json versions = Json::array();
    for (const NoteVersion &v : _versions)
        versions.push_back(v.toJson());
    return Json{{"head", _headId ? Json(toStd(*_headId)) : Json(nullptr)}, {"versions", versions}};
}

const NoteVersion *NoteHistory::find(const QString &id) const {
    auto at = _index.find(id);
    return at == _index.end() ? nullptr : &_versions[*at];
}

const NoteVersion *NoteHistory::head() const { return _headId ? find(*_headId) : nullptr; }

QString NoteHistory::text() const {
    const NoteVersion *h = head();
    return h && h->t ? *h->t : QString();
}

// An id counts as free while no version with a text holds it, because put fills in one without.
// When x is taken, x-2 is tried, then x-3.
QString NoteHistory::freshId(const QString &id) const {
    const NoteVersion *held = find(id);
    if (!held || !held->t)
        return id;
    for (int n = 2;; ++n) {
        const QString candidate = id + QLatin1Char('-') + QString::number(n);
        const NoteVersion *v = find(candidate);
        if (!v || !v->t)
            return candidate;
    }
}

// A version that has its text is final. One without is replaced whole, which is how a trimmed
// version gets its text back.
void NoteHistory::put(const NoteVersion &version) {
    if (auto at = _index.find(version.i); at != _index.end()) {
        if (!_versions[*at].t)
            _versions[*at] = version;
        return;
    }
    _index.insert(version.i, _versions.size());
    _versions.push_back(version);
}

// Gives a history without a head its first version, with g and at both 0. Where the id is free in
// two histories, the same id and text make the same version in both, and take then answers held.
std::optional<NoteVersionMessage> NoteHistory::start(const QString &text, const QString &id) {
    if (_headId || text.isEmpty())
        return std::nullopt;
    NoteVersion v{freshId(id), {}, 0, 0, text};
    put(v);
    _headId = v.i;
    trim();
    return NoteVersionMessage{v, {}};
}

std::optional<NoteVersionMessage> NoteHistory::save(const QString &text, qint64 at, const QString &id) {
    const NoteVersion *old = head();
    if (old && old->t == text)
        return std::nullopt;
    // Emptying a note that has a head is a real change; an empty note without one needs no
    // version.
    if (!old && text.isEmpty())
        return std::nullopt;
    NoteVersion v{freshId(id), {}, 0, at, text};
    std::vector<line_merge::LineChange> changes;
    // What is needed from old is read here, before put can move the vector it points into.
    if (old) {
        v.p = QStringList{old->i};
        v.g = old->g + 1;
        changes = line_merge::lineChanges(old->t.value_or(QString()), text);
    }
    put(v);
    _headId = v.i;
    trim();
    return NoteVersionMessage{v, std::move(changes)};
}

void NoteHistory::trim() {
    if (_versions.size() <= size_t(kTrimAbove))
        return;
    std::vector<size_t> order(_versions.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Highest g first, with ids breaking ties. Ids are unique, so the order does not depend on how
    // the versions arrived.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const NoteVersion &va = _versions[a], &vb = _versions[b];
        if (va.g != vb.g)
            return va.g > vb.g;
        return va.i > vb.i;
    });
    std::vector<bool> removed(_versions.size(), false);
    int texts = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        NoteVersion &v = _versions[order[k]];
        // The head is exempt from both limits and not counted among the texts. Of 30 versions that
        // all have a text, the head and the 24 highest others keep theirs; the other 5 lose it but
        // stay on record for lineage.
        const bool isHead = _headId && v.i == *_headId;
        if (k >= kMaxVersions && !isHead) {
            removed[order[k]] = true;
        } else if (v.t && !isHead && ++texts > kMaxTexts) {
            v.t.reset();
        }
    }
    std::vector<NoteVersion> kept;
    _index.clear();
    for (size_t k = 0; k < _versions.size(); ++k) {
        if (removed[k])
            continue;
        // Indexed before the move takes the id away. Removals shift positions, so the whole index
        // is rebuilt.
        _index.insert(_versions[k].i, kept.size());
        kept.push_back(std::move(_versions[k]));
    }
    _versions = std::move(kept);
}

// Collects id itself and everything reached through p, including ids that are not held, where the
// walk ends. The seen set passes shared ancestors and loops only once.
QSet<QString> NoteHistory::lineage(const QString &id) const {
    QSet<QString> seen;
    QStringList next{id};
    while (!next.isEmpty()) {
        const QString at = next.takeLast();
        if (seen.contains(at))
            continue;
        seen.insert(at);
        if (const NoteVersion *v = find(at))
            next << v->p;
    }
    return seen;
}

NoteTaken NoteHistory::take(const Json &message) {
    using Kind = NoteTaken::Kind;
    if (!message.is_object() || message.value("k", Json()) != Json("v"))
        return {};
    std::optional<NoteVersion> v = NoteVersion::fromJson(message);
    if (!v)
        return {};
    if (const NoteVersion *held = find(v->i); held && held->t)
        return {Kind::held, std::nullopt};
    if (v->p.isEmpty()) {
        if (!v->t)
            return {};
    } else {
        const auto changes = line_merge::changesFromJson(message.value("d", Json::array()));
        if (!changes)
            return {};
        const NoteVersion *parent = find(v->p.first());
        // Changes can be applied only to the parent's full text. Nothing is stored here, so the
        // message has to be taken again once the parent is there.
        if (!parent || !parent->t)
            return {Kind::waiting, std::nullopt};
        const auto lines = line_merge::applyChanges(line_merge::linesOf(*parent->t), *changes);
        if (!lines)
            return {};
        v->t = lines->join(QLatin1Char('\n'));
    }
    // Stored before lineages are compared, because lineage reads the parents through find.
    put(*v);
    NoteTaken out{Kind::older, std::nullopt};
    // With head B and an arriving C both made from A, neither lineage holds the other's id, so
    // they merge. Had C come from B the head would advance; had B come from C it would stay.
    if (!_headId || lineage(v->i).contains(*_headId)) {
        _headId = v->i;
        out.kind = Kind::advanced;
    } else if (!lineage(*_headId).contains(v->i)) {
        out = mergeWith(*v);
    }
    trim();
    return out;
}

// theirs must not lie inside _versions: first and second are references still used after put,
// which may move the vector. ours is a copy for the same reason.
NoteTaken NoteHistory::mergeWith(const NoteVersion &theirs) {
    const NoteVersion ours = *head();
    // Both sides in one order, so two devices merging them agree.
    const bool oursFirst = ours.i < theirs.i;
    const NoteVersion &first = oursFirst ? ours : theirs, &second = oursFirst ? theirs : ours;
    // The base: the latest version both descend from that still has a text.
    const QSet<QString> fromFirst = lineage(first.i);
    const NoteVersion *base = nullptr;
    for (const QString &id : lineage(second.i)) {
        const NoteVersion *v = fromFirst.contains(id) ? find(id) : nullptr;
        // A QSet has no fixed order, so equal g is settled by id to pick the same base each time.
        // Without a base that has a text, the merge runs over an empty one.
        if (v && v->t && (!base || v->g > base->g || (v->g == base->g && v->i > base->i)))
            base = v;
    }
    const QString text = line_merge::mergeTexts(base ? *base->t : QString(), first.t.value_or(QString()),
                                                second.t.value_or(QString()));
    // The id, g and at derive from the two versions and the text alone, with no clock or random
    // part, so histories that reach the same merge give it the same id.
    const QByteArray seed = (first.i + QLatin1Char('\n') + second.i + QLatin1Char('\n') + text).toUtf8();
    NoteVersion merged{QStringLiteral("m") +
                           QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(24)),
                       {first.i, second.i}, std::max(first.g, second.g) + 1, std::max(first.at, second.at), text};
    if (const NoteVersion *held = find(merged.i); held && held->t) {
        _headId = merged.i; // this merge came from the other device already
        return {NoteTaken::Kind::merged, std::nullopt};
    }
    put(merged);
    _headId = merged.i;
    // Measured against first because it is the merged version's first parent, whose text take
    // applies the changes to.
    return {NoteTaken::Kind::merged,
            NoteVersionMessage{merged, line_merge::lineChanges(first.t.value_or(QString()), text)}};
}

} // namespace stelvane::notes
