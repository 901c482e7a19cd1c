#include "stelvane_notes/src/editor/code/registry.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include <gtest/gtest.h>

using namespace stelvane::notes::code;

namespace {

struct FenceCase {
    const char *info;
    const char *name; // null: no language
};

TEST(FenceNames, InfoStringsResolveToCanonicalNames) {
    const FenceCase cases[] = {
        // aliases and case
        {"JS", "JavaScript"}, {"js", "JavaScript"}, {"node", "JavaScript"}, {"javascript", "JavaScript"},
        {"ts", "TypeScript"}, {"yml", "YAML"}, {"rb", "Ruby"}, {"c++", "C++"}, {"cs", "C#"}, {"ini", "Properties files"},
        {"c", "C"}, {"Markdown", "Markdown"}, {"vue", "Vue"}, {"haskell", "Haskell"},
        // only the first word counts; long aliases count anywhere in it
        {"python {linenos}", "Python"}, {"rust,ignore", "Rust"}, {"python3", "Python"}, {"html5", "HTML"},
        {"jsonc", "JSON"}, {"typescript-react", "TypeScript"}, {"cpp-header", "C++"},
        // short aliases only between non-word characters
        {"{.sh}", "Shell"}, {"{.js}", "JavaScript"}, {"sh-session", nullptr}, {"js,linenums", nullptr},
        {"golang", nullptr}, {"shell-session", "Shell"},
        // aliases holding a space never match
        {"ms sql", nullptr}, {"angular", nullptr},
        // plain text names no language (not LaTeX through "tex")
        {"text", nullptr}, {"plaintext", nullptr}, {"TEXT", nullptr}, {"text {x}", nullptr},
        {"tex", "LaTeX"}, {"latex", "LaTeX"}, {"context", "LaTeX"},
        {"", nullptr}, {"  js", nullptr}, {"nonesuch", nullptr},
    };
    for (const FenceCase &c : cases) {
        const std::optional<QString> got = languageNameOf(QString::fromUtf8(c.info));
        if (c.name)
            EXPECT_EQ(got.value_or(QStringLiteral("<none>")).toStdString(), c.name) << "info '" << c.info << "'";
        else
            EXPECT_FALSE(got) << "info '" << c.info << "' gave " << got->toStdString();
        // a second query answers the same from the cache
        EXPECT_EQ(languageNameOf(QString::fromUtf8(c.info)), got);
    }
}

TEST(FenceNames, CanonicalNamesAreCaseSensitiveAndEveryResolvedNameIsRegistered) {
    EXPECT_TRUE(languageNamed(QStringLiteral("JavaScript")));
    EXPECT_FALSE(languageNamed(QStringLiteral("javascript")));
    EXPECT_FALSE(languageNamed(QStringLiteral("Angular Template")));
    // The native modes take the names of their rows; each name is registered once.
    const QStringList names = registeredLanguages();
    // 24 by hand, 8 SQL dialects, 12 native line modes, 98 script-hosted ones.
    EXPECT_EQ(names.size(), 142);
    EXPECT_EQ(names.mid(0, 4), (QStringList{"JavaScript", "TypeScript", "JSX", "TSX"}));
    EXPECT_EQ(names.at(23), QStringLiteral("Markdown"));
    EXPECT_EQ(names.at(24), QStringLiteral("SQL"));
    EXPECT_EQ(names.at(32), QStringLiteral("C#"));
    for (const char *name : {"C#", "Kotlin", "Dart", "Scala", "Objective-C", "Swift", "Ruby", "Shell", "TOML", "diff",
                             "Lua", "Properties files", "SQL", "PLSQL", "Markdown", "APL", "MsGenny"}) {
        EXPECT_EQ(names.count(QString::fromUtf8(name)), 1) << name;
        EXPECT_TRUE(languageNamed(QString::fromUtf8(name))) << name;
    }
    EXPECT_EQ(languageNamed(QStringLiteral("C")) == languageNamed(QStringLiteral("C++")), false);
}

TEST(FenceNames, WholeJavaScriptCheckAndItsInstallationByScriptModes) {
    EXPECT_TRUE(wholeJavaScript(QStringLiteral("let x = 1;")));
    EXPECT_FALSE(wholeJavaScript(QStringLiteral("let x = ")));
    EXPECT_TRUE(wholeJavaScript(QString()));

    // Making a script-hosted mode installs the check where none is.
    js::syntaxCheck = nullptr;
    auto haskell = std::dynamic_pointer_cast<const stream::StreamLanguage>(languageNamed(QStringLiteral("Haskell")));
    ASSERT_TRUE(haskell);
    haskell->mode();
    ASSERT_TRUE(js::syntaxCheck);
    EXPECT_TRUE(js::syntaxCheck(QStringLiteral("let y = 2;")));
    EXPECT_FALSE(js::syntaxCheck(QStringLiteral("let x = ")));
}

} // namespace
