/*
 * Builds the group name page, puts the focus in its field once shown, and gives the result to a
 * callback. Enter and the "Done" row both end in done(), which closes the page first and answers
 * afterwards. askGroupName is the way in.
 */
#include "quorvel_screens/calls/space_call/floor_group_name.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::open_floor {

NameGroupPage::NameGroupPage(QString title, QString name, std::function<void(QString)> onName, QWidget *parent)
    : QWidget(parent), _onName(std::move(onName)) {
    setObjectName(QStringLiteral("open-group-name"));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 32);
    list->setSpacing(0);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("open-group-name-field"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setCapitalization(Qt::ImhNone);
    _field->setPlaceholder(tr("Group name"));
    _field->setInitialText(name);
    // Uses title while it still holds its text; it is moved into the page options further down.
    _field->setSemanticLabel(title);
    _field->setOnSubmitted([this](const QString &) { done(); });
    list->addWidget(new kit::PaneSection(tr("Name"), {_field}, tr("What the group is for: a game, a film, a quiet corner.")));
    list->addSpacing(24);
    kit::SettingRowFields f;
    f.icon = stelvane::icons::lucide::check;
    f.title = tr("Done");
    f.onPress = [this] { done(); };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("open-group-name-done"));
    list->addWidget(new kit::PaneSection(QString(), {row}));
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the field and the row are the Tab stops
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    brisomar::QuorvelPageOptions o;
    o.heading = std::move(title);
    o.body = scroll;
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

bool NameGroupPage::event(QEvent *e) {
    // The flag limits this to the first show, so coming back to the page does not pull the focus
    // into the field again.
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        // After the navigator has placed the page.
        QTimer::singleShot(0, this, [this] {
            if (QLineEdit *edit = _field->lineEdit())
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}

// Runs at most once, so a second Enter while the page is closing gives no second answer. A blank
// name also closes the page. The name and callback are copied to locals before the pop, so nothing
// after it reads the page's members.
void NameGroupPage::done() {
    if (_closed)
        return;
    _closed = true;
    const QString name = _field->text().trimmed();
    const auto onName = _onName;
    QPointer<NameGroupPage> self(this);
    // Pops only while this page's route is the current one; otherwise the pop would close
    // whichever page lies on top.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->maybePop();
    // A blank name answers nothing.
    if (!name.isEmpty() && onName)
        onName(name);
}

void askGroupName(QWidget *context, QString title, QString name, std::function<void(QString)> onName) {
    kit::common::push(context, new NameGroupPage(std::move(title), std::move(name), std::move(onName)));
}

} // namespace quorvel::open_floor
