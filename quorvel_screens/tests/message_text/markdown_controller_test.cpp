/*
 * Checks how message markup looks while it is being written, at two levels: the spans a controller
 * computes for a text, and what a live edit field draws after keys, backspaces, input method
 * events or a change of controller. Both are turned into short strings, so that one comparison
 * covers positions and looks together. Further tests cover input filters that swap shortcodes and
 * emoticons for emoji, and mentions that keep their own look beside the markup.
 */
#include "quorvel_screens/message_text/markdown_controller.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// "start-end:look" per span, the look as b(old) i(talic) s(trike) u(nderline)
// m(ono) d(im) and the background's alpha in percent.
std::string describeFormat(const QTextCharFormat &f) {
    std::string out;
    if (f.fontWeight() >= 700)
        out += 'b';
    if (f.fontItalic())
        out += 'i';
    if (f.fontStrikeOut())
        out += 's';
    if (f.fontUnderline())
        out += 'u';
    if (f.fontFamilies().toStringList().contains(QStringLiteral("JetBrains Mono Variable")))
        out += 'm';
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().color().alphaF() < 0.5)
        out += 'd';
    // A format without a background still returns a default brush, whose opaque black would print
    // as 100, so the property is tested first. An alpha of 0.18 prints as 18.
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        out += std::to_string(qRound(f.background().color().alphaF() * 100));
    return out;
}

std::string describeSpans(const std::vector<ShownSpan> &spans) {
    std::string out;
    for (const ShownSpan &s : spans)
        out += std::to_string(s.start) + '-' + std::to_string(s.end) + ':' + (s.look ? describeFormat(*s.look) : "") + ' ';
    return out;
}

// The formats the field's first block draws with.
std::string describeField(const MarkdownEdit &edit) {
    std::string out;
    // The ranges come from the block's layout, so they also count composing text that is not in
    // the document yet. Stretches without a format are missing here, while a controller's spans
    // may list them with an empty look.
    for (const QTextLayout::FormatRange &r : edit.document()->firstBlock().layout()->formats())
        out += std::to_string(r.start) + '-' + std::to_string(r.start + r.length) + ':' + describeFormat(r.format) + ' ';
    return out;
}

TEST(ComposerMarkup, ShownSpans) {
    MarkdownController c;
    const QColor ink(20, 20, 20);
    EXPECT_TRUE(c.shown(QStringLiteral("plain words"), ink, std::nullopt).empty());
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("**hi**"), ink, std::nullopt)), "0-2:d 2-4:b 4-6:d ");
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("||x||"), ink, std::nullopt)), "0-2:d 2-3:18 3-5:d ");
    // Neighbouring markers that are both dim come out as one span: two asterisks and a backtick
    // make 0-3.
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("**`c`**"), ink, std::nullopt)), "0-3:d 3-4:bm10 4-7:d ");
    // quotes and list marks look plain in the composer
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("> q"), ink, std::nullopt)), "0-2:d 2-3: ");

    QTextCharFormat mention;
    mention.setFontUnderline(true);
    // The checks above rely on the controller's defaults, so these settings have to come after
    // them.
    c.mentionLook = mention;
    c.mentions = [](const QString &) { return QList<TextSpan>{{0, 4}}; };
    c.showsMarkup = [] { return false; };
    // With markup off the asterisks are neither dimmed nor paired, and everything after the
    // mention is one plain span up to 10.
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("@ann **x**"), ink, std::nullopt)), "0-4:u 4-10: ");
}

TEST(ComposerMarkup, TypedMarkupShowsAtOnce) {
    MarkdownEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("**hi**"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("**hi**"));
    EXPECT_EQ(describeField(edit), "0-2:d 2-4:b 4-6:d ");
    // taking a marker away takes the look away
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // With one closing asterisk left, the asterisks at 1 and 4 form the pair. The one at 0 is
    // plain text, so no range starts there.
    EXPECT_EQ(describeField(edit), "1-2:d 2-4:i 4-5:d "); // "*hi*" is italic
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(describeField(edit), "");
}

