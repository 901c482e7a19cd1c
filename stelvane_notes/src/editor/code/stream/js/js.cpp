/*
 * Carries the values of a JavaScript interpreter at run time: their memory, property access,
 * conversions and operators. A computed access first tries a direct array or text index, then
 * turns the key into text and asks the object, which falls back on shared tables of native
 * functions. The operators rest on toNum and toStr, so a change in either shows in comparison,
 * addition and keys alike. Script errors leave as thrown JsThrow values. Reference counts free
 * ordinary objects, while cycles wait until a collection is called for. The list of nodes, the
 * free queue, the join stack and the limits are plain globals without locks, so they must stay on
 * one thread.
 */
#include "stelvane_notes/src/editor/code/stream/js/js.h"

#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"

#include <QSet>

#include <chrono>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace stelvane::notes::code::js {

// ---- Reference counting -------------------------------------------------

namespace {
// Leaked on purpose: tables freed at exit still release through it.
std::vector<const RefCounted *> &freeQueue() {
    static auto *q = new std::vector<const RefCounted *>;
    return *q;
}
// Frees nest this deep at most; deeper ones wait in the queue.
constexpr int kFreeDepth = 64;
// Counts the deletes now running inside one another through release(). Zero means that no release
// is in progress.
int freeDepth = 0;
} // namespace

// Destroying an object releases what it holds, so a long chain would recurse once per link and
// could exhaust the native stack. Beyond kFreeDepth the object is only queued, and the outermost
// call deletes it later. In a chain of 200 objects, 64 deletes nest, the 65th object is queued,
// and the stack unwinds before the next stretch starts.
void RefCounted::release() const noexcept {
    if (--_refs > 0) return;
    if (freeDepth >= kFreeDepth) {
        freeQueue().push_back(this);
        return;
    }
    ++freeDepth;
    delete this;
    --freeDepth;
    // Only the outermost release drains the queue. A nested one doing so would stack further
    // deletes on top of those still running.
    if (freeDepth > 0) return;
    auto &q = freeQueue();
    // The entry is popped before its delete, because that delete may push more entries onto the
    // same queue.
    while (!q.empty()) {
        const RefCounted *p = q.back();
        q.pop_back();
        // Raising the depth again makes releases inside this delete count as nested, so they queue
        // or return and leave the draining to this loop.
        ++freeDepth;
        delete p;
        --freeDepth;
    }
}

// ---- Cycles -----------------------------------------------------------------

namespace {
// Head of the intrusive doubly linked list of living nodes. The list owns nothing: nodes enter in
// their constructor and leave in their destructor.
GcNode *gcHead = nullptr;
qint64 gcCount = 0;
// Node count above which collectCyclesWhenDue() collects; each collection sets it anew.
qint64 gcNextAt = 50000;
bool collecting = false;
} // namespace

// Links the node in at the head but never starts a collection. A node under construction has no
// counted holder yet and would be taken for garbage.
GcNode::GcNode() {
    _next = gcHead;
    if (gcHead) gcHead->_prev = this;
    gcHead = this;
    ++gcCount;
}

GcNode::~GcNode() {
    // A node without a predecessor is the head, so the head moves on to its successor.
    if (_prev) _prev->_next = _next;
    else gcHead = _next;
    if (_next) _next->_prev = _prev;
    --gcCount;
}

qint64 liveNodes() { return gcCount; }

// Trial deletion: a node whose count is not explained by references from
// other nodes is held from outside; everything it reaches lives, the rest is
// garbage held only in cycles.
void collectCycles() {
    // Dropping children runs destructors, and a collection started from inside one would overwrite
    // the marks of the collection in progress.
    if (collecting) return;
    collecting = true;
    // From here until the garbage is held below, nothing may create or free a node, since the
    // loops walk the live list through raw links.
    for (GcNode *n = gcHead; n; n = n->_next) {
        n->_gcRefs = n->refCount();
        n->_reachable = false;
    }
    // Takes one off for each reference a node reports. If A and B hold only each other, both
    // counts fall from 1 to 0. If a local Ref also holds A, A stays at 1 and keeps B alive through
    // it. A raw pointer counts for nothing, so callers need a Ref on whatever must survive.
    for (GcNode *n = gcHead; n; n = n->_next) n->eachChild([](GcNode *c, void *) { --c->_gcRefs; }, nullptr);
    std::vector<GcNode *> work;
    for (GcNode *n = gcHead; n; n = n->_next)
        if (n->_gcRefs != 0) {
            n->_reachable = true;
            work.push_back(n);
        }
    // Uses an explicit work list instead of recursion, so a long chain of objects cannot exhaust
    // the native stack. Marking before pushing puts each node on the list once at most, which ends
    // the walk on cycles.
    while (!work.empty()) {
        GcNode *n = work.back();
        work.pop_back();
        n->eachChild(
            [](GcNode *c, void *ctx) {
                if (!c->_reachable) {
                    c->_reachable = true;
                    static_cast<std::vector<GcNode *> *>(ctx)->push_back(c);
                }
            },
            &work);
    }
    // The extra references keep every garbage node alive while children are dropped. Without them,
    // emptying one node could delete another that the next loop still has to visit.
    std::vector<Ref<GcNode>> garbage;
    for (GcNode *n = gcHead; n; n = n->_next)
        if (!n->_reachable) garbage.emplace_back(n);
    for (const Ref<GcNode> &g : garbage) g->dropChildren();
    // With the links between them gone, these are the last references from the collection, and
    // clearing them lets the nodes be deleted.
    garbage.clear();
    // The limit grows with the survivors, so a large live heap is not scanned again after a few
    // allocations: 40000 survivors give 80000, while 10000 give the floor of 50000.
    gcNextAt = std::max<qint64>(50000, gcCount * 2);
    collecting = false;
}

