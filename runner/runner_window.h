#pragma once

#include <QWidget>

namespace runner {

// The one top-level window: 1280×720 logical pixels at (10, 10), titled
// "Tessaline". It is made hidden; the application shows it when ready.
class RunnerWindow : public QWidget {
    Q_OBJECT
public:
    RunnerWindow();
};

// Windows only: console, COM, title bar theme. No-ops elsewhere.
void prepareProcess();
void applyThemeMode(QWidget *window);

} // namespace runner
