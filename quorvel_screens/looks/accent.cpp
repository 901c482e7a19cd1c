/*
 * Generates rules for the bubble accent and the settings screens as text, parses them, and appends
 * them to the shipped token sheet. In AccentSheets, of() builds on under(), which builds on the
 * base sheet; both remember their last result under a text key, so unchanged settings give back
 * the same sheet object. Page colours come first, because the accent is tested against them. A
 * palette read from the phone is only stored, and reaches the rules at the next under() or of()
 * call.
 */
#include "quorvel_screens/looks/accent.h"

#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/looks.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorvel {

double lookContrast(const QColor &a, const QColor &b) { return themes::contrast(a, b); }

QString lowerHex(const QColor &c) { return themes::hex(c).toLower(); }

namespace {

// Chooses the pair before any contrast test. No pair means no accent rule gets written, as for
// "ink" and "theme". "wallpaper" without a usable palette pair, and a name with no colour of its
// own, both end at the brand pair.
std::optional<ColorPair> pairFor(const QString &bubble, bool dark, const std::optional<PhonePalette> &palette) {
    if (bubble == u"ink" || bubble == u"theme")
        return std::nullopt;
    if (bubble == u"wallpaper") {
        if (palette)
            if (auto p = palette->bubble(dark))
                return p;
        return backgrounds::brandPair(dark);
    }
    if (bubble == u"quorvel")
        return backgrounds::brandPair(dark);
    const backgrounds::BubbleColor entry = backgrounds::bubbleColor(bubble);
    if (!entry.color)
        return backgrounds::brandPair(dark);
    return ColorPair{*entry.color, backgrounds::inkOn(*entry.color)};
}

// Repeating :root raises a selector's specificity without changing what it matches, so these rules
// beat plainer ones wherever they stand. The segment colours are left out when the root carries
// data-theme-preset, while the accent itself is set either way.
QString accentBlock(const QString &theme, const ColorPair &pair) {
    const QString a = lowerHex(pair.first), o = lowerHex(pair.second);
    return QStringLiteral(":root:root:root:root:root[data-theme='%1'] { --app-accent: %2; --app-on-accent: %3; }\n"
                          ":root:root:root:root:root:not([data-theme-preset])[data-theme='%1'] { "
                          "--brisomar-segment-thumb: %2; --app-on-segment: %3; }\n"
                          ":root:root:root:not([data-theme-preset])[data-theme='%1'] .app-side { "
                          "--brisomar-segment-thumb: %2; }\n")
        .arg(theme, a, o);
}

QString attrsText(const brisomar::TokenAttrs &attrs) {
    QString out;
    for (auto it = attrs.cbegin(); it != attrs.cend(); ++it)
        out += it.key() + u'=' + it.value() + u';';
    return out;
}

} // namespace

std::pair<std::optional<ColorPair>, std::optional<ColorPair>>
accentPair(const QString &bubble, const QColor &darkPage, const QColor &lightPage,
           const std::optional<PhonePalette> &palette) {
    // Drops a pair whose accent does not reach a contrast of 1.5 with its page. Each theme is
    // judged alone, so a pale accent can be lost on the light page and kept on the dark one.
    auto kept = [](std::optional<ColorPair> p, const QColor &page) -> std::optional<ColorPair> {
        if (p && !themes::reaches(themes::contrast(p->first, page), 1.5))
            return std::nullopt;
        return p;
    };
    return {kept(pairFor(bubble, true, palette), darkPage), kept(pairFor(bubble, false, palette), lightPage)};
}

std::optional<QString> accentCss(const QString &bubble, const QColor &darkPage, const QColor &lightPage,
                                 const std::optional<PhonePalette> &palette) {
    const auto [dark, light] = accentPair(bubble, darkPage, lightPage, palette);
    if (!dark && !light)
        return std::nullopt;
    QString out;
    if (light)
        out += accentBlock(QStringLiteral("light"), *light);
    if (dark)
        out += accentBlock(QStringLiteral("dark"), *dark);
    return out;
}

