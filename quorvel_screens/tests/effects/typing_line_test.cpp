/*
 * Drives the typing line, the busy line and the writing quill as real widgets, and checks their
 * geometry, opacity, words and focus. A test of the typing line changes a register, which signals
 * the line, and then moves a fake clock on so that the animation runs without waiting. The clock
 * has to be stepped after a change before sizes or opacity are read, while the words follow at
 * once. The quill is checked both as plain stroke arithmetic and as painted pixels. LineRegister
 * is a Q_OBJECT class in a source file, so the moc include at the end has to stay.
 */
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_messaging/typing.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::effects {
namespace {

// A register of typists per chat that says when it changes.
class LineRegister : public QObject {
    Q_OBJECT
public:
    // Maps a chat to the ids typing there, which may include the user's own. A chat with no entry
    // reads as an empty list.
    QHash<QString, QStringList> typists;
    // Replaces the chat's whole list. It is stored before the signal goes out, because a listener
    // asks inChat again as soon as it is called.
    void set(const QString &chat, QStringList who) {
        typists[chat] = std::move(who);
        Q_EMIT changed();
    }
    TypingSource source() {
        TypingSource s;
        s.inChat = [this](const QString &chat) { return typists.value(chat); };
        // The context object is the receiver of the connection, so Qt drops the connection when
        // that object is destroyed and fn is not called for a widget that is gone.
        s.listen = [this](QObject *context, std::function<void()> fn) {
            connect(this, &LineRegister::changed, context, [fn] { fn(); });
        };
        // Receives display names, not ids: the line has already put each typist through its name
        // function.
        s.words = [](const QStringList &names) {
            if (names.size() == 1)
                return names[0] + QStringLiteral(" is typing\u2026");
            if (names.size() == 2)
                return names[0] + QStringLiteral(" and ") + names[1] + QStringLiteral(" are typing\u2026");
            return QStringLiteral("Several people are typing\u2026");
        };
        return s;
    }
Q_SIGNALS:
    void changed();
};

// Moves the clock in steps of 20 ms and pumps frames after each, so animations pass through their
// middle states instead of jumping to the end. A length that is no multiple of 20 is rounded up:
// 50 runs 60 ms.
void stepLine(stelvane::FakeClock &clock, int ms) {
    for (int at = 0; at < ms; at += 20) {
        clock.advance(20);
        stelvane::view::pumpFrames();
    }
}

TEST(TypingLineShows, OnlyOthersAndTheTrailingControlSlidesBack) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    LineRegister reg;
    auto name = [](const QString &id) { return id == u"u2" ? QStringLiteral("Ada") : QStringLiteral("Bo"); };
    auto *writingAs = new QLabel(QStringLiteral("Writing as Me"));
    auto *line = ui.add(new TypingLine(reg.source(), QStringLiteral("room:r1"), name, writingAs, QStringLiteral("me")));
    // The same register drives a second line without a trailing control, which shows that the
    // height kept while nobody types is due to the control.
    auto *plain = ui.add(new TypingLine(reg.source(), QStringLiteral("room:r1"), name, nullptr, QStringLiteral("me")));
    ui.window.resize(400, 300);
    ui.show();
    // Only the user types: hidden, the control at the start.
    reg.set(QStringLiteral("room:r1"), {QStringLiteral("me")});
    stepLine(clock, 300);
    EXPECT_FALSE(line->shows());
    EXPECT_EQ(line->slide(), 0);
    EXPECT_EQ(plain->height(), 0);
    EXPECT_GT(line->height(), 0); // the control keeps the line
    const int start = writingAs->x();

    reg.set(QStringLiteral("room:r1"), {QStringLiteral("me"), QStringLiteral("u2")});
    // 120 ms lands inside the fade, so the opacity must lie strictly between its ends. The 200 ms
    // that follow complete it.
    stepLine(clock, 120);
    EXPECT_GT(line->contentOpacity(), 0);
    EXPECT_LT(line->contentOpacity(), 1);
    stepLine(clock, 200);
    EXPECT_TRUE(line->shows());
    EXPECT_EQ(line->words(), QStringLiteral("Ada is typing\u2026"));
    EXPECT_EQ(line->content()->accessibleName(), QStringLiteral("Ada is typing\u2026"));
    EXPECT_EQ(line->slide(), 1);
    EXPECT_GT(writingAs->x(), start);
    EXPECT_EQ(writingAs->geometry().right(), line->width() - 1 - 4); // inset by one step at the end
    EXPECT_LE(line->content()->width(), int(line->width() * 0.55));
    EXPECT_GT(plain->height(), 0);

    reg.set(QStringLiteral("room:r1"), {QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")});
    // Read without stepping the clock: new words replace the old ones at once, with no fade
    // between them.
    EXPECT_EQ(line->words(), QStringLiteral("Several people are typing\u2026"));

    reg.set(QStringLiteral("room:r1"), {});
    stepLine(clock, 300);
    EXPECT_FALSE(line->shows());
    EXPECT_EQ(line->contentOpacity(), 0);
    EXPECT_FALSE(line->content()->isVisible());
    EXPECT_EQ(writingAs->x(), start);
    EXPECT_EQ(plain->height(), 0);
}

// The app's own register drives the line: a typist heard shows, and the
// mark running out after 6 s hides it again.
TEST(TypingLineShows, TheAppsTypingRegisterDrivesIt) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    Typing typing;
    auto name = [](const QString &) { return QStringLiteral("Ada"); };
    auto *line = ui.add(new TypingLine(typingSourceOf(typing), QStringLiteral("room:r1"), name, nullptr, QStringLiteral("me")));
    ui.window.resize(400, 300);
    ui.show();
    // Heard once and never withdrawn, so the hiding below can come only from the mark running out.
    typing.heard(QStringLiteral("room:r1"), QStringLiteral("u2"), true);
    stepLine(clock, 400);
    EXPECT_TRUE(line->shows());
    EXPECT_EQ(line->words(), typing::typingWords({QStringLiteral("Ada")}));
    // With the 400 ms above, 6600 ms have passed since the typist was heard: the 6 s of the mark
    // and 600 ms for the line to close.
    stepLine(clock, 6200);
    EXPECT_FALSE(line->shows());
}

TEST(TypingLineShows, BusyLineHasNoHeightWithoutTextAndStopOnlyWhenAsked) {
    brisomar::testing::Themed ui;
    int stops = 0;
    auto *empty = ui.add(new BusyLine(QString(), true));
    auto *plain = ui.add(new BusyLine(QStringLiteral("Syncing the bridge"), true));
    auto *stoppable = ui.add(new BusyLine(QStringLiteral("Importing 40 chats"), false, [&] { ++stops; }));
    ui.show();
    EXPECT_EQ(empty->height(), 0);
    EXPECT_GT(plain->height(), 0);
    EXPECT_FALSE(plain->stop());
    // Asserted rather than expected, because the lines below dereference the button.
    ASSERT_TRUE(stoppable->stop());
    EXPECT_EQ(stoppable->stop()->accessibleName(), QStringLiteral("Stop"));
    QTest::mouseClick(stoppable->stop(), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
}

// While the line grows in and shrinks away, the words keep their own height
// and sit on its bottom (inset by one step), so it opens from the bottom
// instead of the words sliding through the middle.
TEST(TypingLineShows, GrowsAndShrinksFromTheBottom) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    LineRegister reg;
    auto name = [](const QString &) { return QStringLiteral("Ada"); };
    auto *line = ui.add(new TypingLine(reg.source(), QStringLiteral("room:r1"), name, nullptr, QStringLiteral("me")));
    ui.window.resize(400, 300);
    ui.show();
    // Rows between the bottom of the words and the bottom of the line. Words taller than the
    // half-open line need a negative y: a line of 14 with words of 20 at y = -10 still gives 14 -
    // (-10 + 20) = 4.
    auto bottomGap = [&] { return line->height() - (line->content()->y() + line->content()->height()); };
    struct Step {
        QStringList typing;
        int ms;
        bool halfway;
    };
    // Each step goes on from where the last one stopped: 120 ms into opening, fully open after 420
    // ms, then 120 ms into closing.
    const Step steps[] = {
        {{QStringLiteral("u2")}, 120, true},
        {{QStringLiteral("u2")}, 300, false},
        {{}, 120, true},
    };
    int full = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typing.isEmpty() ? "hiding" : "showing");
        reg.set(QStringLiteral("room:r1"), step.typing);
        stepLine(clock, step.ms);
        if (step.halfway) {
            EXPECT_GT(line->height(), 0);
            EXPECT_LT(line->height(), line->content()->height() + 4);
        } else {
            full = line->height();
            EXPECT_EQ(full, line->content()->height() + 4);
        }
        EXPECT_EQ(bottomGap(), 4) << "line " << line->height() << ", words " << line->content()->geometry().y()
                                  << "+" << line->content()->height();
    }
    // Finishes the closing that the last step left halfway.
    stepLine(clock, 300);
    EXPECT_EQ(line->height(), 0);
    EXPECT_GT(full, 0);
}

