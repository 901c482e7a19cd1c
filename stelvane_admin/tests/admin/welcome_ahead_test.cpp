// The welcome's PNG reader, against Qt's own PNG decoder.
#include "stelvane_admin/welcome_ahead.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

QImage qtsOwn(const QString &path) { return QImage(path, "png").convertToFormat(QImage::Format_ARGB32); }

TEST(WelcomePng, ReadsWhatQtsDecoderReadsPixelForPixel) {
    QTemporaryDir dir;
    // Half-transparent colours, an odd size and a palette picture beside the shipped mark.
    QImage soft(37, 21, QImage::Format_ARGB32);
    soft.fill(Qt::transparent);
    {
        QPainter p(&soft);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 90, 128));
        p.drawEllipse(2, 2, 30, 16);
    }
    const QString softPath = dir.filePath("soft.png");
    ASSERT_TRUE(soft.save(softPath, "png"));
    QImage indexed = soft.convertToFormat(QImage::Format_Indexed8);
    const QString indexedPath = dir.filePath("indexed.png");
    ASSERT_TRUE(indexed.save(indexedPath, "png"));
    for (const QString &path : {QStringLiteral(":/assets/art/quorvel-mark.png"), softPath, indexedPath}) {
        SCOPED_TRACE(path.toStdString());
        const QImage ours = readPng(path);
        const QImage theirs = qtsOwn(path);
        ASSERT_FALSE(theirs.isNull());
        ASSERT_EQ(ours.format(), QImage::Format_ARGB32);
        EXPECT_EQ(ours, theirs);
    }
    // The welcome draws the mark at 80 px, for 40 at twice the density.
    EXPECT_EQ(welcomeMark().size(), QSize(80, 80));
}

TEST(WelcomePng, AMissingOrBrokenFileIsANullPicture) {
    QTemporaryDir dir;
    const QString text = dir.filePath("text.png");
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a picture at all");
    t.close();
    // A real PNG cut short, inside its picture data.
    QImage full(64, 64, QImage::Format_ARGB32);
    full.fill(QColor(10, 20, 30, 40));
    const QString whole = dir.filePath("whole.png");
    ASSERT_TRUE(full.save(whole, "png"));
    QFile w(whole);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    const QByteArray bytes = w.readAll();
    const QString cut = dir.filePath("cut.png");
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(bytes.left(bytes.size() - 30));
    c.close();
    for (const QString &path : {dir.filePath("none.png"), text, cut}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(readPng(path).isNull());
    }
}

} // namespace
} // namespace stelvane::admin
