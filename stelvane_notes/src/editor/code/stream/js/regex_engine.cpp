#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"

#include "stelvane_notes/src/editor/code/stream/js/js.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtGlobal>

namespace stelvane::notes::code::js::regex {

namespace {

// One match context for the process (the interpreter runs on one thread).
struct Contexts {
    pcre2_compile_context *compile = nullptr;
    pcre2_match_context *match = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
    bool jit = false;

    Contexts() {
        compile = pcre2_compile_context_create(nullptr);
        // Closest to the script's line terminators (\n, \r; U+2028/9 are not).
        pcre2_set_newline(compile, PCRE2_NEWLINE_ANYCRLF);
        match = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(match, kMatchLimit);
        pcre2_set_depth_limit(match, kMatchLimit);
        uint32_t hasJit = 0;
        pcre2_config(PCRE2_CONFIG_JIT, &hasJit);
        // The same switch as Qt's engine, for runs under valgrind.
        jit = hasJit != 0 && qEnvironmentVariable("QT_ENABLE_REGEXP_JIT") != u"0";
        if (jit) {
            jitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
            pcre2_jit_stack_assign(match, nullptr, jitStack);
        }
    }
};

Contexts &contexts() {
    static Contexts c;
    return c;
}

QString errorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, 256);
    return n < 0 ? QStringLiteral("error %1").arg(code)
                 : QString(reinterpret_cast<const QChar *>(buffer), n);
}

bool isClassEscape(QChar c) {
    return c == u'd' || c == u'D' || c == u'w' || c == u'W' || c == u's' || c == u'S';
}

// The script's white space (\s): the engine's own \s covers ASCII only.
const QString kScriptSpaces = QStringLiteral(
    "\\t\\n\\x0b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff");

// A pattern as the engine reads it with the script's meaning:
// - \s and \S (outside a class, and \s inside one) name the script's white
//   space; \v is U+000B alone, not the engine's vertical-space class;
// - without the u flag a dash next to a class escape inside [...] ([\w-.],
//   [.-\d]) is a literal dash, which the engine would call a bad range.
QString scriptPattern(const QString &source, bool unicode) {
    QString out;
    out.reserve(source.size() + 8);
    bool inClass = false;
    bool classStart = false;         // nothing of the class written yet
    bool lastWasClassEscape = false; // the atom just written in a class
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar e = source[i + 1];
            ++i;
            if (e == u'v') {
                out += QStringLiteral("\\x0b");
            } else if (e == u's' && inClass) {
                out += kScriptSpaces;
            } else if ((e == u's' || e == u'S') && !inClass) {
                out += (e == u's' ? QStringLiteral("[") : QStringLiteral("[^")) + kScriptSpaces + u']';
            } else {
                out += c;
                out += e;
            }
            lastWasClassEscape = inClass && isClassEscape(e);
            classStart = false;
            continue;
        }
        out += c;
        if (!inClass) {
            if (c == u'[') {
                inClass = classStart = true;
                lastWasClassEscape = false;
                if (i + 1 < n && source[i + 1] == u'^') out += source[++i];
            }
            continue;
        }
        if (c == u']') { // [] is the empty class, as the script reads it
            inClass = false;
            continue;
        }
        if (!unicode && c == u'-' && !classStart && i + 1 < n && source[i + 1] != u']') {
            const bool nextIsClassEscape = source[i + 1] == u'\\' && i + 2 < n && isClassEscape(source[i + 2]);
            if (lastWasClassEscape || nextIsClassEscape) out.insert(out.size() - 1, u'\\');
        }
        lastWasClassEscape = false;
        classStart = false;
    }
    return out;
}

} // namespace

struct Pattern::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    bool jitted = false;
    ~Impl() {
        if (data) pcre2_match_data_free(data);
        if (code) pcre2_code_free(code);
    }
};

Pattern::~Pattern() = default;

std::shared_ptr<const Pattern> Pattern::compile(const QString &source, Options options, QString *error) {
    Contexts &ctx = contexts();
    // The script's reading of \u, \x and unset back-references; $ only at
    // the very end; [] and [^] as empty and any-character classes.
    uint32_t flags = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;
    if (options.ignoreCase) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dotAll) flags |= PCRE2_DOTALL;
    // Lone surrogates in the text match nothing themselves but do not stop
    // the rest of the line from matching.
    if (options.unicode) flags |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    // \u{...} only in Unicode mode; outside it an escape the engine does not
    // know stands for its letter, as the script reads it (\j is j).
    pcre2_set_compile_extra_options(ctx.compile,
                                    options.unicode ? PCRE2_EXTRA_ALT_BSUX : PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
    int code = 0;
    PCRE2_SIZE offset = 0;
    const QString pattern = scriptPattern(source, options.unicode);
    pcre2_code *re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), flags,
                                   &code, &offset, ctx.compile);
    if (!re) {
        if (error) *error = errorMessage(code);
        return nullptr;
    }
    std::shared_ptr<Pattern> p(new Pattern);
    p->_impl = std::make_unique<Impl>();
    p->_impl->code = re;
    p->_unicode = options.unicode;
    uint32_t groups = 0;
    pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &groups);
    p->_groups = int(groups);
    if (ctx.jit) p->_impl->jitted = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) == 0;
    p->_impl->data = pcre2_match_data_create_from_pattern(re, nullptr);
    return p;
}

Pattern::Result Pattern::match(const QString &s, qsizetype from, bool anchored, Match &out) const {
    if (from < 0 || from > s.size()) return Result::None;
    const int rc = pcre2_match(_impl->code, reinterpret_cast<PCRE2_SPTR>(s.utf16()), PCRE2_SIZE(s.size()),
                               PCRE2_SIZE(from), anchored ? PCRE2_ANCHORED : 0, _impl->data, contexts().match);
    if (rc == PCRE2_ERROR_NOMATCH) return Result::None;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT)
        return Result::TooLong;
    // Under the u flag, text that is not well-formed UTF-16, or a start inside
    // a surrogate pair, matches nothing.
    if ((rc <= PCRE2_ERROR_UTF16_ERR1 && rc >= PCRE2_ERROR_UTF16_ERR3) || rc == PCRE2_ERROR_BADUTFOFFSET)
        return Result::None;
    if (rc < 0) throw JsFault(QStringLiteral("The regular-expression engine failed: ") + errorMessage(rc));
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(_impl->data);
    out.groups.assign(size_t(_groups) + 1, {});
    const int set = rc == 0 ? _groups + 1 : rc;
    for (int i = 0; i < set && i <= _groups; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) continue;
        out.groups[size_t(i)] = {qsizetype(ov[2 * i]), qsizetype(ov[2 * i + 1])};
    }
    return Result::Found;
}

} // namespace stelvane::notes::code::js::regex
