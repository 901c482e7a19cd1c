/*
 * Runs syntax-highlighting modes written as scripts behind the native StreamModeBase interface. A
 * module's text is looked up in the built-in store, decoded, run once and cached; the chosen
 * export, or what it returns when it is a factory, is checked and wrapped in a JsMode. For each
 * token the mode lends the current line stream to a host object, calls the script's token function
 * with it and the state, and hands back the style text. Load failures end in an empty mode and
 * failed token, copy and blank-line calls are absorbed and counted, while start-state errors reach
 * the caller.
 */
#include "stelvane_notes/src/editor/code/stream/js_mode.h"

#include "stelvane_notes/src/editor/code/stream/js/builtins.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"
#include "stelvane_notes/src/editor/code/stream/mode_store.g.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stelvane::notes::code::stream {

using js::Args;
using js::Value;

namespace {

#define S(text) QStringLiteral(text)

// Scripts see these two numbers as the stream's indentUnit and tabSize. The indent unit is also
// passed to startState and blankLine, so a mode gets the same value whichever way it asks.
constexpr int kHostIndentUnit = 2;
constexpr int kHostTabSize = 4;

// ---- The module store and cache -------------------------------------------------

int moduleLoads = 0;
// Counts failed copy, token and blank-line calls over all modes in the process. Modes that do not
// load are recorded by unloaded() instead.
int failedCalls = 0;

// A function-local static is built at first use, so it does not depend on the order in which
// globals are initialised.
QHash<QString, js::Exports> &moduleCache() {
    static QHash<QString, js::Exports> modules;
    return modules;
}

// The result is cached only after the module has run to its end. If decoding or running throws,
// nothing is inserted and the next request tries again from the stored text. Empty text counts as
// a missing module.
js::Exports loadStored(const QString &module) {
    if (auto it = moduleCache().constFind(module); it != moduleCache().cend()) return *it;
    const QByteArrayView text = storedModuleText(module);
    if (text.isEmpty()) throw js::JsFault(S("No mode file ") + module);
    ++moduleLoads;
    js::fuel = js::kModuleFuel;
    const nlohmann::ordered_json program = js::decodeModule(text);
    js::Exports exports = js::runModule(program);
    moduleCache().insert(module, exports);
    return exports;
}

// ---- The stream as scripts see it -------------------------------------------------

// The line stream object handed to every token call: a host object with its
// own properties (kept for one line) and the methods below.
class StreamHost final : public js::JsObject {
public:
    StreamHost() : js::JsObject(Class::Host) {}

    StringStream *stream = nullptr; // set only while a call reads a line

