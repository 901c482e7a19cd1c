// Controls costs: one keystroke into a text field, through the edit, the
// owner's change callback, the slot rebuild, the frame and a repaint of the
// window. The budget is one frame (16 ms).
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace brisomar;

namespace {

// Field needs a lineEdit() taking key events. Setup happens once, before the loop, so the timing
// covers keystrokes into a window already shown.
template <typename Field>
void Keystroke(benchmark::State &state) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *theme = new BrisomarTheme(shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
    // The layout reparents the theme to the stack-allocated window, which deletes it on return.
    outer->addWidget(theme);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *field = new Field;
    column->addWidget(field);
    theme->setContent(content);
    // Only the search field gets a callback; BrisomarInput is timed without an owner writing the
    // value back.
    if constexpr (std::is_same_v<Field, BrisomarSearchField>)
        field->setOnChanged([field](const QString &t) { field->setValue(t); }); // the owner adopts each edit
    window.resize(420, 120);
    window.show();
    QApplication::processEvents();
    field->lineEdit()->setFocus();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(field->lineEdit(), &press);
        QApplication::sendEvent(field->lineEdit(), &release);
        stelvane::view::pumpFrames();
        // repaint() paints before returning, where update() would leave the painting to an event
        // loop this loop never runs.
        window.repaint();
        // Keeps the text between 1 and 200 characters however many iterations run: after 450
        // keystrokes it has been cleared twice and holds 50. The clear() call itself is untimed.
        if (++typed == 200) {
            state.PauseTiming();
            field->lineEdit()->clear();
            typed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK_TEMPLATE(Keystroke, BrisomarSearchField)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Keystroke, BrisomarInput)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
