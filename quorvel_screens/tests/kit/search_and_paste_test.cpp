// The settings' word match over scripts and marks, and the picture pasted
// from the desktop as a file.
#include "quorvel_screens/kit/mac_platform.h"
#include "quorvel_screens/kit/settings_match.h"
#include "stelvane_base/testing/wait.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SettingsMatch, EveryTypedWordBeginsAWordOfTheText) {
    struct Case {
        const char *search;
        const char *text;
        bool match;
    };
    const Case cases[] = {
        {"dark", "Appearance: dark mode", true},
        {"mode dark", "Appearance: dark mode", true},   // any order
        {"ark", "Appearance: dark mode", false},        // begins a word, not inside one
        {"DARK", "dark mode", true},                   // folded
        {"don\u2019t", "Don't disturb", true},         // curly quote made straight
        {"don't", "Don\u2019t disturb", true},
        {"", "anything", false},                       // no word: nothing
        {" ,;- ", "anything", false},
        {"dark", "", false},
        {"v2", "Plugins v2.1", true},                  // digits are word letters
        {"\u05de\u05e6\u05d1", "\u05de\u05e6\u05d1 \u05db\u05d4\u05d4", true},
        {"\xf0\x9d\x90\x80", "\xf0\x9d\x90\x80\xf0\x9d\x90\x81 x", true}, // letters beyond the first plane stay whole
        {"\xf0\x9d\x90\x81", "\xf0\x9d\x90\x80\xf0\x9d\x90\x81 x", false},
        {"stop", "un-stoppable", true},                 // the hyphen splits
    };
    for (const Case &c : cases)
        EXPECT_EQ(settings::settingsMatch(QString::fromUtf8(c.search), QString::fromUtf8(c.text)), c.match)
            << c.search << " in " << c.text;
}

TEST(MacPlatform, APastedBitmapBecomesAPngBesideItAndTheClipboardIsReadHere) {
    QTemporaryDir dir;
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString bmp = dir.path() + QStringLiteral("/shot.BMP");
    ASSERT_TRUE(image.save(bmp, "BMP"));
    EXPECT_EQ(kit::MacPlatform::asPng(bmp).value_or(""), dir.path() + QStringLiteral("/shot.png"));
    EXPECT_EQ(QImage(dir.path() + QStringLiteral("/shot.png")).pixelColor(2, 2), QColor(Qt::green));
    EXPECT_EQ(kit::MacPlatform::asPng(dir.path() + QStringLiteral("/a.jpg")).value_or(""),
              dir.path() + QStringLiteral("/a.jpg"));
    // A broken bitmap gives none.
    QFile broken(dir.path() + QStringLiteral("/broken.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a bitmap");
    broken.close();
    EXPECT_FALSE(kit::MacPlatform::asPng(broken.fileName()));

    // On this desktop the clipboard is read in the app, whatever channel is given.
    bool asked = false;
    kit::MacPlatform desktop(dir.path() + QStringLiteral("/pasted"),
                             [&](QString) -> QCoro::Task<std::optional<QString>> {
                                 asked = true;
                                 co_return std::nullopt;
                             });
    QGuiApplication::clipboard()->setImage(image);
    const std::optional<QString> pasted = stelvane::testing::waitFor(desktop.pasteImage());
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->startsWith(dir.path() + QStringLiteral("/pasted/")));
    EXPECT_EQ(QImage(*pasted).pixelColor(1, 1), QColor(Qt::green));
    EXPECT_FALSE(asked);
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    EXPECT_FALSE(stelvane::testing::waitFor(desktop.pasteImage()));
}

} // namespace
} // namespace quorvel
