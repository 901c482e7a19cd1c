// The submit form apart from its widgets: a pack and its draft fill it, its
// problems and when it may be sent, and the send against the fake service.
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/submit_form.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::waitFor;

namespace quorvel::market {
namespace {

// Encodes a plain image in memory, so no image files are needed. A different size or colour gives
// different bytes, which the screenshot checks need to tell one picture from another.
QByteArray formPng(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A bills pack with all a submission needs.
Json formPackJson(const QString &version = QStringLiteral("1.2.0"))
{
    // The shared bills pack is only the base: the fields set below replace its own, and the icon
    // goes in as base64 text because a manifest is JSON.
    Json m = plugin_tests::billsPackJson();
    m["version"] = version.toStdString();
    m["icon"] = formPng(64, 64, Qt::darkYellow).toBase64().toStdString();
    m["developer"] = "billsmith";
    m["support"] = "https://bills.example.com/help";
    return m;
}

// What a form needs around it: a folder of its own, the fake service and the own market state. The
// callbacks capture this, so a rig must stay where it was built, and a form declared after it goes
// away first. Tests change username and signing on a form already made, and the form sees the
// change.
struct FormRig {
    QTemporaryDir dir;
    market_tests::FakeMarket fake;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // Built from dir's path, so dir has to be declared above it; state in turn is made from
    // installed.
    InstalledPlugins installed{dir.filePath(QStringLiteral("app/plugins")), InstalledFlags{true, true}};
    std::unique_ptr<MarketState> state;
    std::optional<QString> username = QStringLiteral("billsmith");
    bool signing = true;

    FormRig()
    {
        MarketSetup setup;
        setup.defaultHub = fake.hub();
        // Evaluated at each call and not once at setup, so turning signing off later gives an api
        // without a signer.
        setup.live = [this] { return MarketApi(fake.hub(), signing ? signer : nullptr); };
        state = std::make_unique<MarketState>(installed, setup);
    }

    // Given no submission, the form starts fresh; given one, it follows that submission and takes
    // over its screenshots.
    std::unique_ptr<SubmitForm> form(std::optional<SubmissionView> submission = std::nullopt)
    {
        SubmitInputs in;
        in.market = state.get();
        // Read through a callback, so resetting the rig's username closes sending on a form that
        // is already open.
        in.username = [this] { return username; };
        in.hubIsOther = [] { return false; };
        in.submission = std::move(submission);
        return std::make_unique<SubmitForm>(std::move(in));
    }

    // The own view with bills listed at that version.
    void listed(const QString &current)
    {
        // Goes in as the JSON the service would answer. It holds no submissions, so the version in
        // "current" is all the form can compare against.
        state->mine().seenMine(MyMarket::fromJson(
            Json{{"submissions", Json::array()},
                 {"plugins", Json::array({Json{{"id", "bills"}, {"listing", "listed"}, {"current", current.toStdString()}}})}}));
    }
};

// Only reads the manifest and hands the pack back. Nothing reaches the form's fields until apply
// is called with it, so a caller can pass a start version along.
SubmittingPack loadInto(SubmitForm &form, const Json &manifest)
{
    auto pack = form.read(stelvane::dumpJson(manifest));
    EXPECT_TRUE(pack.has_value());
    return *pack;
}

TEST(SubmitForm, APackAndItsDraftFillTheFormWithTheVersionRule)
{
    // The rows go from weakest to strongest source of the version: the pack's own, one past the
    // listed, the start version, then one typed into a draft. With 1.0.4 listed, a pack at 1.0.0
    // is too low and opens at 1.0.5; with 0.9.0 listed, 1.0.0 is already higher and stays.
    struct Case {
        const char *name;
        const char *listed;      // "" for none
        const char *start;       // "" for none
        const char *draftVersion; // "" for no draft of the version
        const char *version;
    };
    const Case cases[] = {
        {"unlisted keeps the pack's", "", "", "", "1.0.0"},
        {"listed higher proposes the next", "1.0.4", "", "", "1.0.5"},
        {"a start version wins", "1.0.4", "2.0.0", "", "2.0.0"},
        {"a typed version wins", "1.0.4", "2.0.0", "1.0.9", "1.0.9"},
        {"a newer pack keeps its own", "0.9.0", "", "", "1.0.0"},
    };
    for (const Case &c : cases) {
        // A new rig for each row, so that no draft or listing carries over into the next.
        FormRig rig;
        if (*c.listed)
            rig.listed(QString::fromLatin1(c.listed));
        if (*c.draftVersion) {
            SubmitDraft d;
            d.packId = QStringLiteral("bills");
            d.version = QString::fromLatin1(c.draftVersion);
            // A draft's value counts only when its field is named here; the draft further down
            // sets a name without naming the field, and the pack's name is used.
            d.changed = {QStringLiteral("version")};
            // The draft has to be stored before the form applies the pack, since that is when it
            // is looked up.
            waitFor(rig.state->drafts().saveDraft(d, false));
        }
        auto form = rig.form();
        const SubmittingPack pack = loadInto(*form, formPackJson(QStringLiteral("1.0.0")));
        form->apply(pack, *c.start ? std::optional<QString>(QString::fromLatin1(c.start)) : std::nullopt);
        EXPECT_EQ(form->version.toStdString(), c.version) << c.name;
    }

    // A draft that removed the icon opens without one, though the pack has one;
    // fields it never changed come from the pack.
    FormRig rig;
    SubmitDraft d;
    d.packId = QStringLiteral("bills");
    d.name = QStringLiteral("Old name");
    // Naming the icon while the draft holds none is how a removal is recorded. The name set above
    // isn't listed, so "Old name" must not show up.
    d.changed = {QStringLiteral("icon")};
    waitFor(rig.state->drafts().saveDraft(d, false));
    auto form = rig.form();
    form->apply(loadInto(*form, formPackJson()));
    EXPECT_FALSE(form->icon.has_value());
    EXPECT_EQ(form->name, QStringLiteral("Bills"));
    EXPECT_EQ(form->hue, QStringLiteral("amber"));
    EXPECT_EQ(form->shelf, QStringLiteral("organise"));
    // Loading it keeps the draft on disk.
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return QFile::exists(rig.state->folder() + QStringLiteral("/drafts/bills/draft.json")); }));
}

