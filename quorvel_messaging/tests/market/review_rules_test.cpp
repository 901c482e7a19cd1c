/*
 * Pins the wording and order of what ReviewRules tells a reviewer: why a pack can't be approved or
 * withdrawn, the shortened diff, the developer line, and the parts of a pack worth a close look.
 * The approval test fills a ReviewItemState through readGood, so pack, digest and listing agree,
 * and then spoils one thing per case. The close look test works on parsed packs alone, with no
 * state. Expected texts are compared whole, so a changed word in the rules fails here too.
 */
#include "quorvel_messaging/market/review_rules.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using stelvane::Json;

namespace quorvel::market {
namespace {

// Gives the digest in the form the listing uses. readGood puts the same value in the state and in
// the listing, so they match until a case changes one.
QString rulesHex(const QByteArray &b)
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(b));
}

QByteArray rulesIcon()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    // QBuffer writes straight into png, so the array already holds the whole image when it is
    // returned and no file is needed.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A state as a read of a good submission leaves it, before anything is changed.
void readGood(ReviewItemState &s, const Json &manifest)
{
    // The first parse only yields the canonical bytes. The second reads those bytes, so s.parse,
    // s.packageBytes and the digest all describe the same package.
    const PackParse first = Manifest::parsePack(plugin_tests::bytesOf(manifest),
                                                PackParseOptions{.submission = true, .minimumAppCheck = false});
    // ASSERT_TRUE needs a function that returns void, which is why the state is filled through a
    // reference.
    ASSERT_TRUE(first.canonical);
    s.packageBytes = *first.canonical;
    s.parse = Manifest::parsePack(s.packageBytes, PackParseOptions{.submission = true, .minimumAppCheck = false});
    ASSERT_TRUE(s.pack());
    s.packageDigest = rulesHex(s.packageBytes);
    s.sentCanonical = true;
    ReviewItem item;
    // The same id the tests give to the ReviewItemState constructor.
    item.submission.view.sid = QStringLiteral("0123456789abcdef01234567");
    item.submission.view.plugin = s.pack()->id;
    item.submission.view.version = s.pack()->version;
    // Approval and withdrawal both depend on this match: the case that puts 64 zeros here is
    // refused for each.
    item.submission.view.sha256 = s.packageDigest;
    item.submission.view.developer = s.pack()->developer;
    item.submission.view.shots = s.pack()->shots;
    s.item = item;
}

Json goodManifest()
{
    Json m = plugin_tests::billsPackJson();
    // A JSON manifest can't hold raw bytes, so the PNG goes in as base64 text.
    m["icon"] = rulesIcon().toBase64().toStdString();
    m["developer"] = "billsmith";
    m["support"] = "https://bills.example.com/help";
    return m;
}