// The busy line's "Stop" shows its ring while the keyboard brought focus
// there, never after a click.
TEST(TypingLineShows, StopShowsItsRingOnlyFromTheKeyboard) {
    brisomar::testing::Themed ui;
    auto *before = ui.add(new QPushButton(QStringLiteral("Before")));
    auto *line = ui.add(new BusyLine(QStringLiteral("Importing 40 chats"), false, [] {}));
    ui.show();
    ui.window.activateWindow();
    // Key presses and focus depend on an active window; without one, the hasFocus checks below
    // could fail for reasons unrelated to the ring.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
    auto *stop = dynamic_cast<kit::KeyRinged<QAbstractButton> *>(line->stop());
    ASSERT_TRUE(stop);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(stop->hasFocus());
    EXPECT_TRUE(stop->ringShown());
    // Focus has to leave "Stop" first, otherwise the click would find it already focused from the
    // Tab key and bring no new focus.
    before->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(stop->hasFocus());
    EXPECT_FALSE(stop->ringShown());
}

// Paints at double scale, so the logical 18.5 by 12 fills the 37 by 24 pixels exactly.
QImage quillFrame(const QuillPainter &q) {
    QImage img(QSize(37, 24), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(2, 2);
    q.paint(p, QSizeF(18.5, 12));
    return img;
}

TEST(QuillStrokes, WritesLiftsReturnsAndMirrors) {
    const QuillPainter::Stroke start = QuillPainter::at(0);
    EXPECT_EQ(start.pen, 0);
    EXPECT_EQ(start.ink, 1);
    EXPECT_EQ(start.lift, 0);
    const QuillPainter::Stroke written = QuillPainter::at(0.68);
    EXPECT_NEAR(written.pen, 1, 1e-9);
    EXPECT_NEAR(written.ink, 1, 1e-9);
    // Writing ends at 0.68 and the beat at 1, so the way back has its middle at (0.68 + 1) / 2 =
    // 0.84.
    EXPECT_NEAR(QuillPainter::at(0.84).lift, 1, 1e-9); // half way back, highest
    // Progress past 1 starts the next beat, so 1.5 reads like 0.5.
    EXPECT_NEAR(QuillPainter::at(1.5).pen, QuillPainter::at(0.5).pen, 1e-12);
    // The line starts at its lowest point and spans half the width.
    EXPECT_NEAR(QuillPainter::along(0, 100, 10).y(), 9, 1e-9);
    EXPECT_NEAR(QuillPainter::along(1, 100, 10).x(), 54, 1e-9);

    const QuillPainter ltr{0.4, QColor(0x33, 0x33, 0x33), false};
    // Equal values need no new painting, while a small move in progress or a change of direction
    // does.
    EXPECT_FALSE((QuillPainter{0.4, QColor(0x33, 0x33, 0x33), false}).shouldRepaint(ltr));
    EXPECT_TRUE((QuillPainter{0.41, QColor(0x33, 0x33, 0x33), false}).shouldRepaint(ltr));
    EXPECT_TRUE((QuillPainter{0.4, QColor(0x33, 0x33, 0x33), true}).shouldRepaint(ltr));
    const QImage a = quillFrame(ltr);
    const QImage b = quillFrame(QuillPainter{0.4, QColor(0x33, 0x33, 0x33), true});
    // Mirrored: the ink's centre moves to the other side, the same amount drawn.
    auto centre = [](const QImage &img) {
        double mass = 0, at = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                mass += qAlpha(img.pixel(x, y));
                // Weighs each column by its alpha, taken at the pixel's middle. That makes
                // mirroring exact: column 0 counts as 0.5 and its mirror, column 36, as 36.5,
                // which add up to the width of 37.
                at += qAlpha(img.pixel(x, y)) * (x + 0.5);
            }
        // A blank picture would give 0 / 0 here, and the resulting NaN fails the comparison of
        // centres below.
        return std::pair{mass, at / mass};
    };
    const auto [massA, xA] = centre(a);
    const auto [massB, xB] = centre(b);
    EXPECT_NEAR(massA, massB, massA * 0.03);
    EXPECT_NEAR(xA, 37 - xB, 0.3);
}

TEST(QuillStrokes, StillUnderReducedMotionBeatingOtherwise) {
    for (const bool reduced : {false, true}) {
        stelvane::FakeClock clock;
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, reduced);
        auto *quill = ui.add(new TypingQuill(Qt::black));
        ui.show();
        EXPECT_EQ(quill->beating(), !reduced);
        stepLine(clock, 400);
        if (reduced) {
            // Under reduced motion the quill rests at the end of its writing phase, where the
            // whole line is drawn, and the clock does not move it.
            EXPECT_EQ(quill->value(), 0.68);
        } else {
            // A quarter of a beat in 400 ms means 1600 ms for a whole one. The tolerance of 0.02
            // is 32 ms, a little more than one clock step.
            EXPECT_NEAR(quill->value(), 0.25, 0.02);
        }
    }
}

} // namespace
} // namespace quorvel::effects

#include "typing_line_test.moc"
