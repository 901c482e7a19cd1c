/*
 * Turns device choices and browser-style constraints into GStreamer source descriptions and opens
 * them as tracks. A lookup runs monitor(), which asks GStreamer's device monitor afresh and pairs
 * each device it keeps with a description that opens it; monitoredDevices() passes on the device
 * part, while microphoneSource() and open() match id and kind and take the description. open()
 * builds a stream from microphone and camera, openDisplay() one from a screen and its sound.
 * WAYLAND_DISPLAY decides between PipeWire and X11, both for capture and for the list of screens.
 * The warm-up flag and that list are filled on first use.
 */
#include "stelvane_voice/rtc/sound_devices.h"

#include "stelvane_voice/gst/echo_probe.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include "stelvane_base/dev_log.h"

#include <QCryptographicHash>
#include <QUuid>

namespace stelvane::voice {

using gst::fromGChar;

// Tries the stored id first and falls back to the name, so a device whose id has changed can still
// be found. An empty id means the system default and is not missing; a choice that matches nothing
// also yields the empty id, but with missing set. The kind is not compared, so an input and an
// output with the same label count as two.
DeviceChoice DeviceChoice::resolve(const QString &id, const QString &name, const DeviceList &devices)
{
    if (id.isEmpty())
        return {};
    for (const DeviceInfo &d : devices)
        if (d.deviceId == id)
            return {id, false};
    if (name.isEmpty())
        return {QString(), true};
    const DeviceInfo *only = nullptr;
    int count = 0;
    for (const DeviceInfo &d : devices) {
        // The "default" entry is skipped so that it cannot make a real device's label ambiguous.
        if (d.label == name && d.deviceId != u"default") {
            only = &d;
            ++count;
        }
    }
    // A name counts only when it is unique: one "USB Mic" yields that device's present id, two
    // make count 2 and the choice is reported missing instead of picking either.
    if (count == 1)
        return {only->deviceId, false};
    return {QString(), true};
}

// The first non-empty property in this order becomes the id as it stands. The kind is not part of
// such an id, so a lookup compares the kind as well, as microphoneSource() does.
QString stableDeviceId(const QString &kind, const QVariantMap &properties, const QString &label)
{
    for (const char *key : {"node.name", "device.name", "api.v4l2.path", "device.path", "object.path", "device.bus-path"}) {
        const QString value = properties.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty())
            return value;
    }
    // Nothing stable to go by: the kind and the name, hashed to an id.
    const QByteArray digest = QCryptographicHash::hash((kind + u'\n' + label).toUtf8(), QCryptographicHash::Sha256);
    // Of the digest's 64 hex digits 32 are kept, which is 128 bits. The same kind and label give
    // the same id in a later run.
    return QString::fromLatin1(digest.toHex().left(32));
}

namespace {

struct Monitored {
    DeviceInfo info;
    QString source; // a description that opens it
};

// Lets the device make its element just to read which factory and which property address it, then
// writes both as pipeline text. A pulsesrc whose device is mic1 becomes: pulsesrc device="mic1".
// Empty when the device makes no element; the lookups skip such a device.
QString sourceOf(GstDevice *device)
{
    GstElement *element = gst_device_create_element(device, nullptr);
    if (!element)
        return {};
    GstElementFactory *factory = gst_element_get_factory(element);
    QString out = fromGChar(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    for (const char *prop : {"device", "path", "target-object"}) {
        GParamSpec *param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), prop);
        // Only string properties may pass, because g_object_get() below writes a gchar pointer
        // into value.
        if (!param || param->value_type != G_TYPE_STRING)
            continue;
        gchar *value = nullptr;
        g_object_get(element, prop, &value, nullptr);
        // The value stands in quotes in the description, so quotes inside it are escaped;
        // otherwise they would end it early.
        if (value && *value)
            out += QStringLiteral(" %1=\"%2\"").arg(QString::fromLatin1(prop), fromGChar(value).replace(u'"', QStringLiteral("\\\"")));
        g_free(value);
    }
    gst_object_unref(element);
    return out;
}