TEST(SubmitForm, ProblemsKeepSendingClosedAndSayWhy)
{
    FormRig rig;
    // The pack has the very version that is listed, so the form opens one higher, at 1.2.4, and
    // asks what's new. Where nothing is listed, as in the send test below, a form is ready without
    // that text.
    rig.listed(QStringLiteral("1.2.3"));
    auto form = rig.form();
    form->apply(loadInto(*form, formPackJson(QStringLiteral("1.2.3"))));
    EXPECT_EQ(form->version, QStringLiteral("1.2.4"));

    // Equal to the listed version is not enough, it must be higher. The problem is found again at
    // each call, so correcting the text is all it takes to clear it.
    form->setText(QStringLiteral("version"), QStringLiteral("1.2.3"));
    const QString versionProblem = QStringLiteral("Version: higher than 1.2.3, the version listed.");
    const QString newsProblem = QStringLiteral("What's new: say what's new in this version.");
    EXPECT_TRUE(form->formProblems().contains(versionProblem));
    EXPECT_TRUE(form->formProblems().contains(newsProblem));
    form->setText(QStringLiteral("version"), QStringLiteral("1.2.4"));
    form->setText(QStringLiteral("whatsNew"), QStringLiteral("Quieter at night."));
    EXPECT_EQ(form->formProblems(), QStringList());

    // Notes count like the service: 1000 go, 1001 don't.
    form->setText(QStringLiteral("notes"), QString(1000, u'n'));
    EXPECT_EQ(form->formProblems(), QStringList());
    form->setText(QStringLiteral("notes"), QString(1001, u'n'));
    EXPECT_EQ(form->formProblems(),
              QStringList{QStringLiteral(
                  "Notes: That's 1001 characters, and at most 1000 go: an emoji counts as two or more.")});
    EXPECT_EQ(form->sendHint(), QStringLiteral("Put the problems above right first."));
    // Emptied again so that the agreement is the only thing left to hold the form back.
    form->setText(QStringLiteral("notes"), QString());

    form->setAgreed(false);
    EXPECT_FALSE(form->ready());
    EXPECT_EQ(form->sendHint(), QStringLiteral("Agree to the guidelines first."));
    form->setAgreed(true);
    EXPECT_TRUE(form->ready()) << form->problems().join(u'\n').toStdString();
    EXPECT_EQ(form->sendHint(), QStringLiteral("It goes to Stelvane's review. You'll hear when it's decided."));

    // Without a username, or without an identity, it can't go.
    rig.username.reset();
    // Nothing on the form was touched: ready asks for the username and the signer anew each time.
    EXPECT_FALSE(form->ready());
    rig.username = QStringLiteral("billsmith");
    rig.signing = false;
    EXPECT_FALSE(form->ready());
    rig.signing = true;

    // A send refused for the package shows only its issues; another refusal its words too.
    form->sendError = MarketError(QStringLiteral("invalid_package"), QStringLiteral("The package isn't valid."), 400,
                                  {PackIssue{QStringLiteral("bad_name"), QStringLiteral("name"),
                                             QStringLiteral("name: Too long.")}});
    // The message's leading "name: " is the field's path and gives way to the label, so "name: Too
    // long." reads "Name: Too long." The general words of the refusal are left out because its
    // issues say more.
    EXPECT_EQ(form->problems(), QStringList{QStringLiteral("Name: Too long.")});
    // This refusal carries no issues, so its own message is all there is to show.
    form->sendError = MarketError(QStringLiteral("duplicate"), QStringLiteral("That version was sent already."), 409);
    EXPECT_EQ(form->problems(), QStringList{QStringLiteral("That version was sent already.")});
}

