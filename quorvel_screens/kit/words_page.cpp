/*
 * Builds the page from the inside out: the Save row goes into the caller's list, the body into a
 * scroll area, that area into the page frame, and the frame into a new layout on `page`.
 */
#include "quorvel_screens/kit/words_page.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::kit {

void finishWordsPage(QWidget *page, QWidget *body, QVBoxLayout *list, const QString &title, const QString &saveName,
                     std::function<void()> save) {
    SettingRowFields f;
    f.icon = stelvane::icons::lucide::check;
    f.title = QStringLiteral("Save");
    f.onPress = std::move(save);
    auto *saveRow = new SettingRow(std::move(f));
    saveRow->setObjectName(saveName);
    list->addWidget(new PaneSection(QString(), {saveRow}));
    // Takes up spare height, so the rows stay together at the top of a tall window.
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area owns the body from here on; the caller must not delete it.
    scroll->setWidget(body);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = scroll;
    o.showBack = true;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

} // namespace quorvel::kit