// Creating nodes does not collect by itself, so running code has to call this at points where the
// objects it needs are held by counted references.
void collectCyclesWhenDue() {
    if (gcCount > gcNextAt) collectCycles();
}

// ---- Values -------------------------------------------------------------

namespace {
// One box serves the empty texts made by the constructors below, which saves an allocation for
// each. The extra retain keeps its count above zero when the last such Value goes.
const TextBox *emptyText() {
    static const TextBox *box = [] {
        auto *b = new TextBox(QString());
        b->retain(); // never freed
        return b;
    }();
    return box;
}
} // namespace

Value::Value(const QString &s) : _kind(Kind::Text) {
    _u.p = s.isEmpty() ? emptyText() : new TextBox(s);
    _u.p->retain();
}

Value::Value(QString &&s) : _kind(Kind::Text) {
    _u.p = s.isEmpty() ? emptyText() : new TextBox(std::move(s));
    _u.p->retain();
}

// ---- Failures -----------------------------------------------------------

JsThrow::JsThrow(Value v) : value(std::move(v)) {}

// The text is kept in the exception itself, so the returned pointer stays valid after the call.
// Writing the value can throw, for instance a RangeError from deeply nested arrays, and an
// exception leaving this noexcept function would end the program.
const char *JsThrow::what() const noexcept {
    if (_utf8.isEmpty()) {
        try {
            _utf8 = toString().toUtf8();
        } catch (const std::exception &e) {
            // The value could not be written (nested too deep): say what was thrown.
            _utf8 = QByteArrayLiteral("JsThrow: a value that could not be written (") + e.what() + ')';
        }
    }
    return _utf8.constData();
}

// An object with its own message is reported by that message alone: name TypeError and message x
// give "JsThrow: x", without the name.
QString JsThrow::toString() const {
    JsObject *o = value.object();
    if (o && o->properties.contains(QStringLiteral("message")))
        return QStringLiteral("JsThrow: ") + toStr(*o->properties.find(QStringLiteral("message")));
    return QStringLiteral("JsThrow: ") + toStr(value);
}

JsRefusal::JsRefusal(const QString &what) : JsFault(QStringLiteral("JavaScript this does not read: ") + what) {}

// Builds the error but does not throw it. Name and message become own properties, which is where
// toStr() and JsThrow::toString() look for the message.
JsThrow _error(const QString &name, const QString &message) {
    auto o = make<JsObject>();
    o->properties.set(QStringLiteral("name"), name);
    o->properties.set(QStringLiteral("message"), message);
    return JsThrow(Value(o));
}

// Does not return. Callers such as getNamed() end a branch with it and have no value to give after
// it.
void _typeError(const QString &message) { throw _error(QStringLiteral("TypeError"), message); }
void _rangeError(const QString &message) { throw _error(QStringLiteral("RangeError"), message); }

// ---- Property maps --------------------------------------------------------

namespace {
// Up to this many entries a map is searched from front to back and its index stays empty; beyond
// it, the index must hold the position of every entry.
constexpr size_t kLinearProps = 8;
}

// The pointer leads into the entry vector, so adding or removing a property may leave it dangling.
// Copy the value before changing the map.
const Value *PropMap::find(const QString &key) const {
    if (_entries.size() <= kLinearProps) {
        for (const Entry &e : _entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    auto it = _index.constFind(key);
    return it == _index.constEnd() ? nullptr : &_entries[size_t(*it)].second;
}

// Overwriting keeps the entry in its place, so the order of entries is that of first insertion,
// which ownKeys() passes on to scripts.
void PropMap::set(const QString &key, Value v) {
    if (Value *old = find(key)) {
        *old = std::move(v);
        return;
    }
    // The ninth entry ends the linear stage, so the whole index is built then. From the tenth on,
    // adding the new position is enough.
    _entries.emplace_back(key, std::move(v));
    if (_entries.size() == kLinearProps + 1)
        reindex();
    else if (_entries.size() > kLinearProps + 1)
        _index.insert(key, int(_entries.size() - 1));
}

void PropMap::remove(const QString &key) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->first == key) {
            _entries.erase(it);
            // Erasing moves later entries down by one, which makes their indexed positions stale.
            // The rebuild also empties the index when the map is back at eight entries.
            reindex();
            return;
        }
    }
}

