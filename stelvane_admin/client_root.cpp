#include "stelvane_admin/client_root.h"

#include "brisomar/src/haptics/haptics.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/window_drag.h"
#include "quorvel_screens/friends/profile_head.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/app_lock/app_lock.h"

#include "quorvel_screens/me/faces/cosmetic_art.h"

#include "quorvel_screens/calls/call_notes.h"
#include "quorvel_screens/calls/call_pip.h"
#include "quorvel_screens/calls/call_ring_note.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/remote_call_screens.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/tokens/kit_look.h"

#include "stelvane_admin/admin_pieces.h"

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/plugins/performance_row.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_view/scope.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_screens/me/plates/gpu_shader_layer.h"
#include "quorvel_screens/me/plates/name_masks.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/frame_scope.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/kit_style.h"

#include <QMap>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace stelvane::admin {

using brisomar::Tokens;
using brisomar::TokensPtr;

const brisomar::BrisomarTypography &quorvelTypography(const QString &emojiSet) {
    static QMap<QString, brisomar::BrisomarTypography> made;
    auto it = made.find(emojiSet);
    if (it != made.end())
        return *it;
    brisomar::BrisomarTypography t;
    t.features = {QStringLiteral("cv11"), QStringLiteral("ss01")};
    quorvel::installEmojiFamilies();
    if (const auto family = quorvel::emojiFamilyOf(emojiSet))
        for (const char *f : {"Inter Variable", "JetBrains Mono Variable", "Arimo", "Atkinson Hyperlegible Next Variable"})
            t.fallbacks.insert(QString::fromLatin1(f), {*family});
    return *made.insert(emojiSet, t);
}

// Ink overrides

namespace {

QColor paperInk(const Tokens &t) { return t.color(QStringLiteral("app-paper")); }
QColor segmentInk(const Tokens &t) { return t.color(QStringLiteral("app-on-segment")); }
QList<brisomar::BoxShadow> noShadows(const Tokens &) { return {}; }

} // namespace

brisomar::BrisomarOverrideHooks inkHooks(const Tokens &t) {
    brisomar::BrisomarOverrideHooks h;
    h.paper = paperInk;
    h.onAccent = segmentInk;
    h.thumbShadows = noShadows;
    if (brisomar::bevel::isBevelChrome(t))
        h.segment = &RetroSegment::make;
    return h;
}

InkOverrides::InkOverrides(QWidget *parent) : brisomar::BrisomarOverrides({}, parent) {}

bool InkOverrides::event(QEvent *e) {
    if (isRestyleEvent(e) || e->type() == QEvent::ParentChange) {
        brisomar::tokenGuard([&] {
            if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                setHooks(inkHooks(*t));
        });
    }
    return brisomar::BrisomarOverrides::event(e);
}

// RetroSegment

RetroSegment::RetroSegment(const brisomar::SegmentLook &look, QWidget *parent) : QWidget(parent), _look(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget *RetroSegment::make(QWidget *parent, const brisomar::SegmentLook &look) {
    return new RetroSegment(look, parent);
}

bool RetroSegment::down() const { return _look.selected || (_look.pressed && !_look.disabled); }

QColor RetroSegment::ink() const {
    QColor c;
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<RetroSegment *>(this))) {
            const auto palette = brisomar::DialupColors::of(*t);
            c = _look.disabled ? palette.ink4 : palette.onChrome;
        }
    });
    return c;
}

QSize RetroSegment::sizeHint() const {
    const QFontMetricsF m(_look.style.font());
    return QSize(int(std::ceil(m.horizontalAdvance(_look.text) + 2 * _look.padding + 6)),
                 int(std::ceil(m.height() + 8)));
}

