// Draws the app's own sticker packs into quorvel_messaging/assets/stickers/
// as 256-pixel WebP images (the Qt image-formats WebP plugin writes them).
//
// Build and run from the repository root:
//   g++ -std=c++20 -fPIC tools/stickers/make_stickers.cpp -o /tmp/make_stickers \
//       $(pkg-config --cflags --libs Qt6Gui) && QT_QPA_PLATFORM=offscreen /tmp/make_stickers

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Side of the square canvas in pixels. The drawing code below uses literal coordinates laid out
// for 256, such as 128 for the middle, so changing this alone would crop or shift the artwork
// instead of scaling it.
constexpr int kSide = 256;

// Runs from the bottom tip up the left side to the notch, then mirrors those curves down the
// right, ending where it began. With c = (128, 136) and r = 80, the tip is at y = 208 and the
// notch at y = 100.
QPainterPath heartPath(QPointF c, double r) {
    QPainterPath p;
    p.moveTo(c.x(), c.y() + r * 0.9);
    p.cubicTo(c.x() - r * 1.6, c.y() - r * 0.1, c.x() - r * 0.7, c.y() - r * 1.3, c.x(), c.y() - r * 0.45);
    p.cubicTo(c.x() + r * 0.7, c.y() - r * 1.3, c.x() + r * 1.6, c.y() - r * 0.1, c.x(), c.y() + r * 0.9);
    return p;
}

QPainterPath starPath(QPointF c, double r, int points = 5, double inner = 0.45) {
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        // Qt's y axis points down, so -pi/2 puts the first point at the top. Five points give ten
        // vertices 36 degrees apart, alternating between r and r * inner, for example 100 and 45.
        const double a = -M_PI / 2 + i * M_PI / points;
        const double rr = i % 2 ? r * inner : r;
        const QPointF q(c.x() + std::cos(a) * rr, c.y() + std::sin(a) * rr);
        i ? p.lineTo(q) : p.moveTo(q);
    }
    p.closeSubpath();
    return p;
}

