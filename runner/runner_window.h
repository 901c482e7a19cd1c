#pragma once

#include <QMargins>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace runner {

// The one top-level window: 1280×720 logical pixels at (10, 10), titled
// "Tessaline", wearing the executable's icon. It is made hidden; the
// application shows it when ready. Closing it ends the program (code 0),
// whatever other windows are open.
class RunnerWindow : public QWidget {
    Q_OBJECT
public:
    RunnerWindow();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Windows: the title bar follows a change of the system's colours.
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
};

// Where the window's client area goes so that the whole window, frame
// included, covers 1280×720 logical pixels from (10, 10).
QRect clientPlace(const QMargins &frame);
// Places the window by clientPlace, once its native window knows its frame.
void placeWindow(QWidget *window);

// Windows only: console, COM, title bar theme. No-ops elsewhere.
void prepareProcess();
// Windows only: COM let go once the loop has ended. A no-op elsewhere.
void finishProcess();
void applyThemeMode(QWidget *window);
// The arguments after the program's name, as UTF-8 texts: on Windows read
// from the process's own command line; elsewhere the ones given.
QStringList entryArguments(const QStringList &given);

} // namespace runner
