/*
 * Checks how space messages and what they carry are read from JSON, cut to their limits and
 * written back. A message without its id, text or time is refused, while a bad optional part is
 * dropped and the rest kept. Many tests start from a small valid object and change a field or two,
 * so a failure points at the rule concerned. Activities with their expiry, the text gathered for
 * automod and the progress of uploads are covered as well.
 */
#include "quorvel_messaging/spaces/game_activities.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

// A fixed time in milliseconds, so that nothing here depends on the real clock.
constexpr qint64 kMessageNow = 1'700'000'000'000LL;
// The author is handed to fromJson beside the JSON, not read from it.
const QString kAuthor = QString(32, QLatin1Char('a'));

// A valid attachment without uploader or time: on reading, these are filled in from the message
// that carries it.
Json messageFile(const std::string &name) {
    return Json{{"id", std::string(32, 'f')},
                {"n", name},
                {"z", 10},
                {"m", "text/plain"},
                {"h", ""},
                {"k", QByteArray(32, 'k').toBase64().toStdString()},
                {"p", QByteArray(8, 'p').toBase64().toStdString()}};
}

// The name has blanks and at signs around it on purpose; reading must bring it down to "Ann".
Json messageBase(const std::string &text = "hello") {
    return Json{{"id", "m1"}, {"x", text}, {"at", kMessageNow}, {"n", " @@Ann "}};
}

std::optional<HangoutMessage> readMessage(const Json &j) { return HangoutMessage::fromJson(j, kAuthor); }

TEST(SpaceMessage, ReadsTheRequiredFieldsAndTheBareName) {
    auto m = readMessage(messageBase());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Ann");
    EXPECT_EQ(m->from, kAuthor);
    EXPECT_EQ(m->text, "hello");
    for (const char *missing : {"id", "x", "at"}) {
        Json j = messageBase();
        j.erase(missing);
        EXPECT_FALSE(readMessage(j)) << missing;
    }
    // The time must be a whole number; 1.5 is refused, not rounded.
    Json floatAt = messageBase();
    floatAt["at"] = 1.5;
    EXPECT_FALSE(readMessage(floatAt));
    // Blanks alone are no text when the message carries nothing else.
    EXPECT_FALSE(readMessage(messageBase("   ")));
}

// The order of precedence is sticker, files, poll, cards. Each object below carries two neighbours
// in that order, and the later one must be gone after reading.
TEST(SpaceMessage, ExtrasExcludeOneAnother) {
    Json stickerAndFiles = messageBase("");
    stickerAndFiles["st"] = "cat-wave_1";
    stickerAndFiles["a"] = Json::array({messageFile("a.txt")});
    auto sticker = readMessage(stickerAndFiles);
    ASSERT_TRUE(sticker); // a sticker needs no text
    EXPECT_EQ(sticker->sticker, QStringLiteral("cat-wave_1"));
    EXPECT_TRUE(sticker->files.empty());

    Json filesAndPoll = messageBase();
    // "w" is the text as typed, while "x" is what a reader without these extras would show. When
    // both are there, "w" is the one that counts.
    filesAndPoll["w"] = "q";
    filesAndPoll["a"] = Json::array({messageFile("a.txt")});
    filesAndPoll["pl"] = Json{{"o", {"x", "y"}}};
    auto files = readMessage(filesAndPoll);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->files.size(), 1u);
    EXPECT_EQ(files->files[0].uploader, "Ann");
    EXPECT_EQ(files->files[0].at, kMessageNow);
    EXPECT_FALSE(files->poll);

    Json pollAndCards = messageBase();
    pollAndCards["w"] = "Lunch?";
    pollAndCards["pl"] = Json{{"o", {"x", "y"}}, {"m", 1}};
    pollAndCards["em"] = Json::array({Json{{"ti", "card"}}});
    auto poll = readMessage(pollAndCards);
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->poll && poll->poll->multi);
    EXPECT_TRUE(poll->cards.empty());
    EXPECT_EQ(poll->text, "Lunch?");

    pollAndCards["w"] = " ";
    EXPECT_FALSE(readMessage(pollAndCards)); // a poll needs a question
}

TEST(SpaceMessage, VoiceNeedsExactlyOneFileAndNoSticker) {
    Json two = messageBase();
    // A voice mark that does not fit is dropped without refusing the message: two files are too
    // many, and a sticker pushes the files out.
    two["w"] = "";
    two["vo"] = 1;
    two["a"] = Json::array({messageFile("a.m4a"), messageFile("b.m4a")});
    EXPECT_FALSE(readMessage(two)->voice);
    two["a"] = Json::array({messageFile("a.m4a")});
    EXPECT_TRUE(readMessage(two)->voice);
    two["st"] = "cat-wave";
    EXPECT_FALSE(readMessage(two)->voice);
}