    Value get(const QString &key) override;
    void set(const QString &key, const Value &v) override;
};

// Scripts can detach a method and call it on any value, so the class tag has to be checked before
// the static_cast. The second check covers a script that kept the stream object after its token
// call ended.
StringStream &streamOf(const Value &self) {
    js::JsObject *o = self.object();
    if (!o || o->cls != js::JsObject::Class::Host) throw js::JsFault(S("A stream method was called on something else."));
    StringStream *s = static_cast<StreamHost *>(o)->stream;
    if (!s) throw js::JsFault(S("A stream method was called while no line is read."));
    return *s;
}

// The integer value of a number a script gives for a position or a count.
int positionOf(const Value &v) {
    // NaN becomes 0, fractions are cut toward zero (2.9 gives 2, -2.9 gives -2) and values beyond
    // int, infinities included, stop at its limits. The range tests come before the cast because
    // converting an out-of-range double to int is undefined.
    const double d = js::toDouble(v);
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(t);
}

Value unit(QChar c) { return Value(QString(c)); }

// One character against a pattern of eat/eatWhile; at the end of the line
// only an empty text matches (without moving).
bool eatOne(StringStream &s, const Value &match) {
    // The character is one UTF-16 unit. A text pattern matches only if it is exactly that unit, so
    // "ab" does not match here even when the line continues with "ab".
    const std::optional<QChar> ch = s.peek();
    if (!ch) return match.isText() && match.text().isEmpty();
    bool ok;
    if (match.isText()) {
        ok = match.text().size() == 1 && match.text().at(0) == *ch;
    } else if (js::JsRegExp *re = match.asRegExp()) {
        ok = re->test(QString(*ch));
    } else if (js::JsCallable *f = match.asCallable()) {
        ok = js::truthy(f->call(Value(), {unit(*ch)}));
    } else {
        // Thrown as a script-level error, unlike the JsFault used for misuse of the stream object.
        throw js::JsThrow(Value(S("match is not a function")));
    }
    if (ok) ++s.pos;
    return ok;
}

// Matches at the current position and moves past the match unless told not to. Text gives true, a
// regular expression its match array, and a failure gives null with the position unchanged.
Value streamMatch(StringStream &s, const Args &args) {
    const Value &pattern = js::_arg(args, 0);
    // Only a literal false as second argument turns consuming off; a missing argument, undefined
    // or 0 still consumes.
    const bool consume = !(args.size() > 1 && args[1].isBool() && !args[1].boolean());
    const bool caseFold = args.size() > 2 && js::truthy(args[2]);
    // A script may have set pos below zero, by assignment or backUp, so matching starts no earlier
    // than 0.
    const int at = std::max(s.pos, 0);
    if (pattern.isText()) {
        const QString &want = pattern.text();
        // The view is clipped to the line's end, so a pattern longer than what is left compares
        // unequal. With "foobar", pos 3 and the pattern "bar", the view is "bar" and pos becomes
        // 6.
        const QStringView have = QStringView(s.string).mid(std::min<qsizetype>(at, s.string.size()), want.size());
        const bool same = caseFold ? have.toString().toLower() == want.toLower() : have == want;
        if (!same) return Value(nullptr);
        if (consume) s.pos = at + int(want.size());
        return Value(true);
    }
    // The expression sees only the rest of the line: ^ matches at the current position, lookbehind
    // cannot see earlier text, and match offsets count from `at`, which is why it is added back.
    const QString rest = s.string.mid(at);
    js::JsRegExp *re = pattern.asRegExp();
    if (re && !re->global && !re->sticky) {
        // Without the global and sticky flags there is no lastIndex to honour, so the engine can
        // be asked directly and the span gives the new position.
        const std::optional<js::regex::Match> m = js::matchFrom(*re, rest, 0, true);
        if (!m || m->start() != 0) return Value(nullptr);
        if (consume) s.pos = at + int(m->end());
        return Value(js::JsRegExp::matchArray(*m, rest));
    }
    const Value result = js::stringMatch(rest, pattern);
    if (!result.isObject()) return Value(nullptr);
    const Value index = js::getNamed(result, S("index"));
    // A match that starts further along the line is refused, as the stream matches only where it
    // stands.
    if (index.isNumber() && index.number() > 0) return Value(nullptr);
    // This path has only the script's result array, so the distance to move is the length of its
    // element 0.
    if (consume) s.pos = at + int(js::toStr(js::getComputed(result, Value(0))).size());
    return result;
}

// One table serves every stream object: the entries hold no stream and find it through
// streamOf(self) at each call.
const js::NativeTable &hostMethods() {
    static const js::NativeTable table = js::_natives({
        {S("eol"), [](const Value &self, const Args &) { return Value(streamOf(self).eol()); }},
        {S("sol"), [](const Value &self, const Args &) { return Value(streamOf(self).sol()); }},
        {S("peek"),
         [](const Value &self, const Args &) {
             const std::optional<QChar> c = streamOf(self).peek();
             return c ? unit(*c) : Value();
         }},
        {S("next"),
         [](const Value &self, const Args &) {
             const std::optional<QChar> c = streamOf(self).next();
             return c ? unit(*c) : Value();
         }},
        {S("eat"),
         [](const Value &self, const Args &a) {
             StringStream &s = streamOf(self);
             // Read before eatOne moves the position, since the character eaten is the return
             // value. At the end of the line an empty pattern succeeds and gives empty text rather
             // than undefined.
             const std::optional<QChar> c = s.peek();
             if (!eatOne(s, js::_arg(a, 0))) return Value();
             return c ? unit(*c) : Value(QString());
         }},
        {S("eatWhile"),
         [](const Value &self, const Args &a) {
             StringStream &s = streamOf(self);
             const int from = s.pos;
             // The peek test is what ends the loop at the end of the line: there eatOne accepts an
             // empty text without moving, and would do so forever.
             while (s.peek() && eatOne(s, js::_arg(a, 0))) {}
             return Value(s.pos > from);
         }},
        {S("eatSpace"), [](const Value &self, const Args &) { return Value(streamOf(self).eatSpace()); }},
        {S("skipToEnd"),
         [](const Value &self, const Args &) {
             streamOf(self).skipToEnd();
             return Value();
         }},
        {S("skipTo"),
         [](const Value &self, const Args &a) {
             StringStream &s = streamOf(self);
             // Stops in front of the text found, not behind it. When it is absent, the result is
             // undefined and the position stays.
             const qsizetype found = s.string.indexOf(js::toStr(js::_arg(a, 0)), std::max(s.pos, 0));
             if (found < 0) return Value();
             s.pos = int(found);
             return Value(true);
         }},
        {S("backUp"),
         [](const Value &self, const Args &a) {
             StringStream &s = streamOf(self);
             // Worked out in 64 bits because a script may pass any number: pos 5 minus -2147483648
             // is 2147483653, which the clamp brings to 2147483647. The result may be negative.
             const qint64 to = qint64(s.pos) - positionOf(js::_arg(a, 0));
             s.pos = int(std::clamp<qint64>(to, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
             return Value();
         }},
        {S("column"), [](const Value &self, const Args &) { return Value(streamOf(self).column()); }},
        {S("indentation"), [](const Value &self, const Args &) { return Value(streamOf(self).indentation()); }},
        {S("current"), [](const Value &self, const Args &) { return Value(streamOf(self).current()); }},
        {S("match"), [](const Value &self, const Args &a) { return streamMatch(streamOf(self), a); }},
    });
    return table;
}

// Methods are looked up first, then the live stream fields, then the script's own properties, so a
// property stored under a method's name does not hide the method.
Value StreamHost::get(const QString &key) {
    if (js::Native *m = js::tableEntry(hostMethods(), key)) return Value(js::Ref<js::Native>(m));
    if (key == u"pos" || key == u"start" || key == u"string") {
        if (!stream) throw js::JsFault(S("The stream was read while no line is read."));
        if (key == u"string") return Value(stream->string);
        return Value(key == u"pos" ? stream->pos : stream->start);
    }
    if (key == u"indentUnit") return Value(kHostIndentUnit);
    if (key == u"tabSize") return Value(kHostTabSize);
    return js::JsObject::get(key);
}

// Only pos and start reach the real stream. Other keys go to the property map, which tokenAny
// empties for a new line.
void StreamHost::set(const QString &key, const Value &v) {
    if (key == u"pos" || key == u"start") {
        if (!stream) throw js::JsFault(S("The stream was moved while no line is read."));
        (key == u"pos" ? stream->pos : stream->start) = positionOf(v);
        return;
    }
    js::JsObject::set(key, v);
}

// ---- The mode ---------------------------------------------------------------------

const char16_t *const kModeMembers[] = {u"name",   u"token",       u"blankLine",  u"startState", u"copyState",
                                        u"indent", u"languageData", u"tokenTable", u"mergeTokens"};

// A state copy for modes without a copy function of their own: plain
// objects are copied one level deep, arrays inside them as new arrays; a
// null state copies as a new empty object.
Value defaultCopy(const Value &state) {
    // A state {stack: [a, b], ctx: c} copies to a new object with a new stack array, but a, b and
    // c are shared by both. States that are not objects, such as true, and functions are returned
    // as they are.
    if (state.isNull()) return Value(js::make<js::JsObject>());
    js::JsObject *o = state.object();
    if (!o || state.asCallable()) return state;
    auto copy = js::make<js::JsObject>();
    // An object with a prototype is read through its for-in keys, so inherited entries become own
    // entries of the copy.
    const QStringList keys = o->proto ? js::forInKeys(state) : o->ownKeys();
    for (const QString &key : keys) {
        Value v = o->get(key);
        if (js::JsArray *a = v.asArray()) v = Value(js::make<js::JsArray>(a->elements));
        copy->set(key, v);
    }
    return Value(copy);
}

// The std::any must hold a Value: for another type the pointer form of any_cast gives null, which
// is dereferenced here. The reference lives only as long as the state passed in.
const Value &stateOf(const std::any &state) { return *std::any_cast<Value>(&state); }

// The values reachable from a state (objects, their entries, array
// elements, text in pieces of 64 units), counted until past limit. Shared
// objects count once.
qint64 valueUnits(const Value &root, qint64 limit) {
    // For {a: [1, 2]} the count is 4: the root, the array and two numbers. A text of 200 units
    // costs 1 + 200 / 64 = 4. Once past the limit the count stops early, so it then says only that
    // the state is too large.
    qint64 units = 0;
    std::vector<const js::JsObject *> pending;
    // Keeps cyclic states from looping forever. A second reference to an object still costs one
    // unit, but its contents are not counted again.
    QSet<const js::JsObject *> seen;
    auto visit = [&](const Value &v) {
        ++units;
        if (v.isText()) units += v.text().size() / 64;
        if (const js::JsObject *o = v.object(); o && !v.asCallable() && !seen.contains(o)) {
            seen.insert(o);
            pending.push_back(o);
        }
    };
    visit(root);
    while (!pending.empty() && units <= limit) {
        const js::JsObject *o = pending.back();
        pending.pop_back();
        for (const auto &entry : o->properties.entries()) {
            visit(entry.second);
            if (units > limit) break;
        }
        if (o->cls == js::JsObject::Class::Array)
            for (const Value &e : static_cast<const js::JsArray *>(o)->elements) {
                visit(e);
                if (units > limit) break;
            }
    }
    return units;
}

// The script functions are taken out once, at construction, and called with _self as `this`.
// Objects of this class are made only by checkedMode, which guarantees the two things used here
// without a test: the mode is an object and its token is callable.
class JsMode final : public StreamModeBase {
public:
    JsMode(const QString &name, const Value &mode)
        : _name(name), _resumable(!isRestartingLanguage(name)), _host(js::make<StreamHost>()) {
        js::JsObject *m = mode.object();
        auto self = js::make<js::JsObject>();
        for (const char16_t *member : kModeMembers) {
            const QString key = QString::fromUtf16(member);
            // Only the listed members are carried over; anything else on the mode object cannot be
            // reached through `this`.
            if (m->has(key)) self->set(key, m->get(key));
        }
        _self = Value(self);
        _token = m->get(S("token"));
        _blankLine = m->get(S("blankLine"));
        _startState = m->get(S("startState"));
        _copyState = m->get(S("copyState"));
    }

    bool resumable() const override { return _resumable; }

    // Errors are left to the stream language, which falls back to no mode.
    std::any startStateAny(int) override {
        js::JsCallable *f = _startState.asCallable();
        // A mode without startState gets true as its state, which defaultCopy passes on unchanged.
        if (!f) return std::any(Value(true));
        js::fuel = js::kCallFuel;
        return std::any(f->call(_self, {Value(kHostIndentUnit)}));
    }

    std::any copyStateAny(const std::any &state) override {
        // A copy is made at every line start: the next token call reads a new line.
        _newLine = true;
        const Value &s = stateOf(state);
        if (js::JsCallable *f = _copyState.asCallable()) {
            try {
                js::fuel = js::kCallFuel;
                return std::any(f->call(_self, {s}));
            } catch (const std::exception &e) {
                // After a failed copy function the default copy below is used, so the caller still
                // gets a state.
                failed(S("copy"), e);
            }
        }
        return std::any(defaultCopy(s));
    }

    // The state is not reassigned: a script changes the object inside it in place, and changes
    // made before a failure remain.
    QString tokenAny(StringStream &stream, std::any &state) override {
        // Three signs of a new line, as a stream object may be reused at the same address: a state
        // copy was made, the address differs, or start went backwards, say from 12 to 0.
        if (_newLine || _lastStream != &stream || stream.start < _lastStart) {
            // Properties a script stores on the stream last for one line.
            _host->properties = js::PropMap();
            _newLine = false;
        }
        _lastStream = &stream;
        _lastStart = stream.start;
        // The stream is lent for this one call and taken back on both ways out, so a script that
        // keeps the host object gets a JsFault later instead of reaching a stream that may be
        // gone.
        _host->stream = &stream;
        Value style;
        try {
            js::fuel = js::kCallFuel;
            style = _token.asCallable()->call(_self, {Value(_host), stateOf(state)});
        } catch (const std::exception &e) {
            _host->stream = nullptr;
            failed(S("token"), e);
            // Gives up the rest of the line without a style, even if the call failed before moving
            // the position.
            stream.skipToEnd();
            return {};
        }
        _host->stream = nullptr;
        // Null, undefined and other values that are not text mean no style.
        return style.isText() ? style.text() : QString();
    }

    qint64 stateUnits(const std::any &state, qint64 limit) override { return valueUnits(stateOf(state), limit); }

    // The deadline is a global of the interpreter, so setting it through one mode applies to all
    // of them.
    void setDeadline(qint64 ns) override { js::stepDeadline = ns; }

    void blankLineAny(std::any &state) override {
        js::JsCallable *f = _blankLine.asCallable();
        if (!f) return;
        try {
            js::fuel = js::kCallFuel;
            f->call(_self, {stateOf(state), Value(kHostIndentUnit)});
        } catch (const std::exception &e) {
            failed(S("blank line"), e);
        }
    }

private:
    // Every failure is counted; the first of each mode is logged, so that a
    // mode failing on every line does not flood the log.
    void failed(const QString &call, const std::exception &e) {
        ++failedCalls;
        if (_logged) return;
        _logged = true;
        devLog(u"code", S("mode of %1: a %2 call failed (later failures are only counted): %3")
                            .arg(_name, call, errorText(e)));
    }

    // Languages whose modes are read from the top again after every change.
    static bool isRestartingLanguage(const QString &name) {
        return name == u"Elm" || name == u"MscGen" || name == u"X\u00f9" || name == u"MsGenny";
    }

    QString _name;
    bool _resumable;
    bool _logged = false;
    Value _self, _token, _blankLine, _startState, _copyState;
    js::Ref<StreamHost> _host;
    // Compared as an address only and not dereferenced, so it may outlive the stream it points to.
    const StringStream *_lastStream = nullptr;
    int _lastStart = 0;
    bool _newLine = true;
};

// Both ways of making a mode pass through here, so a bad mode object is refused at load time
// rather than at the first token.
std::shared_ptr<StreamModeBase> checkedMode(const QString &name, const Value &mode) {
    if (!mode.isObject()) throw js::JsFault(S("The mode of %1 is not an object.").arg(name));
    if (!js::getNamed(mode, S("token")).asCallable())
        throw js::JsFault(S("The mode of %1 has no token function.").arg(name));
    return std::make_shared<JsMode>(name, mode);
}

// Turns a load failure into a mode that highlights nothing and keeps the reason under the
// language's name.
std::shared_ptr<StreamModeBase> unloaded(const QString &name, const std::exception &e) {
    const QString why = errorText(e);
    devLog(u"code", S("mode of %1 did not load, highlighting nothing: %2").arg(name, why));
    unloadedModes().insert(name, why);
    return noMode();
}

#undef S

} // namespace

void useModeStore() {
    // The static initialiser runs once, so repeated calls cost nothing and install the loader a
    // single time.
    static const bool installed = [] {
        js::setModuleLoader(loadStored);
        return true;
    }();
    (void)installed;
}

// Counts modules that began to load, including those that then failed to decode or run; cache hits
// and missing modules are not counted.
int modeModuleLoads() { return moduleLoads; }
int failedModeCalls() { return failedCalls; }

// The view points into the built-in table and owns nothing. An unknown name gives an empty view,
// which loadStored reports as a missing file.
QByteArrayView storedModuleText(const QString &module) {
    static const QHash<QString, const char *> byName = [] {
        QHash<QString, const char *> h;
        for (int i = 0; i < kStoredModuleCount; ++i)
            h.insert(QString::fromLatin1(kStoredModules[i].name), kStoredModules[i].text);
        return h;
    }();
    const char *text = byName.value(module, nullptr);
    return text ? QByteArrayView(text) : QByteArrayView();
}

std::shared_ptr<StreamModeBase> jsModeOf(const QString &name, const Value &modeObject) {
    try {
        return checkedMode(name, modeObject);
    } catch (const std::exception &e) {
        return unloaded(name, e);
    }
}

// Loads the module, finds the export, calls it if it is a factory, then checks the mode. A
// std::exception from any of these steps ends in unloaded(), so the caller gets a usable mode
// object either way.
std::shared_ptr<StreamModeBase> loadJsMode(const QString &name, const QString &module, const QString &exportName,
                                           bool isFactory) {
    try {
        useModeStore();
        const js::Exports exports = loadStored(module);
        const Value *exported = js::findExport(exports, exportName);
        if (!exported)
            throw js::JsFault(QStringLiteral("%1 does not export %2").arg(module, exportName));
        Value mode = *exported;
        if (isFactory) {
            js::JsCallable *factory = mode.asCallable();
            if (!factory) throw js::JsFault(QStringLiteral("%1 of %2 is not a function").arg(exportName, module));
            js::fuel = js::kModuleFuel; // setting up, as a module's top level
            // The factory gets an empty configuration object and no `this`. It is called anew for
            // each load, even when the module itself comes from the cache.
            mode = factory->call(Value(), {Value(js::make<js::JsObject>())});
        }
        return checkedMode(name, mode);
    } catch (const std::exception &e) {
        return unloaded(name, e);
    }
}

std::shared_ptr<StreamLanguage> scriptStreamLanguage(const QString &name, const QString &module,
                                                     const QString &exportName, bool isFactory) {
    // Nothing is loaded here. The lambda holds its own copies of the names, so it can run after
    // this function has returned.
    return std::make_shared<StreamLanguage>(
        name, [name, module, exportName, isFactory] { return loadJsMode(name, module, exportName, isFactory); });
}

} // namespace stelvane::notes::code::stream
