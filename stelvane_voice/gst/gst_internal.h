#pragma once

// Shared by the adaptor's sources only: GStreamer types and small helpers.

#include <gst/gst.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

typedef struct _GstAppSink GstAppSink;

namespace stelvane::voice::gst {

// Counts the pipeline among the live ones until it is finalised.
void trackPipeline(GstElement *pipeline);

// An element from a factory, or MediaError naming the factory.
GstElement *makeElement(const char *factory, const char *name = nullptr);

// A pipeline from its description, or none with GStreamer's reason in `why`.
GstElement *parsePipeline(const QString &description, QString &why);

// What GStreamer's threads hold to reach a Qt object: the object may go at
// any time, so it is reached only under the lock, and only to post to it.
struct Bridge {
    std::mutex lock;
    QObject *target = nullptr;

    template <typename Fn>
    void post(Fn fn)
    {
        std::lock_guard guard(lock);
        if (target)
            QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
    }
    void cut()
    {
        std::lock_guard guard(lock);
        target = nullptr;
    }
};
using BridgeRef = std::shared_ptr<Bridge>;

// A heap copy of the reference for g_signal_connect_data and its release.
inline gpointer bridgeData(const BridgeRef &bridge) { return new BridgeRef(bridge); }
inline void bridgeRelease(gpointer data, GClosure *) { delete static_cast<BridgeRef *>(data); }
inline Bridge &bridgeOf(gpointer data) { return **static_cast<BridgeRef *>(data); }

QString fromGChar(const gchar *text);

// The bytes of the sample an appsink holds next (empty when none), pulled
// and released.
QByteArray pullSampleBytes(GstAppSink *sink);

} // namespace stelvane::voice::gst
