// Paints every name plate into a contact sheet: one row per plate, the
// name on it at two sizes. The same arguments give the same bytes.
//
//   cosmetics_sheet OUT.png [--dark] [--ratio R] [--name TEXT] [--signatures]
//                   [--frames [--time T]] [--motifs]
//
// --signatures paints the sixteen signature ornaments instead, each on an
// inline plate in the galaxy colours.
//
// --motifs paints the art motifs (16 to 55) on inline plates, 24 and 48
// pixels high.
//
// --frames paints the Lotus and Orbit frames about faces and the Star Spine
// frames about cards, every level and variant, still or at a time T.
//
// Moving plates are painted in their rest pose.

#include "quorvel_screens/me/plates/avatar_frames.h"
#include "quorvel_screens/me/plates/name_tag.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace quorvel::plates;

// Picks one of three sheets, paints it into an image and saves it as a PNG. Returns 0 when saved,
// 1 when saving failed and 2 when no output path was given.
int main(int argc, char **argv) {
    // Has to be set before QApplication is built, which is when Qt loads its platform plugin. With
    // it the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read from the application and not from argv, since QApplication takes out the options meant
    // for Qt itself.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: cosmetics_sheet OUT.png [--dark] [--ratio R] [--name TEXT]\n");
        return 2;
    }
    // The output path has to come first; whatever stands there is taken as the path, even an
    // option.
    const QString out = args.takeFirst();
    bool dark = false;
    double ratio = 1;
    QString name = QStringLiteral("stelvane");
    bool signatures = false;
    bool frames = false;
    bool motifs = false;
    // Left unset without --time and handed on like that, so the frame painters can tell a still
    // picture from time 0.
    std::optional<double> time;
    for (int i = 0; i < args.size(); ++i) {
        // An option that needs a value is passed over when it stands last, and unknown words are
        // skipped without a message. A repeated option keeps its last value.
        if (args[i] == u"--dark")
            dark = true;
        else if (args[i] == u"--ratio" && i + 1 < args.size())
            ratio = args[++i].toDouble();
        else if (args[i] == u"--signatures")
            signatures = true;
        else if (args[i] == u"--motifs")
            motifs = true;
        else if (args[i] == u"--frames")
            frames = true;
        else if (args[i] == u"--time" && i + 1 < args.size())
            time = args[++i].toDouble();
        else if (args[i] == u"--name" && i + 1 < args.size())
            name = args[++i];
    }
    QStringList ids;
    for (const StyleRef &s : builtInStyles())
        ids << s->id;
    // Five levels, two wings and two frames add 20 ids after the built-in ones; the orbit loop
    // below adds 10 more. The order here is the order of the cells on the sheet.
    for (int level = 1; level <= 5; ++level)
        for (auto wings : {GalaxyWings::prismatic, GalaxyWings::moonfae})
            for (auto frame : {GalaxyFrame::stelvane, GalaxyFrame::filigree})
                ids << galaxyId(level, wings, frame);
    for (int level = 1; level <= 5; ++level)
        for (const char *variant : {"prismatic", "moonfae"})
            ids << QStringLiteral("orbit-%1-%2").arg(level).arg(QLatin1String(variant));

    // Tested first, so --frames wins when --signatures or --motifs is given as well.
    if (frames) {
        const QColor bg = dark ? QColor(0x14, 0x16, 0x1e) : QColor(0xf6, 0xf7, 0xfa);
        const int cell = 150, cardW = 260, cardH = 170, cardCell = 330;
        // Sizes are in logical units until the ratio is applied: the width is the larger of 1500
        // and 1560, the height 300 + 660 = 960. At ratio 2 the image has 3120 by 1920 pixels, and
        // setDevicePixelRatio lets the code below keep using logical units.
        QImage sheet(int(std::max(cell * 10, 5 * cell * 2 + 60) * ratio), int((cell * 2 + cardCell * 2) * ratio), QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(bg);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(9);
        const QColor label = dark ? QColor(255, 255, 255, 110) : QColor(0, 0, 0, 110);
        // Draws a disc of diameter d about c with a letter in its middle. It leaves its own pen,
        // brush and font on the painter, so whatever is drawn next has to set them again.
        auto face = [&](QPointF c, double d, const QString &letter) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x6b, 0x7a, 0x99));
            p.drawEllipse(c, d / 2, d / 2);
            QFont f = small;
            f.setPixelSize(int(d * 0.45));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(c - QPointF(d / 2, d / 2), QSizeF(d, d)), Qt::AlignCenter, letter);
        };
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < 10; ++i) {
                // The first five columns are prismatic and the last five moonfae, with levels 1 to
                // 5 in each half: i = 7 is level 3 in moonfae.
                const int level = i % 5 + 1;
                const bool moonfae = i >= 5;
                const FrameRef f = row == 0 ? lotusFrame(level, moonfae)
                                            : orbitFrameOf(QStringLiteral("orbit-%1-%2").arg(level).arg(
                                                  moonfae ? QStringLiteral("moonfae") : QStringLiteral("prismatic")));
                const double d = 72, box = d * kFrameBoxRatio;
                // The centre of the face, moved up by 6 to leave room for the id at the foot of
                // the cell. Column 2 of row 1 gives (375, 219).
                const QPointF c(i * cell + cell / 2.0, row * cell + cell / 2.0 - 6);
                p.save();
                // The frame's box is larger or smaller than the face by kFrameBoxRatio, and is
                // shifted by half its own size so that both share one centre.
                p.translate(c - QPointF(box / 2, box / 2));
                {
                    PainterCanvas canvas(p, ratio);
                    paintAvatarFrame(canvas, QSizeF(box, box), *f, true, time);
                }
                p.restore();
                // Painted between the two frame passes: it covers what the first pass drew beneath
                // it, and the second pass goes over it.
                face(c, d, QStringLiteral("A"));
                p.save();
                p.translate(c - QPointF(box / 2, box / 2));
                {
                    PainterCanvas canvas(p, ratio);
                    paintAvatarFrame(canvas, QSizeF(box, box), *f, false, time);
                }
                p.restore();
                p.setFont(small);
                p.setPen(label);
                p.drawText(QPointF(i * cell + 6, row * cell + cell - 4), f->id);
            }
        }
        for (int i = 0; i < 10; ++i) {
            const ProfileFrameRef f = starSpine(i % 5 + 1, i >= 5);
            // Cards stand five to a row, 300 apart, below the two rows of faces. i = 7 lands at (2
            // * 300 + 50, 300 + 330 + 60) = (650, 690).
            const QPointF at(i % 5 * (cell * 2) + 50, cell * 2 + i / 5 * cardCell + 60);
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(0x24, 0x27, 0x33) : QColor(0xff, 0xff, 0xff));
            // The corner radius is 7 percent of the card's width, at most 22; a width of 260 gives
            // 18.2.
            p.drawRoundedRect(QRectF(at, QSizeF(cardW, cardH)), std::min(0.07 * cardW, 22.0), std::min(0.07 * cardW, 22.0));
            // The card is already filled, so both passes lie over it, the behind pass first.
            for (bool behind : {true, false}) {
                p.save();
                p.translate(at);
                PainterCanvas canvas(p, ratio);
                paintCardFrame(canvas, QSizeF(cardW, cardH), *f, behind, time);
                p.restore();
            }
            p.setFont(small);
            p.setPen(label);
            p.drawText(at + QPointF(0, cardH + 40), f->id);
        }
        p.end();
        return sheet.save(out, "PNG") ? 0 : 1;
    }
    if (signatures || motifs) {
        // Motifs take numbers 16 to 55 in 20 rows of two, signatures 0 to 15 in four rows of four.
        // With both options given, motifs win.
        const int first = motifs ? 16 : 0, count = motifs ? 40 : 16;
        const int w = 360, hgt = 90;
        const int sheetRows = motifs ? 20 : 4, perRow = motifs ? 2 : 4;
        // A motif cell is 1.5 times as wide and 1.4 times as high, 540 by 126, to hold two plates
        // and a label. The same factors come back in the positions below and have to change
        // together with these.
        QImage sheet(int(w * perRow * ratio * (motifs ? 1.5 : 1)), int(hgt * sheetRows * ratio * (motifs ? 1.4 : 1)),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(dark ? QColor(0x14, 0x16, 0x1e) : QColor(0xf6, 0xf7, 0xfa));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(9);
        for (int sig = first; sig < first + count; ++sig) {
            // A copy of one galaxy style serves as the base for every cell, so apart from its id
            // just the ornament number differs from cell to cell.
            NameplateStyle s = *galaxyNameplate(1, GalaxyWings::moonfae, GalaxyFrame::stelvane);
            s.sig = sig;
            s.tier = 0;
            s.trim = PlateTrim::full;
            s.shader.reset();
            s.id = QStringLiteral("sig-%1").arg(sig);
            const auto style = std::make_shared<const NameplateStyle>(s);
            InlinePainter::Fields f;
            f.style = style;
            if (!motifs) {
                // The geometry is measured at the same font size that the painter is given; the
                // two have to agree.
                f.geometry = inlinePlateGeometry(*style, 20);
                f.fontSize = 20;
                f.ink = Qt::white;
                p.save();
                // Whole-number division picks the row: sig 6 is column 2, row 1, which puts it at
                // (730, 100).
                p.translate(double(sig % 4 * w) + 10, double(sig / 4 * hgt) + 10);
                PainterCanvas canvas(p, ratio);
                InlinePainter(std::move(f)).paint(canvas, QSizeF(w - 40, hgt - 20));
                p.restore();
                continue;
            }
            // Plates 24 and 48 high: font sizes giving those heights.
            const int i = sig - first;
            // The cell's column and row are worked out in whole numbers before the scaling: i = 3
            // gives column 1, row 1, so x0 = 550 and y0 = 134.
            const double x0 = i % perRow * w * 1.5 + 10, y0 = i / perRow * hgt * 1.4 + 8;
            double x = x0;
            for (double plateHeight : {24.0, 48.0}) {
                // A copy for each height, because the painter takes its fields by move and f is
                // needed again for the second plate.
                InlinePainter::Fields g = f;
                const InlinePlateGeometry unit = inlinePlateGeometry(*style, 10);
                // Measures the plate at font size 10 and scales from there, which relies on height
                // growing in step with the font. If size 10 gave a height of 16, a plate of 24
                // would need size 15 and one of 48 size 30.
                g.fontSize = 10 * plateHeight / unit.height;
                g.geometry = inlinePlateGeometry(*style, g.fontSize);
                g.ink = Qt::white;
                const double boxH = 2 * plateHeight;
                p.save();
                // Centres the box in the 110 units above the label: a box of 48 starts 31 down and
                // one of 96 starts 7 down, so both plates share a middle line.
                p.translate(x, y0 + (hgt * 1.4 - 16 - boxH) / 2);
                PainterCanvas canvas(p, ratio);
                InlinePainter(std::move(g)).paint(canvas, QSizeF(plateHeight * 4, boxH));
                p.restore();
                x += plateHeight * 4 + 16;
            }
            p.setFont(small);
            p.setPen(dark ? QColor(255, 255, 255, 110) : QColor(0, 0, 0, 110));
            p.drawText(QPointF(x0, y0 + hgt * 1.4 - 12), QStringLiteral("%1 %2").arg(sig).arg(s.id));
        }
        p.end();
        return sheet.save(out, "PNG") ? 0 : 1;
    }
    const int column = 300, row = 60;
    const int columns = 4;
    // Rounds up so that a part-filled last row still gets its space: 10 ids give 13 / 4 = 3 rows.
    const int rows = int((ids.size() + columns - 1) / columns);
    QImage sheet(int(column * columns * ratio), int(row * rows * ratio), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(dark ? QColor(0x14, 0x16, 0x1e) : QColor(0xf6, 0xf7, 0xfa));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    const QColor ink = dark ? QColor(0xe6, 0xe8, 0xee) : QColor(0x1a, 0x1c, 0x24);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        NameTag tag(name, ids[i], NameTextStyle::of(font, ink));
        // The tag is never shown, so no layout gives it a size. It has to be resized before its
        // height is used for centring below.
        tag.resize(tag.sizeHint());
        p.save();
        // Id 5 is column 1, row 1, so x = 308; a tag 24 high would start at y = 60 + 18 = 78.
        p.translate(double(i % columns * column) + 8, double(i / columns * row) + (row - tag.height()) / 2.0);
        tag.paintTo(p, ratio);
        p.restore();
        p.setPen(dark ? QColor(255, 255, 255, 90) : QColor(0, 0, 0, 90));
        QFont small = font;
        small.setPixelSize(9);
        p.setFont(small);
        p.drawText(QPointF(double(i % columns * column) + 8, double(i / columns * row) + row - 3), ids[i]);
    }
    p.end();
    return sheet.save(out, "PNG") ? 0 : 1;
}