// Blocks while the devices are probed and keeps nothing between calls, so a device plugged in
// since the last call can show up. The result is empty when the monitor does not start.
std::vector<Monitored> monitor()
{
    gst::ensureGst();
    std::vector<Monitored> out;
    GstDeviceMonitor *m = gst_device_monitor_new();
    gst_device_monitor_add_filter(m, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(m, "Audio/Sink", nullptr);
    gst_device_monitor_add_filter(m, "Video/Source", nullptr);
    if (!gst_device_monitor_start(m)) {
        gst_object_unref(m);
        return out;
    }
    GList *devices = gst_device_monitor_get_devices(m);
    for (GList *l = devices; l; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        const QString klass = fromGChar(gst_device_get_device_class(device));
        gchar *name = gst_device_get_display_name(device);
        const QString label = fromGChar(name);
        g_free(name);
        QString kind;
        // The class is matched as a substring, so "Audio/Source/Virtual" is an audioinput too.
        if (klass.contains(u"Audio/Source"))
            kind = QStringLiteral("audioinput");
        else if (klass.contains(u"Audio/Sink"))
            kind = QStringLiteral("audiooutput");
        else if (klass.contains(u"Video/Source"))
            kind = QStringLiteral("videoinput");
        else
            continue;
        QVariantMap props;
        if (GstStructure *s = gst_device_get_properties(device)) {
            gst_structure_foreach(
                s,
                [](GQuark field, const GValue *value, gpointer into) -> gboolean {
                    // Fields of other types are left out, as stableDeviceId() reads its properties
                    // as text.
                    if (G_VALUE_HOLDS_STRING(value))
                        static_cast<QVariantMap *>(into)->insert(QString::fromUtf8(g_quark_to_string(field)),
                                                                 fromGChar(g_value_get_string(value)));
                    return TRUE;
                },
                &props);
            gst_structure_free(s);
        }
        out.push_back({{stableDeviceId(kind, props, label), kind, label}, sourceOf(device)});
    }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(m);
    gst_object_unref(m);
    return out;
}

} // namespace

DeviceList monitoredDevices()
{
    DeviceList out;
    for (const Monitored &m : monitor())
        out.push_back(m.info);
    return out;
}

// The flag is set before the attempt, so a failed warm-up is logged once and not repeated here.
// Callers see no exception from it; monitor() calls ensureGst() again itself.
QCoro::Task<void> SoundDevices::ready()
{
    if (!_warm) {
        _warm = true;
        try {
            gst::ensureGst();
        } catch (const std::exception &) {
            logCaught(u"rtc", QStringLiteral("the media devices were not warmed up"));
        }
    }
    co_return;
}

QCoro::Task<DeviceList> SoundDevices::list()
{
    auto warm = ready();
    co_await std::move(warm);
    co_return monitoredDevices();
}

bool SoundDevices::wantsAudio(const QVariantMap &constraints)
{
    const QVariant audio = constraints.value(QStringLiteral("audio"));
    // A map asks for sound even when it is empty, which toBool() alone would report as false.
    return audio.typeId() == QMetaType::QVariantMap || audio.toBool();
}

// An empty id goes straight to autoaudiosrc without the cost of a device probe; an id that is no
// longer present ends there too.
QString SoundDevices::microphoneSource(const QString &deviceId)
{
    if (!deviceId.isEmpty())
        for (const Monitored &m : monitor())
            if (m.info.kind == u"audioinput" && m.info.deviceId == deviceId && !m.source.isEmpty())
                return m.source;
    return QStringLiteral("autoaudiosrc");
}

QString SoundDevices::displaySource(const QString &sourceId)
{
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    bool number = false;
    // Base 0 also accepts hexadecimal, so "0x2a" and "42" both give xid=42. An id such as
    // "screen:0" is no number and selects the whole screen.
    const qulonglong id = sourceId.toULongLong(&number, 0);
    QString source;
    if (wayland)
        source = number ? QStringLiteral("pipewiresrc path=%1 do-timestamp=true").arg(id) : QStringLiteral("pipewiresrc do-timestamp=true");
    else
        source = number ? QStringLiteral("ximagesrc use-damage=false xid=%1").arg(id) : QStringLiteral("ximagesrc use-damage=false");
    return source + QStringLiteral(" ! videorate ! video/x-raw,framerate=30/1");
}

