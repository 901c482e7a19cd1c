/*
 * Runs the Markdown bindings for Enter and Backspace on marked text, and checks when a pasted
 * address turns the selection into a link. The key cases fetch their command from markdownKeymap()
 * by key name, so they cover the table along with the commands. The paste cases get back a request
 * and have to apply it with update before there is a text to compare.
 */
#include "stelvane_notes/src/editor/commands/markdown_commands.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;

struct KeyCase {
    const char *before;
    const char *key;
    const char *after;  // nullptr: the command declines
};

void runKeyCases(const std::vector<KeyCase> &cases) {
    for (const KeyCase &c : cases) {
        StateHolder view(markedState(QString::fromUtf8(c.before)));
        // An unknown key leaves run empty, and the fatal check then ends the helper instead of
        // calling an empty function. If a key were listed twice, the last entry would win.
        Command run;
        for (const MarkdownKey &k : markdownKeymap())
            if (k.key == QLatin1String(c.key)) run = k.run;
        ASSERT_TRUE(run) << c.key;
        const bool handled = run(view);
        EXPECT_EQ(handled, c.after != nullptr) << c.key << " on\n" << c.before;
        EXPECT_EQ(marked(*view.state()), c.after ? c.after : c.before) << c.key << " on\n" << c.before;
    }
}

TEST(MarkdownCommands, EnterContinuesItems) {
    // Blanks before the cursor are dropped, U+FEFF among them, and a ticked box continues as an
    // open one. In the fourth row 2 and 3 move up to 3 and 4, while the 5 stays. Four blanks after
    // a dash are repeated in the new item, but five shrink to one. A blank line between items is
    // repeated too, with its quote marks, and a second line within an item gets only the indent.
    runKeyCases({
        {"- a§", "Enter", "- a\n- §"},
        {"* a  §", "Enter", "* a\n* §"},
        {"- [x] a§", "Enter", "- [x] a\n- [ ] §"},
        {"1. a§\n2. b\n3. c\n5. d", "Enter", "1. a\n2. §\n3. b\n4. c\n5. d"},
        {"3) a§", "Enter", "3) a\n4) §"},
        {"1.    a§", "Enter", "1.    a\n2.§"},
        {"1.     a§", "Enter", "1.     a\n2. §"},
        {"-    a§", "Enter", "-    a\n-    §"},
        {"-     a§", "Enter", "-     a\n- §"},
        {"> a§", "Enter", "> a\n> §"},
        {"> - a§", "Enter", "> - a\n> - §"},
        {"- a\n\n- b§", "Enter", "- a\n\n- b\n\n- §"},
        {"> - a\n>\n> - b§", "Enter", "> - a\n>\n> - b\n>\n> - §"},
        {"- a\n  b§", "Enter", "- a\n  b\n  §"},
        {"- a§\n- b§", "Enter", "- a\n- §\n- b\n- §"},
        {"- a\uFEFF§", "Enter", "- a\n- §"},
    });
}

TEST(MarkdownCommands, EnterEndsEmptyItemsAndQuotes) {
    // Numbers after an ended item close up, so 4 becomes 3. When an empty nested item joins the
    // outer list as 2 instead, the old 2 moves on to 3. The third row's result is the fourth row's
    // input: two presses end a tight list.
    runKeyCases({
        {"- a\n\n- §", "Enter", "- a\n\n§"},
        {"1. a\n2. b\n\n3. §\n4. c", "Enter", "1. a\n2. b\n\n§\n3. c"},
        // second item right under text: the list turns loose, then ends
        {"- a\n- §", "Enter", "- a\n\n- §"},
        {"- a\n\n- §", "Enter", "- a\n\n§"},
        // nested: the empty item becomes the outer list's next item
        {"1. a\n   - b\n\n   - §\n2. c", "Enter", "1. a\n   - b\n\n2. §\n3. c"},
        {"> a\n>\n> §", "Enter", "> a\n\n§"},
    });
}

