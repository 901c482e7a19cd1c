/*
 * Keeps what a sync last agreed for each path, in a vector that holds the order and a hash that
 * maps each path to its place there. Saving writes one sealed entry a line and seals the whole
 * text again; loading streams that text through a SAX reader that puts entries straight into the
 * state. When the outer seal is damaged or the reader refuses the text, the entries are picked out
 * again line by line, each judged by its own seal. The vector and the index must change together,
 * so a change that shifts or replaces entries ends in a reindex. The report at the end counts
 * skips by reason and words the outcome of a pass.
 */
#include "quorvel_messaging/files/sync_state.h"

#include "stelvane_base/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvel {

namespace {

// A missing key gives -1, the same "not known" that a fresh SyncEntry holds, while a key with a
// value of another type throws. Fractions are cut toward zero: 12.9 gives 12.
qint64 syncNumber(const stelvane::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end())
        return -1;
    if (!it->is_number())
        throw std::runtime_error("not a number");
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = it->get<double>();
    // The bound lies just under 2^63 (about 9.22e18), so the cast below stays in range; converting
    // a double outside it would be undefined behaviour.
    if (!std::isfinite(d) || std::fabs(d) > 9e18)
        throw std::runtime_error("not a number");
    return qint64(std::trunc(d));
}

// A missing key reads as an empty text, so an entry without "id" comes back as not synced; a value
// of another type throws.
QString syncText(const stelvane::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end())
        return {};
    if (!it->is_string())
        throw std::runtime_error("not a text");
    return stelvane::toQString(it->get_ref<const std::string &>());
}

} // namespace

SyncEntry SyncEntry::fromJson(const stelvane::Json &value) {
    SyncEntry e;
    e.z = syncNumber(value, "z");
    e.m = syncNumber(value, "m");
    e.a = syncNumber(value, "a");
    e.id = syncText(value, "id");
    e.h = syncText(value, "h");
    // Tested first so that an absent "k" stays none, apart from a "k" that is present but empty.
    if (value.contains("k"))
        e.k = syncText(value, "k");
    return e;
}

stelvane::Json SyncEntry::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["z"] = z;
    j["m"] = m;
    j["id"] = stelvane::toStd(id);
    j["h"] = stelvane::toStd(h);
    if (k)
        j["k"] = stelvane::toStd(*k);
    // A negative time means none was recorded. Leaving it out loses nothing, as reading a missing
    // "a" gives -1 again.
    if (a >= 0)
        j["a"] = a;
    return j;
}

// The entry keeps no id, so synced() is false for it; the time is its one set field, and z and m
// stay at -1.
SyncEntry SyncEntry::tombstone(qint64 at) {
    SyncEntry e;
    e.a = at;
    return e;
}

namespace {

// Reads the state file in one sweep, keeping the order of its paths (a
// built object would look each key up again for every one).
class StateReader : public nlohmann::json_sax<stelvane::Json> {
public:
    explicit StateReader(SyncState &out) : _out(out) {}
    // Well-formed JSON is not enough: the top level must have held a "files" object and each level
    // must be closed again. A bare {} parses but is refused here.
    bool ok() const { return !_bad && _sawFiles && _depth == 0; }

