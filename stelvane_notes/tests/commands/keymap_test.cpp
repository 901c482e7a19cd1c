/*
 * Sends key names through runKeyBindings and checks which command runs, then checks the make-up of
 * the key tables and the canonical spelling of key names. A binding either holds a function that
 * works on the state or names a view command, which goes to a callback given by the caller. The
 * first test uses the real default table, the second a small table of its own with the platform
 * passed in, so that both kinds of platform can be tried on one machine.
 */
#include "stelvane_notes/src/editor/commands/keymaps.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;

struct KeyRow {
    const char *before;
    const char *key;
    bool handled;
    const char *after;  // nullptr: unchanged
    const char *viewCommand = "";  // the view command that ran, if any
};

TEST(KeyTables, KeysOnThisPlatform) {
    // The results are those of a platform where Mod means Ctrl: Ctrl-a selects the whole text, for
    // example. Being handled and changing something are separate: ArrowLeft at the start of the
    // text is handled and moves nothing, so a row states both.
    const std::vector<KeyRow> rows{
        {"a§b\nc", "Ctrl-Enter", true, "ab\n§\nc"},
        {"a§b", "Enter", true, "a\n§b"},
        {"a§b", "Shift-Enter", true, "a\n§b"},
        // the Shift variant of a consuming key consumes too
        {"a\nb§", "Shift-ArrowDown", true, nullptr, "selectLineDown"},
        {"a\nb§", "Shift-PageUp", false, nullptr, "selectPageUp"},
        {"ab§", "Shift-Backspace", true, "a§"},
        {"§ab", "Shift-Delete", false, nullptr},
        {"«a *b* c»", "Ctrl-i", true, nullptr},
        {"a *b§c* c", "Ctrl-i", true, "a «*bc*» c"},
        {"a\nb§c\nd", "Alt-l", true, "a\n«bc\n»d"},
        {"a\nb§c\nd", "Ctrl-l", false, nullptr},
        {"a\nb§c\nd", "Ctrl-Shift-k", true, "a\nd§"},
        {"(a)§", "Ctrl-Shift-\\", true, "§(a)"},
        {"a§", "Ctrl-m", false, nullptr, "toggleTabFocusMode"},
        {"a§\nb", "Ctrl-Alt-ArrowUp", false, nullptr, "addCursorAbove"},
        {"a§\nb", "Ctrl-Alt-ArrowDown", false, nullptr, "addCursorBelow"},
        {"ab§", "Ctrl-b", false, nullptr},
        {"§ab", "Ctrl-f", false, nullptr},
        {"§ab", "Ctrl-k", false, nullptr},
        {"a b§", "Ctrl-ArrowLeft", true, "a §b"},
        {"ab *c§d* ef", "Alt-ArrowLeft", true, "ab §*cd* ef"},
        {"a§b", "Ctrl-a", true, "«ab»"},
        {"ab cd§", "Ctrl-Backspace", true, "ab §"},
        {"a§", "Ctrl-/", false, nullptr},
        {"a§", "Alt-A", false, nullptr},
        {"a§", "Ctrl-Alt-\\", true, nullptr},
        {"a§", "Ctrl-]", true, "  a§"},
        {"§ab", "ArrowLeft", true, nullptr},
        {"a§\nb", "Alt-ArrowUp", false, nullptr},
        {"a§\nb", "Alt-ArrowDown", true, "b\na§"},
        {"a«b»", "Escape", true, "ab§"},
    };
    for (const KeyRow &row : rows) {
        StateHolder view(markedState(QString::fromUtf8(row.before)));
        QStringList ran;
        // View commands arrive here by name. As the callback returns false, such a key counts as
        // handled only if its binding consumes it regardless: Shift-ArrowDown gives true and
        // Shift-PageUp false, though both reached the callback.
        const bool handled = runKeyBindings(defaultKeymap(), QString::fromUtf8(row.key), view,
                                            [&](const QString &name, EditorViewLike &) {
                                                ran << name;
                                                return false;  // none of these exists here
                                            });
        EXPECT_EQ(handled, row.handled) << row.key << " on " << row.before;
        if (row.after) {
            EXPECT_EQ(marked(*view.state()), row.after) << row.key;
        } else {
            // marked writes the cursors as well as the text, so an unchanged row also proves that
            // no cursor moved.
            EXPECT_EQ(marked(*view.state()), row.before) << row.key;
        }
        EXPECT_EQ(ran.join(u','), QString::fromUtf8(row.viewCommand)) << row.key;
    }
}

