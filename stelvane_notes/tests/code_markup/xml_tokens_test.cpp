/*
 * Tests the XML tokenizers that depend on more than the next characters: tag starts, which are
 * judged against the chain of open elements, and bodies that run up to an end marker. The wrappers
 * bind that chain or marker to a tokenizer for use in the tables. The last test calls the name
 * lookup directly on an input stream.
 */
#include "stelvane_notes/src/editor/code/grammars/xml_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace xt = grammars::xml_tokens;
namespace xt_terms = grammars::xml_terms;

// Open elements, outermost first.
xt::ElementRef xmlOpen(std::initializer_list<const char *> names) {
    // An empty list leaves the handle null, which the tokenizer then receives as "no element
    // open". Otherwise the last name becomes the innermost element.
    xt::ElementRef cx;
    for (const char *name : names)
        cx = std::make_shared<const xt::ElementContext>(xt::ElementContext{QString::fromUtf8(name), cx});
    return cx;
}

auto xmlStartTag(std::initializer_list<const char *> open) {
    xt::ElementRef cx = xmlOpen(open);
    // The tokenizer takes a plain pointer, so the captured handle is what keeps the chain alive
    // while the table runs.
    return [cx](TestInput &in) { xt::startTag(in, cx.get()); };
}
auto xmlScanTo(int term, const char *marker) {
    return [term, marker](TestInput &in) { xt::scanTo(in, term, QString::fromUtf8(marker)); };
}

// For "</a>" inside b inside a, an empty MissingCloseTag comes first: b can be closed without
// using up any text, and the same "</a>" can then be read again for a. A name that matches no open
// element gives the mismatched term instead, and the comparison needs the full name in the same
// case.
TEST(XmlTokens, TagStarts) {
    expectTokens({
        {"a start tag", xmlStartTag({}), "<a>", 0, Token{xt_terms::StartTag, 0, 1}},
        {"the innermost element's close tag", xmlStartTag({"a", "b"}), "</b>", 0, Token{xt_terms::StartCloseTag, 0, 2}},
        {"blanks before the name", xmlStartTag({"a"}), "</ \n a>", 0, Token{xt_terms::StartCloseTag, 0, 2}},
        {"an outer element's close tag", xmlStartTag({"a", "b"}), "</a>", 0, Token{xt_terms::MissingCloseTag, 0, 0}},
        {"names keep their case", xmlStartTag({"A"}), "</a>", 0, Token{xt_terms::mismatchedStartCloseTag, 0, 2}},
        {"no element open", xmlStartTag({}), "</a>", 0, Token{xt_terms::mismatchedStartCloseTag, 0, 2}},
        {"no name", xmlStartTag({"a"}), "</>", 0, Token{xt_terms::incompleteStartCloseTag, 0, 2}},
        {"a name with its punctuation", xmlStartTag({"x:a-b.c_d"}), "</x:a-b.c_d>", 0,
         Token{xt_terms::StartCloseTag, 0, 2}},
        {"a prefix of the open name", xmlStartTag({"ab"}), "</a>", 0, Token{xt_terms::mismatchedStartCloseTag, 0, 2}},
        {"a declaration", xmlStartTag({}), "<!DOCTYPE a>", 0, std::nullopt},
        {"a processing instruction", xmlStartTag({}), "<?xml?>", 0, std::nullopt},
        {"not a tag", xmlStartTag({}), "a<", 0, std::nullopt},
    });
    xt::ElementRef cx = xmlOpen({"élan"});
    expectTokens({{"names beyond ASCII", [cx](TestInput &in) { xt::startTag(in, cx.get()); }, "</élan>", 0,
                   Token{xt_terms::StartCloseTag, 0, 2}}});
}

// The marker is left out of the token, and an empty body gives no token at all. Unlike raw
// template text, a body may run across line feeds in one token, and without a marker it reaches
// the end of input.
TEST(XmlTokens, BodiesUpToTheirEndMarker) {
    expectTokens({
        {"a comment body", xmlScanTo(xt_terms::commentContent, "-->"), "a-b-->", 0,
         Token{xt_terms::commentContent, 0, 3}},
        {"dashes not followed by >", xmlScanTo(xt_terms::commentContent, "-->"), "a--b- -->", 0,
         Token{xt_terms::commentContent, 0, 6}},
        {"an empty comment", xmlScanTo(xt_terms::commentContent, "-->"), "-->", 0, std::nullopt},
        {"an unterminated comment", xmlScanTo(xt_terms::commentContent, "-->"), "a\nb", 0,
         Token{xt_terms::commentContent, 0, 3}},
        {"a processing instruction", xmlScanTo(xt_terms::piContent, "?>"), "xml a?b?>", 0,
         Token{xt_terms::piContent, 0, 7}},
        {"a CDATA section with ]] inside", xmlScanTo(xt_terms::cdataContent, "]]>"), "a]]b]]>", 0,
         Token{xt_terms::cdataContent, 0, 4}},
        {"the end of input", xmlScanTo(xt_terms::cdataContent, "]]>"), "", 0, std::nullopt},
    });
}

TEST(XmlTokens, TagNamesAfterWhiteSpace) {
    auto nameAt = [](const QString &text, int offset) {
        lr::InputStream input(text);
        lr::CachedToken token;
        // The stream is placed at 0 before the lookup, and the offset counts from there; 1 steps
        // over the "<".
        input.reset(0, &token);
        return xt::tagNameAfter(input, offset);
    };
    EXPECT_EQ(nameAt("< \tAb c", 1), QString("Ab"));
    EXPECT_EQ(nameAt("<>", 1), std::nullopt);
    EXPECT_EQ(nameAt("<", 1), std::nullopt);
}

} // namespace
} // namespace stelvane::notes::code::markuptest
