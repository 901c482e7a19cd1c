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

bool RunnerWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    return QWidget::nativeEvent(eventType, message, result);
}

QStringList entryArguments(const QStringList &given) {
    QStringList args = given;
    if (!args.isEmpty())
        args.removeFirst(); // the program's own name
    return args;
}
#endif

} // namespace runner
