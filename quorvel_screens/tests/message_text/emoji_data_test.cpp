/*
 * Follows the emoji table from its tab-separated text to its uses: parsed into entries, searched
 * by words, matched and expanded as shortcodes, and loaded once for several callers. Most tests
 * parse a small table with some odd rows, while the loader tests read the shipped resource or
 * throw. The expanding tests pass the text before and after a keystroke, each with its selection,
 * because a conversion depends on what was just typed and not on the text alone.
 */
#include "quorvel_messaging/message_text/emoji_data.h"

#include "stelvane_base/testing/wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// emoji, group, version, name, keywords, tones, shortcodes
const QString kSmallTable = QStringLiteral(
    "😄\t0\t0.6\tgrinning face with smiling eyes\tface happy_face smile\t\tsmile\n"
    "🙂\t0\t1.0\tslightly smiling face\tface smile\t\tslight_smile sm\n"
    "😸\t3\t0.6\tgrinning cat with smiling eyes\tcat smile\t\tsmile_cat\n"
    "❤️\t0\t0.6\tred heart\tlove\t\t heart \n"
    "💗\t0\t0.6\tgrowing heart\theart pulse\t\tgrowing\n"
    "👍\t1\t0.6\tthumbs up\t+1 hand\t👍🏻 👍🏼 👍🏽 👍🏾 👍🏿\tthumbsup +1\n"
    "🫨\t0\t15.0\tshaking face\tshake\t\tshaking\n"
    "🫸\t1\tabc\tunreadable version\tpush\t\tpush\n"
    "🪿\t3\t15.1\tgoose\tbird\t\tgoose\n"
    "\t0\t1.0\tno emoji\tx\t\tnothing\n"
    "😶\t0\t1.0\tsix columns\tquiet\t\n");

QStringList emojiOf(const QList<EmojiEntry> &entries) {
    QStringList out;
    for (const EmojiEntry &e : entries)
        out << e.emoji;
    return out;
}

TEST(EmojiTable, ParsedRows) {
    const EmojiData d = EmojiData::parse(kSmallTable);
    // Eight of the eleven rows are kept. The goose goes for its version, 15.1, while 15.0 stays;
    // the rows with no emoji and with six columns go too. A version that is no number does not
    // drop its row.
    EXPECT_EQ(emojiOf(d.entries), (QStringList{"😄", "🙂", "😸", "❤️", "💗", "👍", "🫨", "🫸"}));
    // The underscore in happy_face is read as a blank, and the blanks round the shortcode heart
    // are trimmed.
    EXPECT_EQ(d.entries[0].keywords, (QStringList{"face", "happy face", "smile"}));
    EXPECT_EQ(d.entries[3].shortcodes, (QStringList{"heart"}));
    EXPECT_EQ(d.entries[5].tones.size(), 5);
    EXPECT_EQ(d.entries[5].group, 1);
}

TEST(EmojiTable, SearchedByWords) {
    const EmojiData d = EmojiData::parse(kSmallTable);
    EXPECT_EQ(emojiOf(d.search(QStringLiteral(":smile:"))).first(), "😄");
    EXPECT_EQ(emojiOf(d.search(QStringLiteral("heart"))), (QStringList{"❤️", "💗"}));
    // Every word has to match: smile fits three rows, but only one of them is a cat as well. A
    // query with no word left in it finds nothing, not everything.
    EXPECT_EQ(emojiOf(d.search(QStringLiteral("smile cat"))), (QStringList{"😸"}));
    EXPECT_TRUE(d.search(QStringLiteral("  : ")).isEmpty());
    EXPECT_TRUE(d.search(QStringLiteral("heart zebra")).isEmpty());
}

TEST(EmojiTable, ShortcodesMatchedAndExpanded) {
    const EmojiData d = EmojiData::parse(kSmallTable);
    const EmojiShortcodes &codes = EmojiShortcodes::of(d);
    // Compares addresses: asking again for the same data gives the very same object.
    EXPECT_EQ(&codes, &EmojiShortcodes::of(d));
    // Case does not matter here. The goose has no shortcode because its row was dropped in
    // parsing.
    EXPECT_EQ(codes.emojiFor(QStringLiteral("ThumbsUp")), QStringLiteral("👍"));
    EXPECT_FALSE(codes.emojiFor(QStringLiteral("goose")));

    const auto matched = [&](const QStringList &recent) {
        QStringList out;
        for (const ShortcodeMatch &m : codes.match(QStringLiteral("sm"), recent))
            out << m.entry.emoji + u'=' + m.shortcode;
        return out;
    };
    // The exact shortcode comes first, ahead even of a recent emoji; being recent only moves the
    // cat before the other longer match.
    EXPECT_EQ(matched({}), (QStringList{"🙂=sm", "😄=smile", "😸=smile_cat"}));
    EXPECT_EQ(matched({QStringLiteral("😸")}), (QStringList{"🙂=sm", "😸=smile_cat", "😄=smile"}));

    // typed one key at a time, the closing colon converts
    TextValue before{QStringLiteral("ok :thumbsup"), 12, 12};
    TextValue now{QStringLiteral("ok :thumbsup:"), 13, 13};
    // The emoji takes two units, so the cursor lands at 3 + 2 = 5.
    EXPECT_EQ(codes.expand(before, now), (TextValue{QStringLiteral("ok 👍"), 5, 5}));
    // pasted whole, or after a letter, or with a selection: nothing
    EXPECT_FALSE(codes.expand(TextValue{QStringLiteral("ok "), 3, 3}, now));
    EXPECT_FALSE(codes.expand(TextValue{QStringLiteral("a:thumbsup"), 10, 10}, TextValue{QStringLiteral("a:thumbsup:"), 11, 11}));
    EXPECT_FALSE(codes.expand(before, TextValue{now.text, 12, 13}));
    // deleting never converts
    EXPECT_FALSE(codes.expand(now, before));
}