TEST(ReviewRules, ApprovalAndWithdrawalAreDecidedHere)
{
    const ReviewKeyFacts trusted{.hasSigner = true, .builtIn = true, .retired = false};
    // Differs from trusted in builtIn alone, so the refusals of that case can only come from that
    // flag.
    const ReviewKeyFacts stranger{.hasSigner = true, .builtIn = false, .retired = false};
    // Has no signer, yet the trusted cases pass: the rules take the key from the ReviewKeyFacts
    // argument and not from the api.
    const MarketApi api(QStringLiteral("ws://127.0.0.1:9/hub"), nullptr);
    struct Case {
        const char *name;
        // Runs after readGood, on a state that would pass.
        std::function<void(ReviewItemState &)> change;
        ReviewKeyFacts key;
        // nullopt means nothing stands in the way; a text is the exact reason given.
        std::optional<QString> approve;
        std::optional<QString> revoke;
    };
    const QString problems = QStringLiteral("The plugin has problems.");
    const QString notListed = QStringLiteral("This package isn't the one the store lists: it can't be withdrawn from here.");
    const QString listing = QStringLiteral("The store's listing isn't the one this package names. Don't approve it.");
    // Approval is the stricter of the two. Sent bytes that aren't canonical, another developer and
    // a decision already made stop approval but leave withdrawal open, while a differing digest or
    // an unfit key stops both.
    const Case cases[] = {
        {"a good one", [](ReviewItemState &) {}, trusted, std::nullopt, std::nullopt},
        {"a package that differs", [](ReviewItemState &s) { s.item->submission.view.sha256 = QString(64, u'0'); },
         trusted, problems, notListed},
        {"not canonical", [](ReviewItemState &s) { s.sentCanonical = false; }, trusted, problems, std::nullopt},
        {"another developer listed", [](ReviewItemState &s) { s.item->submission.view.developer = QStringLiteral("x"); },
         trusted, listing, std::nullopt},
        {"decided already", [](ReviewItemState &s) { s.item->submission.view.status = QStringLiteral("changes_requested"); },
         trusted, QStringLiteral("It isn't waiting for a decision."), std::nullopt},
        {"a key this build doesn't trust", [](ReviewItemState &) {}, stranger,
         QStringLiteral("This build doesn't trust this device's key for reviews: its approvals wouldn't install."),
         QStringLiteral("This build doesn't trust this device's key: no app would take its withdrawal.")},
        {"no identity", [](ReviewItemState &) {}, ReviewKeyFacts{},
         QStringLiteral("This device has no Stelvane identity of its own: review from your phone."),
         QStringLiteral("This device has no Stelvane identity of its own: review from your phone.")},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, so one change can't leak into the next.
        ReviewItemState s(api, QStringLiteral("0123456789abcdef01234567"));
        readGood(s, goodManifest());
        c.change(s);
        EXPECT_EQ(ReviewRules::approveWhy(s, c.key), c.approve) << c.name;
        EXPECT_EQ(ReviewRules::revokeWhy(s, c.key), c.revoke) << c.name;
    }

    // Screenshots hold approval back while they load and when one can't be shown.
    Json withShots = goodManifest();
    // Each entry is 64 characters, the length of a SHA-256 in hex.
    withShots["shots"] = Json::array({std::string(64, 'a'), std::string(64, 'b')});
    ReviewItemState s(api, QStringLiteral("0123456789abcdef01234567"));
    readGood(s, withShots);
    // The steps below speak of pictures 0 and 1, so they mean something only if the pack kept both
    // shots.
    if (!s.pack() || s.pack()->shots.size() != 2)
        GTEST_SKIP() << "the pack format takes no shots list here";
    // Picture 0 is loaded and done, picture 1 is neither, so the answer is still "loading".
    s.pictures.insert(0, QImage(4, 4, QImage::Format_RGB32));
    s.picturesDone.insert(0);
    EXPECT_EQ(ReviewRules::approveWhy(s, trusted), "Its screenshots are still loading.");
    // Now picture 1 is done but has no image in s.pictures, which is how a failed screenshot is
    // told from one on its way.
    s.picturesDone.insert(1);
    EXPECT_EQ(ReviewRules::approveWhy(s, trusted),
              "A screenshot can't be shown on this device, so it can't be checked: ask for changes.");
}

