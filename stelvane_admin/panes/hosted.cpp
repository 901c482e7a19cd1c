/*
 * Gives the panes their shared parts for hosting a screen: a nested navigator, a note to stand in
 * for an absent screen, and a head card with tabs. The tab labels are kept untranslated and the
 * tooltips by tab value, so both can be applied again when the language changes.
 */
#include "stelvane_admin/panes/hosted.h"

#include "stelvane_base/words.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/space_room.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QEvent>

#include <cmath>

namespace stelvane::admin {

PaneNavigator::PaneNavigator(QWidget *page, QWidget *parent) : QWidget(parent) {
    auto *root = new brisomar::PaneRoot(brisomar::PaneBeside{true});
    root->setContent(page);
    _nav = new stelvane::view::Navigator(root);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_nav);
}

bool PaneNavigator::focusNextPrevChild(bool next) {
    const stelvane::view::Route *top = _nav->current();
    // The top page gets the first try at moving the focus. Qt's own handling follows when there is
    // no page or the move within it fails.
    if (top && top->page() && stelvane::view::moveFocusWithin(*top->page(), next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

QString notInBuild(const QString &what) { return what + QStringLiteral(" is not in this build."); }

QWidget *hostedOr(QWidget *screen, const QString &what) {
    if (screen)
        return new PaneNavigator(screen);
    return new AdminEmpty(notInBuild(what), icons::lucide::info);
}

PaneTabs::PaneTabs(QWidget *head, QList<Tab> tabs, QString chosen, std::function<void(const QString &)> onChange,
                   QWidget *parent)
    : QWidget(parent), _list(tabs) {
    auto *control = _control = new brisomar::BrisomarSegmentedControl;
    control->setObjectName(QStringLiteral("admin-pane-tabs"));
    control->setSegmentedSize(brisomar::BrisomarSegmentedSize::sm);
    // Puts the options in place before the chosen value is set.
    sayTabs();
    control->setValue(chosen);
    control->setOnChanged([control, onChange = std::move(onChange)](const QString &v) {
        // The control shows the new tab before the pane's callback runs, so the callback needn't
        // set it.
        control->setValue(v);
        if (onChange)
            onChange(v);
    });
    auto *row = new QWidget;
    auto *rl = _row = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(head, 1);
    rl->addWidget(control, 0, Qt::AlignVCenter);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AdminCard(row));
}

void PaneTabs::setChosen(const QString &value) { _control->setValue(value); }

void PaneTabs::sayTabs() {
    // Read before the options are replaced and set again after, so a change of language doesn't
    // lose the chosen tab.
    const QString chosen = _control->value();
    QList<brisomar::BrisomarSegmentedOption> options;
    for (const Tab &t : _list)
        options.push_back({t.first, stelvane::words::t(t.second), {}, {}, false});
    _control->setOptions(options);
    _control->setValue(chosen);
    // Tooltips sit on the segments, so they are put back once the new options are in.
    for (auto it = _tips.cbegin(); it != _tips.cend(); ++it)
        setTip(it.key(), it.value());
}

bool PaneTabs::event(QEvent *e) {
    if (e->type() == QEvent::LanguageChange)
        sayTabs();
    // The head and the tabs stand a space step 3 apart, in the look's lengths.
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            _row->setSpacing(int(std::lround(t->space(3))));
    return QWidget::event(e);
}

void PaneTabs::setTip(const QString &value, const QString &tip) {
    // Stored even if no segment matches now, so that a later sayTabs() can apply it. A second tip
    // for the same value replaces the first.
    _tips.insert(value, tip);
    for (int i = 0; i < _list.size(); ++i)
        if (_list[i].first == value)
            if (QWidget *segment = _control->segment(i))
                segment->setToolTip(tip);
}

} // namespace stelvane::admin