    bool null() override { return _scalar(Kind::Other, 0, 0, nullptr); }
    bool boolean(bool) override { return _scalar(Kind::Other, 0, 0, nullptr); }
    bool number_integer(number_integer_t v) override { return _scalar(Kind::Number, qint64(v), 0, nullptr); }
    bool number_unsigned(number_unsigned_t v) override {
        // A number too large for qint64 is passed on as a float beyond the 9e18 bound. In z, m or
        // a it then fails the read, while in a field nobody reads it does no harm.
        if (v > number_unsigned_t(std::numeric_limits<qint64>::max()))
            return _scalar(Kind::Float, 0, 9.9e18, nullptr);
        return _scalar(Kind::Number, qint64(v), 0, nullptr);
    }
    bool number_float(number_float_t v, const string_t &) override { return _scalar(Kind::Float, 0, v, nullptr); }
    bool string(string_t &v) override { return _scalar(Kind::Text, 0, 0, &v); }
    bool binary(binary_t &) override { return _scalar(Kind::Other, 0, 0, nullptr); }
    bool start_object(std::size_t) override { return _open(true); }
    bool end_object() override { return _close(true); }
    bool start_array(std::size_t) override { return _open(false); }
    bool end_array() override { return _close(false); }
    bool key(string_t &k) override {
        // Keys inside a value that is passed over must not replace the path or field being tracked
        // outside it.
        if (_skip > 0)
            return true;
        if (_depth == 1)
            _topKey = k;
        else if (_depth == 2)
            _path = stelvane::toQString(k);
        else if (_depth == 3)
            _field = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        _bad = true;
        return false;
    }

private:
    enum class Kind { Number, Float, Text, Other };

    bool _fail() {
        _bad = true;
        return false;
    }
    // Three counters run here: _nest counts each open container and caps the nesting at 64, _depth
    // follows the levels that matter, and _skip counts the containers open inside a value that is
    // passed over. For "x":[[1]] at the top, _skip goes 1, 2, 1, 0 while _depth stays 1.
    bool _open(bool object) {
        if (++_nest > 64)
            return _fail();
        if (_skip > 0) {
            ++_skip;
            return true;
        }
        if (_depth == 0) {
            if (!object)
                return _fail();
            _depth = 1;
        } else if (_depth == 1) {
            if (_topKey != "files") {
                _skip = 1;
            } else if (!object) {
                return _fail();
            } else {
                _sawFiles = true;
                _depth = 2;
            }
        } else if (_depth == 2) {
            if (object) {
                _entry = SyncEntry{};
                _depth = 3;
            } else {
                _skip = 1; // not an entry: passed over
            }
        } else {
            // A known field must be a plain value, so an object or array there refuses the whole
            // file. An unknown field is passed over, which lets entries carry extra ones.
            if (_field == "z" || _field == "m" || _field == "a" || _field == "id" || _field == "h" || _field == "k")
                return _fail();
            _skip = 1;
        }
        return true;
    }
    bool _close(bool) {
        --_nest;
        if (_skip > 0) {
            --_skip;
            return true;
        }
        // An entry is stored as its object closes, even if later text fails, so load() has to
        // clear the state after a refusal. If a path comes twice, the later entry wins but keeps
        // the first one's place.
        if (_depth == 3)
            _out.put(_path, _entry);
        --_depth;
        return true;
    }
    bool _scalar(Kind kind, qint64 whole, double real, const string_t *text) {
        if (_skip > 0)
            return true;
        // Neither the document nor "files" may be a plain value. Other plain values at the top,
        // such as "v" and "root", and those standing where an entry should be, are ignored by the
        // next test.
        if (_depth == 0 || (_depth == 1 && _topKey == "files"))
            return _fail();
        if (_depth != 3)
            return true;
        if (_field == "z" || _field == "m" || _field == "a") {
            qint64 v = whole;
            if (kind == Kind::Float) {
                if (!std::isfinite(real) || std::fabs(real) > 9e18)
                    return _fail();
                v = qint64(std::trunc(real));
            } else if (kind != Kind::Number) {
                return _fail();
            }
            (_field == "z" ? _entry.z : _field == "m" ? _entry.m : _entry.a) = v;
        } else if (_field == "id" || _field == "h" || _field == "k") {
            if (kind != Kind::Text)
                return _fail();
            const QString t = stelvane::toQString(*text);
            if (_field == "id")
                _entry.id = t;
            else if (_field == "h")
                _entry.h = t;
            else
                _entry.k = t;
        }
        return true;
    }

    SyncState &_out;
    int _depth = 0; // 1 top, 2 files, 3 an entry
    int _nest = 0;
    int _skip = 0;
    bool _bad = false;
    bool _sawFiles = false;
    std::string _topKey;
    std::string _field;
    QString _path;
    SyncEntry _entry;
};

} // namespace