TEST(SubmitForm, SectionLinesTagsAndScreenshotsKeepTheirLimits)
{
    FormRig rig;
    auto form = rig.form();
    form->apply(loadInto(*form, formPackJson()));

    // Thirteen problems under one section show twelve and a count; each
    // section takes only its own fields.
    PackParse many;
    // The parse result is made by hand, because these are numbers of problems and paths that are
    // awkward to get from a real pack.
    for (int i = 0; i < 13; ++i)
        many.issues << PackIssue{QStringLiteral("bad_label"), QStringLiteral("labels[%1]").arg(i),
                                 QStringLiteral("labels[%1]: Not a tag.").arg(i)};
    // Belongs to another section, so it must not raise the count of the tag problems.
    many.issues << PackIssue{QStringLiteral("bad_support"), QStringLiteral("support"), QStringLiteral("No.")};
    form->parse = many;
    const QStringList under = form->sectionLines(QStringLiteral("listed"));
    // Thirteen lines again, but the last is the count: twelve problems, then "And 1 more." for the
    // thirteenth.
    ASSERT_EQ(under.size(), 13);
    EXPECT_EQ(under.front(), QStringLiteral("Tags: Not a tag."));
    EXPECT_EQ(under.back(), QStringLiteral("And 1 more."));
    EXPECT_EQ(form->sectionLines(QStringLiteral("version")), QStringList{QStringLiteral("Help link or email: No.")});
    EXPECT_EQ(form->sectionLines(QStringLiteral("shots")), QStringList());
    // Replaces the handmade result with a real one made from the form's present fields.
    form->reparse();

    form->labels.clear();
    for (const char *key : {"bills", "codes", "money", "work"})
        EXPECT_FALSE(form->label(QString::fromLatin1(key)).has_value());
    // The returned text is the refusal, and no value means the tag was taken. A fifth tag is
    // turned down and the four before it stay.
    EXPECT_EQ(form->label(QStringLiteral("travel")), QStringLiteral("Up to 4 tags."));
    EXPECT_EQ(form->labels.size(), 4);
    // The pack takes the four tags the form allows.
    form->reparse();
    ASSERT_TRUE(form->parse);
    for (const PackIssue &issue : form->parse->issues)
        EXPECT_FALSE(issue.path.startsWith(QLatin1String("labels"))) << issue.message.toStdString();
    // Calling label with a tag that is already in takes it out, so this goes through though the
    // list is full.
    EXPECT_FALSE(form->label(QStringLiteral("codes")).has_value());
    EXPECT_EQ(form->labels, (QStringList{"bills", "money", "work"}));
    // Marks the tags as the user's own, which lets a draft's tags win over the pack's.
    EXPECT_TRUE(form->changedFields.contains(QStringLiteral("labels")));

    const QByteArray red = formPng(640, 480, Qt::red);
    EXPECT_FALSE(form->addShot(red).has_value());
    // The same bytes a second time are refused with words, and the list keeps one copy.
    EXPECT_EQ(form->addShot(red), QStringLiteral("That screenshot is in already."));
    for (const QColor c : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::cyan)})
        form->addShot(formPng(640, 480, c));
    ASSERT_EQ(form->shots.size(), 4);
    // With red, green, blue and cyan in, the list is full. Unlike a fifth tag, a fifth screenshot
    // gives no message; it is simply not added.
    EXPECT_FALSE(form->addShot(formPng(640, 480, Qt::magenta)).has_value());
    EXPECT_EQ(form->shots.size(), 4);
    form->removeShot(0);
    EXPECT_EQ(form->shots.size(), 3);
}

