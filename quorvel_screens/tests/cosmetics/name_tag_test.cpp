#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/outlines.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace quorvel::plates {
namespace {

NameTextStyle tagText(double size = 14) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(size));
    return NameTextStyle::of(f, QColor(Qt::black));
}

TEST(NameTagChoice, PresentationFollowsThePlateId) {
    struct Case {
        const char *plate;
        NameTag::Shown shown;
        bool standsOut;
    };
    for (const Case &c : {Case{"", NameTag::Shown::plain, false}, Case{"no-such-plate", NameTag::Shown::plain, false},
                          Case{"stelvane", NameTag::Shown::full, true}, Case{"carbon", NameTag::Shown::full, true},
                          Case{"brackets", NameTag::Shown::inlinePlate, false},
                          Case{"galaxy-2-moonfae-stelvane", NameTag::Shown::inlinePlate, true},
                          Case{"orbit-3-moonfae", NameTag::Shown::orbit, true}}) {
        NameTag tag(QStringLiteral("ann"), QString::fromLatin1(c.plate), tagText());
        EXPECT_EQ(tag.shown(), c.shown) << c.plate;
        EXPECT_EQ(NameTag::standsOutOf(QString::fromLatin1(c.plate)), c.standsOut) << c.plate;
    }
    EXPECT_NEAR(NameTag::leftRoomOf(QStringLiteral("stelvane"), 14), 0.95 * 30.1, 1e-9);
    EXPECT_DOUBLE_EQ(NameTag::leftRoomOf(QStringLiteral("nothing"), 14), 0);
}

TEST(NameTagText, ShownInCapitalsButAnnouncedAsGiven) {
    NameTag tag(QStringLiteral("ann <b>x</b>"), QStringLiteral("stelvane"), tagText());
    EXPECT_EQ(tag.shownText(), "ANN <B>X</B>");
    EXPECT_EQ(tag.accessibleName(), "ann <b>x</b>");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&tag);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), "ann <b>x</b>");
    // Mono plates keep the case; the inline "brackets" does too.
    EXPECT_EQ(NameTag(QStringLiteral("ann"), QStringLiteral("terminal"), tagText()).shownText(), "ann");
    EXPECT_EQ(NameTag(QStringLiteral("ann"), QStringLiteral("brackets"), tagText()).shownText(), "ann");
    // The full plate's box: 1.6h high at 14, and laid out for 14 without a size.
    EXPECT_EQ(tag.height(), 49); // ceil(48.16)
    QFont unsized;
    NameTag plain(QStringLiteral("ann"), QStringLiteral("stelvane"), NameTextStyle{unsized, std::nullopt, std::nullopt});
    EXPECT_EQ(plain.height(), 49);
}

TEST(NameTagText, MonoPlatesAskForTheVariableMonoFaceAndFallBackToTheInstalledOne) {
    for (const char *plate : {"terminal", "mainframe", "arcade"}) {
        NameTag tag(QStringLiteral("ann"), QString::fromLatin1(plate), tagText());
        const QFont f = tag.nameFont();
        ASSERT_FALSE(f.families().isEmpty()) << plate;
        EXPECT_EQ(f.families().first(), "JetBrains Mono Variable") << plate;
        EXPECT_TRUE(f.families().contains("JetBrains Mono")) << plate;
        // Whichever of the two is installed, the face drawn is monospaced.
        EXPECT_TRUE(QFontInfo(f).fixedPitch()) << plate;
        EXPECT_FALSE(f.italic()) << plate;
    }
    // Other plates keep the surrounding family.
    EXPECT_EQ(NameTag(QStringLiteral("ann"), QStringLiteral("rocket"), tagText()).nameFont().family(), "DejaVu Sans");
}

