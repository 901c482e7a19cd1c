/*
 * Makes the submit page and the submissions list, wires each to open the other, and puts them on
 * screen. Each builder copies what it needs from MarketplaceInputs into the page's own inputs and
 * leaves callbacks that run later. Navigation asks the app shell first and falls back to the plain
 * navigator, so the same pages work with or without a shell. The two builders refer to each other
 * just inside those callbacks, so making one page doesn't make the other.
 */
#include "quorvel_screens/plugins/developer_pages.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/plugins/my_submissions_page.h"
#include "quorvel_screens/plugins/submit_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QPointer>

namespace quorvel::plugins_screens {

namespace {

// A hub function given by the caller wins. Otherwise the address is looked up at each call: the
// account's connection first, then the market's, then an empty string.
std::function<QString()> hubOf(const MarketplaceInputs &in)
{
    if (in.hubUrl)
        return in.hubUrl;
    // Guarded pointers, because the returned function is kept by a page and may be called after
    // the account or market is gone.
    QPointer<Account> account = in.page.account;
    QPointer<market::MarketState> market = in.page.market;
    return [account, market] {
        if (account && account->net())
            return account->net()->hubUrl();
        return market ? market->api().hub() : QString();
    };
}

// Follows the same pattern as hubOf(): the caller's function if there is one, else the account's
// name read at call time, and none once the account is gone.
std::function<std::optional<QString>()> usernameOf(const MarketplaceInputs &in)
{
    if (in.username)
        return in.username;
    QPointer<Account> account = in.page.account;
    return [account]() -> std::optional<QString> {
        if (!account)
            return std::nullopt;
        return account->me().username();
    };
}

} // namespace

// Copies the section function out of the inputs, so the returned callback doesn't depend on them
// staying alive.
OpenMe DeveloperPages::openMe(const MarketplaceInputs &in)
{
    const auto section = in.settingsSection;
    return [section](QWidget *from, std::optional<QString> seek) {
        if (shell::AppShellState *s = shell::AppShell::maybeOf(from)) {
            s->settings(QStringLiteral("me"), std::move(seek));
            return;
        }
        if (!section)
            return;
        if (QWidget *page = section(QStringLiteral("me"), seek.value_or(QString()))) {
            // The page belongs to this code until a push succeeds. Without a navigator, or when
            // the push is turned down, it is deleted here.
            if (!stelvane::view::Navigator::of(from) || !kit::common::push(from, page))
                delete page;
        }
    };
}

// Tries the shell, then a replacing push, then an ordinary one, and returns true at the first that
// takes the page. On false the framed page has been deleted, so callers must not use body
// afterwards.
bool DeveloperPages::push(QWidget *from, const QString &heading, QWidget *body, QList<QWidget *> trailing,
                          bool inPlaceOfFrom)
{
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = body;
    o.trailing = std::move(trailing);
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("market-section-page"));
    if (shell::AppShell::pushOver(from, page))
        return true;
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(from);
    // Replacing names the route that holds from, so that page is the one swapped out.
    if (nav && inPlaceOfFrom) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(from);
        // The theme's own transition is used when from has theme tokens; otherwise a fixed one of
        // 260 and 220 stands in.
        nav->pushReplacing(page, stelvane::view::Navigator::routeOf(from),
                           t ? kit::common::pageTransition(*t) : stelvane::view::Transition::page(260, 220));
        return true;
    }
    if (nav && kit::common::push(from, page))
        return true;
    delete page;
    return false;
}

QWidget *DeveloperPages::submitHelp(const MarketplaceInputs &inputs)
{
    if (!inputs.openDocs)
        return nullptr;
    auto *help = new brisomar::IconTap(stelvane::icons::lucide::info, QObject::tr("Help with this"));
    help->setIconSize(20);
    help->setPrimary(false);
    help->setObjectName(QStringLiteral("market-submit-help"));
    // The button is also the connection's context, so the handler goes away with it. The docs
    // function is copied into the handler because inputs may not last that long.
    QObject::connect(help, &QAbstractButton::clicked, help,
                     [open = inputs.openDocs] { open(QStringLiteral("plugin-submit")); });
    return help;
}

// pack, version and submission are optional starting values, handed on as they come; left out,
// they stay empty.
QWidget *DeveloperPages::submit(const MarketplaceInputs &inputs, std::optional<market::SubmittingPack> pack,
                                std::optional<QString> version, std::optional<market::SubmissionView> submission)
{
    SubmitScreenInputs s;
    s.market = inputs.page.market;
    s.store = inputs.page.store;
    s.registry = inputs.page.registry;
    s.username = usernameOf(inputs);
    // The page gets a plain pointer into the account, so the account has to outlive it. Without an
    // account, me is left at its default.
    if (inputs.page.account)
        s.me = &inputs.page.account->me();
    s.installed = inputs.page.installed;
    s.hubUrl = hubOf(inputs);
    s.pack = std::move(pack);
    s.startVersion = std::move(version);
    s.submission = std::move(submission);
    s.openMe = openMe(inputs);
    s.openDocs = inputs.openDocs;
    if (inputs.files)
        s.files = inputs.files();
    // inputs is a reference that may be gone when the callback runs, so the callback holds its own
    // copy.
    const MarketplaceInputs kept = inputs;
    // Within a shell the submission id goes to the shell's own "mine" section; without one, a new
    // list marking that id takes the sending page's place.
    s.sentTo = [kept](QWidget *from, const QString &sid) {
        if (shell::AppShellState *shell = shell::AppShell::maybeOf(from)) {
            shell->plugins(QStringLiteral("mine"), std::nullopt, std::nullopt, sid);
            return;
        }
        // In place of the page that sent it: Back goes to where it was opened from.
        push(from, QObject::tr("My submissions"), mine(kept, sid), {}, true);
    };
    return new SubmitPluginScreen(std::move(s));
}

// mark is the id of a submission to point out, as when sentTo has just sent one; without it the
// list opens plain.
QWidget *DeveloperPages::mine(const MarketplaceInputs &inputs, std::optional<QString> mark)
{
    MySubmissionsInputs m;
    m.market = inputs.page.market;
    m.hubUrl = hubOf(inputs);
    m.mark = std::move(mark);
    m.openMe = openMe(inputs);
    const MarketplaceInputs kept = inputs;
    // Pushed on top and not in place, unlike the way back from a sent submission, so that Back
    // from the form returns to this list.
    m.openSubmit = [kept](QWidget *from, std::optional<market::SubmittingPack> pack, std::optional<QString> version,
                          std::optional<market::SubmissionView> submission) {
        QList<QWidget *> trailing;
        // submitHelp() returns null without documentation, and a null widget must not get into the
        // top bar's list.
        if (QWidget *help = submitHelp(kept))
            trailing << help;
        push(from, QObject::tr("Submit a plugin"), submit(kept, std::move(pack), std::move(version), std::move(submission)),
             std::move(trailing));
    };
    return new MySubmissionsScreen(std::move(m));
}

} // namespace quorvel::plugins_screens
