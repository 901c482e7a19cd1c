#pragma once

// A call action with its device menu: the larger part mutes, deafens or
// turns the camera, the small part lists the devices of that kind. And the
// camera picker offered from the person sheet and the own video tile.

#include "quorvel_screens/calls/call_dock.h"

#include "stelvane_voice/rtc/sound_devices.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace brisomar {
class BrisomarMenu;
class BrisomarPressable;
} // namespace brisomar

namespace quorvel {

class Voice;

// One row of a device list: the empty id is the system's own.
struct DeviceRow {
    QString id;
    QString title;
    bool chosen = false;
    bool operator==(const DeviceRow &) const = default;
};

// The rows offered for a kind: "The system's own", then each listed device
// but the system's "default" alias, titled "A device" without a label.
std::vector<DeviceRow> deviceRows(const stelvane::voice::DeviceList &devices, const QString &chosenId);
// A row's title as shown: the system's own words looked up in the words table.
QString shownTitle(const DeviceRow &row);
// The chosen id of a kind in the voice settings.
QString chosenDevice(const Voice &voice, const QString &kind);
// Stores a choice of that kind (and applies it to a running call).
void useDevice(Voice &voice, const QString &kind, const QString &id, const QString &name);

class DevicePill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 24;

    DevicePill(QPointer<Voice> voice, CallRoundButton *action, QString kind, QWidget *parent = nullptr);

    CallRoundButton *action() const { return _action; }
    brisomar::BrisomarPressable *chooser() const { return _chooser; }
    brisomar::BrisomarMenu *menu() const { return _menu; }
    const QString &kind() const { return _kind; }
    bool on() const;
    const stelvane::voice::DeviceList &devices() const { return _devices; }
    // Opens the menu, the device list fetched afresh.
    void openMenu();
    QSize sizeHint() const override;

Q_SIGNALS:
    // A listing reached the menu.
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setOpen(bool open);
    void _load();
    void _fill();

    QPointer<Voice> _voice;
    CallRoundButton *_action;
    QString _kind;
    brisomar::BrisomarPressable *_chooser = nullptr;
    brisomar::BrisomarMenu *_menu = nullptr;
    bool _open = false;
    stelvane::voice::DeviceList _devices;
};

// The camera choice sheet; nothing once context has gone.
void showCameraChoices(QWidget *context, QPointer<Voice> voice);

} // namespace quorvel
