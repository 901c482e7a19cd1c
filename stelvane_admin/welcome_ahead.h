#pragma once

// What the welcome's first frame needs that takes no window: the shipped
// look's sheet, the mark's picture and the worker threads its first paint
// fills the ground with. Made on a thread of their own while the core
// starts; the welcome takes them from there (waiting, should they not be
// ready yet).

#include "stelvane_base/work_ahead.h"

#include <QImage>
#include <QString>

namespace stelvane::admin {

// A PNG read straight through the PNG library into a 32-bit image: no image
// plug-in is looked for. A null image when the file is missing or no PNG.
QImage readPng(const QString &path);

// The welcome's mark at the size it is drawn (80 px for 40 at twice the
// density), read once.
const QImage &welcomeMark();

// Makes them ahead; waits for them when it ends.
class WelcomeAhead {
public:
    WelcomeAhead();

private:
    WorkAhead _work;
};

} // namespace stelvane::admin