void PropMap::reindex() {
    _index.clear();
    if (_entries.size() <= kLinearProps) return;
    for (size_t i = 0; i < _entries.size(); ++i) _index.insert(_entries[i].first, int(i));
}

// ---- Objects ----------------------------------------------------------------

Native *tableEntry(const NativeTable &t, const QString &key) {
    auto it = t.constFind(key);
    return it == t.constEnd() ? nullptr : it->get();
}

namespace {
Value fromTable(const NativeTable &t, const QString &key) {
    if (Native *n = tableEntry(t, key)) return Value(Ref<Native>(n));
    return Value();
}
Value objectMember(const QString &key) { return fromTable(_objectProto(), key); }
} // namespace

namespace {
void eachObjectIn(const Value &v, ChildVisit f, void *ctx) {
    if (JsObject *o = v.object()) f(o, ctx);
}
} // namespace

// Must report each counted reference to a node exactly as often as it is held, because
// collectCycles() subtracts one per report. An omitted reference makes its target look held from
// outside, and a doubled one can make a living node look like garbage.
void JsObject::eachChild(ChildVisit f, void *ctx) const {
    if (proto) f(proto.get(), ctx);
    for (const auto &e : properties.entries()) eachObjectIn(e.second, f, ctx);
}

// Has to let go of everything eachChild() reports, or a garbage cycle keeps a link and is not
// freed. A subclass with further references extends both and calls the base versions, as JsArray
// does.
void JsObject::dropChildren() {
    proto = nullptr;
    properties.clear();
}

void JsArray::eachChild(ChildVisit f, void *ctx) const {
    JsObject::eachChild(f, ctx);
    for (const Value &v : elements) eachObjectIn(v, f, ctx);
}

void JsArray::dropChildren() {
    JsObject::dropChildren();
    elements.clear();
}

// The nearest holder of a key wins: own properties, then each prototype in turn, then the native
// table shared by objects.
Value JsObject::get(const QString &key) {
    for (JsObject *o = this; o; o = o->proto.get())
        if (const Value *v = o->properties.find(key)) return *v;
    return objectMember(key);
}

void JsObject::set(const QString &key, const Value &v) { properties.set(key, v); }

bool JsObject::has(const QString &key) {
    for (JsObject *o = this; o; o = o->proto.get())
        if (o->hasOwn(key)) return true;
    return tableEntry(_objectProto(), key) != nullptr;
}

bool JsObject::hasOwn(const QString &key) { return properties.contains(key); }

void JsObject::del(const QString &key) { properties.remove(key); }