TEST(SubmitForm, KeptScreenshotsComeFromTheSubmissionFollowedAndAreFetchedByDigest)
{
    FormRig rig;
    const QByteArray shot = formPng(400, 300, Qt::darkCyan);
    // A submission names its screenshots by digest only, so the picture itself has to be fetched
    // from the service.
    const QString sha = market_tests::FakeMarket::hexSha(shot);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    rig.fake.special = [&](const market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        // Answers just the path of this submission's first screenshot, with the raw picture as the
        // body; for other requests it has no answer of its own.
        if (r.path != QStringLiteral("/market/submissions/") + sid + QStringLiteral("/shots/0"))
            return std::nullopt;
        stelvane::web::HttpResponse out;
        out.status = 200;
        out.body = shot;
        return out;
    };
    SubmissionView earlier;
    earlier.sid = sid;
    earlier.plugin = QStringLiteral("bills");
    earlier.version = QStringLiteral("1.2.0");
    earlier.status = QStringLiteral("approved");
    earlier.shots = {sha};
    auto form = rig.form(earlier);
    form->apply(loadInto(*form, formPackJson()));
    ASSERT_EQ(form->shots.size(), 1);
    // The entry is there, marked kept, as soon as the pack is applied. Its bytes come later, so
    // the check below runs the event loop until they arrive.
    EXPECT_TRUE(form->shots.front().kept);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return form->shots.front().bytes.has_value(); }));
    EXPECT_EQ(*form->shots.front().bytes, shot);
    // Screenshots of a submission are asked for with the user's signature, not anonymously.
    EXPECT_TRUE(rig.fake.seenAt(QStringLiteral("/market/submissions/") + sid + QStringLiteral("/shots/0")).front().signedWell);
}

TEST(SubmitForm, ASendGoesSignedRecordsTheSubmissionAndKeepsNoMoreDrafts)
{
    FormRig rig;
    auto form = rig.form();
    form->apply(loadInto(*form, formPackJson()));
    const QByteArray picture = formPng(800, 600, Qt::darkGreen);
    form->addShot(picture);
    // Spaces around the notes and the Windows line ending are there to be cleaned: the service
    // must get "Try it on s01.\nThanks".
    form->setText(QStringLiteral("notes"), QStringLiteral("  Try it on s01.\r\nThanks  "));
    form->setListOnApproval(false);
    form->setAgreed(true);
    ASSERT_TRUE(form->ready()) << form->problems().join(u'\n').toStdString();
    const auto view = waitFor(form->send());
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->plugin, QStringLiteral("bills"));
    EXPECT_TRUE(form->sent);
    // One form makes one submission; once sent it can't be sent again, though its fields are still
    // valid.
    EXPECT_FALSE(form->ready());

    QList<market_tests::SeenRequest> sent;
    // Checks of a package go to the same path with a "check" field, so they are left out before
    // counting. A body that doesn't parse counts as a send and would make the test fail.
    for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/submissions"))) {
        if (!stelvane::parseJson(r.body).value_or(Json::object()).contains("check"))
            sent << r;
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().signedWell);
    const Json body = stelvane::parseJson(sent.front().body).value();
    // The canonical bytes of the parse are sent, not the manifest text that was read in.
    EXPECT_EQ(body["package"], form->parse->canonical->toBase64().toStdString());
    EXPECT_EQ(body["shots"], Json::array({Json{{"mime", "image/png"}, {"data", picture.toBase64().toStdString()}}}));
    EXPECT_EQ(body["notes"], "Try it on s01.\nThanks");
    EXPECT_EQ(body["list"], "later");
    EXPECT_EQ(body["agree"], true);
    std::vector<std::string> keys;
    for (const auto &[k, v] : body.items())
        keys.push_back(k);
    // Comparing the whole list catches a field too many as well as one missing or out of order.
    EXPECT_EQ(keys, (std::vector<std::string>{"package", "shots", "notes", "list", "agree"}));

    // The own view starts with it; the draft is gone and stays gone.
    ASSERT_TRUE(rig.state->mine().view().has_value());
    EXPECT_EQ(rig.state->mine().view()->submissions.front()["sid"], view->sid.toStdString());
    EXPECT_FALSE(rig.state->drafts().draftOf(QStringLiteral("bills")).has_value());
    // Asks for the draft to be kept after the send, as a late save might. A sent form must not
    // write it again, in memory or on disk.
    form->keep(true);
    EXPECT_FALSE(rig.state->drafts().draftOf(QStringLiteral("bills")).has_value());
    EXPECT_FALSE(QDir(rig.state->folder() + QStringLiteral("/drafts/bills")).exists());
}

