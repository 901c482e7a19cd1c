/*
 * Builds the scrolling column of a form page and handles the ways such a page ends. Escape and a
 * successful save both go back through closeFormPage. A failed save stays on the page and has it
 * rebuilt instead.
 */
#include "quorvel_screens/assistant/form_page.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/centred_column.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>

namespace quorvel::assistant_screens {

QWidget *formColumn(const QList<QWidget *> &children) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(kit::centredSettingsColumn(new QWidget, children, 12));
    return scroll;
}

// box must already have a layout, and child must be a new widget: one that box already holds would
// be deleted with the rest.
void refillBox(QWidget *box, QWidget *child) {
    auto *lay = box->layout();
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // deleteLater waits for the event loop, so the old widget is hidden and loses its name
            // at once; a search by name then finds only its successor.
            old->hide();
            old->setObjectName(QString());
            old->deleteLater();
        }
        delete item;
    }
    if (child)
        lay->addWidget(child);
    box->setVisible(child != nullptr);
}

void closeFormPage(QWidget *page) {
    if (auto *nav = stelvane::view::Navigator::of(page))
        nav->maybePop();
}

bool closedOnEscape(QWidget *page, QKeyEvent *e) {
    if (e->key() != Qt::Key_Escape)
        return false;
    // The key counts as taken even when the page has no navigator to go back with.
    closeFormPage(page);
    e->accept();
    return true;
}

void showSaved(QWidget *page, brisomar::BrisomarInput *field, const std::optional<QString> &problem, const QString &done,
               const std::function<void()> &rebuild) {
    if (problem) {
        rebuild();
        return;
    }
    // Only success empties the field. The toast comes before closing, while the page is still in
    // place.
    field->setValue(QString());
    kit::common::toast(page, done);
    closeFormPage(page);
}

DangerMark::DangerMark() : kit::Restyled<brisomar::AppIcon>(stelvane::icons::lucide::triangleAlert, 14) {}

void DangerMark::applyTokens(const brisomar::Tokens &t) {
    setColor(t.color(QStringLiteral("app-danger")));
}

} // namespace quorvel::assistant_screens
