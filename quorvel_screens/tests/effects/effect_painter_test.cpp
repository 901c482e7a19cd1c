#include "quorvel_screens/effects/effect_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvel::effects {
namespace {

QImage effectFrame(const EffectPainter &painter, double t, QSize size = {360, 640}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    painter.paintAt(p, QSizeF(size), t);
    return img;
}

bool blank(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

EffectPainter painterFor(ScreenEffect e, int seed, EffectSpritesPtr sprites = nullptr, QString text = {}) {
    return EffectPainter(e, nullptr, seed, std::move(sprites), EffectTextStyle{QFont(), QColor(0x202020)}, std::move(text));
}

TEST(EffectPainterFrames, SameSeedAndProgressGiveTheSamePictureAnotherSeedAnother) {
    for (ScreenEffect e : allScreenEffects()) {
        const EffectPainter a = painterFor(e, 4242);
        const EffectPainter b = painterFor(e, 4242);
        const QImage one = effectFrame(a, 0.5);
        EXPECT_EQ(one, effectFrame(b, 0.5)) << toString(e).toStdString();
        EXPECT_EQ(one, effectFrame(a, 0.5)) << toString(e).toStdString();
        EXPECT_FALSE(blank(one)) << toString(e).toStdString();
        if (e != ScreenEffect::spotlight) { // drawn without the generator
            EXPECT_NE(one, effectFrame(painterFor(e, 977), 0.5)) << toString(e).toStdString();
        }
    }
}

TEST(EffectPainterFrames, NothingAtTheStartNothingButTheSpotlightAtTheEnd) {
    for (ScreenEffect e : allScreenEffects()) {
        const EffectPainter p = painterFor(e, 7);
        // Lasers start at once; everything else waits for its delay.
        if (e != ScreenEffect::lasers) {
            EXPECT_TRUE(blank(effectFrame(p, 0))) << toString(e).toStdString();
        }
        EXPECT_TRUE(blank(effectFrame(p, 1))) << toString(e).toStdString();
    }
    const EffectPainter spot = painterFor(ScreenEffect::spotlight, 7);
    EXPECT_FALSE(blank(effectFrame(spot, 0.5)));
    // Fully dim from 0.15 to 0.8: the corner is 78 % black.
    EXPECT_NEAR(qAlpha(effectFrame(spot, 0.5).pixel(0, 0)), 0.78 * 255, 2);
    EXPECT_NEAR(qAlpha(effectFrame(spot, 0.9).pixel(0, 0)), 0.78 * 0.5 * 255, 2);
}

TEST(EffectPainterFrames, SnowAppearsOverItsFirstTwelfthAndWrapsAround) {
    const EffectPainter snow = painterFor(ScreenEffect::snow, 99);
    EXPECT_TRUE(blank(effectFrame(snow, 0)));
    auto brightest = [](const QImage &img) {
        int most = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                most = std::max(most, qAlpha(img.pixel(x, y)));
        return most;
    };
    // At 0.04 every flake is at half its opacity (even two overlapping stay
    // short of full), from 0.08 on at full.
    const QImage half = effectFrame(snow, 0.04);
    EXPECT_FALSE(blank(half));
    EXPECT_LT(brightest(half), 230);
    EXPECT_GE(brightest(effectFrame(snow, 0.5)), 250);
}

TEST(EffectPainterFrames, EmojiAndEchoTextsAreLaidOutOncePerPainter) {
    const EffectPainter wow = painterFor(ScreenEffect::wow, 5);
    effectFrame(wow, 0.3);
    const int laid = wow.cachedTexts();
    EXPECT_EQ(laid, 5); // the five emoji of the plan
    effectFrame(wow, 0.6);
    EXPECT_EQ(wow.cachedTexts(), laid);

    EXPECT_EQ(EffectPainter::echoText(QString()), QStringLiteral("👻"));
    EXPECT_EQ(EffectPainter::echoText(QStringLiteral("  a\nb ")), QStringLiteral("a b"));
    const QString forty(40, u'e');
    EXPECT_EQ(EffectPainter::echoText(forty), QString(28, u'e') + QChar(0x2026));
    // A family emoji of seven code points is one cluster.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    QString many;
    for (int i = 0; i < 30; ++i)
        many += family;
    QString first28;
    for (int i = 0; i < 28; ++i)
        first28 += family;
    EXPECT_EQ(EffectPainter::echoText(many), first28 + QChar(0x2026));
}

TEST(EffectPainterFrames, SpritesReplaceTheDrawnEffectExceptTheBackdrops) {
    QImage piece(20, 20, QImage::Format_ARGB32_Premultiplied);
    piece.fill(QColor(0, 0, 255));
    auto sprites = std::make_shared<EffectSprites>();
    sprites->small << EffectSprite{piece, 1};
    sprites->large << EffectSprite{piece, 1};
    // Only blue means sprites only; drawn confetti would add its palette.
    auto notBlue = [](const QImage &img) {
        int n = 0, any = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                any += qAlpha(c) > 0;
                n += qRed(c) > 0 || qGreen(c) > 0;
            }
        return std::pair{any, n};
    };
    const auto confetti = notBlue(effectFrame(painterFor(ScreenEffect::confetti, 3, sprites), 0.4));
    EXPECT_GT(confetti.first, 0);
    EXPECT_EQ(confetti.second, 0);
    const auto fireworks = notBlue(effectFrame(painterFor(ScreenEffect::fireworks, 3, sprites), 0.4));
    EXPECT_GT(fireworks.second, 0); // the drawn bursts beneath
}

TEST(EffectPainterFrames, SpriteFramesStepEightTimesASecond) {
    EffectSprite still{QImage(30, 10, QImage::Format_ARGB32), 1};
    EXPECT_EQ(still.at(5, 3.3), QRectF(0, 0, 30, 10));
    EffectSprite strip{QImage(60, 10, QImage::Format_ARGB32), 6};
    for (int i : {0, 1, 2, 7})
        for (double s : {0.0, 0.13, 1.0, 2.9})
            EXPECT_EQ(strip.at(2 * i, s).x(), double((2 * i + int(std::floor(8 * s))) % 6) * 10) << i << " " << s;
}

TEST(EffectPainterFrames, RepaintOnlyForAnotherEffectOrSeed) {
    const EffectPainter a = painterFor(ScreenEffect::hearts, 10);
    EXPECT_FALSE(painterFor(ScreenEffect::hearts, 10).shouldRepaint(a));
    EXPECT_TRUE(painterFor(ScreenEffect::hearts, 11).shouldRepaint(a));
    EXPECT_TRUE(painterFor(ScreenEffect::snow, 10).shouldRepaint(a));
}

TEST(EffectPainterFrames, CurvesAndTheHeartsPop) {
    for (double (*curve)(double) : {curves::easeIn, curves::easeOut, curves::easeOutCubic, curves::easeOutBack}) {
        EXPECT_EQ(curve(0), 0);
        EXPECT_EQ(curve(1), 1);
    }
    // A heart reaches full size at p = 0.2 and overshoots just before.
    EXPECT_GT(curves::easeOutBack(0.8), 1.0);
    EXPECT_NEAR(curves::easeIn(0.5), 0.3154, 0.001);
    EXPECT_NEAR(curves::easeOutCubic(0.5), 0.8751, 0.001);
}

// Sprites in strips of frames, each frame its own colour, its edges opaque:
// a frame bleeding into the next or a lost outline shows.
EffectSpritesPtr stripedSprites() {
    auto out = std::make_shared<EffectSprites>();
    QImage dot(48, 48, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0xA0, 0x40));
        p.drawEllipse(QRectF(2, 2, 44, 44));
    }
    out->small << EffectSprite{dot, 1};
    QImage strip(4 * 64, 64, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&strip);
        const QColor inks[] = {QColor(0xE0, 0x30, 0x30), QColor(0x30, 0x30, 0xE0), QColor(0xF0, 0xC0, 0x20),
                               QColor(0x20, 0x20, 0x20)};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(i * 64, 0, 64, 64), inks[i]);
    }
    out->small << EffectSprite{strip, 4};
    out->large << EffectSprite{strip, 4};
    return out;
}

