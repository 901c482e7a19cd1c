/*
 * Builds the admin application's widget tree and decides whether the welcome or the home stands in
 * it. AdminApp wraps a navigator in the scopes its pages draw on and renews theme, text scale and
 * stock look whenever the state signals a change. AdminRoot, the navigator's first page, swaps its
 * single child when the signed-in answer flips. AdminWelcome pushes its sign-in pages on the
 * navigator found above it; AdminRoot learns of the outcome from change signals, not from those
 * pages.
 */
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/welcome_ahead.h"
#include "stelvane_admin/client_window.h"

#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/handover_pages.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/settings/words.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/frame_scope.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace stelvane::admin {

using brisomar::Tokens;
using brisomar::TokensPtr;
namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kWelcomeBlue(0x8F, 0xC1, 0xE3);

// A fixed text of the welcome in the interface's language.
QString said(const QString &english) { return stelvane::words::t(english); }

// Kept in English and passed through said() only where a page is built: these constants are made
// before main runs, when no language can have been chosen yet.
const QString kWelcomeLead = QStringLiteral("Look after your circles and spaces: members, roles and permissions, bans, "
                                            "invites and the chat, with Stelvane's own screens.");
const QString kWelcomeFootnote = QStringLiteral("This computer becomes another device of your account, as Stelvane on a "
                                                "second computer does. It keeps its own folder; \u201cOpen Stelvane\u201d "
                                                "brings your chats with friends here too.");

// The style is handed over as a function of the tokens, not as a finished font and colour. It
// outlives this call, so [=] copies the arguments; capturing by reference would leave it with
// dangling strings. An empty ink gives pageText no colour at all.
AdminText *welcomeText(const QString &text, const QString &size, const QString &ink, double height,
                       const QString &weight = QStringLiteral("regular")) {
    return new AdminText(text, [=](const Tokens &t) {
        std::optional<QColor> color;
        if (!ink.isEmpty())
            color = t.color(ink);
        return quorvel::kit::pageText(t, t.fontSize(size), color, height, false, 0, weight);
    });
}

} // namespace

// AdminApp

AdminApp::AdminApp(quorvel::AppState *state, brisomar::TokenSheetPtr sheet, AdminHomeServices home, QWidget *parent,
                   ClientHost *client)
    : QWidget(parent), _state(state), _sheets(std::make_shared<quorvel::AccentSheets>(std::move(sheet))) {
    setProperty("applicationColour", colour());
    // Every page lays out in the interface words' direction.
    followWordsDirection(this, home.words);
    // Each holder takes the next as its content, from the outside in: door, scope, theme, text
    // scale, inks, toast provider, navigator. Pages pushed on the navigator therefore stand under
    // all of them.
    auto *door = new ClientDoorScope(ClientDoor{client});
    auto *scope = new quorvel::AppScope(state);
    door->setContent(scope);
    // Without a state the tree is still built: the emoji choice falls back to "system" and the
    // connection at the end is left out, so the look stays as first made.
    const QString emoji = state ? state->emoji() : QStringLiteral("system");
    _theme = new brisomar::BrisomarTheme(installAdminLook(_sheets->of(state)), adminAttrs(state), quorvelTypography(emoji));
    scope->setContent(_theme);
    auto *scale = new quorvel::AppTextScale;
    // follow() finds the scale again by this name. Changed here alone, the lookup would give null
    // and the text size would silently stop being refreshed.
    scale->setObjectName(QStringLiteral("admin-text-scale"));
    _theme->setContent(scale);
    auto *inks = new InkOverrides;
    scale->setContent(inks);
    // home is moved from here, so whatever is read from it, such as home.words above, has to be
    // read earlier.
    _nav = new stelvane::view::Navigator(new AdminRoot(std::move(home)));
    inks->setContent(new brisomar::BrisomarToastProvider(_nav));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The frames the navigators below wait on for a page's first build.
    lay->addWidget(stelvane::view::framesOver(stelvane::view::FrameScheduler::instance(), door));
    // Stock widgets (fields, scroll bars) take the look too.
    brisomar::tokenGuard([&] { brisomar::installKitLook(*_theme->tokens()); });
    if (state)
        connect(state, &quorvel::AppState::changed, this, &AdminApp::follow);
}

void AdminApp::follow() {
    if (!_state)
        return;
    _theme->setSheet(installAdminLook(_sheets->of(_state)));
    _theme->setAttrs(adminAttrs(_state));
    _theme->setTypography(quorvelTypography(_state->emoji()));
    if (auto *scale = findChild<quorvel::AppTextScale *>(QStringLiteral("admin-text-scale")))
        scale->refresh();
    // Comes after the three setters because it reads the theme's tokens, which they have just
    // renewed; run earlier, it would give the stock widgets the previous look.
    brisomar::tokenGuard([&] { brisomar::installKitLook(*_theme->tokens()); });
}

