#pragma once

// The column on the left of a circle's settings page: the circle's face
// and counts, a row per section the user may open, then leaving (and, for
// the owner, deleting) the circle.

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::admin {

// One section of the circle settings page.
struct CircleSettingsSection {
    QString name;  // "overview", "roles", …
    QString label;
    stelvane::icons::LucideIcon icon;
    QString hue;
    QString group;
};

// What the settings page hands its sidebar.
struct CircleSettingsSidebarInputs {
    quorvel::Circle circle;
    QString open;                                 // the name of the section now open
    std::vector<CircleSettingsSection> shown;     // the sections the user may see, in page order
    int people = 0;                               // rows of the circle's people list, the user included
    std::optional<QString> me;                    // the spaces signer's id
    std::function<void(const CircleSettingsSection &)> openSection;
    std::function<void()> leave;
    std::function<void()> remove;
};

// "1 space · 1 person", "3 spaces · 12 people".
QString circleCountLine(int spaces, int people);

class CircleSettingsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit CircleSettingsSidebar(CircleSettingsSidebarInputs inputs, QWidget *parent = nullptr);
    const CircleSettingsSidebarInputs &inputs() const { return _in; }
    // The headings as drawn (upper-cased unless the retro chrome is on).
    QStringList headings() const;

protected:
    bool event(QEvent *e) override;

private:
    void restyle();
    CircleSettingsSidebarInputs _in;
};

} // namespace stelvane::admin
