/*
 * Builds the settings section that pairs Google Messages through a Google sign-in. When its pane
 * is opened, it creates a sign-in flow whose onPair callback passes the collected cookies to the
 * phone link and waits for the answer. That answer becomes either a sentence to show as a problem
 * or, through pairingProblem(), an emoji set on the flow. The phone, the account and the flow are
 * held by QPointer, since each may be gone by the time a callback runs.
 */
#include "stelvane_admin/google_messages_section.h"

#include "quorvel_messaging/inbox/curl_sync.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/account/google_signin_flow.h"

#include "stelvane_icons/src/icon_data.h"

namespace stelvane::admin {

namespace {

// What the phone link's pairing answered: a problem to show, none when it
// went ahead. The emoji the phone will ask for goes to the flow.
std::optional<QString> pairingProblem(const QVariantMap &answer, const QPointer<quorvel::ui::GoogleSignInFlow> &flow) {
    // An empty map is taken to mean that there is no phone side to pair through, and gets the same
    // sentence as a missing phone link.
    if (answer.isEmpty())
        return QStringLiteral("Google Messages pairs through the phone's own side, which this computer doesn't have.");
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        return error;
    const QString emoji = answer.value(QStringLiteral("emoji")).toString();
    // The flow can be closed while pairing runs. The pairing still counts as gone ahead; there is
    // just nowhere to show the emoji.
    if (!emoji.isEmpty() && flow)
        flow->setAskedEmoji(emoji);
    return std::nullopt;
}

} // namespace

quorvel::settings_screens::SettingsSection googleMessagesSection(QPointer<quorvel::Sms> phone, QPointer<quorvel::Me> me) {
    quorvel::settings_screens::SettingsSection section;
    section.id = QStringLiteral("google-messages");
    section.title = QStringLiteral("Google Messages");
    section.icon = stelvane::icons::lucide::messageSquare;
    section.hue = QStringLiteral("green");
    section.group = QStringLiteral("Network");
    section.pane = [phone, me](QWidget *, quorvel::settings_screens::SettingsModel &) -> QList<QWidget *> {
        // onPair has to be in the setup before the flow exists, so the callback shares this
        // holder, which is filled once the flow is made.
        auto flowHolder = std::make_shared<QPointer<quorvel::ui::GoogleSignInFlow>>();
        quorvel::ui::GoogleSignInSetup setup;
        // The web sign-ins the account keeps sealed on the relay.
        if (me)
            setup.curlSync = std::make_shared<quorvel::CurlSync>(quorvel::CurlSync::of(me.data()));
        setup.onPair = [phone, flowHolder](quorvel::google_signin::CookieMap cookies) -> QCoro::Task<std::optional<QString>> {
            if (!phone)
                co_return QStringLiteral("Google Messages pairs through the phone's own side, which this computer doesn't have.");
            QHash<QString, QString> asked;
            for (auto it = cookies.cbegin(); it != cookies.cend(); ++it)
                asked.insert(it.key(), it.value());
            auto pairing = phone->gmWebPairGoogle(std::move(asked));
            const QVariantMap answer = co_await std::move(pairing);
            // The holder is read after the wait, so a flow deleted meanwhile is seen as null.
            co_return pairingProblem(answer, *flowHolder);
        };
        // Made without a parent and handed over in the returned list.
        auto *flow = new quorvel::ui::GoogleSignInFlow(std::move(setup));
        flow->setObjectName(QStringLiteral("google-signin-flow"));
        *flowHolder = flow;
        return {flow};
    };
    return section;
}

} // namespace stelvane::admin
