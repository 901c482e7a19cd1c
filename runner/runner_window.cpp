#include "runner/runner_window.h"

namespace runner {

RunnerWindow::RunnerWindow() {
    setWindowTitle(QStringLiteral("Tessaline"));
    setGeometry(10, 10, 1280, 720);
    setAttribute(Qt::WA_QuitOnClose, true);
}

#ifndef Q_OS_WIN
void prepareProcess() {}
void applyThemeMode(QWidget *) {}
#endif

} // namespace runner
