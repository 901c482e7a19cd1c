// One keystroke at the end of a 2,000-character draft in the conversation's
// composer (the edit, the sender's copy of the text, the count of text
// parts, the field's height, the frame and a repaint of the window) beside a
// plain QPlainTextEdit holding the same draft. The budget is one frame
// (16 ms).
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/message_text/markdown_controller.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Repeats a 70-character sentence until the text reaches 2,000 characters, then cuts it: 29 copies
// give 2,030, and left() drops the last 30, so the draft ends mid-sentence.
QString longDraft() {
    QString d;
    while (d.size() < 2000)
        d += QStringLiteral("We meet at the north gate at nine and walk the ridge to the old mill. ");
    return d.left(2000);
}

// Both benchmarks time this same loop, so their difference comes from the field and its window.
// Filling the draft, placing the cursor and setting focus happen before the loop and stay out of
// the timing.
void typeInto(benchmark::State &state, QWidget &window, QPlainTextEdit *field) {
    const QString draft = longDraft();
    field->setPlainText(draft);
    field->moveCursor(QTextCursor::End);
    field->setFocus();
    // Delivers the events left by showing the window and setting the text, which would otherwise
    // be charged to the first keystrokes.
    QApplication::processEvents();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        stelvane::view::pumpFrames();
        // repaint() paints at once, where update() would only queue a paint for an event loop that
        // this loop never runs.
        window.repaint();
        // Keeps the draft between 2,000 and 2,200 characters, so the cost of a key doesn't depend
        // on how many iterations the library picks. The refill is kept off the clock, and
        // setPlainText also drops the undo history gathered by the typing.
        if (++typed == 200) {
            state.PauseTiming();
            field->setPlainText(draft);
            field->moveCursor(QTextCursor::End);
            typed = 0;
            state.ResumeTiming();
        }
    }
}

void Keystroke_Composer(benchmark::State &state) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    outer->addWidget(theme);
    quorvel::conversation::ThreadShape shape;
    shape.thread = 1;
    shape.people = {quorvel::Person{QStringLiteral("+15550100"), QStringLiteral("Ann"), std::nullopt, std::nullopt}};
    quorvel::conversation::ThreadSender sender({}, shape, QStringLiteral("text"));
    quorvel::conversation::ComposerServices s;
    s.sender = &sender;
    auto *composer = new quorvel::conversation::ThreadComposer(s);
    theme->setContent(composer);
    window.resize(420, 400);
    window.show();
    // The keys go straight to the composer's inner field, while the repaint covers the whole
    // window around it.
    typeInto(state, window, composer->field());
}
BENCHMARK(Keystroke_Composer)->Unit(benchmark::kMicrosecond);

void Keystroke_PlainTextEdit(benchmark::State &state) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *field = new QPlainTextEdit;
    // The stretch takes the spare height, so the field doesn't fill the window.
    outer->addStretch(1);
    outer->addWidget(field);
    window.resize(420, 400);
    window.show();
    typeInto(state, window, field);
}
BENCHMARK(Keystroke_PlainTextEdit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Must come before QApplication, whose constructor picks the platform plugin; with this one no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