TEST(EmojiTable, Emoticons) {
    // Plays the typing of one space at the end and gives back "text|cursor", or "none" when
    // nothing is converted.
    const auto typed = [](const QString &before) {
        const QString now = before + u' ';
        const auto out = Emoticons::expand(TextValue{before, int(before.size()), int(before.size())},
                                           TextValue{now, int(now.size()), int(now.size())});
        return out ? out->text + u'|' + QString::number(out->end) : QStringLiteral("none");
    };
    // Two units of emoji and the typed space put the cursor at 3. Further down, an open backtick
    // or a letter right before the emoticon stops the conversion, while a closed pair of backticks
    // does not.
    EXPECT_EQ(typed(QStringLiteral(":)")), QStringLiteral("\U0001F642 |3"));
    EXPECT_EQ(typed(QStringLiteral("hi \\o/")), QStringLiteral("hi \U0001F64C |6"));
    EXPECT_EQ(typed(QStringLiteral("`a :)")), QStringLiteral("none"));
    EXPECT_EQ(typed(QStringLiteral("`a` :)")), QStringLiteral("`a` \U0001F642 |7"));
    EXPECT_EQ(typed(QStringLiteral(":d")), QStringLiteral("none"));
    EXPECT_EQ(typed(QStringLiteral("x:)")), QStringLiteral("none"));
    // deleting a space converts nothing
    EXPECT_FALSE(Emoticons::expand(TextValue{QStringLiteral(":) "), 3, 3}, TextValue{QStringLiteral(":)"), 2, 2}));

    // Works on the end of the text without a typed space, and keeps the blanks that follow the
    // emoticon.
    EXPECT_EQ(Emoticons::finished(QStringLiteral("see you <3")), QStringLiteral("see you \u2764\uFE0F"));
    EXPECT_EQ(Emoticons::finished(QStringLiteral("<3 \n")), QStringLiteral("\u2764\uFE0F \n"));
    EXPECT_EQ(Emoticons::finished(QStringLiteral("x<3")), QStringLiteral("x<3"));
    EXPECT_EQ(Emoticons::finished(QStringLiteral("`<3")), QStringLiteral("`<3"));
    EXPECT_EQ(Emoticons::finished(QStringLiteral("<3 ok")), QStringLiteral("<3 ok"));
}

TEST(EmojiTable, OfferedSets) {
    EXPECT_EQ(offeredEmojiSets().size(), 5);
    // An unknown id falls back to the system set, but has no font family.
    EXPECT_EQ(emojiSet(QStringLiteral("nope")).id, QStringLiteral("system"));
    EXPECT_FALSE(emojiFamilyOf(QStringLiteral("nope")));
    EXPECT_EQ(emojiFamilyOf(QStringLiteral("twemoji")), QStringLiteral("Quorvel Emoji Twemoji"));
}

TEST(EmojiTable, ShippedTableLoadsOnce) {
    int reads = 0;
    EmojiTableLoader loader([&reads](QString path) -> QCoro::Task<QByteArray> {
        ++reads;
        QFile f(QStringLiteral(":/") + path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no asset");
        co_return f.readAll();
    });
    // Two loads are asked for before either is waited on, and a third after both; a single read
    // has to serve all three.
    auto first = loader.load();
    auto second = loader.load();
    const EmojiTable a = waitFor(std::move(first));
    const EmojiTable b = waitFor(std::move(second));
    const EmojiTable c = waitFor(loader.load());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_GT(a->entries.size(), 1500);
    const EmojiShortcodes &codes = EmojiShortcodes::of(*a);
    EXPECT_EQ(codes.emojiFor(QStringLiteral("thumbsup")), QStringLiteral("\U0001F44D"));
    EXPECT_EQ(codes.emojiFor(QStringLiteral("heart")), QStringLiteral("\u2764\uFE0F"));
    for (const EmojiEntry &e : a->entries)
        EXPECT_FALSE(e.name.isEmpty()) << e.emoji.toStdString();
}

TEST(EmojiTable, MissingTableFailsEveryWaiter) {
    EmojiTableLoader loader([](QString) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("no asset");
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task and thrown to whoever waits, instead of leaving the call itself.
        co_return QByteArray();
    });
    EXPECT_THROW(waitFor(loader.load()), std::runtime_error);
}

} // namespace
} // namespace quorvel
