/*
 * Tests a custom theme as a shareable code, as a source of CSS and as an entry in the settings
 * store. Most cases start from the theme that sea() returns and change one thing, while refused
 * codes are packed by hand from payload and codeOf, because code() could not be asked for them.
 * The store tests follow how saving, using and removing a theme also move the bubble setting and
 * the saved list.
 */
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Has to pass problem() as it stands, since tests alter one field and expect that field's
// sentence. The literal code further down is also tied to these values.
CustomTheme sea() {
    CustomTheme t;
    t.name = QStringLiteral("Sea");
    t.paper = QColor(0xFF, 0xFF, 0xFF);
    t.surface = QColor(0xF4, 0xF1, 0xEA);
    t.ink = QColor(0x16, 0x18, 0x1D);
    t.accent = QColor(0x0C, 0x7F, 0x7A);
    return t;
}

// A code over a hand-made payload.
QString codeOf(const QByteArray &payload, const char *prefix = "QT1") {
    // URL-safe letters without the closing "=". Sea's payload of 1 + 12 + 3 = 16 bytes gives 22
    // characters after the prefix.
    return QLatin1String(prefix) +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// One head byte, then paper, surface, ink and accent at three bytes each, then the name: 13 bytes
// before the name starts. The font number sits above the head's lowest bit, so 2 means font 1 and
// 8 means font 4.
QByteArray payload(int head, const QByteArray &name) {
    QByteArray p(1, char(head));
    p += QByteArray::fromHex("FFFFFF" "F4F1EA" "16181D" "0C7F7A");
    return p + name;
}

TEST(CustomThemeCode, SeaWritesItsCodeAndReadsBackFromAnywhereInAText) {
    const QString code = sea().code();
    EXPECT_EQ(code.toStdString(), "QT1AP____Tx6hYYHQx_elNlYQ");
    // The code is picked out of the words around it, and "=" padding added behind it does no harm.
    for (const QString &text : {code, QStringLiteral("try my theme: ") + code + QStringLiteral(" it's nice"),
                                code + QStringLiteral("==")}) {
        const auto t = CustomTheme::decode(text);
        ASSERT_TRUE(t) << text.toStdString();
        EXPECT_EQ(t->name.toStdString(), "Sea");
        // Writing the decoded theme again gives the same code, which covers the colours without
        // comparing them one by one.
        EXPECT_EQ(t->code(), code);
        EXPECT_FALSE(t->font);
    }
    CustomTheme mono = sea();
    mono.font = QStringLiteral("mono");
    mono.dark = true;
    mono.paper = QColor(0x10, 0x10, 0x10);
    mono.surface = QColor(0x20, 0x20, 0x20);
    mono.ink = QColor(0xF0, 0xF0, 0xF0);
    // Having a font is what moves a code to version 2; Sea without one stays at QT1.
    EXPECT_TRUE(mono.code().startsWith(u"QT2"));
    const auto back = CustomTheme::decode(mono.code());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->font.value_or(QString()).toStdString(), "mono");
    EXPECT_TRUE(back->dark);
}

