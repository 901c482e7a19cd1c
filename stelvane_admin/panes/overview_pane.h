#pragma once

// The console's first pane: counts of what the user looks after, the
// managed circles, every space, and who is here now or banned. It holds no
// state: the home makes it again whenever its inputs change.

#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/pane_parts.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace stelvane::admin {

class SdkSpaces;

class OverviewPane : public PaneSurface {
    Q_OBJECT
public:
    using Choose = std::function<void(const AdminPlace &)>;
    // sdk: the SDK spaces counted and listed; none: none.
    OverviewPane(std::vector<quorvel::Circle> circles, std::vector<quorvel::VoiceChannel> ownSpaces, Choose choose,
                 AdminSources sources, SdkSpaces *sdk = nullptr, QWidget *parent = nullptr);

    // New inputs (a circle, space or profile changed): made again, keeping the scroll.
    void setInputs(std::vector<quorvel::Circle> circles, std::vector<quorvel::VoiceChannel> ownSpaces);

protected:
    QWidget *make(const brisomar::Tokens &t) override;
    // Made again in a newly chosen language.
    bool event(QEvent *e) override;

private:
    std::vector<quorvel::Circle> _circles;
    std::vector<quorvel::VoiceChannel> _own;
    Choose _choose;
    AdminSources _sources;
    QPointer<SdkSpaces> _sdk;
};

} // namespace stelvane::admin
