/*
 * Checks how the desk's settings and the assistant's key are worked out from what is stored.
 * Settings text is parsed into ClaudeDeskSetup, first directly and then through a started network
 * that reads it from AppState. The key comes from readKey, which tries the secret store before the
 * environment. The rig's secret reader looks at kept and readFails when it is called, so a test
 * can change them after the network is built.
 */
#include "quorvel_messaging/assistant/claude_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// The environment key for one test, put back after.
class DeskEnvKey {
public:
    // The members save the old value before the body changes it. A null value removes the
    // variable, while an empty or blank one sets it, so the tests can tell the two apart.
    explicit DeskEnvKey(const QByteArray &value) : _had(qEnvironmentVariableIsSet("ANTHROPIC_API_KEY")), _old(qgetenv("ANTHROPIC_API_KEY")) {
        if (value.isNull())
            qunsetenv("ANTHROPIC_API_KEY");
        else
            qputenv("ANTHROPIC_API_KEY", value);
    }
    // Whether the variable was set is kept apart from its value, since an unset one must be
    // removed again and not left empty.
    ~DeskEnvKey() {
        if (_had)
            qputenv("ANTHROPIC_API_KEY", _old);
        else
            qunsetenv("ANTHROPIC_API_KEY");
    }

private:
    bool _had;
    QByteArray _old;
};

class DeskRig : public ::testing::Test {
protected:
    QTemporaryDir root;
    Sms phone;
    AppState state{phone};
    std::optional<QString> kept;
    bool readFails = false;

    ClaudeNetworkDeps deps() {
        ClaudeNetworkDeps d;
        d.tasksFolder = root.path() + QStringLiteral("/claude-tasks");
        d.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            if (readFails)
                throw std::runtime_error("the secret store is locked");
            // Answers for this one name, so a read under another name finds nothing even when kept
            // is filled.
            std::optional<QString> value;
            if (name == QLatin1String("claude_key_desk"))
                value = kept;
            co_return value;
        };
        d.pluginOn = [](AppState *) { return false; };
        d.home = root.path();
        return d;
    }
};

} // namespace

TEST(DeskSettings, EachValueFallsBackOnItsOwn) {
    struct Case {
        const char *stored;
        int most;
        bool run;
        const char *model;
    };
    // Whole numbers outside the range are pulled to its ends, 12 to 8 and 0 to 1. A value of the
    // wrong kind, such as "5" or 2.5, gives the default 3, and its neighbours keep theirs.
    const std::vector<Case> cases = {
        {R"({"most":12,"run":"no","model":"gpt"})", 8, true, "opus"},
        {R"({"most":0,"run":false,"model":"fable"})", 1, false, "fable"},
        {R"({"most":"5","model":"haiku"})", 3, true, "haiku"},
        {R"({"most":2.5})", 3, true, "opus"},
        {R"([1,2])", 3, true, "opus"},
    };
    for (const Case &c : cases) {
        const ClaudeDeskSetup s = ClaudeDeskSetup::fromJson(Json::parse(c.stored));
        EXPECT_EQ(s.most, c.most) << c.stored;
        EXPECT_EQ(s.run, c.run) << c.stored;
        EXPECT_EQ(s.model.toStdString(), c.model) << c.stored;
        EXPECT_EQ(s.effort.toStdString(), "high") << c.stored;
        EXPECT_EQ(s.budget, 20.0) << c.stored;
        EXPECT_TRUE(s.push && s.prs && s.merge && s.release) << c.stored;
    }
}

TEST_F(DeskRig, TheSettingIsReadThroughTheNetworkAndBadTextGivesDefaults) {
    ClaudeNetwork network(deps());
    waitFor(network.start(&state));
    for (const char *text : {"", "not json", "[3]", "\"x\""}) {
        state.set(QStringLiteral("claude_desk"), QString::fromUtf8(text));
        EXPECT_EQ(network.setup().toJson(), ClaudeDeskSetup().toJson()) << text;
    }
    state.set(QStringLiteral("claude_desk"), QStringLiteral(R"({"folder":"/srv/code","budget":5,"most":4,"push":false})"));
    // Compares the dumped text, which also fixes the order of the fields and writes the budget 5
    // as 5.0. Fields not stored appear with their defaults.
    EXPECT_EQ(network.setup().toJson().dump(),
              R"({"run":true,"folder":"/srv/code","model":"opus","effort":"high","budget":5.0,"most":4,"push":false,"prs":true,"merge":true,"release":true})");
}

TEST_F(DeskRig, TheKeyIsTheSecretElseTheEnvironmentTrimmed) {
    ClaudeNetwork network(deps());
    struct Case {
        std::optional<QString> secret;
        bool fails;
        QByteArray env;
        std::optional<QString> key;
    };
    // A blank secret counts as none and lets the environment speak, and a blank environment gives
    // no key at all.
    const std::vector<Case> cases = {
        {QStringLiteral(" sk-kept "), false, QByteArray("sk-env"), QStringLiteral("sk-kept")},
        {QStringLiteral("   "), false, QByteArray("  sk-env  "), QStringLiteral("sk-env")},
        {std::nullopt, true, QByteArray(" sk-env"), QStringLiteral("sk-env")}, // a failed read counts as none
        {std::nullopt, false, QByteArray("  "), std::nullopt},
        {std::nullopt, false, QByteArray(), std::nullopt},
    };
    for (const Case &c : cases) {
        kept = c.secret;
        readFails = c.fails;
        // Needs a name to live until the end of this pass; it then restores the variable before
        // the next case.
        DeskEnvKey env(c.env);
        EXPECT_EQ(waitFor(network.readKey()), c.key) << c.env.toStdString();
    }
}
