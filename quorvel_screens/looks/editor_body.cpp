/*
 * Builds the scrolling shell of a look editor and hands the body and its column back through the
 * two reference parameters, which are overwritten whatever they held.
 */
#include "quorvel_screens/looks/editor_body.h"

#include "quorvel_screens/kit/findable.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace quorvel {

QScrollArea *lookEditorBody(QWidget *&body, QVBoxLayout *&list, bool ownPane) {
    body = new QWidget;
    list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 32);
    list->setSpacing(16);
    auto *scroll = new QScrollArea;
    // Lets the body stretch to the viewport's width; otherwise it would stay at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    if (ownPane) {
        auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>(), true));
        pane->setContent(body);
        scroll->setWidget(pane);
    } else {
        // The scroll area owns the body from here on.
        scroll->setWidget(body);
    }
    return scroll;
}

} // namespace quorvel
