#pragma once

#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QPointer>

namespace stelvane::view {

// Hands the frame scheduler to the widgets below it: a navigator waits on it
// for a pushed page whose first stop comes with the page's first build. The
// app's root places one above its pages.
using FrameScope = Scope<QPointer<FrameScheduler>>;

// A scope of frames (named "frames") holding content.
inline FrameScope *framesOver(FrameScheduler &frames, QWidget *content) {
    auto *scope = new FrameScope(&frames);
    scope->setObjectName(QStringLiteral("frames"));
    scope->setContent(content);
    return scope;
}

} // namespace stelvane::view