const QString &settingsCss() {
    static const QString css = [] {
        QString s = QStringLiteral(".settingsScreen { --sheet-ground: var(--brisomar-bg); --settings-find-pill: 2.4rem; }\n"
                                   ".settingsScreen[data-layout='split'] { --settings-side: 20rem; }\n"
                                   ".settingsScreen__group, .setk__card { --brisomar-segment-track: var(--app-paper-3); }\n");
        // Each row is a name, its colour, and its colour under the dark theme.
        const char *hues[][3] = {
            {"blue", "#0a6fe0", "#4ea1ff"},   {"purple", "#9a45c9", "#c77dff"}, {"red", "#dd3a30", "#ff6b61"},
            {"graphite", "#5f6368", "#aeb2b8"}, {"coral", "#c8643f", "#f0906b"},  {"green", "#2a9d4b", "#4cd571"},
            {"yellow", "#b58400", "#ffd43b"}, {"grey", "#7c7c82", "#a1a1a8"},   {"brown", "#93724e", "#c7a57f"},
            {"mint", "#1f9e8f", "#5fe0cf"},   {"amber", "#c27c00", "#ffb84d"},  {"indigo", "#4f5bd5", "#8c95ff"},
            {"orange", "#d9600d", "#ff9a4d"}, {"cyan", "#0a86a8", "#4cc9f0"},   {"lime", "#5a8a00", "#a3d93f"},
            {"rose", "#d6336c", "#ff7aa8"},   {"magenta", "#b5279f", "#f07ae0"}, {"slate", "#4a5a70", "#8fa3bf"},
        };
        for (const auto &h : hues)
            s += QStringLiteral("[data-hue='%1'] { --hue: %2; --hue-dark: %3; }\n")
                     .arg(QLatin1String(h[0]), QLatin1String(h[1]), QLatin1String(h[2]));
        // Points --hue at the dark value, so a rule that uses --hue needs no theme test of its
        // own.
        s += QStringLiteral(":root[data-theme='dark'] [data-hue] { --hue: var(--hue-dark); }\n");
        return s;
    }();
    return css;
}

brisomar::TokenSheetPtr withSettingsStyles(const brisomar::TokenSheet &sheet) {
    static const brisomar::TokenSheet rules = brisomar::TokenSheet::parse(settingsCss());
    return appendTokenRules(sheet, rules);
}

// A custom theme in use supplies the attributes itself; otherwise they come from the look, where a
// "system" setting is passed on as no given theme.
brisomar::TokenAttrs quorvelAttrs(const AppState *state, const QString &platform) {
    brisomar::TokenAttrs attrs;
    const std::optional<CustomTheme> theme = state ? CustomTheme::used(*state) : std::nullopt;
    if (theme) {
        attrs = theme->attrs(platform);
    } else {
        const QString setting = state ? state->theme() : QStringLiteral("system");
        std::optional<QString> given;
        if (setting != u"system")
            given = setting;
        attrs = looks::attrs(state ? Look::of(*state) : Look(), platform, given);
    }
    // Comes after both branches, so the readable font applies over a custom theme as well as over
    // a look.
    if (state && state->font() == u"readable")
        attrs.insert(QStringLiteral("font"), QStringLiteral("readable"));
    return attrs;
}

// AccentSheets

AccentSheets::AccentSheets(const QStringList &texts)
    : AccentSheets(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(texts))) {}

AccentSheets::AccentSheets(brisomar::TokenSheetPtr parsed) {
    // An empty sheet stands in for null, so the code below can read it unchecked.
    if (!parsed)
        parsed = std::make_shared<const brisomar::TokenSheet>();
    // Names are gathered before the settings rules are added, so a property that only those rules
    // declare is not listed.
    QSet<QString> seen;
    for (const brisomar::TokenRule &r : parsed->rules)
        if (r.declarations)
            for (auto it = r.declarations->cbegin(); it != r.declarations->cend(); ++it)
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    _known.append(it.key());
                }
    std::sort(_known.begin(), _known.end());
    _base = installSettingsStyles(parsed);
}

std::shared_ptr<AccentSheets> AccentSheets::load() {
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    return std::make_shared<AccentSheets>(QStringList{texts.tokens, texts.ink, texts.app});
}

// Sheets are matched by object and not by content: the same text parsed twice counts as two
// sheets.
brisomar::TokenSheetPtr AccentSheets::installSettingsStyles(const brisomar::TokenSheetPtr &sheet) {
    if (!sheet)
        return sheet;
    std::erase_if(_installed, [](const Installed &i) { return i.given.expired(); });
    for (const Installed &i : _installed)
        if (i.given.lock() == sheet || i.made == sheet)
            return i.made;
    brisomar::TokenSheetPtr made = withSettingsStyles(*sheet);
    _installed.push_back({sheet, made});
    return made;
}

// One look has fixed colours; for others the paper colour is resolved from the base sheet and
// remembered by look id. The memory needs no clearing, since the base is set once in the
// constructor.
std::pair<QColor, QColor> AccentSheets::pagesOf(Look look) {
    if (look == Look(Look::Quorvel))
        return {QColor(0x14, 0x14, 0x14), QColor(0xF8, 0xF8, 0xF8)};
    if (const auto it = _pages.constFind(int(look.id())); it != _pages.constEnd())
        return *it;
    auto page = [&](const QString &theme) {
        brisomar::TokenAttrs attrs = looks::attrs(look, QStringLiteral("mobile"), QStringLiteral("light"));
        // Replaces the "light" given above, so the two pages are resolved from attributes that
        // differ only in the theme.
        attrs.insert(QStringLiteral("theme"), theme);
        try {
            return brisomar::Tokens::root(_base, attrs)->color(QStringLiteral("app-paper"));
        } catch (const std::exception &) {
            return QColor(theme == u"dark" ? QColor(0x14, 0x14, 0x14) : QColor(0xF8, 0xF8, 0xF8)); // no paper token
        }
    };
    const std::pair<QColor, QColor> pages{page(QStringLiteral("dark")), page(QStringLiteral("light"))};
    _pages.insert(int(look.id()), pages);
    return pages;
}

