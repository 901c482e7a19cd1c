#pragma once

// The row over the conversation list: the tab strip (the plug-ins'
// sections and the screen's own tabs) and the filter button, and under it,
// while the filter is active, the line that says what is shown with its
// "Show all". Also the filter menu's rows and the tab menu's title.

#include "stelvane_view/animation.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_screens/plugins/list_plugins.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quorvel::plugin_cards {
class FilterButton;
class SectionTabs;
}

namespace quorvel::conversation_list {

class ListTextLink;

// The screen's own tab of the user's circles.
inline const QString circlesTab = QStringLiteral("*circles");

// One group the filter shows or hides: a plug-in's section kind, or
// "Personal & other" (no key).
struct FilterGroup {
    QString key;
    QString label;
    QString icon;
    bool shown = true;
    int count = 0;
};

struct FilterFacts {
    QList<FilterGroup> kinds; // in the kinds' order
    bool othersShown = true;
    int othersCount = 0; // conversations no section claimed
    int held = 0;        // chats the human check holds back
};

// The filter menu's rows. set stores the flags given ("filter_<key>" or
// "filter_other" to on or off); openHeld opens the held chats.
QList<ListChoice> filterRows(const FilterFacts &facts, std::function<void(QList<std::pair<QString, bool>>)> set,
                             std::function<void()> openHeld);

// The filter is active on "*hidden" and on a section kind's tab.
bool filterActive(const std::optional<QString> &tab, const QList<PluginSection> &kinds);

// The line under the row while the filter is active: "Hidden by the
// filter", else "Only " and the tab's name; none when it is not.
std::optional<QString> filterLineText(const std::optional<QString> &tab, bool active, const QString &tabName);

// "<name> · <n> unread", or "<name> · nothing unread".
QString tabMenuTitle(const QString &name, int unread);

struct TabsRowModel {
    std::optional<SectionTabsModel> strip;
    bool filter = false; // the filter button shows
    int filterCount = 0;
    bool filterActive = false;
    std::optional<QString> line;
    // Nothing to show: no strip and no filter.
    bool empty() const { return !strip && !filter; }
};

class ListTabsRow : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ListTabsRow(std::function<void(std::optional<QString>)> onSelect, std::function<void(std::optional<QString>)> onMenu,
                std::function<QList<ListChoice>()> filterRows, std::function<void()> onShowAll,
                QWidget *parent = nullptr);
    // Hides the row when the model is empty.
    void present(const TabsRowModel &model);
    plugin_cards::SectionTabs *strip() const { return _strip; }
    plugin_cards::FilterButton *filter() const { return _filter; }
    QLabel *line() const { return _line; }
    ListTextLink *showAll() const { return _showAll; }

private:
    void applyTokens(const brisomar::Tokens &t) override;

    plugin_cards::SectionTabs *_strip;
    QWidget *_space;
    plugin_cards::FilterButton *_filter;
    QWidget *_lineRow;
    QLabel *_line;
    ListTextLink *_showAll;
    QWidget *_top;
};

// A quick row over the list: an icon, a label and, above 0, a count pill at
// its end; without a press handler it is drawn at half strength and does
// nothing.
class QuickRow : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit QuickRow(const stelvane::icons::LucideIcon &icon, QWidget *parent = nullptr);
    // label: the app's own English words, looked up here.
    void present(const QString &label, int count, std::function<void()> onPress);
    int count() const { return _count; }
    QString label() const { return _label; }
    const stelvane::icons::LucideIcon &icon() const { return _icon; }
    QSize sizeHint() const override;
    // The count at the row's end: the lists' unread badge in the danger colour.
    static kit::UnreadBadge countBadge(const brisomar::Tokens &t, int count, double textScale);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void press();
    // The ground while hovered or pressed eases in and out.
    void groundTo(bool on);
    stelvane::icons::LucideIcon _icon;
    QString _label;
    int _count = 0;
    std::function<void()> _onPress;
    bool _pressed = false;
    stelvane::view::AnimationController *_ground = nullptr;
};

} // namespace quorvel::conversation_list
