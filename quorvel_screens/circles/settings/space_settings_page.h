#pragma once

// One space's settings: its head, the space, call and chat rows, the way to
// its permissions and deleting it. Follows the circle model.

#include "quorvel_screens/circles/settings/circle_settings.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

class SpaceSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "circle/space-settings";
    SpaceSettingsPage(QString seed, QString spaceId, circle_settings::CircleSettingsServices services,
                      QWidget *parent = nullptr);
    QString usagePage() const { return QString::fromLatin1(usage); }
    void rebuild();

private:
    void soon();
    QString _seed, _spaceId;
    circle_settings::CircleSettingsServices _s;
    bool _scheduled = false;
    QPointer<QWidget> _page;
};

// A space's permissions pushed from its settings page; rebuilt on every
// change of the circle.
class SpacePermissionsPage : public QWidget {
    Q_OBJECT
public:
    SpacePermissionsPage(QString seed, QString spaceId, circle_settings::CircleSettingsServices services,
                         QWidget *parent = nullptr);
    void rebuild();

private:
    void soon();
    QString _seed, _spaceId;
    circle_settings::CircleSettingsServices _s;
    bool _scheduled = false;
    std::shared_ptr<circle_settings::ViewMemory> _memory;
    QPointer<QWidget> _page;
};

} // namespace quorvel