// Each platform reads its own name of a binding, else the shared one; the
// third platform's name is read on none of these.
TEST(KeyTables, EachPlatformReadsItsOwnName) {
    QStringList ran;
    auto binding = [&](const char *tag, const char *key, const char *macKey, const char *winKey, const char *linuxKey) {
        KeyBinding b;
        b.key = QString::fromUtf8(key);
        b.macKey = QString::fromUtf8(macKey);
        b.winKey = QString::fromUtf8(winKey);
        b.linuxKey = QString::fromUtf8(linuxKey);
        // ran is captured by reference and has to outlive the table. tag is copied as a bare
        // pointer, which holds because the callers pass string literals.
        b.run = [&ran, tag](EditorViewLike &) {
            ran << QString::fromUtf8(tag);
            return true;
        };
        return b;
    };
    const std::vector<KeyBinding> table{
        binding("redo", "Mod-y", "Mod-Shift-z", "", ""),
        binding("linux redo", "", "", "", "Ctrl-Shift-z"),
        binding("quit", "Ctrl-w", "", "Ctrl-q", ""),
    };
    // A platform's name replaces the shared one instead of joining it: on the Mac Shift-Meta-z
    // runs redo and Meta-y no longer does. With mac false winKey is read, so Ctrl-q quits, Ctrl-w
    // doesn't, and the binding with only a Linux name stays silent. On the Mac quit has no name of
    // its own and falls back to Ctrl-w.
    const struct {
        const char *key;
        bool mac;
        const char *ran;  // empty: not handled
    } rows[] = {
        {"Ctrl-y", false, "redo"},  {"Shift-Ctrl-z", false, ""}, {"Shift-Meta-z", true, "redo"},
        {"Meta-y", true, ""},       {"Ctrl-q", false, "quit"},   {"Ctrl-w", false, ""},
        {"Ctrl-w", true, "quit"},
    };
    for (const auto &row : rows) {
        // The list is shared by the bindings of all rows, so what the last row ran must go first.
        ran.clear();
        StateHolder view(markedState(QStringLiteral("a")));
        const bool handled = runKeyBindings(table, QString::fromUtf8(row.key), view, {}, row.mac);
        EXPECT_EQ(handled, *row.ran != 0) << row.key << (row.mac ? " on the Mac" : "");
        EXPECT_EQ(ran.join(u',').toStdString(), row.ran) << row.key << (row.mac ? " on the Mac" : "");
    }
}

TEST(KeyTables, ShapeOfTheTables) {
    const auto &def = defaultKeymap();
    const auto &std = standardKeymap();
    const auto &emacs = emacsStyleKeymap();
    // The tables nest: 13 bindings end the standard table of 39, which in turn ends the default
    // table of 59. The sizes are fatal checks because the loops below index by 20 and 26, and a
    // binding added to any table has to be counted here.
    ASSERT_EQ(def.size(), 20u + std.size());
    ASSERT_EQ(std.size(), 26u + emacs.size());
    ASSERT_EQ(emacs.size(), 13u);
    // Among the default table's own bindings, consumes must be set on Mod-i and on no other.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(def[i].consumes, def[i].key == u"Mod-i") << def[i].key.toStdString();
    for (size_t i = 0; i < std.size(); ++i)
        EXPECT_EQ(def[20 + i].key, std[i].key);
    // The copies carry the name as macKey and leave key empty, so off the Mac they have no name to
    // match. They also drop consumes, even for the first binding, which has it set in its own
    // table.
    for (size_t i = 0; i < emacs.size(); ++i) {
        const KeyBinding &copy = std[26 + i];
        EXPECT_TRUE(copy.key.isEmpty());
        EXPECT_EQ(copy.macKey, emacs[i].key);
        EXPECT_FALSE(copy.consumes);
        EXPECT_EQ(copy.commandName, emacs[i].commandName);
        // Function objects can't be compared with each other, so only the presence of one is.
        EXPECT_EQ(bool(copy.run), bool(emacs[i].run));
    }
    EXPECT_TRUE(emacs[0].consumes);
    EXPECT_FALSE(emacs[1].consumes);
    EXPECT_EQ(def[14].key, QStringLiteral("Mod-Alt-\\"));
    // One binding holds both the plain command and its Shift variant. The fixed indexes here must
    // be moved along when a binding is inserted before them.
    EXPECT_EQ(std[12].commandName, QStringLiteral("cursorPageUp"));
    EXPECT_EQ(std[12].shiftCommandName, QStringLiteral("selectPageUp"));
}

TEST(KeyTables, CanonicalNames) {
    // Modifiers come out in the order Shift, Meta, Ctrl, Alt, however the name had them, and short
    // forms such as "c-" work in either case. A capital letter means Shift plus the small one, so
    // "A" and "Shift-A" agree. A dash at the very end is the key itself, as in "Ctrl--", and Space
    // becomes a blank.
    const struct {
        const char *name;
        bool mac;
        const char *canonical;
    } rows[] = {
        {"Mod-Alt-\\", false, "Ctrl-Alt-\\"},
        {"Mod-Alt-\\", true, "Meta-Alt-\\"},
        {"Alt-A", false, "Shift-Alt-a"},
        {"Ctrl-Shift-k", false, "Shift-Ctrl-k"},
        {"Alt-Shift-Cmd-ArrowUp", true, "Shift-Meta-Alt-ArrowUp"},
        {"Ctrl--", false, "Ctrl--"},
        {"A", false, "Shift-a"},
        {"Shift-A", false, "Shift-a"},
        {"c-Space", false, "Ctrl- "},
        {"shift-MOD-z", false, "Shift-Ctrl-z"},
        {"a-s-m-x", false, "Shift-Meta-Alt-x"},
        {"Control-cmd-y", true, "Meta-Ctrl-y"},
        {"-", false, "-"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(normalizeKeyName(QString::fromUtf8(row.name), row.mac).toStdString(), row.canonical) << row.name;
    try {
        normalizeKeyName(QStringLiteral("Hyper-x"));
        ADD_FAILURE() << "an unknown modifier is an error";
    } catch (const std::invalid_argument &e) {
        // The message names the modifier alone, without the key that followed it.
        EXPECT_STREQ(e.what(), "Unrecognized modifier name: Hyper");
    }
}

} // namespace
} // namespace stelvane::notes::commands
