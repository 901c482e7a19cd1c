#pragma once

// Reading a test window through the desktop's accessibility bus: a Python
// reader (pyatspi) runs in a private bus session and X server, and starts
// this test program again with STELVANE_ATSPI_HELPER=1, where a helper test
// shows the window (on the bus STELVANE_ATSPI_BUS names) until it is read.

#include <QByteArray>
#include <QString>

namespace stelvane::testing {

// Whether this machine has what a reading needs.
bool atSpiReaderTools();
inline constexpr const char *kAtSpiToolsMissing = "needs dbus-run-session, dbus-send, xvfb-run, Xvfb and python3-pyatspi";

// Whether this run is the helper a reader started.
bool atSpiHelperRun();

struct AtSpiReading {
    bool finished = false;
    int exitCode = -1;
    QString out; // all the reader and the helper printed
};

// The start every reader script shares: pyatspi imported, applications told
// a screen reader listens, this program started again as `helperTest` on the
// private bus, and `walk(acc)` over the accessibles down to `depth`. A
// reader's own part follows it.
QByteArray atSpiReaderStart(const char *helperTest, int depth);

// Runs the reader script against this program, in a home and runtime folder
// of its own; waits 90 seconds at the most.
AtSpiReading readThroughAtSpi(const QByteArray &readerScript);

} // namespace stelvane::testing
