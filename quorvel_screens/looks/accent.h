#pragma once

// The sheet every root paints with: the three shipped sheets, then a custom
// theme's rules, then the bubble accent's, then the checked custom CSS, with
// the settings screens' rules added to each sheet made; and the root
// attributes of the settings.

#include "brisomar/src/tokens/token_sheet.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_messaging/look.h"
#include "quorvel_screens/looks/custom_css.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class AppState;
class Sms;

// The WCAG 2 contrast ratio; not a number counts as passing.
double lookContrast(const QColor &a, const QColor &b);
// "#" and six lower-case hexadecimal digits.
QString lowerHex(const QColor &color);

// (dark pair or none, light pair or none) of a bubble choice against the two
// page colours; a pair is (accent, colour on it).
std::pair<std::optional<ColorPair>, std::optional<ColorPair>>
accentPair(const QString &bubble, const QColor &darkPage, const QColor &lightPage,
           const std::optional<PhonePalette> &palette = std::nullopt);
// The accent rules of the same, or none when neither theme gets a pair.
std::optional<QString> accentCss(const QString &bubble, const QColor &darkPage, const QColor &lightPage,
                                 const std::optional<PhonePalette> &palette = std::nullopt);

// The settings screens' rules as written.
const QString &settingsCss();
// A new sheet: the given one with the settings rules appended.
brisomar::TokenSheetPtr withSettingsStyles(const brisomar::TokenSheet &sheet);

// The root attributes of the settings for a platform ("mobile" or
// "desktop"); a null store gives the plain look's.
brisomar::TokenAttrs quorvelAttrs(const AppState *state, const QString &platform);

class AccentSheets {
public:
    // From the shipped sheets' texts, in load order.
    explicit AccentSheets(const QStringList &texts);
    // From a sheet already parsed from them.
    explicit AccentSheets(brisomar::TokenSheetPtr parsed);
    // Reads the three shipped sheets from the application's resources.
    static std::shared_ptr<AccentSheets> load();

    // The base sheet, with the settings rules.
    const brisomar::TokenSheetPtr &base() const { return _base; }
    // Every custom property the base sheet declares, sorted, without repeats.
    const QStringList &known() const { return _known; }

    // The sheet to paint with for the settings.
    brisomar::TokenSheetPtr of(const AppState *state);
    // The same without the custom CSS.
    brisomar::TokenSheetPtr under(const AppState *state);
    // (dark page, light page) of a look.
    std::pair<QColor, QColor> pagesOf(Look look);
    // The settings rules added to a sheet once per sheet object.
    brisomar::TokenSheetPtr installSettingsStyles(const brisomar::TokenSheetPtr &sheet);

    // The last custom-CSS check; none while the custom CSS is off or blank.
    const std::optional<CustomCssResult> &lastCheck() const { return _last; }

    // The phone's system palette, for the "wallpaper" bubble; none by
    // default.
    void setPalette(std::optional<PhonePalette> palette) { _palette = std::move(palette); }
    const std::optional<PhonePalette> &palette() const { return _palette; }

private:
    struct Installed {
        std::weak_ptr<const brisomar::TokenSheet> given;
        brisomar::TokenSheetPtr made;
    };

    brisomar::TokenSheetPtr _base;
    QStringList _known;
    std::optional<QString> _underKey;
    brisomar::TokenSheetPtr _underSheet;
    qint64 _underGeneration = 0;
    QHash<int, std::pair<QColor, QColor>> _pages;
    std::optional<QString> _cssKey;
    brisomar::TokenSheetPtr _cssSheet;
    std::optional<CustomCssResult> _last;
    std::optional<PhonePalette> _palette;
    std::vector<Installed> _installed;
};

// Asks the phone link for its system palette and makes it the sheets'
// current one (none for an absent or empty answer). True when the palette's
// text form changed; on a failure false, and the current palette stays.
QCoro::Task<bool> loadPhonePalette(QPointer<Sms> phone, std::weak_ptr<AccentSheets> sheets);

} // namespace quorvel