TEST(NameTagText, OutlineCopyOnlyWithAVisibleOutline) {
    auto strokes = [](const QString &plate) {
        NameTag tag(QStringLiteral("ann"), plate, tagText());
        tag.resize(tag.sizeHint());
        RecordingCanvas rec;
        tag.render(rec, QSizeF(tag.size()));
        // The name is drawn last: its fill, after its outline when there is one.
        const auto ops = rec.drawOps();
        return ops[ops.size() - 2].kind == RecordingCanvas::Op::StrokeOp && ops[ops.size() - 2].path == ops.back().path;
    };
    EXPECT_TRUE(strokes(QStringLiteral("rocket")));    // 0xCC12081F
    EXPECT_FALSE(strokes(QStringLiteral("squiggle"))); // alpha 0
}

TEST(NameTagText, ScriptsWithoutAnItalicFaceAreStillDrawn) {
    // An italic plate name in Arabic: no font here has an italic Arabic
    // face, which must not turn the letters into boxes (boxes are lines only).
    NameTag tag(QStringLiteral("ليلى"), QStringLiteral("stelvane"), tagText());
    tag.resize(tag.sizeHint());
    RecordingCanvas rec;
    tag.render(rec, QSizeF(tag.size()));
    const QPainterPath name = rec.drawOps().back().path;
    int curves = 0;
    for (int i = 0; i < name.elementCount(); ++i)
        curves += name.elementAt(i).type == QPainterPath::CurveToElement;
    EXPECT_GT(curves, 8);
}

TEST(NameTagLayout, ShortNamesKeepTheBodyWiderThanItsEnds) {
    // A one-letter name on the closed sweep-less bodies: the body rectangle
    // must still hold both ends, or the outline crosses itself.
    for (const char *plate : {"ink", "chrome", "thunderhead", "party-time", "rank-bronze", "galaxy-1-moonfae-filigree"}) {
        NameTag tag(QStringLiteral("i"), QString::fromLatin1(plate), tagText());
        const StyleRef s = nameplateStyle(QString::fromLatin1(plate));
        const double width = tag.sizeHint().width();
        double bodyWidth = 0, h = 0;
        if (tag.shown() == NameTag::Shown::full) {
            const auto g = fullPlateGeometry(*s, 14);
            bodyWidth = width - g.painterLeft - g.painterRight;
            h = g.height;
        } else {
            const auto g = inlinePlateGeometry(*s, 14);
            bodyWidth = width - g.leftRoom - g.trail;
            h = g.height;
        }
        EXPECT_GE(bodyWidth + 1e-9, endsNeed(s->body, !fused(s->cap)) * h) << plate;
    }
}

TEST(NameTagLayout, PaintsAtTheScreensRatio) {
    // Painted straight at the ratio asked: a 2x image has the plate's
    // edges as sharp as a 1x one, not a 1x picture scaled up.
    NameTag tag(QStringLiteral("ann"), QStringLiteral("chrome"), tagText());
    tag.resize(tag.sizeHint());
    auto shot = [&](double ratio) {
        QImage img(int(tag.width() * ratio), int(tag.height() * ratio), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::transparent);
        QPainter p(&img);
        PainterCanvas c(p, ratio);
        tag.render(c, QSizeF(tag.size()));
        return img;
    };
    const QImage one = shot(1), two = shot(2);
    // Count partly covered pixels along the middle row: the 2x edge band is
    // no wider in device pixels than the 1x one.
    auto soft = [](const QImage &img) {
        int n = 0;
        const int y = img.height() / 2;
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            if (a > 20 && a < 235)
                ++n;
        }
        return n;
    };
    EXPECT_LE(soft(two), soft(one) * 2 + 4);
    // The kept picture is per ratio: moving to a 2x screen paints anew.
    QImage target(tag.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    tag.paintTo(p, 1);
    tag.paintTo(p, 1);
    EXPECT_EQ(tag.layerHits(), 1);
    tag.paintTo(p, 2);
    EXPECT_EQ(tag.layerHits(), 1);
    tag.paintTo(p, 2);
    EXPECT_EQ(tag.layerHits(), 2);
    EXPECT_GT(qAlpha(two.pixel(two.width() / 2, two.height() / 2)), 200);
}

} // namespace
} // namespace quorvel::plates