void RetroSegment::paintEvent(QPaintEvent *) {
    QPainter p(this);
    brisomar::tokenGuard([&] {
        const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const auto palette = brisomar::DialupColors::of(*t);
        const QRectF box = QRectF(rect()).adjusted(1, 0, -1, 0); // insets of 1 at the sides
        const double ring = brisomar::bevel::ringOf(devicePixelRatioF());
        std::optional<QColor> fill;
        if (_look.selected)
            fill = palette.bevelHi;
        brisomar::bevel::paint(p, box, palette, down() ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised,
                               fill, ring, 2);
        const QColor c = ink();
        const QPointF shift = down() ? QPointF(1, 1) : QPointF();
        const QRectF content = box.adjusted(_look.padding, 0, -_look.padding, 0).translated(shift);
        p.setFont(_look.style.font());
        p.setPen(c);
        if (_look.icon && _look.text.isEmpty()) {
            const auto plan = brisomar::planAppIcon(*_look.icon, c, 2, true, false, false);
            p.save();
            p.translate(content.center() - QPointF(8, 8));
            plan.painter.paint(p, QSizeF(16, 16));
            p.restore();
        } else {
            p.drawText(content, Qt::AlignCenter | Qt::TextDontClip, _look.text);
        }
        // The chrome's square ring, held inside the bevel (the segment is as
        // tall as the widget, so a ring outside would be cut off).
        if (_look.focused)
            brisomar::paintFocusRing(p, box, ring + 3.5, -(ring + 4), 1, palette.onChrome);
    });
}

void followWordsDirection(QWidget *root, QPointer<quorvel::settings_screens::Words> words) {
    if (!words)
        return; // the direction of what holds it
    root->setLayoutDirection(words->direction());
    // Marked, so the galleries can turn it as a language would.
    root->setProperty("followsWords", true);
    QObject::connect(words, &quorvel::settings_screens::Words::changed, root, [root, words] {
        if (words)
            root->setLayoutDirection(words->direction());
    });
}

namespace {

// The shop and the Quintar screens, opened from anywhere in the client.
QWidget *quintarScopes(const ClientServices &services, QWidget *content) {
    auto *shop = new quorvel::shop_page::ShopScope(services.shop);
    shop->setObjectName(QStringLiteral("shop"));
    auto *souls = new quorvel::souls::SoulsScope(services.souls);
    souls->setObjectName(QStringLiteral("souls"));
    shop->setContent(souls);
    souls->setContent(content);
    return shop;
}

// One clock for every moving plate, frame and name of the client, and the
// shader cosmetics on a context of their own (without one, on the processor).
quorvel::plates::CosmeticsKit cosmeticsWithDefaults(quorvel::plates::CosmeticsKit kit, QObject *owner) {
    if (!kit.clock)
        kit.clock = new quorvel::plates::IonClock(owner);
    if (!kit.layers)
        kit.layers = std::make_shared<quorvel::plates::FxCache>();
    if (!kit.masks)
        kit.masks = std::make_shared<quorvel::plates::NameMasks>();
    if (!kit.programs)
        kit.programs = new quorvel::plates::ShaderPrograms(std::make_shared<quorvel::plates::GpuShaderLayer>(), owner);
    return kit;
}

} // namespace

// The pages and, from the inside out, what stands over every one of them:
// the picture-in-picture frame, the pill of a call on another device, the
// note that the call moved away, the ring of a call coming in, the
// performance strip, the toasts and the app lock.
QWidget *RovorirAdezizariApp::_pagesIn(quorvel::AppState *state, const ClientServices &services) {
    QWidget *pages = _navigator;
    if (services.voice) {
        const quorvel::CallObjects objects = services.calls ? *services.calls : quorvel::CallObjects{};
        pages = new quorvel::CallPipFrame(services.voice, objects.pictures, objects.floating, objects.pip, objects.openCall, pages);
        auto *remote = new quorvel::RemoteCallNote(services.voice->remote(), &services.voice->movedAway(), pages);
        remote->setNavigator(_navigator);
        pages = remote;
        pages = new quorvel::CallMovedNote(&services.voice->movedAway(), pages);
        // An answered ring shows its call on the shell's voice page.
        pages = new quorvel::CallRingNote(
            services.voice,
            [pagesNow = QPointer<stelvane::view::Navigator>(_navigator)] {
                if (auto *shell = pagesNow ? pagesNow->findChild<quorvel::shell::AppShell *>() : nullptr)
                    shell->state()->go(QStringLiteral("voice"));
            },
            pages);
    }
    auto *performance = new quorvel::plugins_screens::PerformanceUnder(pages, services.plugins, services.pluginStore,
                                                                       state, services.usage);
    performance->setNavigator(_navigator);
    pages = performance;
    if (services.voice) {
        auto *calls = new quorvel::CallScope(services.calls ? *services.calls : quorvel::CallObjects{});
        calls->setObjectName(QStringLiteral("call-objects"));
        calls->setContent(pages);
        pages = calls;
    }
    auto *toasts = new brisomar::BrisomarToastProvider(pages);
    auto *locked = new quorvel::AppLockGate(services.lock, toasts);
    locked->setObjectName(QStringLiteral("app-lock-gate"));
    auto *gate = new quorvel::updates::RequiredVersionGate(locked, services.updates);
    gate->setObjectName(QStringLiteral("required-version-gate"));
    return gate;
}

