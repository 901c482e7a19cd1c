#pragma once

// The client's own screens that the console's panes host, and the spaces
// service's holds on rooms. Start-up makes one set and hands it to the
// home; each is filled in by the part of the client that builds it, and
// until then the pane says the screen is not in this build.

#include "stelvane_admin/panes/pane_parts.h"

#include <QPointer>
#include <QString>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace brisomar {
class BrisomarSegmentedControl;
}
namespace stelvane::view {
class Navigator;
}
namespace quorvel {
class Circles;
}

namespace stelvane::admin {

class SpaceHolds;
class SpaceRoom;
struct SdkSpace;

struct HostedScreens {
    std::function<QWidget *(const QString &circleSeed)> circleSettings;
    std::function<QWidget *(SpaceRoom *room)> chat;
    std::function<QWidget *(SpaceRoom *room, bool spaceSettings)> roles;
    std::function<QWidget *(SpaceRoom *room)> automod;
    // The spaces service's counted holds; none: rooms can't be opened.
    std::shared_ptr<SpaceHolds> holds;
    // An SDK space's room, opened as its owner on its own relay connection.
    std::function<SpaceRoom *(const SdkSpace &space)> sdkRoom;
    // The client's circles, which the hosting pane offers the relay to.
    QPointer<quorvel::Circles> circles;
    // The system's share sheet (a subject and a text); none: no sharing.
    std::function<void(QString subject, QString text)> share;
};
// As the panes hold it: read when used, since start-up fills it in as the
// services come up.
using SharedScreens = std::shared_ptr<const HostedScreens>;

// A nested navigator whose first page is the page, standing beside the
// console's sidebar; pages it pushes open and close inside the pane. Tab
// and Shift+Tab go round the top page and never leave it for the sidebar;
// a pop gives focus back to where it was when the page was pushed.
class PaneNavigator : public QWidget {
    Q_OBJECT
public:
    explicit PaneNavigator(QWidget *page, QWidget *parent = nullptr);
    stelvane::view::Navigator *navigator() const { return _nav; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    stelvane::view::Navigator *_nav;
};

// "<what> is not in this build.": the note and the tab's tooltip of a
// hosted screen this build lacks.
QString notInBuild(const QString &what);
// The hosted screen, or a note that it is not in this build.
QWidget *hostedOr(QWidget *screen, const QString &what);

// The head card of a tabbed pane: the head piece and the tabs.
class PaneTabs : public QWidget {
    Q_OBJECT
public:
    using Tab = std::pair<QString, QString>; // value, label
    PaneTabs(QWidget *head, QList<Tab> tabs, QString chosen, std::function<void(const QString &)> onChange,
             QWidget *parent = nullptr);
    void setChosen(const QString &value);
    // A tooltip on one tab.
    void setTip(const QString &value, const QString &tip);

protected:
    bool event(QEvent *e) override;

private:
    // The tabs' labels in the interface's language, each with its tooltip.
    void sayTabs();
    QList<Tab> _list;
    QHash<QString, QString> _tips;
    brisomar::BrisomarSegmentedControl *_control;
    QHBoxLayout *_row = nullptr;
};

} // namespace stelvane::admin
