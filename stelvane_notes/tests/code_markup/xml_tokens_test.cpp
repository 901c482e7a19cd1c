#include "stelvane_notes/src/editor/code/grammars/xml_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace xt = grammars::xml_tokens;

// Open elements, outermost first.
xt::ElementRef xmlOpen(std::initializer_list<const char *> names) {
    xt::ElementRef cx;
    for (const char *name : names)
        cx = std::make_shared<const xt::ElementContext>(xt::ElementContext{QString::fromUtf8(name), cx});
    return cx;
}

auto xmlStartTag(std::initializer_list<const char *> open) {
    xt::ElementRef cx = xmlOpen(open);
    return [cx](TestInput &in) { xt::startTag(in, cx.get()); };
}
auto xmlScanTo(int term, const char *marker) {
    return [term, marker](TestInput &in) { xt::scanTo(in, term, QString::fromUtf8(marker)); };
}

TEST(XmlTokens, TagStarts) {
    expectTokens({
        {"a start tag", xmlStartTag({}), "<a>", 0, Token{1, 0, 1}},
        {"the innermost element's close tag", xmlStartTag({"a", "b"}), "</b>", 0, Token{2, 0, 2}},
        {"blanks before the name", xmlStartTag({"a"}), "</ \n a>", 0, Token{2, 0, 2}},
        {"an outer element's close tag", xmlStartTag({"a", "b"}), "</a>", 0, Token{3, 0, 0}},
        {"names keep their case", xmlStartTag({"A"}), "</a>", 0, Token{4, 0, 2}},
        {"no element open", xmlStartTag({}), "</a>", 0, Token{4, 0, 2}},
        {"no name", xmlStartTag({"a"}), "</>", 0, Token{5, 0, 2}},
        {"a name with its punctuation", xmlStartTag({"x:a-b.c_d"}), "</x:a-b.c_d>", 0, Token{2, 0, 2}},
        {"a prefix of the open name", xmlStartTag({"ab"}), "</a>", 0, Token{4, 0, 2}},
        {"a declaration", xmlStartTag({}), "<!DOCTYPE a>", 0, std::nullopt},
        {"a processing instruction", xmlStartTag({}), "<?xml?>", 0, std::nullopt},
        {"not a tag", xmlStartTag({}), "a<", 0, std::nullopt},
    });
    xt::ElementRef cx = xmlOpen({"élan"});
    expectTokens(
        {{"names beyond ASCII", [cx](TestInput &in) { xt::startTag(in, cx.get()); }, "</élan>", 0, Token{2, 0, 2}}});
}

TEST(XmlTokens, BodiesUpToTheirEndMarker) {
    expectTokens({
        {"a comment body", xmlScanTo(36, "-->"), "a-b-->", 0, Token{36, 0, 3}},
        {"dashes not followed by >", xmlScanTo(36, "-->"), "a--b- -->", 0, Token{36, 0, 6}},
        {"an empty comment", xmlScanTo(36, "-->"), "-->", 0, std::nullopt},
        {"an unterminated comment", xmlScanTo(36, "-->"), "a\nb", 0, Token{36, 0, 3}},
        {"a processing instruction", xmlScanTo(37, "?>"), "xml a?b?>", 0, Token{37, 0, 7}},
        {"a CDATA section with ]] inside", xmlScanTo(38, "]]>"), "a]]b]]>", 0, Token{38, 0, 4}},
        {"the end of input", xmlScanTo(38, "]]>"), "", 0, std::nullopt},
    });
}

TEST(XmlTokens, TagNamesAfterWhiteSpace) {
    auto nameAt = [](const QString &text, int offset) {
        lr::InputStream input(text);
        lr::CachedToken token;
        input.reset(0, &token);
        return xt::tagNameAfter(input, offset);
    };
    EXPECT_EQ(nameAt("< \tAb c", 1), QString("Ab"));
    EXPECT_EQ(nameAt("<>", 1), std::nullopt);
    EXPECT_EQ(nameAt("<", 1), std::nullopt);
}

} // namespace
} // namespace stelvane::notes::code::markuptest
