#pragma once

#include <QString>

class QWidget;

namespace stelvane::view {

// Renders w (built and laid out first) to "<name>.png" in the test output
// folder (STELVANE_TEST_OUT, else ./test-output), for people to look at.
// A widget that is not shown is shown off screen for the shot. Returns the
// file's path, or an empty text when it could not be written.
QString saveScreenshot(QWidget *w, const QString &name);

} // namespace stelvane::view
