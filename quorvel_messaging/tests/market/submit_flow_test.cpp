// With installs allowed: a pack file is read, kept as a draft on disk and
// checked with the Marketplace.
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/plugin_file.h"
#include "quorvel_messaging/market/submit_check.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {

TEST(SubmitFlow, APackFileLoadsKeepsItsDraftAndIsChecked) {
    // Declared first, so it is destroyed last and the folder outlives everything that keeps files
    // in it.
    QTemporaryDir dir;
    market_tests::FakeMarket fake;
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    InstalledPlugins installed(dir.filePath(QStringLiteral("app/plugins")), InstalledFlags{true, true});
    MarketSetup setup;
    setup.defaultHub = fake.hub();
    // Captures fake and signer by reference, so both have to outlive state; they are declared
    // above it for that.
    setup.live = [&] { return MarketApi(fake.hub(), signer); };
    MarketState state(installed, setup);

    const QString file = dir.filePath(QStringLiteral("bills.stelvaneplugin"));
    {
        // The inner block closes the file before it is read back. QFile buffers writes, so a read
        // while it is open could come up short.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        Json manifest = plugin_tests::billsPackJson();
        QImage icon(64, 64, QImage::Format_RGB32);
        icon.fill(Qt::darkYellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        manifest["icon"] = png.toBase64().toStdString();
        manifest["developer"] = "billsmith";
        manifest["support"] = "https://bills.example.com/help";
        // Written with indentation, as a person might save it. The request further down carries
        // parse.canonical, not these file bytes.
        f.write(stelvane::dumpJson(manifest, 2));
    }
    const QByteArray bytes = PluginFile::readAtMost(file, PluginFile::kMostRead);
    const PackParse parse = Manifest::parsePack(bytes, PackParseOptions{.submission = true, .minimumAppCheck = false});
    // Reports each issue with its code and path before the assertion below ends the test, so a
    // failure says what was wrong.
    for (const PackIssue &issue : parse.errors())
        ADD_FAILURE() << issue.code.toStdString() << " " << issue.path.toStdString();
    ASSERT_TRUE(parse.pack && parse.canonical);
    // Refers into parse, which has to stay alive as long as pack is used.
    const auto &pack = **parse.pack;

    SubmitDraft draft;
    draft.packId = pack.id;
    draft.name = pack.name;
    draft.version = pack.version;
    // The file is opened right after this, so the save has to be finished first.
    waitFor(state.drafts().saveDraft(draft, true));
    // The draft's folder carries the pack id, here "bills".
    const QString draftFile = state.folder() + QStringLiteral("/drafts/bills/draft.json");
    QFile kept(draftFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << draftFile.toStdString();
    const auto json = stelvane::parseJson(kept.readAll());
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["packId"], "bills");
    // The version set in the bills pack, come through the parse and the draft to the disk.
    EXPECT_EQ((*json)["version"], "1.2.0");

    // Asks through the state's own api, so the signature checked below also covers what
    // MarketSetup was given.
    SubmitCheck check([&] { return state.api(); }, [] { return false; });
    waitFor(check.maybeCheck(CheckFacts{.packLoaded = true, .canonical = parse.canonical,
                                        .parseHasErrors = !parse.errors().isEmpty(), .version = pack.version}));
    const auto asked = fake.seenAt(QStringLiteral("/market/submissions"));
    // A single request also shows that loading the pack and saving the draft sent nothing to this
    // path.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().method, "POST");
    EXPECT_TRUE(asked.front().signedWell);
    EXPECT_EQ(stelvane::parseJson(asked.front().body).value(),
              (Json{{"package", parse.canonical->toBase64().toStdString()}, {"check", true}}));
    EXPECT_TRUE(check.ok());
}

} // namespace quorvel::market