TEST(SpaceMessage, CutsTextsByWhatTheMessageCarries) {
    // The same 2500 characters are cut to 2000 beside a file but stay whole in a plain message,
    // whose limit is 4000. A poll's question is cut to 300.
    const std::string long2500(2500, 'x');
    Json withFile = messageBase();
    withFile["w"] = long2500;
    withFile["a"] = Json::array({messageFile("a.txt")});
    EXPECT_EQ(readMessage(withFile)->text.size(), 2000);
    EXPECT_EQ(readMessage(messageBase(long2500))->text.size(), 2500);
    EXPECT_EQ(readMessage(messageBase(std::string(5000, 'x')))->text.size(), 4000);
    Json poll = messageBase();
    poll["w"] = std::string(400, 'q');
    poll["pl"] = Json{{"o", {"x", "y"}}};
    EXPECT_EQ(readMessage(poll)->text.size(), 300);
}

TEST(SpaceMessage, MentionsAreRebasedAndChecked) {
    Json j = messageBase("  @bob hi");
    // A mention is start, length and id, counted in the text as sent. Trimming the two leading
    // blanks of "  @bob hi" moves the start from 2 to 0.
    j["mn"] = Json::array({Json::array({2, 4, "bob"})});
    auto m = readMessage(j);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->mentions.size(), 1u);
    EXPECT_EQ(m->mentions[0], (Mention{0, 4, "bob"}));

    QString many;
    std::vector<Mention> list;
    // Thirty-one good mentions, four characters apart. The first thirty are kept, so the last one
    // left is p29.
    for (int i = 0; i < 31; ++i) {
        list.push_back({int(many.size()), 3, QStringLiteral("p%1").arg(i)});
        many += QStringLiteral("@ab ");
    }
    const auto kept = Mention::checked(list, many);
    ASSERT_EQ(kept.size(), 30u);
    EXPECT_EQ(kept.back().id, "p29");

    // The emoji takes two UTF-16 units, so the text before the blank is four units long. A length
    // of 3 would cut the pair in half, and 4 takes it whole.
    const QString emoji = QStringLiteral("@a\U0001F600 x");
    struct Case {
        const char *why;
        Mention m;
        QString text;
        bool kept;
    } cases[] = {
        {"length 82", {0, 82, "a"}, QStringLiteral("@") + QString(90, 'a'), false},
        {"length 81", {0, 81, "a"}, QStringLiteral("@") + QString(90, 'a'), true},
        {"ends in a surrogate pair", {0, 3, "a"}, emoji, false},
        {"holds the whole pair", {0, 4, "a"}, emoji, true},
        {"no at sign", {0, 3, "a"}, QStringLiteral("xab"), false},
        {"line feed", {0, 3, "a"}, QStringLiteral("@a\nb"), false},
        {"trailing blank", {0, 3, "a"}, QStringLiteral("@a b"), false},
        {"bad id", {0, 3, "a b"}, QStringLiteral("@ab"), false},
        {"past the end", {0, 4, "a"}, QStringLiteral("@ab"), false},
    };
    // Each mention is checked on its own, so overlap and the limit of thirty cannot be what drops
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(Mention::checked({c.m}, c.text).size(), c.kept ? 1u : 0u) << c.why;

    // same start: the shorter wins, the longer overlaps it
    const auto same = Mention::checked({{0, 5, "long"}, {0, 3, "short"}}, QStringLiteral("@abcd"));
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].id, "short");
}

TEST(SpaceMessage, OptionalPartsAreDroppedOneByOne) {
    Json j = messageBase();
    j["th"] = "m1"; // its own id
    // A receipt of five entries is dropped, while the one of two entries further down is kept.
    j["pr"] = Json{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
    j["rp"] = Json{{"id", ""}, {"x", "q"}};
    // An id of 17 characters costs the message its blend tag, though the name is fine.
    j["cb"] = Json{{"i", std::string(17, 'c')}, {"n", "Circle"}};
    auto m = readMessage(j);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->thread);
    EXPECT_FALSE(m->paid);
    EXPECT_FALSE(m->reply);
    EXPECT_FALSE(m->blend);
    j["th"] = std::string(65, 't');
    EXPECT_FALSE(readMessage(j)->thread);
    j["th"] = "root";
    j["pr"] = Json{{"a", 1}, {"b", nullptr}};
    j["cb"] = Json{{"i", "c1"}, {"n", "  Circle  "}, {"h", "neon"}};
    m = readMessage(j);
    EXPECT_EQ(m->thread, QStringLiteral("root"));
    ASSERT_TRUE(m->paid);
    // The unknown colour "neon" becomes "indigo" instead of costing the tag, and the blanks around
    // the name are trimmed.
    EXPECT_EQ(m->blend, (BlendTag{"c1", "Circle", "indigo"}));
    // a null receipt entry is not written back
    EXPECT_EQ(m->toJson()["pr"], (Json{{"a", 1}}));
}