// Index keys come first in numeric order, then the others in insertion order. Keys added as b, 10,
// a, 2 come out as 2, 10, b, a.
QStringList JsObject::ownKeys() {
    QStringList keys;
    keys.reserve(properties.size());
    std::vector<std::pair<qint64, QString>> indexed;
    for (const auto &e : properties.entries()) {
        if (auto i = _indexOf(e.first))
            indexed.emplace_back(*i, e.first);
        else
            keys.append(e.first);
    }
    if (indexed.empty()) return keys;
    std::sort(indexed.begin(), indexed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    out.reserve(properties.size());
    for (auto &p : indexed) out.append(p.second);
    out.append(keys);
    return out;
}

void checkArrayLength(qint64 n) {
    if (n < 0 || n > kMaxArrayLength) _rangeError(QStringLiteral("Invalid array length"));
}

// Expects i to be zero or more, which both directIndex() and _indexOf() ensure. Writing past the
// end fills the gap with undefined: storing at 5 in an array of length 2 sets 2 to 4 to undefined
// and makes the length 6.
void JsArray::store(qint64 i, const Value &v) {
    if (i < qint64(elements.size())) {
        elements[size_t(i)] = v;
        return;
    }
    // Tested before growing, so a huge index raises a script error instead of asking for the
    // memory. The highest index accepted is one below the greatest length.
    if (i >= kMaxArrayLength) _rangeError(QStringLiteral("Invalid array length"));
    elements.resize(size_t(i));
    elements.push_back(v);
}

void JsArray::setLength(qint64 n) {
    checkArrayLength(n);
    elements.resize(size_t(n));
}

Value JsArray::get(const QString &key) {
    if (key == u"length") return Value(qint64(elements.size()));
    // An index beyond the end yields undefined at once and does not go on to the native tables.
    if (auto i = _indexOf(key)) return *i < qint64(elements.size()) ? elements[size_t(*i)] : Value();
    if (const Value *v = properties.find(key)) return *v;
    if (Native *n = tableEntry(_arrayProto(), key)) return Value(Ref<Native>(n));
    return objectMember(key);
}

void JsArray::set(const QString &key, const Value &v) {
    if (key == u"length") {
        const double n = toDouble(v);
        // NaN, infinity and negative lengths stop here and larger ones on the next line, so the
        // cast to qint64 below is always in range.
        if (!std::isfinite(n) || n < 0) throw JsFault(QStringLiteral("An array length must be a whole number of 0 or more."));
        if (n > double(kMaxArrayLength)) _rangeError(QStringLiteral("Invalid array length"));
        setLength(qint64(std::trunc(n)));
        return;
    }
    if (auto i = _indexOf(key)) {
        store(*i, v);
        return;
    }
    properties.set(key, v);
}

bool JsArray::has(const QString &key) {
    return hasOwn(key) || tableEntry(_arrayProto(), key) || tableEntry(_objectProto(), key);
}

bool JsArray::hasOwn(const QString &key) {
    if (key == u"length") return true;
    // Arrays have no holes, so each index below the length counts as present, even where the
    // element is undefined.
    if (auto i = _indexOf(key)) return *i < qint64(elements.size());
    return properties.contains(key);
}

void JsArray::del(const QString &key) {
    if (auto i = _indexOf(key)) {
        // Removal writes undefined in place. Length and later elements do not move, so deleting
        // index 1 of three elements leaves the third at index 2.
        if (*i < qint64(elements.size())) elements[size_t(*i)] = Value();
        return;
    }
    properties.remove(key);
}

QStringList JsArray::ownKeys() {
    QStringList keys;
    keys.reserve(qsizetype(elements.size()) + properties.size());
    for (size_t i = 0; i < elements.size(); ++i) keys.append(QString::number(i));
    for (const auto &e : properties.entries()) keys.append(e.first);
    return keys;
}

Value JsCallable::get(const QString &key) {
    if (const Value *v = properties.find(key)) return *v;
    // The prototype object is made on first request and then stored, so later reads return the
    // same one. _instanceOf() compares prototypes by identity and depends on that.
    if (key == u"prototype") {
        Value p(make<JsObject>());
        properties.set(key, p);
        return p;
    }
    if (Native *n = tableEntry(_functionProto(), key)) return Value(Ref<Native>(n));
    return objectMember(key);
}

// Reports prototype as present without creating it, since get() will supply it on demand.
bool JsCallable::has(const QString &key) {
    return properties.contains(key) || key == u"prototype" || tableEntry(_functionProto(), key) ||
           tableEntry(_objectProto(), key);
}

// ---- Property access on any value --------------------------------------------

namespace {
QString oneUnit(const QString &s, qsizetype i) { return QString(s.at(i)); }

// A whole, non-negative number below 2^63 as an index.
std::optional<qint64> directIndex(const Value &key) {
    if (key.isInt()) return key.integer() >= 0 ? std::optional<qint64>(key.integer()) : std::nullopt;
    if (key.isDouble()) {
        const double d = key.dbl();
        // The range is tested before the cast, because converting a double outside the range of
        // qint64 is undefined behaviour. NaN fails the first comparison; 3.0 gives 3, while 3.5
        // gives no index.
        if (d >= 0 && d < 9223372036854775808.0 && std::trunc(d) == d) return qint64(d);
    }
    return std::nullopt;
}

QString keyText(const Value &key) { return key.isText() ? key.text() : toStr(key); }
} // namespace

Value getNamed(const Value &v, const QString &key) {
    switch (v.kind()) {
    case Value::Kind::Object:
        return v.object()->get(key);
    case Value::Kind::Text: {
        const QString &s = v.text();
        if (key == u"length") return Value(qint64(s.size()));
        if (Native *n = tableEntry(_stringProto(), key)) return Value(Ref<Native>(n));
        // Native string members are tried before the index. An index past the end falls through to
        // the object table and normally ends as undefined.
        if (auto i = _indexOf(key); i && *i < s.size()) return Value(oneUnit(s, *i));
        return objectMember(key);
    }
    case Value::Kind::Int:
    case Value::Kind::Double:
        if (Native *n = tableEntry(_numberProto(), key)) return Value(Ref<Native>(n));
        return objectMember(key);
    case Value::Kind::Bool:
        return objectMember(key);
    default:
        // Null and undefined arrive here. Each other kind has its own case above.
        _typeError(QStringLiteral("Cannot read properties of %1 (reading '%2')").arg(toStr(v), key));
    }
}

Value getComputed(const Value &v, const Value &key) {
    // Numeric keys on arrays and text skip the trip through a string. Keys that are no index, such
    // as -1 or 1.5, go on below as the names "-1" and "1.5".
    if (key.isNumber() && (v.isText() || v.asArray())) {
        if (auto i = directIndex(key)) {
            if (JsArray *a = v.asArray()) return *i < qint64(a->elements.size()) ? a->elements[size_t(*i)] : Value();
            const QString &s = v.text();
            return *i < s.size() ? Value(oneUnit(s, *i)) : Value();
        }
    }
    return getNamed(v, keyText(key));
}

void setNamed(const Value &v, const QString &key, const Value &x) {
    if (JsObject *o = v.object()) {
        o->set(key, x);
        return;
    }
    // Writing a property on text, a number or a boolean has no effect and raises nothing; only
    // null and undefined throw.
    if (v.isNullish())
        _typeError(QStringLiteral("Cannot set properties of %1 (setting '%2')").arg(toStr(v), key));
}

void setComputed(const Value &v, const Value &key, const Value &x) {
    if (JsArray *a = v.asArray(); a && key.isNumber()) {
        if (auto i = directIndex(key)) {
            a->store(*i, x);
            return;
        }
    }
    setNamed(v, keyText(key), x);
}

// ---- Conversions --------------------------------------------------------------

bool isJsSpace(char16_t c) {
    if (c <= 32) return c == 32 || (c >= 9 && c <= 13);
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString jsTrim(QStringView s, bool start, bool end) {
    qsizetype a = 0, b = s.size();
    if (start)
        while (a < b && isJsSpace(s[a].unicode())) ++a;
    // The b > a bound keeps the scan from crossing the start, so text made only of spaces becomes
    // empty.
    if (end)
        while (b > a && isJsSpace(s[b - 1].unicode())) --b;
    return s.mid(a, b - a).toString();
}

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits as an integer; past 63 bits, the nearest double.
Value hexValue(std::string_view d, bool negative) {
    // Expects characters already checked by allDigits(), since hexDigit() gives -1 for others. The
    // double is built alongside because the shift drops high bits of v, after which the integer
    // could no longer supply the value.
    quint64 v = 0;
    double dv = 0;
    bool big = false;
    for (char c : d) {
        const int h = hexDigit(c);
        dv = dv * 16 + h;
        // Tests whether the coming shift would pass 63 bits. 0x7FFFFFFFFFFFFFFF still fits and
        // stays an integer; 0x8000000000000000 sets the flag at its last digit and becomes a
        // double.
        if (v > (quint64(std::numeric_limits<qint64>::max()) >> 4)) big = true;
        v = (v << 4) | quint64(h);
    }
    if (big || v > quint64(std::numeric_limits<qint64>::max())) return Value(negative ? -dv : dv);
    return Value(negative ? -qint64(v) : qint64(v));
}

double readDouble(std::string_view t) {
    double d = 0;
    const char *b = t.data();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    if (!t.empty() && t[0] == '+') ++b;
    auto r = std::from_chars(b, t.data() + t.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves d alone on overflow and underflow.
        const bool negative = !t.empty() && t[0] == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && t.substr(e + 1).find('-') != std::string_view::npos;
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -kInf : kInf);
    }
    return d;
}

// Decimal digits as an integer; past 64 bits, the nearest double.
Value decimalValue(std::string_view text) {
    const bool negative = text[0] == '-';
    std::string_view d = (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    qint64 v = 0;
    for (char c : d) {
        const int digit = c - '0';
        // Tests before multiplying, so v never overflows. With v at 922337203685477580, a next
        // digit of 7 still fits, while 8 lowers the bound to 922337203685477579 and the text is
        // read as a double.
        if (v > (std::numeric_limits<qint64>::max() - digit) / 10) return Value(readDouble(text));
        v = v * 10 + digit;
    }
    return Value(negative ? -v : v);
}

bool allDigits(std::string_view s, bool hex) {
    // Empty input is refused, so a lone sign is not taken for a number.
    if (s.empty()) return false;
    for (char c : s)
        if (hex ? hexDigit(c) < 0 : (c < '0' || c > '9')) return false;
    return true;
}

// digits[.digits][e[+-]digits] or .digits[...]
bool decimalForm(std::string_view s) {
    // The whole text must match, because from_chars would stop quietly at the first character it
    // cannot use. "5.", ".5" and "1e3" pass; ".", "1e" and "1.2.3" do not.
    size_t i = 0;
    const size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const bool intDigits = i > intStart;
    bool fracDigits = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t f = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracDigits = i > f;
    }
    if (!intDigits && !fracDigits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t e = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == e) return false;
    }
    return i == s.size();
}