TEST(CustomThemeCode, RefusesPayloadsAndHeadsOutOfRange) {
    // The limits come from the payload: 13 bytes leave no name and 13 + 41 = 54 is one too many.
    // C3 opens a two-byte UTF-8 sequence that 28 can't finish. The last code has 15 characters
    // after its prefix, which hold 11 whole bytes, fewer than the fixed part needs.
    const struct {
        QString code;
        const char *why;
    } cases[] = {
        {codeOf(payload(0, {})), "13 bytes, no name"},
        {codeOf(payload(0, QByteArray(41, 'a'))), "54 bytes"},
        {codeOf(payload(2, "Sea")), "version 1 with a font"},
        {codeOf(payload(0, "Sea"), "QT2"), "version 2 without a font"},
        {codeOf(payload(8, "Sea"), "QT2"), "font number 4"},
        {codeOf(payload(0, "\xC3\x28")), "malformed UTF-8"},
        {codeOf(payload(0, "a\tb")), "a control character"},
        {codeOf(payload(0, "   ")), "a blank name"},
        {QStringLiteral("QT1AP____Tx6hYYHQx"), "too short to be a code"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(CustomTheme::decode(c.code)) << c.why;
    // The longest name, 40 bytes after the 13 fixed ones, is still taken.
    EXPECT_TRUE(CustomTheme::decode(codeOf(payload(0, QByteArray(40, 'a'))))) << "53 bytes";
}

TEST(CustomThemeCode, ProblemsInOrder) {
    // The name limit counts UTF-8 bytes: twenty é take 40 and pass. By the WCAG formula #777777
    // has a contrast of about 4.5 to 1 on the white paper and passes, while #999999 has about 2.8
    // and is refused.
    const struct {
        QString name;
        QColor ink;
        std::optional<QString> font;
        // Null stands for no problem and is compared as an empty string below.
        const char *problem;
    } cases[] = {
        {QStringLiteral("  "), QColor(0x16, 0x18, 0x1D), {}, "Give it a name"},
        {QStringLiteral("Sea"), QColor(0x16, 0x18, 0x1D), QStringLiteral("comic"), "That font isn't one of the app's"},
        {QString(40, u'a'), QColor(0x16, 0x18, 0x1D), {}, nullptr},
        {QString(41, u'a'), QColor(0x16, 0x18, 0x1D), {}, "The name is too long"},
        {QString(20, QChar(0xE9)), QColor(0x16, 0x18, 0x1D), {}, nullptr}, // 40 bytes
        {QStringLiteral("Sea"), QColor(0x77, 0x77, 0x77), {}, nullptr},
        {QStringLiteral("Sea"), QColor(0x99, 0x99, 0x99), {}, "The words can't be read on the background"},
    };
    for (const auto &c : cases) {
        CustomTheme t = sea();
        t.name = c.name;
        t.ink = c.ink;
        t.font = c.font;
        const auto p = t.problem();
        EXPECT_EQ(p.value_or(QString()).toStdString(), c.problem ? c.problem : "") << c.name.toStdString();
    }
    CustomTheme dim = sea();
    // The paper stays white, so the background check passes and the sentence has to come from the
    // surface.
    dim.surface = QColor(0x30, 0x30, 0x30);
    EXPECT_EQ(dim.problem().value_or(QString()).toStdString(), "The words can't be read on the surface");
}

TEST(CustomThemeCode, InkOnAccentAndTheCss) {
    CustomTheme t = sea();
    t.accent = QColor(0xFF, 0xD4, 0x3B);
    // The light yellow takes Sea's dark ink; the blue below takes white.
    EXPECT_EQ(themes::hex(t.onAccent()).toStdString(), "#16181D");
    t.accent = QColor(0x0A, 0x6F, 0xE0);
    EXPECT_EQ(themes::hex(t.onAccent()).toStdString(), "#FFFFFF");
    const QString css = sea().css();
    EXPECT_TRUE(css.startsWith(":root[data-theme-preset='custom'] {\n  --brisomar-gray-1: #FFFFFF;\n"));
    EXPECT_TRUE(css.contains("  --brisomar-gray-12: #16181D;\n"));
    // The paper's channels at a fixed opacity.
    EXPECT_TRUE(css.contains("  --brisomar-glass-thin: rgba(255, 255, 255, 0.48);\n"));
    // The ink as decimals: 16 is 22, 18 is 24 and 1D is 29.
    EXPECT_TRUE(css.contains("  --brisomar-overlay: rgba(22, 24, 29, 0.4);\n"));
    EXPECT_TRUE(css.contains("  --app-on-accent: #FFFFFF;\n"));
    EXPECT_TRUE(css.contains("  --app-raised: var(--app-gray-2);\n"));
    // mix(paper, surface, 0.5): 249.5 rounds away from zero.
    EXPECT_TRUE(css.contains("  --brisomar-gray-2: #FAF8F5;\n")) << css.toStdString();
}

TEST(CustomThemeStore, UseRemembersTheBubbleAndRemoveStopsFirst) {
    looks_testing::LookStore s;
    AppState &state = *s.state;
    // A choice other than "theme", so that it can be seen being put aside by save and brought back
    // by remove.
    state.setBubble(QStringLiteral("blue"));
    CustomTheme::save(state, sea());
    EXPECT_EQ(state.bubble().toStdString(), "theme");
    EXPECT_EQ(state.choice("bubble_before_look", {}).toStdString(), "blue");
    // Saving also puts the theme in use; no separate call is made.
    EXPECT_EQ(CustomTheme::used(state)->code(), sea().code());
    CustomTheme::remove(state, sea());
    EXPECT_FALSE(CustomTheme::used(state));
    EXPECT_EQ(state.bubble().toStdString(), "blue");
    EXPECT_TRUE(CustomTheme::saved(state).isEmpty());

    // Saving in place of another keeps the list's order.
    CustomTheme other = sea();
    other.name = QStringLiteral("Sand");
    CustomTheme::save(state, sea());
    CustomTheme::save(state, other);
    CustomTheme renamed = sea();
    renamed.name = QStringLiteral("Ocean");
    // The third argument names the entry to replace: the list goes from Sea, Sand to Ocean, Sand
    // instead of gaining a third entry at the end.
    CustomTheme::save(state, renamed, sea());
    const QList<CustomTheme> saved = CustomTheme::saved(state);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].name.toStdString(), "Ocean");
    EXPECT_EQ(saved[1].name.toStdString(), "Sand");
}

TEST(CustomThemeStore, SavedListKeepsOnlyCodesThatRead) {
    looks_testing::LookStore s;
    // The setting is a JSON list of codes. The number and the text without a code are skipped one
    // by one, so Sea survives between them.
    s.state->set("custom_themes", QStringLiteral("[3, \"%1\", \"no code\"]").arg(sea().code()));
    EXPECT_EQ(CustomTheme::saved(*s.state).size(), 1);
    // Text that isn't JSON gives an empty list, not an error.
    s.state->set("custom_themes", QStringLiteral("{not json"));
    EXPECT_TRUE(CustomTheme::saved(*s.state).isEmpty());
}

} // namespace
} // namespace quorvel