// Flying pictures are drawn in bands of device rows while the painter only
// scales and shifts, and in one piece under a turn: both give one picture,
// colours and all. A quarter turn of a square frame, turned back, lays the
// two side by side.
TEST(EffectPainterFrames, SpritesAndEmojiLookTheSameDrawnInBandsOrInOnePiece) {
    const EffectSpritesPtr sprites = stripedSprites();
    struct Case {
        ScreenEffect effect;
        EffectSpritesPtr sprites;
    };
    for (const Case &k : {Case{ScreenEffect::confetti, sprites}, Case{ScreenEffect::wow, nullptr},
                          Case{ScreenEffect::hungry, nullptr}}) {
        const EffectPainter painter = painterFor(k.effect, 4242, k.sprites);
        for (double ratio : {1.0, 2.0})
            for (double t : {0.2, 0.45, 0.7}) {
                const int side = 400;
                auto frame = [&](bool turned) {
                    QImage img(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
                    img.setDevicePixelRatio(ratio);
                    img.fill(Qt::transparent);
                    QPainter p(&img);
                    if (turned) {
                        p.translate(side / 2, side / 2);
                        p.rotate(90);
                        p.translate(-side / 2, -side / 2);
                    }
                    painter.paintAt(p, QSizeF(side, side), t);
                    p.end();
                    return turned ? img.transformed(QTransform().rotate(-90)) : img;
                };
                const QImage straight = frame(false), turned = frame(true);
                ASSERT_EQ(turned.size(), straight.size());
                int inked = 0, apart = 0;
                for (int y = 0; y < straight.height(); ++y)
                    for (int x = 0; x < straight.width(); ++x) {
                        const QRgb a = straight.pixel(x, y), b = turned.pixel(x, y);
                        inked += qAlpha(a) > 0 || qAlpha(b) > 0;
                        const int off = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                        apart += off > 96; // antialiased edges differ a little
                    }
                const std::string what = toString(k.effect).toStdString() + " at " + std::to_string(t) + " x" +
                                         std::to_string(int(ratio));
                EXPECT_GT(inked, 2000) << what;
                EXPECT_LT(apart, inked / 100) << what;
            }
    }
}

// A padded picture is the part with one clear pixel around it; the same part
// is made once, and no more than 64 are kept however many are asked for.
TEST(EffectPainterFrames, PaddedPicturesAreThePartWithAClearRimAndStayBounded) {
    const EffectPainter painter = painterFor(ScreenEffect::confetti, 1, stripedSprites());
    QImage strip(4 * 8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < strip.width(); ++x)
        for (int y = 0; y < strip.height(); ++y)
            strip.setPixel(x, y, qRgba(x * 7, y * 30, 200, 255));
    const QImage &one = painter.padded(strip, QRect(16, 0, 8, 8));
    ASSERT_EQ(one.size(), QSize(10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool rim = x == 0 || y == 0 || x == 9 || y == 9;
            EXPECT_EQ(one.pixel(x, y), rim ? 0u : strip.pixel(16 + x - 1, y - 1)) << x << "," << y;
        }
    painter.padded(strip, QRect(16, 0, 8, 8));
    EXPECT_EQ(painter.paddedPictures(), 1);

    EXPECT_EQ(EffectPainter::kPaddedPictures, 64);
    for (int i = 0; i < 200; ++i) {
        painter.padded(strip, QRect(i % 25, 0, 1 + i / 25, 8));
        EXPECT_LE(painter.paddedPictures(), 64);
    }
    // A frame keeps one per picture part in flight: wow's five emoji.
    const EffectPainter wow = painterFor(ScreenEffect::wow, 5);
    QImage img(QSize(360, 640) * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    for (double t : {0.3, 0.6}) {
        QPainter p(&img);
        wow.paintAt(p, QSizeF(360, 640), t);
    }
    EXPECT_EQ(wow.paddedPictures(), 5);
}

} // namespace
} // namespace quorvel::effects

namespace quorvel::effects {
namespace {

// The fireworks' rays are drawn in device pixels while the painter only
// scales and shifts, and as outlines under a turn: both give one picture.
// A quarter turn of a square frame, turned back, lays the two side by side.
TEST(EffectPainterFrames, FireworksLookTheSameDrawnInDevicePixelsOrAsOutlines) {
    for (ScreenEffect e : {ScreenEffect::fireworks, ScreenEffect::celebration}) {
        const EffectPainter painter = painterFor(e, 4242);
        for (double t : {0.2, 0.45, 0.7}) {
            const QSize size(480, 480);
            QImage straight = effectFrame(painter, t, size);
            QImage turned(size, QImage::Format_ARGB32_Premultiplied);
            turned.fill(Qt::transparent);
            {
                QPainter p(&turned);
                p.translate(240, 240);
                p.rotate(90);
                p.translate(-240, -240);
                painter.paintAt(p, QSizeF(size), t);
            }
            turned = turned.transformed(QTransform().rotate(-90));
            ASSERT_EQ(turned.size(), straight.size());
            int inked = 0, apart = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const int a = qAlpha(straight.pixel(x, y)), b = qAlpha(turned.pixel(x, y));
                    inked += a > 0 || b > 0;
                    apart += std::abs(a - b) > 96; // antialiased edges differ a little
                }
            EXPECT_GT(inked, 500) << toString(e).toStdString() << " at " << t;
            EXPECT_LT(apart, inked / 50) << toString(e).toStdString() << " at " << t;
        }
    }
}

} // namespace
} // namespace quorvel::effects
