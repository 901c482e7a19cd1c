#include "quorvel_screens/looks/editor_body.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

QScrollArea *lookEditorBody(QWidget *&body, QVBoxLayout *&list) {
    body = new QWidget;
    list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 32);
    list->setSpacing(16);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    return scroll;
}

} // namespace quorvel
