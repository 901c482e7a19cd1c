// Renders set words from a fixture to PNG files for people to look at
// (STELVANE_GALLERY_OUT, else /tmp/notes-tables-gallery): a grow-button
// label and a wrapped cell with links, light and dark, at 1× and 2×.
#include "stelvane_notes/src/editor/tables/table_box.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::tables {
namespace {

TEST(TablesGallery, SetWordsShots) {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/notes-tables-gallery"));
    QDir().mkpath(dir);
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
        const WordsFace face(style, blinkLineHeight(1.5, 14, look.dpr), look.dpr);

        QImage image(QSize(320, 160) * look.dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.dpr);
        image.fill(look.paper);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);

        TableWords label("+ Add row", face);
        const QSizeF size = label.exactSize();
        p.setPen(QColor(128, 128, 128, 90));
        p.drawRect(QRectF(QPointF(16, 12), size));
        label.words()->paint(p, QPointF(16, 12), QPointF(0, 0.3));

        const QString text = "Release notes live at the shared wiki page, see https://wiki.example/notes/2026 for more";
        SetWords::Options o;
        o.width = 240;
        o.runs = {{int(text.indexOf("shared")), link, int(text.indexOf(","))},
                  {int(text.indexOf("https")), link, int(text.indexOf(" for"))}};
        const SetWords cell(text, face, o);
        const QPointF origin(16, 48);
        p.drawRect(QRectF(origin, QSizeF(240, cell.lines() * face.lineHeight())));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(look.link.red(), look.link.green(), look.link.blue(), 40));
        for (const QList<QRectF> &rects : cell.linkRects())
            for (const QRectF &r : rects)
                p.drawRect(r.translated(origin));
        cell.paint(p, origin, QPointF(0, 0));
        p.end();
        ASSERT_TRUE(image.save(dir + "/set-words-" + look.name + ".png"));
        EXPECT_GE(cell.lines(), 2);
    }
}

} // namespace
} // namespace stelvane::notes::tables