// The 14-wide white stroke reaches 7 pixels beyond the path and the 4-wide dark one only 2,
// leaving a 5-pixel white rim. The white pass must come first so the fill covers its inner half.
// The painter keeps the dark pen and the fill brush afterwards.
void outlined(QPainter &p, const QPainterPath &path, QColor fill) {
    p.setPen(QPen(QColor(255, 255, 255), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(fill.darker(160), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void face(QPainter &p, QColor skin, const std::function<void(QPainter &)> &features) {
    QPainterPath round;
    round.addEllipse(QPointF(128, 132), 96, 96);
    outlined(p, round, skin);
    // Clears the pen left by outlined(), so that shapes such as eyes() are filled without a dark
    // edge.
    p.setPen(Qt::NoPen);
    features(p);
}

// Sets only the brush, so the caller must have turned the pen off. The eyes sit 32 pixels either
// side of x = 128.
void eyes(QPainter &p, double y = 110, double r = 11) {
    p.setBrush(QColor(40, 30, 40));
    p.drawEllipse(QPointF(96, y), r, r * 1.3);
    p.drawEllipse(QPointF(160, y), r, r * 1.3);
}

// The control point lies depth below the ends, but a quadratic curve reaches only half of that: by
// default the mouth bottoms out at y = 167, not 184.
void smile(QPainter &p, double y = 150, double w = 70, double depth = 34) {
    QPainterPath s;
    s.moveTo(128 - w / 2, y);
    s.quadTo(128, y + depth, 128 + w / 2, y);
    p.setPen(QPen(QColor(40, 30, 40), 9, Qt::SolidLine, Qt::RoundCap));
    // Without this, the brush left by eyes() would fill the area between the curve and its chord.
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    p.setPen(Qt::NoPen);
}

struct Sticker {
    // Becomes the subdirectory, while name becomes the file name without its extension, so each
    // pair must be unique or a later sticker overwrites an earlier one.
    const char *pack;
    const char *name;
    std::function<void(QPainter &)> draw;
};

const QColor kViolet(124, 92, 255);
const QColor kSun(255, 204, 77);
const QColor kRose(255, 92, 138);
const QColor kMint(72, 214, 170);
const QColor kSky(84, 170, 255);

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString root = QDir::currentPath() + QStringLiteral("/quorvel_messaging/assets/stickers");
    const Sticker stickers[] = {
        {"quorvel", "hello", [](QPainter &p) { face(p, kSun, [](QPainter &q) { eyes(q); smile(q); }); }},
        {"quorvel", "wink", [](QPainter &p) {
             face(p, kSun, [](QPainter &q) {
                 q.setBrush(QColor(40, 30, 40));
                 q.drawEllipse(QPointF(96, 110), 11, 14);
                 q.setPen(QPen(QColor(40, 30, 40), 9, Qt::SolidLine, Qt::RoundCap));
                 q.drawLine(QPointF(146, 112), QPointF(174, 112));
                 q.setPen(Qt::NoPen);
                 smile(q, 150, 60, 26);
             });
         }},
        {"quorvel", "mark", [](QPainter &p) {
             QPainterPath ring;
             ring.addEllipse(QPointF(128, 128), 92, 92);
             // The path's default odd-even fill turns the inner circle into a hole, leaving a band
             // 40 pixels wide.
             ring.addEllipse(QPointF(128, 128), 52, 52);
             outlined(p, ring, kViolet);
             QPainterPath tail;
             tail.addRoundedRect(QRectF(160, 160, 60, 26), 13, 13);
             outlined(p, tail, kViolet);
         }},
        {"love", "heart", [](QPainter &p) { outlined(p, heartPath(QPointF(128, 136), 80), kRose); }},
        {"love", "hearts", [](QPainter &p) {
             outlined(p, heartPath(QPointF(100, 150), 56), kRose);
             outlined(p, heartPath(QPointF(170, 96), 40), kRose.lighter(120));
         }},
        {"love", "hug", [](QPainter &p) {
             face(p, kSun, [](QPainter &q) { eyes(q, 112, 9); smile(q, 146, 50, 22); });
             outlined(p, heartPath(QPointF(128, 200), 38), kRose);
         }},
        {"party", "balloon", [](QPainter &p) {
             p.setPen(QPen(QColor(90, 90, 110), 5));
             // Drawn before the balloon, whose lower edge at y = 196 hides the start of the
             // string.
             p.drawLine(QPointF(128, 190), QPointF(118, 246));
             QPainterPath b;
             b.addEllipse(QPointF(128, 110), 70, 86);
             outlined(p, b, kSky);
         }},
        {"party", "confetti", [](QPainter &p) {
             const QColor colors[] = {kRose, kSun, kMint, kSky, kViolet};
             for (int i = 0; i < 18; ++i) {
                 p.save();
                 // The multipliers scatter the pieces without randomness, so each run gives the
                 // same picture. Offsets stay within 40 to 219, which keeps rotated pieces and
                 // their rims on the canvas; i = 1 lands at (93, 137).
                 p.translate(40 + (i * 53) % 180, 40 + (i * 97) % 180);
                 p.rotate(i * 37);
                 QPainterPath piece;
                 piece.addRoundedRect(QRectF(-14, -6, 28, 12), 4, 4);
                 outlined(p, piece, colors[i % 5]);
                 // Undoes the translation and rotation, which would otherwise accumulate from
                 // piece to piece.
                 p.restore();
             }
         }},
        {"party", "star", [](QPainter &p) { outlined(p, starPath(QPointF(128, 134), 100), kSun); }},
        {"sweet", "cupcake", [](QPainter &p) {
             QPainterPath cup;
             cup.moveTo(70, 140);
             cup.lineTo(186, 140);
             cup.lineTo(170, 230);
             cup.lineTo(86, 230);
             cup.closeSubpath();
             outlined(p, cup, kSky);
             QPainterPath top;
             top.addEllipse(QPointF(128, 124), 72, 50);
             outlined(p, top, kRose.lighter(130));
             QPainterPath cherry;
             cherry.addEllipse(QPointF(128, 66), 16, 16);
             outlined(p, cherry, kRose);
         }},
        {"sweet", "lolly", [](QPainter &p) {
             p.setPen(QPen(QColor(240, 230, 220), 12, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(128, 160), QPointF(128, 244));
             QPainterPath c;
             c.addEllipse(QPointF(128, 104), 74, 74);
             outlined(p, c, kMint);
             p.setPen(QPen(QColor(255, 255, 255, 200), 10, Qt::SolidLine, Qt::RoundCap));
             p.setBrush(Qt::NoBrush);
             // Qt measures arc angles in sixteenths of a degree, counterclockwise from three
             // o'clock, so this runs from 30 to 270 degrees.
             p.drawArc(QRectF(84, 60, 88, 88), 30 * 16, 240 * 16);
         }},
        {"mischief", "devil", [](QPainter &p) {
             QPainterPath horns;
             horns.moveTo(60, 80);
             horns.lineTo(52, 24);
             horns.lineTo(100, 56);
             horns.moveTo(196, 80);
             horns.lineTo(204, 24);
             horns.lineTo(156, 56);
             // The horns are open at the base, so no outline is stroked there. Drawing the face
             // afterwards covers those ends.
             outlined(p, horns, kViolet);
             face(p, kViolet.lighter(130), [](QPainter &q) {
                 eyes(q, 116, 10);
                 smile(q, 152, 80, 20);
             });
         }},
        {"mischief", "ghost", [](QPainter &p) {
             QPainterPath g;
             g.moveTo(50, 230);
             g.lineTo(50, 120);
             g.cubicTo(50, 20, 206, 20, 206, 120);
             g.lineTo(206, 230);
             // Four scallops of 39 pixels each go from x = 206 back to x = 50, exactly the width
             // of the body, so the hem meets the starting point.
             for (int i = 0; i < 4; ++i)
                 g.quadTo(206 - 19.5 - i * 39, 200, 206 - 39 - i * 39, 230);
             g.closeSubpath();
             outlined(p, g, QColor(244, 244, 252));
             // eyes() is called here without face(), so the outline pen has to be cleared by hand.
             p.setPen(Qt::NoPen);
             eyes(p, 118, 12);
             p.setBrush(QColor(40, 30, 40));
             p.drawEllipse(QPointF(128, 170), 14, 18);
         }},
    };
    for (const Sticker &s : stickers) {
        QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        // A newly sized QImage holds uninitialised pixels, so it must be cleared before painting.
        img.fill(Qt::transparent);
        {
            // The inner scope destroys the painter, which ends painting on img before the image is
            // written.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            s.draw(p);
        }
        const QString dir = root + u'/' + QLatin1String(s.pack);
        QDir().mkpath(dir);
        const QString file = dir + u'/' + QLatin1String(s.name) + QStringLiteral(".webp");
        QImageWriter w(file, "webp");
        w.setQuality(90);
        // The first failure, such as a missing WebP plugin, stops the run with exit code 1;
        // stickers written before it stay on disk.
        if (!w.write(img)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(w.errorString()));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