// ActivationChange comes both when the window gains and when it loses activation; isActiveWindow()
// lets only the gain through. The stock look is then installed again from this tree's current
// tokens.
void AdminApp::changeEvent(QEvent *e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        brisomar::tokenGuard([&] { brisomar::installKitLook(*_theme->tokens()); });
    QWidget::changeEvent(e);
}

// AdminRoot

AdminRoot::AdminRoot(AdminHomeServices home, quorvel::Me *me, quorvel::Account *account, QWidget *parent)
    : QWidget(parent), _services(std::move(home)), _me(me),
      _account(account) {
    setObjectName(QStringLiteral("admin-root"));
    _lay = new QVBoxLayout(this);
    _lay->setContentsMargins(0, 0, 0, 0);
    // An object passed to the constructor wins over the one in the services. Either may still be
    // null afterwards; signedIn() is then false and the welcome is shown.
    if (!_me)
        _me = _services.me;
    if (!_account)
        _account = _services.account;
    // Both objects are watched because signedIn() needs an answer from each, and either may be the
    // last to change.
    if (_me)
        connect(_me.data(), &quorvel::Me::changed, this, [this] { follow(); });
    if (_account)
        connect(_account.data(), &quorvel::Account::changed, this, [this] { follow(); });
    // The welcome is said again in a newly chosen language.
    if (_services.words)
        connect(_services.words.data(), &quorvel::settings_screens::Words::changed, this, [this] { follow(true); });
    // Builds the first page: _current is still null, so the early return in follow() cannot be
    // taken.
    follow();
}

// Needs the username and the address together. With an address but no username yet, the answer is
// false and the welcome stays.
bool AdminRoot::signedIn() const {
    return _me && _account && _me->username().has_value() && _account->address().has_value();
}

// Runs at every change signal, so it rebuilds only when the page shown no longer fits. sayAgain
// also replaces a welcome that is already up, since its words are fixed when it is built; a home
// that still fits is left alone.
void AdminRoot::follow(bool sayAgain) {
    const bool in = signedIn();
    // With the home up and another change while signed in, in and bool(_home) are both true and
    // the page stays as it is. After a sign-out in is false against true, so the switch goes on.
    if (_current && in == bool(_home) && !(sayAgain && _welcome))
        return;
    if (_current) {
        // The signal that leads here may come from code still running in the old page, so
        // deleteLater() leaves its deletion to the event loop.
        _lay->removeWidget(_current);
        _current->deleteLater();
    }
    // Both are cleared first so that just one is set afterwards; the test at the top relies on
    // _home being null while the welcome is up.
    _home = nullptr;
    _welcome = nullptr;
    // The services are handed over without std::move, as later switches build their pages from
    // them again.
    if (in) {
        // Coming back after a sign-out starts again at the overview.
        _home = new AdminHome(_services, nullptr, _me);
        // _current is the ground around the home, because that is the widget the layout holds and
        // the next switch removes. The welcome brings its own ground and so goes in directly.
        _current = new BlueprintGround(_home);
    } else {
        _welcome = new AdminWelcome(_account, nullptr, _me, _services.openLink);
        _current = _welcome;
    }
    _lay->addWidget(_current);
    // A page swapped in while the window shows is laid out before its first frame.
    if (isVisible())
        stelvane::view::showLaidOut(_current);
}

// AdminWelcome