namespace {

// The entries of a damaged state whose lines are whole: each entry is
// written on a line of its own, with its own check.
std::vector<std::pair<QString, SyncEntry>> wholeEntries(const QByteArray &bytes, int *lines) {
    std::vector<std::pair<QString, SyncEntry>> kept;
    QSet<QString> seen;
    *lines = 0;
    for (QByteArray line : bytes.split('\n')) {
        // Entries but the last end in a comma, which would break both the brace test below and the
        // parse of the single line.
        if (line.endsWith(','))
            line.chop(1);
        if (!line.startsWith('"') || !line.endsWith('}'))
            continue;
        // Counted before the checks, so the caller can tell how many lines looked like entries
        // against how many were kept.
        ++*lines;
        const auto one = stelvane::parseJson(QByteArray("{") + line + '}');
        if (!one || !one->is_object() || one->size() != 1 || !one->begin()->is_object())
            continue;
        // The seal covers the value's bytes alone, so the key is written out again, as save()
        // does, to find where the value starts. With the key "a/b" in its quotes the value begins
        // at byte 6, after five bytes of key and the colon.
        const QByteArray key = stelvane::dumpJson(stelvane::Json(one->begin().key()));
        if (!line.startsWith(key + ':') ||
            stelvane::durable::sealOf(line.sliced(key.size() + 1)) != stelvane::durable::Seal::Whole)
            continue;
        const QString path = stelvane::toQString(one->begin().key());
        // The first good line for a path wins. A second one would leave two entries in the vector
        // with the index pointing at just one of them. A path counts as seen once its entry has
        // been read, so a bad line doesn't block a later good one.
        if (seen.contains(path))
            continue;
        try {
            kept.emplace_back(path, SyncEntry::fromJson(one->begin().value()));
            seen.insert(path);
        } catch (const std::exception &) {
            continue; // a field of the wrong type under a matching check: not ours
        }
    }
    return kept;
}

} // namespace

void SyncState::load() {
    _entries.clear();
    _index.clear();
    // No file means nothing has been agreed yet: the state stays empty and nothing is set aside.
    if (!QFileInfo::exists(_file))
        return;
    const std::optional<QByteArray> read = stelvane::durable::readAll(_file);
    if (!read) {
        stelvane::durable::setAside(_file, QStringLiteral("it cannot be read"), QStringLiteral("nothing of it"));
        return;
    }
    const QByteArray &bytes = *read;
    // Text that isn't marked damaged must still pass the reader, so both checks lead to the
    // recovery below.
    if (stelvane::durable::sealOf(bytes) != stelvane::durable::Seal::Damaged) {
        StateReader reader(*this);
        const bool parsed = stelvane::Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
        if (parsed && reader.ok())
            return;
        // The reader may have put some entries before it failed; they go, so that the recovered
        // ones don't mix with them.
        _entries.clear();
        _index.clear();
    }
    // Damaged: what is whole is kept, the file as it was goes aside, and
    // the next save replaces it.
    int lines = 0;
    _entries = wholeEntries(bytes, &lines);
    // The entries were assigned whole, past put(), so the index knows none of them yet.
    _reindex();
    stelvane::durable::setAside(_file, QStringLiteral("its check fails or it does not read"),
                                QStringLiteral("%1 of %2 entries").arg(_entries.size()).arg(lines),
                                stelvane::durable::Aside::Copy);
}

