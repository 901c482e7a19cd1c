/*
 * Joins a call button and a small menu part into one pill, and offers the camera choice as a sheet
 * as well. Both turn a fetched device list into rows through the same helpers, mark the row
 * matching the voice settings, and hand a pick back to the voice service. Listing is asynchronous,
 * so the menu is filled at once from the last list and again when the new one arrives. The service
 * is held weakly and tested before use, since it may go while a listing runs or a menu stands
 * open.
 */
#include "quorvel_screens/calls/device_pill.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/menu.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTask>

#include <QPainter>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// Any kind other than the two tested gets the speaker word, so a new kind needs its own branch
// here and in the icon, setting and apply functions below, which fall back the same way.
QString devicePillWord(const QString &kind, const char *camera, const char *mic, const char *speaker)
{
    if (kind == u"videoinput")
        return QString::fromUtf8(camera);
    if (kind == u"audioinput")
        return QString::fromUtf8(mic);
    return QString::fromUtf8(speaker);
}

stelvane::icons::LucideIcon devicePillIcon(const QString &kind)
{
    if (kind == u"videoinput")
        return lucide::video;
    if (kind == u"audioinput")
        return lucide::mic;
    return lucide::headphones;
}

} // namespace

// Translating happens only here, so DeviceRow::title keeps the untranslated words that the
// comparison below relies on.
QString shownTitle(const DeviceRow &row)
{
    // The system's words through the words table; a device's own label as it is.
    if (row.id.isEmpty() || row.title == u"A device")
        return brisomar::words::t(row.title);
    return row.title;
}

// The system's row is first even when no device is listed. With devices a1 (no label) and b2
// ("USB") and b2 chosen, the rows are the system's own, "A device", and "USB" with the mark. A
// chosen id that is no longer listed leaves every row unmarked.
std::vector<DeviceRow> deviceRows(const stelvane::voice::DeviceList &devices, const QString &chosenId)
{
    std::vector<DeviceRow> rows{{QString(), QStringLiteral("The system's own"), chosenId.isEmpty()}};
    for (const stelvane::voice::DeviceInfo &d : devices) {
        if (d.deviceId == u"default")
            continue;
        // An empty choice belongs to the first row; without the emptiness test a device reporting
        // an empty id would be marked beside it.
        rows.push_back({d.deviceId, d.label.isEmpty() ? QStringLiteral("A device") : d.label,
                        !chosenId.isEmpty() && d.deviceId == chosenId});
    }
    return rows;
}

QString chosenDevice(const Voice &voice, const QString &kind)
{
    const stelvane::voice::VoiceSettings s = voice.settings();
    if (kind == u"videoinput")
        return s.camera;
    if (kind == u"audioinput")
        return s.input;
    return s.output;
}

// Starts the change and returns without waiting. Dropping a QCoro task does not cancel its
// coroutine, so the work goes on, but its outcome is not seen here.
void useDevice(Voice &voice, const QString &kind, const QString &id, const QString &name)
{
    if (kind == u"videoinput") {
        auto t = voice.useCamera(id, name);
        Q_UNUSED(t);
    } else if (kind == u"audioinput") {
        auto t = voice.useInput(id, name);
        Q_UNUSED(t);
    } else {
        auto t = voice.useOutput(id, name);
        Q_UNUSED(t);
    }
}