brisomar::TokenSheetPtr AccentSheets::under(const AppState *state) {
    if (!state)
        return _base;
    const auto [darkPage, lightPage] = pagesOf(Look::of(*state));
    const std::optional<CustomTheme> theme = CustomTheme::used(*state);
    const std::optional<QString> accent = accentCss(state->bubble(), darkPage, lightPage, _palette);
    if (!theme && !accent)
        return _base;
    const QString extra = (theme ? theme->css() : QString()) + accent.value_or(QString());
    // The generated text is its own key, so a new bubble, theme or palette forces a rebuild only
    // if it alters the rules. Only the latest sheet is kept: going from one accent to another and
    // back parses again.
    if (_underKey && *_underKey == extra)
        return _underSheet;
    _underKey = extra;
    _underSheet = appendTokenRules(*_base, brisomar::TokenSheet::parse(extra));
    // The first sheet made here gets 1, which leaves 0 to stand for the base in the key that of()
    // builds.
    ++_underGeneration;
    // Made from the base, so it holds the settings rules already.
    _installed.push_back({_underSheet, _underSheet});
    return _underSheet;
}

brisomar::TokenSheetPtr AccentSheets::of(const AppState *state) {
    brisomar::TokenSheetPtr sheet = under(state);
    const QString css = state ? CustomCss::used(*state) : QString();
    // Blank CSS also forgets the key, so the same CSS turned on again is checked afresh and
    // lastCheck() is filled again.
    if (css.trimmed().isEmpty()) {
        _last.reset();
        _cssKey.reset();
        return sheet;
    }
    // Four pages to check against: mobile light, mobile dark, desktop light and desktop dark.
    QList<brisomar::TokenAttrs> pages;
    for (const QString &platform : {QStringLiteral("mobile"), QStringLiteral("desktop")})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            brisomar::TokenAttrs a = quorvelAttrs(state, platform);
            a.insert(QStringLiteral("theme"), theme);
            pages.append(a);
        }
    // Sheets are told apart by generation: a freed sheet's address may come back.
    const qint64 generation = sheet == _base ? 0 : _underGeneration;
    const QString key = QString::number(generation) + u'\n' + attrsText(pages.first()) + u'\n' + css;
    // A hit skips the check, and _last still holds the result that belongs to this key.
    if (_cssKey && *_cssKey == key)
        return _cssSheet;
    _cssKey = key;
    sheet = installSettingsStyles(sheet);
    _last = CustomCss::check(css, sheet, pages);
    // What gets parsed is the text the check returned, not the CSS as typed. If nothing is left of
    // it, the sheet goes out without custom rules.
    if (!_last->css.isEmpty())
        _cssSheet = appendTokenRules(*sheet, brisomar::TokenSheet::parse(_last->css), false);
    else
        _cssSheet = sheet;
    return _cssSheet;
}

// Both handles are weak and taken by value, because the coroutine may be suspended while their
// owners go away.
QCoro::Task<bool> loadPhonePalette(QPointer<Sms> phone, std::weak_ptr<AccentSheets> sheets) {
    if (!phone)
        co_return false;
    std::optional<QHash<QString, qint64>> answer;
    try {
        answer = co_await phone->systemPalette();
    } catch (const std::exception &e) {
        stelvane::logCaught(u"looks", QStringLiteral("the phone's palette could not be read: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // Locked only after the wait, so a pending answer does not keep the sheets alive; from here
    // `held` does.
    const std::shared_ptr<AccentSheets> held = sheets.lock();
    if (!held)
        co_return false;
    std::optional<PhonePalette> next;
    if (answer && !answer->isEmpty())
        next = PhonePalette::fromInts(*answer);
    const auto textOf = [](const std::optional<PhonePalette> &p) { return p ? p->text() : QString(); };
    // Must be worked out before setPalette() replaces the old palette. Two absent palettes count
    // as unchanged.
    const bool changed = textOf(held->palette()) != textOf(next);
    // Rebuilds nothing by itself; on true, the caller has to ask for the sheet again to see the
    // new colours.
    held->setPalette(std::move(next));
    co_return changed;
}

} // namespace quorvel
