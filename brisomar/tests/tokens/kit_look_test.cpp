/*
 * Compares the look given to stock Qt widgets with the tokens it comes from, then draws a page of
 * plain widgets under that look and saves a picture for each theme. Both tests start from a root
 * token set resolved out of the shipped sheet and pass it through kitLookOf. The second wraps the
 * result in a KitStyle and asserts only that the grab gave an image.
 */
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/layout.h"
#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

TEST(KitLook, StockWidgetsTakeTheThemesInks) {
    const auto light = Tokens::root(shippedSheet(), {{"theme", "light"}});
    const auto dark = Tokens::root(shippedSheet(), {{"theme", "dark"}});
    const auto l = kitLookOf(*light);
    const auto d = kitLookOf(*dark);
    EXPECT_EQ(l.window, light->color("brisomar-bg"));
    EXPECT_EQ(l.accent, light->color("brisomar-accent-solid"));
    EXPECT_EQ(d.text, dark->color("brisomar-text"));
    EXPECT_NE(l.window, d.window);
    EXPECT_NE(l.text, d.text);
    // 2.25rem on a 16 px root.
    EXPECT_EQ(l.controlHeight, 36);
    EXPECT_GT(l.radius, 0);
    EXPECT_TRUE(l.font.families().contains(QStringLiteral("Inter")));
}

// Stock widgets under each theme's look, for people to look at
// (STELVANE_GALLERY_OUT).
TEST(KitLook, GalleryOfStockWidgets) {
    const QString dir = qEnvironmentVariable("STELVANE_TEST_OUT", QStringLiteral("/tmp/brisomar-kit-look"));
    QDir().mkpath(dir);
    for (const char *theme : {"light", "dark"}) {
        const auto tokens = Tokens::root(shippedSheet(), {{"theme", theme}});
        // QWidget::setStyle takes no ownership, so the style is freed by hand at the end of each
        // pass.
        auto *style = new stelvane::view::KitStyle(kitLookOf(*tokens));
        QWidget page;
        page.setStyle(style);
        // Setting a style on one widget does not apply its standard palette, and a QStyle sets no
        // font, so both go on the page and pass down from there.
        page.setPalette(style->standardPalette());
        page.setAutoFillBackground(true);
        page.setFont(kitLookOf(*tokens).font);
        auto *box = new QVBoxLayout(&page);
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Relay address"));
        auto *filled = new QLineEdit(QStringLiteral("wss://relay.example/hub"));
        auto *check = new QCheckBox(QStringLiteral("Keep a copy"));
        check->setChecked(true);
        auto *button = new QPushButton(QStringLiteral("Add relay"));
        auto *bar = new QScrollBar(Qt::Horizontal);
        bar->setRange(0, 100);
        // In Qt's model the content is 100 + 30 long, so the handle stands for 30/130, about 23%
        // of it.
        bar->setPageStep(30);
        // A style set on a parent does not reach its children, so each widget is given it
        // directly.
        for (QWidget *w : std::initializer_list<QWidget *>{field, filled, check, button, bar}) {
            w->setStyle(style);
            box->addWidget(w);
        }
        page.resize(320, 220);
        stelvane::view::showLaidOut(&page);
        const QImage image = page.grab().toImage();
        EXPECT_FALSE(image.isNull());
        stelvane::testing::saveShot(image, QStringLiteral("stock-") + QLatin1String(theme), &page);
        page.setStyle(nullptr);
        delete style;
    }
}

} // namespace
