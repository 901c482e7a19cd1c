#pragma once

#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quorvel::kit {

// The text style of pages: Tokens::textAt without inherit.
brisomar::TextStyle pageText(const brisomar::Tokens &tokens, double size, std::optional<QColor> color = std::nullopt,
                             std::optional<double> height = std::nullopt, bool mono = false, double tracking = 0,
                             const QString &weight = QStringLiteral("regular"));

// The app's semantic colours: each a token with a built-in fallback.
namespace app_colors {
QColor danger(const brisomar::Tokens &t);
QColor online(const brisomar::Tokens &t);
QColor warn(const brisomar::Tokens &t);
QColor info(const brisomar::Tokens &t);
QColor unread(const brisomar::Tokens &t);
QColor pinned(const brisomar::Tokens &t);
QColor chosen(const brisomar::Tokens &t);
QColor chosenWash(const brisomar::Tokens &t);
QColor textSelection(const brisomar::Tokens &t);
QColor sheetScrim(const brisomar::Tokens &t);
QColor menuScrim(const brisomar::Tokens &t);
QColor failedGround(const brisomar::Tokens &t);
// A named hue's light or dark colour (by the root's "theme"); the ink for an
// unknown name.
QColor hueSwatch(const brisomar::Tokens &t, const QString &name);
} // namespace app_colors

namespace settings_kit {
double rem(const brisomar::Tokens &t);
// The pane's --hue, else the ink.
QColor settingsHue(const brisomar::Tokens &t);
// A 16 % wash of the hue; transparent under the bevelled chrome.
QColor settingsHueWash(const brisomar::Tokens &t);
bool bevel(const brisomar::Tokens &t);
// Whether the root's "platform" is anything but "desktop".
bool touch(const brisomar::Tokens &t);
} // namespace settings_kit

// The circular face of a company or site.
namespace brand_face {
// The first ASCII letter or digit, upper-cased; "?" when there is none.
QString letterOf(const QString &name);
// Dark ink on this colour (its luminance is above 0.5).
bool inkOn(QRgb rgb);
// The share of the face a brand mark of these bounds takes.
double markShare(const QRectF &bounds);
} // namespace brand_face

} // namespace quorvel::kit

#include <QWidget>

namespace quorvel::kit {

// The circular face of a company or site: its colour with a hairline rim,
// and the app's own mark for the network's own domain, else its brand mark
// (an SVG path in a 24 × 24 box) or, without one, the first letter, in dark
// or white ink.
class BrandFace : public QWidget {
    Q_OBJECT
public:
    BrandFace(const QString &name, QRgb rgb, const QString &domain, double size, QWidget *parent = nullptr)
        : BrandFace(name, rgb, domain, {}, size, parent) {}
    BrandFace(const QString &name, QRgb rgb, const QString &domain, const QString &markPath, double size,
              QWidget *parent = nullptr);
    // The mark's square side, none without a mark.
    std::optional<double> markSide() const;
    static constexpr const char *kOwnDomain = "quorvel.net";

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString _name;
    QRgb _rgb;
    QString _domain;
    QString _markPath;
    double _size;
};

} // namespace quorvel::kit
