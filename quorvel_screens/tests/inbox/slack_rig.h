/*
 * Writes a JSON script of answers into a temporary folder, starts an AccountHelper on that folder
 * and waits until its chats have arrived, so a test begins with a ready account. Screens under
 * test get the helper through deps(). What they ask of it is read back with asked(), from the file
 * of requests in the same folder. The folder, the secrets and the app state belong to the rig and
 * must outlive the helper.
 */
#pragma once

// A signed-in Slack (or Discord) account over the stand-in helper program,
// built beside the test program as "<service>-sidecar": workspace "T1"
// (Acme) with four channels and a direct chat; more of the script's
// answers can be given.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::inbox_screens_testing {

using stelvane::Json;

// Keeps secrets in memory. The two functions it hands out hold a pointer to this object, so it
// must stay where it is for as long as they are used.
struct WorkspaceSecretsHeld {
    QHash<QString, QString> kept;
    SealSecrets secrets() {
        return {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                    // A name never stored gives nullopt, which is not the same as a stored empty
                    // string.
                    const auto v = kept.contains(name) ? std::optional(kept.value(name)) : std::nullopt;
                    co_return v;
                },
                [this](QString name, QString value) -> QCoro::Task<void> {
                    kept.insert(name, value);
                    co_return;
                }};
    }
};

inline Json workspaceAnswer(const Json &result) { return Json{{"id", "$id"}, {"ok", true}, {"result", result}}; }

inline Json workspaceMember(const char *id, const char *name, const char *handle) {
    return Json{{"id", id}, {"name", name}, {"handle", handle}};
}

// A signed-in Slack account of workspace "T1" (Acme) with five chats.
struct SlackRig {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // helper goes before the app, the secrets and the folder it works with. A test that moves the
    // helper out has to end it before the rig.
    QTemporaryDir desk;
    WorkspaceSecretsHeld secrets;
    Sms phone;
    AppState app{phone};
    std::unique_ptr<AccountHelper> helper;
    QString serviceDir; // the helper's folder in desk, also once helper is handed on

    explicit SlackRig(Json more = Json::object(), const char *service = "slack") : serviceDir(QString::fromLatin1(service)) {
        Json on = Json::object();
        on["status"] = Json::array({workspaceAnswer(Json{{"linked", true}, {"me", "me"}})});
        on["workspaces"] = Json::array({workspaceAnswer(Json::array(
            {Json{{"id", "T1"}, {"name", "Acme"}, {"url", "https://discord.com/channels/T1"}}}))});
        // The five chats differ on purpose: one joined, one not joined, one archived, one joined
        // where sending is off, and one direct chat.
        on["chats"] = Json::array({workspaceAnswer(Json::array({
            Json{{"id", "T1-C1"}, {"title", "#general"}, {"kind", "channel"}, {"team", "T1"},
                 {"topic", "Plans for the week"}, {"member", true}},
            Json{{"id", "T1-C2"}, {"title", "#news"}, {"kind", "channel"}, {"team", "T1"}, {"member", false}},
            Json{{"id", "T1-C3"}, {"title", "#old"}, {"kind", "channel"}, {"team", "T1"}, {"member", false},
                 {"archived", true}},
            Json{{"id", "T1-C4"}, {"title", "#slow"}, {"kind", "channel"}, {"team", "T1"}, {"member", true},
                 {"can_send", false}, {"slowmode", 90}},
            Json{{"id", "T1-D1"}, {"title", "Ann"}, {"kind", "dm"}, {"team", "T1"}},
        }))});
        // An entry in more replaces the whole answer list of its op and isn't merged into it.
        // Other "chats" must still come to five and include "T1-C1", or the wait at the end fails.
        for (auto it = more.begin(); it != more.end(); ++it)
            on[it.key()] = it.value();
        const QString dir = desk.filePath(QString::fromLatin1(service));
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/script.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stelvane::dumpJson(Json{{"on", on}}));
        // f lives until the constructor ends, so without this close the script could still sit in
        // its buffer when the helper starts.
        f.close();
        HelperService s;
        // The service name must be an id in this list; it also names the folder the script was
        // written to.
        for (const HelperService &one : HelperService::all())
            if (one.id == QLatin1String(service))
                s = one;
        AccountHelper::Deps d;
        d.secrets = secrets.secrets();
        d.deskDir = desk.path();
        helper = std::make_unique<AccountHelper>(s, std::move(d));
        stelvane::testing::waitFor(helper->start(&app), 20000);
        EXPECT_EQ(helper->state(), InboxState::ready);
        // Being ready doesn't mean the lists are in, so both chats and workspace are waited for.
        // EXPECT is used because ASSERT can't return from a constructor.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return helper->chats().size() == 5 && helper->workspaceOf(QStringLiteral("T1-C1")); },
                              20000));
    }
    inbox_screens::WorkspaceDeps deps() const { return inbox_screens::WorkspaceDeps{helper.get(), {}}; }
    // The requests of one op the helper heard.
    QList<Json> asked(const char *op) const {
        QList<Json> out;
        // The file is read afresh on each call, so asked() can be polled. With no file yet the
        // result is empty.
        QFile f(desk.filePath(serviceDir + QStringLiteral("/stdin.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const auto parsed = stelvane::parseJson(line);
            // Lines that don't parse, such as the empty one after the last line break, are passed
            // over.
            if (parsed && parsed->is_object() && parsed->value("op", std::string()) == op)
                out << *parsed;
        }
        return out;
    }
};

} // namespace quorvel::inbox_screens_testing
