/*
 * Takes one script module through storage and back: the source is parsed to a tree, dumped as
 * JSON, packed with storedModule, unpacked with decodeModule and run with runModule. The exported
 * object's functions are then called from C++ on a host-made stream, with one state value passed
 * along between calls. The shared fuel counter is set before the module runs and again before the
 * calls into it, so a new call here needs its own refill. The remaining tests hand broken stores
 * and malformed trees to the same functions and expect JsFault.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::describe;
using script_testing::parseScript;
using script_testing::storedModule;

// A stream object the way the host builds one: own answers first, then the
// plain object protocol.
class EntryStream : public JsObject {
public:
    explicit EntryStream(QString line) : JsObject(Class::Host), string(std::move(line)) {}
    QString string;
    qint64 pos = 0;

    // Built on the first call and shared by all streams, so the function must find its stream
    // through self, not through a capture.
    static const NativeTable &methods() {
        static const NativeTable t = _natives({
            {QStringLiteral("next"), [](const Value &self, const Args &) {
                 // The cast is unchecked: next has to be called with an EntryStream as this, as
                 // stream.next() does in the script.
                 auto *s = static_cast<EntryStream *>(self.object());
                 return s->pos < s->string.size() ? Value(QString(s->string[s->pos++])) : Value();
             }},
        });
        return t;
    }
    // pos is read from the C++ field on request, so a script sees the position that next() has
    // just moved.
    Value get(const QString &key) override {
        if (Native *n = tableEntry(methods(), key)) return Value(Ref<Native>(n));
        if (key == u"pos") return Value(pos);
        if (key == u"string") return Value(string);
        return JsObject::get(key);
    }
    void set(const QString &key, const Value &v) override {
        // A script write is converted to a number and cut to an integer; a write to string takes
        // the other branch and leaves the field get() answers from unchanged.
        if (key == u"pos") pos = qint64(toDouble(v));
        else JsObject::set(key, v);
    }
};

TEST(ScriptModuleEntry, StoredModuleRunsAsTheHostCallsIt) {
    const QByteArray json = dumpJson(parseScript(QStringLiteral(
        "export var mode = {"
        "  startState: function () { return {count: 0}; },"
        "  token: function (stream, state) {"
        "    var ch = stream.next(); state.count++;"
        "    if (/\\d/.test(ch)) { while (/\\d/.test(stream.string.charAt(stream.pos))) stream.next(); return 'number'; }"
        "    return null; }"
        "};")));
    const Json tree = decodeModule(storedModule(json));
    fuel = kModuleFuel;
    const Exports ex = runModule(tree);
    ASSERT_EQ(ex.size(), 1u);
    JsObject *mode = ex[0].second.object();
    ASSERT_TRUE(mode);
    ASSERT_TRUE(mode->has(QStringLiteral("token")));

    // Serves as this in both calls, as mode.token(...) would arrange inside a script.
    const Value member(mode);
    fuel = kCallFuel;
    const Value state = mode->get(QStringLiteral("startState")).asCallable()->call(member, {Value(qint64(2))});
    auto stream = make<EntryStream>(QStringLiteral("a42"));
    JsCallable *token = mode->get(QStringLiteral("token")).asCallable();
    QStringList styles;
    // Ends because token begins by calling stream.next(), so a call consumes at least one
    // character.
    while (stream->pos < stream->string.size()) {
        fuel = kCallFuel;
        const Value style = token->call(member, {Value(stream), state});
        // token returns null for a non-digit; that is not text, so an empty string is recorded to
        // keep one entry per call.
        styles << (style.isText() ? style.text() : QString());
    }
    // Two calls cover three characters: the first takes "a", the second takes "4" and its inner
    // loop also takes "2".
    EXPECT_EQ(styles, QStringList({"", "number"}));
    // The script changed the state object in place, so the handle held here shows one count per
    // call.
    EXPECT_EQ(describe(state), "{count: 2}");
    EXPECT_EQ(toStr(Value(stream)), "[object Object]");
    EXPECT_TRUE(_instanceOf(Value(stream), globals().find(QStringLiteral("Object"))[0]));
}

TEST(ScriptModuleEntry, UndecodableStoresFail) {
    const QByteArray notGzip = QByteArray("{}").toBase64();
    const QByteArray notObject = storedModule("[1, 2]");
    const QByteArray notJson = storedModule("{\"type\": ");
    for (const QByteArray &bad : {QByteArray("***"), notGzip, notObject, notJson})
        EXPECT_THROW(decodeModule(bad), JsFault) << bad.constData();
}

TEST(ScriptModuleEntry, MalformedTreesAreInternalErrors) {
    EXPECT_THROW(runModule(Json::parse(R"({"type": "Program", "body": [{"type": 5}]})")), JsFault);
    EXPECT_THROW(runModule(Json::parse(R"({"type": "Program", "body": {"type": "EmptyStatement"}})")), JsFault);
    EXPECT_THROW(runModule(Json::parse(R"({"type": "Program", "body": [{"type": "ExportNamedDeclaration",
        "declaration": null, "specifiers": [{"type": "ExportSpecifier", "local": {"type": "Identifier", "name": "nope"},
        "exported": {"type": "Identifier", "name": "nope"}}]}]})")),
                 JsFault);
}

} // namespace
} // namespace stelvane::notes::code::js
