// The gallery save's checks: each rule finds its fault in a small window and
// leaves the sound form of it alone.
#include "stelvane_base/testing/gallery_save.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using stelvane::testing::checkShot;
using stelvane::testing::ShotRule;

// A window of fixed size holding widgets placed by hand, drawn on white.
struct Scene {
    QWidget window;
    Scene() {
        window.resize(400, 200);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window.setPalette(pal);
        window.setAutoFillBackground(true);
    }
    template <typename W>
    W *place(W *w, QRect at) {
        w->setParent(&window);
        w->setGeometry(at);
        return w;
    }
    QImage shot() {
        window.show();
        QApplication::processEvents();
        QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        window.render(&img);
        return img;
    }
    int count(ShotRule rule) {
        const auto found = checkShot(shot(), &window);
        return int(std::count_if(found.begin(), found.end(), [&](const auto &f) { return f.rule == rule; }));
    }
};

// A field painted with a border of the given grey on its white ground.
class EdgedField : public QLineEdit {
public:
    explicit EdgedField(int grey) : _grey(grey) {
        setFrame(false);
        setFocusPolicy(Qt::NoFocus); // a focused field is judged by its ring
    }

protected:
    void paintEvent(QPaintEvent *e) override {
        QLineEdit::paintEvent(e);
        QPainter p(this);
        p.setPen(QColor(_grey, _grey, _grey));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    int _grey;
};

TEST(GallerySave, EachRuleFindsItsFaultAndPassesTheSoundForm) {
    {
        Scene cut;
        auto *label = cut.place(new QLabel(QStringLiteral("A name far too long for the room it was given")), {10, 10, 60, 20});
        EXPECT_EQ(cut.count(ShotRule::cutAndSqueezed), 1);
        label->setGeometry(10, 10, label->minimumSizeHint().width(), 20);
        EXPECT_EQ(cut.count(ShotRule::cutAndSqueezed), 0);
    }
    {
        Scene standIn;
        auto *label = standIn.place(new QLabel(QStringLiteral("The space screen is not in this build.")), {10, 10, 300, 20});
        EXPECT_EQ(standIn.count(ShotRule::standIn), 1);
        label->hide();
        EXPECT_EQ(standIn.count(ShotRule::standIn), 0);
    }
    {
        Scene small;
        small.place(new QToolButton, {10, 10, 16, 16});
        small.place(new QToolButton, {30, 10, 16, 16}); // centres 20 px apart: no room
        EXPECT_EQ(small.count(ShotRule::squeezedControl), 2);
        Scene spaced;
        spaced.place(new QToolButton, {10, 10, 16, 16});
        spaced.place(new QToolButton, {60, 10, 16, 16}); // a 24 px circle on each meets nothing
        spaced.place(new QPushButton(QStringLiteral("Save")), {10, 100, 80, 32});
        EXPECT_EQ(spaced.count(ShotRule::squeezedControl), 0);
    }
    {
        Scene faint;
        faint.place(new EdgedField(0xee), {20, 20, 200, 32}); // about 1.2:1 on white
        EXPECT_EQ(faint.count(ShotRule::unseenEdge), 1);
        Scene seen;
        seen.place(new EdgedField(0x76), {20, 20, 200, 32}); // about 4.5:1
        EXPECT_EQ(seen.count(ShotRule::unseenEdge), 0);
    }
}

TEST(GallerySave, AWidgetUnderAnotherIsNotJudged) {
    Scene scene;
    scene.place(new QLabel(QStringLiteral("The space screen is not in this build.")), {10, 10, 300, 20});
    auto *sheet = scene.place(new QWidget, {0, 0, 400, 200});
    sheet->setAutoFillBackground(true);
    sheet->raise();
    EXPECT_EQ(scene.count(ShotRule::standIn), 0);
}

// The failures f reports, kept from the running test.
template <typename F>
std::string failuresOf(F f) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                            &results);
        f();
    }
    std::string all;
    for (int i = 0; i < results.size(); ++i)
        all += std::string(results.GetTestPartResult(i).message()) + "\n";
    return all;
}

TEST(GallerySave, AShotFailsItsTestUnlessANamedExceptionCoversIt) {
    Scene scene;
    scene.place(new QLabel(QStringLiteral("The chat screen is not in this build.")), {10, 10, 300, 20});
    const QImage shot = scene.shot();
    const auto save = [&](const char *name) { stelvane::testing::saveShot(shot, QString::fromLatin1(name), &scene.window); };
    EXPECT_NE(failuresOf([&] { save("stand-in"); }).find("stand-in-shown at QWidget/QLabel"), std::string::npos);
    EXPECT_EQ(failuresOf([&] {
                  const stelvane::testing::ShotException allowed(ShotRule::standIn, "the scene shows one on purpose", 1, "QLabel");
                  save("stand-in");
              }),
              "");
    // An exception that excuses more shots than it names fails.
    EXPECT_NE(failuresOf([&] {
                  const stelvane::testing::ShotException allowed(ShotRule::standIn, "one shot only", 1);
                  save("stand-in-a");
                  save("stand-in-b");
              }).find("more than its 1"),
              std::string::npos);
}

TEST(GallerySave, APictureAt150PercentEqualToItsOwnAt100Fails) {
    QImage plain(40, 20, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    QImage larger = plain;
    larger.setPixel(3, 3, qRgb(0, 0, 0));
    const auto save = [](const QImage &img, const char *name) { stelvane::testing::saveShot(img, QString::fromLatin1(name), nullptr); };
    EXPECT_EQ(failuresOf([&] {
                  save(plain, "words-light-2x");
                  save(larger, "words-light-150-2x");
                  save(plain, "other-light");
              }),
              "");
    EXPECT_NE(failuresOf([&] { save(plain, "other-light-text150"); }).find("text-size-ignored"), std::string::npos);
}

} // namespace
