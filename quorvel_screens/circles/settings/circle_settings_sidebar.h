#pragma once

// The column on the left of a circle's settings page: the circle's face
// and counts, a row per section the user may open, then leaving (and, for
// the owner, deleting) the circle.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/settings/circle_settings.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// What the settings page hands its sidebar.
struct CircleSettingsSidebarInputs {
    Circle circle;
    std::optional<circle_settings::Section> selected; // none in the narrow layout
    std::vector<circle_settings::SectionInfo> shown;  // the sections the user may see, in page order
    int people = 0;                                   // rows of the circle's people list, the user included
    bool owner = false;                               // the user owns the circle: "Delete circle" shows
    std::function<void(circle_settings::Section)> pick;
    std::function<void()> leave;
    std::function<void()> remove;
};

// "1 space · 1 person", "3 spaces · 12 people".
QString circleCountLine(int spaces, int people);

class CircleSettingsSidebar : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit CircleSettingsSidebar(CircleSettingsSidebarInputs inputs, QWidget *parent = nullptr);
    const CircleSettingsSidebarInputs &inputs() const { return _in; }
    // The headings as drawn (upper-cased unless the retro chrome is on).
    QStringList headings() const;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    CircleSettingsSidebarInputs _in;
};

} // namespace quorvel
