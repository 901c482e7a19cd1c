/*
 * Draws real widgets into images and reads the pixels back, so the checks cover what the installed
 * style paints as well as what it reports. Each test installs a look before it makes any widget,
 * because the look is shared by the whole application. The first test finds which side of a label
 * its ink lies on; the second compares single pixels and style rectangles with the values put in
 * the look.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/kit_style.h"
#include "stelvane_view/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// Stock widgets take their colours and sizes from the look installed, in
// both themes: nothing keeps the platform's look.
// In a right-to-left window a label's English line starts at the right,
// as its Hebrew lines do; a label set to the right ends at the left there,
// and one placed absolutely stays where it was put.
TEST(KitStyle, LabelsInARightToLeftWindowStartAtItsStartSide) {
    KitStyle::install(KitLook::neutral(false));
    struct Case {
        QString text;
        Qt::Alignment align;
        Qt::LayoutDirection dir;
        bool inkAtRight;
    };
    // "100%" has no letter with a direction of its own, so its side can't come from the text.
    // AlignAbsolute is Qt's way to keep AlignLeft from being mirrored.
    const Case cases[] = {
        {QStringLiteral("Each on its own keys"), Qt::AlignLeft, Qt::RightToLeft, true},
        {QStringLiteral("100%"), Qt::AlignLeft, Qt::RightToLeft, true},
        {QString::fromUtf8("\u05de\u05e8\u05d0\u05d4"), Qt::AlignLeft, Qt::RightToLeft, true},
        {QStringLiteral("Version 0.13.62"), Qt::AlignRight, Qt::RightToLeft, false},
        {QStringLiteral("Version 0.13.62"), Qt::AlignLeft | Qt::AlignAbsolute, Qt::RightToLeft, false},
        {QStringLiteral("Each on its own keys"), Qt::AlignLeft, Qt::LeftToRight, false},
    };
    for (const Case &c : cases) {
        QLabel label(c.text);
        label.setAlignment(c.align | Qt::AlignVCenter);
        label.setLayoutDirection(c.dir);
        // Far wider than the texts, so the ink clearly leans to one side.
        label.resize(400, 30);
        // Black on a filled white ground gives the threshold of 128 below a known contrast,
        // whatever the look's own colours are.
        QPalette pal = label.palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(pal);
        label.setAutoFillBackground(true);
        const QImage shot = label.grab().toImage();
        // Start values for an empty range: if no dark pixel is found, right stays -1 and the
        // assertion after the scan stops the test.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << c.text.toStdString();
        // Compares the free space on both sides. In a shot 400 wide, ink from 280 to 395 leaves 4
        // on the right and 280 on the left, so it counts as right.
        const bool atRight = shot.width() - 1 - right < left;
        EXPECT_EQ(atRight, c.inkAtRight) << c.text.toStdString() << " " << int(c.align) << " " << int(c.dir);
    }
}

TEST(KitStyle, StockWidgetsDrawFromTheLook) {
    for (bool dark : {false, true}) {
        KitLook look = KitLook::neutral(dark);
        // The border and the field edge differ in each theme, so the pixel read at the field's
        // edge shows which of the two was painted.
        look.border = dark ? QColor("#405060") : QColor("#a0b0c0");
        look.fieldEdge = dark ? QColor("#8090a0") : QColor("#607080");
        look.accent = QColor("#ff8000");
        look.scrollBarWidth = 12;
        KitStyle *installed = KitStyle::install(look);
        ASSERT_TRUE(installed);
        EXPECT_EQ(KitStyle::of(nullptr), installed);
        EXPECT_EQ(installed->look(), look);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), look.window);

        QWidget window;
        window.setPalette(QApplication::palette());
        window.setAutoFillBackground(true);
        auto *box = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *check = new QCheckBox("Keep");
        check->setChecked(true);
        auto *bar = new QScrollBar(Qt::Vertical);
        bar->setRange(0, 100);
        bar->setPageStep(100);
        box->addWidget(field);
        box->addWidget(check);
        box->addWidget(bar, 1);
        window.resize(200, 240);
        window.setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.setFocus(); // no field focused: focus draws the accent
        pumpFrames();
        saveScreenshot(&window, dark ? "KitStyle.dark" : "KitStyle.light");
        const QImage shot = window.grab().toImage();

        SCOPED_TRACE(dark ? "dark" : "light");
        // Middle of the field's top pixel row, in window coordinates. These index the image
        // directly, which holds while one widget unit is one image pixel.
        const QPoint f = field->mapTo(&window, QPoint(field->width() / 2, 0));
        EXPECT_EQ(shot.pixelColor(f), look.fieldEdge); // the field's own edge
        // Half the height further down is the field's ground; the field is empty, so no glyph can
        // be hit.
        EXPECT_EQ(shot.pixelColor(f + QPoint(0, field->height() / 2)), look.field);
        QStyleOptionButton button;
        button.initFrom(check);
        const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &button, check);
        EXPECT_EQ(indicator.width(), look.indicatorSize);
        EXPECT_EQ(shot.pixelColor(check->mapTo(&window, indicator.topLeft() + QPoint(4, 4))), look.accent); // checked
        field->setFocus();
        pumpFrames();
        // Needs a new grab, as the earlier image still holds the unfocused edge: in the light pass
        // the same pixel goes from #607080 to #ff8000.
        EXPECT_EQ(window.grab().toImage().pixelColor(f), look.accent); // a focused field
        EXPECT_EQ(bar->sizeHint().width(), 12);
        // No arrow buttons: the thumb runs the bar's whole length.
        QStyleOptionSlider opt;
        // initFrom copies only the general widget state. Orientation, range and position must be
        // set by hand, and the orientation would otherwise be horizontal.
        opt.initFrom(bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = 0;
        opt.maximum = 100;
        opt.pageStep = 100;
        opt.sliderPosition = 0;
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
        // At the minimum position a thumb starting at 0 shows that no space is kept for a button
        // above it.
        EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).top(), 0);
    }
}

} // namespace
} // namespace stelvane::view