TEST(ComposerMarkup, PreeditInABoldWordIsUnderlined) {
    MarkdownEdit edit(QStringLiteral("**helo**"));
    QTextCursor c = edit.textCursor();
    // Position 5 lies between the l and the o, inside the bold word.
    c.setPosition(5);
    edit.setTextCursor(c);
    QInputMethodEvent composing(QStringLiteral("l"), {});
    QCoreApplication::sendEvent(&edit, &composing);
    // The composing l takes layout position 5 and pushes the o to 6-7 and the closing marker from
    // 6-8 to 7-9. It is bold like the letters around it, with the underline added.
    EXPECT_EQ(describeField(edit), "0-2:d 2-5:b 5-6:bu 6-7:b 7-9:d ");
    // This event has no preedit text, so it clears the composing l while it commits the real one.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("l"));
    QCoreApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("**hello**"));
    EXPECT_EQ(describeField(edit), "0-2:d 2-7:b 7-9:d ");
}

TEST(ComposerMarkup, ShortcodesConvertWhenTypedNotPasted) {
    const EmojiData table = EmojiData::parse(QStringLiteral("👍\t1\t0.6\tthumbs up\t\t\tthumbsup\n"));
    MarkdownEdit edit;
    // The first filter holds the table by reference, so the table has to outlive the field; it is
    // declared before it.
    edit.setInputFilters({
        [&table](const TextValue &a, const TextValue &b) { return EmojiShortcodes::of(table).expand(a, b); },
        &Emoticons::expand,
    });
    QTest::keyClicks(&edit, QStringLiteral("ok :thumbsup"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ok :thumbsup"));
    QTest::keyClicks(&edit, QStringLiteral(":"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ok 👍"));
    // The caret counts UTF-16 units: three for "ok " and two for the emoji.
    EXPECT_EQ(edit.textCursor().position(), 5);
    QTest::keyClicks(&edit, QStringLiteral(" :) "));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ok 👍 \U0001F642 "));

    MarkdownEdit pasted;
    pasted.setInputFilters({[&table](const TextValue &a, const TextValue &b) { return EmojiShortcodes::of(table).expand(a, b); }});
    // The ten characters arrive as one insertion, and the filter leaves them alone although the
    // same text typed key by key is converted.
    pasted.insertPlainText(QStringLiteral(":thumbsup:"));
    EXPECT_EQ(pasted.toPlainText(), QStringLiteral(":thumbsup:"));
}

} // namespace
} // namespace quorvel

#include "quorvel_screens/spaces/mention_controller.h"

namespace quorvel {
namespace {

TEST(ComposerMarkup, MentionsStandWhileTheirTextDoes) {
    QTextCharFormat look;
    look.setFontUnderline(true);
    MentionController c(look);
    // The second number of a Mention is a length, not an end: the ranges are 0-4 and 9-12, and the
    // latter covers "bob" in the first text.
    c.picked = {Mention{0, 4, QStringLiteral("ann")}, Mention{9, 3, QStringLiteral("bo")}};
    const QColor ink(Qt::black);
    // "@ann" stands; the second range no longer begins with an at sign
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("@ann and bob"), ink, std::nullopt)), "0-4:u 4-12: ");
    // a line feed inside a range undoes it
    EXPECT_TRUE(c.shown(QStringLiteral("@a\nn and bob"), ink, std::nullopt).empty());
    // a bold pair around a mention: the asterisks dim, the mention keeps its look
    EXPECT_EQ(describeSpans(c.shown(QStringLiteral("@ann **x**"), ink, std::nullopt)), "0-4:u 4-5: 5-7:d 7-8:b 8-10:d ");

    MarkdownEdit edit(QStringLiteral("@ann hi"));
    auto owned = std::make_unique<MentionController>(look);
    // The picks are set while the pointer is still held here, since setController takes the
    // controller over.
    owned->picked = {Mention{0, 4, QStringLiteral("ann")}};
    edit.setController(std::move(owned));
    // Setting the controller restyles text that was already in the field, with no key pressed.
    EXPECT_EQ(describeField(edit), "0-4:u ");
}

} // namespace
} // namespace quorvel