bool SyncState::save(const QString &root) const {
    if (!stelvane::durable::ensureDir(QFileInfo(_file).absolutePath()))
        return false;
    // Written piece by piece: each entry is small, the whole can be large.
    QByteArray bytes;
    // A rough guess of 160 bytes an entry that saves regrowing; longer entries still fit, as the
    // array grows when needed.
    bytes.reserve(qsizetype(_entries.size()) * 160 + 64);
    bytes += "{\"v\":1,\"root\":";
    bytes += stelvane::dumpJson(stelvane::Json(stelvane::toStd(root)));
    bytes += ",\"files\":{";
    // One entry a line, each with its check, and the whole with its own:
    // a damaged file still gives back its whole entries.
    bool first = true;
    for (const auto &[path, entry] : _entries) {
        // The comma ends the line before and the newline starts the next, so each entry stands
        // alone on its line. wholeEntries() depends on this shape.
        bytes += first ? "\n" : ",\n";
        first = false;
        bytes += stelvane::dumpJson(stelvane::Json(stelvane::toStd(path)));
        bytes += ':';
        bytes += stelvane::durable::sealed(stelvane::dumpJson(entry.toJson()));
    }
    bytes += first ? "}}" : "\n}}";
    // Synced before and after the rename; a failed write leaves the old state whole.
    return stelvane::durable::writeAtomic(_file, stelvane::durable::sealed(bytes));
}

// The pointer leads into the vector, so it holds until an entry is added or removed or the state
// is loaded again.
SyncEntry *SyncState::find(const QString &path) {
    auto it = _index.constFind(path);
    return it == _index.cend() ? nullptr : &_entries[size_t(*it)].second;
}

const SyncEntry *SyncState::find(const QString &path) const {
    auto it = _index.constFind(path);
    return it == _index.cend() ? nullptr : &_entries[size_t(*it)].second;
}

void SyncState::put(const QString &path, const SyncEntry &entry) {
    if (SyncEntry *e = find(path)) {
        *e = entry;
        return;
    }
    // The size before the append is the index of the new entry, so this must come before the line
    // that adds it.
    _index.insert(path, qsizetype(_entries.size()));
    _entries.emplace_back(path, entry);
}

void SyncState::remove(const QString &path) {
    if (!_index.contains(path))
        return;
    _entries.erase(_entries.begin() + _index.value(path));
    // Entries behind the removed one move up: taking b out of a, b, c moves c from 2 to 1. Each
    // removal therefore costs a walk over the whole list.
    _reindex();
}

// A copy of the paths, so a caller may add or remove entries while walking it.
QStringList SyncState::paths() const {
    QStringList out;
    out.reserve(qsizetype(_entries.size()));
    for (const auto &[path, entry] : _entries)
        out << path;
    return out;
}

void SyncState::_reindex() {
    _index.clear();
    for (size_t i = 0; i < _entries.size(); ++i)
        _index.insert(_entries[i].first, qsizetype(i));
}

// Returns how often this reason has come up, this time included; a new reason gives 1. Reasons
// keep the order in which they first came.
int SyncReport::skip(const QString &reason) {
    for (auto &[r, n] : skips)
        if (r == reason)
            return ++n;
    skips.emplace_back(reason, 1);
    return 1;
}

int SyncReport::skipped(const QString &reason) const {
    for (const auto &[r, n] : skips)
        if (r == reason)
            return n;
    return 0;
}

// One outcome is told, the weightiest first: a stop hides waiting removals, and those hide the
// skips. Two files "too big" and one "that didn't go up" read as "In step, but for 3 left out (2
// too big, 1 that didn't go up)."
QString SyncReport::line() const {
    if (stop)
        return QStringLiteral("Stopped: ") + *stop;
    const qsizetype gone = goneHere.size() + goneThere.size();
    if (gone > 0)
        return QStringLiteral("Waiting for you: %1 %2 gone.")
            .arg(gone)
            .arg(gone == 1 ? QStringLiteral("file is") : QStringLiteral("files are"));
    const QString tail = more ? QStringLiteral(" More next time.") : QString();
    if (skips.empty())
        return QStringLiteral("In step.") + tail;
    QStringList parts;
    int sum = 0;
    for (const auto &[reason, n] : skips) {
        parts << QStringLiteral("%1 %2").arg(n).arg(reason);
        sum += n;
    }
    return QStringLiteral("In step, but for %1 left out (%2).").arg(sum).arg(parts.join(QStringLiteral(", "))) + tail;
}

} // namespace quorvel