Value textToNumber(const QString &raw) {
    const QString t = jsTrim(raw);
    if (t.isEmpty()) return Value(qint64(0));
    std::string a;
    a.reserve(size_t(t.size()));
    for (QChar c : t) {
        // Runs after trimming, so wider Unicode spaces at the ends do no harm, but any other
        // non-ASCII character makes the text NaN.
        if (c.unicode() > 127) return Value(kNaN);
        a.push_back(char(c.unicode()));
    }
    std::string_view s(a);
    const bool signedText = s[0] == '+' || s[0] == '-';
    const std::string_view body = signedText ? s.substr(1) : s;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X') && allDigits(body.substr(2), true))
        return hexValue(body.substr(2), s[0] == '-');
    // Plain digits are tried before the decimal form so that they stay integers: "12" becomes an
    // Int and "12.0" a Double.
    if (allDigits(body, false)) return decimalValue(s);
    if (body == "Infinity") return Value(s[0] == '-' ? -kInf : kInf);
    if (body == "NaN") return Value(kNaN);
    if (decimalForm(body)) return Value(readDouble(s));
    return Value(kNaN);
}
} // namespace

Value toNum(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Double:
        return v;
    case Value::Kind::Text:
        return textToNumber(v.text());
    case Value::Kind::Bool:
        return Value(qint64(v.boolean() ? 1 : 0));
    case Value::Kind::Null:
        return Value(qint64(0));
    case Value::Kind::Object:
        // An array converts through its joined text: [] gives "" and so 0, [7] gives 7, and [1,2]
        // gives "1,2" and so NaN.
        if (v.asArray()) return textToNumber(toStr(v));
        return Value(kNaN);
    default:
        return Value(kNaN);
    }
}

