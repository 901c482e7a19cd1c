/*
 * Wraps a native WebRTC data channel as a Qt object. Handlers on the native signals copy what they
 * are given and post a call through the shared Bridge; that call updates the state or emits the Qt
 * signal. Sending and closing go directly to the native channel, after a check of the state noted
 * last. cut ends the events and may run before the destructor, which calls it again.
 */
#include "stelvane_voice/gst/data_channel.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <vector>

namespace stelvane::voice::gst {

namespace {

QString stateName(GstWebRTCDataChannelState s)
{
    switch (s) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return QStringLiteral("open");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return QStringLiteral("closing");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return QStringLiteral("closed");
    default: return QStringLiteral("connecting");
    }
}

DataChannel *channelOf(gpointer data) { return static_cast<DataChannel *>(bridgeOf(data).target); }

} // namespace

// Ids of the connected signals, kept on the native object so that cut can find and disconnect
// them.
struct DataChannelHandlers {
    std::vector<gulong> ids;
};

DataChannel::DataChannel(GstWebRTCDataChannel *native, QObject *parent)
    : QObject(parent), _native(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(native))), _bridge(std::make_shared<Bridge>())
{
    _bridge->target = this;
    gchar *label = nullptr;
    gchar *protocol = nullptr;
    gboolean ordered = TRUE;
    GstWebRTCDataChannelState state{};
    // The two strings come back as copies that belong to the caller, hence the g_free calls below.
    g_object_get(_native, "label", &label, "protocol", &protocol, "ordered", &ordered, "ready-state", &state, nullptr);
    _label = fromGChar(label);
    _protocol = fromGChar(protocol);
    _ordered = ordered;
    _state = stateName(state);
    g_free(label);
    g_free(protocol);

    auto *handlers = new DataChannelHandlers;
    const auto hook = [&](const char *signal, GCallback callback) {
        // Every connection gets bridge data of its own, which GLib hands to bridgeRelease when
        // that connection is dropped.
        handlers->ids.push_back(g_signal_connect_data(_native, signal, callback, bridgeData(_bridge), bridgeRelease, GConnectFlags(0)));
    };
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast; it
    // therefore cannot capture, and all it needs comes through data.
    hook("on-open", G_CALLBACK(+[](GstWebRTCDataChannel *, gpointer data) {
        bridgeOf(data).post([c = channelOf(data)] { c->noteState(QStringLiteral("open")); });
    }));
    hook("on-close", G_CALLBACK(+[](GstWebRTCDataChannel *, gpointer data) {
        bridgeOf(data).post([c = channelOf(data)] { c->noteState(QStringLiteral("closed")); });
    }));
    hook("on-error", G_CALLBACK(+[](GstWebRTCDataChannel *, GError *error, gpointer data) {
        const QString why = fromGChar(error ? error->message : nullptr);
        bridgeOf(data).post([c = channelOf(data), why] { Q_EMIT c->failed(why); });
    }));
    hook("on-message-string", G_CALLBACK(+[](GstWebRTCDataChannel *, gchar *text, gpointer data) {
        // The text is valid only during the signal, so it is copied before the call is posted.
        const QString t = fromGChar(text);
        bridgeOf(data).post([c = channelOf(data), t] { Q_EMIT c->message(t); });
    }));
    hook("on-message-data", G_CALLBACK(+[](GstWebRTCDataChannel *, GBytes *bytes, gpointer data) {
        gsize n = 0;
        // Null bytes leave n at 0 and end as an empty message.
        const auto *p = bytes ? static_cast<const char *>(g_bytes_get_data(bytes, &n)) : nullptr;
        const QByteArray b(p, qsizetype(n));
        bridgeOf(data).post([c = channelOf(data), b] { Q_EMIT c->binaryMessage(b); });
    }));
    // From here the native object owns the list and deletes it when it is itself destroyed.
    g_object_set_data_full(G_OBJECT(_native), "stelvane-handlers", handlers,
                           [](gpointer p) { delete static_cast<DataChannelHandlers *>(p); });
}

DataChannel::~DataChannel()
{
    cut();
    gst_object_unref(_native);
}

void DataChannel::cut()
{
    // Disconnecting stops new signals only; cutting the bridge is what drops calls that were
    // already posted.
    _bridge->cut();
    // The handlers hold the bridge: let them go with the connection's end.
    if (auto *handlers = static_cast<DataChannelHandlers *>(g_object_get_data(G_OBJECT(_native), "stelvane-handlers"))) {
        for (gulong id : handlers->ids)
            g_signal_handler_disconnect(_native, id);
        // Emptying the list lets cut run twice without disconnecting an id that is no longer
        // valid.
        handlers->ids.clear();
    }
}

int DataChannel::id() const
{
    // Read afresh on each call, unlike the label, because the id may be settled only once the
    // connection is up.
    gint id = -1;
    g_object_get(_native, "id", &id, nullptr);
    return id;
}

qint64 DataChannel::bufferedAmount() const
{
    guint64 amount = 0;
    g_object_get(_native, "buffered-amount", &amount, nullptr);
    return qint64(amount);
}

void DataChannel::noteState(const QString &state)
{
    // A repeated state emits nothing, and nothing leads out of "closed", so closed() is emitted at
    // most once.
    if (_state == state || _state == u"closed")
        return;
    _state = state;
    if (state == u"open")
        Q_EMIT opened();
    else if (state == u"closed")
        Q_EMIT closed();
}

void DataChannel::send(const QString &text)
{
    if (_state != u"open")
        throw MediaError(QStringLiteral("The data channel is not open."));
    GError *error = nullptr;
    if (!gst_webrtc_data_channel_send_string_full(_native, text.toUtf8().constData(), &error)) {
        // The message belongs to the error, so it has to be copied before the error is cleared.
        const QString why = fromGChar(error ? error->message : nullptr);
        g_clear_error(&error);
        throw MediaError(QStringLiteral("The message was not sent: %1").arg(why));
    }
}

void DataChannel::send(const QByteArray &bytes)
{
    if (_state != u"open")
        throw MediaError(QStringLiteral("The data channel is not open."));
    // g_bytes_new copies the content; this reference is given back after the call whether or not
    // the sending worked.
    GBytes *data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
    GError *error = nullptr;
    const gboolean sent = gst_webrtc_data_channel_send_data_full(_native, data, &error);
    g_bytes_unref(data);
    if (!sent) {
        const QString why = fromGChar(error ? error->message : nullptr);
        g_clear_error(&error);
        throw MediaError(QStringLiteral("The message was not sent: %1").arg(why));
    }
}

void DataChannel::close()
{
    if (_state == u"closed" || _state == u"closing")
        return;
    // Noted at once so that send refuses from here on; closed() follows later, when the native
    // channel reports its end.
    _state = QStringLiteral("closing");
    gst_webrtc_data_channel_close(_native);
}

} // namespace stelvane::voice::gst