namespace {

// Wayland lets no program list windows: its one entry opens the portal.
class PortalScreenCapture : public ScreenCapture {
public:
    // The id "portal" is not a number, so displaySource() gives pipewiresrc without a path for it.
    QCoro::Task<ScreenSources> list(QSize) override { co_return ScreenSources{{QStringLiteral("portal"), QString(), false, {}}}; }
    void update() override {}
};

} // namespace

// The environment is read on the first call only; later calls share the same object, and with it
// the sources it knows.
std::shared_ptr<ScreenCapture> SoundDevices::screens()
{
    if (!_screens) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            _screens = std::make_shared<PortalScreenCapture>();
        else
            _screens = std::make_shared<X11ScreenCapture>();
    }
    return _screens;
}

QString SoundDevices::playbackMonitor() { return QStringLiteral("pulsesrc device=@DEFAULT_MONITOR@"); }

QCoro::Task<gst::StreamRef> SoundDevices::open(QVariantMap constraints)
{
    auto stream = std::make_shared<gst::MediaStream>();
    stream->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (wantsAudio(constraints)) {
        // With "audio": true this map is empty, so the default microphone opens without any
        // processing.
        const QVariantMap audio = constraints.value(QStringLiteral("audio")).toMap();
        QString source = microphoneSource(audio.value(QStringLiteral("deviceId")).toString());
        std::shared_ptr<gst::EchoProbe> probe;
        if (audio.value(QStringLiteral("echoCancellation")).toBool()) {
            try {
                // The probe has to be open first, because the canceller's description refers to it
                // by name.
                probe = gst::EchoProbe::open(playbackMonitor());
                source = gst::withEchoCancelling(source, probe->name(), audio.value(QStringLiteral("noiseSuppression")).toBool(),
                                                 audio.value(QStringLiteral("autoGainControl")).toBool());
            } catch (const std::exception &) {
                // Without a way to hear what is played, the microphone opens as it is.
                logCaught(u"rtc", QStringLiteral("echo cancelling is off"));
                // If the canceller's description failed after the probe had opened, the probe must
                // not be tied to the track. The source is still the plain microphone, since it is
                // assigned only on success.
                probe.reset();
            }
        }
        auto track = gst::LocalTrack::open(QStringLiteral("audio"), source);
        if (probe) {
            // The probe runs as long as its microphone.
            QObject::connect(track.get(), &gst::MediaTrack::endedNow, [probe]() mutable { probe.reset(); });
        }
        stream->tracks.push_back(track);
    }
    const QVariant video = constraints.value(QStringLiteral("video"));
    if (video.typeId() == QMetaType::QVariantMap || video.toBool()) {
        const QVariantMap v = video.toMap();
        QString id;
        for (const QVariant &o : v.value(QStringLiteral("optional")).toList())
            id = o.toMap().value(QStringLiteral("sourceId")).toString();
        // Stays the source when no camera is named or the named one is not found.
        QString source = QStringLiteral("v4l2src");
        if (!id.isEmpty())
            for (const Monitored &m : monitor())
                if (m.info.kind == u"videoinput" && m.info.deviceId == id && !m.source.isEmpty())
                    source = m.source;
        if (v.contains(QStringLiteral("width")))
            source += QStringLiteral(" ! videoscale ! video/x-raw,width=%1,height=%2")
                          .arg(v.value(QStringLiteral("width")).toInt())
                          .arg(v.value(QStringLiteral("height")).toInt());
        stream->tracks.push_back(gst::LocalTrack::open(QStringLiteral("video"), source));
    }
    co_return stream;
}

QCoro::Task<gst::StreamRef> SoundDevices::openDisplay(QString sourceId, bool withSound)
{
    auto stream = std::make_shared<gst::MediaStream>();
    stream->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Outside the try on purpose of order: a failure here reaches the caller, while one in the
    // sound below does not.
    stream->tracks.push_back(gst::LocalTrack::open(QStringLiteral("video"), displaySource(sourceId)));
    if (withSound) {
        try {
            stream->tracks.push_back(gst::LocalTrack::open(QStringLiteral("audio"), screenSoundSource()));
        } catch (const std::exception &) {
            // The picture is shared all the same, without its sound.
            logCaught(u"rtc", QStringLiteral("the screen's sound was not captured"));
        }
    }
    co_return stream;
}

} // namespace stelvane::voice