// The scopes the client's screens read, around the gates.
QWidget *RovorirAdezizariApp::_scopesAround(QWidget *gates, const ClientServices &services) {
    // One engine factory for the client's players; the media player's keeps
    // the system's display on while a video plays.
    stelvane::voice::video::VideoEngines engines = services.videos;
    if (!engines.make) {
        engines = stelvane::voice::video::VideoEngines::mediaPlayer();
        engines.awake = stelvane::platform::DisplayAwake::makeSystem();
    }
    auto *videos = new stelvane::view::Scope<stelvane::voice::video::VideoEngines>(std::move(engines));
    videos->setObjectName(QStringLiteral("video-engines"));
    videos->setContent(gates);
    // A profile card shows the name's record on the chain under the username.
    quorvel::ProfileBadges badges;
    badges.under = [links = services.monad.value_or(quorvel::faces::MonadLinks::chain())](const quorvel::Buddy &r) {
        return new quorvel::faces::NameOnMonadPill(QLatin1Char('@') + r.username, r.id, links);
    };
    // A friend whose username the watch found with another account says so.
    badges.notice = [watch = services.nameWatch](const quorvel::Buddy &r) -> QString {
        const quorvel::NameWatch *names = watch ? watch() : nullptr;
        const std::optional<quorvel::NameChange> change = names ? names->changeFor(r.id) : std::nullopt;
        if (!change)
            return QString();
        const QString shown = r.name.trimmed();
        return quorvel::faces::friendNameChangedWords(change->name,
                                                       shown.isEmpty() ? QLatin1Char('@') + change->name : shown);
    };
    // A friend's own links open in the system's browser, through the phone link.
    if (QPointer<quorvel::Sms> phone = services.phone)
        badges.open = [phone](QString address) -> QCoro::Task<bool> {
            if (!phone)
                co_return false;
            auto opening = phone->openLink(std::move(address));
            co_return co_await std::move(opening);
        };
    auto *profiles = new stelvane::view::Scope<quorvel::ProfileBadges>(std::move(badges));
    profiles->setObjectName(QStringLiteral("profile-badges"));
    profiles->setContent(videos);
    auto *recordings = new stelvane::view::Scope<quorvel::recordings::RecordingServices>(services.recordings);
    recordings->setObjectName(QStringLiteral("recording-services"));
    recordings->setContent(profiles);
    auto *sounds = new stelvane::view::Scope<QPointer<quorvel::Sounds>>(services.sounds);
    sounds->setObjectName(QStringLiteral("ui-sounds"));
    // The chrome's sprites: none active until a pack is.
    _packs = services.packs ? services.packs : QPointer<quorvel::ResourcePacks>(new quorvel::ResourcePacks(this));
    auto *packs = new stelvane::view::Scope<QPointer<quorvel::ResourcePacks>>(_packs);
    packs->setObjectName(QStringLiteral("resource-packs"));
    // The bevelled chrome's buttons, panels, wells and title bar ask it for pack art.
    auto *sprites = new stelvane::view::Scope<brisomar::ChromeSpritePainter>(quorvel::packSprites());
    sprites->setObjectName(QStringLiteral("chrome-sprites"));
    sprites->setContent(recordings);
    packs->setContent(sprites);
    QObject::connect(_packs, &quorvel::ResourcePacks::changed, sprites, [sprites] {
        for (QWidget *w : sprites->findChildren<QWidget *>())
            w->update();
    });
    sounds->setContent(packs);
    auto *addons = new stelvane::view::Scope<quorvel::CallAddons>(services.addons);
    addons->setObjectName(QStringLiteral("call-addons"));
    addons->setContent(sounds);
    _cosmetics = cosmeticsWithDefaults(services.cosmetics, this);
    auto *cosmetics = new stelvane::view::Scope<quorvel::plates::CosmeticsKit>(_cosmetics);
    cosmetics->setObjectName(QStringLiteral("cosmetics"));
    cosmetics->setContent(addons);
    // Which cosmetics the app carries pictures of.
    auto *art = new stelvane::view::Scope<quorvel::faces::ArtKit>(
        quorvel::faces::ArtKit{new quorvel::faces::CosmeticArt(quorvel::faces::CosmeticArt::bundled, this)});
    art->setObjectName(QStringLiteral("cosmetic-art"));
    auto *fulls = new quorvel::CircleFullsScope(services.circleFulls);
    fulls->setObjectName(QStringLiteral("circle-fulls"));
    fulls->setContent(cosmetics);
    // Where faces find friends' pictures and fetched photos.
    auto *photos = new stelvane::view::Scope<quorvel::kit::FacePhotos>(services.facePhotos);
    photos->setObjectName(QStringLiteral("face-photos"));
    photos->setContent(fulls);
    // The pages' top bars stand where a title bar would: they move the window.
    auto *strip = new stelvane::view::Scope<brisomar::PageBarWrap>(brisomar::PageBarWrap{
        [](QWidget *bar, QWidget *parent) -> QWidget * { return new quorvel::kit::WindowDragArea(bar, parent); }});
    strip->setObjectName(QStringLiteral("window-strip"));
    strip->setContent(photos);
    art->setContent(strip);
    return quintarScopes(services, art);
}

