/*
 * Renders a small themed panel with a painted card, icons, a title and an exact-pitch paragraph,
 * once in light and once in dark, and saves both pictures. The theme root resolves the tokens, the
 * widgets are built from them and put in as its content, and the grab then runs the card's paint
 * event, which looks the theme up again through the widget tree. That paint ends on a lookup that
 * fails on purpose, so the test also covers the guard and its logging.
 */
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/kit_box_painter.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace brisomar;
namespace lucide = stelvane::icons::lucide;

namespace {

// A card: a kit box with the raised surface, a hairline border, a token
// shadow, and a glass pill with an inset highlight drawn by the painters.
class Card : public QWidget {
public:
    using QWidget::QWidget;
    // Outcome of the latest paint only, since each paint event overwrites it.
    bool failedPaint = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // A widget cannot paint outside its own rectangle, so 24 pixels are kept free on each side
        // for the shadow. A card of 420 by 300 gets a box of 372 by 252.
        const QSizeF inner(width() - 48, height() - 48);
        p.translate(24, 24);
        const bool ok = tokenGuard([&] {
            const TokensPtr t = BrisomarTheme::of(this);
            KitBoxPainter box;
            box.radius = t->radius("lg");
            box.fill = t->color("brisomar-surface-raised");
            box.borderColor = t->color("brisomar-border");
            box.borderWidth = t->len("brisomar-hairline");
            box.shadows = t->shadow("brisomar-shadow-3");
            box.paint(p, inner);

            // One list carries both kinds of layer; it is split below because the outer ones go
            // under the pill's fill and the inset ones over it.
            const QList<CssShadow> glass = cssShadowsOf(
                *t, "inset 0 var(--brisomar-hairline) 0 var(--brisomar-glass-highlight), var(--brisomar-shadow-2)");
            const QSizeF pill(120, 32);
            p.save();
            p.translate(inner.width() - pill.width() - 16, inner.height() - pill.height() - 16);
            // The order matters: shadow, then fill, then highlight. Drawn before the fill, the
            // highlight would be tinted by it.
            OuterPainter(CssShadowLayers::outer(glass), 999).paint(p, pill);
            p.setPen(Qt::NoPen);
            p.setBrush(t->color("brisomar-accent-soft"));
            // 16 is half the pill's height, which gives the same round ends as the oversized 999
            // passed to the two painters.
            p.drawRoundedRect(QRectF(QPointF(0, 0), pill), 16, 16);
            InsetPainter(CssShadowLayers::visibleInset(glass), 999).paint(p, pill);
            // The painter's state is restored before the lookup that fails, so leaving the guarded
            // block early cannot leave a save without its restore.
            p.restore();
            // A token this sheet does not have: the guard keeps the paint alive.
            t->color("brisomar-no-such-token");
        });
        failedPaint = !ok;
    }
};

QImage renderPanel(const char *theme) {
    // The source is set on the class, not on one root, so it goes in before the root is built and
    // is cleared again before returning; otherwise later tests would inherit the fixed size.
    BrisomarTheme::setViewDataSource([](const QWidget *) {
        ViewData v;
        v.size = QSizeF(420, 300);
        return v;
    });
    BrisomarTheme root(shippedSheet(), {{"theme", theme}});
    const TokensPtr t = root.tokens();
    auto *panel = new QWidget;
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, t->color("brisomar-bg"));
    pal.setColor(QPalette::WindowText, t->color("brisomar-text"));
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card;
    auto *cardLayout = new QVBoxLayout(card);
    // Measured from the widget's edge, not from the painted box: 44 - 24 leaves 20 pixels of
    // padding inside it at the sides.
    cardLayout->setContentsMargins(44, 40, 44, 64);
    auto *row = new QHBoxLayout;
    for (const auto *icon : {&lucide::bell, &lucide::bellOff, &lucide::shieldCheck, &lucide::send}) {
        auto *i = new AppIcon(*icon, 22);
        row->addWidget(i);
    }
    auto *accent = new AppIcon(lucide::sparkles, 22);
    accent->setColor(t->color("brisomar-accent-solid"));
    row->addWidget(accent);
    row->addStretch();
    cardLayout->addLayout(row);
    const TextStyle body = t->text("sm", t->color("brisomar-text-muted"));
    auto *title = new QLabel("Token sample");
    title->setFont(t->text("lg", std::nullopt, "semibold").font());
    cardLayout->addWidget(title);
    cardLayout->addWidget(new ExactLinesText(
        "Lines of this paragraph sit on an exact pitch taken from the face's own line box, "
        "snapped to device pixels, so stacked text never drifts.",
        body, 1));
    cardLayout->addStretch();
    outer->addWidget(card);
    root.setContent(panel);
    root.resize(420, 300);
    root.show();
    QImage img = root.grab().toImage();
    stelvane::testing::saveShot(img, QStringLiteral("tokens-panel-") + QLatin1String(theme), &root);
    // Readable only after the grab, which paints the card synchronously. True is the expected
    // result, as the last lookup names a token the sheet lacks.
    EXPECT_TRUE(card->failedPaint);
    BrisomarTheme::setViewDataSource({});
    return img;
}

} // namespace

TEST(SamplePanel, RendersInLightAndDarkThemes) {
    // Opened before the first render and kept over both, so the count below covers the light and
    // the dark panel together.
    stelvane::LogCapture log;
    const QImage light = renderPanel("light");
    const QImage dark = renderPanel("dark");
    ASSERT_FALSE(light.isNull());
    // The ground follows the theme.
    EXPECT_GT(qGray(light.pixel(2, 2)), 200);
    // Pixel (2, 2) lies in the 24-pixel margin around the card's box, so it shows the panel's
    // ground and not the card's surface.
    EXPECT_LT(qGray(dark.pixel(2, 2)), 60);
    // The failing token was logged once, not once per paint.
    EXPECT_EQ(log.count(u"no token \"--brisomar-no-such-token\""), 1);
}