TEST(MarkdownCommands, EnterDeclinesOutsideMarkup) {
    // A cursor inside the marker, a code block, an HTML block or a selection each make the command
    // decline. With two cursors, the one that can't be continued holds back the other as well.
    runKeyCases({
        {"a§", "Enter", nullptr},
        {"1§. a", "Enter", nullptr},
        {"```\n- a§\n```", "Enter", nullptr},
        {"<div>\n- a§\n</div>", "Enter", nullptr},
        {"- «a»", "Enter", nullptr},
        {"- a§\nb§", "Enter", nullptr},
    });
}

TEST(MarkdownCommands, BackspaceRemovesMarkupALevelAtATime) {
    // Each press undoes one step: extra blanks shrink to one, then the innermost marker goes, so
    // "> - a" becomes "> a" and the next press leaves "a". Below another item the marker turns
    // into blanks of the same width, three for "2. ", which keeps the text in the item above.
    runKeyCases({
        {"-   §b", "Backspace", "- §b"},
        {"- §a", "Backspace", "§a"},
        {"- a\n- §b", "Backspace", "- a\n  §b"},
        {"1. a\n2. §b", "Backspace", "1. a\n   §b"},
        {"> §a", "Backspace", "§a"},
        {"> - §a", "Backspace", "> §a"},
        {"- \uFEFF§b", "Backspace", "- §b"},
        {"- a§", "Backspace", nullptr},
        {"-§ a", "Backspace", nullptr},
        {"a§", "Backspace", nullptr},
    });
}

TEST(MarkdownCommands, ReadOnlyDeclines) {
    // The command is called directly because runKeyCases builds only editable states.
    StateHolder view(markedState(QStringLiteral("- a§"), true));
    EXPECT_FALSE(insertNewlineContinueMarkup(view));
    EXPECT_EQ(marked(*view.state()), "- a§");
}

TEST(MarkdownCommands, PasteAsLink) {
    struct PasteCase {
        const char *before;
        const char *pasted;
        const char *after;  // nullptr: pasted as plain text
    };
    const PasteCase cases[] = {
        {"a «word» b", "https://x.example/p", "a [word](https://x.example/p) b"},
        {"«word»", "www.x.example", "[word](https://www.x.example)"},
        {"«word»", "mailto:me@x.example\n", "[word](mailto:me@x.example)"},
        {"«word»", "https://x.example/(a)", "[word](https://x.example/(a))"},
        // what would close the link early or escape its end is encoded
        {"«word»", "https://x.example/x)", "[word](https://x.example/x%29)"},
        {"«word»", "https://x.example/(x", "[word](https://x.example/%28x)"},
        {"«word»", "https://x.example/x\\", "[word](https://x.example/x%5C)"},
        // more than one token is no address
        {"«word»", "https://x.example/x) more\nline", nullptr},
        {"«word»", "https://x.example/x y", nullptr},
        {"«word»", "hello", nullptr},
        {"§word", "https://x.example", nullptr},
        {"*a«b* c»", "https://x.example", nullptr},
        {"`c`«d»", "https://x.example", nullptr},
        {"`«a»`", "https://x.example", nullptr},
        {"[«a»](u)", "https://x.example", nullptr},
        {"«a\n\nb»", "https://x.example", nullptr},
    };
    for (const PasteCase &c : cases) {
        StateRef state = markedState(QString::fromUtf8(c.before));
        auto request = pasteUrlAsLink(*state, QString::fromUtf8(c.pasted));
        ASSERT_EQ(request.has_value(), c.after != nullptr) << c.before << " + " << c.pasted;
        if (!request) continue;
        EXPECT_EQ(request->userEvent, "input.paste");
        EXPECT_EQ(state->update(*request)->state()->doc()->toString().toStdString(), c.after) << c.pasted;
    }
}

} // namespace
} // namespace stelvane::notes::commands
