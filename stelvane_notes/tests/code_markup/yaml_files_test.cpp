// Real YAML read by the YAML grammar: samples of the language's forms, each
// one read by a standard YAML library, with no error node and nothing left
// over, and the shapes of a few of them.

#include "stelvane_notes/src/editor/code/grammars/yaml.h"
#include "stelvane_notes/tests/code_markup/markup_trees.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

const lr::LRParser &yaml() { return grammars::yaml::yamlParser(); }


TEST(YamlFiles, LanguageForms) {
    const char *samples[] = {
        // a CI workflow: nested mappings and sequences, quoted and plain scalars, comments
        "name: build\non:\n  push:\n    branches: [main, 'release/*']\n  pull_request: {}\n\njobs:\n"
        "  test:\n    runs-on: ubuntu-latest  # the runner\n    steps:\n      - uses: actions/checkout@v4\n"
        "      - name: Run\n        run: |\n          make -j3\n          make test\n\n      - name: \"Done\"\n"
        "        if: ${{ always() }}\n",
        // sequences of sequences and mappings at the dash's column
        "- - a\n  - b\n- key: v\n  other: w\n-\n  - nested\n- [x, y]\n",
        // block literals with their headers
        "keep: |+\n  text\n\nstrip: >-\n  folded\n  lines\nindented: |2\n    two more\nlast: >\n  end\n",
        // anchors, aliases, tags and merge keys
        "base: &base\n  a: 1\nderived:\n  <<: *base\n  b: !!str 2\nset: !!set {x, y}\nlist: !custom [1, 2]\n",
        // explicit keys and flow collections over lines
        "? complex key\n: value\n? [a, b]\n: pair\nflow: {a: 1,\n  b: [2, 3],\n  c: {d: e}}\n",
        // several documents with directives
        "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n---\na: 1\n...\n---\n- b\n---\nplain\n",
        // scalars: multi-line plain, quoted over lines, colons and hashes inside
        "url: http://example.com:8080/path#frag\nlong: this plain scalar\n  goes on here\n"
        "q: \"a \\\"quoted\\\" word\n  over lines\"\nsingle: 'it''s'\nempty:\nnull_value: ~\n",
    };
    for (const char *sample : samples) {
        const QString text = QString::fromUtf8(sample);
        const int error = firstErrorAt(yaml(), text);
        EXPECT_EQ(error, -1) << sample << "\nnear: " << (error < 0 ? "" : text.mid(error, 40).toStdString());
    }
}

TEST(YamlFiles, Shapes) {
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"- - a\n  - b\n- c\n",
         "Stream(Document(BlockSequence(-,Item(BlockSequence(-,Item(Literal),-,Item(Literal))),-,Item(Literal))))"},
        {"a: [b, c: d]\n",
         "Stream(Document(BlockMapping(Pair(Key(Literal),:,FlowSequence([,Item(Literal),,,Pair(Key(Literal),:,"
         "Literal),])))))"},
        {"--- !t\na: 1\n",
         "Stream(Document(DirectiveEnd,Tagged(Tag,BlockMapping(Pair(Key(Literal),:,Literal)))))"},
        {"a: 1\n---\nb: 2\n",
         "Stream(Document(BlockMapping(Pair(Key(Literal),:,Literal))),Document(DirectiveEnd,BlockMapping(Pair("
         "Key(Literal),:,Literal))))"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(yaml(), QString::fromUtf8(c.text)), c.tree) << c.text;
}

} // namespace
} // namespace stelvane::notes::code::markuptest