double toDouble(const Value &v) {
    if (v.isInt()) return double(v.integer());
    if (v.isDouble()) return v.dbl();
    return toNum(v).number();
}

QString _numToStr(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Catches negative zero as well, which is therefore written without its sign.
    if (d == 0) return QStringLiteral("0");
    if (std::trunc(d) == d && std::fabs(d) < 1e21) {
        // The bound lies just under 2^63, so the cast to qint64 cannot overflow.
        if (std::fabs(d) < 9.2e18) return QString::number(qint64(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return QString::fromLatin1(buf);
    }
    // Shortest round-trip digits, then the script's layout of them.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    // to_chars writes no terminating zero, so the length has to come from r.ptr.
    const std::string_view sci(buf, size_t(r.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exp = 0;
    // Steps over a plus in the exponent, which from_chars would refuse; a minus is left for it to
    // read.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    const int k = int(digits.size());
    const int p = exp + 1; // value = 0.d1d2... x 10^p
    std::string out = d < 0 ? "-" : "";
    // The digits carry no point, and p says where it belongs. 12.5 has digits 125 and p = 2,
    // giving "12.5"; 0.00015 has digits 15 and p = -3, giving "0." then three zeros then 15.
    if (p > -6 && p <= 21) {
        if (p <= 0)
            out += "0." + std::string(size_t(-p), '0') + digits;
        else if (p >= k)
            out += digits + std::string(size_t(p - k), '0');
        else
            out += digits.substr(0, size_t(p)) + "." + digits.substr(size_t(p));
    } else {
        // Exponent layout for the rest: 1.5e-7 has p = -6, so the exponent written is p - 1 = -7,
        // giving "1.5e-7".
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += p - 1 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(p - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString _numToStr(const Value &n) { return n.isInt() ? QString::number(n.integer()) : _numToStr(n.dbl()); }

namespace {
// Arrays being written, so one that holds itself writes the inner one empty.
std::vector<const JsArray *> &joining() {
    static auto *stack = new std::vector<const JsArray *>;
    return *stack;
}
} // namespace

QString joinElements(const JsArray &a, const QString &sep) {
    auto &stack = joining();
    // An array already being written yields empty text, which ends the recursion: an array holding
    // 1 and itself becomes "1,".
    if (std::find(stack.begin(), stack.end(), &a) != stack.end()) return QString();
    // Nested arrays recurse through toStr() and back here, so the depth is capped before the
    // native stack runs out.
    if (stack.size() >= size_t(kMaxCallDepth)) _rangeError(QStringLiteral("Maximum call stack size exceeded"));
    stack.push_back(&a);
    // Pops on every way out, including a throw from a nested toStr(). An entry left behind would
    // make later joins write that array as empty.
    struct Pop {
        ~Pop() { joining().pop_back(); }
    } pop;
    QString out;
    for (size_t i = 0; i < a.elements.size(); ++i) {
        if (i) out += sep;
        const Value &e = a.elements[i];
        // Null and undefined add no text but keep their separator: [1,null,2] gives "1,,2".
        if (!e.isNullish()) out += toStr(e);
    }
    return out;
}

QString toStr(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Text:
        return v.text();
    case Value::Kind::Int:
    case Value::Kind::Double:
        return _numToStr(v);
    case Value::Kind::Bool:
        return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Null:
        return QStringLiteral("null");
    case Value::Kind::Undefined:
        return QStringLiteral("undefined");
    case Value::Kind::Object:
        break;
    }
    JsObject *o = v.object();
    // The class tag alone decides the static casts below, so cls must always agree with the
    // object's real type.
    switch (o->cls) {
    case JsObject::Class::Array:
        return joinElements(*static_cast<JsArray *>(o), QStringLiteral(","));
    case JsObject::Class::RegExp: {
        auto *r = static_cast<JsRegExp *>(o);
        return u'/' + r->source + u'/' + r->flags;
    }
    case JsObject::Class::Closure:
    case JsObject::Class::Native:
        return QStringLiteral("function () { [code] }");
    default:
        if (o->properties.contains(QStringLiteral("message")))
            return toStr(o->get(QStringLiteral("name"))) + QStringLiteral(": ") + toStr(o->get(QStringLiteral("message")));
        return QStringLiteral("[object Object]");
    }
}

bool truthy(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Bool:
        return v.boolean();
    case Value::Kind::Int:
        return v.integer() != 0;
    case Value::Kind::Double:
        // NaN also differs from zero, so it needs its own test to count as false.
        return v.dbl() != 0 && !std::isnan(v.dbl());
    case Value::Kind::Text:
        return !v.text().isEmpty();
    case Value::Kind::Object:
        return true;
    default:
        return false;
    }
}

qint32 _int32(const Value &v) {
    const Value n = toNum(v);
    // Going through unsigned types keeps the low 32 bits: 4294967297 gives 1 and -1 stays -1.
    if (n.isInt()) return qint32(quint32(quint64(n.integer())));
    const double d = n.dbl();
    if (!std::isfinite(d)) return 0;
    // Reduces the double modulo 2^32 before any cast. -1.5 is cut to -1, raised to 4294967295 and
    // read back as -1.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return qint32(quint32(m));
}

qint64 _intArg(const Args &args, size_t i, qint64 dflt) {
    // Only a missing or undefined argument takes the default; null goes through toNum() and gives
    // 0.
    if (i >= args.size() || args[i].isUndefined()) return dflt;
    const Value n = toNum(args[i]);
    if (n.isInt()) return n.integer();
    const double d = n.dbl();
    if (std::isnan(d)) return 0;
    if (std::isinf(d)) return d > 0 ? 1073741823 : -1073741823;
    const double t = std::trunc(d);
    // The literal rounds up to 2^63 as a double, so >= catches exactly the values that would not
    // fit the cast below.
    if (t >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(t);
}

// Returns a reference into args or to a lasting undefined, so the result must not be used after
// args is gone.
const Value &_arg(const Args &args, size_t i) {
    static const Value undefined;
    return i < args.size() ? args[i] : undefined;
}

namespace {
bool numbersEqual(const Value &a, const Value &b) {
    // Two integers are compared exactly. As doubles, 9007199254740992 and 9007199254740993 would
    // be equal.
    if (a.isInt() && b.isInt()) return a.integer() == b.integer();
    return a.number() == b.number();
}
} // namespace

bool looseEquals(const Value &a0, const Value &b0) {
    Value a = a0, b = b0;
    // Each round turns a boolean into a number or an object into text, and neither turns back, so
    // the loop ends. For true and "1", true becomes 1, then "1" is read as 1 and the two are
    // equal.
    for (;;) {
        if (a.isText() && b.isText()) return a.text() == b.text();
        // Null and undefined equal each other and nothing else. They must be settled before the
        // numeric step, where null would become 0 and equal it.
        if (a.isNullish()) return b.isNullish();
        if (b.isNullish()) return false;
        if (a.isNumber() && b.isNumber()) return numbersEqual(a, b);
        if ((a.isBool() && b.isBool()) || (a.isObject() && b.isObject())) return strictEquals(a, b);
        if (a.isBool()) {
            a = Value(qint64(a.boolean() ? 1 : 0));
            continue;
        }
        if (b.isBool()) {
            b = Value(qint64(b.boolean() ? 1 : 0));
            continue;
        }
        if (a.isObject()) {
            a = Value(toStr(a));
            continue;
        }
        if (b.isObject()) {
            b = Value(toStr(b));
            continue;
        }
        return numbersEqual(toNum(a), toNum(b));
    }
}

bool strictEquals(const Value &a, const Value &b) {
    // Comes before the kind test because Int and Double are different kinds, yet 1 and 1.0 must be
    // equal.
    if (a.isNumber() && b.isNumber()) return numbersEqual(a, b);
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Text:
        return a.text() == b.text();
    case Value::Kind::Bool:
        return a.boolean() == b.boolean();
    case Value::Kind::Object:
        return a.object() == b.object();
    default:
        return true; // undefined, null
    }
}

// Two texts compare by character, so "10" comes before "9"; with a number on either side both are
// compared as numbers, and 10 comes after 9. No result means that one side is NaN and there is no
// order.
std::optional<int> _compare(const Value &a, const Value &b) {
    if (a.isText() && b.isText()) {
        const int c = QStringView(a.text()).compare(QStringView(b.text()));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const Value x = toNum(a.isObject() ? Value(toStr(a)) : a);
    const Value y = toNum(b.isObject() ? Value(toStr(b)) : b);
    if (x.isInt() && y.isInt()) return x.integer() < y.integer() ? -1 : x.integer() > y.integer() ? 1 : 0;
    const double p = x.number(), q = y.number();
    if (std::isnan(p) || std::isnan(q)) return std::nullopt;
    return p < q ? -1 : p > q ? 1 : 0;
}

namespace {
Value numericSum(const Value &x, const Value &y) {
    // The sum is taken unsigned, where wrapping is defined; signed overflow would be undefined
    // behaviour.
    if (x.isInt() && y.isInt()) return Value(qint64(quint64(x.integer()) + quint64(y.integer())));
    return Value(x.number() + y.number());
}
} // namespace

Value _add(const Value &a, const Value &b) {
    if (a.isNumber() && b.isNumber()) return numericSum(a, b);
    if (a.isText()) return Value(a.text() + toStr(b));
    if (b.isText()) return Value(toStr(a) + b.text());
    // Without text or objects, both sides become numbers: true + 1 is 2 and null + 1 is 1. An
    // object on either side means joining texts, so [1] + 2 is "12".
    if (!a.isObject() && !b.isObject()) return numericSum(toNum(a), toNum(b));
    return Value(toStr(a) + toStr(b));
}

bool _instanceOf(const Value &v, const Value &c) {
    JsCallable *f = c.asCallable();
    if (f && f->cls == JsObject::Class::Native) {
        auto *n = static_cast<Native *>(f);
        // A native's own test is asked before the object check, so it may also answer for plain
        // values such as text.
        if (n->instanceTest) return n->instanceTest(v);
    }
    if (!f) _typeError(QStringLiteral("Right-hand side of 'instanceof' is not callable"));
    JsObject *o = v.object();
    if (!o) return false;
    const Value p = f->get(QStringLiteral("prototype"));
    // The search starts at the object's prototype, not at the object itself. If p is no object,
    // its pointer is null and matches no link.
    for (JsObject *q = o->proto.get(); q; q = q->proto.get())
        if (p.object() == q) return true;
    return false;
}

QStringList forInKeys(const Value &v) {
    if (JsObject *o = v.object()) {
        QStringList keys = o->ownKeys();
        if (!o->proto) return keys;
        // A name held by both an object and its prototype must be listed once, at its first place,
        // so names already given are remembered.
        QSet<QString> seen(keys.begin(), keys.end());
        for (JsObject *p = o->proto.get(); p; p = p->proto.get()) {
            // Skips the names of this link only; links further up are still visited.
            if (!p->enumerable) continue;
            for (const QString &k : p->ownKeys())
                if (!seen.contains(k)) {
                    seen.insert(k);
                    keys.append(k);
                }
        }
        return keys;
    }
    if (v.isText()) {
        QStringList keys;
        for (qsizetype i = 0; i < v.text().size(); ++i) keys.append(QString::number(i));
        return keys;
    }
    return {};
}

std::optional<qint64> _indexOf(const QString &key) {
    const qsizetype n = key.size();
    // Nine digits at most keeps the value far from overflow; longer keys are treated as ordinary
    // names.
    if (n == 0 || n > 9) return std::nullopt;
    const char16_t first = key[0].unicode();
    if (n == 1 && first == u'0') return 0;
    // Only the spelling a number would print as counts as an index: "0" and "42" do, while "07"
    // stays a name. Two different keys therefore never share an element.
    if (first < u'1' || first > u'9') return std::nullopt;
    qint64 v = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

QString typeOf(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Text:
        return QStringLiteral("string");
    case Value::Kind::Int:
    case Value::Kind::Double:
        return QStringLiteral("number");
    case Value::Kind::Bool:
        return QStringLiteral("boolean");
    case Value::Kind::Undefined:
        return QStringLiteral("undefined");
    default:
        // Null lands here too and is reported as "object".
        return v.asCallable() ? QStringLiteral("function") : QStringLiteral("object");
    }
}

NativeTable _natives(const std::vector<std::pair<QString, HostRoutine>> &routines) {
    NativeTable t;
    for (const auto &[name, fn] : routines) t.insert(name, make<Native>(fn));
    return t;
}

// ---- Step budget ------------------------------------------------------------------

qint64 fuel = kModuleFuel;

void _spent() { _rangeError(QStringLiteral("A mode ran too long on one token")); }

// Steady clock time in nanoseconds at which running code must stop; 0 means no limit.
qint64 stepDeadline = 0;

bool _pastDeadline() {
    // Testing for zero first spares the clock read when no limit is set. The steady clock is
    // unaffected by changes to the system time.
    return stepDeadline &&
           std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count() > stepDeadline;
}

void _overTime() { _rangeError(QStringLiteral("A mode ran too long on one line")); }

CallDepth::CallDepth() {
    // The check comes before the increment because a constructor that throws gets no destructor
    // call, so a count already raised would never be lowered.
    if (depth >= kMaxCallDepth) _rangeError(QStringLiteral("Maximum call stack size exceeded"));
    ++depth;
}

// Empty until assigned, and calling an empty std::function throws, so test it before use.
std::function<bool(const QString &)> syntaxCheck;

// ---- Modules ----------------------------------------------------------------------

const Value *findExport(const Exports &ex, const QString &name) {
    // Returns the first entry of that name; the pointer is good only as long as ex lives
    // unchanged.
    for (const auto &e : ex)
        if (e.first == name) return &e.second;
    return nullptr;
}

namespace {
ModuleLoader &loader() {
    // Built on first use, so setting a loader during static initialisation works in whatever order
    // the source files are initialised.
    static ModuleLoader l;
    return l;
}
} // namespace

void setModuleLoader(ModuleLoader l) { loader() = std::move(l); }

Exports loadModule(const QString &name) {
    // Without a loader this raises a plain JsFault, not a script error value. Nothing is cached
    // here, so each call reaches the loader again.
    if (!loader()) throw JsFault(QStringLiteral("No mode file ") + name);
    return loader()(name);
}

} // namespace stelvane::notes::code::js
