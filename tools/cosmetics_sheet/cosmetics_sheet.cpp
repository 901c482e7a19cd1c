// Paints every name plate into a contact sheet: one row per plate, the
// name on it at two sizes. The same arguments give the same bytes.
//
//   cosmetics_sheet OUT.png [--dark] [--ratio R] [--name TEXT] [--signatures]
//
// --signatures paints the sixteen signature ornaments instead, each on an
// inline plate in the galaxy colours.
//
// Moving plates are painted in their rest pose.

#include "quorvel_messaging/ui/plates/name_tag.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace quorvel::plates;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: cosmetics_sheet OUT.png [--dark] [--ratio R] [--name TEXT]\n");
        return 2;
    }
    const QString out = args.takeFirst();
    bool dark = false;
    double ratio = 1;
    QString name = QStringLiteral("stelvane");
    bool signatures = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--dark")
            dark = true;
        else if (args[i] == u"--ratio" && i + 1 < args.size())
            ratio = args[++i].toDouble();
        else if (args[i] == u"--signatures")
            signatures = true;
        else if (args[i] == u"--name" && i + 1 < args.size())
            name = args[++i];
    }
    QStringList ids;
    for (const StyleRef &s : builtInStyles())
        ids << s->id;
    for (int level = 1; level <= 5; ++level)
        for (auto wings : {GalaxyWings::prismatic, GalaxyWings::moonfae})
            for (auto frame : {GalaxyFrame::stelvane, GalaxyFrame::filigree})
                ids << galaxyId(level, wings, frame);

    if (signatures) {
        const int w = 360, hgt = 90;
        QImage sheet(int(w * 4 * ratio), int(hgt * 4 * ratio), QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(dark ? QColor(0x14, 0x16, 0x1e) : QColor(0xf6, 0xf7, 0xfa));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int sig = 0; sig < 16; ++sig) {
            NameplateStyle s = *galaxyNameplate(1, GalaxyWings::moonfae, GalaxyFrame::stelvane);
            s.sig = sig;
            s.tier = 0;
            s.trim = PlateTrim::full;
            s.shader.reset();
            s.id = QStringLiteral("sig-%1").arg(sig);
            const auto style = std::make_shared<const NameplateStyle>(s);
            InlinePainter::Fields f;
            f.style = style;
            f.geometry = inlinePlateGeometry(*style, 20);
            f.fontSize = 20;
            f.ink = Qt::white;
            p.save();
            p.translate(double(sig % 4 * w) + 10, double(sig / 4 * hgt) + 10);
            PainterCanvas canvas(p, ratio);
            InlinePainter(std::move(f)).paint(canvas, QSizeF(w - 40, hgt - 20));
            p.restore();
        }
        p.end();
        return sheet.save(out, "PNG") ? 0 : 1;
    }
    const int column = 300, row = 60;
    const int columns = 4;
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
        tag.resize(tag.sizeHint());
        p.save();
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