TEST(SubmitForm, ARefusedSendReturnsToEditingWithTheRefusal)
{
    FormRig rig;
    rig.fake.special = [](const market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        // Only the real send is refused; a check on the same path goes on to the fake's usual
        // handling.
        if (r.path != u"/market/submissions" || stelvane::parseJson(r.body).value_or(Json::object()).contains("check"))
            return std::nullopt;
        return stelvane::web::HttpResponse::json(
            400, stelvane::dumpJson(Json{{"ok", false},
                                         {"error", "invalid_package"},
                                         {"message", "The package isn't valid."},
                                         {"issues", Json::array({Json{{"code", "bad_support"},
                                                                      {"path", "support"},
                                                                      {"message", "Support is an e-mail or https address."},
                                                                      {"severity", "error"}}})}}));
    };
    auto form = rig.form();
    form->apply(loadInto(*form, formPackJson()));
    form->setAgreed(true);
    // A refusal comes back as an empty result, not as an exception; the reason is found through
    // problems.
    EXPECT_FALSE(waitFor(form->send()).has_value());
    EXPECT_FALSE(form->sending);
    EXPECT_FALSE(form->sent);
    // The service's message has no path in front, so the label is put before it whole.
    EXPECT_EQ(form->problems(), QStringList{QStringLiteral("Help link or email: Support is an e-mail or https address.")});
    // The draft goes only when a send succeeds, so nothing the user typed is lost here.
    EXPECT_TRUE(rig.state->drafts().draftOf(QStringLiteral("bills")).has_value());
}

TEST(SubmitForm, APackSummaryNamesItsRulesAndOnlyTheRestThatItHas)
{
    FormRig rig;
    auto form = rig.form();
    EXPECT_EQ(SubmitForm::packSummary(*loadInto(*form, formPackJson()).pack),
              QStringLiteral("bills · 1.2.0 · 3 tag rules, 1 tab, 4 buttons"));
    // Without tabs and buttons the summary drops those parts, but the tag rules are named even
    // when there are none.
    Json bare = formPackJson();
    bare["rules"] = Json::object();
    bare["permissions"] = Json::array();
    bare["settings"] = Json::array();
    const auto pack = form->read(stelvane::dumpJson(bare));
    ASSERT_TRUE(pack) << (form->loadIssues.isEmpty() ? std::string() : form->loadIssues.front().message.toStdString());
    EXPECT_EQ(SubmitForm::packSummary(*pack->pack), QStringLiteral("bills · 1.2.0 · 0 tag rules"));

    // A file that is no pack leaves only its problems.
    EXPECT_FALSE(form->read("{\"format\": \"quorvel-plugin/1\"}").has_value());
    EXPECT_FALSE(form->loaded.has_value());
    EXPECT_FALSE(form->loadIssues.isEmpty());
    for (const PackIssue &i : form->loadIssues)
        EXPECT_EQ(i.severity, PackSeverity::error);
}

} // namespace
} // namespace quorvel::market
