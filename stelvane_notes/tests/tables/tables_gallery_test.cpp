// Renders set words from a fixture to PNG files for people to look at
// (STELVANE_GALLERY_OUT): a grow-button
// label and a wrapped cell with links, light and dark, at 1× and 2×.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/tables/table_box.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QApplication>

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::tables {
namespace {

TEST(TablesGallery, SetWordsShots) {
    struct Look {
        const char *name;
        QColor paper, ink, link;
        double dpr;
    };
    const Look looks[] = {
        {"light", QColor("#ffffff"), QColor("#1d1d1f"), QColor("#2563eb"), 1},
        {"dark", QColor("#1c1c1e"), QColor("#ececf0"), QColor("#7aa7ff"), 1},
        {"light-2x", QColor("#ffffff"), QColor("#1d1d1f"), QColor("#2563eb"), 2},
        {"dark-2x", QColor("#1c1c1e"), QColor("#ececf0"), QColor("#7aa7ff"), 2},
    };
    for (const Look &look : looks) {
        WordsStyle style;
        style.fontSize = 14;
        style.color = look.ink;
        WordsStyle link = style;
        link.color = look.link;
        link.underline = true;
        // 1.5 × 14 = 21 is a whole number of sixty-fourths at both ratios, so light and 2x
        // pictures wrap on the same pitch.
        const WordsFace face(style, blinkLineHeight(1.5, 14, look.dpr), look.dpr);

        // The picture has 320 × 160 logical pixels, 640 × 320 real ones at 2x; with the ratio set
        // on the image, the coordinates below serve both.
        QImage image(QSize(320, 160) * look.dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.dpr);
        image.fill(look.paper);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);

        TableWords label("+ Add row", face);
        // Must come before label.words(), which is null until the size has been asked for.
        const QSizeF size = label.exactSize();
        p.setPen(QColor(128, 128, 128, 90));
        p.drawRect(QRectF(QPointF(16, 12), size));
        // The 0.3 px offset takes part in rounding the baseline; the painter itself is not moved.
        label.words()->paint(p, QPointF(16, 12), QPointF(0, 0.3));

        const QString text = "Release notes live at the shared wiki page, see https://wiki.example/notes/2026 for more";
        SetWords::Options o;
        o.width = 240;
        // Ends are excluded: the first link is "shared wiki page", up to the comma, the second the
        // address up to " for". A changed text must keep these marks, since indexOf gives -1 for a
        // missing one.
        o.runs = {{int(text.indexOf("shared")), link, int(text.indexOf(","))},
                  {int(text.indexOf("https")), link, int(text.indexOf(" for"))}};
        const SetWords cell(text, face, o);
        const QPointF origin(16, 48);
        p.drawRect(QRectF(origin, QSizeF(240, cell.lines() * face.lineHeight())));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(look.link.red(), look.link.green(), look.link.blue(), 40));
        // The tint goes down before the words, so that it lies under the text; the rectangles are
        // relative to the cell and need its origin.
        for (const QList<QRectF> &rects : cell.linkRects())
            for (const QRectF &r : rects)
                p.drawRect(r.translated(origin));
        cell.paint(p, origin, QPointF(0, 0));
        // The painter has to let go of the image before it is saved.
        p.end();
        // Painted straight into the picture: no widgets to check.
        const stelvane::testing::ShotException painted(stelvane::testing::ShotRule::subjectUnseen,
            "the cell's words are painted straight into the picture, with no widget to show them", 1);
        stelvane::testing::saveShot(image, QStringLiteral("set-words-") + look.name, nullptr);
        // On a single line the picture would no longer show a wrapped cell.
        EXPECT_GE(cell.lines(), 2);
    }
}

// Drawn tables in the bare editor host, light and dark at 1x and 2x.
TEST(TablesGallery, DrawnTablesInTheHost) {
    // The colons ask for left, centred and right columns. A link, a long cell and a row of empty
    // cells follow, with plain lines around the table.
    const QString note = QStringLiteral("Packing\n| Item | Bag | Count |\n| :-- | :-: | --: |\n"
                                        "| Tickets and the [booking](https://example.org/b) | small | 2 |\n"
                                        "| Rain coats, one for each of us, rolled tight | big | 4 |\n|  |  |  |\n\nLast line.");
    for (const bool dark : {false, true})
        for (const double ratio : {1.0, 2.0}) {
            brisomar::Tokens::RootOptions options;
            // Both ratios are set together, so lines and other lengths snap to the same device
            // pixels.
            options.css.pixelRatio = options.css.linePixelRatio = ratio;
            const auto tokens = brisomar::Tokens::root(
                brisomar::shippedSheet(), {{QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")}},
                options);
            view::EditorHost::Options host;
            host.env = looks::LookEnv::ofTokens(tokens, ratio, 1);
            host.extensions = {drawnTables()};
            QWidget window;
            // The window owns the editor and deletes it at the end of each round.
            auto *editor = new view::EditorHost(note, host, &window);
            window.resize(560, 320);
            editor->resize(560, 320);
            window.show();
            editor->layoutLines();
            // Lets pending show and layout events run before the picture is taken.
            QApplication::processEvents();
            QImage image(editor->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage has undefined pixels, so it is cleared before rendering.
            image.fill(Qt::transparent);
            editor->render(&image);
            // One table in the note makes one block widget.
            EXPECT_EQ(editor->blockWidgets().size(), 1u);
            stelvane::testing::saveShot(image, QStringLiteral("drawn-table-%1-%2x").arg(dark ? "dark" : "light").arg(ratio), editor);
        }
}

} // namespace
} // namespace stelvane::notes::tables