AdminWelcome::AdminWelcome(quorvel::Account *account, QWidget *parent, quorvel::Me *me,
                           std::function<QCoro::Task<bool>(QString)> openLink)
    : QWidget(parent), _account(account), _me(me), _openLink(std::move(openLink)) {
    setObjectName(QStringLiteral("admin-welcome"));
    // The page is put together from the inside out: column, card, centring row, padding, vertical
    // centring, scroll area, ground. The whole chain gets this page as its owner only when the
    // ground joins the layout at the end.
    auto *col = new QWidget;
    auto *v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    auto *mark = new QLabel;
    mark->setObjectName(QStringLiteral("welcome-mark"));
    // Read as the PNG it is, with no image plug-in looked for, while the welcome is first drawn.
    QPixmap markPicture = QPixmap::fromImage(welcomeMark());
    // At a ratio of 2 Qt draws the picture at half its pixel size, so 80 pixels would fill the
    // label's 40.
    markPicture.setDevicePixelRatio(2);
    mark->setPixmap(markPicture);
    mark->setFixedSize(40, 40);
    mark->setAccessibleName(QString()); // left out for assistive technology
    head->addWidget(mark);
    head->addWidget(AdminGap::space(3, 0, Qt::Horizontal));
    // This word and the title below skip said(), so they read the same in every language.
    head->addWidget(new AdminText(QStringLiteral("ADMIN"), [](const Tokens &t) { return adminCaption(t, kWelcomeBlue); },
                                  1),
                    1, Qt::AlignVCenter);
    v->addLayout(head);
    v->addWidget(AdminGap::space(5));
    auto *title = welcomeText(QStringLiteral("Stelvane Admin"), QStringLiteral("3xl"), {}, 1.15, QStringLiteral("bold"));
    title->setObjectName(QStringLiteral("admin-welcome-title"));
    v->addWidget(title);
    v->addWidget(AdminGap::space(2));
    v->addWidget(welcomeText(said(kWelcomeLead), QStringLiteral("md"), QStringLiteral("app-ink-2"), 1.5));
    // Why the welcome is back, when another device ended this one's sign-in
    // (told now, or by the note a removal's wipe left for this start).
    if (_account && (_account->signedOutElsewhere() ||
                     _account->store().choice(QStringLiteral("acct_note"), QString()) == u"removed")) {
        v->addWidget(AdminGap::space(5));
        auto *why = welcomeText(said(QStringLiteral("This device was signed out of, or removed from, the account by "
                                                    "another device.")),
                                QStringLiteral("sm"), QStringLiteral("app-ink"), 1.5, QStringLiteral("semibold"));
        why->setObjectName(QStringLiteral("admin-signed-out-why"));
        v->addWidget(why);
    }
    v->addWidget(AdminGap::space(8));
    auto *signIn = new quorvel::PairButton(said(QStringLiteral("Sign in to your account")), lucide::keyRound,
                                           [this] { open(false); });
    signIn->setObjectName(QStringLiteral("admin-sign-in"));
    v->addWidget(signIn);
    v->addWidget(AdminGap::space(3));
    auto *phone = new quorvel::PairButton(said(QStringLiteral("Sign in with your phone")), lucide::smartphone,
                                          [this] { open(true); }, true);
    phone->setObjectName(QStringLiteral("admin-sign-in-phone"));
    v->addWidget(phone);
    v->addWidget(AdminGap::space(3));
    auto *other = new quorvel::PairButton(said(QStringLiteral("Sign in from another device")), lucide::laptop,
                                          [this] { openHandover(); }, true);
    other->setObjectName(QStringLiteral("admin-sign-in-other"));
    v->addWidget(other);
    v->addWidget(AdminGap::space(3));
    auto *signUp = new quorvel::PairButton(said(QStringLiteral("Sign up with Discord")), lucide::userPlus,
                                           [this] { openSignUp(); }, true);
    signUp->setObjectName(QStringLiteral("admin-sign-up-discord"));
    v->addWidget(signUp);
    v->addWidget(AdminGap::space(6));
    auto *footnote = welcomeText(said(kWelcomeFootnote), QStringLiteral("sm"), QStringLiteral("app-ink-3"), 1.5);
    footnote->setObjectName(QStringLiteral("admin-welcome-footnote"));
    v->addWidget(footnote);

    auto *card = new AdminCard(col, spaceInsets(6));
    card->setObjectName(QStringLiteral("admin-welcome-card"));
    card->setMaximumWidth(460);
    auto *centre = new QWidget;
    auto *h = new QHBoxLayout(centre);
    // Stretches of 1, 100 and 1 give the card nearly all the width until it reaches its maximum,
    // and the surplus then goes evenly to the sides. In a row of 400 it gets about 392; in one of
    // 1000 it stops at 460 with 270 on each side.
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(card, 100);
    h->addStretch(1);
    auto *padded = new AdminHolder(centre, spaceInsets(6));
    auto *middle = new QWidget;
    auto *mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->addStretch(1);
    mv->addWidget(padded);
    mv->addStretch(1);
    // A window shorter than the card (large text, a note shown) scrolls it
    // rather than squeezing its words.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("admin-welcome-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    // Lets the content grow to the viewport's height, which gives the stretches above and below
    // the card room to centre it. Without this the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(middle);
    // setWidget() turns on the content's background fill, so turning it off has to come after that
    // call; otherwise the fill would cover the ground behind the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    middle->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new BlueprintGround(scroll));
}

// The navigator is looked up before the screen is made, so returning early leaves no widget
// without an owner. With no navigator above this page, the click does nothing.
void AdminWelcome::open(bool phone) {
    auto *nav = stelvane::view::Navigator::of(this);
    if (!nav)
        return;
    auto *screen = new quorvel::SignInScreen(phone ? quorvel::SignInWay::phone : quorvel::SignInWay::account, _account);
    screen->setObjectName(phone ? QStringLiteral("admin-sign-in-phone-page") : QStringLiteral("admin-sign-in-page"));
    nav->push(new AdminFramedPage(screen), stelvane::view::Transition::instant());
}

// The words come from a device already signed in, after both show the same digits.
void AdminWelcome::openHandover() {
    auto *nav = stelvane::view::Navigator::of(this);
    if (!nav)
        return;
    nav->push(new AdminFramedPage(new HandoverInPage(_account)), stelvane::view::Transition::instant());
}

// A new account whose username is the handle Discord gave.
void AdminWelcome::openSignUp() {
    auto *nav = stelvane::view::Navigator::of(this);
    if (!nav)
        return;
    // _openLink is passed without std::move: the button can be pressed again, and the next page
    // needs the function too.
    nav->push(new AdminFramedPage(new DiscordSignUpPage(_account, _me, _openLink)),
              stelvane::view::Transition::instant());
}

} // namespace stelvane::admin