// The action must not be null: its name is read at once, and it becomes a child of the pill, which
// then places it and reads its state for painting.
DevicePill::DevicePill(QPointer<Voice> voice, CallRoundButton *action, QString kind, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _action(action), _kind(std::move(kind))
{
    setObjectName(action->objectName() + QStringLiteral("-pill"));
    _action->setParent(this);
    _action->setBare(true);
    // A touch on the action part is felt, as on the menu part.
    brisomar::setHapticMark(_action, brisomar::HapticKind::light);
    // The menu asks this function for its trigger, so _chooser stays null until it has run;
    // resizeEvent tests for that.
    _menu = new brisomar::BrisomarMenu(
        [this](const brisomar::BrisomarTrigger &t) {
            _chooser = new brisomar::BrisomarPressable;
            _chooser->setObjectName(QStringLiteral("device-pill-menu"));
            const QString label =
                devicePillWord(_kind, "Choose a camera", "Choose a microphone", "Choose a speaker");
            _chooser->setSemanticLabel(label);
            _chooser->setAccessibleName(label);
            _chooser->setToolTip(label);
            _chooser->setHaptic(brisomar::HapticKind::light);
            _chooser->setOnTap([toggle = t.toggle] { toggle(); });
            _chooser->setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
                const auto tokens = brisomar::tokensOf(this);
                // The ink is the reverse of the pill's fill: paper on the dark "on" fill, ink on
                // the light one.
                QColor ink = tokens->color(on() ? QStringLiteral("app-paper") : QStringLiteral("app-ink"));
                p.setRenderHint(QPainter::Antialiasing);
                if (state.focused) {
                    p.setPen(QPen(ink, 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(box.adjusted(2, 3, -2, -3), 6, 6);
                }
                // Faded only after the focus ring is drawn, so the ring keeps the full colour and
                // the arrow alone is lighter.
                ink.setAlphaF(0.75);
                const double side = 14;
                const auto plan = brisomar::planAppIcon(lucide::chevronUp, ink, 2.4, false, brisomar::pixelLookAt(this), false);
                p.save();
                p.translate(box.center() - QPointF(side / 2, side / 2));
                plan.painter.paint(p, QSizeF(side, side));
                p.restore();
            });
            return _chooser;
        },
        this);
    _menu->setLabel(brisomar::words::t(devicePillWord(_kind, "Camera", "Microphone", "Speaker")));
    _menu->setPlacement(brisomar::Placement::top);
    // 15rem to 20rem.
    _menu->setStyle({240, 320, std::nullopt});
    _menu->setOnOpenChange([this](bool open) { _setOpen(open); });
    // No list has been fetched yet, so this first filling gives just the system's row and the
    // settings entry.
    _fill();
}

bool DevicePill::on() const { return _action->kind() == CallRoundButton::Kind::on; }

// Only the action's height counts, the action being taken as a circle: 40 high gives 40 + 24 = 64
// wide.
QSize DevicePill::sizeHint() const
{
    const QSize a = _action->size().isEmpty() ? _action->sizeHint() : _action->size();
    return QSize(a.height() + kMenuWidth, a.height());
}

void DevicePill::openMenu() { _setOpen(true); }

// Each opening fetches the list again; closing leaves the last one in _devices for the next
// opening to start from.
void DevicePill::_setOpen(bool open)
{
    _open = open;
    _menu->setOpen(open);
    if (open)
        _load();
}

void DevicePill::_load()
{
    QPointer<DevicePill> self = this;
    // The lambda captures nothing and takes parameters instead: they are copied into the
    // coroutine's frame, while captures would die with the lambda at the first suspension. After
    // the wait the pill may be deleted or hidden, and then the list is dropped.
    [](QPointer<DevicePill> self, std::shared_ptr<stelvane::voice::SoundDevices> from, QString kind) -> QCoro::Task<void> {
        const stelvane::voice::DeviceList listed = co_await stelvane::voice::RtcMedia::devices(std::move(from), kind);
        if (!self || !self->isVisible())
            co_return;
        self->_devices = listed;
        self->_fill();
        Q_EMIT self->loaded();
    }(self, _voice ? _voice->devices() : nullptr, _kind);
    // The check mark shows the choice current at this opening.
    _fill();
}

// Rebuilds all entries from _devices and the current setting, so it can be called at any time. Row
// names such as device-row-1 follow the position, not the device.
void DevicePill::_fill()
{
    std::vector<brisomar::BrisomarMenuEntry> entries;
    entries.push_back(brisomar::BrisomarMenuEntry::section(
        brisomar::words::t(devicePillWord(_kind, "Camera", "Microphone", "Speaker or headset"))));
    const QString chosen = _voice ? chosenDevice(*_voice, _kind) : QString();
    const std::vector<DeviceRow> rows = deviceRows(_devices, chosen);
    for (int i = 0; i < int(rows.size()); ++i) {
        const DeviceRow row = rows[size_t(i)];
        // The tap holds its own copy of the row, because a later filling may replace the list
        // while this entry still exists.
        auto e = brisomar::BrisomarMenuEntry::item(
            QStringLiteral("device-row-%1").arg(i), shownTitle(row),
            [voice = _voice, kind = _kind, row] {
                if (voice)
                    useDevice(*voice, kind, row.id, row.title);
            });
        e.icon = devicePillIcon(_kind);
        // The chosen row ends in the check; the others keep its room.
        if (row.chosen)
            e.trailingIcon = lucide::check;
        e.trailingSlot = true;
        // The check is only a picture, so the spoken label says the choice in words.
        e.semanticLabel = row.chosen ? shownTitle(row) + QStringLiteral(", ") + brisomar::words::t(QStringLiteral("chosen"))
                                     : shownTitle(row);
        entries.push_back(e);
    }
    entries.push_back(brisomar::BrisomarMenuEntry::separator());
    auto settings = brisomar::BrisomarMenuEntry::item(QStringLiteral("device-voice-settings"),
                                                      brisomar::words::t(QStringLiteral("Voice settings…")), [this] {
                                                          // The scope is looked up at the tap, not when the
                                                          // entry is made, and the tap does nothing where no
                                                          // scope or settings opener is found.
                                                          const CallObjects *objects = CallScope::peek(this);
                                                          if (objects && objects->openSettings)
                                                              objects->openSettings(this, QStringLiteral("voice"));
                                                      });
    settings.icon = lucide::settings;
    entries.push_back(settings);
    _menu->setEntries(std::move(entries));
}

// The menu part keeps its 24 at the trailing edge and the action takes the rest. At 64 wide the
// action spans 0 to 40 and the menu starts at 40; right to left, the menu starts at 0 and the
// action at 24.
void DevicePill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int actionWidth = width() - kMenuWidth;
    _action->setGeometry(rtl ? kMenuWidth : 0, 0, actionWidth, h);
    _menu->setGeometry(rtl ? 0 : actionWidth, 0, kMenuWidth, h);
    if (_chooser)
        _chooser->setGeometry(0, 0, kMenuWidth, h);
}

