/*
 * Nests a first page in a navigator and that in a toast provider, shows the window, and lets a
 * test run events and frames until the top page stands still.
 */
#pragma once

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace quorvel {

// A themed window whose first page sits under a root navigator with toasts.
struct SheetWorld {
    SheetWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        ui.show();
    }
    // deleteLater() only queues a deletion. Running those here clears closed pages while ui still
    // exists, as members are destroyed after this body.
    ~SheetWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Handling one event may queue another, so twelve rounds run before isAnimating() is asked.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        // Until the sheet or drawer stands still, within a bound.
        QElapsedTimer waited;
        waited.start();
        while (nav->current()->isAnimating() && waited.elapsed() < 3000) {
            QTest::qWait(10);
            stelvane::view::pumpFrames();
        }
    }
    QWidget *top() const { return nav->current()->page(); }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    brisomar::testing::Themed ui;
    QWidget *first;
    stelvane::view::Navigator *nav;
    brisomar::BrisomarToastProvider *toasts;
};

} // namespace quorvel