TEST(SpaceMessage, WritesAFallbackAndReadsBack) {
    HangoutMessage m;
    m.id = "m9";
    m.name = "Ann";
    m.at = kMessageNow;
    m.text = "see these";
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"})
        m.files.push_back(*SpaceFile::fromJson(messageFile(n), kAuthor, kMessageNow));
    // Four files are shown as two names and a count. With three, further down, the names are
    // listed in full.
    EXPECT_EQ(m.what(), QStringLiteral("📎 a.txt, b.txt and 2 more"));
    const Json j = m.toJson();
    EXPECT_EQ(j["x"], "📎 a.txt, b.txt and 2 more\nsee these");
    EXPECT_EQ(j["w"], "see these");
    // Uploader and time are left out because reading fills them in again from the message.
    EXPECT_FALSE(j["a"][0].contains("u"));
    EXPECT_FALSE(j["a"][0].contains("at"));
    auto back = HangoutMessage::fromJson(j, kAuthor);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->files.size(), 4u);
    // Reading back takes "w", so the line naming the files does not end up in the text and grow
    // with each round.
    EXPECT_EQ(back->text, m.text);
    m.files.resize(3);
    EXPECT_EQ(m.what(), QStringLiteral("📎 a.txt, b.txt, c.txt"));
    EXPECT_EQ(m.summary(), QStringLiteral("📎 a.txt, b.txt, c.txt · see these"));

    HangoutMessage plain;
    plain.id = "p";
    plain.text = QString(200, 'y');
    const SpaceReply quote = SpaceReply::of(plain);
    // 139 characters and the ellipsis make 140, the length of a cut quote.
    EXPECT_EQ(quote.text, QString(139, 'y') + QStringLiteral("…"));
}

TEST(SpaceMessage, Polls) {
    auto p = PollSpec::of({"a", " a ", "  ", QString(90, 'o')}, false);
    ASSERT_TRUE(p);
    // Options are trimmed, blank ones dropped and long ones cut to 80 characters. Duplicates stay:
    // "a" and " a " become two equal options.
    EXPECT_EQ(p->options, (QStringList{"a", "a", QString(80, 'o')}));
    EXPECT_FALSE(PollSpec::of({"a", " "}, false));
    // Ten entries, but one string among them. Those of another type don't count, which leaves
    // fewer than the two options a poll needs.
    Json onlyOne{{"o", Json::array({"x", 1, 2, 3, 4, 5, 6, 7, 8, 9})}};
    EXPECT_FALSE(PollSpec::fromJson(onlyOne));
    EXPECT_EQ(PollSpec::fromJson(Json{{"o", {"x", "y"}}})->toJson(), (Json{{"o", {"x", "y"}}}));
}