void DevicePill::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border, a hairline of the look, lies wholly inside the pill.
    const double hair = tokens->len(QStringLiteral("brisomar-hairline"));
    // A pen draws half its width on each side of the path, so moving in by half a hairline keeps
    // the whole stroke within the widget.
    const QRectF pill = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
    if (on()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokens->color(QStringLiteral("app-ink")));
    } else {
        p.setPen(QPen(tokens->color(QStringLiteral("brisomar-border-subtle")), hair));
        p.setBrush(tokens->color(_action->isDown() ? QStringLiteral("app-paper-3") : QStringLiteral("brisomar-bg")));
    }
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

// Returns at once; the sheet appears when the cameras are listed, and not at all if the context is
// hidden by then or the service has gone.
void showCameraChoices(QWidget *context, QPointer<Voice> voice)
{
    QPointer<QWidget> place = context;
    [](QPointer<QWidget> place, QPointer<Voice> voice) -> QCoro::Task<void> {
        std::shared_ptr<stelvane::voice::SoundDevices> from;
        if (voice)
            from = voice->devices();
        auto listing = stelvane::voice::RtcMedia::devices(std::move(from), QStringLiteral("videoinput"));
        const stelvane::voice::DeviceList cameras = co_await std::move(listing);
        if (!place || !place->isVisible() || !voice)
            co_return;
        const QString chosen = chosenDevice(*voice, QStringLiteral("videoinput"));
        QList<kit::Choice> choices;
        const std::vector<DeviceRow> rows = deviceRows(cameras, chosen);
        for (int i = 0; i < int(rows.size()); ++i) {
            const DeviceRow &row = rows[size_t(i)];
            const QString title = shownTitle(row);
            // Position 0 is the system's own row, as deviceRows puts it first, hence its different
            // icon. The mark is part of the text here.
            choices.push_back({(row.chosen ? QStringLiteral("✓  ") : QString()) + title, i == 0 ? lucide::laptop : lucide::video,
                               [voice, row] {
                                   // The system's row has no device name to pass on, so an empty
                                   // name goes with its empty id.
                                   if (voice)
                                       useDevice(*voice, QStringLiteral("videoinput"), row.id, row.id.isEmpty() ? QString() : row.title);
                               }});
        }
        kit::ChoicesOptions options;
        options.title = QStringLiteral("Camera");
        kit::common::showChoices(place, choices, options);
    }(place, std::move(voice));
}

} // namespace quorvel
