/*
 * Measures an inline text box and then paints it. The first test compares contentArea with the
 * face's metrics and checks that InlineWords takes its height and baseline from that result. The
 * second gets the box from ShortLinkWidget, changes its font and palette, and renders it to an
 * image to see the new ink in the pixels.
 */
#include "stelvane_notes/src/core/short_url.h"
#include "stelvane_notes/src/editor/media/inline_box.h"
#include "stelvane_notes/src/editor/media/short_links.h"

#include <QImage>

#include <gtest/gtest.h>

namespace stelvane::notes::media {
namespace {

looks::WordsStyle styleOf(std::optional<double> size, QColor color = Qt::black) {
    looks::WordsStyle style;
    style.fontSize = size;
    style.color = color;
    return style;
}

TEST(InlineWords, SizedByTheFacesContentArea) {
    const looks::FaceMetrics m = looks::FaceMetrics::of(styleOf(16));
    ASSERT_GT(m.ascent, 0);
    // No size measures as 16 px; ascent and descent are whole pixels.
    EXPECT_EQ(contentArea(styleOf(std::nullopt)), contentArea(styleOf(16)));
    // Ascent and descent are each scaled by the size and rounded on their own, so the box height
    // below is a sum of two whole numbers, not a rounded sum.
    const auto [ascent, descent] = contentArea(styleOf(16));
    EXPECT_EQ(ascent, std::round(m.ascent * 16));
    EXPECT_EQ(descent, std::round(m.descent * 16));
    // The height and baseline follow the face and size, not the text.
    const InlineWords a(QStringLiteral("example.org"), styleOf(16)), b(QStringLiteral("gjpq|ÅÉ"), styleOf(16));
    EXPECT_EQ(a.exactSize().height(), ascent + descent);
    EXPECT_EQ(a.exactSize().height(), b.exactSize().height());
    EXPECT_EQ(a.baselineOffset(), ascent);
    EXPECT_EQ(b.baselineOffset(), ascent);
    // With no text the width is 0, but the height stays that of a full line.
    const InlineWords empty(QString(), styleOf(16));
    EXPECT_EQ(empty.exactSize(), QSizeF(0, ascent + descent));
    EXPECT_GT(a.exactSize().width(), 40);
}

TEST(InlineWords, ShortLinksFollowTheHostsFontAndMutedInk) {
    QWidget parent;
    // Declared after parent and so destroyed first: a child deleted before its parent leaves the
    // parent's child list and is not deleted twice.
    std::unique_ptr<QWidget> shown(ShortLinkWidget(QStringLiteral("https://www.example.org/a/very/long/path")).build(&parent));
    auto *words = dynamic_cast<InlineWords *>(shown.get());
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), short_url::shortUrl(QStringLiteral("https://www.example.org/a/very/long/path")));
    EXPECT_EQ(words->accessibleName(), words->text());
    QFont font = words->font();
    font.setPixelSize(20);
    words->setFont(font);
    QPalette palette = words->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0, 128, 0));
    words->setPalette(palette);
    EXPECT_EQ(words->style().fontSize, 20);
    EXPECT_EQ(words->style().color, QColor(0, 128, 0));
    EXPECT_EQ(words->baselineOffset(), contentArea(words->style()).first);
    // It paints in that ink, inside its box.
    words->resize(words->sizeHint());
    QImage image(words->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    words->render(&image);
    // White scores 255 - 255 = 0 and full ink 128 - 0 = 128, so a blended edge pixel counts from
    // just under half coverage.
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, y).green() > image.pixelColor(x, y).red() + 60;
    EXPECT_GT(green, 20);
}

} // namespace
} // namespace stelvane::notes::media