TEST(SpaceMessage, GameActivities) {
    const qint64 day = 24LL * 3600 * 1000;
    // A start eight days back or a day ahead is not believed, and the time of reading takes its
    // place.
    for (qint64 s : {kMessageNow - 8 * day, kMessageNow + day})
        EXPECT_EQ(GameActivity::fromJson(Json{{"n", "Chess"}, {"s", s}}, kMessageNow)->since, kMessageNow);
    // Three hours are 10,800,000 ms. One more makes the length 0, but the activity itself is kept.
    auto song = GameActivity::fromJson(Json{{"n", "Song\n"}, {"k", "m"}, {"l", 10800001}, {"a", "Band"}}, kMessageNow);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->name, "Song");
    EXPECT_EQ(song->length, 0);
    EXPECT_EQ(song->words(kMessageNow), "Listening to Song · Band");
    EXPECT_FALSE(GameActivity::fromJson(Json{{"n", "\t "}}, kMessageNow));

    GameActivity g{"Chess", kMessageNow, false, {}, 0};
    // Less than a minute shows no duration at all, and full hours show no minutes, as the 120
    // minutes below do.
    EXPECT_EQ(g.words(kMessageNow + 30'000), "Playing Chess");
    EXPECT_EQ(g.words(kMessageNow + 61 * 60'000), "Playing Chess · 1 h 1 min");
    EXPECT_EQ(g.words(kMessageNow + 120 * 60'000), "Playing Chess · 2 h");
    EXPECT_EQ(g.words(kMessageNow + 5 * 60'000), "Playing Chess · 5 min");
}

TEST(SpaceMessage, FriendsActivitiesCountForTwelveMinutes) {
    qint64 now = kMessageNow;
    // The clock is a lambda over now, so changing that variable is what makes time pass.
    GameActivities activities([&] { return now; });
    int notices = 0;
    QObject::connect(&activities, &GameActivities::changed, &activities, [&] { ++notices; });
    // Without a sender there is nobody to hold the activity for, so it is ignored without a
    // notice.
    activities.heard(QString(), Json{{"n", "Chess"}});
    EXPECT_EQ(notices, 0);
    activities.heard("ab", Json{{"n", "Chess"}});
    activities.heard("ab", Json{{"n", "Chess"}}); // the same activity again: no notice
    EXPECT_EQ(notices, 1);
    now += 720'000 - 1;
    ASSERT_TRUE(activities.of("ab"));
    EXPECT_EQ(activities.of("ab")->name, "Chess");
    now += 1;
    EXPECT_FALSE(activities.of("ab")); // 12 minutes after it was heard
    activities.heard("ab", Json{{"n", "Go"}});
    // The count goes from 1 to 2 for "Go" alone: the expiry just before gave no notice of its own.
    EXPECT_EQ(notices, 2);
    activities.heard("ab", Json{{"n", "  "}}); // no activity: cleared
    EXPECT_FALSE(activities.of("ab"));
    EXPECT_EQ(notices, 3);
    activities.heard("ab", std::nullopt); // nothing held: no notice
    EXPECT_EQ(notices, 3);

    // The whole set: entries that don't read are skipped, the rest kept.
    activities.heardAll(Json{{"ab", {{"n", "Chess"}}}, {"cd", {{"x", 1}}}, {"ef", "Chess"}, {"gh", {{"n", "Go"}}}});
    // The set arrives as one change, so two new activities make one notice. "cd" has no name and
    // "ef" is not an object, so both are skipped.
    EXPECT_EQ(notices, 4);
    EXPECT_TRUE(activities.of("ab"));
    EXPECT_FALSE(activities.of("cd"));
    EXPECT_FALSE(activities.of("ef"));
    EXPECT_EQ(activities.of("gh")->name, "Go");
    activities.heardAll(Json{{"gh", {{"n", "Go"}}}, {"ab", {{"n", "Chess"}}}}); // the same set
    EXPECT_EQ(notices, 4);
    activities.heardAll(Json::array()); // not a map: ignored
    EXPECT_TRUE(activities.of("ab"));
    // An empty map, unlike the array above, is a valid set and clears what was held.
    activities.heardAll(Json::object());
    EXPECT_EQ(notices, 5);
    EXPECT_FALSE(activities.of("ab"));
}

TEST(SpaceMessage, AutomodTextGathersEveryShownText) {
    HangoutMessage m;
    m.text = "body";
    auto card = MessageCard::fromJson(Json{{"k", "news"},
                                           {"ds", "desc"},
                                           {"fl", {Json{{"n", "A"}, {"v", "1"}}, Json{{"v", "2"}}}},
                                           {"ac", {Json{{"l", "Go"}, {"id", "go"}}}},
                                           {"ft", "foot"}});
    ASSERT_TRUE(card);
    m.cards.push_back(*card);
    // The body comes first, then the card's heading, description, footer, fields and button
    // labels. A field without a name gives its value alone, and the button's id is left out as it
    // is not shown.
    EXPECT_EQ(automodTextOf(m), "body\nnews\ndesc\nfoot\nA 1\n2\nGo");
}

TEST(OutgoingSpaceMessage, ProgressWeighsBySize) {
    OutgoingMessage o;
    OutgoingFile a;
    a.size = 100;
    // A stored file counts as done even though its own progress was not set: (100 + 300 × 0.5) /
    // 400 = 0.625.
    a.stored = *SpaceFile::fromJson(messageFile("a"), kAuthor);
    OutgoingFile b;
    b.size = 300;
    b.progress = 0.5;
    // The files are copied into shared pointers here, so later changes must go through o.files;
    // changing b would have no effect.
    o.files = {std::make_shared<OutgoingFile>(a), std::make_shared<OutgoingFile>(b)};
    EXPECT_DOUBLE_EQ(o.progress(), 0.625);
    EXPECT_FALSE(o.failed());
    // One file with an error makes the message failed, but it can be tried again only once that
    // file is marked retryable.
    o.files[1]->error = "no room";
    EXPECT_TRUE(o.failed());
    EXPECT_FALSE(o.retryable());
    o.files[1]->retryable = true;
    EXPECT_TRUE(o.retryable());
}

} // namespace
} // namespace quorvel
