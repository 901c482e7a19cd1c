/*
 * Starts GStreamer on first use and gives the other sources their shared helpers for building
 * pipelines, reading samples and listing what is alive. Tracking works without owning:
 * trackPipeline() counts a pipeline and stores its name, and a weak reference calls pipelineGone()
 * to undo both when the pipeline goes. The names sit behind one mutex, since pipelines may come
 * and go on different threads. GStreamer's own messages pass through filteredLog(), which blanks
 * ICE URIs in the message text before logging it.
 */
#include "stelvane_voice/gst/gst_runtime.h"

#include "stelvane_voice/gst/gst_internal.h"

#include <gst/app/gstappsink.h>

#include "stelvane_base/dev_log.h"

#include <QRegularExpression>

#include <atomic>
#include <map>
#include <mutex>

namespace stelvane::voice::gst {

namespace {

std::atomic<int> g_pipelines{0};

std::mutex g_namesLock;
std::map<void *, QString> g_names;
// Called by GObject while the pipeline is being disposed of, on whichever thread dropped the last
// reference. The pointer serves only as a key here.
void pipelineGone(gpointer, GObject *where)
{
    --g_pipelines;
    std::lock_guard guard(g_namesLock);
    g_names.erase(where);
}

// GStreamer's debug lines, from any thread: warnings and errors reach the
// developer log without ICE server addresses; everything else is dropped.
void filteredLog(GstDebugCategory *category, GstDebugLevel level, const gchar *, const gchar *,
                 gint, GObject *object, GstDebugMessage *message, gpointer)
{
    if (level > GST_LEVEL_WARNING)
        return;
    const QString text = withoutIceServers(fromGChar(gst_debug_message_get(message)));
    QString where;
    if (object && GST_IS_OBJECT(object))
        where = QStringLiteral(" <%1>").arg(fromGChar(GST_OBJECT_NAME(object)));
    devLog(u"gst", QStringLiteral("%1%2: %3").arg(fromGChar(gst_debug_category_get_name(category)), where, text));
}

} // namespace

QString fromGChar(const gchar *text) { return text ? QString::fromUtf8(text) : QString(); }

QByteArray pullSampleBytes(GstAppSink *sink)
{
    // Waits until a sample is there; null means the sink has reached its end or been stopped.
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return {};
    QByteArray bytes;
    if (GstBuffer *buffer = gst_sample_get_buffer(sample)) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // This constructor copies the bytes, so the result outlives the unmapping and the
            // release of the sample below.
            bytes = QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return bytes;
}

void ensureGst()
{
    static std::once_flag once;
    // Callers that arrive during the first call wait here until it is done, so none goes on with
    // GStreamer half started.
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // The default handler prints everything GST_DEBUG asks for to
        // standard error, TURN credentials included. (Null names it: the
        // library is opened through stubs, whose addresses are not its own.)
        gst_debug_remove_log_function(nullptr);
        gst_debug_add_log_function(filteredLog, nullptr, nullptr);
        // The threshold is only ever raised: a more verbose one set through GST_DEBUG stays,
        // though filteredLog() still drops the extra lines.
        if (gst_debug_get_default_threshold() < GST_LEVEL_WARNING)
            gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    });
}

QString withoutIceServers(const QString &text)
{
    // The last character may not be a full stop, so the end of a sentence survives:
    // "stun:host:3478." becomes "<ice server>." with its stop kept.
    static const QRegularExpression uri(QStringLiteral(R"((?:turns?|stuns?)(?::\/\/|:)[^\s"',;>)\]]*[^\s"',;>)\].])"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(uri, QStringLiteral("<ice server>"));
    return out;
}

void requireElements(const QStringList &factories)
{
    ensureGst();
    QStringList missing;
    // Goes through the whole list before throwing, so that one message names everything absent. A
    // factory that is found comes with a reference, which is given back at once.
    for (const QString &name : factories) {
        GstElementFactory *factory = gst_element_factory_find(name.toUtf8().constData());
        if (factory)
            gst_object_unref(factory);
        else
            missing << name;
    }
    if (!missing.isEmpty())
        throw MediaError(QStringLiteral("These media elements are missing: %1.").arg(missing.join(u", ")));
}

QStringList callElements()
{
    return {QStringLiteral("webrtcbin"), QStringLiteral("nicesrc"), QStringLiteral("dtlssrtpenc"),
            QStringLiteral("srtpenc"), QStringLiteral("appsrc"), QStringLiteral("appsink"),
            QStringLiteral("opusenc"), QStringLiteral("opusdec"), QStringLiteral("rtpopuspay"),
            QStringLiteral("rtpopusdepay"), QStringLiteral("vp8enc"), QStringLiteral("vp8dec"),
            QStringLiteral("rtpvp8pay"), QStringLiteral("rtpvp8depay"), QStringLiteral("level"),
            QStringLiteral("volume"), QStringLiteral("valve"), QStringLiteral("audioconvert"),
            QStringLiteral("audioresample"), QStringLiteral("videoconvert"), QStringLiteral("videoscale"),
            QStringLiteral("videorate"), QStringLiteral("audiotestsrc"), QStringLiteral("videotestsrc")};
}

int livePipelines() { return g_pipelines.load(); }

QStringList livePipelineNames()
{
    std::lock_guard guard(g_namesLock);
    QStringList out;
    // The map is keyed by address, so the names come in no meaningful order.
    for (const auto &[p, name] : g_names)
        out << name;
    return out;
}

QStringList liveElementFactories(const QString &prefix)
{
    std::vector<GstElement *> pipelines;
    {
        std::lock_guard guard(g_namesLock);
        // Each match gets a reference of its own under the lock, so the slower walk through its
        // elements can run after the lock is released.
        for (const auto &[p, name] : g_names)
            if (name.startsWith(prefix))
                pipelines.push_back(GST_ELEMENT(gst_object_ref(p)));
    }
    QStringList out;
    for (GstElement *pipeline : pipelines) {
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            // An element that was not made by a factory has none and is left out.
            if (GstElementFactory *factory = gst_element_get_factory(element))
                out << fromGChar(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
            // Drops the reference to the element that the iterator put into the value, before the
            // next round fills it again.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // This may be the last reference, and then pipelineGone() runs here and takes g_namesLock;
        // the lock must not be held at this point.
        gst_object_unref(pipeline);
    }
    return out;
}

void trackPipeline(GstElement *pipeline)
{
    ++g_pipelines;
    {
        std::lock_guard guard(g_namesLock);
        // The name is copied now, so a later rename would not show in the lists.
        g_names[pipeline] = fromGChar(GST_ELEMENT_NAME(pipeline));
    }
    // A weak reference, so that being counted does not keep a pipeline alive.
    g_object_weak_ref(G_OBJECT(pipeline), pipelineGone, nullptr);
}

GstElement *parsePipeline(const QString &description, QString &why)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!error)
        return pipeline;
    why = fromGChar(error->message);
    g_error_free(error);
    // The parser can report an error and still return a partly built pipeline; that counts as a
    // failure too and is released here.
    if (pipeline)
        gst_object_unref(pipeline);
    return nullptr;
}

GstElement *makeElement(const char *factory, const char *name)
{
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e)
        throw MediaError(QStringLiteral("The media element %1 is missing.").arg(QString::fromUtf8(factory)));
    return e;
}

} // namespace stelvane::voice::gst
