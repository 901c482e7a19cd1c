// JSON: any bytes are read safely, exactly as the JSON library's own strict
// parse behind the nesting bound reads them, and what is read prints back to
// text that reads as the same value.
#include "stelvane_base/json.h"
#include "tools/fuzz/fuzz_check.h"

using stelvane::Json;

namespace {

std::optional<Json> libraryRead(const QByteArray &bytes) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && ++depth > 64) {
            return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

bool sameTree(const Json &a, const Json &b) {
    if (a.type() != b.type() || a != b)
        return false;
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i]))
                return false;
    } else if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameTree(*x, *y))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = fuzzBytes(data, size);
    const auto ours = stelvane::parseJson(in);
    const auto theirs = libraryRead(in);
    FUZZ_REQUIRE(ours.has_value() == theirs.has_value());
    if (ours) {
        FUZZ_REQUIRE(sameTree(*ours, *theirs));
        const auto again = stelvane::parseJson(stelvane::dumpJson(*ours));
        FUZZ_REQUIRE(again && *again == *ours);
    }
    return 0;
}
