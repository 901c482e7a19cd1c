// The gallery save's checks: each rule finds its fault in a small window and
// leaves the sound form of it alone.
#include "stelvane_base/testing/gallery_save.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

using stelvane::testing::checkShot;
using stelvane::testing::ShotRule;

// A window of fixed size holding widgets placed by hand, drawn on white.
struct Scene {
    QWidget window;
    bool leaveHidden = false; // drawn without being shown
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

// A label drawn on a filled ground, so all of its rectangle shows.
QLabel *filled(const QString &text) {
    auto *l = new QLabel(text);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(0xdd, 0xe4, 0xf0));
    l->setPalette(pal);
    l->setAutoFillBackground(true);
    return l;
}

// A label of the given text, wrapping, at the width given and one line high.
QLabel *wrapping(const QString &text) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    return l;
}

TEST(GallerySave, ChildrenTextAndSubjectRulesFindTheirFaultAndPassTheSoundForm) {
    struct Case {
        const char *name;
        ShotRule rule;
        std::function<void(Scene &)> broken;
        std::function<void(Scene &)> sound;
    };
    const QString words = QStringLiteral("A summary that runs on over several lines at this narrow width");
    const Case cases[] = {
        {"a child out of its parent's right edge", ShotRule::spill,
         [](Scene &s) {
             auto *box = s.place(new QWidget, {10, 10, 100, 50});
             filled(QStringLiteral("Pads"))->setParent(box);
             box->findChild<QLabel *>()->setGeometry(60, 10, 80, 20);
         },
         [](Scene &s) {
             auto *box = s.place(new QWidget, {10, 10, 100, 50});
             filled(QStringLiteral("Pads"))->setParent(box);
             box->findChild<QLabel *>()->setGeometry(10, 10, 80, 20);
         }},
        {"a child past the end of a parent that doesn't fade there", ShotRule::spill,
         [](Scene &s) {
             auto *box = s.place(new QWidget, {10, 10, 100, 50});
             box->setProperty("fadedEdges", QStringLiteral("end"));
             filled(QStringLiteral("Pads"))->setParent(box);
             box->findChild<QLabel *>()->setGeometry(60, 40, 80, 20); // out at the bottom too
         },
         [](Scene &s) {
             // Running on under the fade at its end reads as going on.
             auto *box = s.place(new QWidget, {10, 10, 100, 50});
             box->setProperty("fadedEdges", QStringLiteral("end"));
             filled(QStringLiteral("Pads"))->setParent(box);
             box->findChild<QLabel *>()->setGeometry(60, 10, 80, 20);
         }},
        {"a child above its parent's top, or only its clear margin", ShotRule::spill,
         [](Scene &s) {
             auto *box = s.place(new QWidget, {10, 40, 100, 50});
             filled(QStringLiteral("Pads"))->setParent(box);
             box->findChild<QLabel *>()->setGeometry(10, -8, 80, 20);
         },
         [](Scene &s) {
             // Its text stands inside; the 8 px it leaves clear above runs out.
             auto *box = s.place(new QWidget, {10, 40, 100, 50});
             auto *l = new QLabel(QStringLiteral("Pads"), box);
             l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
             l->setGeometry(10, -8, 80, 28);
         }},
        {"content wider than its view with the bar off", ShotRule::spill,
         [](Scene &s) {
             auto *area = s.place(new QScrollArea, {10, 10, 200, 120});
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto *content = new QLabel(QStringLiteral("Pads"));
             content->setFixedSize(400, 60);
             area->setWidget(content);
         },
         [](Scene &s) {
             auto *area = s.place(new QScrollArea, {10, 10, 200, 120});
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto *content = new QLabel(QStringLiteral("Pads"));
             content->setFixedSize(150, 60);
             area->setWidget(content);
         }},
        {"a row wider than its view that fades only at the end it was scrolled from", ShotRule::spill,
         [](Scene &s) {
             auto *area = s.place(new QScrollArea, {10, 10, 200, 60});
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto *content = new QLabel(QStringLiteral("Pads"));
             content->setFixedSize(400, 40);
             area->setWidget(content);
             area->setProperty("fadedEdges", QStringLiteral("start")); // more lies past its end
         },
         [](Scene &s) {
             // Fading at the end past which the rest lies, it reads as going on.
             auto *area = s.place(new QScrollArea, {10, 10, 200, 60});
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto *content = new QLabel(QStringLiteral("Pads"));
             content->setFixedSize(400, 40);
             area->setWidget(content);
             area->setProperty("fadedEdges", QStringLiteral("end"));
         }},
        {"wrapped text given one line", ShotRule::wrappedTextCut,
         [words](Scene &s) {
             QLabel *l = wrapping(words);
             s.place(l, {10, 10, 120, l->fontMetrics().height()});
         },
         [words](Scene &s) {
             QLabel *l = wrapping(words);
             s.place(l, {10, 10, 120, l->heightForWidth(120)});
         }},
        {"a subject never shown", ShotRule::subjectUnseen,
         [](Scene &s) {
             s.place(new QLabel(QStringLiteral("Inbox")), {10, 10, 100, 20});
             s.leaveHidden = true;
         },
         [](Scene &s) { s.place(new QLabel(QStringLiteral("Inbox")), {10, 10, 100, 20}); }},
        {"a picture of nothing but the ground", ShotRule::subjectUnseen, [](Scene &) {},
         [](Scene &s) { s.place(new QLabel(QStringLiteral("Inbox")), {10, 10, 100, 20}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = [&](const std::function<void(Scene &)> &make) {
            Scene s;
            make(s);
            if (!s.leaveHidden)
                s.window.show();
            QApplication::processEvents();
            QImage img(s.window.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            s.window.render(&img);
            const auto all = checkShot(img, &s.window);
            return int(std::count_if(all.begin(), all.end(), [&](const auto &f) { return f.rule == c.rule; }));
        };
        EXPECT_EQ(found(c.broken), 1);
        EXPECT_EQ(found(c.sound), 0);
    }
    // A shot with no subject at all.
    const QImage some(40, 20, QImage::Format_ARGB32_Premultiplied);
    const auto none = checkShot(some, nullptr);
    EXPECT_TRUE(std::any_of(none.begin(), none.end(), [](const auto &f) { return f.rule == ShotRule::subjectUnseen; }));
}

// A plain widget that draws an edge of the given grey round itself.
class EdgedBox : public QWidget {
public:
    explicit EdgedBox(int grey) : _grey(grey) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(QColor(_grey, _grey, _grey));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    int _grey;
};

// A bare field in a box that draws its edge, the box in a frame of its own
// that draws none (as a composer stands in its tabs): the box's edge counts,
// in a box a line high or one as tall as a composer with rows of buttons.
TEST(GallerySave, AFieldsEdgeIsTheBoxItStandsInEvenInsideAnEdgelessFrame) {
    struct Case {
        int grey, boxHeight, found;
    };
    for (const Case &c : {Case{0x76, 52, 0}, Case{0xee, 52, 1}, Case{0x76, 180, 0}, Case{0xee, 180, 1}}) {
        Scene scene;
        auto *outer = scene.place(new QWidget, {20, 4, 300, c.boxHeight + 8});
        auto *box = new EdgedBox(c.grey);
        box->setParent(outer);
        box->setGeometry(4, 4, 292, c.boxHeight);
        auto *field = new QLineEdit(box);
        field->setFrame(false);
        field->setFocusPolicy(Qt::NoFocus);
        field->setGeometry(8, (c.boxHeight - 32) / 2, 276, 32);
        EXPECT_EQ(scene.count(ShotRule::unseenEdge), c.found) << "grey " << c.grey << " in a box " << c.boxHeight << " high";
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

// An exception excuses as many shots as it names: fewer fail as more do,
// so one whose fault is mended doesn't linger. A shot counts once for each
// exception that excuses any of its findings.
TEST(GallerySave, AnExceptionThatExcusesFewerShotsThanItNamesFails) {
    Scene faulty;
    faulty.place(new QLabel(QStringLiteral("The chat screen is not in this build.")), {10, 10, 300, 20})->setObjectName(QStringLiteral("chat"));
    faulty.place(new QLabel(QStringLiteral("The call screen is not in this build.")), {10, 40, 300, 20})->setObjectName(QStringLiteral("call"));
    Scene sound;
    sound.place(new QLabel(QStringLiteral("Chats")), {10, 10, 300, 20});
    const QImage faultyShot = faulty.shot();
    const QImage soundShot = sound.shot();
    struct Case {
        const char *what;
        int chatLimit;
        int callLimit; // 0: no exception for the call screen's label
        int faultyShots;
        const char *told; // empty: no failure
    };
    const Case cases[] = {
        {"each excuses its shots", 2, 2, 2, ""},
        {"excuses none", 1, 0, 0,
         "the exception for stand-in-shown in \"#chat\" (the chat's stand-in) excused no shot, with a limit of 1: what it excused is mended, so delete it"},
        {"excuses fewer", 3, 0, 1, "the exception for stand-in-shown in \"#chat\" (the chat's stand-in) excused 1 shot, fewer than its limit of 3: lower the limit to 1"},
        {"excuses fewer, of two", 2, 4, 2, "the exception for stand-in-shown in \"#call\" (the call's stand-in) excused 2 shots, fewer than its limit of 4: lower the limit to 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string failures = failuresOf([&] {
            const stelvane::testing::ShotException chat(ShotRule::standIn, "the chat's stand-in", c.chatLimit, "#chat");
            std::optional<stelvane::testing::ShotException> call;
            if (c.callLimit > 0)
                call.emplace(ShotRule::standIn, "the call's stand-in", c.callLimit, "#call");
            else
                faulty.window.findChild<QLabel *>(QStringLiteral("call"))->hide();
            const QImage shot = c.callLimit > 0 ? faultyShot : faulty.shot();
            stelvane::testing::saveShot(soundShot, QStringLiteral("sound"), &sound.window);
            for (int i = 0; i < c.faultyShots; ++i)
                stelvane::testing::saveShot(shot, QStringLiteral("faulty-%1").arg(i), &faulty.window);
            faulty.window.findChild<QLabel *>(QStringLiteral("call"))->show();
        });
        if (*c.told)
            EXPECT_NE(failures.find(c.told), std::string::npos) << failures;
        else
            EXPECT_EQ(failures, "");
    }
}

TEST(GallerySave, APictureAt150PercentEqualToItsOwnAt100Fails) {
    Scene scene;
    scene.window.resize(40, 20);
    scene.window.show();
    QImage plain(40, 20, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    plain.setPixel(1, 1, qRgb(0, 0, 0));
    QImage larger = plain;
    larger.setPixel(3, 3, qRgb(0, 0, 0));
    const auto save = [&](const QImage &img, const char *name) { stelvane::testing::saveShot(img, QString::fromLatin1(name), &scene.window); };
    EXPECT_EQ(failuresOf([&] {
                  save(plain, "words-light-2x");
                  save(larger, "words-light-150-2x");
                  save(plain, "other-light");
              }),
              "");
    EXPECT_NE(failuresOf([&] { save(plain, "other-light-text150"); }).find("text-size-ignored"), std::string::npos);
}

// A window turned through its looks: a sound one follows every turn; one
// that keeps its text size, or its look, fails where it stays the same.
TEST(GallerySave, TurningAnOpenWindowsLookAndTextSizeChecksEachPicture) {
    const auto turnsOf = [](bool followsTextSize, bool followsLook = true) {
        Scene scene;
        auto *label = scene.place(new QLabel(QStringLiteral("Inbox")), {10, 10, 300, 60});
        scene.window.show();
        const stelvane::testing::LiveLook live{
            [&](const QString &theme) {
                if (!followsLook)
                    return;
                QPalette pal = scene.window.palette();
                pal.setColor(QPalette::Window, theme == u"dark" ? QColor(20, 20, 24) : QColor(Qt::white));
                pal.setColor(QPalette::WindowText, theme == u"dark" ? QColor(Qt::white) : QColor(Qt::black));
                scene.window.setPalette(pal);
            },
            [&](int percent) {
                if (!followsTextSize)
                    return;
                QFont f = label->font();
                f.setPixelSize(13 * percent / 100);
                label->setFont(f);
            },
            [&] {
                QApplication::processEvents();
                QImage img(scene.window.size(), QImage::Format_ARGB32_Premultiplied);
                scene.window.render(&img);
                return img;
            }};
        return failuresOf([&] { stelvane::testing::turnLookAndTextSize(QStringLiteral("turning"), &scene.window, live); });
    };
    EXPECT_EQ(turnsOf(true), "");
    const std::string kept = turnsOf(false);
    EXPECT_NE(kept.find("turning-turned-light-150: text-size-ignored"), std::string::npos) << kept;
    EXPECT_NE(kept.find("turning-turned-light-100: text-size-ignored"), std::string::npos) << kept;
    // One that keeps its look fails its look's turns.
    const std::string keptLook = turnsOf(true, false);
    EXPECT_NE(keptLook.find("turning-turned-dark: turn-ignored at QWidget: the open window did not follow the turn to dark"), std::string::npos)
        << keptLook;
}

// A window whose label follows the look and text size as a fresh one would,
// or holds on to what it was opened with.
struct Turnable {
    Scene scene;
    QLabel *label;
    bool keepsInk = false;   // the label keeps the ink it was opened with
    bool keepsLarge = false; // the label keeps a larger size once given it
    int shownPercent = 100;
    Turnable(const QString &theme, int percent) {
        scene.window.resize(240, 100);
        label = scene.place(new QLabel(QStringLiteral("Inbox")), {10, 10, 220, 80});
        setTheme(theme, true);
        setPercent(percent);
        scene.window.show();
    }
    void setTheme(const QString &theme, bool opening = false) {
        const bool dark = theme == u"dark";
        QPalette pal = scene.window.palette();
        pal.setColor(QPalette::Window, dark ? QColor(20, 20, 24) : QColor(Qt::white));
        scene.window.setPalette(pal);
        if (opening || !keepsInk) {
            QPalette ink = label->palette();
            ink.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
            label->setPalette(ink);
        }
    }
    void setPercent(int percent) {
        if (keepsLarge && percent < shownPercent)
            return;
        shownPercent = percent;
        QFont f = label->font();
        f.setPixelSize(40 * percent / 100);
        label->setFont(f);
    }
    QImage grab() {
        QApplication::processEvents();
        QImage img(scene.window.size(), QImage::Format_ARGB32_Premultiplied);
        scene.window.render(&img);
        return img;
    }
    stelvane::testing::LiveLook live() {
        return {[this](const QString &theme) { setTheme(theme); }, [this](int percent) { setPercent(percent); }, [this] { return grab(); }};
    }
};

// A turned picture is set beside the test's fresh one of its look and size,
// taken before or after it: one that keeps its old ink or its old size fails.
TEST(GallerySave, ATurnedPictureUnlikeAFreshWindowsOfItsLookFails) {
    const auto fresh = [](const char *name, const char *theme, int percent) {
        Turnable w(QString::fromLatin1(theme), percent);
        stelvane::testing::saveShot(w.grab(), QString::fromLatin1(name), &w.scene.window);
    };
    const auto turn = [](const char *name, bool keepsInk, bool keepsLarge) {
        Turnable w(QStringLiteral("light"), 100);
        w.keepsInk = keepsInk;
        w.keepsLarge = keepsLarge;
        stelvane::testing::turnLookAndTextSize(QString::fromLatin1(name), &w.scene.window, w.live());
    };
    // A window that follows every turn, its fresh pictures before and after.
    EXPECT_EQ(failuresOf([&] {
                  fresh("sound-dark-2x", "dark", 100);
                  turn("sound-light-2x", false, false);
                  fresh("sound-light-150-2x", "light", 150);
              }),
              "");
    // Its ink kept after a turn to dark, the fresh picture taken first.
    const std::string ink = failuresOf([&] {
        fresh("ink-dark", "dark", 100);
        turn("ink-light", true, false);
    });
    EXPECT_NE(ink.find("shot ink-light-turned-dark: turned-unlike-fresh at ink-light-turned-dark: the open window turned stands apart from "
                       "a freshly opened one (\"ink-dark\")"),
              std::string::npos)
        << ink;
    // Its 150 % size kept back at 100 %: unlike the picture as opened, and
    // (the fresh one taken after) like the fresh one at 150 %.
    const std::string large = failuresOf([&] {
        turn("large-light", false, true);
        fresh("large-light-150", "light", 150);
    });
    EXPECT_NE(large.find("shot large-light-turned-light-100: turned-unlike-fresh at large-light-turned-light-100: the open window turned "
                         "stands apart from a freshly opened one (\"large-light\")"),
              std::string::npos)
        << large;
    EXPECT_EQ(large.find("turned-unlike-fresh at large-light-turned-light-150"), std::string::npos) << large;
    // Pictures of another size are no pair.
    EXPECT_EQ(failuresOf([&] {
                  Turnable other(QStringLiteral("dark"), 100);
                  other.scene.window.resize(300, 100);
                  stelvane::testing::saveShot(other.grab(), QStringLiteral("sized-dark"), &other.scene.window);
                  turn("sized-light", true, false);
              }),
              "");
}

} // namespace