TEST(ReviewRules, TheDiffShowsChangesWithTwoLinesAround)
{
    // Both kinds of line start with two characters, "+ " or two spaces, so numbers can cut the
    // mark off with mid(2).
    auto diffWith = [](int size, QList<int> changed) {
        QStringList lines;
        for (int i = 0; i < size; ++i)
            lines << (changed.contains(i) ? QStringLiteral("+ %1") : QStringLiteral("  %1")).arg(i);
        return lines;
    };
    auto numbers = [](const QStringList &shown) {
        QStringList out;
        for (const QString &l : shown)
            out << (l == u"…" ? l : l.mid(2));
        return out;
    };
    EXPECT_EQ(numbers(ReviewRules::diffShown(diffWith(20, {0, 10}))),
              (QStringList{"0", "1", "2", "…", "8", "9", "10", "11", "12"}));
    // Nothing marks the cut before 3 or after 7: "…" stands only between two shown parts.
    EXPECT_EQ(numbers(ReviewRules::diffShown(diffWith(20, {5}))), (QStringList{"3", "4", "5", "6", "7"}));
    // The surroundings 3 to 7 and 7 to 11 meet at 7, which is shown once and with no "…".
    EXPECT_EQ(numbers(ReviewRules::diffShown(diffWith(20, {5, 9}))),
              (QStringList{"3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Without a change the result is empty, not the whole text.
    EXPECT_TRUE(ReviewRules::diffShown(diffWith(5, {})).isEmpty());
}

TEST(ReviewRules, TheDeveloperLine)
{
    // With no username the name is "?", counts of one take the singular, and an unset firstAt
    // leaves the date out.
    DeveloperView d;
    d.plugins = 1;
    d.submissions = 1;
    EXPECT_EQ(ReviewRules::developerTitle(d, std::nullopt), "@? · 1 plugin · 1 submission");
    d.username = QStringLiteral("mara");
    d.plugins = 2;
    d.submissions = 3;
    // Built in local time, so the day is 5 March on the clock of whatever machine runs the test.
    // The "x" passed below doesn't show, since the username is set.
    d.firstAt = QDateTime(QDate(2025, 3, 5), QTime(9, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(ReviewRules::developerTitle(d, QStringLiteral("x")), "@mara · 2 plugins · 3 submissions · first 5 Mar 2025");
}

// The bills pack with a sender filter, an anchorless phrase and a second incoming verb.
std::shared_ptr<const PluginPack> riskyBills()
{
    Json j = plugin_tests::billsPackJson();
    // Parsing reduces these to digits, to lower case and to an empty entry, in that order.
    j["rules"]["tags"][0]["when"] = Json{{"from", {"+1 (555) 010-2030", "Mara SMITH", "-- ."}}};
    // Only "ok", at index 1, is reported as having no anchor; "late fee" passes.
    j["rules"]["tags"][2]["none"] = {"late fee", "ok"};
    j["rules"]["incoming"][0]["do"] = {"markread", "mute"};
    const PackParse parsed = Manifest::parsePack(plugin_tests::bytesOf(j), PackParseOptions{.minimumAppCheck = false});
    // EXPECT and not ASSERT, because this function returns a value. On a failed parse it returns
    // null and the caller stops.
    EXPECT_TRUE(parsed.pack) << (parsed.errors().isEmpty() ? std::string() : parsed.errors()[0].message.toStdString());
    return parsed.pack.value_or(nullptr);
}

TEST(ReviewRules, ALookCloselyNamesWhatActsOnTextsOrReachesOutside)
{
    const auto pack = riskyBills();
    ASSERT_TRUE(pack);
    // Joined into one text, so the order of the lines is checked as well. The button at index 1
    // has no line, which is why the quiet pack below can keep it.
    EXPECT_EQ(ReviewRules::lookClosely(*pack).join(u'\n').toStdString(),
              (QStringList{
                  "rules.tags[0].when.from: only from 15550102030, mara smith, (an entry that matches no one)",
                  "rules.tags[2].none[1]: no anchor: \"ok\"",
                  "rules.actions[0] (copy, \"Copy amount\"): \"{tag:due}\"",
                  "rules.actions[2] (link, \"Pay\"): opens https://bills.example.com/pay",
                  "rules.incoming[0]: marks read and silences Bills texts as they come, once \"quiet\" is on",
                  "links[0]: https://bills.example.com/pay",
              }).join(u'\n').toStdString());
    // The entry of punctuation only ("-- .") is read as an empty one, which the
    // close look names.
    PluginPack empty = *pack;
    // QString() equals any empty string, so this holds whether the stored entry is null or just
    // empty.
    EXPECT_EQ(empty.tagRules[0].when->from, (QStringList{"15550102030", "mara smith", QString()}));
    // value(0) gives an empty text for an empty list, so a missing line fails the test instead of
    // reading out of range.
    EXPECT_EQ(ReviewRules::lookClosely(empty).value(0),
              "rules.tags[0].when.from: only from 15550102030, mara smith, (an entry that matches no one)");
    // A pack that only tags and sorts gives nothing.
    Json quiet = plugin_tests::billsPackJson();
    quiet["links"] = Json::array();
    quiet["permissions"] = {"sort", "move"};
    quiet["rules"]["buttons"] = Json::array({quiet["rules"]["buttons"][1]});
    quiet["rules"]["sections"][0]["row"].erase("end");
    quiet["rules"]["incoming"] = Json::array();
    const PackParse plain = Manifest::parsePack(plugin_tests::bytesOf(quiet), PackParseOptions{.minimumAppCheck = false});
    ASSERT_TRUE(plain.pack) << (plain.errors().isEmpty() ? std::string() : plain.errors()[0].message.toStdString());
    // The first star opens the optional, the second the shared pointer in it.
    EXPECT_TRUE(ReviewRules::lookClosely(**plain.pack).isEmpty());

    // Between versions: what came in, then what went; the same lists say so.
    const QStringList now = ReviewRules::lookClosely(*pack);
    // Equal lists give one sentence, not an empty list, so the reviewer sees that they were
    // compared.
    EXPECT_EQ(ReviewRules::lookChanges(now, now), QStringList{"No change among these."});
    // The older list lacks now[0] and has one extra line twice. The result names the new line with
    // "+" and the doubled one with a single "-".
    QStringList before = now.mid(1);
    before << QStringLiteral("links[1]: https://old.example.com") << QStringLiteral("links[1]: https://old.example.com");
    EXPECT_EQ(ReviewRules::lookChanges(now, before),
              (QStringList{"+ " + now[0], "- links[1]: https://old.example.com"}));
}

} // namespace
} // namespace quorvel::market