RovorirAdezizariApp::RovorirAdezizariApp(quorvel::AppState *state, brisomar::TokenSheetPtr sheet, QWidget *home,
                                         QWidget *parent, ClientServices services)
    : QWidget(parent), _sheets(services.sheets ? services.sheets : std::make_shared<quorvel::AccentSheets>(sheet)) {
    setWindowTitle(QStringLiteral("Stelvane"));
    setProperty("applicationColour", colour());
    // Every page lays out in the interface words' direction.
    followWordsDirection(this, services.words);
    auto *scope = new quorvel::AppScope(state);
    const QString emoji = state ? state->emoji() : QStringLiteral("system");
    _theme = new brisomar::BrisomarTheme(_sheets->of(state), quorvel::quorvelAttrs(state, QStringLiteral("mobile")),
                                         quorvelTypography(emoji));
    // The composed sheets, for the look editors below.
    auto *sheets = new stelvane::view::Scope<std::shared_ptr<quorvel::AccentSheets>>(_sheets);
    sheets->setObjectName(QStringLiteral("accent-sheets"));
    scope->setContent(sheets);
    sheets->setContent(_theme);
    // From the outside in, under the theme: taps felt, the text size, the
    // inks (a desktop window has no system bars to style), the scopes, the
    // version gate, the app lock, the toasts, the strip and the call notes.
    new brisomar::HapticsProvider(_theme);
    auto *scale = new quorvel::AppTextScale;
    _theme->setContent(scale);
    auto *inks = new InkOverrides;
    scale->setContent(inks);
    _navigator = new stelvane::view::Navigator(home);
    // The update watch first, then the usage watch of the app layer.
    new quorvel::updates::UpdateWatch(_navigator, services.updates, _navigator);
    if (services.analytics)
        new quorvel::AnalyticsWatch(_navigator, quorvel::UsageLayer::app, services.analytics, _navigator);
    inks->setContent(_scopesAround(_pagesIn(state, services), services));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The frames the navigators below wait on for a page's first build.
    lay->addWidget(stelvane::view::framesOver(stelvane::view::FrameScheduler::instance(), scope));
    if (state) {
        connect(state, &quorvel::AppState::changed, this, [this, state = QPointer<quorvel::AppState>(state), scale] {
            if (!state)
                return;
            _theme->setSheet(_sheets->of(state));
            _theme->setAttrs(quorvel::quorvelAttrs(state, QStringLiteral("mobile")));
            _theme->setTypography(quorvelTypography(state->emoji()));
            scale->refresh();
            _keepGround();
            if (isActiveWindow())
                _installKitLook();
        });
    }
    _keepGround();
    _installKitLook();
}

void RovorirAdezizariApp::_installKitLook() {
    brisomar::tokenGuard([&] { brisomar::installKitLook(*_theme->tokens()); });
}

void RovorirAdezizariApp::_keepGround() {
    // The whole palette of the window's own look, not only its ground: the
    // application's is the active window's, and words and icons that ink
    // from the palette follow this window's look while another is active.
    brisomar::tokenGuard([&] { stelvane::view::KitStyle::keepOwnLook(this, brisomar::kitLookOf(*_theme->tokens())); });
}

void RovorirAdezizariApp::changeEvent(QEvent *e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        _installKitLook();
    QWidget::changeEvent(e);
}

} // namespace stelvane::admin
