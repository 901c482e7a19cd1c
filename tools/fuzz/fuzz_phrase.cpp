// Phrases: any text compiles or fails with a PhraseError, and a compiled
// phrase searches any text without failing; a phrase made only of literals
// finds itself.
#include "stelvane_plugin_kit/phrase.h"
#include "tools/fuzz/fuzz_check.h"

using namespace stelvane::plugin_kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = fuzzBytes(data, size);
    const qsizetype cut = in.indexOf('\0');
    const QString phraseText = QString::fromUtf8(cut < 0 ? in : in.left(cut));
    const QString subject = QString::fromUtf8(cut < 0 ? in : in.mid(cut + 1)).left(2000);
    try {
        const Phrase p = Phrase::compile(phraseText);
        (void)p.find(PreparedText::of(normalizeForPhrases(subject)));
        if (!p.hasToken() && !phraseText.contains(u'{') && !phraseText.contains(u'}'))
            FUZZ_REQUIRE(p.matches(PreparedText::of(phraseText)));
    } catch (const PhraseError &e) {
        FUZZ_REQUIRE(!e.code.isEmpty() && !e.message.isEmpty());
    }
    return 0;
}
